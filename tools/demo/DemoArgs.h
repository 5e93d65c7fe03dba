// The command line the demos that run the sequencer share: the heads they acquire from, how long they run,
// and the usage text on a bad argument.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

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

// The value of --seconds: 0 to a day; false on anything else.
inline bool ParseSeconds(const char* text, int& seconds)
{
    char* end = nullptr;
    const long s = std::strtol(text, &end, 10);
    if (!end || *end || s < 0 || s > 86400)
        return false;
    seconds = int(s);
    return true;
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

} // namespace DemoArgs
