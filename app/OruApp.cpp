/*
 * Keeps the application's process-wide state in step with what is stored: it loads and saves the
 * settings, fills the shared bitmaps, applies the command line and starts the process again on
 * request. LoadSet and SaveSet walk the same parts in the same order over one CESet. Start-up and
 * factory reset both go through Load and may read from the FactoryDefaults folder under the
 * project folder. GetRegData answers from the records EnumRegData has gathered, so that must run
 * first.
 */
#include "app/OruApp.h"

#include "core/base/Oru.h"
#include "core/base/OruMsg.h"
#include "core/controls/OruWnd.h"
#include "core/display/Dsp.h"
#include "core/display/DspGrp.h"
#include "core/display/Pal.h"
#include "core/math/EUnits.h"
#include "core/report/MsgBox.h"
#include "core/report/OruReport.h"
#include "core/settings/ESet.h"
#include "data/SpdSnd.h"
#include "platform/gui/App.h"
#include "platform/gui/GdiObject.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Exec.h"
#include "platform/sys/Paths.h"
#include "platform/sys/SettingsStore.h"
#include "task/Task.h"
#include "vehicle/Vehicle.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

namespace {

const char* const kOptionsCol = "OruOptions";
const char* const kOptionsObj = "Options";
const char* const kDataSection = "Data";
const char* const kWelcome = "Welcome Msg";
const char* const kProjectDir = "Project Dir";
// A notice on the message bar, not a question.
constexpr int kOfflineNoticeFlags = 0x14;

// The search resumes behind the inserted text, so a replacement that contains the pattern is not
// matched again: ".xml" to "Eng.xml" on "Oru.xml" matches at 3 and goes on from 10. Resuming at
// the match would never end. The pattern must not be empty.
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

// The bitmaps selected into the shared DCs, one per DC: defined before the DCs so they outlive them at exit.
std::map<const CDC*, std::unique_ptr<CBitmap>>& SharedBitmaps()
{
    static std::map<const CDC*, std::unique_ptr<CBitmap>> bitmaps;
    return bitmaps;
}
// Calling the function here constructs its static map during start-up, ahead of the DCs defined
// further down; destruction runs in reverse, so the DCs go first.
const bool s_sharedBitmapsFirst = (SharedBitmaps(), true);

} // namespace

CDC COruApp::s_logo, COruApp::s_splash, COruApp::s_status, COruApp::s_varnoch, COruApp::s_grad4, COruApp::s_grad6,
    COruApp::s_tabOn, COruApp::s_tabOff, COruApp::s_tabHigh, COruApp::s_tilAvi, COruApp::s_logoAvi;

void COruApp::LoadSharedBitmap(CDC& dc, uint32_t id)
{
    std::unique_ptr<CBitmap>& bmp = SharedBitmaps()[&dc];
    // The DC goes before its old bitmap: the assignment below destroys that bitmap, which must not
    // still be selected when a slot is loaded a second time.
    dc.DeleteDC();
    bmp = std::make_unique<CBitmap>();
    if (!dc.CreateCompatibleDC(nullptr))
        return;
    if (bmp->LoadBitmap(id))
        dc.SelectObject(bmp.get());
    else
        Oru::Console(1, "Interface bitmap %u is missing", id);
}

void COruApp::LoadFrameworkBitmaps(short livery)
{
    // The livery changes only the bitmap behind s_logoAvi; the other DCs get the same one in both
    // cases.
    const std::pair<CDC*, uint32_t> shared[] = {
        {&s_varnoch, kBmpVarnoch}, {&s_grad4, kBmpGrad4},     {&s_grad6, kBmpGrad6},
        {&s_tabOn, kBmpTabOn},     {&s_tabOff, kBmpTabOff},   {&s_tabHigh, kBmpTabHigh},
        {&s_tilAvi, kBmpTilAvi},   {&s_logoAvi, livery == 1 ? kBmpLogoAviEdition : kBmpLogoAvi},
    };
    for (const auto& [dc, id] : shared)
        LoadSharedBitmap(*dc, id);
}

void COruApp::InitLivery(short)
{
    Gui::SetAppIcon(kIconApp);
    LoadSharedBitmap(s_logo, kBmpLogo);
    LoadSharedBitmap(s_splash, kBmpSplash);
    LoadSharedBitmap(s_status, kBmpStatus);
}

// The clock is a replaceable member; Save takes the time stamp of its backup from it.
COruApp::COruApp() : m_clock([] { return std::time(nullptr); }) {}

COruApp::~COruApp() = default;

void COruApp::LoadSet(CESet& set)
{
    // A set without this collection or object leaves these values as they are, and the loading of
    // the other parts still goes on.
    if (CESetCol* col = set.GetCol(kOptionsCol)) {
        if (CESetObj* obj = col->GetObj(kOptionsObj)) {
            unsigned long flags = Oru::options;
            obj->Item("Flags", flags);
            Oru::options = uint32_t(flags);
            obj->Item("ImgInd", Oru::imgInd);
            obj->Item("UnitsSystem", EUnits::system);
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
    // Sent after everything is loaded, so receivers are told of the final units system, even when
    // the set held none.
    COruWnd::InfoMsg(ORUMSG_UNITS, &EUnits::system);
}

void COruApp::SaveSet(CESet& set)
{
    CESetCol* col = set.AddCol(kOptionsCol);
    CESetObj* obj = col->AddObj(kOptionsObj, "No Data");
    unsigned long flags = Oru::options;
    obj->Item("Flags", flags);
    obj->Item("ImgInd", Oru::imgInd);
    obj->Item("UnitsSystem", EUnits::system);
    CDsp::GlobalSettings(*col);
    COruWnd::SaveSet(set);
    CVehicle::SaveSet(set);
    CTask::SaveSet(set);
    CPal::SaveSet(set);
    CSpdSnd::SaveSet(set);
    if (CDsp::s_pDspGrp)
        CDsp::s_pDspGrp->SaveSet(set);
    SaveWkspSet(set);
}

// Returns 0 before any setting is applied when the file cannot be read, so a caller can go on to
// try another file.
int COruApp::Load(const std::string& path)
{
    CESet set(0);
    if (!set.Load(path)) {
        Oru::Alarm(kAlarmLoad, 1, "Application <Load>: Cannot open settings file %s", path.c_str());
        return 0;
    }
    LoadSet(set);
    COruWnd::InfoMsg(ORUMSG_SETTINGS_LOADED, nullptr);
    return 1;
}

// The settings are gathered once and the same set is written to both files. The backup is tried
// only after the main file was written, and its failure also returns 0, although the main file is
// then already in place.
int COruApp::Save(const std::string& path, int backup)
{
    Oru::CreateDirPath(path);
    CESet set(1);
    SaveSet(set);
    // A save that fails must say so: the operator would otherwise lose the session's settings.
    bool ok = set.Save(path) != 0;
    if (ok && backup) {
        const std::string copy = BackupName(path, m_clock());
        ok = Oru::CreateDirPath(copy) && set.Save(copy) != 0;
        if (!ok) {
            Oru::Alarm(kAlarmSave, 1, "Application <Save>: Cannot write settings file %s", copy.c_str());
            return 0;
        }
    }
    if (!ok) {
        Oru::Alarm(kAlarmSave, 1, "Application <Save>: Cannot write settings file %s", path.c_str());
        return 0;
    }
    return 1;
}

// Builds a day folder beside the settings file and a name from the local time: a save at 14:07:09
// ends in "/Oru_140709.xml", whatever the settings file is called. Two backups within one second
// get the same name.
std::string COruApp::BackupName(const std::string& path, std::time_t when)
{
    std::tm local{};
    localtime_r(&when, &local);
    char stamp[64] = {};
    std::strftime(stamp, sizeof stamp, "%Y%m%d/Oru_%H%M%S", &local);
    const size_t sep = LastSep(path);
    const std::string folder = sep == std::string::npos ? std::string() : path.substr(0, sep + 1);
    return folder + stamp + ".xml";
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
    // The "Eng" file applies only from level 2 and without a settings file named by the user. The
    // level and userSet must therefore be set before this runs.
    if (Oru::oruLevel >= 2 && Oru::userSet.empty()) {
        const std::string eng = EngName(Oru::setFile);
        if (!Load(eng))
            Load(Oru::setFile);
        // The "Eng" name stays in force even if the plain file was the one loaded, which is why
        // FactoryDefaults strips it again.
        Oru::setFile = eng;
        return;
    }
    if (Load(Oru::setFile))
        return;
    const size_t sep = LastSep(Oru::setFile);
    // With "/data/Oru.xml" this loads "FactoryDefaults/Oru.xml" under projDir, which must end in a
    // separator. A bare name or a file directly in the root is not tried.
    if (sep != std::string::npos && sep > 0)
        Load(Oru::projDir + "FactoryDefaults/" + Oru::setFile.substr(sep + 1));
}

void COruApp::FactoryDefaults()
{
    int off = 0;
    COruWnd::InfoMsg(ORUMSG_LOG, &off);
    COruWnd::InfoMsg(ORUMSG_FREEZE, &off);
    COruWnd::InfoMsg(ORUMSG_ONLINE, &off);
    // Blocks the calling thread between the three messages and the loading of the new settings.
    Sys::SleepMs(uint32_t(m_factoryWaitMs));
    const std::string name = PlainName(Oru::setFile);
    const size_t sep = LastSep(name);
    if (sep == std::string::npos || sep == 0) {
        Oru::Alarm(0, 1, "Settings file path error %s", name.c_str());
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
        // Blanks the stored welcome text once it has been read, so that it is not found again at a
        // later start.
        if (name == kWelcome && !value.empty())
            machine.SetString(kDataSection, kWelcome, std::string());
        m_regData.emplace_back(name, value);
        Oru::Console(0, "Data record, key = %s, Data = %s", name.c_str(), value.c_str());
    }
}

int COruApp::MaxLevel(const std::string& appName)
{
    std::string v;
    CSettingsStore machine(CSettingsStore::Scope::Machine, appName);
    // Only a single digit counts: "5" gives 5, while "12", an empty value or a missing one gives
    // 9. As the command line takes one digit too, 9 sets no limit.
    if (!machine.GetMachineOnly(kDataSection, "Max Level", v) || v.size() != 1 || v[0] < '0' || v[0] > '9')
        return 9;
    return v[0] - '0';
}

void COruApp::ReadCommandLine(const std::vector<std::string>& args, const std::string& appName)
{
    m_cmdLine.Parse(args);
    // Apply takes a plain function pointer, so the lambda cannot capture anything. The "%s" keeps
    // percent signs in the notice from being read as a format.
    m_livery = short(m_cmdLine.Apply(MaxLevel(appName), [](const std::string& text) {
        Oru::MsgBox(kOfflineNoticeFlags, "%s", text.c_str());
    }));
}

void COruApp::RestartIfAsked()
{
    if (!Oru::oruRestart || Sys::SavedArgs().empty())
        return;
    Sys::ReExec(Sys::SavedArgs());
    // Reached only when the new start failed. The error number is copied at once, because the
    // calls that build the message may change errno.
    const int err = errno;
    std::fprintf(stderr, "%s: cannot start again: %s\n", Sys::SavedArgs()[0].c_str(), Oru::ErrorString(uint32_t(err)).c_str());
    std::exit(1);
}

// Returns 1 with the first record of that name, or 0 with out left unchanged.
int COruApp::GetRegData(const std::string& name, std::string& out) const
{
    for (const auto& [key, value] : m_regData)
        if (key == name) {
            out = value;
            return 1;
        }
    return 0;
}
