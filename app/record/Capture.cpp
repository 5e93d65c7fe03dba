// The replay tool as the system's camera: stills and videos of what the sonar view shows, rendered
// off-screen by an embedded view at a capture size of its own, with the caption, marker readout, title
// and logo drawn over the picture.
#include "app/record/ToFileRdr.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <utility>

#include "app/base/AppReportCodes.h"
#include "app/base/SharedBitmaps.h"
#include "core/base/Oru.h"
#include "core/base/OruMsg.h"
#include "core/base/OruReport.h"
#include "core/controls/OruGfx.h"
#include "core/math/EUnits.h"
#include "core/report/MsgBox.h"
#include "core/time/Tm80.h"
#include "core/video/EAvi.h"
#include "core/video/EWmv.h"
#include "data/PingGain.h"
#include "data/TgtImg.h"
#include "platform/gui/App.h"
#include "platform/gui/DC.h"
#include "platform/gui/GL.h"
#include "platform/gui/Image.h"
#include "platform/sys/Locale.h"
#include "platform/video/FrameWriter.h"
#include "task/framework/Task.h"
#include "task/framework/TskPing.h"
#include "task/view/TskWnd.h"

namespace {

constexpr int kCapWndId = 31000;
constexpr int kMsgOk = MB_OK_BTN;
constexpr int kMsgOkWarn = MB_OK_BTN | MB_ICON_WARNING;
constexpr int kMsgBarWarn = MB_OK_BTN | MB_HOLD | MB_ICON_WARNING;
constexpr COLORREF kOverlayText = 0xCCCCCC;
// The alarm's box: red with white text, clear of the caption's strip.
constexpr COLORREF kAlarmBack = 0x0000FF, kAlarmText = 0xFFFFFF;
constexpr int kAlarmPad = 8, kAlarmGap = 30;
// Capture widths at which the overlay font grows, and below which the logo is halved.
constexpr int kMediumFontW = 874, kLargeFontW = 1280, kFullLogoW = 1024;

// Stills by the file's extension: GIF through the video encoders (the image library writes none), the
// rest by the image itself.
bool SaveStill(CImage& img, const std::string& path)
{
    if (std::filesystem::path(path).extension() != ".gif")
        return img.Save(path);
    Video::CFrameWriter gif;
    const bool ok = gif.Open(path, "gif") && gif.AddStream("GIF ", img.GetWidth(), img.GetHeight(), 100) &&
                    gif.WriteFrame(img.GetBits(), img.GetPitch(), img.GetWidth(), img.GetHeight(), 0);
    gif.Close();
    if (!ok) {
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }
    return ok;
}
// Option bit that makes the main loop trigger on every pass while a video is written.
constexpr int kOptTriggerEveryPass = 0x2;

std::string VideoOrStillCaption(const CTask& task, const CTgtImg& img, const std::string& timeText,
                                const char* percentFmt, const char* dbFmt)
{
    const CPing& ping = *img.Ping();
    const std::string range = EUnits::Get(EUnits::LENGTH, task.m_ping.EndRngM, "%1.1lf", 1);
    const std::string sv = EUnits::Get(EUnits::SPEED, img.m_tgtRec.m_sos, "%1.1lf", 1);
    char text[512];
    // The gain the picture is drawn at: the operator's replay override (Aux8 percent, Aux9 dB) when set.
    switch (ping.GainMode) {
    case PingGain::kLinear:
    case PingGain::kPercent:
        std::snprintf(text, sizeof text, percentFmt, timeText.c_str(),
                      double(ping.Aux8 >= 0 ? ping.Aux8 : ping.PercentGain), range.c_str(), sv.c_str());
        return text;
    case PingGain::kDb:
        std::snprintf(text, sizeof text, dbFmt, timeText.c_str(), double(ping.Aux9 >= 0 ? ping.Aux9 : ping.bfGain),
                      range.c_str(), sv.c_str());
        return text;
    default: return {};
    }
}

// The file extension of a format name. Appended rather than "." + a temporary: GCC 12 at -O3 wrongly
// sees an overlapping copy in that insert (-Wrestrict).
std::string Extension(const std::string& format)
{
    std::string ext = ".";
    ext += format;
    return ext;
}

// The size of the bitmap in a shared DC; empty when it holds none.
CSize BitmapSize(const CDC& dc)
{
    const CBitmap* bmp = dc.GetCurrentBitmap();
    return bmp ? bmp->GetSize() : CSize();
}

// The folder (without its last separator) and the file name of a path, for the message bar.
std::pair<std::string, std::string> SplitPath(const std::string& path)
{
    const auto cut = path.find_last_of('/');
    if (cut == std::string::npos)
        return {std::string(), path};
    return {path.substr(0, cut), path.substr(cut + 1)};
}

} // namespace

void CToFileRdr::SetCaptureResolution(int width, int height)
{
    // A video keeps the size it was opened at (a page made again tells its own meanwhile): the next capture
    // takes the new one.
    if (m_video) {
        m_nextCapture.size = {width, height};
        return;
    }
    m_capW = CaptureSide(width, GetSystemMetrics(SM_CXSCREEN), kFallbackCaptureW);
    m_capH = CaptureSide(height, GetSystemMetrics(SM_CYSCREEN), kFallbackCaptureH);
    if (GetSafeHwnd())
        CapWnd(m_capW, m_capH);
}

void CToFileRdr::SetVideoFormat(const std::string& format)
{
    if (m_recorder && m_recorder->GetFormat() == format)
        return;
    // The recorder writing a video is not replaced under it.
    if (m_video) {
        m_nextCapture.videoFormat = format;
        return;
    }
    if (format == "avi")
        m_recorder = std::make_unique<CEAvi>();
    else
        m_recorder = std::make_unique<CEWmv>();
}

bool CToFileRdr::CapWnd(int width, int height)
{
    if (!m_task) {
        Oru::Alarm(AppAlarm::kGeneral, 0, "Cannot capture image - no task data available");
        return false;
    }
    if (!m_capWnd) {
        m_capWnd = std::make_unique<CTskWnd>();
        // Never shown: it draws only when a capture asks, sizes its text to the capture, and leaves the
        // broadcasts (alarms, images, recording state) to the views the operator sees.
        m_capWnd->m_passive = 1;
        for (const auto& [key, value] : m_capOptions)
            m_capWnd->SetOption(key, value);
        m_capWnd->SetupCtrls();
    }
    if (!m_capWnd->GetSafeHwnd()) {
        CWnd* parent = GetSafeHwnd() ? this : nullptr;
        m_capWnd->CreateEx(0, Oru::wndClass.c_str(), "Capture Window", parent ? WS_CHILD : WS_OVERLAPPED,
                           CRect(0, 0, width, height), parent, kCapWndId);
    } else {
        CRect r;
        m_capWnd->GetWindowRect(&r);
        if (r.Width() != width || r.Height() != height)
            m_capWnd->SetWindowPos(nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
    }
    m_capWnd->InitBuffer(nullptr, width, height);
    Gui::DoneCurrent();
    return true;
}

std::string CToFileRdr::GetNextCaptureFilename(const std::string& extension)
{
    const std::string stamp = Sys::FormatLocalC("%Y-%m-%d-%H%M%S", int64_t(std::time(nullptr)));
    const std::string name = NextCaptureName(Oru::imgDir, stamp, extension, [](const std::string& n) {
        std::error_code ec;
        return std::filesystem::exists(n, ec);
    });
    Oru::CreateDirPath(name);
    return name;
}

void CToFileRdr::OnCapture()
{
    const std::string name = GetNextCaptureFilename(Extension(m_capFormat));
    m_capByButton = 1;
    OnCaptureToFile(name);
    m_capByButton = 0;
}

void CToFileRdr::OnCaptureToFile(const std::string& path)
{
    if (m_video)
        return;
    const bool view = CapWnd(m_capW, m_capH);
    m_image = std::make_unique<CImage>();
    m_image->Create(m_capW, m_capH, 32);
    std::string caption = "No image data is being received from the Sonar";
    if (m_task) {
        const CTskPing* slot = m_task->Slot(1);
        if (const CTgtImg* img = slot ? slot->m_pCurImg : nullptr) {
            std::string timeText;
            if (img->m_tgtRec.m_tm > CTm80::kYear2000) {
                CTm80 tm;
                tm.m_tm = img->m_tgtRec.m_tm;
                timeText = tm.Format("Tx Time (UTC): %#c") + "   ";
            }
            std::string text =
                VideoOrStillCaption(*m_task, *img, timeText, "%sGain: %1.1lf%%   Range: %s   Sound Velocity: %s",
                                    "%sGain: %1.1lfdB   Range: %s   Sound Velocity: %s");
            if (!text.empty())
                caption = text;
        }
    }
    if (view && PrintScn(caption)) {
        if (!SaveStill(*m_image, path)) {
            Oru::Alarm(AppAlarm::kPictureSave, 1, "Unable to save screen to %s", path.c_str());
        } else if (m_capByButton) {
            const auto [dir, file] = SplitPath(path);
            Oru::MsgBox(kMsgOk, "Screen captured.\nDir: %s\nFile: %s", dir.c_str(), file.c_str());
        }
    } else {
        Oru::Alarm(AppAlarm::kCaptureRender, 1, "Unable to create offscreen image for capture");
        if (m_capByButton)
            Oru::MsgBox(kMsgOkWarn, "Unable to capture image. Please ensure your\ngraphics card drivers are up to "
                                    "date. Some\ngraphics cards may not support this feature.\n");
    }
    m_image.reset();
}

int CToFileRdr::PrintScn(const std::string& caption)
{
    if (!m_capWnd || !m_image || m_image->IsNull())
        return 0;
    // The picture is taken the way the operator looks at it: orientation from the shown view.
    const CTskWnd* shown = (m_advWnd && m_advWnd->GetSafeHwnd())   ? m_advWnd
                           : (m_usrWnd && m_usrWnd->GetSafeHwnd()) ? m_usrWnd
                                                                   : nullptr;
    if (shown) {
        m_capWnd->InvertDisplay = shown->InvertDisplay;
        m_capWnd->RotateDisplay = shown->RotateDisplay;
        m_capWnd->RotateDsp90 = shown->RotateDsp90;
        std::copy(std::begin(shown->m_slotMirror), std::end(shown->m_slotMirror), std::begin(m_capWnd->m_slotMirror));
    }
    if (!m_capWnd->CaptureBuffer(*m_image))
        return 0;
    Gui::DoneCurrent();
    const int W = m_image->GetWidth(), H = m_image->GetHeight();
    CDC* dc = m_image->GetDC();
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(kOverlayText);
    dc->SelectObject(m_capW < kMediumFontW ? &Oru::normalF : m_capW <= kLargeFontW ? &Oru::largeF : &Oru::headF);
    const CSize title = BitmapSize(CSharedBitmaps::s_tilAvi);
    const CSize logo = BitmapSize(CSharedBitmaps::s_logoAvi);
    const bool captionOnTop = m_capWnd->m_view.Centre().y > 0.0;
    CRect box = captionOnTop ? CRect(0, 4, W, 24) : CRect(0, H - 24, W, H - 4);
    if (!captionOnTop)
        DrawMarkerReadout(*dc, captionOnTop, W, H, logo);
    dc->DrawText(caption, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    if (captionOnTop)
        DrawMarkerReadout(*dc, captionOnTop, W, H, logo);
    DrawAlarmText(*dc, captionOnTop, W, H);
    if (captionOnTop) {
        if (title.cx > 0)
            dc->BitBlt(10, H - title.cy - 10, title.cx, title.cy, &CSharedBitmaps::s_tilAvi, 0, 0, SRCCOPY);
        if (logo.cx > 0) {
            const int w = m_capW < kFullLogoW ? logo.cx / 2 : logo.cx;
            const int h = m_capW < kFullLogoW ? logo.cy / 2 : logo.cy;
            dc->StretchBlt(W - w - 4, H - h - 20, w, h, &CSharedBitmaps::s_logoAvi, 0, 0, logo.cx, logo.cy, SRCCOPY);
        }
    } else {
        if (title.cx > 0)
            dc->BitBlt(0, 0, title.cx, title.cy, &CSharedBitmaps::s_tilAvi, 0, 0, SRCCOPY);
        if (logo.cx > 0)
            dc->BitBlt(W - logo.cx, 0, logo.cx, logo.cy, &CSharedBitmaps::s_logoAvi, 0, 0, SRCCOPY);
    }
    m_image->ReleaseDC();
    return 1;
}

// The alarm the sonar views flag (the detection's "Proximity Alert" and the like), as the operator sees it
// over the picture: white on red, centred beside the caption, for as long as the task holds it.
void CToFileRdr::DrawAlarmText(CDC& dc, bool captionOnTop, int W, int H)
{
    if (!m_task || m_task->m_sAlarmText.empty())
        return;
    CFont* font = dc.SelectObject(&Oru::headF);
    const CSize text = dc.GetTextExtent(m_task->m_sAlarmText);
    const int w = text.cx + 2 * kAlarmPad, h = text.cy + kAlarmPad;
    const int top = captionOnTop ? kAlarmGap : H - kAlarmGap - h;
    CRect box((W - w) / 2, top, (W + w) / 2, top + h);
    dc.FillSolidRect(box, kAlarmBack);
    const COLORREF was = dc.SetTextColor(kAlarmText);
    dc.DrawText(m_task->m_sAlarmText, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    dc.SetTextColor(was);
    dc.SelectObject(font);
}

// The distance marker's read-out, right-aligned in three boxes beside the logo: where the marker is,
// the set point, and the distance between them. Only while the task shows its markers apart.
void CToFileRdr::DrawMarkerReadout(CDC& dc, bool captionOnTop, int W, int H, CSize logo)
{
    if (!m_task || !m_task->m_distMkrs || m_task->m_mkrDiff.IsZero())
        return;
    const int a = static_cast<int>(logo.cx / 1.3);
    struct Line {
        const char* label;
        const CV3& at;
    };
    const Line lines[] = {{captionOnTop ? " - Marker (X, Y)" : "- Marker (X, Y)", m_task->m_mkr1},
                          {"o Set Pt (X, Y)", m_task->m_mkr2},
                          {"Dist [M->SP]", m_task->m_mkrDiff}};
    // Layout A stacks them below the caption, layout B above the logo at the bottom.
    const int left = captionOnTop ? W - a - 5 : W - a - 15;
    const int top = captionOnTop ? 32 : H - logo.cy - 61;
    const int step = captionOnTop ? 20 : 23;
    const int height = captionOnTop ? 18 : 20;
    for (int i = 0; i < 3; ++i) {
        char text[128];
        std::snprintf(text, sizeof text, "%11s: (%.2f, %.2f)", lines[i].label, lines[i].at.x, lines[i].at.y);
        CRect box(left, top + i * step, W - 10, top + i * step + height);
        dc.DrawText(text, &box, DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
}

void CToFileRdr::OnAvi()
{
    // A video is one frame per replayed record, stepped by the replay's clock; live images have no such
    // clock to step, so online the tick goes off again with the reason on the bar instead of staying on
    // with nothing written. Unticking still ends a video that was running when the program went online.
    if (m_online && m_video) {
        m_video = 0;
        Oru::MsgBox(kMsgBarWarn, "Unable to record video while online.\nVideos are recorded from a replay: go "
                                 "offline,\nload a recording and tick Record Video.");
        return;
    }
    if (!m_recorder) {
        // Nothing can record: the tick must not stay, or the replay would step record by record and
        // every capture would wait for a video that never runs.
        m_video = 0;
        return;
    }
    if (m_video) {
        const int n = static_cast<int>(GetSize());
        const int interval = VideoInterval(m_firstTime.Get(), m_lastTime.Get(), static_cast<unsigned>(n));
        const std::string name = GetNextCaptureFilename(Extension(m_recorder->GetFormat()));
        if (!m_recorder->Open(name, m_capW, m_capH, interval)) {
            m_video = 0;
            Oru::MsgBox(kMsgBarWarn, "Unable to record video.\nThe file %s cannot be created.", name.c_str());
            return;
        }
        InfoMsg(ORUMSG_VIDEO_CAPTURE, IntPayload(1));
        // A video started at the end begins with the first record: the clock steps on from the record
        // on show, so the rewind goes to before it.
        if (Rec() >= n) {
            m_playInf.m_dataPos = 0;
            m_playInf.m_snsrPos = kSnsrCursorStart;
        }
        m_videoPace.Start();
        CapWnd(m_capW, m_capH);
        m_image = std::make_unique<CImage>();
        m_image->Create(m_capW, m_capH, 32);
        Oru::options |= kOptTriggerEveryPass;
        SetState(kPlayerVideo);
        m_clock.Rewind();
        m_playInf.m_play = 1;
        OnTrigger(0.0, 0.0);
        SetFocus();
        return;
    }
    const std::string name = m_recorder->GetFilename();
    m_recorder->Close();
    m_image.reset();
    TakeNextCapture();
    Oru::options &= ~kOptTriggerEveryPass;
    SetState(kPlayerStopped);
    m_playInf.m_play = 0;
    InfoMsg(ORUMSG_VIDEO_CAPTURE, nullptr);
    const auto [dir, file] = SplitPath(name);
    Oru::MsgBox(kMsgOk, "Video captured.\nDir: %s\nFile: %s", dir.c_str(), file.c_str());
}

void CToFileRdr::TakeNextCapture()
{
    const SNextCapture next = std::exchange(m_nextCapture, SNextCapture{});
    if (next.size)
        SetCaptureResolution(next.size->first, next.size->second);
    if (!next.videoFormat.empty())
        SetVideoFormat(next.videoFormat);
}

void CToFileRdr::VideoFrame(CTask& task, const CTgtImg& img)
{
    const unsigned ms = m_videoPace.Take(img.m_tgtRec.m_tm);
    if (ms == 0)
        return;
    std::string timeText = img.m_tgtRec.m_tm > CTm80::kYear2000 ? m_txTime : std::string();
    const std::string caption =
        VideoOrStillCaption(task, img, timeText, "%s   Gain: %1.1lf%%   Range: %s   Sound Velocity: %s",
                            "%s   Gain: %1.1lfdB   Range: %s   Sound Velocity: %s");
    if (!PrintScn(caption))
        Oru::Alarm(AppAlarm::kCaptureRender, 1, "Unable to create offscreen image for capture");
    m_recorder->AddDib(m_image.get(), ms);
}
