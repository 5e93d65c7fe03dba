// The CPU time a named thread of this process has used, read from /proc, for benchmarks that weigh a thread's work apart from its waits.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

// CPU seconds (user and system) that the thread of this process called name has used so far; -1
// when there is none. Read from /proc, so a loaded machine's waits do not count.
inline double ThreadCpuSeconds(const char* name)
{
    DIR* d = ::opendir("/proc/self/task");
    if (!d)
        return -1.0;
    double total = -1.0;
    while (dirent* e = ::readdir(d)) {
        if (e->d_name[0] == '.')
            continue;
        const std::string task = std::string("/proc/self/task/") + e->d_name;
        char comm[64] = {};
        if (FILE* f = std::fopen((task + "/comm").c_str(), "r")) {
            if (!std::fgets(comm, sizeof comm, f))
                comm[0] = 0;
            std::fclose(f);
        }
        comm[std::strcspn(comm, "\n")] = 0;
        if (std::strcmp(comm, name) != 0)
            continue;
        char stat[1024] = {};
        if (FILE* f = std::fopen((task + "/stat").c_str(), "r")) {
            if (!std::fgets(stat, sizeof stat, f))
                stat[0] = 0;
            std::fclose(f);
        }
        // After the name in parentheses: state, then fields 4 to 13, then utime and stime.
        const char* p = std::strrchr(stat, ')');
        unsigned long long utime = 0, stime = 0;
        if (p && std::sscanf(p + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime) == 2)
            total = double(utime + stime) / double(::sysconf(_SC_CLK_TCK));
    }
    ::closedir(d);
    return total;
}

