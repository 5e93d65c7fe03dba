// COruApp: start-up, main loop and end, livery, settings file and backup, machine data, command line, restart.
#include "app/application/OruApp.h"

#include "app/application/AppLoop.h"
#include "app/application/Splash.h"
#include "app/base/AppReportCodes.h"
#include "app/base/SharedBitmaps.h"
#include "app/workspace/Page.h"
#include "app/workspace/Wksp.h"
#include "core/controls/OruGfx.h"
#include "core/time/TmSync.h"
#include "platform/gui/EventPump.h"
#include "platform/gui/Placement.h"
#include "platform/gui/TopWnd.h"
#include "task/framework/TaskCtrls.h"

#include "core/base/LastingReport.h"
#include "core/base/Oru.h"
#include "core/base/OruMsg.h"
#include "core/base/OruReport.h"
#include "core/controls/OruWnd.h"
#include "core/display/ColTbl.h"
#include "core/display/Dsp.h"
#include "core/display/DspGrp.h"
#include "core/display/Pal.h"
#include "core/math/EUnits.h"
#include "core/report/MsgBox.h"
#include "core/report/OruInit.h"
#include "core/settings/ESet.h"
#include "data/SpdSnd.h"
#include "platform/gui/App.h"
#include "platform/gui/GdiObject.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Exec.h"
#include "platform/sys/Locale.h"
#include "platform/sys/Paths.h"
#include "platform/sys/SettingsStore.h"
#include "platform/sys/TextFile.h"
#include "sequencer/acq/Kel4Seq.h"
#include "task/framework/Task.h"
#include "vehicle/Vehicle.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <list>
#include <memory>
#include <tuple>

namespace {

const char* const kOptionsCol = "OruOptions";
const char* const kOptionsObj = "Options";
const char* const kDataSection = "Data";
const char* const kWelcome = "Welcome Msg";
const char* const kProjectDir = "Project Dir";
// A notice on the message bar, not a question.
constexpr int kOfflineNoticeFlags = MB_OK_BTN | MB_HOLD | MB_ICON_INFO;

std::string ReplaceAll(std::string s, const std::string& from, const std::string& to)
{
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

// The last separator of a path, "/" or "\\".
size_t LastSep(const std::string& path)
{
    return path.find_last_of("/\\");
}

// Where a file name's extension begins (its last full stop), else the end of the path.
size_t ExtensionAt(const std::string& path)
{
    const size_t dot = path.find_last_of('.');
    const size_t sep = LastSep(path);
    return dot != std::string::npos && (sep == std::string::npos || dot > sep + 1) ? dot : path.size();
}

// The path itself when nothing has its name, else the first free of "_1", "_2", ... before its
// extension: a copy kept for the operator never takes the place of an earlier one.
std::string FreeName(const std::string& path)
{
    const size_t cut = ExtensionAt(path);
    std::string name = path;
    for (int n = 1; Sys::Exists(name); ++n)
        name = path.substr(0, cut) + "_" + std::to_string(n) + path.substr(cut);
    return name;
}

std::string LastError()
{
    return Oru::ErrorString(uint32_t(errno));
}

// A dated settings backup found beside the settings file: where it is and what orders it (day folder
// and time from its name; within one second, when it was written, since a number freed by a removal is
// taken again).
struct DatedBackup {
    std::string day, time;
    std::filesystem::file_time_type written;
    int number = 0;
    std::filesystem::path path;
    bool operator<(const DatedBackup& o) const
    {
        return std::tie(day, time, written, number) < std::tie(o.day, o.time, o.written, o.number);
    }
};

bool AllDigits(const std::string& s, size_t n)
{
    return s.size() == n && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "Oru_HHMMSS.xml" or "Oru_HHMMSS_<n>.xml" in a folder named "YYYYMMDD": only the program's own
// backups are ever considered for removal.
bool ParseBackup(const std::filesystem::path& file, const std::string& day, DatedBackup& out)
{
    const std::string name = file.filename().string();
    const std::string prefix = "Oru_", ext = ".xml";
    if (name.size() < prefix.size() + 6 + ext.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - ext.size(), ext.size(), ext) != 0)
        return false;
    const std::string stem = name.substr(prefix.size(), name.size() - prefix.size() - ext.size());
    const std::string time = stem.substr(0, 6);
    if (!AllDigits(time, 6))
        return false;
    int number = 0;
    if (stem.size() > 6) {
        const std::string rest = stem.substr(7);
        if (stem[6] != '_' || rest.empty() || rest.size() > 6 || !AllDigits(rest, rest.size()))
            return false;
        number = std::stoi(rest);
    }
    std::error_code ec;
    const auto written = std::filesystem::last_write_time(file, ec);
    out = DatedBackup{day, time, ec ? std::filesystem::file_time_type::min() : written, number, file};
    return true;
}

// The time a file was last written, or fallback when it cannot be read.
std::time_t FileTime(const std::string& path, std::time_t fallback)
{
    std::error_code ec;
    const auto written = std::filesystem::last_write_time(path, ec);
    if (ec)
        return fallback;
    using std::chrono::system_clock;
    return system_clock::to_time_t(
        std::chrono::time_point_cast<system_clock::duration>(std::chrono::file_clock::to_sys(written)));
}

} // namespace

COruApp::WriteFault COruApp::Fault(const char* what, const std::string& path, const std::string& why)
{
    return {Oru::Format("%s %s (%s)", what, path.c_str(), why.c_str()),
            Oru::Format("%s %s", what, Sys::FileName(path).c_str()), why, Sys::FolderOf(path)};
}

void COruApp::InitLivery(short)
{
    Gui::SetAppIcon(CSharedBitmaps::kIconApp);
    CSharedBitmaps::Load(CSharedBitmaps::s_logo, CSharedBitmaps::kBmpLogo);
    CSharedBitmaps::Load(CSharedBitmaps::s_splash, CSharedBitmaps::kBmpSplash);
    CSharedBitmaps::Load(CSharedBitmaps::s_status, CSharedBitmaps::kBmpStatus);
}

namespace {
COruApp* s_theApp = nullptr;
const char* const kProfileOptions = "Options";
const char* const kProfileMode = "Mode";
const char* const kProfileWorkspace = "Workspace";
const char* const kProfilePlacement = "WP";
} // namespace

COruApp::COruApp() : m_clock([] { return std::time(nullptr); })
{
    s_theApp = this;
}

COruApp::~COruApp()
{
    // A run that never got to its end (a test that stopped early) frees its workspace and vehicles here, in
    // the order the end would.
    FreeWorkspace();
    if (s_theApp == this)
        s_theApp = nullptr;
}

COruApp* COruApp::TheApp()
{
    return s_theApp;
}

std::string COruApp::AppName()
{
    const std::vector<std::string>& args = Sys::SavedArgs();
    if (args.empty())
        return "Lumaro";
    const std::string& path = args[0];
    const size_t sep = path.find_last_of('/');
    return sep == std::string::npos ? path : path.substr(sep + 1);
}

std::string COruApp::BuildVersion()
{
    return Oru::Format("%d.%02d.%02d.%02d", LUMARO_VERSION_MAJOR, LUMARO_VERSION_MINOR, LUMARO_VERSION_PATCH, 0);
}

void COruApp::BuildWorkspace(CWksp*) {}

void COruApp::PostLoadSettings(CWksp&) {}

void COruApp::ParseOptions()
{
    // A copy: a window's options may make further windows, which the second pass then sees too.
    const std::list<COruWnd*> wnds = COruWnd::s_wnds;
    for (COruWnd* w : wnds)
        w->ParseOptions(w->m_options, 1);
    for (COruWnd* w : std::list<COruWnd*>(COruWnd::s_wnds))
        w->ParseOptions(w->m_options, 0);
}

void COruApp::SetupCtrls()
{
    for (COruWnd* w : std::list<COruWnd*>(COruWnd::s_wnds))
        w->SetupCtrls();
}

bool COruApp::InitInstance()
{
    // A termination signal closes as the close button does (settings saved, threads stopped), past any
    // modal box left open, since a service stop has nobody to answer it; one that comes before the frame
    // exists closes it as soon as it does. A second signal during the close ends the process.
    m_closeAsked = false;
    m_signalled = false;
    Gui::OnTerminationSignal([this](int) {
        m_signalled = true;
        // The box that says the settings were not saved waits for nobody now.
        if (m_unsavedBox && CEMsgBoxModal::s_current)
            CEMsgBoxModal::s_current->OnCommand(MB_ANSWER_OK);
        if (CWnd* frame = Gui::GetMainWnd())
            Gui::PostCloseOverModal(frame);
        else
            m_closeAsked = true;
    });
    const std::string app = AppName();
    CSettingsStore user(CSettingsStore::Scope::User, app);
    Oru::oruMode = OruMode(user.GetInt(kProfileOptions, kProfileMode, int(OruMode::kImaging)));

    const std::vector<std::string>& argv = Sys::SavedArgs();
    ReadCommandLine(argv.empty() ? argv : std::vector<std::string>(argv.begin() + 1, argv.end()), app);

    CSharedBitmaps::LoadFramework(m_livery);
    TaskCtrls::Init();
    InitLivery(m_livery);
    // The shared brushes and fonts exist from here: the splash and the message bar are drawn with them.
    Oru::Init();

    // Start-up pumps no events, so the splash paints itself at once; the application keeps no pointer
    // to it beyond start-up (it deletes itself at its first tick).
    auto* splash = new CESplash;
    if (!splash->Show()) {
        delete splash;
        splash = nullptr;
    }
    Oru::appVer = BuildVersion();
    TmSync::Init();

    CWksp* wksp = Wksp();
    if (!wksp)
        return false;
    BuildWorkspace(wksp);
    // Only now has every part of the program said which switches it knows.
    m_cmdLine.ReportUnknown();
    ParseOptions();
    SetupCtrls();
    HoldDataFolder();
    LoadStartSettings();
    HoldSettingsFile();
    CheckSettingsWritable();
    PostLoadSettings(*wksp);
    COruWnd::InfoMsg(ORUMSG_APP_STARTED, nullptr);

    if (!wksp->CreateFrame(Oru::appTitle.c_str()))
        return false;
    Gui::SetMainWnd(wksp);
    if (CPage* page = wksp->m_dsp.CurrentPage())
        page->OpenPage();
    ApplyPlacement(*wksp);
    if (m_closeAsked)
        Gui::PostClose(wksp);

    std::string welcome;
    if (GetRegData(kWelcome, welcome) && !welcome.empty())
        Oru::SpawnHelpTopic(welcome);
    if (splash)
        splash->SetTimer(CESplash::kTimer, CESplash::kTimerMs);
    return true;
}

void COruApp::ApplyPlacement(CWksp& wksp)
{
    CSettingsStore user(CSettingsStore::Scope::User, AppName());
    std::vector<uint8_t> bytes;
    WINDOWPLACEMENT pl;
    bool placed = false;
    if (user.GetBinary(kProfileWorkspace, kProfilePlacement, bytes) && WINDOWPLACEMENT::FromBytes(bytes, pl)) {
        // A maximised frame keeps no border; a restored one can be sized by its edges.
        if (pl.showCmd == SW_SHOWMAXIMIZED)
            wksp.ModifyStyle(WS_THICKFRAME, 0);
        placed = Gui::SetWindowPlacement(&wksp, pl);
    }
    if (!placed) {
        wksp.ModifyStyle(WS_THICKFRAME, 0);
        wksp.ShowWindow(SW_SHOWMAXIMIZED);
    }
    wksp.UpdateWindow();
}

void COruApp::SaveProfile()
{
    CSettingsStore user(CSettingsStore::Scope::User, AppName());
    WINDOWPLACEMENT pl;
    if (CWnd* frame = Gui::GetMainWnd(); frame && Gui::GetWindowPlacement(frame, pl))
        user.SetBinary(kProfileWorkspace, kProfilePlacement, pl.ToBytes());
    user.SetInt(kProfileOptions, kProfileMode, int(Oru::oruMode));
}

int COruApp::Run()
{
    std::unique_ptr<CLoopIo> io = CLoopIo::Real();
    COruLoop loop(*io);
    return ExitInstance(loop.Run());
}

int COruApp::ExitInstance(int code)
{
    return code;
}

int COruApp::Main(int argc, char** argv)
{
    Sys::SaveArgs(argc, argv);
    int code = 1;
    {
        Gui::App gui(argc, argv);
        COruApp* app = TheApp();
        if (!app)
            return 1;
        code = app->InitInstance() ? app->Run() : 1;
        if (!app->SaveFault().empty())
            code = app->ReportUnsaved(code);
        else if (!app->BackupFault().empty())
            app->ReportNoBackup();
        // The workspace's windows stop their threads and close their sockets and ports as they go,
        // which a restart needs before the new image binds them again.
        app->FreeWorkspace();
        // The close stopped the clock thread; a start-up that failed half way did not.
        TmSync::Exit();
    }
    RestartIfAsked();
    return code;
}

void COruApp::LoadSet(CESet& set)
{
    if (CESetCol* col = set.GetCol(kOptionsCol)) {
        if (CESetObj* obj = col->GetObj(kOptionsObj)) {
            unsigned long flags = Oru::options;
            obj->Item("Flags", flags);
            Oru::options = uint32_t(flags);
            obj->Item("ImgInd", Oru::imgInd);
            obj->Item("UnitsSystem", EUnits::system);
            obj->Item("BackupsKept", m_backupsKept);
        }
        CDsp::GlobalSettings(*col);
    }
    COruWnd::LoadSet(set);
    CVehicle::LoadSet(set, 0);
    CTask::LoadSet(set, 0);
    CPal::LoadSet(set, 0);
    CSpdSnd::LoadSet(set, 0);
    if (CDsp::s_pDspGrp)
        CDsp::s_pDspGrp->LoadSet(set);
    // The frame last: its pages and areas must all exist before it selects among them.
    LoadWkspSet(set);
    COruWnd::InfoMsg(ORUMSG_UNITS, &EUnits::system);
}

void COruApp::OnUnits()
{
    COruWnd::InfoMsg(ORUMSG_UNITS, &EUnits::system);
    COruWnd::UpdateAllWnds();
}

void COruApp::SaveSet(CESet& set)
{
    CESetCol* col = set.AddCol(kOptionsCol);
    CESetObj* obj = col->AddObj(kOptionsObj, "No Data");
    unsigned long flags = Oru::options;
    obj->Item("Flags", flags);
    obj->Item("ImgInd", Oru::imgInd);
    obj->Item("UnitsSystem", EUnits::system);
    obj->Item("BackupsKept", m_backupsKept);
    CDsp::GlobalSettings(*col);
    COruWnd::SaveSet(set);
    CVehicle::SaveSet(set);
    CTask::SaveSet(set);
    CPal::SaveSet(set);
    CSpdSnd::SaveSet(set);
    if (CDsp::s_pDspGrp)
        CDsp::s_pDspGrp->SaveSet(set);
    SaveWkspSet(set);
    SaveProfile();
}

int COruApp::Load(const std::string& path)
{
    auto loaded = std::make_unique<CESet>(0);
    CESet& set = *loaded;
    const bool read = set.Load(path) != 0;
    if (!read)
        Oru::Alarm(AppAlarm::kSettingsLoad, 1, "Application <Load>: Cannot open settings file %s", path.c_str());
    // What the operator last saved may still be worth mending by hand: the save at close puts the new
    // settings beside it, not over it.
    if ((!read && Sys::IsRegularFile(path)) || !set.Damage().empty()) {
        if (std::find(m_damaged.begin(), m_damaged.end(), path) == m_damaged.end())
            m_damaged.push_back(path);
        Oru::Console(0, "Settings file %s is kept as it is beside the next save", path.c_str());
        SayDamaged(path, read ? set.Damage() : "it cannot be read: " + LastError());
    }
    if (!read)
        return 0;
    LoadSet(set);
    // Only applying the tree finds what its readers refused or held to their ranges.
    if (!set.Replaced().empty()) {
        if (std::find(m_damaged.begin(), m_damaged.end(), path) == m_damaged.end())
            m_damaged.push_back(path);
        SayReplaced(path, set.Replaced());
    }
    m_loaded = std::move(loaded);
    COruWnd::InfoMsg(ORUMSG_SETTINGS_LOADED, nullptr);
    return 1;
}

void COruApp::SayReplaced(const std::string& path, const std::vector<std::string>& replaced)
{
    const size_t n = replaced.size();
    std::fprintf(stderr,
                 "%s: the settings file %s holds %zu value%s not taken as written: each is at its default or held "
                 "to its range\n",
                 AppName().c_str(), path.c_str(), n, n == 1 ? "" : "s");
    for (const std::string& r : replaced) {
        std::fprintf(stderr, "%s:   %s\n", AppName().c_str(), r.c_str());
        Oru::Console(0, "Settings file %s: %s", path.c_str(), r.c_str());
    }
    Oru::Console(0, "Settings file %s is kept as it is beside the next save", path.c_str());
    Oru::MsgBox(MB_OK_BTN | MB_HOLD | MB_ICON_WARNING,
                "The settings file %s holds %zu value%s not taken as written,\nfirst %s:\neach is at its default or "
                "held to its range;\nthe file is kept beside the next save.",
                Sys::FileName(path).c_str(), n, n == 1 ? "" : "s", replaced.front().c_str());
}

void COruApp::SayDamaged(const std::string& path, const std::string& why)
{
    // At every user level: the console that also says it is on the pages of the higher levels only, and
    // an operator who is not told takes the defaults for the settings of the last session.
    std::fprintf(stderr, "%s: the settings file %s is damaged (%s): what it lost is at its defaults\n",
                 AppName().c_str(), path.c_str(), why.c_str());
    Oru::MsgBox(MB_OK_BTN | MB_HOLD | MB_ICON_WARNING,
                "The settings file %s is damaged\n(%s):\nwhat it lost is at its defaults;\nthe file is kept beside the "
                "next save.",
                Sys::FileName(path).c_str(), why.c_str());
}

int COruApp::Save(const std::string& path, int backup)
{
    if (m_settingsReadOnly) {
        Oru::Console(0, "Settings not saved to %s: %s", path.c_str(), m_readOnlyWhy.c_str());
        return 0;
    }
    // A save that fails must say so: the operator would otherwise lose the session's settings.
    WriteFault backupFault;
    m_saveFault = WriteSettings(path, backup, backupFault);
    if (!m_saveFault.text.empty()) {
        // The file it would have replaced is still whole: a backup of it that failed as well lost nothing.
        m_backupFault = WriteFault();
        Oru::Alarm(AppAlarm::kSettingsSave, 1, "Application <Save>: Cannot write %s", m_saveFault.text.c_str());
        return 0;
    }
    m_backupFault = backupFault;
    if (!m_backupFault.text.empty())
        SayNoBackup(path);
    return 1;
}

void COruApp::SayNoBackup(const std::string& path)
{
    Oru::Lasting(AppAlarm::kSettingsBackup, 1,
                 Oru::Format("the settings were saved to %s, but the file they replaced was not backed up: "
                             "cannot write %s",
                             path.c_str(), m_backupFault.text.c_str()));
}

COruApp::WriteFault COruApp::WriteSettings(const std::string& path, int backup, WriteFault& backupFault)
{
    // The tree first: filling it also writes the user's profile, which lives elsewhere.
    CESet set(1);
    SaveSet(set);
    // What this run made nothing of (the instruments of an online start, in an offline one) goes back as read.
    if (m_loaded)
        set.KeepUnmade(*m_loaded);
    if (!Sys::CreateParentDirs(path))
        return Fault("settings file", path, "its folder cannot be made: " + LastError());
    const std::string kept = KeepDamaged(path);
    // The backup is of the file the save replaces; a damaged one has just been set aside instead.
    std::string copy;
    if (backup && Sys::IsRegularFile(path))
        backupFault = CopyToBackup(path, copy);
    if (!copy.empty())
        PruneBackups(path, copy);
    if (!set.Save(path)) {
        const std::string why = LastError();
        // The run ends as it began: the damaged file back in its place, to be kept by a later save.
        std::error_code ec;
        if (!kept.empty() && (std::filesystem::rename(kept, path, ec), !ec))
            m_damaged.push_back(path);
        return Fault("settings file", path, why);
    }
    return WriteFault();
}

std::string COruApp::KeepDamaged(const std::string& path)
{
    const auto damaged = std::find(m_damaged.begin(), m_damaged.end(), path);
    if (damaged == m_damaged.end() || !Sys::IsRegularFile(path))
        return std::string();
    const std::string kept = FreeName(KeptName(path, FileTime(path, m_clock())));
    std::error_code ec;
    std::filesystem::rename(path, kept, ec);
    if (ec) {
        Oru::Console(0, "Settings file %s is damaged and cannot be renamed to %s (%s)", path.c_str(), kept.c_str(),
                     ec.message().c_str());
        return std::string();
    }
    m_damaged.erase(damaged);
    Oru::Console(0, "Settings file %s was damaged: kept as %s", path.c_str(), kept.c_str());
    return kept;
}

COruApp::WriteFault COruApp::CopyToBackup(const std::string& path, std::string& written)
{
    const std::string copy = FreeName(BackupName(path, m_clock()));
    std::string bytes;
    if (!Sys::ReadFileBytes(path, bytes))
        return Fault("settings backup", copy, "the settings file cannot be read: " + LastError());
    const std::string day = Sys::FolderOf(copy);
    const bool dayExisted = Sys::IsDir(day);
    if (!Sys::CreateParentDirs(copy) || !Sys::WriteFileAtomic(copy, bytes)) {
        const std::string why = LastError();
        // A day folder made for this copy alone goes with it (a full disk has room for the folder, not the copy).
        if (!dayExisted)
            Sys::RemoveDir(day);
        return Fault("settings backup", copy, why);
    }
    written = copy;
    return WriteFault();
}

void COruApp::PruneBackups(const std::string& path, const std::string& written)
{
    if (m_backupsKept <= 0)
        return;
    namespace fs = std::filesystem;
    const size_t sep = LastSep(path);
    const fs::path folder = sep == std::string::npos ? fs::path(".") : fs::path(path.substr(0, sep + 1));
    std::vector<DatedBackup> found;
    std::error_code ec;
    for (fs::directory_iterator d(folder, ec), end; !ec && d != end; d.increment(ec)) {
        const std::string day = d->path().filename().string();
        std::error_code dirEc;
        if (!AllDigits(day, 8) || !d->is_directory(dirEc))
            continue;
        std::error_code fileEc;
        for (fs::directory_iterator f(d->path(), fileEc), fend; !fileEc && f != fend; f.increment(fileEc)) {
            DatedBackup b;
            std::error_code regEc;
            if (f->is_regular_file(regEc) && ParseBackup(f->path(), day, b))
                found.push_back(std::move(b));
        }
    }
    // The copy just made is one of those kept whatever its name says (a clock set back); the newest
    // of the others make up the rest.
    const fs::path justMade = fs::path(written).lexically_normal();
    std::erase_if(found, [&](const DatedBackup& b) { return b.path.lexically_normal() == justMade; });
    const size_t others = size_t(m_backupsKept - 1);
    if (found.size() <= others)
        return;
    std::sort(found.begin(), found.end());
    for (size_t i = 0; i < found.size() - others; ++i) {
        const fs::path& old = found[i].path;
        std::error_code rmEc;
        if (!fs::remove(old, rmEc) && rmEc) {
            Oru::Console(0, "Settings backup %s cannot be removed (%s)", old.string().c_str(), rmEc.message().c_str());
            continue;
        }
        // A day whose last backup went leaves no empty folder behind; one that holds anything else stays.
        std::error_code dirEc;
        fs::remove(old.parent_path(), dirEc);
    }
}

std::string COruApp::WriteProblem(const std::string& path)
{
    if (Sys::IsDir(path))
        return "a folder has its name";
    if (!Sys::CreateParentDirs(path))
        return "its folder cannot be made: " + LastError();
    if (!Sys::CanMakeFileIn(Sys::FolderOf(path)))
        return LastError();
    return std::string();
}

void COruApp::HoldDataFolder()
{
    if (m_dataLock.Held())
        return;
    const std::string& folder = Oru::dataDir;
    const CDataFolderLock::Taken taken = m_dataLock.Take(folder);
    if (taken == CDataFolderLock::Taken::kByAnother)
        SayReadOnly(Oru::Format("another instance uses the data folder %s", folder.c_str()),
                    Oru::Format("Another instance uses the data folder\n%s:", folder.c_str()));
    else if (taken == CDataFolderLock::Taken::kFailed)
        SayNoLock("data folder", folder, folder, m_dataLock.Why());
    else if (taken == CDataFolderLock::Taken::kUnguarded)
        SayUnguarded("data folder", folder, m_dataLock.Why());
}

void COruApp::HoldSettingsFile()
{
    // Read-only already (said for the data folder), or held since a start before.
    if (m_settingsReadOnly || m_setLock.Held())
        return;
    const std::string& file = Oru::setFile;
    Sys::CreateParentDirs(file);
    if (m_setLock.Take(file))
        return;
    const int err = errno;
    if (err == EWOULDBLOCK)
        SayReadOnly(Oru::Format("another instance uses the settings file %s", file.c_str()),
                    Oru::Format("Another instance uses the settings file\n%s:", file.c_str()));
    else if (LockUnsupported(err))
        SayUnguarded("settings file", file, LockFailure(err));
    else
        SayNoLock("settings file", file, Sys::NameLock::LockPath(file), LockFailure(err));
}

void COruApp::SayUnguarded(const char* what, const std::string& path, const std::string& why)
{
    // The data folder and the settings file in it are usually on one file system: one word covers both.
    if (std::exchange(m_unguardedSaid, true))
        return;
    Oru::Lasting(AppAlarm::kInstancesUnguarded, 1,
                 Oru::Format("Application <Start>: the %s %s is on a file system that locks no files (%s): "
                             "the settings are saved, but a second instance there is not kept from saving "
                             "over them",
                             what, path.c_str(), why.c_str()));
}

void COruApp::SayNoLock(const char* what, const std::string& path, const std::string& lock, const std::string& why)
{
    // Settings that cannot be written at all are said as such by the check that follows, once, with their
    // own reason: a folder that cannot be made or written refuses the lock as well.
    if (!WriteProblem(Oru::setFile).empty())
        return;
    // Without the lock a second instance would not know of this one, and the later close would win.
    const std::string where = lock == path ? why : lock + ": " + why;
    const std::string shortWhere = lock == path ? why : Sys::FileName(lock) + ": " + why;
    SayReadOnly(Oru::Format("the %s %s cannot be locked (%s)", what, path.c_str(), where.c_str()),
                Oru::Format("Cannot lock the %s\n%s\n(%s):", what, path.c_str(), shortWhere.c_str()));
}

void COruApp::SayReadOnly(const std::string& why, const std::string& barHead)
{
    m_settingsReadOnly = true;
    m_readOnlyWhy = why;
    std::string alarm = why;
    alarm[0] = char(std::toupper(static_cast<unsigned char>(alarm[0])));
    Oru::Alarm(AppAlarm::kSettingsSave, 1, "Application <Start>: %s: settings read-only", alarm.c_str());
    std::fprintf(stderr, "%s: %s: the settings are read-only in this one and are not saved at close\n",
                 AppName().c_str(), why.c_str());
    // This message takes the bar from the offline one said before it: it tells of that too.
    const CKel4Seq* seq = CKel4Seq::Current();
    const char* offline =
        seq && seq->NetworkRefused() ? "\nIt runs offline too: the sonar ports could not be opened." : "";
    Oru::MsgBox(MB_OK_BTN | MB_HOLD | MB_ICON_WARNING,
                "%s\nthe settings are read-only here and are not saved at close.%s", barHead.c_str(), offline);
}

void COruApp::CheckSettingsWritable()
{
    // Read-only settings have been said already; this run writes none.
    if (m_settingsReadOnly)
        return;
    const std::string why = WriteProblem(Oru::setFile);
    if (why.empty())
        return;
    const char* file = Oru::setFile.c_str();
    Oru::Alarm(AppAlarm::kSettingsSave, 1, "Application <Start>: Cannot write settings file %s (%s)", file,
               why.c_str());
    std::fprintf(stderr, "%s: the settings cannot be saved to %s (%s): what changes in this run is lost at close\n",
                 AppName().c_str(), file, why.c_str());
    Oru::MsgBox(MB_OK_BTN | MB_HOLD | MB_ICON_WARNING,
                "The settings cannot be saved to\n%s\n(%s):\nwhat changes in this run is lost at close.", file,
                why.c_str());
}

int COruApp::ReportUnsaved(int code)
{
    std::fprintf(stderr, "%s: the settings were not saved: cannot write %s\n", AppName().c_str(),
                 m_saveFault.text.c_str());
    CloseBox(MB_ICON_STOP, "The settings were not saved:", m_saveFault);
    return code ? code : 1;
}

void COruApp::ReportNoBackup()
{
    CloseBox(MB_ICON_WARNING, "The settings were saved; the old file was not backed up:", m_backupFault);
}

void COruApp::CloseBox(int icon, const char* first, const WriteFault& fault)
{
    // A box waits for its answer: only a person who closed the program is there to give it.
    if (m_signalled || HasSwitch("seconds"))
        return;
    m_unsavedBox = true;
    // The file's name and the reason on lines of their own: the box's lines are short, and a long
    // folder cut at the edge must not take the name and the reason with it.
    Oru::MsgBox(MB_MODAL | MB_OK_BTN | icon, "%s\ncannot write the %s\n(%s)\nin %s", first, fault.file.c_str(),
                fault.why.c_str(), fault.folder.c_str());
    m_unsavedBox = false;
}

std::string COruApp::BackupName(const std::string& path, std::time_t when)
{
    const std::string stamp = Sys::FormatLocalC("%Y%m%d/Oru_%H%M%S", int64_t(when));
    const size_t sep = LastSep(path);
    const std::string folder = sep == std::string::npos ? std::string() : path.substr(0, sep + 1);
    return folder + stamp + ".xml";
}

std::string COruApp::KeptName(const std::string& path, std::time_t when)
{
    const size_t cut = ExtensionAt(path);
    return path.substr(0, cut) + Sys::FormatLocalC("_damaged_%Y%m%d_%H%M%S", int64_t(when)) + path.substr(cut);
}

std::string COruApp::EngName(const std::string& path)
{
    return ReplaceAll(path, ".xml", "Eng.xml");
}

std::string COruApp::PlainName(const std::string& path)
{
    return ReplaceAll(path, "Eng.xml", ".xml");
}

void COruApp::LoadStartSettings()
{
    if (Oru::oruLevel >= 2 && Oru::userSet.empty()) {
        const std::string eng = EngName(Oru::setFile);
        if (!Load(eng))
            Load(Oru::setFile);
        Oru::setFile = eng;
        return;
    }
    if (Load(Oru::setFile))
        return;
    const size_t sep = LastSep(Oru::setFile);
    if (sep != std::string::npos && sep > 0)
        Load(Oru::projDir + "FactoryDefaults/" + Oru::setFile.substr(sep + 1));
}

void COruApp::FactoryDefaults()
{
    // These three carry their value in the payload itself: a pointer to a 0 would be heard as "on"
    // and start a recording, freeze the picture and go online.
    void* const off = nullptr;
    COruWnd::InfoMsg(ORUMSG_LOG, off);
    COruWnd::InfoMsg(ORUMSG_FREEZE, off);
    COruWnd::InfoMsg(ORUMSG_ONLINE, off);
    Sys::SleepMs(uint32_t(m_factoryWaitMs));
    // A reset starts from nothing: no setting of the user's file goes on to the next save unless the factory
    // file has it too.
    m_loaded.reset();
    const std::string name = PlainName(Oru::setFile);
    const size_t sep = LastSep(name);
    if (sep == std::string::npos || sep == 0) {
        Oru::Alarm(AppAlarm::kGeneral, 1, "Settings file path error %s", name.c_str());
        return;
    }
    Load(Oru::projDir + "FactoryDefaults/" + name.substr(sep + 1));
}

void COruApp::EnumRegData(const std::string& appName)
{
    CSettingsStore machine(CSettingsStore::Scope::Machine, appName);
    for (const auto& [name, value] : machine.Values(kDataSection)) {
        // "Project Dir" names the data folder, which the folder helpers already take from here; no
        // value a user can write may move the program folder.
        if (name == kProjectDir && !value.empty())
            Oru::Console(0, "Project Directory: %s", value.c_str());
        if (name == kWelcome && !value.empty())
            machine.SetString(kDataSection, kWelcome, std::string());
        m_regData.emplace_back(name, value);
        Oru::Console(0, "Data record, key = %s, Data = %s", name.c_str(), value.c_str());
    }
    // The program's colour tables, whatever the machine data holds: palettes find theirs by name.
    CColTbl::EnumColTbls(Oru::projDir + "Palettes/");
}

int COruApp::MaxLevel(const std::string& appName)
{
    std::string v;
    CSettingsStore machine(CSettingsStore::Scope::Machine, appName);
    if (!machine.GetMachineOnly(kDataSection, "Max Level", v) || v.size() != 1 || v[0] < '0' || v[0] > '9')
        return 9;
    return v[0] - '0';
}

void COruApp::ReadCommandLine(const std::vector<std::string>& args, const std::string& appName)
{
    m_cmdLine.Parse(args);
    m_livery = short(m_cmdLine.Apply(
        MaxLevel(appName), [](const std::string& text) { Oru::MsgBox(kOfflineNoticeFlags, "%s", text.c_str()); }));
}

void COruApp::RestartIfAsked()
{
    if (!Oru::oruRestart || Sys::SavedArgs().empty())
        return;
    Sys::ReExec(Sys::SavedArgs());
    const int err = errno;
    std::fprintf(stderr, "%s: cannot start again: %s\n", Sys::SavedArgs()[0].c_str(),
                 Oru::ErrorString(uint32_t(err)).c_str());
    std::exit(1);
}

int COruApp::GetRegData(const std::string& name, std::string& out) const
{
    for (const auto& [key, value] : m_regData)
        if (key == name) {
            out = value;
            return 1;
        }
    return 0;
}
