// The raw scan window: one buffer of one ping as a texture, with read-out, profiles and zoom windows.
#include "task/view/ScanWnd.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/base/Oru.h"
#include "core/base/OruMsg.h"
#include "core/base/OruReport.h"
#include "core/controls/EBtn.h"
#include "core/controls/EList.h"
#include "core/display/Pal.h"
#include "core/settings/ESet.h"
#include "data/DataImg.h"
#include "data/TgtImg.h"
#include "platform/gui/GL.h"
#include "task/framework/Task.h"
#include "task/framework/TaskReportCodes.h"
#include "task/framework/TskInf.h"

// Data messages bring in a ping's buffer, which is copied, coloured through the palette into a
// texture held in memory, and drawn with profiles, overlays and zoom windows. A new buffer runs
// through OnDataMsg, TakeBuffer, CreateImg and Refresh; Render later uploads the finished texture
// and calls DrawRegion once for the main picture and once for each zoom window. Mouse input goes
// through SetXYVal, which moves the cursor and reads the sample from the same copy. The cursor nX,
// nY counts from one, with 0 meaning outside the picture, while buffer rows and columns count from
// zero. CreateImg must follow any change of data, palette or sample width.
ORU_IMPLEMENT_DYNCREATE(CScanWnd, CGLWnd)

#ifndef GL_MAX_3D_TEXTURE_SIZE
#define GL_MAX_3D_TEXTURE_SIZE 0x8073
#endif
#ifndef GL_CLAMP_TO_EDGE
#define GL_CLAMP_TO_EDGE 0x812F
#endif

namespace {

constexpr int kTaskCount = 8;
constexpr int kPingCount = 2;
constexpr int kBeamCount = 2;
// 16-bit samples: the first 12 palette entries cover the lowest 256 steps, the rest the others.
constexpr int kLowEntries = 12;
constexpr int kLowSpan = 255;
constexpr int kHighEntries = 243;
constexpr int kHighSpan = 65280;
constexpr int kFullScale16 = 65535;
// Sample values at which a profile reaches the full height of its band, for 8-bit and 16-bit
// samples.
constexpr double kProfileScale8 = 255.0;
constexpr double kProfileScale16 = 32767.0;
// The two patterns are complements and are read from the lowest bit: the first 4 pixels of each 16
// are black, the other 12 white, so no pixel is drawn twice.
constexpr uint16_t kStippleWhite = 0xFFF0;
constexpr uint16_t kStippleBlack = 0x000F;
constexpr int kStateInfo = 2;

// 16-bit samples are a head's rows, held high byte first as it sent them.
int Sample16(const uint8_t* p)
{
    return CTgtImg::Word16(p, 0, CTgtImg::kHeadWordOrder);
}

} // namespace

CScanWnd::CScanWnd()
{
    m_name = "Scan";
    m_inset.top = kCtrlRowH;
    // Ahead of the windows made before it: the raw buffer is read before anyone else changes it.
    s_dataRx.AddHead(this);
    // A grey ramp serves until a palette is attached, so an 8-bit sample shows as its own
    // brightness.
    for (int i = 0; i < 256; ++i)
        m_palette[i] = CRgb(uint8_t(i), uint8_t(i), uint8_t(i));

    CCtrlCat* cat = GetCat(m_name, CAT_PLAIN);
    cat->SetPos(2, 2);
    struct Pick {
        const char* label;
        int labelW;
        int32_t* var;
        int count;
        const char* tip;
    };
    // The picks are held from zero, while the messages number tasks and pings from one; OnDataMsg
    // adds the one when it compares.
    const Pick picks[] = {{"Task", 35, &TaskID, kTaskCount, "Select task ID"},
                          {"Ping", 35, &PingID, kPingCount, "Select ping 1 or 2"},
                          {"Beam", 35, &m_iBeam, kBeamCount, "Select beam 1 or 2"}};
    for (const Pick& p : picks) {
        cat->InsText(p.labelW, p.label);
        auto* c = static_cast<CECombo*>(cat->InsCtrl(30, ECT_COMBO, *p.var));
        c->LoadIndex(p.count);
        c->m_tip = p.tip;
    }
    cat->ShiftX(5);
    cat->InsText(50, "Source");
    auto* src = static_cast<CECombo*>(cat->InsCtrl(70, ECT_COMBO, Src));
    // The order of these entries has to agree with the SRC_ constants, because OnDataMsg chooses
    // the buffer by Src.
    for (const char* s : {"Qi Data", "Phase", "Amplitude", "Scan"})
        src->AddString(s);
    src->m_tip = "Choose type of data to display";
    CECtrl* bits = cat->InsCtrl(35, ECT_CHECK, DWORD);
    bits->m_text = "16 Bit";
    // Switching the sample size changes how many columns the same bytes make, so the texture has
    // to be rebuilt and not just repainted.
    bits->SetCallback(this, &CScanWnd::On16Bit);
    cat->ShiftX(5);
    struct Check {
        const char* text;
        int32_t* var;
        const char* tip;
        int32_t* value;
        const char* valueTip;
    };
    const Check checks[] = {{"Col", &DrawCol, "Toggle display of column histogram", &nX, "Column position"},
                            {"Row", &DrawRow, "Toggle display of row histogram", &nY, "Row position"}};
    for (const Check& c : checks) {
        CECtrl* box = cat->InsCtrl(35, ECT_CHECK, *c.var);
        box->m_text = c.text;
        box->m_tip = c.tip;
        cat->InsCtrl(35, ECT_LABEL, *c.value)->m_tip = c.valueTip;
    }
    cat->InsText(40, "Value");
    cat->InsCtrl(35, ECT_LABEL, m_iValue)->m_tip = "Value in image at Row/Col";
    CECtrl* zoom = cat->InsCtrl(35, ECT_CHECK, Zoom);
    zoom->m_text = "Zoom";
    zoom->m_tip = "Toggle zoom window on and off";
    cat->InsBtn(15, "+", 0, this, &CScanWnd::IncZoom)->m_tip = "Increase the level of zoom";
    cat->InsBtn(15, "-", 0, this, &CScanWnd::DecZoom)->m_tip = "Decrease the level of zoom";
    CECtrl* gates = cat->InsCtrl(35, ECT_CHECK, DrawGates);
    gates->m_text = "Gates";
    gates->m_tip = "Toggle gate display on scan windows on and off";
    CECtrl* data = cat->InsCtrl(35, ECT_CHECK, DrawData);
    data->m_text = "Data";
    data->m_tip = "Toggle data display on scan windows on and off";
    cat->InsCtrl(35, ECT_LABEL, m_iScanCount)->m_tip = "Scan counter 0 - 999";
}

CScanWnd::~CScanWnd()
{
    Unlink();
}

void CScanWnd::Settings(CESetObj& obj)
{
    COruWnd::Settings(obj);
    obj.Item("TaskID", TaskID);
    obj.Item("PingID", PingID);
    obj.Item("nX", nX);
    obj.Item("nY", nY);
    obj.Item("ZX", ZX);
    obj.Item("ZY", ZY);
    obj.Item("Src", Src);
    obj.Item("DrawRow", DrawRow);
    obj.Item("DrawCol", DrawCol);
    obj.Item("DrawData", DrawData);
    obj.Item("DrawGates", DrawGates);
    obj.Item("Zoom", Zoom);
    obj.Item("ZoomPCT", ZoomPCT);
    obj.Item("DWORD", DWORD);
}

void CScanWnd::SetOption(const std::string& key, const std::string& value)
{
    COruWnd::SetOption(key, value);
    // Accepts a value only if it is a whole number with nothing after it: "12" is taken, while
    // "12a" makes sscanf return 2 and an empty text matches nothing, and both leave the setting as
    // it was.
    auto one = [&value](int32_t& out) {
        int v = 0;
        char c = 0;
        if (std::sscanf(value.c_str(), "%d%c", &v, &c) == 1)
            out = v;
    };
    if (key == "Id" || key == "Pid") {
        one(TaskID);
    } else if (key == "Bid") {
        one(m_iBeam);
    } else if (key == "Palette") {
        CPal* pal = CPal::GetPal(value);
        if (!pal) {
            Oru::Console(0, "Cannot find a palette called %s", value.c_str());
            return;
        }
        // The old palette may have been destroyed since it was attached, so its pointer is looked
        // up in the list of palettes before it is used.
        if (m_pPal && m_pPal != pal && CPal::s_palettes.Find(m_pPal))
            m_pPal->DetachWnd(this);
        m_pPal = pal;
        pal->AttachWnd(this);
        UpdatePalette();
    }
}

void CScanWnd::OnNfyWnd(COruWnd* wnd, int, void*)
{
    // The sender is only compared by address; notices from windows other than the attached palette
    // are ignored.
    if (wnd && wnd == m_pPal)
        UpdatePalette();
}

void CScanWnd::UpdatePalette()
{
    if (!m_pPal)
        return;
    // The scrolled entries win over the base ones whenever there are any.
    const std::vector<CRgb>& cols =
        m_pPal->m_scrolled.entries.empty() ? m_pPal->m_base.entries : m_pPal->m_scrolled.entries;
    if (cols.empty())
        return;
    // Spreads a palette of any length over the 256 entries: with 64 colours, entry 255 takes
    // colour 63; with 512, entry 1 takes colour 2. The alpha is forced to opaque because CreateImg
    // copies it into the texture.
    for (int i = 0; i < 256; ++i) {
        m_palette[i] = cols[std::min(cols.size() - 1, size_t(double(cols.size()) / 256.0 * i))];
        m_palette[i].a = 255;
    }
    CreateImg();
}

void CScanWnd::IncZoom()
{
    // ZoomPCT is the reach of the zoom region to each side of its centre, in percent of the
    // picture, so a smaller value magnifies more: 10 shows a fifth of the width and of the height.
    ZoomPCT = std::max(kMinZoomPct, ZoomPCT - 1);
    Refresh();
}

void CScanWnd::DecZoom()
{
    ZoomPCT = std::min(kMaxZoomPct, ZoomPCT + 1);
    Refresh();
}

void CScanWnd::On16Bit()
{
    // The byte width stays; the sample width follows the mode.
    CreateImg();
    Refresh();
}

void CScanWnd::OnDataMsg(int id, void* payload)
{
    // A hidden window skips the message altogether and keeps its last buffer, so the scan counter
    // stands still as well.
    if (!payload || !GetSafeHwnd() || !IsWindowVisible())
        return;
    if (id == ORUMSG_CORR_IMAGE) {
        const auto* img = static_cast<const CDataImg*>(payload);
        // Images for another task, ping or beam leave the present picture alone. Src plays no part
        // for this message.
        if (img->m_id1 != TaskID + 1 || img->m_id2 != PingID + 1 || img->m_id3 != m_iBeam || !img->m_nWidth ||
            !img->m_nHeight)
            return;
        TakeBuffer(img->m_pData, int(img->m_nWidth), int(img->m_nHeight));
    } else if (id == ORUMSG_IMAGE) {
        const auto* img = static_cast<const CTgtImg*>(payload);
        if (img->m_tgtRec.m_taskId != TaskID + 1 || img->Ping()->PingID != PingID + 1 || !img->m_nRngs)
            return;
        // Only a ping with a second receiver has a second buffer to show.
        if (m_iBeam == 1 && img->Ping()->RX2_ID == 0)
            return;
        // The second beam means the second receiver's buffers, which have the same width and size
        // fields as the first's.
        const bool second = m_iBeam == 1;
        const uint8_t* src = nullptr;
        uint32_t width = 0, size = 0;
        switch (Src) {
        case SRC_QI:
            src = second ? img->m_pQI2 : img->m_pQI;
            width = img->m_nQICols;
            size = img->m_nQISize;
            break;
        case SRC_PHASE:
            src = second ? img->m_pPhase2 : img->m_pPhase;
            width = img->m_nPACols;
            size = img->m_nPASize;
            break;
        case SRC_AMP:
            src = second ? img->m_pAmp2 : img->m_pAmp;
            width = img->m_nPACols;
            size = img->m_nPASize;
            break;
        default:
            src = second ? img->m_pData2 : img->m_pData;
            width = img->m_nBrgs;
            size = img->m_nDataSize;
            // Only the scan source keeps the target record and the offsets, which is enough
            // because DrawOverlay draws for no other source. They have to come from the same image
            // as the samples, or gates and targets would lie over the wrong picture.
            m_tgtRec = img->m_tgtRec;
            m_iDataOffX = img->m_dataOffX;
            m_iDataOffY = img->m_dataOffY;
            break;
        }
        // Images also come from log files: never read past what the buffer holds.
        const uint32_t rows = width ? std::min(img->m_nRngs, size / width) : 0;
        TakeBuffer(src, int(width), int(rows));
    }
}

void CScanWnd::TakeBuffer(const uint8_t* src, int byteW, int rows)
{
    // A missing or empty source clears the picture and gives its memory back, so an old ping does
    // not stay on show as if it were current.
    if (!src || byteW <= 0 || rows <= 0) {
        m_data.clear();
        m_data.shrink_to_fit();
        m_byteW = m_rows = 0;
    } else {
        m_byteW = byteW;
        m_rows = rows;
        // The bytes are copied because they are read again long after the message, by mouse moves,
        // repaints and a change of sample size.
        m_data.assign(src, src + size_t(byteW) * size_t(rows));
    }
    m_iScanCount = (m_iScanCount + 1) % kScanCountWrap;
    // The cursor stays where it is and the read-out takes the new buffer's value there.
    m_iValue = SampleAt(nY - 1, nX - 1);
    CreateImg();
    Refresh();
}

// Takes a row and column counted from zero and gives kOutside for a place beyond the picture, so
// callers can pass the cursor less one without checking it. In 16-bit mode a column covers two
// bytes: column 3 starts at byte 6 of its row.
int CScanWnd::SampleAt(int row, int col) const
{
    if (row < 0 || col < 0 || row >= m_rows || col >= Width() || m_data.empty())
        return kOutside;
    const uint8_t* line = m_data.data() + size_t(row) * size_t(m_byteW);
    return DWORD ? Sample16(line + 2 * col) : int(line[col]);
}

// Without support for any size, the limit is halved until it no longer exceeds the rows: a limit
// of 4096 and 3000 rows give 2048. The result is a power of two only if maxTex is one. No rows or
// no limit gives 0.
int CScanWnd::TexHeight(int maxTex, int rows, bool anySize)
{
    if (rows <= 0 || maxTex <= 0)
        return 0;
    if (anySize)
        return std::min(maxTex, rows);
    int h = maxTex;
    while (h > 1 && h > rows)
        h /= 2;
    return h;
}

// Gives the weakest samples a finer share of the palette than an even split would. 255 maps to 12
// by the first branch and 256 to 12 by the second, so there is no jump between them; 65535 maps to
// 255, the last entry.
int CScanWnd::Index16(int v)
{
    return v <= kLowSpan ? v * kLowEntries / kLowSpan : kLowEntries + (v - kLowSpan) * kHighEntries / kHighSpan;
}

void CScanWnd::CreateImg()
{
    // Builds the texture on the processor alone, with no GL call, so it can run from a message or
    // a control without a rendering context.
    const int w = Width(), rows = m_rows;
    if (w <= 0 || rows <= 0 || m_data.empty()) {
        m_tex.clear();
        m_tex.shrink_to_fit();
        m_iTexH = m_iTexStep = m_iTexRows = 0;
        return;
    }
    m_iTexH = TexHeight(m_iMaxTex, rows, m_bAnySizeTex != 0);
    if (!m_bAnySizeTex)
        Oru::Status(TaskStatus::kScanResample, kStateInfo, "CScanWnd: Resampling image from %d to %d", rows, m_iTexH);
    // The step counts the extra rows merged into each texture row. With 3000 rows and a height of
    // 2048 it is 1, so pairs of rows fill 1500 texture rows; the rest of the texture stays zero
    // and DrawRegion leaves it out. Rounding the step up this way keeps the filled rows within the
    // height.
    m_iTexStep = m_iTexH == rows ? 0 : rows / m_iTexH;
    m_iTexRows = rows / (m_iTexStep + 1);
    m_tex.assign(size_t(w) * size_t(m_iTexH) * 4, 0);

    int lo = 0, hi = 0;
    // The lowest and highest samples of the whole buffer set the contrast in 16-bit mode. 8-bit
    // samples skip this pass and index the palette directly.
    if (DWORD) {
        lo = kFullScale16;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < w; ++c) {
                const int s = SampleAt(r, c);
                lo = std::min(lo, s);
                hi = std::max(hi, s);
            }
    }
    const int range = hi - lo;
    for (int t = 0; t < m_iTexRows; ++t) {
        uint8_t* out = m_tex.data() + size_t(t) * size_t(w) * 4;
        for (int c = 0; c < w; ++c) {
            // The strongest of the merged rows is kept, not their mean, so an echo one row high
            // survives the reduction.
            int peak = 0;
            for (int k = 0; k <= m_iTexStep; ++k) {
                const int r = t * (m_iTexStep + 1) + k;
                if (r < rows)
                    peak = std::max(peak, SampleAt(r, c));
            }
            int index = peak;
            if (DWORD) {
                // A flat buffer has no range to stretch over: everything takes the first entry.
                const int stretched = range > 0 ? int(int64_t(peak - lo) * kFullScale16 / range) : 0;
                // With samples from 1000 to 3000, a peak of 2000 stretches to 32767 and takes
                // entry 133. The product above needs 64 bits, since it can reach 65535 times
                // 65535.
                index = Index16(stretched);
            }
            const CRgb& col = m_palette[std::clamp(index, 0, 255)];
            out[4 * c] = col.r;
            out[4 * c + 1] = col.g;
            out[4 * c + 2] = col.b;
            out[4 * c + 3] = col.a;
        }
    }
}

void CScanWnd::Refresh()
{
    // Settings and zoom changes may arrive before the window exists. Once it does, the controls
    // are updated even while it is hidden.
    if (!GetSafeHwnd())
        return;
    if (IsWindowVisible())
        Invalidate();
    UpdateCtrls();
}

void CScanWnd::CalcZoomRgn()
{
    // The region keeps its size near an edge: with 1000 columns, 10 percent and ZX at 50, columns
    // -50 to 150 become 0 to 200. At 60 percent around 500, both slides apply and the final trim
    // leaves 0 to 1000.
    const int w = Width(), rows = m_rows;
    const int hx = w * ZoomPCT / 100, hy = rows * ZoomPCT / 100;
    int x0 = ZX - hx, x1 = ZX + hx, y0 = ZY - hy, y1 = ZY + hy;
    // Slide the region back inside the image, then trim what is wider than the image.
    if (x0 < 0) {
        x1 -= x0;
        x0 = 0;
    }
    if (x1 > w) {
        x0 -= x1 - w;
        x1 = w;
    }
    if (y0 < 0) {
        y1 -= y0;
        y0 = 0;
    }
    if (y1 > rows) {
        y0 -= y1 - rows;
        y1 = rows;
    }
    m_zoomRgn[0] = std::max(0, x0);
    m_zoomRgn[1] = std::max(0, y0);
    m_zoomRgn[2] = x1;
    m_zoomRgn[3] = y1;
}

CRect CScanWnd::LowerZoomRect(int w, int h) const
{
    // The size comes out zero or negative in a very small window, so callers test it before use.
    const int zw = (w - kZoomMargin) / 3, zh = (h - 78) / 3;
    // The zoom window sits on the side away from the cursor, so that it does not cover the column
    // being looked at.
    const int left = nX > Width() / 2 ? kZoomMargin : w - kZoomMargin - zw;
    return CRect(left, h - kZoomMargin - zh, left + zw, h - kZoomMargin);
}

CRect CScanWnd::UpperZoomRect(int w, int h) const
{
    const int zw = (w - kZoomMargin) / 3, zh = (h - kZoomMargin) / 3;
    const int left = nX > Width() / 2 ? kZoomMargin : w - kZoomMargin - zw;
    return CRect(left, kZoomMargin, left + zw, kZoomMargin + zh);
}

void CScanWnd::SetXYVal(CPoint p)
{
    CRect client;
    GetClientRect(&client);
    const int w = Width(), rows = m_rows;
    // Unless the point hits a picture, these stay at -1, which makes nX and nY 0 and the value
    // kOutside.
    int col = -1, row = -1;
    // Where the lower zoom window is on screen now (the last frame put it there, or the next will).
    m_rcZoom = Zoom && !m_tex.empty() ? LowerZoomRect(client.Width(), client.Height()) : CRect();
    if (m_rcZoom.Width() > 0 && m_rcZoom.Height() > 0 && m_rcZoom.PtInRect(p)) {
        CalcZoomRgn();
        // Inside the zoom window the position is a fraction of the zoom region: 100 pixels into a
        // width of 400 over columns 100 to 300 gives column 150. ZX and ZY are left alone here, so
        // the region does not slide away under the mouse while a sample is picked.
        const double fx = double(p.x - m_rcZoom.left) / m_rcZoom.Width();
        const double fy = double(p.y - m_rcZoom.top) / m_rcZoom.Height();
        col = m_zoomRgn[0] + int(fx * (m_zoomRgn[2] - m_zoomRgn[0]));
        row = m_zoomRgn[1] + int(fy * (m_zoomRgn[3] - m_zoomRgn[1]));
    } else {
        const int areaH = client.Height() - kCtrlRowH;
        if (client.Width() > 0 && areaH > 0 && p.y >= kCtrlRowH && w > 0 && rows > 0) {
            // Scales client pixels to samples after taking off the control row: x 200 of 800
            // pixels over 400 columns is column 100. A hit in the main picture also recentres the
            // zoom region.
            col = int(double(p.x) * w / client.Width());
            row = int(double(p.y - kCtrlRowH) * rows / areaH);
            ZX = col;
            ZY = row;
        }
    }
    nX = col + 1;
    nY = row + 1;
    m_iValue = SampleAt(row, col);
    Refresh();
}

void CScanWnd::OnLButtonDown(uint32_t flags, CPoint p)
{
    CGLWnd::OnLButtonDown(flags, p);
    SetXYVal(p);
}

void CScanWnd::OnMouseMove(uint32_t flags, CPoint p)
{
    CGLWnd::OnMouseMove(flags, p);
    if (flags & MK_LBUTTON)
        SetXYVal(p);
}

int CScanWnd::OnCreate()
{
    if (CGLWnd::OnCreate() == -1)
        return -1;
    // Without a context the window is still created; only the texture limits go unqueried and keep
    // their earlier values.
    if (!m_hRC) {
        Oru::Alarm(TaskAlarm::kGeneral, 1, "Error in sharing display lists code = %s", "no rendering context");
        return 0;
    }
    // GL can be asked for its limits only while a context is current, so the queries sit between
    // MakeCurrent and DoneCurrent.
    if (Gui::MakeCurrent(m_hRC)) {
        GLint max2 = 0, max3 = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max2);
        glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &max3);
        if (max2 > 0)
            m_iMaxTex = max2;
        // The extension text can be null, which counts as power-of-two sizes only.
        const char* ext = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
        m_bAnySizeTex = ext && std::strstr(ext, "GL_ARB_texture_non_power_of_two") ? 1 : 0;
        Oru::Status(TaskStatus::kScanTextureSize, kStateInfo, "Maximum texture size is 2D:%d 3D:%d (%s)", max2, max3,
                    m_bAnySizeTex ? "any size" : "power-of-two sizes ONLY");
        Gui::DoneCurrent();
    }
    return 0;
}

// Draws the picture in units of columns and rows. The whole picture is always submitted and the
// projection cuts it to the wanted region, so profiles, overlays and tracers use the same
// coordinates in the main view and the zoom windows.
void CScanWnd::DrawRegion(double x0, double y0, double x1, double y1, int pxW, int pxH, bool nearest)
{
    const int w = Width(), rows = m_rows;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Bottom and top are swapped so that row 0 is at the top, as in the buffer.
    glOrtho(x0, x1, y1, y0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, m_texName);
    const GLint filter = nearest ? GL_NEAREST : GL_LINEAR;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glColor4f(1, 1, 1, 1);
    // Only the filled part of the texture is stretched over the picture: 1500 rows of 2048 end at
    // about 0.73.
    const float tv = float(m_iTexRows) / float(m_iTexH);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2d(0, 0);
    glTexCoord2f(1, 0);
    glVertex2d(w, 0);
    glTexCoord2f(1, tv);
    glVertex2d(w, rows);
    glTexCoord2f(0, tv);
    glVertex2d(0, rows);
    glEnd();
    glDisable(GL_TEXTURE_2D);

    // World units per screen pixel of this view.
    const double ux = pxW > 0 ? (x1 - x0) / pxW : 1.0, uy = pxH > 0 ? (y1 - y0) / pxH : 1.0;
    const double scale = DWORD ? kProfileScale16 : kProfileScale8;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (DrawRow && nY >= 1 && nY <= rows) {
        // The band is given in screen pixels and converted, so it looks equally high at each zoom:
        // with 500 rows on 250 pixels, a band of 50 pixels is 100 rows. Rows count downwards, so
        // larger samples are subtracted from the base to rise.
        const double band = m_iProfilePx * uy, base = y1;
        glColor4f(1, 1, 1, 0.2f);
        glRectd(x0, base - band, x1, base);
        glColor3f(0.6f, 0.6f, 0.0f);
        glBegin(GL_QUADS);
        for (int c = 0; c < w; ++c) {
            const double top = base - band * SampleAt(nY - 1, c) / scale;
            glVertex2d(c, base);
            glVertex2d(c + 1, base);
            glVertex2d(c + 1, top);
            glVertex2d(c, top);
        }
        glEnd();
        glColor3f(0.0f, 0.3f, 0.0f);
        glBegin(GL_LINE_STRIP);
        for (int c = 0; c < w; ++c) {
            const double top = base - band * SampleAt(nY - 1, c) / scale;
            glVertex2d(c, top);
            glVertex2d(c + 1, top);
        }
        glEnd();
        glBegin(GL_LINES);
        glVertex2d(x0, base - band);
        glVertex2d(x1, base - band);
        glEnd();
    }
    if (DrawCol && nX >= 1 && nX <= w) {
        // The column profile grows rightwards from the region's left edge, with one bar for each
        // buffer row at that row's own height.
        const double band = m_iProfilePx * ux, base = x0;
        glColor4f(1, 1, 1, 0.2f);
        glRectd(base, y0, base + band, y1);
        glBegin(GL_QUADS);
        for (int r = 0; r < rows; ++r) {
            if (r % 2)
                glColor3f(0.0f, 0.6f, 0.6f);
            else
                glColor3f(0.6f, 0.6f, 0.0f);
            const double right = base + band * SampleAt(r, nX - 1) / scale;
            glVertex2d(base, r);
            glVertex2d(right, r);
            glVertex2d(right, r + 1);
            glVertex2d(base, r + 1);
        }
        glEnd();
        glColor3f(0.0f, 0.3f, 0.0f);
        glBegin(GL_LINE_STRIP);
        for (int r = 0; r < rows; ++r) {
            const double right = base + band * SampleAt(r, nX - 1) / scale;
            glVertex2d(right, r);
            glVertex2d(right, r + 1);
        }
        glEnd();
        glBegin(GL_LINES);
        glVertex2d(base + band, y0);
        glVertex2d(base + band, y1);
        glEnd();
    }
    glDisable(GL_BLEND);
    DrawOverlay();

    // Tracers: white dashes over black gaps, visible on any palette.
    glEnable(GL_LINE_STIPPLE);
    for (int pass = 0; pass < 2; ++pass) {
        glLineStipple(1, pass ? kStippleBlack : kStippleWhite);
        if (pass)
            glColor3f(0, 0, 0);
        else
            glColor3f(1, 1, 1);
        glBegin(GL_LINES);
        if (DrawRow) {
            // The cursor counts from one, so half is taken off to hit the middle of the sample: 5
            // means the row from 4 to 5, with its middle at 4.5.
            glVertex2d(x0, nY - 0.5);
            glVertex2d(x1, nY - 0.5);
        }
        glVertex2d(nX - 0.5, y0);
        glVertex2d(nX - 0.5, y1);
        glEnd();
    }
    glDisable(GL_LINE_STIPPLE);
}

void CScanWnd::DrawOverlay()
{
    if (Src != SRC_SCAN || !DrawData)
        return;
    // The overlay colours belong to the task named in the stored record, and without that task
    // nothing is drawn.
    CTskInf* inf = CTask::GetTask(m_tgtRec.m_taskId);
    CTask* task = inf ? inf->Owner() : nullptr;
    if (!task)
        return;
    // Colours are packed with red in the lowest byte, then green, then blue.
    auto colour = [](uint32_t c, float alpha) {
        glColor4f(float(c & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f, float((c >> 16) & 0xFF) / 255.0f, alpha);
    };
    const CPing& ping = m_tgtRec.m_ping;
    // The gate tables hold one entry per beam of the ping; never more columns than the picture has.
    const int n = std::min(Width(), int(ping.NumBeams));
    if (DrawGates) {
        const int32_t* gates[2] = {ping.GateStartL, ping.GateEndL};
        const uint32_t cols[2] = {task->GateCols0, task->GateCols1};
        for (int g = 0; g < 2; ++g) {
            // A ping may lack either gate table; the other one is still drawn.
            if (!gates[g])
                continue;
            colour(cols[g], 1.0f);
            glBegin(GL_LINE_STRIP);
            for (int c = 0; c < n; ++c)
                glVertex2d(OverlayX(c) + 0.5, OverlayY(gates[g][c]) + 0.5);
            glEnd();
        }
    }
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glLineWidth(3.0f);
    // GetNext moves the position on before the target is looked at, so skipping an empty entry
    // cannot stall the loop.
    for (COruPtr* pos = m_tgtRec.GetHeadPos(); pos;) {
        const CTgt* t = m_tgtRec.GetNext(pos);
        if (!t)
            continue;
        // Targets store beam and line in thousandths, so they can lie between samples: a bearing
        // of 12500 is beam 12.5.
        const double x = OverlayX(t->m_nBrg / 1000.0), y = OverlayY(t->m_nRng / 1000.0);
        const uint32_t c = (t->m_flag & 1) ? task->TgtCols1 : task->TgtCols0;
        colour(c, 1.0f);
        glBegin(GL_LINES);
        glVertex2d(x - 0.125, y);
        glVertex2d(x + 0.125, y);
        glVertex2d(x, y - 0.5);
        glVertex2d(x, y + 0.5);
        glEnd();
        colour(c, 0.2f);
        // A pale bar rises from the bottom of the target's column, one row for each 100 of its
        // level.
        const double left = std::floor(x);
        glRectd(left, m_rows - t->m_level / 100.0, left + 1, m_rows);
    }
    glLineWidth(1.0f);
    glDisable(GL_BLEND);
}

double CScanWnd::OverlayX(double beam) const
{
    // The picture can begin at a later beam of the ping; the offset moves beam numbers to its
    // columns.
    return beam - m_iDataOffX;
}

double CScanWnd::OverlayY(double line) const
{
    const int dec = m_tgtRec.m_gateDecimation;
    return (dec > 0 ? line / dec : line) - m_iDataOffY;
}

void CScanWnd::Render()
{
    const uint32_t grey = Oru::grey;
    glClearColor(float(grey & 0xFF) / 255.0f, float((grey >> 8) & 0xFF) / 255.0f, float((grey >> 16) & 0xFF) / 255.0f,
                 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_TEXTURE_1D);
    glDisable(GL_LIGHTING);
    const int w = Width();
    // With no picture the frame is just the cleared background, and the zoom rectangle is emptied
    // so that it matches what is on screen.
    if (m_tex.empty() || m_data.empty() || w <= 0) {
        m_rcZoom = CRect();
        return;
    }
    // The texture name is made on the first frame with a picture, when a context is current, and
    // is reused afterwards.
    if (!m_texName)
        glGenTextures(1, &m_texName);
    glBindTexture(GL_TEXTURE_2D, m_texName);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Modulating multiplies the texture by the current colour; DrawRegion sets that to white, so
    // the palette colours come through unchanged.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, m_iTexH, 0, GL_RGBA, GL_UNSIGNED_BYTE, m_tex.data());

    const CRect area = m_rc;
    DrawRegion(0, 0, w, m_rows, area.Width(), area.Height(), false);
    if (!Zoom) {
        m_rcZoom = CRect();
        return;
    }
    CalcZoomRgn();
    // Zoom windows are placed in client coordinates (top-down, control row included).
    const int cw = area.Width(), ch = area.Height() + kCtrlRowH;
    // Both windows show the same region: the lower one smoothed, the upper one with nearest
    // filtering, so single samples stand out as blocks.
    m_rcZoom = LowerZoomRect(cw, ch);
    const CRect upper = UpperZoomRect(cw, ch);
    for (int i = 0; i < 2; ++i) {
        const CRect& r = i ? upper : m_rcZoom;
        if (r.Width() <= 0 || r.Height() <= 0)
            continue;
        // GL rows count from the bottom of the viewport.
        glViewport(area.left + r.left, area.top + (ch - r.bottom), r.Width(), r.Height());
        DrawRegion(m_zoomRgn[0], m_zoomRgn[1], m_zoomRgn[2], m_zoomRgn[3], r.Width(), r.Height(), i == 1);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // A unit square as projection lets the frame follow the viewport's edges whatever region
        // was drawn.
        glOrtho(0, 1, 0, 1, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glLineWidth(3.0f);
        glColor3f(0.0f, 0.3f, 0.0f);
        glBegin(GL_LINE_LOOP);
        glVertex2d(0, 0);
        glVertex2d(1, 0);
        glVertex2d(1, 1);
        glVertex2d(0, 1);
        glEnd();
        glLineWidth(1.0f);
    }
    // The zoom windows moved the viewport, so it is set back to the whole picture area for
    // whatever draws next.
    glViewport(area.left, area.top, area.Width(), area.Height());
}
