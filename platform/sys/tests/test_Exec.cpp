// Re-executing the program: the same process id, the given arguments, and no descriptor carried over.
#include "platform/sys/Exec.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const char* const kOutVar = "LUMARO_REEXEC_OUT";
const char* const kFdVar = "LUMARO_REEXEC_FD";

std::string SelfExe()
{
    char buf[PATH_MAX] = {};
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

} // namespace

// The second image: runs only when the first one started it, and writes what it finds.
TEST(ReExecSecondImage, Report)
{
    const char* out = getenv(kOutVar);
    const char* fd = getenv(kFdVar);
    if (!out || !fd)
        GTEST_SKIP() << "runs only as the re-executed image";
    // Looked at before this image opens anything that could take the number again.
    const bool closed = fcntl(atoi(fd), F_GETFD) < 0;
    std::ifstream cmd("/proc/self/cmdline", std::ios::binary);
    std::string args((std::istreambuf_iterator<char>(cmd)), std::istreambuf_iterator<char>());
    std::ofstream f(out);
    f << getpid() << "\n" << (closed ? "closed" : "open") << "\n" << args;
}

TEST(ReExec, KeepsTheProcessAndArgumentsAndClosesInheritedDescriptors)
{
    TempDir dir;
    const std::string out = dir / "second.txt";
    // Opened without close-on-exec, as a library might.
    const int leaked = open("/dev/null", O_RDONLY);
    ASSERT_GE(leaked, 3);
    const std::vector<std::string> args = {SelfExe(), "--gtest_filter=ReExecSecondImage.Report", "two words"};

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv(kOutVar, out.c_str(), 1);
        setenv(kFdVar, std::to_string(leaked).c_str(), 1);
        Sys::ReExec(args);
        _exit(99); // the exec failed
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    close(leaked);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    std::ifstream f(out);
    ASSERT_TRUE(f.good());
    std::string pid, fdState, rest;
    std::getline(f, pid);
    std::getline(f, fdState);
    std::getline(f, rest, '\xff');
    EXPECT_EQ(pid, std::to_string(child));
    EXPECT_EQ(fdState, "closed");
    std::string expected;
    for (const std::string& a : args)
        expected += a + '\0';
    EXPECT_EQ(rest, expected);
}

TEST(ReExec, SavedArgumentsAreTheOnesGiven)
{
    char a0[] = "prog", a1[] = "/el5", a2[] = "x y.ecd";
    char* argv[] = {a0, a1, a2, nullptr};
    Sys::SaveArgs(3, argv);
    EXPECT_EQ(Sys::SavedArgs(), (std::vector<std::string>{"prog", "/el5", "x y.ecd"}));
}
