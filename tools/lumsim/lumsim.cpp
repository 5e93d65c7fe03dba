// lumsim: a simulated sonar head (or hub) speaking the head protocol on loopback, driven by line commands on stdin.
//
// It binds <addr>:52901, sends '@' status packets to <to>:52900 every <period> ms, answers a
// diagnostic request (0x36) with an 'M' record, acknowledges table blocks (0xCC with 0xDA, 0x3C
// with 'T'), gain tables and coefficient pieces (0xC0, 0xC1, 0xC4) per addressed sub-unit ('W',
// 'X', '['), rescale curves (0xCB) with 0xD9, and plays a flash (0x22 writes, 0x23 reads). A
// configuration asking for the switch flips toggle A when a table arrived since the last switch,
// the last beamformer block toggle B. Pinging starts when a ping configuration (0x21) with the run
// bit arrives and stops when one without it does (or after "pings N" pings); with --burst N each
// such configuration gets one ping instead, its datagrams handed to the kernel N at a time, so the
// head pings back to back at the pace of whoever triggers it. Resend requests are
// honoured: 0x30 kind 1 (lines of the last ping), kind 2 (its final tail, once the ping's lines
// have gone out), kinds 5 and 6 (the same of the last zoom ping), 0x3B (a digitised ping by
// number, from the last 64). While the last acoustic-zoom configuration (0xC9) says active, each
// line ping is followed by a zoom ping of its window. With --hub 1 it plays a hub instead: it
// binds <addr>:52903, sends hub status packets (0xA0, with its address and a running microsecond
// clock) to <to>:52902, acknowledges serial sends (0xB1) with 0xA2, and notes the port
// configurations, stay-alives and resend requests it receives.
//
// Its line pings show a fixed pattern, or with --scene live a seabed scene drawn anew each ping
// (tools/scene): speckle, range loss and objects moving at their own speeds, different for each
// head id and repeatable from --seed. A live head pings the range lines its ping configuration's
// end range asks for, at the spacing its speed of sound gives, so a range change shows. It keeps
// what its last 200 live pings were drawn from, and "truth N" tells where each object of the scene
// stood in the ping whose head carried number N (0-255), so that a test can hold what a receiver
// made of that ping against the scene; "hold 1" stops the scene's objects where they stand, so that
// a receiver's reports can be held against where they are while they stay there.
//
// Its status carries its address at 16 and its mask at 58 (first octet in the top byte), the
// firmware word at 8 and whatever temperature and limit words it was given ("temp 32=650"). Once
// given a second firmware word ("firmware2"), a head also sends the status of its acquisition
// board beside each beamformer status: format 4, that word at 8 and the board's ready word at 68.
// A reboot command (0x2B: restart, or restart into the boot loader) is counted and leaves the
// head (or hub) deaf and silent for "rebootms" ms, with its pinging stopped, as a restarting head is.
// An address command (the 0x24 configuration write of an address) is counted and its address, mask
// and flag word kept for "newaddr"; the simulator goes on answering where it listens.
//
// Every setting is both an option (--beams 64) and a command ("beams 64"); values out of range
// are refused, never clamped. "lumsim --help" lists them all. Received datagrams are kept for
// "dump" only when asked (--keep): a long ping run would otherwise fill memory. "rooms" tells, for
// its last line pings, when each head and final tail went out and when the last request for it came
// and was answered, so that a receiver's lost pings can be told from the simulator's. With its input
// closed the simulator runs on until it is told to quit (the "quit" command, SIGINT or SIGTERM),
// unless started with --eof quit, as programs that drive it through a pipe do.
//
// This file holds its steps: read the options, open its sockets, serve (a thread answering requests, one
// sending statuses, the command loop on stdin) and stop. Simulator wires the parts that play the head
// (SimHead, SimPinger, SimTransfers, SimFlash, SimHub); SimSettings reads its options and SimCommands
// its command lines.
#include "tools/lumsim/SimCommands.h"
#include "tools/lumsim/SimSettings.h"
#include "tools/lumsim/Simulator.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sched.h>
#include <thread>

namespace {

std::atomic<bool> g_quit{false};
void OnQuitSignal(int)
{
    g_quit = true;
}

// A signal ends a simulator whose input is closed; reads are interrupted, not restarted.
void QuitOnSignals()
{
    struct sigaction sa {};
    sa.sa_handler = OnQuitSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

// A head keeps its pace by its own clock whatever load the receiving machine carries; a
// simulator sharing that machine would otherwise ping late and then back to back, leaving no time
// between pings for the resends a real head's pace leaves room for.
void KeepOwnPace()
{
    sched_param sp{};
    sp.sched_priority = sched_get_priority_min(SCHED_FIFO) + 5;
    if (const int rc = sched_setscheduler(0, SCHED_FIFO, &sp); rc != 0)
        std::fprintf(stderr, "lumsim: real-time priority refused (%s): pings keep the machine's pace\n",
                     std::strerror(errno));
}

} // namespace

int main(int argc, char** argv)
{
    Simulator sim;
    const SimSettings::Table settings = SimSettings::Make(sim);
    if (const std::optional<int> exitCode = SimSettings::ApplyOptions(argc, argv, settings))
        return *exitCode;

    // Before any thread starts, so that every thread of the head inherits it.
    if (sim.start.realtime)
        KeepOwnPace();
    if (!sim.Open())
        return 1;
    QuitOnSignals();

    std::atomic<bool> run{true};
    std::thread rx([&] { sim.ServeRequests(run); });
    std::thread tick([&] { sim.SendStatuses(run); });
    SimCommands::Run(sim, settings, g_quit);

    sim.pinger.Stop();
    run = false;
    rx.join();
    tick.join();
    return 0;
}
