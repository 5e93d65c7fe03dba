// Re-executing the program: the same process id, the given arguments, and no descriptor carried over.
// Writing to a child's pipe after the child has gone: an error, not the end of the process.
#include "platform/sys/Exec.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <pthread.h>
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

namespace {

// A pipe whose reading end belonged to a child that has exited and been reaped: nobody reads it.
int PipeToAGoneChild()
{
    int p[2];
    if (pipe(p) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    close(p[0]);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) {
        close(p[1]);
        return -1;
    }
    return p[1];
}

bool PipePending()
{
    sigset_t pending;
    sigpending(&pending);
    return sigismember(&pending, SIGPIPE) == 1;
}

} // namespace

TEST(WriteToReader, AGoneChildIsAnErrorAndTheProcessLives)
{
    // SIGPIPE keeps its default action here: a raised one would end this test program.
    struct sigaction action {};
    ASSERT_EQ(sigaction(SIGPIPE, nullptr, &action), 0);
    ASSERT_EQ(action.sa_handler, SIG_DFL);
    sigset_t maskBefore, maskAfter;
    pthread_sigmask(SIG_SETMASK, nullptr, &maskBefore);

    const int fd = PipeToAGoneChild();
    ASSERT_GE(fd, 0);
    errno = 0;
    EXPECT_FALSE(Sys::WriteToReader(fd, "quit\n", 5));
    EXPECT_EQ(errno, EPIPE);
    // A second command after the first failed, as a client's closing quit does.
    EXPECT_FALSE(Sys::WriteToReader(fd, "quit\n", 5));
    EXPECT_EQ(errno, EPIPE);
    EXPECT_FALSE(PipePending()) << "the signal was left for the thread to take later";
    pthread_sigmask(SIG_SETMASK, nullptr, &maskAfter);
    EXPECT_EQ(sigismember(&maskAfter, SIGPIPE), sigismember(&maskBefore, SIGPIPE));
    close(fd);
}

TEST(WriteToReader, ALivingReaderGetsEveryByte)
{
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    const std::string line = "stats\n";
    EXPECT_TRUE(Sys::WriteToReader(p[1], line.data(), line.size()));
    char buf[16] = {};
    EXPECT_EQ(read(p[0], buf, sizeof buf), ssize_t(line.size()));
    EXPECT_EQ(std::string(buf), line);
    close(p[0]);
    close(p[1]);
}

// A SIGPIPE that a thread had blocked and pending before is not ours to take.
TEST(WriteToReader, LeavesAnEarlierPendingSignalPending)
{
    sigset_t pipeOnly, before;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeOnly, &before);
    pthread_kill(pthread_self(), SIGPIPE);
    ASSERT_TRUE(PipePending());

    const int fd = PipeToAGoneChild();
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(Sys::WriteToReader(fd, "x", 1));
    EXPECT_EQ(errno, EPIPE);
    EXPECT_TRUE(PipePending());
    close(fd);

    const timespec now{};
    EXPECT_EQ(sigtimedwait(&pipeOnly, nullptr, &now), SIGPIPE);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}
