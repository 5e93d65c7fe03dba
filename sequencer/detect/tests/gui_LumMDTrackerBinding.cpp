// The tracker kit's records and binding: the detection table's operations, kits bound by path, Detect + Track refused for a kit short of an entry point, and the kit taken only from the program's library folder.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <initializer_list>
#include <link.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "core/report/MsgBox.h"
#include "platform/sys/Paths.h"
#include "platform/sys/tests/TempDir.h"
#include "sequencer/detect/tests/EngineRig.h"

extern char** environ;

namespace {

const std::string kElevenLib = KIT_ELEVEN_LIB; // every entry point but GetTrack
const std::string kDecoyLib = KIT_DECOY_LIB;   // all twelve, under the kit's own file name
const std::string kKitLib = KIT_TRACKER_LIB;   // the kit as the build makes it
constexpr const char* kMarkVariable = "LUMARO_KIT_STUB_MARK";

SBDetection Detection(uint32_t id, float range = 0.0f)
{
    SBDetection d;
    d.ID = id;
    d.Range = range;
    return d;
}

// A table of the given capacity holding ids from index 0 (the range of each is its id, to tell copies apart).
SBDetectionArray Table(unsigned short capacity, std::initializer_list<uint32_t> ids)
{
    SBDetectionArray a(capacity);
    unsigned short i = 0;
    for (uint32_t id : ids)
        a.Set(i++, Detection(id, float(id)));
    return a;
}

std::vector<uint32_t> Ids(const SBDetectionArray& a)
{
    std::vector<uint32_t> ids;
    for (unsigned short i = 0; i < a.Size(); ++i)
        ids.push_back(a[i].ID);
    return ids;
}

bool IsZero(const SBDetection& d)
{
    return d.ID == 0 && d.Range == 0.0f && d.Bearing == 0.0f && d.Width == 0.0f && d.Height == 0.0f && d.Aux8 == 0;
}

// ---- the detection table ----

TEST(TrackerKitRecords, DetectionsEndAtTheFirstZeroIdOrAtTheTablesEnd)
{
    struct Case {
        unsigned short capacity;
        std::initializer_list<uint32_t> ids;
        unsigned short total;
    };
    const Case cases[] = {
        {4, {0, 7, 8}, 0}, // later entries filled, the first empty: none
        {4, {3, 4, 0, 9}, 2},
        {3, {5, 6, 7}, 3}, // no empty entry: the table's end ends them
        {0, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capacity);
        EXPECT_EQ(Table(c.capacity, c.ids).getTotalDetections(), c.total);
    }
}

TEST(TrackerKitRecords, AnIndexPastTheTableOrAnUnknownIdGivesTheZeroEntryAndSetsPastItAreIgnored)
{
    SBDetectionArray a = Table(3, {4, 9, 4});
    a.Set(1, Detection(9, 2.5f));
    EXPECT_EQ(a[2].ID, 4u);
    EXPECT_TRUE(IsZero(a[3]));
    EXPECT_TRUE(IsZero(a[65535]));
    EXPECT_TRUE(IsZero(SBDetectionArray()[0]));
    EXPECT_EQ(&a.getByID(4), &a[0]); // the first of two
    EXPECT_EQ(a.getByID(9).Range, 2.5f);
    EXPECT_TRUE(IsZero(a.getByID(5)));

    a.Set(3, Detection(77, 1.0f));
    a.Set(65535, Detection(78, 1.0f));
    EXPECT_EQ(Ids(a), (std::vector<uint32_t>{4, 9, 4}));
    EXPECT_TRUE(IsZero(a[3])); // the stand-in entry is never written
}

TEST(TrackerKitRecords, ResizeToZeroOrTheSameSizeKeepsTheTableAnotherSizeStartsEmpty)
{
    SBDetectionArray a = Table(2, {1, 2});
    a.Resize(0);
    EXPECT_EQ(a.Size(), 2);
    EXPECT_EQ(Ids(a), (std::vector<uint32_t>{1, 2}));
    a.Resize(2);
    EXPECT_EQ(Ids(a), (std::vector<uint32_t>{1, 2}));
    a.Resize(5);
    EXPECT_EQ(Ids(a), (std::vector<uint32_t>(5, 0)));

    a = Table(3, {1, 2, 3});
    a.Reset();
    EXPECT_EQ(a.Size(), 3);
    EXPECT_EQ(Ids(a), (std::vector<uint32_t>(3, 0)));
}

TEST(TrackerKitRecords, CopyToTakesTheLeadingDetectionsUpToMaxIntoADestinationSizedToThem)
{
    const SBDetectionArray from = Table(5, {1, 2, 3, 0, 9});
    struct Case {
        unsigned short max;
        std::vector<uint32_t> want;
    };
    const Case cases[] = {{0, {1, 2, 3}}, {2, {1, 2}}, {3, {1, 2, 3}}, {7, {1, 2, 3}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.max);
        SBDetectionArray to = Table(10, {5, 6, 7, 8});
        from.CopyTo(to, c.max);
        EXPECT_EQ(Ids(to), c.want);
        EXPECT_EQ(to[1].Range, 2.0f);
    }
    // Nothing to copy: the destination keeps its size and is emptied.
    SBDetectionArray to = Table(4, {5, 6});
    Table(3, {0, 4}).CopyTo(to, 0);
    EXPECT_EQ(Ids(to), (std::vector<uint32_t>(4, 0)));
    // Copying to itself changes nothing.
    SBDetectionArray self = Table(4, {5, 6});
    self.CopyTo(self, 1);
    EXPECT_EQ(Ids(self), (std::vector<uint32_t>{5, 6, 0, 0}));
}

TEST(TrackerKitRecords, CopiesTakeTheWholeTableIntoStorageOfTheirOwnAndSelfAssignmentChangesNothing)
{
    const SBDetectionArray from = Table(3, {1, 0, 9});
    SBDetectionArray copy(from);
    EXPECT_EQ(Ids(copy), (std::vector<uint32_t>{1, 0, 9})); // past the first empty entry as well
    SBDetectionArray assigned = Table(5, {4, 4, 4, 4, 4});
    assigned = from;
    EXPECT_EQ(Ids(assigned), (std::vector<uint32_t>{1, 0, 9}));
    copy.Set(0, Detection(2));
    EXPECT_EQ(from[0].ID, 1u);

    SBDetectionArray& same = assigned;
    assigned = same;
    EXPECT_EQ(Ids(assigned), (std::vector<uint32_t>{1, 0, 9}));
    EXPECT_EQ(assigned[2].Range, 9.0f);
}

TEST(TrackerKitRecords, PrintWritesTheTenFieldsInOrderOnOneLine)
{
    SBDetection d;
    d.ID = 7;
    d.Range = 1.5f;
    d.Bearing = -2.25f;
    d.Aux4 = 3.0f;
    d.Aux5 = 4.0f;
    d.Width = 5.0f;
    d.Height = 6.0f;
    d.Aux8 = -8;
    d.Aux9 = 9.0f;
    d.Aux10 = 10.5f;
    testing::internal::CaptureStdout();
    d.Print();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "7 1.5 -2.25 3 4 5 6 -8 9 10.5\n");
}

// ---- binding by path ----

// Every slot of a table, in the kit's order.
std::vector<const void*> Slots(const CRezIdorFunctions& t)
{
    return {reinterpret_cast<const void*>(t.Tracker_Create),
            reinterpret_cast<const void*>(t.Tracker_Destroy),
            reinterpret_cast<const void*>(t.DetectionArray_Create),
            reinterpret_cast<const void*>(t.DetectionArray_Destroy),
            reinterpret_cast<const void*>(t.Configure),
            reinterpret_cast<const void*>(t.Process),
            reinterpret_cast<const void*>(t.GetTracks),
            reinterpret_cast<const void*>(t.GetTrack),
            reinterpret_cast<const void*>(t.EnableActiveTracking),
            reinterpret_cast<const void*>(t.DisableActiveTracking),
            reinterpret_cast<const void*>(t.DisableActiveTrackingID),
            reinterpret_cast<const void*>(t.ClearTracks)};
}

// The file a loaded library came from.
std::string LoadedFile(void* module)
{
    link_map* map = nullptr;
    if (!module || dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || !map)
        return std::string();
    return map->l_name;
}

TEST(TrackerKitBinding, AllTwelveMakeAKitAvailableOneMissingLeavesItLoadedButUnavailable)
{
    CRezIdorFunctions full;
    EXPECT_TRUE(CLumMD::BindTrackerKit(kDecoyLib, full));
    EXPECT_TRUE(full.m_bAvailable);
    EXPECT_EQ(LoadedFile(full.m_hModule), kDecoyLib);
    for (const void* slot : Slots(full))
        EXPECT_NE(slot, nullptr);

    CRezIdorFunctions eleven;
    EXPECT_FALSE(CLumMD::BindTrackerKit(kElevenLib, eleven));
    EXPECT_FALSE(eleven.m_bAvailable);
    ASSERT_NE(eleven.m_hModule, nullptr);
    const std::vector<const void*> slots = Slots(eleven);
    for (size_t i = 0; i < slots.size(); ++i)
        EXPECT_EQ(slots[i] == nullptr, i == 7) << "slot " << i; // GetTrack alone is missing
    // What was found is the kit's and works.
    ASSERT_NE(eleven.DetectionArray_Create, nullptr);
    SBDetectionArray* made = eleven.DetectionArray_Create(20);
    EXPECT_EQ(made->Size(), 20);
    eleven.DetectionArray_Destroy(made);

    // Binding again gives up what the table held first; unbinding empties it.
    EXPECT_FALSE(CLumMD::BindTrackerKit(kElevenLib, full));
    EXPECT_EQ(full.GetTrack, nullptr);
    for (CRezIdorFunctions* t : {&full, &eleven}) {
        CLumMD::UnbindTrackerKit(*t);
        EXPECT_FALSE(t->m_bAvailable);
        EXPECT_EQ(t->m_hModule, nullptr);
        for (const void* slot : Slots(*t))
            EXPECT_EQ(slot, nullptr);
    }
}

TEST(TrackerKitBinding, ABareARelativeOrAMissingFileBindsNothing)
{
    const std::string file = Sys::FileName(kKitLib);
    for (const std::string& path : {file, "./" + file, "lib/" + file, Sys::FolderOf(kKitLib) + "libNoSuchKit.so"}) {
        SCOPED_TRACE(path);
        CRezIdorFunctions t;
        EXPECT_FALSE(CLumMD::BindTrackerKit(path, t));
        EXPECT_EQ(t.m_hModule, nullptr);
        for (const void* slot : Slots(t))
            EXPECT_EQ(slot, nullptr);
    }
}

// Binds a file into the process's table for a test's life, then the kit from its own place again.
class ProcessKit {
public:
    explicit ProcessKit(const std::string& path) { CLumMD::BindTrackerKit(path, CLumMD::TrackerKit()); }
    ~ProcessKit() { CLumMD::BindTrackerKit(CLumMD::TrackerKitPath(), CLumMD::TrackerKit()); }
    ProcessKit(const ProcessKit&) = delete;
    ProcessKit& operator=(const ProcessKit&) = delete;
};

std::string MessageText()
{
    std::string text;
    if (Oru::msgBox)
        for (const std::string& line : Oru::msgBox->m_lines)
            text += line + "\n";
    return text;
}

TEST(TrackerKitBinding, AKitShortOfAnEntryPointTurnsDetectAndTrackBackToClickAndTrackNamingTheKitsFile)
{
    EngineRig rig;
    ASSERT_NE(rig.md, nullptr);
    CLumMD& md = *rig.md;
    {
        ProcessKit eleven(kElevenLib);
        md.MD_TrackingMode = 1;
        md.OnTrackingModeChange();
        EXPECT_EQ(md.MD_TrackingMode, 0);
        EXPECT_TRUE(md.ClickTrack());
        ASSERT_NE(Oru::msgBox, nullptr);
        const std::string text = MessageText();
        EXPECT_NE(text.find("Detect + Track is not available"), std::string::npos) << text;
        EXPECT_NE(text.find(CLumMD::TrackerKitPath()), std::string::npos) << text;
        EXPECT_EQ(Oru::msgBox->m_flags, MB_OK_BTN | MB_HOLD | MB_ICON_STOP);
        Oru::msgBox->m_lines[0].clear();
    }
    // The same choice with all twelve at hand stands. Detection stays off, so no tracker starts on a kit the
    // test unbinds again.
    md.MD_Enable = 0;
    ProcessKit full(kDecoyLib);
    md.MD_TrackingMode = 1;
    md.OnTrackingModeChange();
    EXPECT_EQ(md.MD_TrackingMode, 1);
    EXPECT_EQ(MessageText().find("not available"), std::string::npos);
}

// ---- the kit's place ----

// Runs this test program again for one test, with the given variables replacing any of the same name in its
// environment and its output into log. The child's exit status, or -1 when it did not end by itself.
int RunThisProgram(const std::string& test, const std::vector<std::string>& variables, const std::string& log)
{
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return -1;
    self[n] = '\0';
    std::vector<std::string> env = variables;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        for (const std::string& v : variables)
            replaced = replaced || entry.compare(0, v.find('=') + 1, v, 0, v.find('=') + 1) == 0;
        if (!replaced)
            env.push_back(entry);
    }
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string filter = "--gtest_filter=" + test;
    char* argv[] = {self, filter.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, self, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(TrackerKitPlace, TheProcessTableHoldsTheKitFileInTheProgramsLibraryFolderWithAllTwelve)
{
    EXPECT_EQ(CLumMD::TrackerKitPath(), kKitLib); // where the build puts it for the programs of its bin/
    const CRezIdorFunctions& kit = CLumMD::TrackerKit();
    ASSERT_NE(kit.m_hModule, nullptr);
    EXPECT_EQ(LoadedFile(kit.m_hModule), CLumMD::TrackerKitPath());
    EXPECT_TRUE(kit.m_bAvailable);
    Dl_info where{};
    ASSERT_NE(kit.Tracker_Create, nullptr);
    ASSERT_NE(dladdr(reinterpret_cast<void*>(kit.Tracker_Create), &where), 0);
    EXPECT_EQ(std::string(where.dli_fname), CLumMD::TrackerKitPath());
}

// The decoy marks every process that loads it; first on the search path of a fresh process, it is never
// loaded, and the kit comes from the program's library folder all the same.
TEST(TrackerKitPlace, ADecoyOfTheKitsNameFirstOnTheSearchPathIsNeverLoaded)
{
    TempDir dir;
    const std::string mark = dir / "mark";
    const std::string markVariable = std::string(kMarkVariable) + "=" + mark;
    // The mark works: a process that binds the decoy by its path leaves it.
    ASSERT_EQ(RunThisProgram("TrackerKitBinding.AllTwelveMakeAKitAvailableOneMissingLeavesItLoadedButUnavailable",
                             {markVariable}, dir / "control.log"),
              0)
        << dir.Read("control.log");
    ASSERT_NE(dir.Read("mark").find("loaded"), std::string::npos);
    ASSERT_TRUE(Sys::RemoveFile(mark));

    const std::string searchPath = "LD_LIBRARY_PATH=" + Sys::FolderOf(kDecoyLib);
    EXPECT_EQ(RunThisProgram("TrackerKitPlace.TheProcessTableHoldsTheKitFileInTheProgramsLibraryFolderWithAllTwelve",
                             {markVariable, searchPath}, dir / "run.log"),
              0)
        << dir.Read("run.log");
    EXPECT_FALSE(Sys::Exists(mark)) << dir.Read("mark");
}

} // namespace
