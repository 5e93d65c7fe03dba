// Tests of the engine's log appends and their writer: real files in a scratch folder, the writer held up by a FIFO.
#include "sequencer/targets/LumMDLog.h"

#include "core/tests/ReportTap.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Thread.h"
#include "platform/sys/tests/TempDir.h"
#include "sequencer/rx/Kel4ReportCodes.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kWait = 60000; // ms: generous, so a loaded machine never fails a test

// Every file below a folder with its bytes, by path relative to it.
std::map<std::string, std::string> FilesUnder(const TempDir& t)
{
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(t.Dir()))
        if (e.is_regular_file())
            out[fs::relative(e.path(), t.Dir()).string()] = t.Read(fs::relative(e.path(), t.Dir()).string());
    return out;
}

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        out.push_back(l.substr(0, l.find('\r')));
    return out;
}

// Every test leaves the process's writer idle, whatever it queued.
class LumMDLog : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_TRUE(CLumMDLogWriter::Process().Flush(kWait)); }
    TempDir t;
};

// A FIFO in the scratch folder as a log file: the writer's open blocks on it until Release opens the
// reading end, which holds every later job in the queue. Released at the latest when it goes, so a
// failing test never leaves the writer stuck.
class FifoGate {
public:
    explicit FifoGate(const TempDir& t) : m_loc(t.path()), m_name("gate.fifo") { mkfifo((t / m_name).c_str(), 0600); }
    ~FifoGate() { Release(); }
    // Queues a line that the writer cannot write until the gate is released.
    bool Hold() { return AppendLineToLogs({m_loc, ""}, m_name, "held\n"); }
    // Lets the writer through and reads what it wrote into the FIFO.
    std::string Release()
    {
        std::string got;
        const int fd = open((m_loc + m_name).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return got;
        // The reading end stays open until the writer is done: a writer facing no reader is killed.
        EXPECT_TRUE(CLumMDLogWriter::Process().Flush(kWait));
        char buf[4096];
        for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;)
            got.append(buf, size_t(n));
        close(fd);
        return got;
    }

private:
    std::string m_loc, m_name;
};

// TZ pinned for a scope; the C library reads it again on tzset.
class PinnedZone {
public:
    explicit PinnedZone(const char* tz) : m_env("TZ", tz) { tzset(); }
    ~PinnedZone() { tzset(); }

private:
    ScopedEnv m_env;
};

} // namespace

// Where a line goes, by the two locations and the name, with the clean-ups of the separators. "@"
// stands for the scratch folder (with its closing "/"), "\\@" for it spelt with backslashes.
TEST_F(LumMDLog, LineGoesUnderEachLocationThatExistsAndOnceToOneFile)
{
    struct Case {
        const char* what;
        const char* loc0;
        const char* loc1;
        const char* name;
        std::map<std::string, std::string> files; // expected, relative to the scratch folder
    };
    const std::string line = "10:00 event\n", crlf = "10:00 event\r\n";
    const Case cases[] = {
        {"location 1 empty", "@a/", "", "Events\\e.txt", {{"a/Events/e.txt", crlf}}},
        {"one folder twice", "@a/", "@a/", "e.txt", {{"a/e.txt", crlf}}},
        {"one folder spelt two ways", "@a/", "\\@a\\\\", "Events\\\\e.txt", {{"a/Events/e.txt", crlf}}},
        {"doubled backslashes in the name",
         "@a\\",
         "@b\\",
         "Events\\\\e.txt",
         {{"a/Events/e.txt", crlf}, {"b/Events/e.txt", crlf}}},
        {"a name holding location 0",
         "@a/",
         "@b/",
         "@a/J/e.json",
         {{"a/J/e.json", crlf}, {"b" + std::string(t.path()) + "a/J/e.json", crlf}}},
        {"a name holding both", "@a/", "@", "@a/J/e.json", {{"a/J/e.json", crlf}}},
        {"location 0 missing", "@gone/", "@b/", "e.txt", {{"b/e.txt", crlf}}},
        {"location 1 missing", "@a/", "@gone/", "e.txt", {{"a/e.txt", crlf}}},
        {"location 0 empty", "", "@b/", "e.txt", {{"b/e.txt", crlf}}},
        // Location 0 is not there, so its file was never written: the same file under location 1
        // is the only copy.
        {"one file, location 0 missing", "@b/x/", "@b/", "@b/x/e.txt", {{"b/x/e.txt", crlf}}},
    };
    std::string back = t.path();
    std::replace(back.begin(), back.end(), '/', '\\');
    const auto expand = [&](const std::string& s) {
        std::string out;
        for (size_t i = 0; i < s.size(); ++i) {
            if (s.compare(i, 2, "\\@") == 0) {
                out += back;
                ++i;
            } else {
                out += s[i] == '@' ? t.path() : std::string(1, s[i]);
            }
        }
        return out;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(t.Dir());
        fs::create_directories(t.Dir() / "a");
        fs::create_directories(t.Dir() / "b");
        ASSERT_TRUE(AppendLineToLogs({expand(c.loc0), expand(c.loc1)}, expand(c.name), line));
        ASSERT_TRUE(CLumMDLogWriter::Process().Flush(kWait));
        EXPECT_EQ(FilesUnder(t), c.files);
        EXPECT_FALSE(fs::exists(t.Dir() / "gone"));
    }
}

TEST_F(LumMDLog, TextIsWrittenAsItIsNeverAsAFormat)
{
    const CTidoraReportLogger logs{t.path(), ""};
    ASSERT_TRUE(AppendLineToLogs(logs, "f%s%d.txt", "%s %d %n 100%\n"));
    ASSERT_TRUE(AppendLinesToLogs(logs, "f%s%d.txt", {"%x%%\n", "%999999999d\n"}));
    ASSERT_TRUE(CLumMDLogWriter::Process().Flush(kWait));
    EXPECT_EQ(t.Read("f%s%d.txt"), "%s %d %n 100%\r\n%x%%\r\n%999999999d\r\n");
}

// The two forms of one caller reach each file in the order of the calls, lines of a list in list order;
// an empty list queues nothing.
TEST_F(LumMDLog, CallsReachEachFileInCallOrder)
{
    fs::create_directories(t.Dir() / "a");
    fs::create_directories(t.Dir() / "b");
    const CTidoraReportLogger logs{t / "a/", t / "b/"};
    std::string expected;
    for (int i = 0; i < 50; ++i) {
        const std::string n = std::to_string(i);
        const std::string one = "line " + n + "\n";
        const std::vector<std::string> list = {"list " + n + " a\n", "list " + n + " b\n"};
        ASSERT_TRUE(AppendLineToLogs(logs, "Daily\\sum.txt", one));
        ASSERT_TRUE(AppendLinesToLogs(logs, "Daily\\sum.txt", list));
        ASSERT_TRUE(AppendLinesToLogs(logs, "Daily\\sum.txt", {}));
        expected += one + list[0] + list[1];
    }
    ASSERT_TRUE(CLumMDLogWriter::Process().Flush(kWait));
    std::string crlf;
    for (char c : expected)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(t.Read("a/Daily/sum.txt"), crlf);
    EXPECT_EQ(t.Read("b/Daily/sum.txt"), crlf);
}

// Four threads queuing at once: every line once, each thread's lines in its order, and all of it
// written by the one writer thread of the process.
TEST_F(LumMDLog, FourThreadsQueuingAtOnceKeepEachThreadsOrder)
{
    constexpr int kThreads = 4, kLines = 400;
    fs::create_directories(t.Dir() / "a");
    fs::create_directories(t.Dir() / "b");
    const CTidoraReportLogger logs{t / "a/", t / "b/"};
    std::vector<std::thread> threads;
    for (int k = 0; k < kThreads; ++k)
        threads.emplace_back([&, k] {
            for (int i = 0; i < kLines; ++i) {
                const std::string line = std::to_string(k) + " " + std::to_string(i) + "\n";
                if (i % 3 == 0)
                    EXPECT_TRUE(AppendLinesToLogs(logs, "ev.txt", {line}));
                else
                    EXPECT_TRUE(AppendLineToLogs(logs, "ev.txt", line));
            }
        });
    for (std::thread& th : threads)
        th.join();
    ASSERT_TRUE(CLumMDLogWriter::Process().Flush(kWait));
    EXPECT_EQ(Sys::ThreadsNamed(CLumMDLogWriter::kThreadName).size(), 1u);

    for (const char* file : {"a/ev.txt", "b/ev.txt"}) {
        SCOPED_TRACE(file);
        const std::vector<std::string> lines = SplitLines(t.Read(file));
        ASSERT_EQ(lines.size(), size_t(kThreads * kLines));
        int next[kThreads] = {};
        for (const std::string& l : lines) {
            int k = -1, i = -1;
            ASSERT_EQ(std::sscanf(l.c_str(), "%d %d", &k, &i), 2) << l;
            ASSERT_TRUE(k >= 0 && k < kThreads) << l;
            ASSERT_EQ(i, next[k]) << "thread " << k << " out of order";
            ++next[k];
        }
    }
}

// Held up by a FIFO, the writer's queue fills to its bound: later jobs are dropped and counted, with
// one alarm for the spell; once the writer has caught up a new spell raises its own alarm.
TEST_F(LumMDLog, OverfullQueueDropsCountsAndAlarmsOncePerSpell)
{
    CLumMDLogWriter& writer = CLumMDLogWriter::Process();
    const size_t oldLimit = writer.ByteLimit();
    struct Restore {
        CLumMDLogWriter& w;
        size_t limit;
        ~Restore() { w.SetByteLimit(limit); }
    } restore{writer, oldLimit};
    writer.SetByteLimit(8192);

    TestReport::ReportTap tap;
    const CTidoraReportLogger logs{t.path(), ""};
    const std::string pad(100, 'x');
    for (int spell = 1; spell <= 2; ++spell) {
        SCOPED_TRACE(spell);
        FifoGate gate(t);
        ASSERT_TRUE(gate.Hold());
        const uint64_t droppedBefore = writer.Dropped();
        int queued = 0;
        for (int i = 0; i < 200; ++i)
            queued += AppendLineToLogs(logs, "full.txt", std::to_string(i) + " " + pad + "\n") ? 1 : 0;
        EXPECT_GT(queued, 10);
        EXPECT_LT(queued, 200);
        EXPECT_EQ(writer.Dropped() - droppedBefore, uint64_t(200 - queued));
        EXPECT_EQ(tap.Alarms(Kel4Alarm::kLogQueueFull).size(), size_t(spell));
        // Still held: a bounded flush gives up.
        EXPECT_FALSE(writer.Flush(20));

        EXPECT_EQ(gate.Release(), "held\r\n");
        // The lines that were queued are the first ones, each once, in order.
        const std::vector<std::string> lines = SplitLines(t.Read("full.txt"));
        ASSERT_EQ(lines.size(), size_t(queued));
        for (int i = 0; i < queued; ++i)
            EXPECT_EQ(lines[size_t(i)], std::to_string(i) + " " + pad);
        fs::remove(t.Dir() / "full.txt");
    }
    EXPECT_TRUE(tap.Alarms(Kel4Alarm::kLogQueueFull)[0].text.find("8192 bytes") != std::string::npos);
}

// A writer of its own: Stop writes everything queued before it returns, joins, and refuses later jobs.
TEST_F(LumMDLog, StopDrainsJoinsAndRefusesLaterJobs)
{
    const auto job = [&](int i) {
        auto j = std::make_unique<CLumMDLogJob>();
        j->m_loc0 = t.path();
        j->m_file1 = t / "stop.txt";
        j->m_lines = {std::to_string(i) + "\n"};
        j->m_worker = AppendLinesWorker;
        return j;
    };
    std::string expected;
    {
        CLumMDLogWriter own;
        EXPECT_TRUE(own.Flush(kWait)); // nothing queued, nothing started
        for (int i = 0; i < 300; ++i) {
            ASSERT_TRUE(own.Queue(job(i)));
            expected += std::to_string(i) + "\r\n";
        }
        own.Stop();
        EXPECT_EQ(t.Read("stop.txt"), expected);
        EXPECT_FALSE(own.Queue(job(300)));
        EXPECT_TRUE(own.Flush(kWait));
        own.Stop();
    }
    EXPECT_EQ(t.Read("stop.txt"), expected);
    EXPECT_FALSE(CLumMDLogWriter().Queue(nullptr));
}

// The process's writer goes with the library at the exit: what is still queued is written first and the
// exit does not hang. The test runs itself again as the exiting process, marked by the environment.
TEST(LumMDLogExit, ExitWritesWhatIsStillQueued)
{
    constexpr int kLines = 2000;
    constexpr const char* kMark = "LUMARO_TEST_LOG_EXIT_DIR";
    if (const char* dir = std::getenv(kMark)) {
        for (int i = 0; i < kLines; ++i)
            AppendLineToLogs({dir, ""}, "exit.txt", std::to_string(i) + "\n");
        return; // and the process ends with most of them queued
    }
    TempDir t;
    const std::string mark = std::string(kMark) + "=" + t.path();
    std::vector<char*> env;
    for (char** e = environ; *e; ++e)
        env.push_back(*e);
    env.push_back(const_cast<char*>(mark.c_str()));
    env.push_back(nullptr);
    char self[] = "/proc/self/exe";
    char filter[] = "--gtest_filter=LumMDLogExit.ExitWritesWhatIsStillQueued";
    char* argv[] = {self, filter, nullptr};
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, self, &quiet, nullptr, argv, env.data());
    posix_spawn_file_actions_destroy(&quiet);
    ASSERT_EQ(spawned, 0);
    // Well inside the test's own time-out, so a hang is told apart and the child does not outlive us.
    int status = -1;
    for (int waited = 0; waited < 60000 && waitpid(pid, &status, WNOHANG) == 0; waited += 10)
        Sys::SleepMs(10);
    if (status == -1) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        FAIL() << "the exit hung";
    }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::vector<std::string> lines = SplitLines(t.Read("exit.txt"));
    ASSERT_EQ(lines.size(), size_t(kLines));
    for (int i = 0; i < kLines; ++i)
        ASSERT_EQ(lines[size_t(i)], std::to_string(i));
}

// The stamp of a time in the machine's zone, truncated to the second; 0, negative, not a number or
// past what four digits of year print stand for now.
TEST(LumMDLogStamp, FormatsLocalTimeOrNow)
{
    struct Case {
        const char* tz;
        double time;
        const char* stamp;
        const char* date;
        const char* hourMinute;
    };
    const Case cases[] = {
        {"UTC", 1515673034.0, "2018-01-11 12:17:14", "20180111", "1217"},
        {"UTC", 1515673034.999, "2018-01-11 12:17:14", "20180111", "1217"},
        {"UTC", 1.0, "1970-01-01 00:00:01", "19700101", "0000"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", 1515673034.0, "2018-01-11 13:17:14", "20180111", "1317"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", 1531311434.0, "2018-07-11 14:17:14", "20180711", "1417"},
        {"UTC", 253402300799.0, "9999-12-31 23:59:59", "99991231", "2359"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        PinnedZone zone(c.tz);
        std::string date, hm;
        EXPECT_EQ(FormatLocalTimeStamp(c.time, date, hm), c.stamp);
        EXPECT_EQ(date, c.date);
        EXPECT_EQ(hm, c.hourMinute);
    }

    PinnedZone zone("UTC");
    const double nowish[] = {0.0, -1.0, -1e18, std::nan(""), std::numeric_limits<double>::infinity(), 1e300};
    for (double time : nowish) {
        SCOPED_TRACE(time);
        std::string d0, h0, d1, h1, date, hm;
        const std::string before = FormatLocalTimeStamp(Sys::UnixTime(), d0, h0);
        const std::string stamp = FormatLocalTimeStamp(time, date, hm);
        const std::string after = FormatLocalTimeStamp(Sys::UnixTime(), d1, h1);
        EXPECT_LE(before, stamp);
        EXPECT_LE(stamp, after);
        EXPECT_EQ(date, stamp.substr(0, 4) + stamp.substr(5, 2) + stamp.substr(8, 2));
        EXPECT_EQ(hm, stamp.substr(11, 2) + stamp.substr(14, 2));
    }
}
