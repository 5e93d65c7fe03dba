// CTskViz: loading volume files, stepping and exporting them, the depth range and shared view from the loaded data, drawing and screen controls.
#include "task/kinds/TskViz.h"

#include <algorithm>
#include <cmath>

#include "core/base/OruReport.h"
#include "core/controls/CtrlCat.h"
#include "core/controls/EBtn.h"
#include "core/controls/ECheck.h"
#include "core/controls/ESlider.h"
#include "core/display/ColTblCb.h"
#include "core/display/Dsp.h"
#include "core/display/MdlPos.h"
#include "core/math/EUnits.h"
#include "core/settings/ESet.h"
#include "data/TgtImg.h"
#include "platform/gui/Dialogs.h"
#include "task/framework/BufFile.h"
#include "task/framework/BufFileReport.h"
#include "task/framework/TaskCtrls.h"
#include "task/framework/TaskReportCodes.h"
#include "task/kinds/TskWF.h"

// Shows recorded volumes and fits the depth range and viewpoint to their samples. ImportBuf, Next,
// Prev and Reload choose a path and go through Load, which replaces the images in m_imgs, sharpens
// them if asked and renders them. With automatic extents on, CalcExtents then derives Z0, Z1 and a
// view from those images and sends the view to the displays in m_dsps. Drawing and export read the
// same image list, which owns its images until ClearImgs deletes them.
ORU_IMPLEMENT_DYNCREATE(CTskViz, CTask)

namespace {

constexpr int kLabelW = 60, kCtrlW = 150, kValueW = 50, kBtnW = 80, kHalfBtnW = 39;
constexpr int kTablesW = 210;
constexpr int kRowDrop = 18;
constexpr int kSliderSet = 0x1104;
// This mask and kSliderSet share bits 0x1004 and differ in 0x400 and 0x100. The whole mask must
// therefore match, since a test for a non-zero overlap would lay out both sets.
constexpr int kButtonSet = 0x1404;
constexpr int kButtonsX = 215, kButtonsY = 5;
// Seeds the bounding box inside out, so the first finite point replaces both corners. With no
// finite point the span stays at -2e8 on each axis, a diagonal of about 2.8e8 for the kMaxDiagonal
// test.
constexpr double kInitialMin = 1e8;
constexpr const char* kExtentsName = "Auto Extents";
constexpr int32_t kClippedRamp = 2;

} // namespace

CTskViz::CTskViz()
{
    NPings = 1;
    ImgQual = 3;
    DWPoints = 0;
    // Last, once the task is whole: the info list also carries alarms raised on other threads.
    COruWnd::s_infoRx.AddTail(this);
}

CTskViz::~CTskViz()
{
    Unlink();
    ClearImgs();
    m_dsps.RemoveAll();
}

void CTskViz::Settings(CESetObj& obj)
{
    CTask::Settings(obj);
    CMutexLock lock(m_mainLock);
    obj.Item("Direction", Direction);
    obj.Item("AutoEx", AutoEx);
}

// ---- images ----

void CTskViz::Render(CTgtImg* img)
{
    // The colours depend on ZPal, Z0 and Z1 as they stand at this call, so a change to them shows
    // only after UpdateImgs has run again.
    img->CreateImg(m_colTbl, ImgQual, ZPal, Z0, Z1, true);
}

void CTskViz::ClearImgs()
{
    while (CTgtImg* img = m_imgs.RemoveHead())
        delete img;
}

void CTskViz::UpdateImgs()
{
    for (COruPtr* pos = m_imgs.GetHeadPos(); pos;)
        Render(m_imgs.GetNext(pos));
}

int CTskViz::Load(const std::string& path)
{
    BufFile::Contents in;
    // A file that fails to load returns before anything is changed, so the previous volume stays
    // on show.
    if (!BufFile::Load(path, in, TaskAlarm::kBufferLoad, "Volume Viewer"))
        return 0;
    m_first = in.first;
    m_second = in.second;
    ClearImgs();
    // With depth colours and automatic extents the images are rendered once, with the new range.
    const bool deferRender = AutoEx && ZPal;
    for (auto& owned : in.imgs) {
        // Ownership passes from the loaded contents to m_imgs here; ClearImgs is what deletes the
        // image later.
        CTgtImg* img = owned.release();
        // Sharpen takes the filter's lock for the run.
        if (m_flt.m_bActive)
            Sharpen(img);
        // A deferred image gets its first rendering from CalcExtents, which therefore has to call
        // UpdateImgs on each way out that is open while AutoEx and ZPal are set.
        if (!deferRender)
            Render(img);
        ++img->m_nPoolCount;
        m_imgs.AddTail(img);
    }
    if (AutoEx)
        CalcExtents();
    return 1;
}

void CTskViz::Reload()
{
    // Sharpening is applied while loading, so the "Sharpen" switch reads the file again to get
    // unfiltered samples back.
    Load(m_lastFile);
}

void CTskViz::ImportBuf()
{
    std::string path = m_lastFile.empty() ? std::string("*.buf") : m_lastFile;
    if (!CTskWF::s_openDlg("Select Buffer to Import", path, CTskWF::BufFilters(), this))
        return;
    // Stored before the load and whatever its result, so Prev and Next step from the chosen file
    // even if it could not be read.
    m_lastFile = path;
    Load(path);
}

void CTskViz::Next()
{
    const std::string name = CTskWF::StepName(m_lastFile, +1);
    // An empty name means there is no file to step to; the current volume and m_lastFile are kept.
    if (name.empty())
        return;
    m_lastFile = name;
    Load(name);
}

void CTskViz::Prev()
{
    const std::string name = CTskWF::StepName(m_lastFile, -1);
    if (name.empty())
        return;
    m_lastFile = name;
    Load(name);
}

void CTskViz::ExportXYZ()
{
    std::string path = m_lastXyz.empty() ? std::string("*.csv") : m_lastXyz;
    if (!CTskWF::s_saveDlg("Select File to Export To", path, CTskWF::XyzFilters(), true, this))
        return;
    m_lastXyz = path;
    SaveXYZ(path, CTskWF::XyzThreshold(*this));
}

int CTskViz::SaveXYZ(const std::string& path, int threshold)
{
    return CTskWF::WriteXYZ(path, m_imgs, threshold, TaskAlarm::kSaveXyz, "Task Waterfall");
}

// ---- extents ----

void CTskViz::CalcExtents()
{
    // The "Auto Extents" switch also calls this when it is unticked; the last depth range and view
    // then stay as they are.
    if (!AutoEx)
        return;
    CV3 lo(kInitialMin, kInitialMin, 0.0), hi(-kInitialMin, -kInitialMin, 0.0);
    std::fill(std::begin(m_hist), std::end(m_hist), 0.0);
    for (COruPtr* pos = m_imgs.GetHeadPos(); pos;) {
        const CTgtImg& img = *m_imgs.GetNext(pos);
        // The smallest of the three counts keeps the indexing below inside both point lists. With
        // 128 beams but 100 near points, 100 beams still widen the box, but the samples are
        // skipped further down.
        const size_t beams = std::min({size_t(img.m_nBrgs), img.m_nearPts.size(), img.m_farPts.size()});
        for (size_t b = 0; b < beams; ++b)
            for (const CV3* p : {&img.m_nearPts[b], &img.m_farPts[b]}) {
                if (!p->Finite())
                    continue;
                lo.x = std::min(lo.x, p->x);
                lo.y = std::min(lo.y, p->y);
                hi.x = std::max(hi.x, p->x);
                hi.y = std::max(hi.y, p->y);
            }
        const size_t rows = img.m_nRngs;
        // Past this test beams equals m_nBrgs, so rows * beams is the full sample count and the
        // row stride below stays within the data.
        if (img.m_nBpp != 1 || !img.m_pData || rows * beams > img.m_nDataSize || beams < img.m_nBrgs)
            continue;
        for (size_t r = 0; r < rows; ++r) {
            const double f = double(r) / double(rows);
            const uint8_t* row = img.m_pData + r * img.m_nBrgs;
            for (size_t b = 0; b < beams; ++b) {
                const int s = row[b];
                if (s <= kSampleFloor)
                    continue;
                // Depth is interpolated along the beam from its near to its far point: with 4
                // rows, near z 2 and far z 10, row 1 has f 0.25 and depth 4.
                const double z = img.m_nearPts[b].z + f * (img.m_farPts[b].z - img.m_nearPts[b].z);
                // Rounds to the nearest bin, 2.6 bins down giving bin 3, so bin i is centred on i
                // * kBinDepth + kTopDepth, the formula that later turns bins back into Z0 and Z1.
                const double bin = std::floor((z - kTopDepth) / kBinDepth + 0.5);
                // Compared as a double before the cast: a NaN depth fails both tests, and a huge
                // one is not converted to int. Bins add up intensity, so strong samples weigh more
                // than weak ones.
                if (bin >= 0.0 && bin < double(kBins))
                    m_hist[int(bin)] += s;
            }
        }
    }
    int low = kBins;
    for (int i = 0; i < kBins; ++i)
        if (m_hist[i] > kLowSum) {
            low = i;
            break;
        }
    // The search runs up from the deepest bin and stops short of low, so high is not above it; if
    // no deeper bin passes kHighSum, both ends are the same bin.
    int high = low;
    for (int i = kBins - 1; i > low; --i)
        if (m_hist[i] > kHighSum) {
            high = i;
            break;
        }

    const CV3 span = hi - lo;
    // Written as a negated "less than" so that a NaN diagonal is refused along with one that is
    // too long. Z0, Z1 and the view are left alone.
    if (!(std::hypot(span.x, span.y) < kMaxDiagonal)) {
        // Load may have left the rendering to this method, so the images are rendered on this path
        // too, with the old range.
        if (ZPal)
            UpdateImgs();
        return;
    }
    {
        CMutexLock lock(m_mainLock);
        Z0 = low * kBinDepth + kTopDepth;
        Z1 = high * kBinDepth + kTopDepth;
    }
    CV3 centre = (lo + hi) * 0.5;
    // Only x and y were gathered in the box, so z comes from the depth range with its sign turned:
    // 2 to 10 gives -6.
    centre.z = -(Z0 + Z1) / 2.0;
    // Has to follow the writes to Z0 and Z1, which Render reads.
    if (ZPal)
        UpdateImgs();
    if (!m_mdlPos)
        m_mdlPos = new CMdlPos;
    // The longer horizontal side sets the zoom: a box of 30 by 50 gives 50.
    m_mdlPos->m_zoom = std::max(span.x, span.y);
    m_mdlPos->m_centre = centre;
    m_mdlPos->m_name = kExtentsName;
    for (COruPtr* pos = m_dsps.GetHeadPos(); pos;)
        m_dsps.GetNext(pos)->OnMdlPos(CMdlPos::MSG_TAKE_VIEW, m_mdlPos);
    // Z0 and Z1 were changed in code, so the controls bound to them need refreshing.
    UpdateCtrls();
    UpdateScrnCtrls();
    Oru::Alarm(TaskAlarm::kGeneral, 0, "Extents (%1.2lf, %1.2lf, %1.2lf), (%1.2lf, %1.2lf, %1.2lf)", lo.x, lo.y, lo.z,
               hi.x, hi.y, hi.z);
}

// ---- drawing and controls ----

void CTskViz::DrawModel(CDsp& dsp)
{
    CTskWF::DrawImgList(*this, dsp, m_imgs, Direction);
}

void CTskViz::AddScrnCtrls(COruWnd* wnd, CRcGrp*, int x, int y, int flags)
{
    if (!wnd)
        return;
    CCtrlCat* cat = wnd;
    if ((flags & kSliderSet) == kSliderSet) {
        cat->SetPos(x + 5, y + 5);
        auto* tables = new CColTblCb(&m_colTbl);
        tables->Init(reinterpret_cast<void**>(&m_colTbl.source));
        tables->SetCallback(static_cast<CTask*>(this), &CTask::UserPalSelect);
        cat->InsCtrl(kTablesW + kLabelW, tables, 0);
        tables->SetMutex(&m_mainLock);
        m_scrnCtrls.AddTail(tables);
        cat->NewLn();
        struct Depth {
            double* field;
            const char* caption;
            double min, max;
            const char* tip;
        } depths[] = {
            {&Z0, "Start Depth", -10, 20, "Top of palette and 3D grid"},
            {&Z1, "End Depth", 1, 20, "Bottom of palette and 3D grid"},
        };
        for (const Depth& d : depths) {
            cat->InsText(kLabelW, d.caption);
            // Moving either slider calls UpdateImgs, as the rendered colours depend on the depth
            // range.
            CESlider* s = TaskCtrls::Slider(cat, this, kCtrlW, *d.field, d.min, d.max, &CTask::UpdateImgs);
            s->m_tip = d.tip;
            s->SetupLabel(kValueW, 1.0, 2, EUnits::LENGTH, "");
            m_scrnCtrls.AddTail(s);
            cat->NewLn();
        }
    }
    if ((flags & kButtonSet) == kButtonSet) {
        cat->SetPos(kButtonsX, kButtonsY);
        if (CEBtn* b = cat->InsBtn(kBtnW, "Load From File", 0, this, &CTskViz::ImportBuf))
            b->m_tip = "Load volume from the selected file";
        cat->ShiftY(kRowDrop, kButtonsX);
        if (CEBtn* b = cat->InsBtn(kHalfBtnW, "Prev", 0, this, &CTskViz::Prev))
            b->m_tip = "Load the previous volume relative to the last selected";
        if (CEBtn* b = cat->InsBtn(kHalfBtnW, "Next", 0, this, &CTskViz::Next))
            b->m_tip = "Load the next volume relative to the last selected";
        struct Switch {
            int32_t* field;
            const char* caption;
            const char* tip;
            void (CTskViz::*changed)();
            int32_t radio; // non-zero: ticking sets the field to this value
        } switches[] = {
            {&DWPoints, "Draw Points", "Draw the volume as points not scans", &CTskViz::CtrlChanged, 0},
            {&m_flt.m_bActive, "Sharpen", "Toggle the sharpening filter on and off", &CTskViz::Reload, 0},
            {&Direction, "Direction", "Toggle the visualisation direction", nullptr, 0},
            {&ZPal, "Use Depths", "Display data colours using depth not intensity", &CTskViz::CalcPalette, 0},
            {&AutoEx, "Auto Extents", "Calculate the viewpoint based upon volume", &CTskViz::CalcExtents, 0},
            {&AlphaType, "Clipped", "Clip lower intensities from the image", &CTskViz::CalcPalette, kClippedRamp},
        };
        for (const Switch& s : switches) {
            cat->ShiftY(kRowDrop, kButtonsX);
            auto* c = static_cast<CECheck*>(TaskCtrls::Bind(cat, this, kBtnW, ECT_CHECK, *s.field));
            c->m_text = s.caption;
            c->m_tip = s.tip;
            // Direction has no callback: DrawModel reads it at each draw, so nothing needs
            // recalculating.
            if (s.changed)
                c->SetCallback(this, s.changed);
            // "Clipped" stores 2 in AlphaType when ticked; the other rows have 0 here and stay
            // plain checks.
            if (s.radio)
                c->SetRadio(s.radio);
            m_scrnCtrls.AddTail(c);
        }
    }
}
