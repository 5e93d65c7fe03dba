// Runs a shell command line for a test and hands back what it printed and how it ended.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

struct CommandResult {
    std::string out; // standard output, all of it
    int status = -1; // exit status; -1 when the shell could not start or the command died on a signal

    // The first line of the output without its line break, for tools that answer in one line.
    std::string FirstLine() const
    {
        std::string line = out.substr(0, out.find('\n'));
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        return line;
    }
    // The output without the line breaks that end it.
    std::string Trimmed() const
    {
        std::string s = out;
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
            s.pop_back();
        return s;
    }
};

inline CommandResult RunCommand(const std::string& cmd)
{
    CommandResult r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return r;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;)
        r.out.append(buf, n);
    const int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}
