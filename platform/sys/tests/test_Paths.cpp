// Tests of the file and folder helpers against real folders.
#include "platform/sys/Paths.h"

#include "platform/sys/SettingsStore.h"
#include "platform/sys/TextFile.h"
#include "platform/sys/tests/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Sys;

TEST(Paths, NativePathAndJoin)
{
    EXPECT_EQ(NativePath("Logs\\Console.csv"), "Logs/Console.csv");
    EXPECT_EQ(NativePath("Settings\\Sub\\"), "Settings/Sub/");
    EXPECT_EQ(NativePath("/already/unix"), "/already/unix");
    EXPECT_EQ(JoinPath("/data/", "Logs/x"), "/data/Logs/x");
    EXPECT_EQ(JoinPath("/data", "/Logs"), "/data/Logs");
    EXPECT_EQ(JoinPath("", "x"), "x");
    EXPECT_EQ(FileName("a/b/c.txt"), "c.txt");
    EXPECT_EQ(FolderOf("a/b/c.txt"), "a/b/");
    EXPECT_EQ(FolderOf("c.txt"), "");
}

TEST(Paths, DataDirPrecedence)
{
    TempDir t;
    ScopedEnv xdg("XDG_CONFIG_HOME", (t / "user").c_str());
    ScopedEnv mach("LUMARO_MACHINE_CONFIG", (t / "machine").c_str());
    ScopedEnv home("HOME", (t / "home").c_str());
    {
        ScopedEnv data("LUMARO_DATA", nullptr);
        EXPECT_EQ(DataDir(), t / "home/LumaroData/"); // nothing set
        t.Write("machine/Lumaro.ini", "[Data]\nProject Dir=/srv/sonar\n");
        EXPECT_EQ(DataDir(), "/srv/sonar/"); // the machine setting, slash added
    }
    ScopedEnv data("LUMARO_DATA", "/mnt/data");
    EXPECT_EQ(DataDir(), "/mnt/data/"); // the environment wins
}

// Under the test command every test program runs on data and settings folders of its own in the build tree:
// a test that starts the program without a scratch folder never writes into the user's.
TEST(Paths, TestsRunOnFoldersOfTheBuildNotTheUsers)
{
    const char* build = std::getenv("LUMARO_BUILD_DIR");
    if (!build)
        GTEST_SKIP() << "run outside the test command";
    EXPECT_EQ(DataDir().rfind(WithSlash(build), 0), 0u) << DataDir();
    const char* config = std::getenv("XDG_CONFIG_HOME");
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(std::string(config).rfind(WithSlash(build), 0), 0u) << config;
}

TEST(Paths, ProgramDirBesideTheExecutableOrFromTheEnvironment)
{
    {
        ScopedEnv pd("LUMARO_PROGRAM_DIR", "/opt/lumaro/share");
        EXPECT_EQ(ProgramDir(), "/opt/lumaro/share/");
    }
    ScopedEnv pd("LUMARO_PROGRAM_DIR", nullptr);
    const char* build = std::getenv("LUMARO_BUILD_DIR");
    if (!build)
        GTEST_SKIP() << "run through ctest to know the build folder";
    char a[PATH_MAX], b[PATH_MAX];
    ASSERT_NE(realpath(ProgramDir().c_str(), a), nullptr) << ProgramDir();
    ASSERT_NE(realpath((std::string(build) + "/share/lumaro").c_str(), b), nullptr);
    EXPECT_STREQ(a, b);
    EXPECT_EQ(ProgramDir().back(), '/');
}

TEST(Paths, ResolveUnderKeepsPathsFromFilesInsideTheirFolder)
{
    struct Case {
        const char* rel;
        bool ok;
        const char* path;
    };
    const Case cases[] = {
        {"Palettes\\Sea.clt", true, "/data/Palettes/Sea.clt"},
        {"./a/../b.txt", true, "/data/b.txt"},
        {"a//b", true, "/data/a/b"},
        {"..\\..\\etc\\passwd", false, ""},
        {"a/../../x", false, ""},
        {"/etc/passwd", false, ""},
        {"\\etc\\passwd", false, ""},
        {"", false, ""},
        {"a/..", false, ""}, // names the folder itself, not something in it
    };
    for (const Case& c : cases) {
        std::string out = "unchanged";
        EXPECT_EQ(ResolveUnder("/data/", c.rel, out), c.ok) << c.rel;
        EXPECT_EQ(out, c.ok ? c.path : "unchanged") << c.rel;
    }
}

TEST(Paths, ListDirSortedWithFolderFlagsAndNoDotEntries)
{
    TempDir t;
    t.Write("b.txt", "x");
    t.Write("A.txt", "x");
    t.Write("sub/inner.txt", "x");
    t.Write("c", "x");
    ASSERT_EQ(symlink((t / "sub").c_str(), (t / "link").c_str()), 0);
    const std::vector<DirEntry> e = ListDir(t.path());
    ASSERT_EQ(e.size(), 5u);
    const char* names[] = {"A.txt", "b.txt", "c", "link", "sub"};
    const bool dirs[] = {false, false, false, true, true};
    for (size_t i = 0; i < e.size(); ++i) {
        EXPECT_EQ(e[i].name, names[i]);
        EXPECT_EQ(e[i].isDir, dirs[i]) << e[i].name;
    }
    EXPECT_TRUE(ListDir(t / "missing").empty());
}

TEST(Paths, CaseInsensitiveLookUp)
{
    TempDir t;
    t.Write("Palettes/Sea.CLT", "x");
    t.Write("Palettes/sea.clt", "y");
    t.Write("Palettes/Bronze.clt", "z");
    EXPECT_EQ(FindCaseInsensitive(t / "Palettes", "sea.clt"), "sea.clt"); // exact wins
    EXPECT_EQ(FindCaseInsensitive(t / "Palettes", "SEA.Clt"), "Sea.CLT"); // first by name
    EXPECT_EQ(FindCaseInsensitive(t / "Palettes", "BRONZE.CLT"), "Bronze.clt");
    EXPECT_EQ(FindCaseInsensitive(t / "Palettes", "Rust.clt"), "");
    EXPECT_EQ(FindCaseInsensitive(t / "Palettes", "../Palettes"), ""); // names only
    EXPECT_EQ(ResolveCaseInsensitive(t.path(), "PALETTES\\bronze.CLT"), t / "Palettes/Bronze.clt");
    EXPECT_EQ(ResolveCaseInsensitive(t.path(), "palettes/none.clt"), "");
    // Empty parts and "." name nothing; ".." is kept as it stands.
    EXPECT_EQ(ResolveCaseInsensitive(t.path(), ".\\palettes//../PALETTES/./sea.CLT"),
              t / "Palettes/../Palettes/Sea.CLT");
}

TEST(Paths, CreateDirsAndParents)
{
    TempDir t;
    EXPECT_TRUE(CreateDirs(t / "A/B/C"));
    EXPECT_TRUE(IsDir(t / "A/B/C"));
    EXPECT_TRUE(CreateDirs(t / "A/B/C/")); // exists already
    EXPECT_TRUE(CreateParentDirs(t / "X/Y/file.txt"));
    EXPECT_TRUE(IsDir(t / "X/Y"));
    EXPECT_FALSE(Exists(t / "X/Y/file.txt"));
    EXPECT_TRUE(CreateParentDirs(t / "P/Q/"));
    EXPECT_TRUE(IsDir(t / "P/Q"));

    t.Write("plain", "x");
    EXPECT_FALSE(CreateDirs(t / "plain/below")); // a file stands in the way
    EXPECT_FALSE(CreateDirs(t / "plain"));
    EXPECT_FALSE(CreateDirs(""));
}

TEST(Paths, ChecksAndRemoval)
{
    TempDir t;
    const std::string f = t.Write("f.bin", "x");
    CreateDirs(t / "d");
    EXPECT_TRUE(Exists(f));
    EXPECT_TRUE(IsRegularFile(f));
    EXPECT_FALSE(IsDir(f));
    EXPECT_TRUE(IsDir(t / "d"));
    EXPECT_FALSE(IsRegularFile(t / "d"));
    EXPECT_FALSE(IsRegularFile("/dev/null"));
    EXPECT_FALSE(Exists(t / "none"));
    EXPECT_FALSE(RemoveFile(t / "d")); // not a folder remover
    EXPECT_TRUE(RemoveFile(f));
    EXPECT_FALSE(Exists(f));
    t.Write("d/x", "x");
    EXPECT_FALSE(RemoveDir(t / "d")); // not empty
    RemoveFile(t / "d/x");
    EXPECT_TRUE(RemoveDir(t / "d"));
    EXPECT_FALSE(Exists(t / "d"));
}

TEST(Paths, StatEntryReportsTheEntryItselfNeverItsLinkTarget)
{
    TempDir t;
    t.Write("dir/f.txt", "x");
    const std::string ro = t.Write("ro.txt", "x");
    ASSERT_EQ(chmod(ro.c_str(), 0444), 0);
    ASSERT_EQ(symlink((t / "dir").c_str(), (t / "link").c_str()), 0);
    ASSERT_EQ(symlink((t / "gone").c_str(), (t / "dangling").c_str()), 0);
    struct Case {
        const char* name;
        bool exists, isDir, isLink, writable;
    } const cases[] = {
        {"dir", true, true, false, true},
        {"dir/f.txt", true, false, false, true},
        {"ro.txt", true, false, false, false},
        {"link", true, false, true, true},     // a link to a folder is a link, not a folder
        {"dangling", true, false, true, true}, // exists as an entry although its target does not
        {"none", false, false, false, false},
    };
    for (const Case& c : cases) {
        EntryStatus st;
        st.isDir = st.isLink = st.ownerWritable = true; // stale values must not survive
        EXPECT_EQ(StatEntry(t / c.name, st), c.exists) << c.name;
        EXPECT_EQ(st.isDir, c.isDir) << c.name;
        EXPECT_EQ(st.isLink, c.isLink) << c.name;
        EXPECT_EQ(st.ownerWritable, c.writable) << c.name;
    }
}

TEST(Paths, DiskSpaceOfAFolderAndOfNone)
{
    TempDir t;
    uint64_t avail = 1, total = 1;
    ASSERT_TRUE(DiskSpace(t.path(), avail, total));
    EXPECT_GT(total, 0u);
    EXPECT_LE(avail, total);
    EXPECT_FALSE(DiskSpace(t / "none", avail, total));
    EXPECT_EQ(avail, 0u);
    EXPECT_EQ(total, 0u);
    EXPECT_FALSE(DiskSpace("", avail, total));
}

// Whether a lock of the kind taken on path in another process finds it held by someone else.
template <class Lock> bool HeldAgainstAnotherProcess(const std::string& path)
{
    const pid_t child = fork();
    if (child == 0) {
        Lock inChild;
        _exit(!inChild.Take(path) && errno == EWOULDBLOCK ? 0 : 1);
    }
    int status = -1;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// One holder of a folder at a time, another process or another open of this one alike; the lock goes
// with its holder.
TEST(Paths, FolderLockHoldsTheFolderForOneHolderAtATime)
{
    TempDir t;
    const std::string folder = t / "data";
    Sys::FolderLock held, other;
    EXPECT_FALSE(held.Take(folder));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(held.Take(t.Write("file", "x"))) << "a file is no folder";
    ASSERT_TRUE(Sys::CreateDirs(folder));
    ASSERT_TRUE(held.Take(folder));
    EXPECT_TRUE(held.Take(folder)) << "kept";
    EXPECT_FALSE(other.Take(folder));
    EXPECT_EQ(errno, EWOULDBLOCK);
    EXPECT_TRUE(HeldAgainstAnotherProcess<Sys::FolderLock>(folder)) << "another process took the lock";
    held.Release();
    EXPECT_FALSE(held.Held());
    EXPECT_TRUE(other.Take(folder));
}

// A name is held for one holder at a time, whatever becomes of the file under it (replaced by a rename, not
// there yet); its holder leaves nothing behind, and a lock file left by a run that died is taken again.
TEST(Paths, NameLockHoldsAFileNameForOneHolderAtATime)
{
    TempDir t;
    const std::string file = t / "Lumaro.xml";
    const std::string lockFile = Sys::NameLock::LockPath(file);
    EXPECT_EQ(lockFile, t / ".Lumaro.xml.lock");
    Sys::NameLock held, other;
    ASSERT_TRUE(held.Take(file)) << "a file not there yet is held by its name";
    EXPECT_TRUE(held.Take(file)) << "kept";
    ASSERT_TRUE(Sys::WriteFileAtomic(file, "new"));
    EXPECT_FALSE(other.Take(file)) << "a file replaced by a rename stays held";
    EXPECT_EQ(errno, EWOULDBLOCK);
    EXPECT_TRUE(HeldAgainstAnotherProcess<Sys::NameLock>(file)) << "another process took the lock";
    held.Release();
    EXPECT_FALSE(Sys::Exists(lockFile)) << "its holder leaves nothing behind";
    t.Write(".Lumaro.xml.lock", "");
    EXPECT_TRUE(other.Take(file)) << "a lock file nobody holds is taken";
    EXPECT_FALSE(Sys::NameLock().Take((t / "none/Lumaro.xml"))) << "no folder to make the lock file in";
    EXPECT_EQ(errno, ENOENT);
}

// A lock file left by a run of another user (a run as the superuser) is readable but not ours to write: the
// name is held all the same, against another process too. The superuser writes any file, so as root the
// taking runs in a child that has become nobody; anyone else finds a lock file of their own made read-only.
TEST(Paths, NameLockTakesALockFileItMayOnlyRead)
{
    TempDir t;
    const std::string file = t / "Lumaro.xml";
    const std::string lockFile = t.Write(".Lumaro.xml.lock", "");
    ASSERT_EQ(chmod(lockFile.c_str(), 0444), 0);
    // Nobody may make and remove files in the folder, as in a data folder of one's own.
    ASSERT_EQ(chmod(t.path().c_str(), 0777), 0);
    const pid_t child = fork();
    if (child == 0) {
        constexpr uid_t kNobody = 65534;
        if (geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0))
            _exit(2);
        if (open(lockFile.c_str(), O_RDWR) >= 0)
            _exit(3); // the case is not made: the lock file can be written
        Sys::NameLock held;
        if (!held.Take(file))
            _exit(4);
        _exit(HeldAgainstAnotherProcess<Sys::NameLock>(file) ? 0 : 5);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: cannot become nobody, 3: the lock file is writable, 4: not taken, "
                                         "5: another process took it too";
}
