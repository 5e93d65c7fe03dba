// The console demo of the sequencer beside two simulated heads on loopback: it prints each head's rates once a second and ends with status 0 on an interrupt.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/lumsim/LumSimClient.h"

extern char** environ;

namespace {

// The demo as a child process whose standard output this test reads.
class Demo {
public:
    explicit Demo(const std::vector<std::string>& args)
    {
        int out[2];
        if (::pipe(out) != 0)
            return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_addclose(&fa, out[0]);
        std::vector<std::string> all{LUMSEQDEMO_FILE};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, LUMSEQDEMO_FILE, &fa, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&fa);
        ::close(out[1]);
        m_out = out[0];
        ::fcntl(m_out, F_SETFL, O_NONBLOCK);
    }
    ~Demo()
    {
        if (m_pid > 0 && !m_reaped) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_out >= 0)
            ::close(m_out);
    }
    bool Started() const { return m_pid > 0; }
    // Reads what the demo printed for ms milliseconds.
    void ReadFor(int ms)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            pollfd p{m_out, POLLIN, 0};
            if (::poll(&p, 1, 50) > 0)
                Drain();
        }
    }
    // Interrupts the demo and returns its exit status (-1 when it did not exit by itself within ms).
    int InterruptAndWait(int ms)
    {
        ::kill(m_pid, SIGINT);
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        int status = 0;
        while (std::chrono::steady_clock::now() < end) {
            Drain();
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_reaped = true;
                Drain();
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            ::usleep(20000);
        }
        return -1;
    }
    const std::string& Text() const { return m_text; }

private:
    void Drain()
    {
        char buf[4096];
        for (ssize_t n; (n = ::read(m_out, buf, sizeof buf)) > 0;)
            m_text.append(buf, size_t(n));
    }
    pid_t m_pid = -1;
    int m_out = -1;
    bool m_reaped = false;
    std::string m_text;
};

} // namespace

TEST(SeqDemo, PrintsEachHeadsRatesAndEndsCleanlyOnAnInterrupt)
{
    constexpr int kLines = 120;
    std::vector<std::unique_ptr<CLumSimClient>> heads;
    for (int h : {0, 1})
        heads.push_back(std::make_unique<CLumSimClient>(
            std::vector<std::string>{"--id", std::to_string(5 + h), "--addr", "127.0.0." + std::to_string(2 + h),
                                     "--type", "2", "--beams", "64", "--lines", std::to_string(kLines), "--rate", "10",
                                     "--period", "20"},
            LUMSIM_FILE));
    for (auto& h : heads)
        ASSERT_TRUE(h->Ready()) << "lumsim did not start";

    Demo demo({"--head", "5:127.0.0.2", "--head", "6:127.0.0.3"});
    ASSERT_TRUE(demo.Started());
    // Identification takes the heads' first status records; then three seconds of rates.
    demo.ReadFor(1000);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (demo.Text().find("second 3") == std::string::npos && std::chrono::steady_clock::now() < end)
        demo.ReadFor(200);
    // Closing stops the network and joins its threads: generous on a machine busy with builds.
    EXPECT_EQ(demo.InterruptAndWait(30000), 0) << demo.Text();

    const std::string& text = demo.Text();
    ASSERT_NE(text.find("second 3"), std::string::npos) << text;
    // Each head is seen pinging, with every line of its pings: a second's lines and pings do not
    // quite match (a ping's lines straddle the boundary), but over the run they do.
    int pings[2] = {0, 0}, lost[2] = {0, 0};
    double lines[2] = {0.0, 0.0};
    size_t from = 0;
    for (size_t eol; (eol = text.find('\n', from)) != std::string::npos; from = eol + 1) {
        const std::string line = text.substr(from, eol - from);
        int id = 0, n = 0, lostNow = 0;
        double perPing = 0.0;
        if (std::sscanf(line.c_str(), "  head %d: %d pings/s, %lf lines/ping, lost %d", &id, &n, &perPing, &lostNow) !=
            4)
            continue;
        ASSERT_TRUE(id == 5 || id == 6) << line;
        pings[id - 5] += n;
        lines[id - 5] += n * perPing;
        lost[id - 5] += lostNow;
    }
    for (int h : {0, 1}) {
        SCOPED_TRACE(5 + h);
        ASSERT_GT(pings[h], 0) << text;
        EXPECT_NEAR(lines[h] / pings[h], double(kLines), 0.1 * kLines) << text;
        // Loopback loses next to nothing after the resends: the lines of a ping still arriving as a
        // second ends are no loss.
        EXPECT_LE(lost[h], pings[h] * kLines / 100) << text;
    }
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
