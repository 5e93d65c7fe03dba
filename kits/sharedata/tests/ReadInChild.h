// Reads the shared status texts the way another process does: in a forked child.
#pragma once

#include "kits/sharedata/ShareData.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace sharedatatest {

// What a child process reads of the segment: "text|status", or "-" when it read nothing.
inline std::string ReadInChild()
{
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::string text, status, out = "-";
        if (ShareData_Read(text, status))
            out = text + "|" + status;
        const ssize_t w = write(fds[1], out.data(), out.size());
        _exit(w == ssize_t(out.size()) ? 0 : 1);
    }
    close(fds[1]);
    std::string got;
    char buf[4096];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
        got.append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return got;
}

} // namespace sharedatatest
