// Tests of the Oru globals and helpers, EUtil and the reporting hook.
#include "core/base/EUtil.h"
#include "core/base/Oru.h"
#include "core/base/OruReport.h"
#include "core/math/EUnits.h"
#include "core/math/RangeMarkers.h"
#include "core/settings/ESet.h"
#include "core/settings/OruSettings.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Sanitizer builds: let an oversized request come back as null so the fatal path is what is tested.
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1";
}

namespace {

struct TempDir {
    std::string path;
    TempDir()
    {
        char tmpl[] = "/tmp/oru_test_XXXXXX";
        path = mkdtemp(tmpl);
    }
    // Removal is recursive and forced, because tests leave nested folders and a read-only file
    // behind.
    ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
};

bool IsDir(const std::string& p)
{
    struct stat st {};
    // stat follows links, so a link to a folder counts as a folder here.
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& p)
{
    struct stat st {};
    // lstat looks at the link itself, so a link counts as present even if its target is gone.
    return ::lstat(p.c_str(), &st) == 0;
}

void Touch(const std::string& p)
{
    // The parent folder must exist already; otherwise the stream fails to open and nothing is
    // reported.
    std::ofstream(p) << "x";
}

std::string Slurp(const std::string& p)
{
    // Binary mode keeps line endings as they are on disk, which the CR LF check needs.
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Collects reports for the life of the object.
struct ReportTap {
    std::vector<Oru::Report> got;
    // Runs inside the hook after the report is stored, and may itself cause further reports. That
    // nesting works because the hook takes no lock and passes on the caller's report, not a
    // reference into the vector, which may reallocate meanwhile.
    std::function<void(const Oru::Report&)> also;
    ReportTap()
    {
        // The hook keeps a pointer to this object, so a tap must stay where it was built until its
        // destructor removes the hook.
        Oru::SetReportHook([this](const Oru::Report& r) {
            got.push_back(r);
            if (also)
                also(r);
        });
    }
    ~ReportTap() { Oru::SetReportHook(nullptr); }
    int Count(Oru::ReportKind k, uint32_t code) const
    {
        int n = 0;
        for (const auto& r : got)
            n += r.kind == k && r.code == code;
        return n;
    }
};

// Saves the global unit system before changing it and puts it back at the end of the scope, also
// when an ASSERT leaves the test early.
struct UnitSystem {
    int old = EUnits::system;
    explicit UnitSystem(int s) { EUnits::system = s; }
    ~UnitSystem() { EUnits::system = old; }
};

} // namespace

TEST(OruGlobals, DefaultsAndFolders)
{
    EXPECT_EQ(Oru::options, 0x29u);
    EXPECT_EQ(Oru::appTitle, "No Assigned Title");
    // Asserted first, because calling back() on an empty string is undefined.
    ASSERT_FALSE(Oru::dataDir.empty());
    EXPECT_EQ(Oru::dataDir.back(), '/');
    EXPECT_EQ(Oru::imgDir, Oru::dataDir + "Images/");
    EXPECT_EQ(Oru::setFile, Oru::dataDir + "Settings/Lumaro.xml");
    EXPECT_EQ(Oru::projDir.back(), '/');
}

TEST(OruGlobals, ImgIndThroughSettings)
{
    const int old = Oru::imgInd;
    // The set built with 1 receives the current value of the global as text; the one built with 0
    // below is the reading direction.
    CESet out(1);
    CESetObj* o = out.AddCol("Oru")->AddObj("Globals", "Oru");
    Oru::imgInd = 57;
    Oru::Settings(*o);
    std::string v;
    ASSERT_EQ(o->GetItm("ImgInd", v), 1);
    EXPECT_EQ(v, "57");

    CESet in(0);
    CESetObj* empty = in.AddCol("Oru")->AddObj("Globals", "Oru");
    Oru::imgInd = 3;
    Oru::Settings(*empty); // a missing key leaves the value
    EXPECT_EQ(Oru::imgInd, 3);
    Oru::imgInd = old;
}

TEST(OruMarkers, MetricAndImperial)
{
    struct Case {
        int system;
        double range, nearest, next, prev;
    };
    // Ranges and results are in metres in both systems, so the imperial expectations are whole
    // feet multiplied by this factor.
    const double ft = 0.30480091927957254;
    // Next and previous are strict: a range that sits on a marker moves to its neighbour, so 1.0
    // gives 1.5 and 0.75. Nearest goes by distance: 3.3 is 0.8 from 2.5 but 1.7 from 5.0, and 120
    // is 20 from 100 but 30 from 150.
    const Case cases[] = {
        {0, 3.3, 2.5, 5.0, 2.5},
        {0, 0.9, 1.0, 1.0, 0.75},
        // On a decade's top marker the previous one is the next step down, not the marker itself.
        {0, 0.75, 0.75, 1.0, 0.5},
        {0, 7.5, 7.5, 10.0, 5.0},
        {0, 1.0, 1.0, 1.5, 0.75},
        {0, 120.0, 100.0, 150.0, 100.0},
        {0, 0.05, 0.05, 0.075, 0.025},
        // 3 m is 9.84 ft: nearest and next 10 ft, previous 5 ft.
        {1, 3.0, 10 * ft, 10 * ft, 5 * ft},
    };
    for (const Case& c : cases) {
        UnitSystem us(c.system);
        SCOPED_TRACE(testing::Message() << "system " << c.system << " range " << c.range);
        EXPECT_NEAR(Oru::NearestMkr(c.range), c.nearest, 1e-9);
        EXPECT_NEAR(Oru::NextMkr(c.range), c.next, 1e-9);
        EXPECT_NEAR(Oru::PrevMkr(c.range), c.prev, 1e-9);
    }
}

TEST(OruMarkers, NonFiniteRangeReturnsWithoutLooping)
{
    // A search that scales the range by decades would never settle on these values, so they must
    // come straight back. NaN needs isnan, since it compares unequal even to itself.
    EXPECT_TRUE(std::isinf(Oru::NextMkr(INFINITY)));
    EXPECT_TRUE(std::isnan(Oru::NearestMkr(NAN)));
}

TEST(OruBytes, Swaps)
{
    // The byte version swaps the two hex digits, while the wider ones reverse the order of whole
    // bytes.
    EXPECT_EQ(Oru::SwapByte(0x12), 0x21);
    EXPECT_EQ(Oru::SwapWord(0x1234), 0x3412);
    EXPECT_EQ(Oru::SwapDWord(0x04030201u), 0x01020304u);
}

TEST(OruNames, NamePart)
{
    std::string name = "unchanged";
    // Only the last dot starts the extension; earlier dots are dropped from the name, so
    // Sea.Floor.clt gives SeaFloor. Both kinds of slash end the folder part.
    EXPECT_EQ(Oru::NamePart("C:\\Tables\\Sea.Floor.clt", name), 1);
    EXPECT_EQ(name, "SeaFloor");
    EXPECT_EQ(Oru::NamePart("/usr/share/lumaro/Palettes/Deep.clt", name), 1);
    EXPECT_EQ(name, "Deep");

    name = "unchanged";
    EXPECT_EQ(Oru::NamePart("C:\\Tables\\NoExtension", name), 0);
    // A dot in a folder is no extension of the file.
    EXPECT_EQ(Oru::NamePart("/data/v1.2/table", name), 0);
    // Nothing is left before the extension, so this is refused too. A refusal returns 0 and leaves
    // the output string alone, as the next check shows.
    EXPECT_EQ(Oru::NamePart("/data/.clt", name), 0);
    EXPECT_EQ(name, "unchanged");
}

TEST(OruFiles, CreateDirPathMakesOnlyFolders)
{
    TempDir t;
    // Backslashes are accepted as separators and mixed with the forward slashes of the temporary
    // path. The last part is taken as a file name and not created.
    ASSERT_EQ(Oru::CreateDirPath(t.path + "\\A\\B\\file.txt"), 1);
    EXPECT_TRUE(IsDir(t.path + "/A"));
    EXPECT_TRUE(IsDir(t.path + "/A/B"));
    EXPECT_FALSE(Exists(t.path + "/A/B/file.txt"));

    // After a final separator the last part is still taken as the file name.
    ASSERT_EQ(Oru::CreateDirPath(t.path + "/C/D/"), 1);
    EXPECT_TRUE(IsDir(t.path + "/C"));
    EXPECT_FALSE(Exists(t.path + "/C/D"));
}

TEST(OruFiles, CreateDirPathBlockedByFileRaisesAlarm0)
{
    TempDir t;
    Touch(t.path + "/plain");
    ReportTap tap;
    // A plain file stands where a folder is needed, so the system answers ENOTDIR, and the call
    // returns 0 with a single alarm.
    EXPECT_EQ(Oru::CreateDirPath(t.path + "/plain/sub/file.txt"), 0);
    ASSERT_EQ(tap.Count(Oru::ReportKind::Alarm, 0), 1);
    EXPECT_EQ(tap.got[0].state, 1);
    EXPECT_EQ(tap.got[0].text, "Cannot create directory, Err=" + Oru::ErrorString(ENOTDIR));
}

TEST(OruFiles, ClearDirOfFilesMatchesNamesAndStaysInside)
{
    TempDir t, outside;
    const std::string r = t.path + "/";
    Touch(r + "a_log.txt");
    Touch(r + "b.txt");
    Touch(r + "ro_log.txt");
    // The mode is changed after the file is written, because a read-only file could not be opened
    // for writing.
    chmod((r + "ro_log.txt").c_str(), 0444);
    mkdir((r + "sub").c_str(), 0755);
    Touch(r + "sub/c_log.txt");
    Touch(r + "sub/d.txt");
    Touch(outside.path + "/x_log.txt");
    // The link's own name contains the searched part, so it is deleted as an entry. The file
    // behind it would match as well, which shows whether the walk went through the link.
    ASSERT_EQ(symlink(outside.path.c_str(), (r + "link_log").c_str()), 0);

    // An empty part deletes nothing.
    Oru::ClearDirOfFiles(t.path, "", 1);
    EXPECT_TRUE(Exists(r + "a_log.txt"));
    EXPECT_TRUE(Exists(r + "sub/d.txt"));

    // The part may stand anywhere in the name, and sub-folders are searched too.
    Oru::ClearDirOfFiles(t.path, "_log", 0);
    EXPECT_FALSE(Exists(r + "a_log.txt"));
    EXPECT_FALSE(Exists(r + "sub/c_log.txt"));
    EXPECT_TRUE(Exists(r + "b.txt"));
    EXPECT_TRUE(Exists(r + "sub/d.txt"));
    EXPECT_TRUE(Exists(r + "ro_log.txt"));            // read-only stays
    EXPECT_FALSE(Exists(r + "link_log"));             // the link itself matched and went
    EXPECT_TRUE(Exists(outside.path + "/x_log.txt")); // never followed
    EXPECT_TRUE(IsDir(r + "sub"));

    // Emptied sub-folders go when asked; the folder itself stays.
    Oru::ClearDirOfFiles(t.path + "\\", ".txt", 1);
    // The first pass left only d.txt in the sub-folder. This pass deletes it, and the last
    // argument of 1 then lets the empty folder go.
    EXPECT_FALSE(Exists(r + "sub"));
    EXPECT_TRUE(Exists(r + "ro_log.txt"));
    EXPECT_TRUE(IsDir(t.path));
}

TEST(OruFiles, AppendToFileWritesCrLfAndSkipsEmptyText)
{
    TempDir t;
    const std::string file = t.path + "\\Logs\\Console.csv";
    // The formatted text is empty, so the call ends before it creates the Logs folder.
    Oru::AppendToFile(file, "%s", "");
    EXPECT_FALSE(Exists(t.path + "/Logs"));

    // A lone line feed is written as CR LF, while the CR LF in the next call is not doubled. The
    // second call adds to the file and does not replace it.
    Oru::AppendToFile(file, "%05d. line %s\n", 7, "one");
    Oru::AppendToFile(file, "100%% two\r\n");
    EXPECT_EQ(Slurp(t.path + "/Logs/Console.csv"), "00007. line one\r\n100% two\r\n");
}

TEST(OruFiles, AppendFailureReportedOnceWhenReportingAppendsToTheSameFile)
{
    TempDir t;
    const std::string failing = t.path + "/dir_not_file";
    // A folder can never be opened for appending, so the failure does not depend on the user's
    // permissions.
    mkdir(failing.c_str(), 0755);
    ReportTap tap;
    // A console that logs every alarm to the very file that fails.
    tap.also = [&](const Oru::Report& r) {
        if (r.kind == Oru::ReportKind::Alarm)
            Oru::AppendToFile(failing, "%s\n", r.text.c_str());
    };
    // The failure raises an alarm, the tap appends that alarm to the same path, and this second
    // failure must stay silent. Without that the two would call each other until the stack ran
    // out.
    Oru::AppendToFile(failing, "hello\n");
    ASSERT_EQ(tap.Count(Oru::ReportKind::Alarm, 6010), 1);
    EXPECT_EQ(tap.got[0].text, "Append To File: Could not open file <" + failing + "> to log string <hello\n>");

    // A failure logged to a second failing file: one report for each file, then the chain ends.
    const std::string second = t.path + "/also_dir";
    mkdir(second.c_str(), 0755);
    tap.got.clear();
    tap.also = [&](const Oru::Report& r) {
        if (r.kind == Oru::ReportKind::Alarm)
            Oru::AppendToFile(second, "%s\n", r.text.c_str());
    };
    // The first file fails and is reported, the tap then fails on the second file, which is also
    // reported, and the third attempt hits the second file again and is silent. That makes two.
    Oru::AppendToFile(failing, "again\n");
    EXPECT_EQ(tap.Count(Oru::ReportKind::Alarm, 6010), 2);

    // The guard is per call chain: a later failure is reported again.
    tap.also = nullptr;
    tap.got.clear();
    // With no nested logging left, the same path must raise its alarm once more, so the guard
    // cannot be a lasting list of failed files.
    Oru::AppendToFile(failing, "later\n");
    EXPECT_EQ(tap.Count(Oru::ReportKind::Alarm, 6010), 1);
}

TEST(OruTexts, FileExceptionStrAndErrnoCauses)
{
    // Codes 0 and 14 are the ends of the known range, and values just outside either end get the
    // fallback text. The blank at the end of the text for 14 is part of the expected string.
    EXPECT_EQ(Oru::FileExceptionStr(0), "No Error");
    EXPECT_EQ(Oru::FileExceptionStr(2), "The file could not be located");
    EXPECT_EQ(Oru::FileExceptionStr(11), "SHARE.EXE was not loaded, or a shared region was locked.");
    EXPECT_EQ(Oru::FileExceptionStr(14), "The end of file was reached. ");
    EXPECT_EQ(Oru::FileExceptionStr(15), "Unknown Error");
    EXPECT_EQ(Oru::FileExceptionStr(-1), "Unknown Error");

    const std::pair<int, int> causes[] = {
        {0, Oru::FE_NONE},
        {ENOENT, Oru::FE_FILE_NOT_FOUND},
        {ENOTDIR, Oru::FE_BAD_PATH},
        {EMFILE, Oru::FE_TOO_MANY_OPEN_FILES},
        {EACCES, Oru::FE_ACCESS_DENIED},
        {EBADF, Oru::FE_INVALID_FILE},
        {EIO, Oru::FE_HARD_IO},
        {ENOSPC, Oru::FE_DISK_FULL},
        {EINVAL, Oru::FE_GENERIC},
    };
    for (auto [e, cause] : causes)
        EXPECT_EQ(Oru::FileCauseFromErrno(e), cause) << "errno " << e;
    EXPECT_EQ(Oru::ErrorString(ENOENT), "No such file or directory");
}

TEST(OruReport, HookGetsFormattedReportsFromAnyThread)
{
    // The hook runs on the thread that reports, so four threads may enter it at once and the
    // vector needs a lock.
    std::mutex mx;
    std::vector<Oru::Report> got;
    Oru::SetReportHook([&](const Oru::Report& r) {
        std::lock_guard<std::mutex> g(mx);
        got.push_back(r);
    });
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([i] {
            for (int k = 0; k < 50; ++k)
                Oru::Alarm(2050, 1, "Pre-buffer %d drop %d", i, k);
        });
    // Joining first puts the 200 thread reports at indices 0 to 199, in no fixed order, and the
    // three from this thread at 200 to 202.
    for (auto& th : threads)
        th.join();
    Oru::Status(4000, 2, "Clk %s", "x");
    // The number does not fit in 32 bits, so a formatter that narrowed it would show a different
    // text.
    Oru::Console(1, "%lld bytes", 1234567890123LL);
    Oru::Comms(2, "%s", "$PQVXTRC,1");
    // Setting a hook returns the one it replaces. It is taken out here because it refers to local
    // variables that end with this test.
    const auto prev = Oru::SetReportHook(nullptr);
    EXPECT_TRUE(bool(prev));

    ASSERT_EQ(got.size(), 203u);
    const Oru::Report& st = got[200];
    EXPECT_EQ(st.kind, Oru::ReportKind::Status);
    EXPECT_EQ(st.code, 4000u);
    EXPECT_EQ(st.state, 2);
    EXPECT_EQ(st.text, "Clk x");
    EXPECT_EQ(got[201].kind, Oru::ReportKind::Console);
    EXPECT_EQ(got[201].level, 1);
    EXPECT_EQ(got[201].text, "1234567890123 bytes");
    EXPECT_EQ(got[202].kind, Oru::ReportKind::Comms);
    EXPECT_EQ(got[202].text, "$PQVXTRC,1");
}

TEST(OruReport, DefaultHookPrintsAlarmsAndConsoleLinesOnly)
{
    // This needs no hook to be installed, which is why the other tests take theirs out when they
    // finish.
    testing::internal::CaptureStderr();
    Oru::Alarm(8709, 1, "Unable to save image to %s", "a.jpg");
    Oru::Status(4001, 1, "dropped status");
    Oru::Comms(0, "dropped comms");
    Oru::Console(0, "console line");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Unable to save image to a.jpg"), std::string::npos);
    EXPECT_NE(err.find("console line"), std::string::npos);
    // Both unwanted texts begin with the same word, so one search covers the status and the comms
    // report.
    EXPECT_EQ(err.find("dropped"), std::string::npos);
}

TEST(OruReport, LongTextIsNotCut)
{
    // Long enough to overrun a typical fixed buffer; all 5000 characters and both brackets must
    // come back.
    const std::string long_(5000, 'z');
    EXPECT_EQ(Oru::Format("<%s>", long_.c_str()), "<" + long_ + ">");
}

TEST(EUtilMemory, MallocZeroFillsAndReallocKeeps)
{
    auto* p = static_cast<unsigned char*>(EUtil::Malloc(1000));
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(p[i], 0);
    p[999] = 42;
    // The last byte of the old block is marked first, so a copy that stops short is noticed when
    // the block grows.
    p = static_cast<unsigned char*>(EUtil::Realloc(p, 100000));
    EXPECT_EQ(p[999], 42);
    EUtil::FreeIt(p);
    EUtil::FreeIt(nullptr);
    // A size of zero still gives a real pointer, from both calls, so callers can treat null as
    // failure. The block must be freed like any other.
    void* z = EUtil::Malloc(0);
    EXPECT_NE(z, nullptr);
    z = EUtil::Realloc(z, 0);
    EXPECT_NE(z, nullptr);
    EUtil::FreeIt(z);
}

TEST(EUtilMemoryDeathTest, RefusedSizesEndTheProgramWithCode1)
{
    // The threadsafe style starts the test program afresh for each death check instead of going on
    // from a bare fork, which matters because an earlier test has used threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The statement runs in a child process, so its exit does not end the test run. The child's
    // error output must match the pattern, which includes the application title.
    EXPECT_EXIT(EUtil::Malloc(SIZE_MAX - 16), testing::ExitedWithCode(1),
                "No Assigned Title has to exit due to insufficient memory\nCause: Malloc cannot allocate");
    EXPECT_EXIT(
        {
            void* p = EUtil::Malloc(16);
            EUtil::Realloc(p, SIZE_MAX / 2 + 1);
        },
        testing::ExitedWithCode(1), "Realloc cannot allocate");
    EXPECT_EXIT(EUtil::FatalErr("bad %s", "thing"), testing::ExitedWithCode(1),
                "has to exit due to an error\nCause: bad thing");
}

TEST(EUtilDisk, FreeSpace)
{
    double pct = 0;
    const int64_t b = EUtil::GetDSR("/tmp", pct);
    EXPECT_GT(b, 0);
    EXPECT_GT(pct, 0.0);
    EXPECT_LE(pct, 100.0);
    double pct2 = 0;
    // Both calls measure the same disk, one in bytes and one in units of 2 to the power 30. The
    // tolerance of 0.5 allows for other programs writing in between.
    EXPECT_NEAR(EUtil::GetDSR_GB("/tmp", pct2), double(b) / (1 << 30), 0.5);

    // On failure both the result and the percentage become -1, so an old percentage from an
    // earlier call cannot be mistaken for a new one.
    EXPECT_EQ(EUtil::GetDSR("/no/such/folder/here", pct), -1);
    EXPECT_EQ(pct, -1.0);
    EXPECT_EQ(EUtil::GetDSR_GB("/no/such/folder/here", pct2), -1.0);
    EXPECT_EQ(pct2, -1.0);
}
