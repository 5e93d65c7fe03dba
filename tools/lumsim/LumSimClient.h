// CLumSimClient: starts lumsim as a child process and drives it through its command pipe, for tests and benchmarks.
#pragma once

#include "platform/sys/Exec.h"
#include "tools/lumsim/SimPingRooms.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

// Where one object of a live head's scene stood in a ping, as "truth" tells it: its range and
// bearing, the fractional range line and beam its echo peaks at, its radius (a pipe's half width),
// and whether that cell lies in the ping's fan. A pipe stands by the middle of its arc.
struct SceneTruthLine {
    int index = 0;
    std::string kind; // target, clutter or pipe
    double rangeM = 0.0, bearingDeg = 0.0;
    double line = 0.0, beam = 0.0;
    double radiusM = 0.0;
    bool inFan = false;
};

class CLumSimClient {
public:
    using Bytes = std::vector<uint8_t>;

    // The simulator at LUMSIM_PATH, else at the built-in path when one is given, with args. It is
    // told to end when its input closes, so a client that dies leaves no simulator behind. The pipes
    // are closed on exec: a second simulator holding the first one's input open would keep it alive.
    explicit CLumSimClient(const std::vector<std::string>& args, const char* builtInPath = nullptr)
    {
        const char* path = std::getenv("LUMSIM_PATH");
        if (!path)
            path = builtInPath;
        int in[2], out[2];
        if (!path || ::pipe2(in, O_CLOEXEC) != 0)
            return;
        if (::pipe2(out, O_CLOEXEC) != 0) {
            ::close(in[0]);
            ::close(in[1]);
            return;
        }
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_addclose(&fa, in[1]);
        posix_spawn_file_actions_addclose(&fa, out[0]);
        std::vector<std::string> all{path, "--eof", "quit"};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const int rc = posix_spawn(&m_pid, path, &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        ::close(in[0]);
        ::close(out[1]);
        m_in = in[1];
        m_out = ::fdopen(out[0], "r");
        if (rc != 0) {
            m_pid = -1;
            m_why = std::string("it could not be started: ") + std::strerror(rc);
            return;
        }
        errno = 0;
        const std::string first = Line();
        m_ready = first == "ready";
        if (!m_ready)
            m_why = first.empty() ? std::string("its output ended before \"ready\"") +
                                        (errno ? std::string(" (") + std::strerror(errno) + ")" : std::string())
                                  : "it said \"" + first + "\"";
    }
    ~CLumSimClient()
    {
        // A simulator that never started or already ended has no reader on its input: the quit
        // then fails quietly.
        if (m_in >= 0) {
            Send("quit");
            ::close(m_in);
        }
        if (m_pid > 0)
            ::waitpid(m_pid, nullptr, 0);
        if (m_out)
            std::fclose(m_out);
    }
    CLumSimClient(const CLumSimClient&) = delete;
    CLumSimClient& operator=(const CLumSimClient&) = delete;

    // Whether the simulator started and bound its port, and when not, what went wrong as far as this
    // side can tell (its own reason is on its standard error).
    bool Ready() const { return m_ready; }
    const std::string& WhyNotReady() const { return m_why; }
    // The simulator's process, for a test that holds it off its CPU (SIGSTOP) as a loaded machine can.
    pid_t Pid() const { return m_pid; }

    // Sends one command line and returns the first line of the answer ("ok", "error ...", "stats ...").
    std::string Ask(const std::string& command)
    {
        if (!Send(command))
            return {};
        return Line();
    }
    // Sends one command and tells whether it was answered "ok".
    bool Cmd(const std::string& command) { return Ask(command) == "ok"; }

    // The datagrams the simulator kept (see its --keep) since the last "clear".
    std::vector<Bytes> Received()
    {
        std::vector<Bytes> out;
        if (!Send("dump"))
            return out;
        for (std::string l = Line(); l.rfind("rx ", 0) == 0; l = Line()) {
            Bytes b;
            for (size_t i = 3; i + 1 < l.size(); i += 2)
                b.push_back(uint8_t(std::stoul(l.substr(i, 2), nullptr, 16)));
            out.push_back(b);
        }
        return out;
    }

    // How often the simulator's own threads were held up over 10 ms (its "stats"), and the worst in
    // microseconds; false when it does not say.
    bool HeldUp(unsigned long& count, long& worstUs)
    {
        const std::string stats = Ask("stats");
        const size_t at = stats.find(" heldup ");
        return at != std::string::npos &&
               std::sscanf(stats.c_str() + at, " heldup %lu heldupworstus %ld", &count, &worstUs) == 2;
    }

    // The room each of the head's last line pings left for its resends (its "rooms" answer).
    std::vector<SimPingRoom> Rooms()
    {
        std::vector<SimPingRoom> out;
        if (!Send("rooms"))
            return out;
        for (std::string l = Line(); l.rfind("room ", 0) == 0; l = Line()) {
            std::istringstream in(l.substr(5));
            SimPingRoom r;
            unsigned wireId = 0;
            if (in >> r.ping >> wireId >> r.headUs >> r.tailUs >> r.askedUs >> r.answeredUs >> r.requests >>
                r.slowestUs >> r.lines >> r.dropped >> r.resentLines >> r.heldUpUs) {
                r.wireId = uint8_t(wireId);
                out.push_back(r);
            }
        }
        return out;
    }

    // Where the live scene's objects stood in the line ping whose head carried this number; empty
    // when the head kept no such ping (or answered with a line it could not read).
    std::vector<SceneTruthLine> Truth(uint32_t ping) { return TruthOf("truth " + std::to_string(ping)); }
    // The same of the last ping drawn.
    std::vector<SceneTruthLine> Truth() { return TruthOf("truth"); }

private:
    std::vector<SceneTruthLine> TruthOf(const std::string& command)
    {
        std::vector<SceneTruthLine> out;
        if (!Send(command))
            return out;
        bool whole = true;
        std::string l = Line();
        for (; l.rfind("obj ", 0) == 0; l = Line()) {
            SceneTruthLine t;
            char kind[16] = {};
            int inFan = 0;
            whole = whole && std::sscanf(l.c_str(), "obj %d %15s %lf %lf %lf %lf %lf %d", &t.index, kind, &t.rangeM,
                                         &t.bearingDeg, &t.line, &t.beam, &t.radiusM, &inFan) == 8;
            t.kind = kind;
            t.inFan = inFan != 0;
            out.push_back(t);
        }
        // An error comes alone, with no "end" behind it.
        if (l != "end" || !whole)
            out.clear();
        return out;
    }

    bool Send(const std::string& command)
    {
        const std::string line = command + "\n";
        return m_in >= 0 && Sys::WriteToReader(m_in, line.data(), line.size());
    }
    std::string Line()
    {
        char buf[8192];
        if (!m_out || !std::fgets(buf, sizeof buf, m_out))
            return {};
        std::string s(buf);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
            s.pop_back();
        return s;
    }

    pid_t m_pid = -1;
    int m_in = -1;
    std::FILE* m_out = nullptr;
    bool m_ready = false;
    std::string m_why;
};
