// SimSettings: the simulator's settings table, the values each takes, and the options of its command line.
#include "tools/lumsim/SimSettings.h"

#include "platform/sys/NetIf.h"
#include "sonarnet/LumaroRecords.h"
#include "tools/lumsim/SimCommands.h"
#include "tools/lumsim/Simulator.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <mutex>
#include <utility>

using SimSettings::ParseInt;
using SimSettings::Setting;
using SimSettings::Table;

namespace {
// Parses the whole of text as a finite number within lo..hi.
bool ParseReal(const std::string& text, double lo, double hi, double& out)
{
    // strtod turns an empty string into 0 and leaves end on the terminator, which would look like
    // a full parse, so without this check an empty value would be taken as zero wherever 0 is in
    // range.
    if (text.empty())
        return false;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // Anything left after the number refuses it, so "2.5x" fails. The finite test is needed for
    // "nan", since both range comparisons are false for it and it would slip through; a value too
    // large for a double comes back as infinity and is refused here too.
    if (*end != '\0' || !std::isfinite(v) || v < lo || v > hi)
        return false;
    // Written only on success, so a refused text leaves the caller's value as it was.
    out = v;
    return true;
}

// The start settings hand their field straight in, while stateAddr parses into a local first, so
// that a field shared with other threads is written only under its lock.
bool ParseAddr(const std::string& text, uint32_t& addr)
{
    return Sys::ParseIPv4(text.c_str(), addr);
}

// Parses "OFFSET=VALUE", a temperature or limit word of the status and its value.
bool ParseTemp(const std::string& text, int& off, uint16_t& value)
{
    const size_t eq = text.find('=');
    long long o, v;
    // The test for a missing '=' has to come first: the two substr calls rely on eq being a real
    // position. The range check bounds the offset, which makes the cast to int lossless, and
    // IsTempWord then narrows it to the words that may be set. For "36=0x0FA0", eq is 2, the
    // offset parses as 36 and the value as 4000.
    if (eq == std::string::npos || !ParseInt(text.substr(0, eq), 0, CLumStatusPacket::kSize, o) ||
        !ParseInt(text.substr(eq + 1), 0, 0xFFFF, v) || !SimHead::IsTempWord(int(o)))
        return false;
    off = int(o);
    value = uint16_t(v);
    return true;
}

// A setting of a number its part keeps atomic, so that set needs no lock.
template <class Set> auto AtomicInt(long long lo, long long hi, Set set)
{
    // lo, hi and set are copied because the returned function lives on in the table after this
    // call. What set itself refers to is still held by reference, so the simulator part behind it
    // must outlive the table.
    return [lo, hi, set](const std::string& v) {
        long long x;
        // The range is checked before set runs, and the casts in the setters depend on it: a bound
        // of 255 is what keeps a cast to uint8_t from cutting off bits.
        if (!ParseInt(v, lo, hi, x))
            return false;
        set(x);
        return true;
    };
}

// Upper bounds shared by the tables below. They are long long like the parsed value, so 0xFFFFFFFF
// stays the positive 4294967295 in the comparison.
const long long u16 = 0xFFFF, u32 = 0xFFFFFFFFll;

// Where the simulator listens and sends, what it plays and how it runs: set at start only.
Table StartSettings(SimStart& start)
{
    // Each entry here is marked start only and writes its field without a lock. One that may also
    // change while the simulator runs belongs in a table whose setters lock or store atomically.
    return {
        {"addr", "A.B.C.D", "the head's own address (default 127.0.0.2)", true,
         [&](const std::string& v) { return ParseAddr(v, start.addr); }},
        {"to", "A.B.C.D", "where status and pings go (default 127.0.0.1)", true,
         [&](const std::string& v) { return ParseAddr(v, start.to); }},
        {"hub", "0|1", "play a hub instead of a head", true,
         AtomicInt(0, 1, [&](long long x) { start.hubMode = x != 0; })},
        {"realtime", "0|1", "1: keep the head's pace at real-time priority where permitted (default 0)", true,
         AtomicInt(0, 1, [&](long long x) { start.realtime = x != 0; })},
        {"eof", "run|quit", "what a closed input does (default run)", true,
         [&](const std::string& v) {
             // Both words are checked before the field is touched, so a misspelt one is refused
             // instead of counting as "run".
             if (v != "run" && v != "quit")
                 return false;
             start.eofQuits = v == "quit";
             return true;
         }},
    };
}

// The head's state: what it keeps for dump, what its status says, how it answers and restarts.
Table StateSettings(SimState& st)
{
    using Keep = SimState::Keep;
    // Builds the apply function of a numeric state setting: parse, then lock, then store. set runs
    // with st.mx already held, so it must not lock that mutex again; std::mutex is not recursive
    // and the thread would block on itself.
    const auto stateInt = [&](long long lo, long long hi, auto set) {
        return [&st, lo, hi, set](const std::string& v) {
            long long x;
            if (!ParseInt(v, lo, hi, x))
                return false;
            // Taken only after the text has passed, so a refused value never waits for the lock or
            // holds up another thread that uses the state.
            std::lock_guard<std::mutex> l(st.mx);
            set(x);
            return true;
        };
    };
    // The same pattern as stateInt for addresses: the local keeps the parse outside the lock, and
    // the shared field changes in one step under it.
    const auto stateAddr = [&](auto set) {
        return [&st, set](const std::string& v) {
            uint32_t a;
            if (!ParseAddr(v, a))
                return false;
            std::lock_guard<std::mutex> l(st.mx);
            set(a);
            return true;
        };
    };
    return {
        {"keep", "none|control|all",
         "datagrams kept for dump (default none; control: all but ping "
         "configurations and resend requests; 0 and 1 stand for control and all)",
         false,
         [&](const std::string& v) {
             // The match is on the text and not on a number, so "0" and "1" work as aliases but
             // "01" or "0x1" are refused. Note that "0" selects Control; only the word "none"
             // turns keeping off.
             static const std::pair<const char*, Keep> names[] = {{"none", Keep::None},
                                                                  {"control", Keep::Control},
                                                                  {"all", Keep::All},
                                                                  {"0", Keep::Control},
                                                                  {"1", Keep::All}};
             for (const auto& n : names)
                 if (v == n.first) {
                     std::lock_guard<std::mutex> l(st.mx);
                     st.keep = n.second;
                     return true;
                 }
             return false;
         }},
        {"id", "0-65535", "sonar or hub id (default 5)", false,
         stateInt(0, u16, [&](long long x) { st.id = uint16_t(x); })},
        {"type", "0-255", "head type in the status (default 0)", false,
         stateInt(0, 255, [&](long long x) { st.type = uint8_t(x); })},
        {"link", "0-65535", "link word of the status", false,
         stateInt(0, u16, [&](long long x) { st.link = uint16_t(x); })},
        {"ready", "0-0xFFFFFFFF", "ready word of the status (default 0x105)", false,
         stateInt(0, u32, [&](long long x) { st.ready = uint32_t(x); })},
        {"cond", "0-65535", "condition word of the status", false,
         stateInt(0, u16, [&](long long x) { st.cond = uint16_t(x); })},
        {"format", "0-255", "status format byte", false,
         stateInt(0, 255, [&](long long x) { st.format = uint8_t(x); })},
        {"version", "0-255", "link version of every record (default 2)", false,
         stateInt(0, 255, [&](long long x) { st.version = uint8_t(x); })},
        {"ip", "A.B.C.D", "the head's address in its status (default: the one it listens on)", false,
         stateAddr([&](uint32_t a) { st.ip = a; })},
        {"netmask", "A.B.C.D", "the head's subnet mask in its status (default 255.0.0.0)", false,
         stateAddr([&](uint32_t a) { st.netmask = a; })},
        {"firmware", "0-65535", "firmware version word of the (beamformer) status (default 0)", false,
         stateInt(0, u16, [&](long long x) { st.firmware = uint16_t(x); })},
        {"firmware2", "0-65535", "acquisition board's firmware word; once given, its status (format 4) goes out too",
         false, stateInt(0, u16, [&](long long x) { st.firmware2 = uint16_t(x); })},
        {"ready2", "0-0xFFFFFFFF", "ready (boot state) word of the acquisition status (default 0x105)", false,
         stateInt(0, u32, [&](long long x) { st.ready2 = uint32_t(x); })},
        {"rebootms", "0-600000", "ms a reboot command leaves the head silent (default 2000)", false,
         stateInt(0, 600000, [&](long long x) { st.rebootMs = int(x); })},
        {"temp", "OFFSET=WORD", "a temperature or limit word of the status by its offset (32, 36-46, 62-66, 74-92)",
         false,
         [&](const std::string& v) {
             int off;
             uint16_t value;
             // Success also means that the offset passed IsTempWord, so the index used below is
             // one of the permitted words.
             if (!ParseTemp(v, off, value))
                 return false;
             std::lock_guard<std::mutex> l(st.mx);
             // Giving the same offset again replaces its value; words set earlier at other offsets
             // stay.
             st.temps[off] = value;
             return true;
         }},
        {"period", "0-3600000", "ms between status packets; 0: none (default 100)", false,
         stateInt(0, 3600000, [&](long long x) { st.periodMs = int(x); })},
        {"answer", "0|1", "answer requests and acknowledge blocks (default 1)", false,
         stateInt(0, 1, [&](long long x) { st.answer = x != 0; })},
    };
}

// What and how the head pings.
Table ShapeSettings(SimPinger& pinger)
{
    // Like stateInt, but under the pinger's own mutex and with the shape passed to set, so the
    // setters need no captures. Settings that also touch something outside the shape, such as the
    // seed, have to lock for themselves.
    const auto shapeInt = [&](long long lo, long long hi, auto set) {
        return [&pinger, lo, hi, set](const std::string& v) {
            long long x;
            if (!ParseInt(v, lo, hi, x))
                return false;
            std::lock_guard<std::mutex> l(pinger.mx);
            set(pinger.shape, x);
            return true;
        };
    };
    // A shape setting of two words; set learns whether it was the second.
    const auto shapeChoice = [&](const char* first, const char* second, auto set) {
        // first and second are kept as bare pointers, so they must outlive the table; string
        // literals do.
        return [&pinger, first, second, set](const std::string& v) {
            if (v != first && v != second)
                return false;
            // One store under the lock; set gets true for the second word. With "16" and "8" as
            // the pair, "8" therefore gives eight = true, and with "pattern" and "live", "live"
            // gives live = true.
            std::lock_guard<std::mutex> l(pinger.mx);
            set(pinger.shape, v == second);
            return true;
        };
    };
    return {
        {"form", "lines|dmg", "line pings ('A', 'B', 'C') or digitised pings ('P', 'R')", false,
         shapeChoice("lines", "dmg", [](SimPingShape& s, bool dmg) { s.dmg = dmg; })},
        {"beams", "1-2032", "beams of a ping (default 256)", false,
         shapeInt(1, 2032, [](SimPingShape& s, long long x) { s.beams = int(x); })},
        {"lines", "0-24000", "lines of a line ping (default 100; a live head takes its configuration's)", false,
         shapeInt(0, SimPingShape::kMaxLines, [](SimPingShape& s, long long x) { s.lines = int(x); })},
        {"scene", "pattern|live",
         "what line pings show: a fixed pattern (default), or a seabed scene with moving "
         "objects, drawn anew each ping",
         false, shapeChoice("pattern", "live", [](SimPingShape& s, bool live) { s.live = live; })},
        {"noise", "0|1", "speckle and a noise floor in the live scene (default 1)", false,
         shapeInt(0, 1, [](SimPingShape& s, long long x) { s.noise = x != 0; })},
        {"bits", "8|16", "sample size of a line (default 8)", false,
         shapeChoice("16", "8", [](SimPingShape& s, bool eight) { s.eight = eight; })},
        {"rle", "0|1", "run-length coded lines", false,
         shapeInt(0, 1, [](SimPingShape& s, long long x) { s.rle = x != 0; })},
        {"code", "0-4", "range compression code of the ping head", false,
         shapeInt(0, 4, [](SimPingShape& s, long long x) { s.code = int(x); })},
        {"buffered", "0|1", "buffering bits of digitised pings (default 1)", false,
         shapeInt(0, 1, [](SimPingShape& s, long long x) { s.buffered = x != 0; })},
        {"tails", "0-1000", "intermediate tails per line ping", false,
         shapeInt(0, 1000, [](SimPingShape& s, long long x) { s.tails = int(x); })},
        {"rate", "0-100000", "pings per second; 0: back to back (default 10)", false,
         [&](const std::string& v) {
             // The rate is the one setting parsed as a real number, so slow paces can be given:
             // 0.5 is one ping every two seconds.
             double x;
             if (!ParseReal(v, 0.0, 100000.0, x))
                 return false;
             std::lock_guard<std::mutex> l(pinger.mx);
             pinger.shape.rate = x;
             return true;
         }},
        {"burst", "0-1024",
         "datagrams per system call; above 0 each ping configuration with the run bit "
         "gets one ping, sent at once (default 0: pings at the rate, lines spread)",
         false, shapeInt(0, 1024, [](SimPingShape& s, long long x) { s.burst = int(x); })},
        {"spread", "1-100", "percent of the period the lines take (default 80)", false,
         shapeInt(1, 100, [](SimPingShape& s, long long x) { s.spread = int(x); })},
        {"loss", "0-1000000", "chance per first transmission to lose it, in ppm", false,
         shapeInt(0, 1000000, [](SimPingShape& s, long long x) { s.loss = uint32_t(x); })},
        {"reorder", "0-1000000", "chance to hold a datagram back behind the next, in ppm", false,
         shapeInt(0, 1000000, [](SimPingShape& s, long long x) { s.reorder = uint32_t(x); })},
        {"dup", "0-1000000", "chance to send a datagram twice, in ppm", false,
         shapeInt(0, 1000000, [](SimPingShape& s, long long x) { s.dup = uint32_t(x); })},
        {"holdrequests", "0|1",
         "1: held up for 80 ms after each line ping's last line, the head answers the resend requests of that "
         "time only after its final tail, each in the order they came (default 0)",
         false, shapeInt(0, 1, [](SimPingShape& s, long long x) { s.holdRequests = x != 0; })},
        {"pings", "0-4294967295", "stop after this many pings; 0: no limit", false,
         shapeInt(0, u32, [](SimPingShape& s, long long x) { s.limit = uint32_t(x); })},
        {"skip", "-1-4294967295", "never send ping N's records (digitised) or line N (line pings) the first time",
         false, shapeInt(-1, u32, [](SimPingShape& s, long long x) { s.skip = x; })},
        {"first", "0-4294967295", "number of the first ping of each run (default 1)", false,
         shapeInt(0, u32, [](SimPingShape& s, long long x) { s.first = uint32_t(x); })},
        {"seed", "0-4294967295", "random seed of loss, reordering and duplication, and of the live scene (default 1)",
         false,
         [&](const std::string& v) {
             long long x;
             if (!ParseInt(v, 0, u32, x))
                 return false;
             // One lock covers both the generator and the stored seed, so no thread that takes it
             // can see the new one of the pair beside the old. Giving the same seed again also
             // restarts the random sequence from its beginning.
             std::lock_guard<std::mutex> l(pinger.mx);
             pinger.rng.seed(uint32_t(x));
             pinger.shape.seed = uint32_t(x);
             return true;
         }},
    };
}

// The table transfers' sub-units and the hub.
Table PartSettings(SimTransfers& transfers, SimHub& hub)
{
    // These go through AtomicInt and take no lock. "silent" is a mask that the transfers test
    // against each sub-unit's bit: 6 is 2 + 4, so for a piece addressed to all four, only
    // sub-units 8 and 16 acknowledge. "gaindrop" and "beamdrop" fill separate counters, so losing
    // beam blocks uses up none of the losses meant for gain tables.
    return {
        {"silent", "0-255", "sub-units (bits 2, 4, 8, 16) that ignore coefficient pieces", false,
         AtomicInt(0, 255, [&](long long x) { transfers.silentUnits = uint8_t(x); })},
        {"gaindrop", "-1-1000000",
         "gain-table blocks, coefficient pieces and rescale curves lost on the way (counted down; -1: all)", false,
         AtomicInt(-1, 1000000, [&](long long x) { transfers.lostTables = int(x); })},
        {"beamdrop", "-1-1000000", "beam-table blocks lost on the way (counted down; -1: all)", false,
         AtomicInt(-1, 1000000, [&](long long x) { transfers.lostBeamBlocks = int(x); })},
        {"beamackdrop", "-1-1000000",
         "acknowledgements of beam-table blocks lost on the way back (counted down; -1: all)", false,
         AtomicInt(-1, 1000000, [&](long long x) { transfers.lostBeamAcks = int(x); })},
        {"hublink", "0-0xFFFFFFFF", "operational word of the hub status (0x105: link in order)", false,
         AtomicInt(0, u32, [&](long long x) { hub.operational = uint32_t(x); })},
        {"hubresult", "0-65535", "result of the following serial acknowledgements", false,
         AtomicInt(0, u16, [&](long long x) { hub.ackResult = uint16_t(x); })},
        {"hublate", "0-60000", "ms by which serial acknowledgements are late", false,
         AtomicInt(0, 60000, [&](long long x) { hub.lateMs = int(x); })},
        {"hubfirmware", "0-65535", "hub status: firmware version (default 0x0102)", false,
         AtomicInt(0, u16, [&](long long x) { hub.firmware = uint16_t(x); })},
        {"hubsupply", "0-65535", "hub status: supply in 0.01 V (default 4800)", false,
         AtomicInt(0, u16, [&](long long x) { hub.supply = uint16_t(x); })},
        {"hubpsu", "0-65535", "hub status: PSU/FPGA temperature count (default 600)", false,
         AtomicInt(0, u16, [&](long long x) { hub.psuCount = uint16_t(x); })},
        {"hubtemp", "0-65535", "hub status: internal temperature word, bit 15 present (default 0x8064)", false,
         AtomicInt(0, u16, [&](long long x) { hub.tempWord = uint16_t(x); })},
        {"hublinka", "0-65535", "hub status: first link word (default 0x900)", false,
         AtomicInt(0, u16, [&](long long x) { hub.linkA = uint16_t(x); })},
        {"hubclock", "0-281474976710655", "set the hub's running microsecond clock", false,
         AtomicInt(0, 0xFFFFFFFFFFFFll, [&](long long x) { hub.SetClock(uint64_t(x)); })},
    };
}

// Takes the source by value so that its entries, each with its std::function, can be moved instead
// of copied. Growing the table may move its storage, which invalidates pointers got from Find
// earlier.
void Append(Table& to, Table from)
{
    to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

void Usage(std::FILE* to, const Table& settings)
{
    std::fprintf(to, "Usage: lumsim [--help] [--NAME VALUE]...\n"
                     "A simulated sonar head (or, with --hub 1, a hub) on loopback, driven by commands on stdin.\n"
                     "Settings, as options and (unless marked \"start only\") as commands \"NAME VALUE\":\n");
    // The widths only pad and never cut, so a longer name such as "holdrequests" is printed whole
    // and pushes its row to the right.
    for (const Setting& s : settings)
        std::fprintf(to, "  --%-10s %-22s %s%s\n", s.name, s.values, s.help, s.startOnly ? " (start only)" : "");
    // Printed with fputs, so a percent sign in the help text would not be read as a format.
    std::fputs(SimCommands::kHelp, to);
}

} // namespace

// The entries refer to the parts of sim, so the table must not be used after sim is gone. The
// order of the calls below is the order of the usage text.
Table SimSettings::Make(Simulator& sim)
{
    Table settings = StartSettings(sim.start);
    Append(settings, StateSettings(sim.st));
    Append(settings, ShapeSettings(sim.pinger));
    Append(settings, PartSettings(sim.transfers, sim.hub));
    return settings;
}

// An exact, case-sensitive match in which the first entry wins, so a name used twice would hide
// the later setting. The pointer is into the table and holds only while the table is neither
// changed nor destroyed.
const Setting* SimSettings::Find(const Table& settings, const std::string& name)
{
    for (const Setting& s : settings)
        if (name == s.name)
            return &s;
    return nullptr;
}

std::optional<int> SimSettings::ApplyOptions(int argc, char** argv, const Table& settings)
{
    // Options take effect one by one from left to right: a repeated one overrides the earlier
    // value, and those before a refused option or "--help" have already been applied.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            Usage(stdout, settings);
            return 0;
        }
        // rfind with position 0 looks only at the start, so this is a prefix test: "--beams" looks
        // up "beams", while "beams" or "-beams" counts as unknown.
        const Setting* s = a.rfind("--", 0) == 0 ? Find(settings, a.substr(2)) : nullptr;
        if (!s) {
            std::fprintf(stderr, "lumsim: unknown option %s\n", a.c_str());
            Usage(stderr, settings);
            return 2;
        }
        // Checked before argv is advanced, so the last option cannot read past the arguments.
        if (i + 1 >= argc) {
            std::fprintf(stderr, "lumsim: %s needs a value (%s)\n", a.c_str(), s->values);
            return 2;
        }
        // The next argument is the value whatever it looks like, which lets "--skip -1" through.
        // It also means that "--beams --help" is a bad value for beams and prints no usage text.
        const std::string v = argv[++i];
        if (!s->apply(v)) {
            std::fprintf(stderr, "lumsim: bad value %s for %s (wants %s)\n", v.c_str(), a.c_str(), s->values);
            return 2;
        }
    }
    // An empty result tells the caller to go on; it differs from 0, which means end now with
    // success.
    return std::nullopt;
}

bool SimSettings::ParseInt(const std::string& text, long long lo, long long hi, long long& out)
{
    // strtoll would read an empty text as 0 with nothing left over, so it has to be refused before
    // the call. This also catches "36=" in ParseTemp, where the value part is empty.
    if (text.empty())
        return false;
    // strtoll sets errno on overflow but does not clear it on success, so a value left by an
    // earlier call would make a good number look bad.
    errno = 0;
    char* end = nullptr;
    // Base 0 lets the prefix choose: "0x10" is 16, and a leading zero means octal, so "010" is 8
    // and "08" is refused because parsing stops at the 8.
    const long long v = std::strtoll(text.c_str(), &end, 0);
    // Text without digits leaves end at its start, so this same test refuses "abc" as well as
    // "12ms". Overflow shows in errno, as the clamped result alone could pass for a real number.
    if (errno != 0 || *end != '\0' || v < lo || v > hi)
        return false;
    out = v;
    return true;
}
