// The command line the demos that run the sequencer share: the heads they acquire from, how long they run,
// and the usage text on a bad argument; and the two things every such demo does with its heads.
#pragma once

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/application/CmdLine.h"
#include "sonarnet/LumaroComms.h"
#include "task/framework/LumStatus.h"

namespace DemoArgs {

struct Head {
    int id = 0;
    unsigned addr[4] = {};
};

// "ID:A.B.C.D" into a head; false when either part is bad.
inline bool ParseHead(const std::string& text, Head& h)
{
    char tail = 0;
    return std::sscanf(text.c_str(), "%d:%u.%u.%u.%u%c", &h.id, &h.addr[0], &h.addr[1], &h.addr[2], &h.addr[3],
                       &tail) == 5 &&
           h.id > 1 && h.id < 65536 && std::all_of(h.addr, h.addr + 4, [](unsigned o) { return o < 256; });
}

// The usage text: on stdout when asked for (problem null, status 0), else after the problem on stderr
// (status 2).
inline int Usage(const char* tool, const char* problem, const char* usage)
{
    if (problem)
        std::fprintf(stderr, "%s: %s\n", tool, problem);
    std::fputs(usage, problem ? stderr : stdout);
    return problem ? 2 : 0;
}

// What the shared options ask for.
struct Run {
    std::vector<Head> heads;
    int seconds = 0;
};

// Reads --help, --head and --seconds, and hands any other argument to `extra` (true when it took argv[i],
// stepping i past a value of its own). Empty when the demo is to run; else the status to end with, after
// `usage` has told the operator why. `secondsProblem` says what --seconds 0 means for this demo.
inline std::optional<int> Parse(int argc, char** argv, int (*usage)(const char* problem), const char* secondsProblem,
                                size_t maxHeads, Run& run,
                                const std::function<bool(const std::string&, int&)>& extra = {})
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help")
            return usage(nullptr);
        if (a == "--head" && i + 1 < argc) {
            Head h;
            if (!ParseHead(argv[++i], h))
                return usage("a head is ID:A.B.C.D");
            run.heads.push_back(h);
        } else if (a == "--seconds" && i + 1 < argc) {
            if (!CCmdLine::ParseSeconds(argv[++i], run.seconds))
                return usage(secondsProblem);
        } else if (!extra || !extra(a, i)) {
            return usage(("unknown argument " + a).c_str());
        }
    }
    if (run.heads.empty() || run.heads.size() > maxHeads)
        return usage("give one to four heads");
    return std::nullopt;
}

// The library sends to the head at its own address.
inline void Address(const Head& h)
{
    LUMX_UseAltSonarIPAddress(uint16_t(h.id), uint8_t(h.addr[0]), uint8_t(h.addr[1]), uint8_t(h.addr[2]),
                              uint8_t(h.addr[3]), 255, 0, 0, 0);
    LUMX_TxToAltIPAddress(uint16_t(h.id), 1);
}

// True once every head has told its status twice (the library then counts its link up).
inline bool Identified(const std::vector<Head>& heads)
{
    return std::all_of(heads.begin(), heads.end(),
                       [](const Head& h) { return bool(CLumStatusLock(uint16_t(h.id), 0)); });
}

} // namespace DemoArgs
