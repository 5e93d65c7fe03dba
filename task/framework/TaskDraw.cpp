// CTask as a palette user and a 3D model: colour table and alpha ramps, drawing of the slot images and the base plane, model origin and shared view position.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "core/display/Dsp.h"
#include "core/display/DspGL.h"
#include "core/display/MdlPos.h"
#include "core/display/Pal.h"
#include "core/math/ML.h"
#include "data/TgtImg.h"
#include "task/framework/Task.h"
#include "vehicle/Node.h"

namespace {

// Alpha ramp types (AlphaType).
enum AlphaRampType { ALPHA_OPAQUE = 0, ALPHA_BASE = 1, ALPHA_CLIPPED = 2, ALPHA_USER = 3 };

// Bits of DwFlags: what DrawModel draws of each slot image.
constexpr uint32_t DW_IMAGE = 0x1, DW_BOUNDS = 0x2, DW_TARGETS = 0x4, DW_GRID = 0x8;
constexpr int kGridRings = 8;
// The base plane reaches this far either side of the display origin, metres, just under the grid.
constexpr double kBaseHalfSide = 10000.0;
constexpr double kBaseDrop = 0.1;
// Entries below this are transparent in the clipped ramp.
constexpr int kClipStart = 10;

// The opacity of colour-table entry i. Results are taken into 0..255 before truncation, so odd
// settings (a bias of 255 or more, a negative ramp) give an edge value instead of a wrapped byte.
uint8_t RampAlpha(int type, int i, double bias, double ramp)
{
    double a;
    switch (type) {
    case ALPHA_BASE: a = 255.0 * std::sin(i * ML::pi_2 / 255.0) + 5.0; break;
    case ALPHA_CLIPPED:
        if (i < kClipStart)
            return 0;
        a = 245.0 * std::sin((i - kClipStart) * ML::pi_2 / 245.0) + kClipStart;
        break;
    case ALPHA_USER: {
        if (i < bias)
            return 0;
        const double span = 255.0 - bias;
        a = span > 0.0 ? bias + ramp * span * std::sin(ML::pi_2 * (i - bias) / span) : 255.0;
        break;
    }
    default: // opaque, and any other type
        return 255;
    }
    if (!(a > 0.0))
        return 0;
    return uint8_t(std::min(a, 255.0));
}

} // namespace

// ---- palette ----

void CTask::CalcPalette()
{
    CPal* source = (ZPal && m_pal2) ? m_pal2 : m_pal;
    if (source)
        UpdatePalette(*source);
    for (COruPtr* pos = m_scrnCtrls.GetHeadPos(); pos;) {
        CECtrl* c = m_scrnCtrls.GetNext(pos);
        if (!c || c->m_ctlType != ECT_PALBAR)
            continue;
        auto* bar = static_cast<CPalBar*>(c);
        if (ZPal) {
            // Depth palette: the bar follows the depth limits, shallowest at the top.
            bar->m_pStart = &Z0;
            bar->m_pEnd = &Z1;
            bar->m_topDown = 1;
        } else {
            bar->m_startCopy = 0.0;
            bar->m_endCopy = 100.0;
            bar->m_pStart = &bar->m_startCopy;
            bar->m_pEnd = &bar->m_endCopy;
            bar->m_topDown = 0;
        }
    }
    UpdateScrnCtrls();
    UpdateImgs();
}

void CTask::UpdatePalette(CPal& pal)
{
    CColTbl& src = pal.m_scrolled;
    m_colTbl.source = &src;
    m_palValid = 1;
    m_colTbl.entries.resize(kColours);
    const int n = src.Size();
    for (int i = 0; i < kColours; ++i) {
        CRgb& e = m_colTbl.entries[size_t(i)];
        // An empty palette leaves the colours and still sets the ramp.
        if (n > 0) {
            const CRgb& s = src.entries[size_t(i * n / kColours)];
            e.r = s.r;
            e.g = s.g;
            e.b = s.b;
        }
        e.a = RampAlpha(AlphaType, i, AlphaBias, AlphaRamp);
    }
}

void CTask::UserPalSelect()
{
    if (!m_colTbl.source)
        return;
    CPal* pal = (ZPal && m_pal2) ? m_pal2 : m_pal;
    if (!pal || m_colTbl.source == &pal->m_base)
        return;
    pal->m_base = *m_colTbl.source;
    // The palette notifies its attached windows, this task among them, which recalculates.
    pal->UpdatePal();
}

void CTask::DrawEWnd(CEWnd*, CDC* dc, CRect& rect)
{
    if (!dc)
        return;
    m_colTbl.DrawV(CRect(rect.left, rect.top, rect.left + rect.Width() / 2, rect.bottom), *dc);
}

// ---- drawing ----

void CTask::DrawModel(CDsp& dsp)
{
    if (dsp.m_viewKind == CDsp::VIEW_NO_CURSOR)
        return;
    if (ZBase)
        DrawZBase(dsp);
    if (!m_palValid)
        CalcPalette();

    ImageGlState();
    glEnable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);

    for (int k = 0; k < NPings && k < kSlots; ++k) {
        CTskPing& slot = m_pings[k];
        CTgtImg* img = slot.m_pCurImg;
        if (!slot.Active || !img)
            continue;
        if (DwFlags & DW_IMAGE) {
            if (DWPoints) {
                if (BlkSize == 0.0) {
                    img->DrawPoints(dsp, ExpThresh, m_colTbl, ZPal, Z0, Z1);
                } else {
                    glEnable(GL_LIGHTING);
                    img->DrawBlocks(dsp, ExpThresh, m_colTbl, ZPal, Z0, Z1, BlkSize);
                    glDisable(GL_LIGHTING);
                }
            } else {
                img->DrawImg(dsp, 0.0);
            }
        }
        if (DwFlags & DW_BOUNDS)
            img->DrawBnds(dsp);
        if (DwFlags & DW_TARGETS)
            img->DrawTgts(dsp);
        if (DwFlags & DW_GRID) {
            glDisable(GL_DEPTH_TEST);
            img->DrawGrid(dsp, kGridRings);
            glEnable(GL_DEPTH_TEST);
        }
    }
}

void CTask::ImageGlState(bool flatShading)
{
    glDisable(GL_LIGHTING);
    glShadeModel(flatShading ? GL_FLAT : GL_SMOOTH);
    glEnable(GL_TEXTURE_2D);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    DspGL::ImageTextureState();
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}

void CTask::DrawZBase(CDsp& dsp)
{
    glPushAttrib(GL_ENABLE_BIT | GL_POLYGON_BIT | GL_CURRENT_BIT);
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CW);
    glDisable(GL_TEXTURE_2D);
    glColor4ub(0, 0, 0, 255);
    const double z = -(Z1 + kBaseDrop);
    glBegin(GL_QUADS);
    // Clockwise seen from above.
    dsp.Vertex(-kBaseHalfSide, -kBaseHalfSide, z);
    dsp.Vertex(-kBaseHalfSide, kBaseHalfSide, z);
    dsp.Vertex(kBaseHalfSide, kBaseHalfSide, z);
    dsp.Vertex(kBaseHalfSide, -kBaseHalfSide, z);
    glEnd();
    glPopAttrib();
}

// ---- model origin and shared view position ----

int CTask::GetMdlOrg(CMat& mat, CV3& origin, double& zoom)
{
    CNode* rx = m_pings[0].Rx1Node();
    if (!rx || !rx->parent || !rx->parent->parent)
        return 0;
    double heave = 0.0;
    CMat mount;
    rx->parent->parent->GetMatAtTime(-1.0, mount, heave, true);
    if (mount.Finite())
        mat = mount;
    CMat pose;
    rx->GetMatAtTime(-1.0, pose, heave, true);
    if (!pose.Finite())
        return 0;
    const double range = m_ping.EndRngM;
    origin = pose.LocalToGlobal(CV3(0.0, range / 2.0, 0.0));
    origin.z = -origin.z;
    // The aperture is in degrees.
    zoom = 2.0 * range * std::sin(m_ping.Aperture / 2.0 * ML::d2r);
    return 1;
}

void CTask::OnMdlPos(int, void*)
{
    if (!m_mdlPos || !m_mdlPos->AllowUserZoom() || !m_mdlPos->CtrlZoom())
        return;
    const double s = std::sin(m_ping.Aperture / 2.0 * ML::d2r);
    const double r = s != 0.0 ? m_mdlPos->m_zoom / 2.0 / s : 0.0;
    if (r > m_ping.StartRngM + 1.0) {
        CMutexLock lock(m_mainLock);
        m_ping.EndRngM = float(std::max(r, 4.0));
    }
    CMat mat;
    CV3 origin;
    double zoom = 0.0;
    if (GetMdlOrg(mat, origin, zoom))
        m_mdlPos->SetOrg(origin);
    Update();
}

CMat CTask::GetMRUNodeMatrix(CPing* ping, double, CV3* offset)
{
    CMat result;
    const int pingId = ping ? ping->PingID : 0;
    CTskPing* slot = Slot(pingId);
    CNode* crp = slot ? slot->Rx1Node() : nullptr;
    while (crp && crp->name != "CRP")
        crp = crp->parent;
    CNode* mru = crp ? crp->FindChildWithName("MRU") : nullptr;
    if (!mru)
        return result;
    if (offset)
        *offset = mru->offset;
    if (slot->m_pCurImg) {
        double heave = 0.0;
        mru->GetMatAtTime(slot->m_pCurImg->m_tgtRec.m_tm, result, heave, false);
    }
    return result;
}
