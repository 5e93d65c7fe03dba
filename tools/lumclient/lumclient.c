/* lumclient: a small C program that drives LumaroComms through its C interface only and prints what its handler sees. */
#include "sonarnet/LumaroComms.h"

#include <arpa/inet.h>
#include <errno.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static const char* const kUsage =
    "Usage: lumclient [--help] [ID [A.B.C.D [SECONDS [MODE]]]]\n"
    "       lumclient ping [ID [A.B.C.D [SECONDS [LINES [PINGS]]]]]\n"
    "Starts the sonar network for sonar ID (0-65535, default 5), which is reached at the dotted IPv4\n"
    "address A.B.C.D (default 127.0.0.2), and runs for SECONDS (0-86400, default 1).\n"
    "The first form asks for diagnostic information once in software MODE (Oru, Wendro, WendroC,\n"
    "Prod or OruC; default Oru) and prints every record its handler gets: \"code C len N type T\".\n"
    "The ping form asks the head for line pings of LINES range lines (1-24000, default 100) with\n"
    "8-bit samples; given PINGS (1-1000000), it stops as soon as that many pings have ended, SECONDS\n"
    "then being the most it waits.\n"
    "Both print each second, and once more at the end, the pings begun and ended, the lines lost and\n"
    "asked for again, and the failed receives the extended tail reports:\n"
    "  \"second S pings begun B ended E lines L lost X resent R errors F\"\n"
    "The ping form ends with a summary line:\n"
    "  \"pings H tails T complete C lost L disagree D lines N gapresends G tailresends A B errors F\".\n"
    "The exit status is 0 when a head answered, 1 when none did, 2 for a bad argument.\n";

/* What the handler saw, written on the library's threads and read each second. */
static atomic_int g_printCodes;
static atomic_long g_statuses, g_heads, g_tails, g_complete, g_disagree, g_lines;
static atomic_ulong g_lost, g_gapResends, g_tailLineResends, g_tailResends, g_rxErrors;
static atomic_uint g_lastRx;
/* The open ping's lines already seen, so that a line sent again is counted once; only the
   receive thread that delivers line pings touches these. */
static int g_expectLines = 100;
static long g_pingLines;
static unsigned char g_seen[24000 * 16];

static unsigned Le32(const unsigned char* p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | ((unsigned)p[3] << 24);
}
static unsigned Le16(const unsigned char* p)
{
    return p[0] | (p[1] << 8);
}

/* The fields read here, little-endian, as LumaroRecords.h lays them out for C++ clients: a ping
   line's number word, and the extended tail's resend counts, datagram count, failed receives and
   lines lost. */
enum {
    kLineWord = 10, /* u16: the line number in bits 0-14 */
    kLineBits = 0x7FFF,
    kTailGapResends = 12,  /* u16 */
    kTailLineResends = 14, /* u16 */
    kTailResends = 16,     /* u16 */
    kTailRxCount = 20,     /* u32 */
    kTailRxErrors = 24,    /* u32 */
    kTailLost = 28         /* u32 */
};

static void OnPacket(int code, int length, void* packet)
{
    const unsigned char* p = (const unsigned char*)packet;
    if (atomic_load(&g_printCodes)) {
        printf("code %d len %d type %d\n", code, length, p ? p[0] : -1);
        fflush(stdout);
    }
    if (code == LUM_STATUS) {
        ++g_statuses;
    } else if (code == PING_HEAD) {
        ++g_heads;
        g_pingLines = 0;
        memset(g_seen, 0, sizeof g_seen);
    } else if (code == PING_LINE && p) {
        const unsigned n = Le16(p + kLineWord) & kLineBits;
        ++g_lines;
        if (n < sizeof g_seen && !g_seen[n]) {
            g_seen[n] = 1;
            ++g_pingLines;
        }
    } else if (code == PING_TAIL_EX && p) {
        const unsigned lost = Le32(p + kTailLost), rx = Le32(p + kTailRxCount);
        ++g_tails;
        g_lost += lost;
        g_gapResends += Le16(p + kTailGapResends);
        g_tailLineResends += Le16(p + kTailLineResends);
        g_tailResends += Le16(p + kTailResends);
        /* The network's failed receives, as the latest tail reports them. */
        atomic_store(&g_rxErrors, Le32(p + kTailRxErrors));
        /* Every line is either handed over or counted lost, and the datagram count only grows. */
        if (g_pingLines + (long)lost != g_expectLines || rx < atomic_load(&g_lastRx))
            ++g_disagree;
        else if (lost == 0)
            ++g_complete;
        atomic_store(&g_lastRx, rx);
    }
}

static void PrintSecond(int second)
{
    printf("second %d pings begun %ld ended %ld lines %ld lost %lu resent %lu errors %lu\n", second,
           atomic_load(&g_heads), atomic_load(&g_tails), atomic_load(&g_lines), atomic_load(&g_lost),
           atomic_load(&g_gapResends) + atomic_load(&g_tailLineResends), atomic_load(&g_rxErrors));
    fflush(stdout);
}

/* Runs for the given seconds, or until that many pings have ended when pings is above 0, printing
   the counts each second; answers the seconds begun. */
static int RunFor(int seconds, long pings)
{
    enum { kStepMs = 50, kStepsPerSecond = 1000 / kStepMs };
    for (int step = 1; step <= seconds * kStepsPerSecond; ++step) {
        usleep(kStepMs * 1000);
        if (step % kStepsPerSecond == 0)
            PrintSecond(step / kStepsPerSecond);
        if (pings > 0 && atomic_load(&g_tails) >= pings)
            return (step + kStepsPerSecond - 1) / kStepsPerSecond;
    }
    return seconds;
}

/* Waits up to seconds for count to reach n. */
static int AwaitCount(atomic_long* count, long n, int seconds)
{
    for (int step = 0; step < seconds * 100 && atomic_load(count) < n; ++step)
        usleep(10 * 1000);
    return atomic_load(count) >= n;
}

static int Bad(const char* what, const char* value)
{
    fprintf(stderr, "lumclient: bad %s: %s\n%s", what, value, kUsage);
    return 2;
}

/* The whole of text as a decimal number within lo..hi. */
static int ParseInt(const char* text, long lo, long hi, long* out)
{
    char* end = NULL;
    errno = 0;
    const long v = strtol(text, &end, 10);
    if (!*text || errno != 0 || *end != '\0' || v < lo || v > hi)
        return 0;
    *out = v;
    return 1;
}

/* A dotted IPv4 address (inet_pton: four decimal octets of 0-255, nothing else). */
static int ParseAddress(const char* text, unsigned char octets[4])
{
    struct in_addr a;
    if (inet_pton(AF_INET, text, &a) != 1)
        return 0;
    memcpy(octets, &a.s_addr, 4);
    return 1;
}

int main(int argc, char** argv)
{
    int first = 1;
    const int ping = argc > 1 && strcmp(argv[1], "ping") == 0;
    if (ping)
        first = 2;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) {
            fputs(kUsage, stdout);
            return 0;
        }
        if (argv[i][0] == '-' && !(argv[i][1] >= '0' && argv[i][1] <= '9'))
            return Bad("option", argv[i]);
    }
    const int most = ping ? 5 : 4;
    if (argc - first > most)
        return Bad("argument", argv[first + most]);
    long id = 5, seconds = 1, lines = 100, pings = 0;
    unsigned char addr[4] = {127, 0, 0, 2};
    const char* mode = "Oru";
    if (argc > first && !ParseInt(argv[first], 0, 65535, &id))
        return Bad("sonar id (0-65535)", argv[first]);
    if (argc > first + 1 && !ParseAddress(argv[first + 1], addr))
        return Bad("address (dotted IPv4)", argv[first + 1]);
    if (argc > first + 2 && !ParseInt(argv[first + 2], 0, 86400, &seconds))
        return Bad("duration (0-86400 seconds)", argv[first + 2]);
    if (argc > first + 3) {
        if (ping) {
            if (!ParseInt(argv[first + 3], 1, 24000, &lines))
                return Bad("line count (1-24000)", argv[first + 3]);
            if (argc > first + 4 && !ParseInt(argv[first + 4], 1, 1000000, &pings))
                return Bad("ping count (1-1000000)", argv[first + 4]);
        } else {
            static const char* const modes[] = {"Oru", "Wendro", "WendroC", "Prod", "OruC"};
            mode = NULL;
            for (size_t m = 0; m < sizeof modes / sizeof modes[0]; ++m)
                if (strcmp(argv[first + 3], modes[m]) == 0)
                    mode = modes[m];
            if (!mode)
                return Bad("software mode (Oru, Wendro, WendroC, Prod, OruC)", argv[first + 3]);
        }
    }
    const uint16_t sid = (uint16_t)id;
    g_expectLines = (int)lines;
    atomic_store(&g_printCodes, !ping);

    LUM_SetLumaroSoftwareMode(mode);
    LUM_SetHandlerFunction(OnPacket);
    /* The device exists before the network starts, so nothing is ever sent to the default address. */
    LUMX_UseAltSonarIPAddress(sid, addr[0], addr[1], addr[2], addr[3], 255, 255, 255, 0);
    LUMX_TxToAltIPAddress(sid, 1);
    if (ping)
        LUMX_SetHeadType(sid, 0);
    const int ok = LUM_StartLumaroNetworkWithResult(sid);
    int ran;
    if (ping) {
        /* Status packets bring the link up, and configurations leave only then: the configuration
           goes again until the head's first ping shows it arrived. */
        LUMX_SetExtModeDataSize(sid, 1);
        LUMX_SetEndRange(sid, (uint16_t)lines);
        LUMX_SetRunMode(sid, 1, 0);
        AwaitCount(&g_statuses, 2, (int)seconds);
        for (int tries = 0; tries < seconds && atomic_load(&g_heads) == 0; ++tries) {
            LUMX_SendLumaroPingConfig(sid);
            AwaitCount(&g_heads, 1, 1);
        }
        ran = RunFor((int)seconds, pings);
        LUMX_SetRunMode(sid, 0, 0);
        LUMX_SendLumaroPingConfig(sid);
        usleep(500 * 1000);
    } else {
        char version[32];
        if (LUM_GetVNumStringLen() < (int)sizeof version) {
            LUM_GetVNumString(version, (int)sizeof version - 1);
            printf("version %s\n", version);
        }
        printf("start %d\n", ok);
        fflush(stdout);
        LUMX_RequestDiagnosticInfo(sid);
        ran = RunFor((int)seconds, 0);
    }
    LUM_SetHandlerFunction(NULL);
    LUM_StopLumaroNetwork();
    PrintSecond(ran);
    if (ping)
        printf("pings %ld tails %ld complete %ld lost %lu disagree %ld lines %ld gapresends %lu tailresends %lu %lu "
               "errors %lu\n",
               atomic_load(&g_heads), atomic_load(&g_tails), atomic_load(&g_complete), atomic_load(&g_lost),
               atomic_load(&g_disagree), atomic_load(&g_lines), atomic_load(&g_gapResends),
               atomic_load(&g_tailLineResends), atomic_load(&g_tailResends), atomic_load(&g_rxErrors));
    else
        printf("stopped\n");
    if (atomic_load(&g_statuses) == 0) {
        fprintf(stderr, "lumclient: no head answered at %u.%u.%u.%u\n", addr[0], addr[1], addr[2], addr[3]);
        return 1;
    }
    return ok ? 0 : 1;
}
