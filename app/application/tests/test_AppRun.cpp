// The application's start-up, main loop and end as a real program (app_restart_product): a restart it
// asks for runs it again in the same process with the same arguments and frees the ports it held, a
// termination signal closes it as the close button does, writing the settings and their backup, settings
// that cannot be written are said at start and at close and end it with a failure status, a backup that
// cannot be made is said while the saved settings end it as a success, and a second instance, or a lock that
// cannot be taken, keeps the settings read-only and says why.
#include "app/application/tests/ProgramRun.h"
#include "platform/sys/tests/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Starts the product with its output and errors into out, its data and settings under the scratch folder;
// as the user uid when one is given (the child drops the superuser's rights before it runs the product).
pid_t Start(const TempDir& s, const std::vector<std::string>& args, const fs::path& out, bool wait, uid_t uid = 0)
{
    return progtest::StartProgram(progtest::BuiltProgram("app_restart_product"), s.Dir(), args, [&out, wait, uid] {
        unsetenv("LUMARO_TEST_PORT");
        if (wait)
            setenv("LUMARO_TEST_WAIT", "1", 1);
        if (!freopen(out.c_str(), "w", stdout) || dup2(fileno(stdout), STDERR_FILENO) < 0)
            _exit(97);
        if (uid != 0 && (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0))
            _exit(96);
    });
}

std::vector<std::string> Lines(const fs::path& file)
{
    std::ifstream f(file);
    std::vector<std::string> lines;
    for (std::string l; std::getline(f, l);)
        if (l.rfind("run ", 0) == 0)
            lines.push_back(l);
    return lines;
}

// The arguments of a "run <pid> <port> <bound> <arguments>" line.
std::string Arguments(const std::string& line)
{
    size_t at = 0;
    for (int field = 0; field < 4 && at != std::string::npos; ++field)
        at = line.find(' ', at + 1);
    return at == std::string::npos ? std::string() : line.substr(at);
}

// Starts the product to stay up and waits until it handles SIGTERM and has said it ran: its id, or -1.
pid_t StartUp(const TempDir& s, const std::vector<std::string>& args, const fs::path& out, uid_t uid = 0)
{
    const pid_t pid = Start(s, args, out, true, uid);
    if (pid <= 0 || !progtest::WaitUntilCatching(pid, SIGTERM, [&out] { return !Lines(out).empty(); }))
        return -1;
    return pid;
}

// Two instances up one after the other: the second said at start that another uses what (the data folder or
// the settings file and its path) and that its settings are read-only; the first said nothing of it.
void ExpectSecondReadOnly(const fs::path& outA, const fs::path& outB, const std::string& what)
{
    const std::string said = progtest::FileText(outB);
    EXPECT_NE(said.find("another instance uses the " + what +
                        ": the settings are read-only in this one and are not saved at close"),
              std::string::npos)
        << said;
    EXPECT_EQ(progtest::FileText(outA).find("another instance"), std::string::npos) << progtest::FileText(outA);
}

TEST(AppRun, ARestartAskedForRunsAgainInTheSameProcessWithTheSameArgumentsAndItsPortsFree)
{
    TempDir s;
    const std::vector<std::string> args = {"/offline", "--noautoonline", "/el1"};
    const pid_t pid = Start(s, args, s.Dir() / "out.txt", false);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(progtest::WaitExit(pid, 120), 0);
    const std::vector<std::string> runs = Lines(s.Dir() / "out.txt");
    ASSERT_EQ(runs.size(), 2u) << "one run, a restart, a second run that does not restart";
    std::istringstream first(runs[0]), second(runs[1]);
    std::string word;
    int pid1 = 0, pid2 = 0, port1 = 0, port2 = 0, bound1 = 0, bound2 = 0;
    first >> word >> pid1 >> port1 >> bound1;
    second >> word >> pid2 >> port2 >> bound2;
    EXPECT_EQ(pid1, pid);
    EXPECT_EQ(pid2, pid) << "the same process";
    EXPECT_EQ(bound1, 1);
    EXPECT_EQ(bound2, 1) << "the second run binds the port the first held";
    EXPECT_EQ(port2, port1);
    EXPECT_NE(port1, 0);
    EXPECT_EQ(Arguments(runs[1]), Arguments(runs[0])) << "the same arguments";
    EXPECT_NE(runs[0].find(" /offline --noautoonline /el1"), std::string::npos) << runs[0];
}

TEST(AppRun, TerminationSignalClosesAsTheCloseButtonWithSettingsAndBackupWritten)
{
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        TempDir s;
        const fs::path settings = s.Dir() / "data/Settings/Lumaro.xml";
        progtest::WriteEarlierSettings(settings);
        const pid_t pid = Start(s, {"/offline"}, s.Dir() / "out.txt", true);
        ASSERT_GT(pid, 0);
        // Up once it handles the signal and has said it ran.
        ASSERT_TRUE(progtest::WaitUntilCatching(pid, sig, [&s] { return !Lines(s.Dir() / "out.txt").empty(); })) << sig;
        const std::time_t before = std::time(nullptr);
        ASSERT_EQ(kill(pid, sig), 0);
        EXPECT_EQ(progtest::WaitExit(pid, 60), 0) << "signal " << sig << " ends the program as a close does";
        EXPECT_TRUE(fs::is_regular_file(settings)) << sig;
        EXPECT_NE(progtest::FileText(settings), progtest::kEarlierSettings) << sig;
        // The backup is the earlier file, stamped with local time at the save, in a folder of its day.
        const fs::path backup = progtest::BackupPathSince(s.Dir() / "data/Settings", before);
        ASSERT_FALSE(backup.empty()) << sig;
        EXPECT_EQ(progtest::FileText(backup), progtest::kEarlierSettings) << sig;
    }
}

TEST(AppRun, SettingsThatCannotBeWrittenAreSaidAtStartAndAtCloseAndTheRunFails)
{
    // A folder holds the settings file's name: root writes anywhere else, so only this stops it.
    TempDir s;
    const fs::path settings = s.Dir() / "data/Settings/Lumaro.xml";
    fs::create_directories(settings);
    const fs::path out = s.Dir() / "out.txt";
    const pid_t pid = Start(s, {"/offline"}, out, true);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(progtest::WaitUntilCatching(pid, SIGTERM, [&out] { return !Lines(out).empty(); }));
    const std::string atStart = progtest::FileText(out);
    EXPECT_NE(atStart.find("the settings cannot be saved to " + settings.string()), std::string::npos) << atStart;
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(progtest::WaitExit(pid, 60), 1) << "a run whose settings were lost does not end as a success";
    const std::string all = progtest::FileText(out);
    EXPECT_NE(all.find("the settings were not saved: cannot write settings file " + settings.string()),
              std::string::npos)
        << all;
    EXPECT_TRUE(fs::is_directory(settings));
}

// A file where the day's backup folder goes: the settings are still saved, the close says so and which backup
// could not be made and why, and the run, whose settings were not lost, ends as a success.
TEST(AppRun, ABackupThatCannotBeMadeIsSaidAndTheSavedSettingsEndTheRunAsASuccess)
{
    TempDir s;
    const fs::path dir = s.Dir() / "data/Settings";
    const fs::path settings = dir / "Lumaro.xml";
    progtest::WriteEarlierSettings(settings);
    const fs::path out = s.Dir() / "out.txt";
    const pid_t pid = Start(s, {"/offline"}, out, true);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(progtest::WaitUntilCatching(pid, SIGTERM, [&out] { return !Lines(out).empty(); }));
    // The day's folder and the next day's, for a close that comes after midnight.
    const std::time_t now = std::time(nullptr);
    for (std::time_t t : {now, now + 24 * 60 * 60}) {
        std::tm local{};
        localtime_r(&t, &local);
        char day[16];
        std::strftime(day, sizeof day, "%Y%m%d", &local);
        std::ofstream(dir / day) << "a file where the day's backups would go";
    }
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(progtest::WaitExit(pid, 60), 0) << "the settings were saved";
    EXPECT_NE(progtest::FileText(settings), progtest::kEarlierSettings);
    const std::string all = progtest::FileText(out);
    const std::string said = "the settings were saved to " + settings.string() +
                             ", but the file they replaced was not backed up: cannot write settings backup " +
                             dir.string() + "/";
    const size_t at = all.find(said);
    ASSERT_NE(at, std::string::npos) << all;
    EXPECT_EQ(all.find(said, at + 1), std::string::npos) << "said once: " << all;
    EXPECT_NE(all.find("(Not a directory)", at), std::string::npos) << all;
    EXPECT_EQ(all.find("not saved"), std::string::npos) << all;
}

// Two instances on one data folder, which neither has made yet: the first makes it and keeps its
// settings there; the second says at start that its settings are read-only and, closed after the first,
// leaves the first's file as it is.
TEST(AppRun, ASecondInstanceOnTheSameDataFolderKeepsItsSettingsReadOnly)
{
    TempDir s;
    const fs::path data = s.Dir() / "data";
    const fs::path settings = data / "Settings/Lumaro.xml";
    ASSERT_FALSE(fs::exists(data));
    const fs::path outA = s.Dir() / "a.txt", outB = s.Dir() / "b.txt";
    const pid_t a = StartUp(s, {"/offline"}, outA);
    ASSERT_GT(a, 0);
    const pid_t b = StartUp(s, {"/offline"}, outB);
    ASSERT_GT(b, 0);
    ExpectSecondReadOnly(outA, outB, "data folder " + data.string() + "/");

    ASSERT_EQ(kill(a, SIGTERM), 0);
    EXPECT_EQ(progtest::WaitExit(a, 60), 0);
    ASSERT_TRUE(fs::is_regular_file(settings)) << "the first instance made the data folder and saved there";
    // What the operator changed in the file since: the second instance's close must not write over it.
    const std::string kept = progtest::FileText(settings) + "<!-- kept -->";
    std::ofstream(settings, std::ios::binary) << kept;
    ASSERT_EQ(kill(b, SIGTERM), 0);
    EXPECT_EQ(progtest::WaitExit(b, 60), 0) << "read-only settings said at start are no failure";
    EXPECT_EQ(progtest::FileText(settings), kept);
}

} // namespace

namespace {

// Two instances on data folders of their own given one settings file with "/file": the second says at
// start that its settings are read-only, and, closed after the first, leaves the first's file whole; the
// lock goes with the instances.
TEST(AppRun, ASecondInstanceOnTheSameSettingsFileKeepsItsSettingsReadOnly)
{
    TempDir sA, sB;
    const fs::path settings = sA.Dir() / "shared/Lumaro.xml";
    const std::vector<std::string> args = {"/offline", "/file", settings.string()};
    const fs::path outA = sA.Dir() / "a.txt", outB = sB.Dir() / "b.txt";
    const pid_t a = StartUp(sA, args, outA);
    ASSERT_GT(a, 0);
    const pid_t b = StartUp(sB, args, outB);
    ASSERT_GT(b, 0);
    ExpectSecondReadOnly(outA, outB, "settings file " + settings.string());

    ASSERT_EQ(kill(a, SIGTERM), 0);
    EXPECT_EQ(progtest::WaitExit(a, 60), 0);
    const std::string first = progtest::FileText(settings);
    ASSERT_NE(first.find("</Marlith>"), std::string::npos) << "the first instance saved its settings whole";
    ASSERT_EQ(kill(b, SIGTERM), 0);
    EXPECT_EQ(progtest::WaitExit(b, 60), 0) << "read-only settings said at start are no failure";
    EXPECT_EQ(progtest::FileText(settings), first);
    EXPECT_FALSE(fs::exists(sA.Dir() / "shared/.Lumaro.xml.lock")) << "nothing is left behind";
}

} // namespace

namespace {

// The user the product runs as where a file must be one it cannot open: the superuser opens any, so a test run
// as root runs the product as nobody; anyone else runs it as themselves.
constexpr uid_t kNobody = 65534;

// A lock that cannot be taken, each way it can fail: said at start with where and why, the settings then
// read-only, and the close leaving the earlier settings as they were and the lock's name as it found it.
TEST(AppRun, ALockThatCannotBeTakenIsSaidAndKeepsTheSettingsReadOnly)
{
    const bool root = geteuid() == 0;
    const uid_t runAs = root ? kNobody : 0;
    const uid_t self = root ? kNobody : geteuid();
    struct Case {
        const char* what;
        // Makes the lock fail under the data folder data, whose settings file is settings.
        std::function<void(const fs::path& data, const fs::path& settings)> make;
        // What the product says, from the same paths.
        std::function<std::string(const fs::path& data, const fs::path& settings)> said;
    };
    const auto lockOf = [](const fs::path& settings) { return settings.parent_path() / ".Lumaro.xml.lock"; };
    const auto settingsLock = [&](const char* why) {
        return [&lockOf, why](const fs::path&, const fs::path& settings) {
            return "the settings file " + settings.string() + " cannot be locked (" + lockOf(settings).string() + ": " +
                   why + ")";
        };
    };
    const Case cases[] = {
        {"a folder with the lock's name",
         [&](const fs::path&, const fs::path& settings) { fs::create_directory(lockOf(settings)); },
         settingsLock("a folder has its name")},
        {"a link to nothing with the lock's name",
         [&](const fs::path& data, const fs::path& settings) {
             fs::create_symlink(data / "nowhere", lockOf(settings));
         },
         settingsLock("a symbolic link has its name")},
        {"a data folder that cannot be opened",
         [&](const fs::path& data, const fs::path&) { fs::permissions(data, fs::perms(0333)); },
         [](const fs::path& data, const fs::path&) {
             return "the data folder " + data.string() + "/ cannot be locked (Permission denied)";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir s;
        const fs::path data = s.Dir() / "data";
        const fs::path settings = data / "Settings/Lumaro.xml";
        progtest::WriteEarlierSettings(settings);
        // The product's own folders are its user's: everything it may write, it can.
        if (root) {
            for (const fs::path& p : {s.Dir(), data, settings.parent_path()})
                ASSERT_EQ(chown(p.c_str(), self, self), 0) << p;
        }
        c.make(data, settings);
        const fs::file_type lockWas = fs::symlink_status(lockOf(settings)).type();

        const fs::path out = s.Dir() / "out.txt";
        const pid_t pid = StartUp(s, {"/offline"}, out, runAs);
        ASSERT_GT(pid, 0) << progtest::FileText(out);
        const std::string atStart = progtest::FileText(out);
        EXPECT_NE(atStart.find(c.said(data, settings) +
                               ": the settings are read-only in this one and are not saved at close"),
                  std::string::npos)
            << atStart;
        ASSERT_EQ(kill(pid, SIGTERM), 0);
        EXPECT_EQ(progtest::WaitExit(pid, 60), 0) << "read-only settings said at start are no failure";
        EXPECT_TRUE(progtest::FileText(settings) == progtest::kEarlierSettings) << "the settings were written over";
        EXPECT_EQ(fs::symlink_status(lockOf(settings)).type(), lockWas) << "the lock's name was touched";
        fs::permissions(data, fs::perms::owner_all, fs::perm_options::add);
    }
}

// A lock that is taken another way, or that nothing could give, never costs the settings: a lock file left by a
// run as the superuser (or one of the product's own made read-only) is locked on a descriptor opened for
// reading, and a file system that locks no files (the product's flock made to fail as such a one's does) saves
// as ever and says once that a second instance there is not kept from saving over them.
TEST(AppRun, ALockFileNotOursToWriteOrAFileSystemWithoutLocksStillSavesTheSettings)
{
    const bool root = geteuid() == 0;
    const uid_t runAs = root ? kNobody : 0;
    const uid_t self = root ? kNobody : geteuid();
    struct Case {
        const char* what;
        const char* flockErrno;   // the error every flock of the product gives, or none
        const char* unguardedWhy; // what the product says the file system answered, or nothing said
    };
    const Case cases[] = {
        {root ? "a lock file of the superuser's" : "a read-only lock file", nullptr, nullptr},
        {"a file system without locks (ENOLCK)", "37", "No locks available"},
        {"a file system without locks (EOPNOTSUPP)", "95", "Operation not supported"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir s;
        const fs::path data = s.Dir() / "data";
        const fs::path settings = data / "Settings/Lumaro.xml";
        const fs::path lock = settings.parent_path() / ".Lumaro.xml.lock";
        progtest::WriteEarlierSettings(settings);
        if (root) {
            for (const fs::path& p : {s.Dir(), data, settings.parent_path()})
                ASSERT_EQ(chown(p.c_str(), self, self), 0) << p;
        }
        if (!c.flockErrno) {
            std::ofstream(lock) << "";
            fs::permissions(lock, fs::perms(root ? 0644 : 0444));
        }

        const fs::path out = s.Dir() / "out.txt";
        const ScopedEnv failing("LUMARO_TEST_FLOCK_ERRNO", c.flockErrno);
        const pid_t pid = StartUp(s, {"/offline"}, out, runAs);
        ASSERT_GT(pid, 0) << progtest::FileText(out);
        ASSERT_EQ(kill(pid, SIGTERM), 0);
        EXPECT_EQ(progtest::WaitExit(pid, 60), 0);
        const std::string said = progtest::FileText(out);
        EXPECT_EQ(said.find("read-only"), std::string::npos) << said;
        const std::string saved = progtest::FileText(settings);
        EXPECT_NE(saved, progtest::kEarlierSettings) << "the settings were not saved";
        EXPECT_NE(saved.find("</Marlith>"), std::string::npos) << saved;
        const std::string unguarded = "is on a file system that locks no files (" +
                                      std::string(c.unguardedWhy ? c.unguardedWhy : "") +
                                      "): the settings are saved, but a second instance there is not kept from "
                                      "saving over them";
        const size_t at = said.find(unguarded);
        if (c.unguardedWhy) {
            EXPECT_NE(said.find("the data folder " + data.string() + "/ " + unguarded), std::string::npos) << said;
            EXPECT_EQ(said.find("locks no files", at + unguarded.size()), std::string::npos) << "once: " << said;
        } else {
            EXPECT_EQ(said.find("locks no files"), std::string::npos) << said;
        }
    }
}

} // namespace
