// SimCommands: the simulator's command loop on stdin and the answers of each command on stdout.
#include "tools/lumsim/SimCommands.h"

#include "tools/lumsim/Simulator.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Reads command lines from standard input one at a time and answers them on standard output. Run
// says "ready", NextLine fetches a line, and AnswerLine looks its first word up among the
// commands, then among the settings. The handler gets a Command whose stream stands just behind
// that word, so it reads its own arguments from there. The head's state, sim.st, is shared and is
// touched here under its mutex st.mx; messages are built under that lock and sent after it is
// released. Answers end in std::endl, because a client on a pipe blocks until the line reaches it.
const char* const SimCommands::kHelp =
    "Commands besides the settings (each answered by \"ok\" unless said otherwise; a refused one by \"error ...\"):\n"
    "  start | stop                  ping without a configuration, or stop\n"
    "  status                        send one status now (with the acquisition status once firmware2 was\n"
    "                                given; hub status with --hub 1)\n"
    "  reboots                       print \"reboots R bootloader B\": reboot commands received, ordinary and\n"
    "                                into the boot loader (each leaves the head or hub silent for rebootms ms)\n"
    "  newaddr                       print \"newaddr writes N address A.B.C.D mask M.M.M.M flags F\": address\n"
    "                                commands received and the last one's address, mask and flag word\n"
    "  send HEX                      send raw bytes to <to>\n"
    "  dump                          print \"rx HEX\" per datagram kept since clear, then \"end\"\n"
    "  clear                         forget the datagrams kept\n"
    "  stats                         print \"stats pings P lines L resent R requests Q zooms Z resentlines RL\n"
    "                                resenttails RT linerequests LQ tailrequests TQ heldup H heldupworstus W\":\n"
    "                                pings and their lines sent, datagrams sent again and requests of every\n"
    "                                kind, zoom pings sent, lines and tails (of pings and zoom pings) sent\n"
    "                                again and asked for, and how often the head's own threads were held\n"
    "                                up over 10 ms (requests read late, lines sent late), the worst in us\n"
    "  toggles                       print \"toggles WORD switches N\"\n"
    "  truth N                       where the live scene's objects stood in the line ping whose head\n"
    "                                carried number N (0-255; the last 200 live pings are kept): per object\n"
    "                                \"obj INDEX KIND RANGE_M BEARING_DEG LINE BEAM RADIUS_M IN_FAN\" (kind\n"
    "                                target, clutter or pipe; line and beam fractional, where its echo\n"
    "                                peaks; a pipe by the middle of its arc; in_fan 1 or 0), then \"end\";\n"
    "                                without N, of the last ping drawn\n"
    "  hold 1|0                      the live scene's objects stand still (1) or move on from there (0)\n"
    "  rates B96 B97 B98 B99 B106 B107 B108 B109   VDSL rate factors of the status (0-255)\n"
    "  info W8 W10 W12 W14 W16 W18   words of the 'M' answer (0-65535)\n"
    "  flashfault status|corrupt|silent|replay|bare N   acknowledgement status, bytes altered per\n"
    "                                read-back, writes left unanswered, writes acknowledged but not taken\n"
    "                                whose read-back is the last one sent again (a write with no read-back\n"
    "                                before it is taken), read-backs ('E') with no block address (-1: all)\n"
    "  flashcheck START LENGTH SUM   \"ok\" when the flash from START holds bytes with that FNV-1a sum,\n"
    "                                else \"differs SUM writes N\"\n"
    "  flashwrites                   print \"flashwrites N\", the flash writes received, answered or not\n"
    "  hubserial PORT TEXT           send TEXT (\\r and \\n escapes) as serial data of PORT\n"
    "  serial PORT VERSION STAMPED TEXT   send TEXT as a head's serial data message ('H' port 0, 'Y' port 1;\n"
    "                                version 1 or 2; stamped 1 with the head clock, which the status\n"
    "                                carries at byte 48 with bit 0 of byte 24 set)\n"
    "  hubsends                      print \"hubsends N\", the serial sends received\n"
    "  hubpps LEVEL                  send a pulse-per-second edge (port 0xFF) of level code 0-255, stamped now\n"
    "  hubreport                     print \"hubreport configs C stayalives S retries R lastretry Q\" (since clear)\n"
    "  hubconfigs                    print \"hubconfigs\" and each port configuration since clear, in arrival\n"
    "                                order, as PORT:BAUD,DATABITS,PARITY,STOPBITS,MODE\n"
    "  quit                          end the simulator\n";

namespace {
using SimSettings::ParseInt;
using SimSettings::Setting;

// Text with \r and \n escapes.
std::string Unescape(const std::string& arg)
{
    std::string text;
    for (size_t i = 0; i < arg.size(); ++i) {
        // Only these two escapes are turned; a backslash before another character, or at the very
        // end, stays as it is. A doubled backslash is no escape either: two backslashes and an n
        // give one backslash and a line feed.
        if (arg[i] == '\\' && i + 1 < arg.size() && (arg[i + 1] == 'r' || arg[i + 1] == 'n'))
            text += arg[++i] == 'r' ? '\r' : '\n';
        else
            text += arg[i];
    }
    return text;
}

// Two lower-case digits a byte, the high half first, so 0x3F becomes "3f". CLumSimClient::Received
// takes the text apart again in pairs.
std::string Hex(const std::vector<uint8_t>& v)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (uint8_t b : v) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::vector<uint8_t> FromHex(const std::string& h)
{
    std::vector<uint8_t> out;
    // Stepping in pairs leaves out a last digit with no partner: "abc" gives the single byte 0xAB.
    // A caller that wants to refuse such input has to check the length itself, as SendHex does.
    for (size_t i = 0; i + 1 < h.size(); i += 2)
        out.push_back(uint8_t(std::strtoul(h.substr(i, 2).c_str(), nullptr, 16)));
    return out;
}

std::string Dotted(uint32_t firstOctetHigh)
{
    return std::to_string(firstOctetHigh >> 24) + "." + std::to_string((firstOctetHigh >> 16) & 0xFF) + "." +
           std::to_string((firstOctetHigh >> 8) & 0xFF) + "." + std::to_string(firstOctetHigh & 0xFF);
}

void Ok()
{
    // The flush matters: output to a pipe is buffered, and a client waiting in Line() would not
    // see the answer until the buffer filled.
    std::cout << "ok" << std::endl;
}

// One command line: its name, the words after it, and the simulator it acts on.
struct Command {
    Simulator& sim;
    // A reference, like the stream below: both are locals of AnswerLine, so a Command must not be
    // kept beyond the handler's call.
    const std::string& name;
    // Reading consumes the words, so a handler takes its arguments strictly from left to right.
    std::istringstream& in;
};

// The command's next word as an integer within lo..hi; otherwise the refusal is said, and false returned.
bool NextInt(Command& c, long long lo, long long hi, long long& x, const char* refusal)
{
    // The word is consumed even when it is refused. The caller must return at once on false, since
    // the error line is already the whole answer and an "ok" behind it would be taken for the
    // answer to the next command.
    std::string arg;
    c.in >> arg;
    if (ParseInt(arg, lo, hi, x))
        return true;
    std::cout << "error " << refusal << std::endl;
    return false;
}

// Sends what make builds from the head's state, under its lock, and says ok.
template <class Make> void SendMade(Command& c, Make make)
{
    std::vector<uint8_t> p;
    {
        // The lock spans only the building, so the message shows one consistent state and other
        // threads do not wait for the sending. make runs with st.mx held and must not lock it
        // again.
        std::lock_guard<std::mutex> l(c.sim.st.mx);
        p = make(c.sim.st);
    }
    c.sim.Send(p);
    Ok();
}

void Dump(Command& c)
{
    // Held for the whole walk, so that no datagram is added to or cleared from the list while it
    // is printed.
    std::lock_guard<std::mutex> l(c.sim.st.mx);
    for (const auto& d : c.sim.st.received)
        std::cout << "rx " << Hex(d) << "\n";
    // Ends the answer for a reader that cannot know the number of lines: Received reads on as long
    // as lines begin with "rx ". An empty list gives "end" alone.
    std::cout << "end" << std::endl;
}

void Clear(Command& c)
{
    {
        std::lock_guard<std::mutex> l(c.sim.st.mx);
        c.sim.st.received.clear();
    }
    // Starts the hub's report afresh too, outside the block above so that st.mx is already
    // released.
    c.sim.hub.ClearReport();
    Ok();
}

void Stats(Command& c)
{
    const SimPinger& p = c.sim.pinger;
    // CLumSimClient::HeldUp searches for " heldup " and reads that number and the "heldupworstus"
    // one in a single scan, so these two must stay next to each other and in this order.
    std::cout << "stats pings " << p.pings << " lines " << p.lines << " resent " << p.resent << " requests "
              << p.requests << " zooms " << p.zooms << " resentlines " << p.resentLines << " resenttails "
              << p.resentTails << " linerequests " << p.lineRequests << " tailrequests " << p.tailRequests << " heldup "
              << p.heldUp.Count() << " heldupworstus " << p.heldUp.WorstUs() << std::endl;
}

// One line a line ping of the last ones: its count and number, and (monotonic microseconds) when
// its head and its final tail went out, its last request came and its last answer went out, how
// many requests came for it and the longest any waited for its answer; then its lines, those whose
// first transmission was lost, the lines sent again while it was the latest and the most its lines'
// pace was held up.
void Rooms(Command& c)
{
    // The client's Rooms reads these twelve numbers by position, without names, so the order here
    // and there must change together. The cast makes the wire number print as a number, where a
    // byte type would print as a character.
    for (const SimPingRoom& r : c.sim.pinger.rooms.Rooms())
        std::cout << "room " << r.ping << " " << unsigned(r.wireId) << " " << r.headUs << " " << r.tailUs << " "
                  << r.askedUs << " " << r.answeredUs << " " << r.requests << " " << r.slowestUs << " " << r.lines
                  << " " << r.dropped << " " << r.resentLines << " " << r.heldUpUs << "\n";
    std::cout << "end" << std::endl;
}

void StartOrStop(Command& c)
{
    if (c.name == "start")
        c.sim.pinger.Start();
    else
        c.sim.pinger.Stop();
    Ok();
}

void Truth(Command& c)
{
    std::string arg;
    long long wireId = -1;
    // No word at all asks for the last ping drawn; wireId then stays -1 and is not used. A word
    // that is there but is no number of 0-255 is refused, not taken as "the last".
    const bool newest = !(c.in >> arg);
    if (!newest && !ParseInt(arg, 0, 255, wireId)) {
        std::cout << "error truth wants PING 0-255, the number a line ping's head carried" << std::endl;
        return;
    }
    // Looked up under the ring's lock, worked out and printed without it.
    const std::optional<DrawnPing> drawn = newest ? c.sim.pinger.NewestDrawn() : c.sim.pinger.Drawn(uint8_t(wireId));
    // A refusal is one line with no "end" behind it. CLumSimClient::TruthOf relies on this: it
    // stops at the first line that does not begin with "obj " and keeps what it read only if that
    // line is "end".
    if (!drawn && newest)
        std::cout << "error no ping of the live scene kept" << std::endl;
    else if (!drawn)
        std::cout << "error no ping " << wireId << " of the live scene kept" << std::endl;
    else
        std::cout << SimTruth::Lines(*drawn) << "end" << std::endl;
}

void Hold(Command& c)
{
    long long hold;
    if (!NextInt(c, 0, 1, hold, "hold wants 1 (the scene stands still) or 0 (it moves on)"))
        return;
    c.sim.pinger.HoldScene(hold != 0);
    Ok();
}

void Toggles(Command& c)
{
    std::cout << "toggles " << c.sim.transfers.HeadToggles() << " switches " << c.sim.transfers.switches << std::endl;
}

void Status(Command& c)
{
    std::vector<std::vector<uint8_t>> ps;
    {
        std::lock_guard<std::mutex> l(c.sim.st.mx);
        // There can be more than one status, so they are all built under one lock, from the same
        // state, and sent once it is released.
        ps = c.sim.Statuses();
    }
    for (const auto& p : ps)
        c.sim.Send(p);
    Ok();
}

void Reboots(Command& c)
{
    // Covers both counts, so they belong to the same moment.
    std::lock_guard<std::mutex> l(c.sim.st.mx);
    std::cout << "reboots " << c.sim.st.reboots << " bootloader " << c.sim.st.bootReboots << std::endl;
}

void NewAddress(Command& c)
{
    const SimState& st = c.sim.st;
    // The reference above only names the state; its fields are read from here on, under the lock,
    // so address, mask and flags come from the same state.
    std::lock_guard<std::mutex> l(c.sim.st.mx);
    std::cout << "newaddr writes " << st.addressWrites << " address " << Dotted(st.newAddress) << " mask "
              << Dotted(st.newMask) << " flags " << st.newFlags << std::endl;
}

void SendHex(Command& c)
{
    std::string arg;
    c.in >> arg;
    const std::vector<uint8_t> bytes = FromHex(arg);
    // FromHex drops an odd last digit without a word, so the length is checked here. The test for
    // no bytes catches a missing argument.
    if (bytes.empty() || arg.size() % 2 != 0) {
        std::cout << "error send wants an even number of hexadecimal digits" << std::endl;
        return;
    }
    c.sim.Send(bytes);
    Ok();
}

void RatesOrInfo(Command& c)
{
    // Both commands share this handler, and the name decides on the count, the range and the array
    // written.
    const bool rates = c.name == "rates";
    const size_t n = rates ? 8 : 6;
    std::string arg;
    // The values are gathered here first and stored only after the check on their number, so a
    // refused command leaves the old ones whole.
    std::vector<long long> v;
    long long x;
    while (c.in >> arg && ParseInt(arg, 0, rates ? 255 : 0xFFFF, x))
        v.push_back(x);
    if (v.size() != n || (c.in >> arg)) {
        std::cout << "error " << c.name << " wants " << n << " values of " << (rates ? "0-255" : "0-65535")
                  << std::endl;
        return;
    }
    // Taken once around the whole loop: a status built under the same lock sees either the old set
    // or the new one, not a mixture.
    std::lock_guard<std::mutex> l(c.sim.st.mx);
    for (size_t i = 0; i < n; ++i) {
        if (rates)
            c.sim.st.rates[i] = uint8_t(v[i]);
        else
            c.sim.st.info[i] = uint16_t(v[i]);
    }
    Ok();
}

void FlashFault(Command& c)
{
    SimFlash& flash = c.sim.flash;
    std::string what, arg;
    long long x;
    c.in >> what >> arg;
    // Each branch tests the name and its range together, so an unknown name and a value out of
    // range both fall through to the one refusal below, with nothing changed.
    if (what == "status" && ParseInt(arg, 0, 0xFFFF, x))
        flash.ackStatus = uint16_t(x);
    else if (what == "corrupt" && ParseInt(arg, 0, SimFlash::kBlock, x))
        flash.corruptBytes = int(x);
    else if (what == "silent" && ParseInt(arg, -1, 1000000, x))
        flash.silentWrites = int(x);
    else if (what == "replay" && ParseInt(arg, -1, 1000000, x))
        flash.replayWrites = int(x);
    else if (what == "bare" && ParseInt(arg, -1, 1000000, x))
        flash.bareReadBacks = int(x);
    else {
        // The ranges stand here a second time as text, the limit for corrupt as a plain number
        // where the check uses SimFlash::kBlock. Whoever changes a check must change this too.
        std::cout << "error flashfault wants status 0-65535, corrupt 0-1024, silent -1-1000000, replay -1-1000000 "
                     "or bare -1-1000000"
                  << std::endl;
        return;
    }
    Ok();
}

void FlashCheck(Command& c)
{
    std::string arg, len, want;
    // Wider than 32 bits, because the values run up to 0xFFFFFFFF, which a signed 32-bit integer
    // cannot hold.
    long long start, length, sum;
    c.in >> arg >> len >> want;
    if (!ParseInt(arg, 0, 0xFFFFFFFFll, start) || !ParseInt(len, 0, 0xFFFFFFFFll, length) ||
        !ParseInt(want, 0, 0xFFFFFFFFll, sum)) {
        std::cout << "error flashcheck wants START LENGTH SUM" << std::endl;
        return;
    }
    const uint32_t got = c.sim.flash.Sum(uint32_t(start), uint32_t(length));
    // On a mismatch the answer carries the sum found, in decimal, and the count of writes
    // received.
    if (got == uint32_t(sum))
        Ok();
    else
        std::cout << "differs " << got << " writes " << c.sim.flash.writes << std::endl;
}

void FlashWrites(Command& c)
{
    std::cout << "flashwrites " << c.sim.flash.writes << std::endl;
}

void HubReport(Command& c)
{
    std::cout << "hubreport " << c.sim.hub.Report() << std::endl;
}

void HubConfigs(Command& c)
{
    std::cout << "hubconfigs " << c.sim.hub.Configs() << std::endl;
}

void HubPps(Command& c)
{
    long long level;
    if (!NextInt(c, 0, 255, level, "hubpps wants LEVEL 0-255"))
        return;
    // Capturing by reference is fine, as SendMade calls the lambda before it returns. The id and
    // version come from the state while it is locked.
    SendMade(c, [&](const SimState& st) { return c.sim.hub.PpsEdge(st.id, st.version, uint8_t(level)); });
}

void HubSends(Command& c)
{
    std::cout << "hubsends " << c.sim.hub.serialSends << std::endl;
}

void HubSerial(Command& c)
{
    std::string portText, arg;
    long long port;
    // >> stops at white space, so TEXT is a single word, and line ends have to come as \r and \n
    // escapes.
    c.in >> portText >> arg;
    if (!ParseInt(portText, 0, 255, port)) {
        std::cout << "error hubserial wants PORT 0-255 and TEXT" << std::endl;
        return;
    }
    const std::string text = Unescape(arg);
    // Unlike Serial, this accepts a missing TEXT and passes on an empty string.
    SendMade(c, [&](const SimState& st) { return c.sim.hub.SerialData(st.id, st.version, int(port), text); });
}

void Serial(Command& c)
{
    std::string portText, versionText, stampedText, arg;
    long long port = 0, version = 0, stamped = 0;
    c.in >> portText >> versionText >> stampedText >> arg;
    // Text is read last, so any missing word leaves arg empty, and the command is refused.
    if (!ParseInt(portText, 0, 1, port) || !ParseInt(versionText, 1, 2, version) ||
        !ParseInt(stampedText, 0, 1, stamped) || arg.empty()) {
        std::cout << "error serial wants PORT 0-1, VERSION 1-2, STAMPED 0-1 and TEXT" << std::endl;
        return;
    }
    SendMade(c, [&](SimState& st) {
        return SimHead::SerialMessage(st, int(port), int(version), stamped != 0, Unescape(arg));
    });
}

// The commands with no setting behind them; a name found here is never read as a setting.
const struct {
    const char* name;
    // Handlers that serve two names, such as StartOrStop and RatesOrInfo, tell them apart by
    // Command::name, so an entry renamed here must be renamed in its handler too.
    void (*run)(Command&);
} kCommands[] = {
    {"dump", Dump},
    {"clear", Clear},
    {"stats", Stats},
    {"rooms", Rooms},
    {"start", StartOrStop},
    {"stop", StartOrStop},
    {"truth", Truth},
    {"hold", Hold},
    {"toggles", Toggles},
    {"status", Status},
    {"reboots", Reboots},
    {"newaddr", NewAddress},
    {"send", SendHex},
    {"rates", RatesOrInfo},
    {"info", RatesOrInfo},
    {"flashfault", FlashFault},
    {"flashcheck", FlashCheck},
    {"flashwrites", FlashWrites},
    {"hubreport", HubReport},
    {"hubconfigs", HubConfigs},
    {"hubpps", HubPps},
    {"hubsends", HubSends},
    {"hubserial", HubSerial},
    {"serial", Serial},
};

// A setting given as a command: "NAME VALUE".
void ApplySetting(const Setting& s, Command& c)
{
    std::string arg;
    c.in >> arg;
    // "temp 36 0x8064" reads as "temp 36=0x8064".
    if (c.name == "temp" && arg.find('=') == std::string::npos) {
        // With no second word the argument stays as it came, and the setting's own apply decides
        // whether to take it.
        std::string value;
        if (c.in >> value)
            arg += "=" + value;
    }
    // apply reports by its result whether it took the value, and the refusal quotes the values the
    // setting describes for itself.
    if (s.apply(arg))
        Ok();
    else
        std::cout << "error bad value " << arg << " for " << c.name << " (wants " << s.values << ")" << std::endl;
}

// Answers one command line; false when it says quit.
bool AnswerLine(Simulator& sim, const SimSettings::Table& settings, const std::string& line)
{
    std::istringstream in(line);
    std::string name;
    in >> name;
    // A blank line gets no answer, not even an error, so a client must not wait for one.
    if (name.empty())
        return true;
    // Quit is not answered either: false makes Run return.
    if (name == "quit")
        return false;
    // Made only after the name has been read, so that the stream in it stands at the first
    // argument.
    Command c{sim, name, in};
    for (const auto& command : kCommands)
        if (name == command.name) {
            // The handler prints the whole answer itself, refusals included; nothing is added
            // here.
            command.run(c);
            return true;
        }
    // A setting that can be given only at the start is answered like an unknown name.
    if (const Setting* s = SimSettings::Find(settings, name); s && !s->startOnly)
        ApplySetting(*s, c);
    else
        std::cout << "error unknown command " << name << std::endl;
    return true;
}

// The next command line; false once quit was signalled, or the input closed.
bool NextLine(std::string& line, bool eofQuits, const std::atomic<bool>& quit)
{
    // Tested again before each read, so a quit signalled during an interrupted read ends the loop.
    while (!quit) {
        // A last line without a line feed still counts: getline returns it, and only the call
        // after that fails with the end of input.
        if (std::getline(std::cin, line))
            return true;
        if (!std::cin.eof()) { // a signal interrupted the read
            // Without this the stream would stay failed and each further getline would return at
            // once, turning the loop into a busy one.
            std::cin.clear();
            continue;
        }
        // Input closed: a simulator started by hand or from a script runs on until told to quit.
        while (!eofQuits && !quit)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Reached at once when the end of input means quit, otherwise only after quit was
        // signalled.
        return false;
    }
    return false;
}

} // namespace

void SimCommands::Run(Simulator& sim, const SimSettings::Table& settings, const std::atomic<bool>& quit)
{
    // The client's constructor blocks on this line and takes any other first line as a failed
    // start, so nothing may be printed to standard output before it.
    std::cout << "ready" << std::endl;
    for (std::string line; NextLine(line, sim.start.eofQuits, quit);)
        if (!AnswerLine(sim, settings, line))
            return;
}
