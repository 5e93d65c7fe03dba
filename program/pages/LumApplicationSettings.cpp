// CLumApplicationSettings: the application settings block: its resolutions, its six groups of controls and their handlers.
#include "program/pages/LumApplicationSettings.h"

#include "app/application/OruApp.h"
#include "core/base/Oru.h"
#include "core/base/OruMsg.h"
#include "core/base/OruReport.h"
#include "core/controls/EBtn.h"
#include "core/controls/EList.h"
#include "core/controls/EText.h"
#include "core/controls/OruGfx.h"
#include "core/controls/OruWnd.h"
#include "core/math/EUnits.h"
#include "platform/gui/App.h"
#include "platform/gui/DC.h"
#include "program/pages/PageRows.h"
#include "sequencer/sonartask/TskLumaro.h"

#include <iterator>

ORU_IMPLEMENT_DYNCREATE(CLumApplicationSettings, CObject)

using namespace PageRows;

namespace {

constexpr const char* kCatName = "Application Settings";
constexpr const char* kTopic = "Application Settings";

// Widths and steps of the block's own rows; the shared ones are PageRows'.
constexpr int kSecondaryW = 168;
constexpr int kResetDirW = 40;
constexpr int kAutoLogW = 317;
constexpr int kResetDefaultsW = 315;
constexpr int kMeasurementRowH = 18;

// The fixed capture sizes offered after the screen's own.
constexpr CLumApplicationSettings::Resolution kFixedResolutions[] = {
    {1920, 1080}, {1638, 1080}, {1280, 800}, {1024, 768}, {874, 576}, {640, 480},
};

constexpr Choice kUnits[] = {{"Metric", EUnits::METRIC}, {"Imperial", EUnits::IMPERIAL}};
constexpr Choice kMeasurement[] = {{"Polar Coordinates", 0}, {"Cartesian Coordinates", 1}, {"No Annotation", 2}};
constexpr const char* kCaptureFormats[] = {"bmp", "gif", "jpg", "png"};
constexpr const char* kVideoFormats[] = {"avi", "wmv"};

// The screen as it is now: the capture size of a choice that names no listed size.
CLumApplicationSettings::Resolution ScreenSize()
{
    return {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

CECombo* TextCombo(CCtrlCat& cat, std::string& var, const char* const* texts, size_t n)
{
    auto* c = static_cast<CECombo*>(cat.InsCtrl(kValueW, ECT_COMBO, var));
    if (c)
        for (size_t i = 0; i < n; ++i)
            c->AddString(texts[i]);
    return c;
}

// Folders end in "/" so that names are built by appending to them.
void EndWithSeparator(std::string& folder)
{
    if (folder.empty() || folder.back() != '/')
        folder += '/';
}

} // namespace

CLumApplicationSettings::CLumApplicationSettings()
{
    m_resolutions.push_back(ScreenSize());
    m_resolutions.insert(m_resolutions.end(), std::begin(kFixedResolutions), std::end(kFixedResolutions));
}

void CLumApplicationSettings::AddCtrls(COruWnd* host, CTskLumaro* task)
{
    m_host = host;
    m_task = task;
    // A host that builds its controls again has deleted the old ones.
    m_videoFormatCtrl = m_resCtrl = m_resetCtrl = nullptr;
    if (!host)
        return;
    CCtrlCat* cat = host->GetCat(kCatName, 1, 0, 0);
    cat->topic = kTopic;
    AddUnits(*cat);
    if (task)
        AddMeasurement(*cat);
    AddFolders(*cat);
    // Automatic logging is a row of the logging group when it shows.
    AddAutoLogging(*cat);
    EndGroup(*cat);
    AddCapture(*cat);
    AnnounceCapture();
    if (Oru::oruOnline)
        AddResetDefaults(*cat);
    EndCategory(*cat);
}

void CLumApplicationSettings::AddUnits(CCtrlCat& cat)
{
    Heading(cat, "Use metric or imperial units");
    Label(cat, "Units");
    if (CECombo* c = ValueCombo(cat, kValueW, EUnits::system, kUnits))
        c->SetCallback(this, &CLumApplicationSettings::OnUnits);
    EndGroup(cat);
}

void CLumApplicationSettings::AddMeasurement(CCtrlCat& cat)
{
    if (m_task->MeasurementMode > 2)
        m_task->MeasurementMode = 0;
    Heading(cat, "Measurement Tool display options");
    Label(cat, "Measurement");
    cat.SetCtrlY(kMeasurementRowH);
    ValueCombo(cat, kValueW, m_task->MeasurementMode, kMeasurement);
    cat.SetCtrlY(kRowH);
    EndGroup(cat);
}

void CLumApplicationSettings::AddFolders(CCtrlCat& cat)
{
    Heading(cat, "Configure the logging directories");
    Label(cat, "Primary");
    // A folder box too narrow for its path shows the folder's name and gives up the path before it.
    if (CECtrl* b = cat.InsCtrl(kValueW, ECT_BTN, Oru::dataDir)) {
        b->m_style.format |= DT_PATH_ELLIPSIS;
        b->SetCallback(this, &CLumApplicationSettings::OnPrimaryDir);
    }
    cat.ShiftY(kRowToRow, kLeft);
    Label(cat, "Secondary");
    if (CECtrl* b = cat.InsCtrl(kSecondaryW, ECT_BTN, Oru::dataDir2)) {
        b->m_style.format |= DT_PATH_ELLIPSIS;
        b->SetCallback(this, &CLumApplicationSettings::OnSecondaryDir);
    }
    cat.InsBtn(kResetDirW, "Reset", 0, this, &CLumApplicationSettings::OnResetSecondaryDir);
}

void CLumApplicationSettings::AddAutoLogging(CCtrlCat& cat)
{
    if (!m_task)
        return;
    // Offline there is nothing to log automatically, and a flag left set would start recording at the
    // next live start without the operator having seen it.
    if (!Oru::oruOnline) {
        m_task->AutoLogging = 0;
        return;
    }
    cat.ShiftY(kRowToRow, kLeft);
    if (CECtrl* c = cat.InsCtrl(kAutoLogW, ECT_CHECK, m_task->AutoLogging)) {
        c->m_text = "Enable Auto Logging";
        c->m_tip = "Automatically log sonar data";
    }
}

void CLumApplicationSettings::AddCapture(CCtrlCat& cat)
{
    Heading(cat, "Capture/video screen resolution");
    Label(cat, "Resolution");
    if (auto* c = static_cast<CECombo*>(cat.InsCtrl(kValueW, ECT_COMBO, m_resIndex))) {
        for (size_t i = 0; i < m_resolutions.size(); ++i) {
            const Resolution& r = m_resolutions[i];
            c->AddValue(Oru::Format(i == 0 ? "Screen (%dx%d)" : "%dx%d", r.width, r.height), double(i));
        }
        c->SetCallback(this, &CLumApplicationSettings::OnCaptureRes);
        m_resCtrl = c;
    }
    cat.ShiftY(kRowToRow, kLeft);
    Label(cat, "Capture Format");
    if (CECombo* c = TextCombo(cat, m_captureFormat, kCaptureFormats, std::size(kCaptureFormats)))
        c->SetCallback(this, &CLumApplicationSettings::OnCaptureFormat);
    cat.ShiftY(kRowToRow, kLeft);
    Label(cat, "Video Format");
    if (CECombo* c = TextCombo(cat, m_videoFormat, kVideoFormats, std::size(kVideoFormats))) {
        c->SetCallback(this, &CLumApplicationSettings::OnVideoFormat);
        m_videoFormatCtrl = c;
    }
    EndGroup(cat);
}

void CLumApplicationSettings::AddResetDefaults(CCtrlCat& cat)
{
    Heading(cat, "Reset all system settings to a default state");
    m_resetCtrl = cat.InsBtn(kResetDefaultsW, "Reset to Defaults", 0, this, &CLumApplicationSettings::OnResetDefaults);
    EndGroup(cat);
}

void CLumApplicationSettings::EnableCaptureCtrls(bool enable)
{
    for (CECtrl* c : {m_videoFormatCtrl, m_resCtrl})
        if (c)
            c->SetFlag(ECF_ENABLED, enable);
    if (m_host)
        m_host->UpdateCtrls();
}

void CLumApplicationSettings::OnUnits()
{
    COruApp::OnUnits();
}

void CLumApplicationSettings::AnnounceCapture()
{
    OnCaptureRes();
    OnCaptureFormat();
    OnVideoFormat();
}

void CLumApplicationSettings::OnCaptureRes()
{
    const bool listed = m_resIndex >= 0 && size_t(m_resIndex) < m_resolutions.size();
    const Resolution r = listed ? m_resolutions[size_t(m_resIndex)] : ScreenSize();
    CRect rect(0, 0, r.width, r.height);
    COruWnd::InfoMsg(ORUMSG_CAPTURE_SIZE, &rect);
}

void CLumApplicationSettings::OnCaptureFormat()
{
    COruWnd::InfoMsg(ORUMSG_CAPTURE_NAME, &m_captureFormat);
}

void CLumApplicationSettings::OnVideoFormat()
{
    COruWnd::InfoMsg(ORUMSG_VIDEO_FORMAT, &m_videoFormat);
}

bool CLumApplicationSettings::ChooseDir(std::string& folder)
{
    // The folder dialog runs its own message loop: a second press of a folder button would open
    // another one over it.
    if (m_busy)
        return false;
    m_busy = 1;
    const bool chosen = Oru::GetDir(folder, true) != 0;
    m_busy = 0;
    if (!chosen)
        return false;
    EndWithSeparator(folder);
    // The offline page does not follow the folder messages: the buttons show the new folder anyway.
    if (m_host)
        m_host->UpdateCtrls();
    return true;
}

void CLumApplicationSettings::OnPrimaryDir()
{
    if (!ChooseDir(Oru::dataDir))
        return;
    Oru::imgDir = Oru::dataDir + "Images/";
    COruWnd::InfoMsg(ORUMSG_DATA_DIR, &Oru::dataDir);
}

void CLumApplicationSettings::OnSecondaryDir()
{
    if (!ChooseDir(Oru::dataDir2))
        return;
    COruWnd::InfoMsg(ORUMSG_DATA_DIR2, &Oru::dataDir2);
}

void CLumApplicationSettings::OnResetSecondaryDir()
{
    if (Oru::dataDir2.empty())
        return;
    Oru::dataDir2.clear();
    COruWnd::InfoMsg(ORUMSG_DATA_DIR2, &Oru::dataDir2);
    if (m_host)
        m_host->UpdateCtrls();
}

void CLumApplicationSettings::OnResetDefaults()
{
    if (m_host)
        m_host->PostMessage(LUMCFG_WM_FACTORY_DEFAULTS, 0, 0);
}
