/* lumclient: a small C program that drives LumaroComms through its C interface only and prints what its handler sees. */
#include "sonarnet/LumaroComms.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static void OnPacket(int code, int length, void* packet)
{
    const unsigned char* p = (const unsigned char*)packet;
    printf("code %d len %d type %d\n", code, length, p ? p[0] : -1);
    fflush(stdout);
}

/* Ping mode: what the handler saw of the line pings, checked against the extended tails. */
static int g_expectLines;
static long g_heads, g_tails, g_complete, g_disagree, g_lines;
static unsigned long g_lost, g_gapResends, g_tailLineResends, g_tailResends;
static long g_pingLines;
static unsigned g_lastRx;
/* Lines of the open ping already seen: a line sent again is counted once. */
static unsigned char g_seen[24000 * 16];

static unsigned Le32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | ((unsigned)p[3] << 24); }
static unsigned Le16(const unsigned char* p) { return p[0] | (p[1] << 8); }

static void OnPing(int code, int length, void* packet)
{
    const unsigned char* p = (const unsigned char*)packet;
    (void)length;
    if (code == PING_HEAD) {
        ++g_heads;
        g_pingLines = 0;
        memset(g_seen, 0, sizeof g_seen);
    } else if (code == PING_LINE && p) {
        const unsigned n = Le16(p + 10) & 0x7FFF;
        ++g_lines;
        if (n < sizeof g_seen && !g_seen[n]) {
            g_seen[n] = 1;
            ++g_pingLines;
        }
    } else if (code == PING_TAIL_EX && p) {
        const unsigned lost = Le32(p + 28), rx = Le32(p + 20);
        ++g_tails;
        g_lost += lost;
        g_gapResends += Le16(p + 12);
        g_tailLineResends += Le16(p + 14);
        g_tailResends += Le16(p + 16);
        /* Every line is either handed over or counted lost, and the datagram count only grows. */
        if (g_pingLines + (long)lost != g_expectLines || rx < g_lastRx)
            ++g_disagree;
        else if (lost == 0)
            ++g_complete;
        g_lastRx = rx;
    }
}

/* lumclient ping <id> <alt a.b.c.d> <seconds> <lines per ping>: asks the head to ping (8-bit
   samples) and prints what arrived: "pings H tails T complete C lost L disagree D lines N ...". */
static int PingMain(int argc, char** argv)
{
    int id = argc > 2 ? atoi(argv[2]) : 5;
    unsigned a = 127, b = 0, c = 0, d = 2;
    if (argc > 3 && sscanf(argv[3], "%u.%u.%u.%u", &a, &b, &c, &d) != 4) {
        fprintf(stderr, "lumclient: bad address %s\n", argv[3]);
        return 2;
    }
    int seconds = argc > 4 ? atoi(argv[4]) : 1;
    g_expectLines = argc > 5 ? atoi(argv[5]) : 100;
    uint16_t sid = (uint16_t)id;

    LUM_SetLumaroSoftwareMode("Oru");
    LUM_SetHandlerFunction(OnPing);
    LUMX_UseAltSonarIPAddress(sid, (uint8_t)a, (uint8_t)b, (uint8_t)c, (uint8_t)d, 255, 255, 255, 0);
    LUMX_TxToAltIPAddress(sid, 1);
    LUMX_SetHeadType(sid, 0);
    int ok = LUM_StartLumaroNetworkWithResult(id);
    /* Two status packets bring the link up; configurations leave only then. */
    usleep(400 * 1000);
    LUMX_SetExtModeDataSize(sid, 1);
    LUMX_SetEndRange(sid, (uint16_t)g_expectLines);
    LUMX_SetRunMode(sid, 1, 0);
    LUMX_SendLumaroPingConfig(sid);
    sleep((unsigned)seconds);
    LUMX_SetRunMode(sid, 0, 0);
    LUMX_SendLumaroPingConfig(sid);
    usleep(500 * 1000);
    LUM_SetHandlerFunction(NULL);
    LUM_StopLumaroNetwork();
    printf("pings %ld tails %ld complete %ld lost %lu disagree %ld lines %ld gapresends %lu tailresends %lu %lu\n",
           g_heads, g_tails, g_complete, g_lost, g_disagree, g_lines, g_gapResends, g_tailLineResends, g_tailResends);
    return ok ? 0 : 1;
}

/* lumclient [id] [alt a.b.c.d] [seconds] [mode]: starts the network for sonar id, sends to the
   alternative address, asks for diagnostic information once and prints codes until the time is up. */
int main(int argc, char** argv)
{
    if (argc > 1 && strcmp(argv[1], "ping") == 0)
        return PingMain(argc, argv);
    int id = argc > 1 ? atoi(argv[1]) : 5;
    unsigned a = 127, b = 0, c = 0, d = 2;
    if (argc > 2 && sscanf(argv[2], "%u.%u.%u.%u", &a, &b, &c, &d) != 4) {
        fprintf(stderr, "lumclient: bad address %s\n", argv[2]);
        return 2;
    }
    int seconds = argc > 3 ? atoi(argv[3]) : 1;
    const char* mode = argc > 4 ? argv[4] : "Oru";
    char version[32];

    LUM_SetLumaroSoftwareMode(mode);
    LUM_SetHandlerFunction(OnPacket);
    /* The device exists before the network starts, so nothing is ever sent to the default address. */
    LUMX_UseAltSonarIPAddress((uint16_t)id, (uint8_t)a, (uint8_t)b, (uint8_t)c, (uint8_t)d, 255, 255, 255, 0);
    LUMX_TxToAltIPAddress((uint16_t)id, 1);
    int ok = LUM_StartLumaroNetworkWithResult(id);
    if (LUM_GetVNumStringLen() < (int)sizeof version) {
        LUM_GetVNumString(version, (int)sizeof version - 1);
        printf("version %s\n", version);
    }
    printf("start %d\n", ok);
    fflush(stdout);
    LUMX_RequestDiagnosticInfo((uint16_t)id);
    sleep((unsigned)seconds);
    LUM_SetHandlerFunction(NULL);
    LUM_StopLumaroNetwork();
    printf("stopped\n");
    return ok ? 0 : 1;
}
