// The application's settings file: which file start-up loads, the save target, the dated backup of the
// file a save replaces, a damaged file kept beside the new one, a save that fails or cannot happen,
// factory defaults, and the maker's machine data.
#include "app/application/OruApp.h"

#include "core/base/Oru.h"
#include "core/base/OruMsg.h"
#include "core/base/OruReport.h"
#include "core/controls/OruWnd.h"
#include "core/settings/ESet.h"
#include "platform/sys/Exec.h"
#include "platform/sys/tests/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// 14:03:07 on 11 January 2018, UTC.
constexpr std::time_t kStamp = 1515679387;

// A settings file whose only mark is its image index.
void WriteSettings(const std::string& path, int mark)
{
    fs::create_directories(fs::path(path).parent_path());
    CESet set(1);
    CESetObj* obj = set.AddCol("OruOptions")->AddObj("Options", "No Data");
    obj->Item("ImgInd", mark);
    ASSERT_EQ(set.Save(path), 1);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

struct Globals {
    int level = Oru::oruLevel, imgInd = Oru::imgInd;
    std::string setFile = Oru::setFile, userSet = Oru::userSet, projDir = Oru::projDir;
    ~Globals()
    {
        Oru::oruLevel = level;
        Oru::imgInd = imgInd;
        Oru::setFile = setFile;
        Oru::userSet = userSet;
        Oru::projDir = projDir;
    }
};

// Alarms and the broadcasts of a test, in order.
struct Watch : COruWnd {
    std::vector<uint32_t> alarms;
    std::vector<std::string> alarmTexts;
    std::vector<std::pair<int, int>> infos; // id, int payload (or -1)
    Oru::ReportHook old;
    Watch()
    {
        s_infoRx.AddTail(this);
        old = Oru::SetReportHook([this](const Oru::Report& r) {
            if (r.kind == Oru::ReportKind::Alarm) {
                alarms.push_back(r.code);
                alarmTexts.push_back(r.text);
            }
        });
    }
    ~Watch() override
    {
        Oru::SetReportHook(old);
        Unlink();
    }
    void OnInfoMsg(int id, void* p) override
    {
        const bool intPayload = id == ORUMSG_LOG || id == ORUMSG_FREEZE || id == ORUMSG_ONLINE;
        infos.push_back({id, intPayload ? COruWnd::PayloadInt(p) : -1});
    }
};

} // namespace

TEST(OruAppSettings, StartUpLoadsTheRightFileAndKeepsTheRightSaveTarget)
{
    struct Row {
        int level;
        bool userSet;
        bool user, eng, factory; // files present
        int loaded;              // mark of the file loaded, 0 none
        int alarms90;
        const char* target; // file name of Oru::setFile afterwards
    };
    // Marks: the user's file 1, the engineering file 2, the factory file 3.
    const Row rows[] = {
        {0, false, true, true, true, 1, 0, "Lumaro.xml"},
        {0, false, false, true, true, 3, 1, "Lumaro.xml"},
        {0, false, false, false, false, 0, 2, "Lumaro.xml"},
        {2, false, true, true, true, 2, 0, "LumaroEng.xml"},
        {2, false, true, false, true, 1, 1, "LumaroEng.xml"},
        // No factory fallback on the engineering path.
        {2, false, false, false, true, 0, 2, "LumaroEng.xml"},
        // A file named on the command line is a user's file at any level.
        {2, true, true, true, true, 1, 0, "Lumaro.xml"},
        {2, true, false, true, true, 3, 1, "Lumaro.xml"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "level " << r.level << " userSet " << r.userSet << " files " << r.user
                                        << r.eng << r.factory);
        Globals keep;
        TempDir s;
        Oru::projDir = s / "prog/";
        Oru::setFile = s / "Settings/Lumaro.xml";
        Oru::oruLevel = r.level;
        Oru::userSet = r.userSet ? Oru::setFile : std::string();
        if (r.user)
            WriteSettings(s / "Settings/Lumaro.xml", 1);
        if (r.eng)
            WriteSettings(s / "Settings/LumaroEng.xml", 2);
        if (r.factory)
            WriteSettings(s / "prog/FactoryDefaults/Lumaro.xml", 3);
        Oru::imgInd = 0;
        Watch w;
        COruApp app;
        app.LoadStartSettings();
        EXPECT_EQ(Oru::imgInd, r.loaded);
        EXPECT_EQ(std::count(w.alarms.begin(), w.alarms.end(), 90u), r.alarms90);
        EXPECT_EQ(fs::path(Oru::setFile).filename().string(), r.target);
    }
}

TEST(OruAppSettings, LoadAnnouncesUnitsThenLoadedSettings)
{
    Globals keep;
    TempDir s;
    WriteSettings(s / "a.xml", 5);
    Watch w;
    COruApp app;
    EXPECT_EQ(app.Load(s / "a.xml"), 1);
    ASSERT_GE(w.infos.size(), 2u);
    EXPECT_EQ(w.infos[w.infos.size() - 2].first, ORUMSG_UNITS);
    EXPECT_EQ(w.infos.back().first, ORUMSG_SETTINGS_LOADED);
    EXPECT_EQ(app.Load(s / "missing.xml"), 0);
    ASSERT_EQ(w.alarms.size(), 1u);
    EXPECT_EQ(w.alarmTexts[0], "Application <Load>: Cannot open settings file " + (s / "missing.xml"));
}

TEST(OruAppSettings, SaveWritesTheFileAndItsDatedBackup)
{
    setenv("TZ", "UTC", 1);
    tzset();
    Globals keep;
    TempDir s;
    COruApp app;
    app.m_clock = [] { return kStamp; };
    const std::string path = s / "Settings/Lumaro.xml";
    const std::string backup = s / "Settings/20180111/Oru_140307.xml";
    Watch w;
    // The first save has no file before it to keep.
    Oru::imgInd = 42;
    EXPECT_EQ(app.Save(path, 1), 1);
    ASSERT_TRUE(fs::exists(path));
    EXPECT_FALSE(fs::exists(s / "Settings/20180111"));
    // The backup is the file as it was before the save, not a copy of the new one.
    const std::string first = ReadFile(path);
    Oru::imgInd = 43;
    EXPECT_EQ(app.Save(path, 1), 1);
    EXPECT_EQ(ReadFile(backup), first);
    EXPECT_NE(ReadFile(path), first);
    // A second save within the same second keeps the earlier backup and numbers its own.
    const std::string second = ReadFile(path);
    Oru::imgInd = 44;
    EXPECT_EQ(app.Save(path, 1), 1);
    EXPECT_EQ(ReadFile(backup), first);
    EXPECT_EQ(ReadFile(s / "Settings/20180111/Oru_140307_1.xml"), second);
    // Without the flag, no backup.
    EXPECT_EQ(app.Save(path, 0), 1);
    EXPECT_FALSE(fs::exists(s / "Settings/20180111/Oru_140307_2.xml"));
    EXPECT_TRUE(w.alarms.empty());
    EXPECT_TRUE(app.SaveFault().empty());
    EXPECT_EQ(COruApp::BackupName("C:\\LumaroData\\Settings\\Lumaro.xml", kStamp),
              "C:\\LumaroData\\Settings\\20180111/Oru_140307.xml");

    Oru::imgInd = 0;
    EXPECT_EQ(app.Load(path), 1);
    EXPECT_EQ(Oru::imgInd, 44);
}

// What the file a run loaded holds and the run made nothing of (here a port collection no window of this run
// writes) goes back into every save; after a factory reset only what the factory file holds does.
TEST(OruAppSettings, ASaveKeepsWhatTheRunMadeNothingOfUntilAFactoryReset)
{
    Globals keep;
    TempDir s;
    Oru::projDir = s / "prog/";
    Oru::setFile = s / "Settings/Lumaro.xml";
    {
        fs::create_directories(s.Dir() / "Settings");
        CESet file(1);
        int mark = 5;
        file.AddCol("OruOptions")->AddObj("Options", "No Data")->Item("ImgInd", mark);
        file.AddCol("SComm")->AddObj("PC Port 0", "No Data")->Add("Decode", "%d", 4);
        ASSERT_EQ(file.Save(Oru::setFile), 1);
    }
    WriteSettings(s / "prog/FactoryDefaults/Lumaro.xml", 3);
    // The decoder of the port collection as the settings file holds it, "gone" when the file has none.
    const auto savedDecoder = [] {
        CESet saved(0);
        std::string value = "gone";
        if (saved.Load(Oru::setFile) && saved.GetCol("SComm") && saved.GetCol("SComm")->GetObj("PC Port 0"))
            saved.GetCol("SComm")->GetObj("PC Port 0")->GetItm("Decode", value);
        return value;
    };
    COruApp app;
    app.m_factoryWaitMs = 0;
    ASSERT_EQ(app.Load(Oru::setFile), 1);
    for (int save = 0; save < 2; ++save) {
        Oru::imgInd = 6 + save;
        ASSERT_EQ(app.Save(Oru::setFile, 0), 1);
        EXPECT_EQ(savedDecoder(), "4") << "save " << save;
    }
    Oru::imgInd = 0;
    ASSERT_EQ(app.Load(Oru::setFile), 1);
    EXPECT_EQ(Oru::imgInd, 7) << "what the run made is saved as the run left it";

    app.FactoryDefaults();
    ASSERT_EQ(app.Save(Oru::setFile, 0), 1);
    EXPECT_EQ(savedDecoder(), "gone");
}

// Dated backups are kept to the setting's number, the oldest removed first: by day, time and the
// number a backup of the same second took; never the backup just made, nor files the program did not
// make. The number is a setting of its own.
TEST(OruAppSettings, SavesKeepOnlyTheNewestBackups)
{
    setenv("TZ", "UTC", 1);
    tzset();
    Globals keep;
    constexpr std::time_t kDay = 24 * 60 * 60;
    struct Row {
        const char* what;
        int kept;                        // the setting
        std::vector<std::time_t> saves;  // clock of each save after the first
        std::vector<std::string> remain; // backups left, under Settings/ (none: names not checked)
    };
    const Row rows[] = {
        {"the newest of several days, one second numbered",
         3,
         {kStamp, kStamp + kDay, kStamp + 2 * kDay, kStamp + 2 * kDay, kStamp + 2 * kDay},
         {"20180113/Oru_140307.xml", "20180113/Oru_140307_1.xml", "20180113/Oru_140307_2.xml"}},
        {"many in one second: names freed by a removal are taken again", 2, std::vector<std::time_t>(12, kStamp), {}},
        {"the clock set back: the backup just made stays", 1, {kStamp + kDay, kStamp}, {"20180111/Oru_140307.xml"}},
        {"zero keeps them all",
         0,
         {kStamp, kStamp + 1, kStamp + 2},
         {"20180111/Oru_140307.xml", "20180111/Oru_140308.xml", "20180111/Oru_140309.xml"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        TempDir s;
        COruApp app;
        app.m_backupsKept = r.kept;
        const std::string path = s / "Settings/Lumaro.xml";
        // Not the program's: never removed, and its day folder stays.
        fs::create_directories(s / "Settings/20170101");
        std::ofstream(s / "Settings/20170101/notes.txt") << "mine";
        std::ofstream(s / "Settings/20170101/Oru_x.xml") << "mine";
        Oru::imgInd = 0;
        ASSERT_EQ(app.Save(path, 1), 1);
        // What each save found, to be backed up: every one different.
        std::vector<std::string> backedUp;
        for (std::time_t t : r.saves) {
            app.m_clock = [t] { return t; };
            backedUp.push_back(ReadFile(path));
            ++Oru::imgInd;
            ASSERT_EQ(app.Save(path, 1), 1);
        }
        std::vector<std::string> remain, contents;
        for (const auto& e : fs::recursive_directory_iterator(s / "Settings")) {
            const std::string rel = fs::relative(e.path(), s / "Settings").string();
            if (e.is_regular_file() && rel != "Lumaro.xml" && rel.rfind("20170101/", 0) != 0) {
                remain.push_back(rel);
                contents.push_back(ReadFile(e.path()));
            }
        }
        std::sort(remain.begin(), remain.end());
        if (!r.remain.empty()) {
            EXPECT_EQ(remain, r.remain);
        }
        // The backups left are those of the last saves.
        const size_t kept = r.kept > 0 ? size_t(r.kept) : backedUp.size();
        std::vector<std::string> newest(backedUp.end() - long(kept), backedUp.end());
        std::sort(newest.begin(), newest.end());
        std::sort(contents.begin(), contents.end());
        EXPECT_TRUE(contents == newest);
        EXPECT_TRUE(fs::exists(s / "Settings/20170101/notes.txt"));
        EXPECT_TRUE(fs::exists(s / "Settings/20170101/Oru_x.xml"));
        // Emptied day folders go.
        for (const auto& e : fs::directory_iterator(s / "Settings")) {
            if (e.is_directory()) {
                EXPECT_FALSE(fs::is_empty(e.path())) << e.path();
            }
        }
    }

    // The number round-trips through the settings file, and a file without it leaves the default.
    TempDir s;
    const std::string path = s / "Lumaro.xml";
    {
        COruApp app;
        EXPECT_EQ(app.m_backupsKept, 30);
        app.m_backupsKept = 5;
        ASSERT_EQ(app.Save(path, 0), 1);
    }
    COruApp app;
    ASSERT_EQ(app.Load(path), 1);
    EXPECT_EQ(app.m_backupsKept, 5);
    WriteSettings(s / "old.xml", 7);
    COruApp other;
    ASSERT_EQ(other.Load(s / "old.xml"), 1);
    EXPECT_EQ(other.m_backupsKept, 30);
}

TEST(OruAppSettings, ADamagedFileIsKeptBesideTheNewOne)
{
    setenv("TZ", "UTC", 1);
    tzset();
    // Damaged files last written at 09:30:00 on 2 March 2017, UTC; the saves come later.
    constexpr std::time_t kWritten = 1488447000;
    const std::string whole = [] {
        TempDir t;
        WriteSettings(t / "w.xml", 5);
        return ReadFile(t / "w.xml");
    }();
    struct Row {
        const char* what;
        std::string bytes;
        bool kept;
    };
    const Row rows[] = {
        {"whole", whole, false},
        {"cut short", whole.substr(0, whole.size() / 2), true},
        {"empty", "", true},
        {"not settings at all", std::string(300, '\x7f'), true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Globals keep;
        TempDir s;
        const std::string path = s / "Settings/Lumaro.xml";
        fs::create_directories(s / "Settings");
        std::ofstream(path, std::ios::binary) << r.bytes;
        fs::last_write_time(path,
                            fs::file_time_type::clock::from_sys(std::chrono::system_clock::from_time_t(kWritten)));
        COruApp app;
        app.m_clock = [] { return kStamp; };
        Oru::setFile = path;
        Oru::oruLevel = 0;
        Oru::userSet.clear();
        app.LoadStartSettings();

        Oru::imgInd = 77;
        std::vector<std::string> console;
        const Oru::ReportHook old = Oru::SetReportHook([&console](const Oru::Report& rep) {
            if (rep.kind == Oru::ReportKind::Console)
                console.push_back(rep.text);
        });
        EXPECT_EQ(app.Save(path, 1), 1);
        Oru::SetReportHook(old);
        const std::string kept = s / "Settings/Lumaro_damaged_20170302_093000.xml";
        EXPECT_EQ(COruApp::KeptName(path, kWritten), kept);
        EXPECT_EQ(fs::exists(kept), r.kept);
        const std::string backup = COruApp::BackupName(path, kStamp);
        if (r.kept) {
            EXPECT_EQ(ReadFile(kept), r.bytes) << "the damaged original, as it was";
            const bool named = std::any_of(console.begin(), console.end(), [&](const std::string& line) {
                return line.find(path) != std::string::npos && line.find(kept) != std::string::npos;
            });
            EXPECT_TRUE(named) << "the console names the file and where it went";
            EXPECT_FALSE(fs::exists(backup)) << "kept once, beside the new file";
        } else {
            EXPECT_EQ(ReadFile(backup), r.bytes);
        }
        Oru::imgInd = 0;
        EXPECT_EQ(app.Load(path), 1);
        EXPECT_EQ(Oru::imgInd, 77) << "the new file is whole";

        // Kept once: a later save replaces the new file as usual.
        const size_t files = std::distance(fs::directory_iterator(s / "Settings"), fs::directory_iterator());
        EXPECT_EQ(app.Save(path, 0), 1);
        EXPECT_EQ(std::distance(fs::directory_iterator(s / "Settings"), fs::directory_iterator()), ptrdiff_t(files));
    }
}

TEST(OruAppSettings, ADamagedFileThatIsNotTheSaveTargetIsLeftAlone)
{
    // At the engineering level the plain file is read when the engineering file is missing, and the
    // engineering file is the one written.
    Globals keep;
    TempDir s;
    COruApp app;
    app.m_clock = [] { return kStamp; };
    fs::create_directories(s / "Settings");
    std::ofstream(s / "Settings/Lumaro.xml", std::ios::binary) << "<?xml";
    Oru::setFile = s / "Settings/Lumaro.xml";
    Oru::oruLevel = 2;
    Oru::userSet.clear();
    app.LoadStartSettings();
    EXPECT_EQ(app.Save(Oru::setFile, 1), 1);
    EXPECT_EQ(ReadFile(s / "Settings/Lumaro.xml"), "<?xml");
    EXPECT_TRUE(fs::exists(s / "Settings/LumaroEng.xml"));
    EXPECT_EQ(std::distance(fs::directory_iterator(s / "Settings"), fs::directory_iterator()), 2);
}

TEST(OruAppSettings, ASettingsPathThatCannotBeWrittenSaysWhyAndLosesNothing)
{
    Globals keep;
    TempDir s;
    fs::create_directories(s / "Settings/Lumaro.xml");
    std::ofstream(s / "Settings/Lumaro.xml/mine.txt") << "kept";
    std::ofstream(s / "plain") << "a file where a folder would go";
    struct Row {
        const char* what;
        std::string path;
        const char* why; // part of the reason, empty when the path can be written
    };
    const Row rows[] = {
        {"a folder has the file's name", s / "Settings/Lumaro.xml", "folder"},
        {"a file has the folder's name", s / "plain/Settings/Lumaro.xml", "Not a directory"},
        {"a fresh folder", s / "fresh/Settings/Lumaro.xml", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const std::string why = COruApp::WriteProblem(r.path);
        if (!*r.why) {
            EXPECT_EQ(why, "");
            // The test leaves nothing behind.
            EXPECT_TRUE(fs::is_empty(fs::path(r.path).parent_path()));
            continue;
        }
        EXPECT_NE(why.find(r.why), std::string::npos) << why;
        COruApp app;
        app.m_clock = [] { return kStamp; };
        Watch w;
        EXPECT_EQ(app.Save(r.path, 1), 0);
        EXPECT_NE(std::find(w.alarms.begin(), w.alarms.end(), 91u), w.alarms.end());
        EXPECT_NE(app.SaveFault().find(r.path), std::string::npos) << app.SaveFault();
    }
    EXPECT_EQ(ReadFile(s / "Settings/Lumaro.xml/mine.txt"), "kept");
    EXPECT_EQ(ReadFile(s / "plain"), "a file where a folder would go");
    // Nothing half-written beside the folder that has the file's name.
    EXPECT_EQ(std::distance(fs::directory_iterator(s / "Settings"), fs::directory_iterator()), 1);
}

TEST(OruAppSettings, FailedSaveSaysSoAndKeepsTheOldFile)
{
    setenv("TZ", "UTC", 1);
    tzset();
    Globals keep;
    TempDir s;
    COruApp app;
    app.m_clock = [] { return kStamp; };
    const std::string path = s / "Settings/Lumaro.xml";
    WriteSettings(path, 7);
    const std::string before = ReadFile(path);

    {
        // The dated folder's name is taken by a file: the backup cannot be written, and the settings
        // themselves are still saved. The save succeeds, and says once which backup is missing and why,
        // under a code of its own, never that the settings were not saved.
        std::ofstream(s / "Settings/20180111") << "x";
        Watch w;
        Oru::imgInd = 8;
        EXPECT_EQ(app.Save(path, 1), 1);
        EXPECT_EQ(w.alarms, std::vector<uint32_t>{92u});
        ASSERT_EQ(w.alarmTexts.size(), 1u);
        EXPECT_EQ(w.alarmTexts[0], "the settings were saved to " + path +
                                       ", but the file they replaced was not backed up: cannot write settings backup " +
                                       (s / "Settings/20180111/Oru_140307.xml") + " (Not a directory)");
        EXPECT_TRUE(app.SaveFault().empty()) << app.SaveFault();
        EXPECT_NE(app.BackupFault().find(s / "Settings/20180111/Oru_140307.xml"), std::string::npos)
            << app.BackupFault();
        Oru::imgInd = 0;
        EXPECT_EQ(app.Load(path), 1);
        EXPECT_EQ(Oru::imgInd, 8);
        fs::remove(s / "Settings/20180111");
        std::ofstream(path, std::ios::binary | std::ios::trunc) << before;
    }
    if (geteuid() == 0)
        GTEST_SKIP() << "a read-only folder does not stop the superuser";
    fs::permissions(s.Dir() / "Settings", fs::perms::owner_read | fs::perms::owner_exec);
    Oru::imgInd = 99;
    Watch w;
    EXPECT_EQ(app.Save(path, 1), 0);
    EXPECT_NE(std::find(w.alarms.begin(), w.alarms.end(), 91u), w.alarms.end());
    EXPECT_EQ(ReadFile(path), before);
    // The file kept whole needs no backup: only what was not saved is said.
    EXPECT_TRUE(app.BackupFault().empty()) << app.BackupFault();
}

TEST(OruAppSettings, FactoryDefaultsStopsEverythingAndKeepsTheEngineeringTarget)
{
    Globals keep;
    TempDir s;
    Oru::projDir = s / "prog/";
    Oru::setFile = s / "Settings/LumaroEng.xml";
    WriteSettings(s / "prog/FactoryDefaults/Lumaro.xml", 3);
    WriteSettings(s / "prog/FactoryDefaults/LumaroEng.xml", 4);
    Oru::imgInd = 0;
    Watch w;
    COruApp app;
    app.m_factoryWaitMs = 0;
    app.FactoryDefaults();
    ASSERT_GE(w.infos.size(), 3u);
    EXPECT_EQ(w.infos[0], std::make_pair(ORUMSG_LOG, 0));
    EXPECT_EQ(w.infos[1], std::make_pair(ORUMSG_FREEZE, 0));
    EXPECT_EQ(w.infos[2], std::make_pair(ORUMSG_ONLINE, 0));
    EXPECT_EQ(Oru::imgInd, 3);
    EXPECT_EQ(fs::path(Oru::setFile).filename().string(), "LumaroEng.xml");

    Oru::setFile = "Lumaro.xml"; // no folder
    Watch w2;
    app.FactoryDefaults();
    ASSERT_EQ(w2.alarms.size(), 1u);
    EXPECT_EQ(w2.alarmTexts[0], "Settings file path error Lumaro.xml");
}

TEST(OruAppRegistry, MachineDataWelcomeOnceAndLevelCap)
{
    TempDir s;
    fs::create_directories(s.Dir() / "machine");
    fs::create_directories(s.Dir() / "user");
    setenv("LUMARO_MACHINE_CONFIG", (s / "machine").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (s / "user").c_str(), 1);
    std::ofstream(s / "machine/Test.ini") << "[Data]\nProject Dir=/srv/data\nWelcome Msg=Intro\nSerial=1234\n"
                                             "Serial=5678\nMax Level=2\n";
    {
        COruApp app;
        app.EnumRegData("Test");
        std::string v = "untouched";
        EXPECT_EQ(app.GetRegData("Welcome Msg", v), 1);
        EXPECT_EQ(v, "Intro");
        EXPECT_EQ(app.GetRegData("Serial", v), 1);
        EXPECT_EQ(v, "1234");
        v = "untouched";
        EXPECT_EQ(app.GetRegData("serial", v), 0);
        EXPECT_EQ(v, "untouched");
    }
    {
        // The second start finds the welcome emptied for this user.
        COruApp app;
        app.EnumRegData("Test");
        std::string v = "untouched";
        EXPECT_EQ(app.GetRegData("Welcome Msg", v), 1);
        EXPECT_EQ(v, "");
    }
    EXPECT_EQ(COruApp::MaxLevel("Test"), 2);
    // The user's own override cannot raise the cap.
    std::ofstream(s / "user/Varnoch/Test-machine.ini", std::ios::app) << "[Data]\nMax Level=9\n";
    EXPECT_EQ(COruApp::MaxLevel("Test"), 2);
    EXPECT_EQ(COruApp::MaxLevel("Absent"), 9);
    unsetenv("LUMARO_MACHINE_CONFIG");
    unsetenv("XDG_CONFIG_HOME");
}

// The second image of the restart test: reports its process id and arguments, and does not restart.
TEST(OruAppRestart, SecondImage)
{
    const char* out = getenv("LUMARO_RESTART_OUT");
    if (!out)
        GTEST_SKIP() << "runs only as the restarted image";
    std::ofstream(out) << getpid() << "\n" << ReadFile("/proc/self/cmdline");
}

TEST(OruAppRestart, AskedOnceRunsAgainInTheSameProcessWithTheSameArguments)
{
    TempDir s;
    const std::string out = s / "second.txt";
    const std::string exe = fs::read_symlink("/proc/self/exe").string();
    std::string a0 = exe, a1 = "--gtest_filter=OruAppRestart.SecondImage", a2 = "/el2";
    char* argv[] = {a0.data(), a1.data(), a2.data(), nullptr};

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Sys::SaveArgs(3, argv);
        Oru::oruRestart = 0;
        COruApp::RestartIfAsked(); // not asked: returns
        setenv("LUMARO_RESTART_OUT", out.c_str(), 1);
        Oru::oruRestart = 1;
        COruApp::RestartIfAsked();
        _exit(99);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::ifstream f(out);
    std::string pid;
    std::getline(f, pid);
    EXPECT_EQ(pid, std::to_string(child));
    std::string args((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_EQ(args, a0 + '\0' + a1 + '\0' + a2 + '\0');
}
