// CWkspArea: area visibility at a glance, toggled by a click, all put away by a double click.
#include "app/workspace/WkspArea.h"

#include "app/workspace/Wksp.h"
#include "core/controls/OruGfx.h"
#include "platform/gui/Cursor.h"

// Draws a small map of the frame's three side areas and turns clicks on it into changes of the
// frame's visibility flags. The flags live in the frame behind m_wksp and no copy is kept here: a
// click or double click writes them, Relayout has the frame apply them, and Draw reads them back.
// HotAt is the one hit test behind clicks, the hover outline and the tip. Without a frame, clicks
// change nothing.
CWkspArea::CWkspArea()
{
    // When the bitmap cannot be loaded, m_memDC stays uncreated and Draw leaves out the map; the
    // outline and the clicks do not depend on it.
    if (m_bmp.LoadBitmap(kBitmap)) {
        m_memDC.CreateCompatibleDC(nullptr);
        m_memDC.SelectObject(&m_bmp);
    }
}

bool CWkspArea::CreateArea(CWnd* parent, CPoint topLeft, uint32_t id)
{
    // The double click that puts every area away needs a class that delivers double clicks.
    static const std::string cls = AfxRegisterWndClass(CS_DBLCLKS, LoadCursorById(IDC_ARROW), &Oru::backB);
    m_rect = CRect(topLeft, CSize(kW, kH));
    return Create(cls.c_str(), "Areas", WS_CHILD | WS_VISIBLE, m_rect, parent, id);
}

int CWkspArea::HotAt(CPoint p)
{
    if (kOutput.PtInRect(p))
        return HOT_OUTPUT;
    if (kManager.PtInRect(p))
        return HOT_MANAGER;
    if (kTools.PtInRect(p))
        return HOT_TOOLS;
    return HOT_NONE;
}

void CWkspArea::Draw(CDC* dc)
{
    if (m_memDC.IsCreated()) {
        dc->BitBlt(0, 0, kW, kH, &m_memDC, 0, 0, SRCCOPY);
        // Each hidden area is taken from the right half, where every area is drawn put away.
        if (m_wksp) {
            const std::pair<int, CRect> areas[] = {
                {m_wksp->outputVis, kOutput}, {m_wksp->toolsVis, kTools}, {m_wksp->mgrVis, kManager}};
            // A hidden manager area, for example, is copied from x = 72 (its left edge 4 plus kW
            // 68) over its place at x = 4.
            for (const auto& [vis, r] : areas)
                if (!vis)
                    dc->BitBlt(r.left, r.top, r.Width(), r.Height(), &m_memDC, r.left + kW, r.top, SRCCOPY);
        }
    }
    // Indexed by the HOT_ values, so the order must follow that enum.
    const CRect* hot[] = {nullptr, &kManager, &kTools, &kOutput};
    if (m_hot > HOT_NONE && m_hot <= HOT_OUTPUT) {
        const CRect& r = *hot[m_hot];
        dc->SelectObject(&Oru::lightL);
        const CPoint pts[] = {{r.left - 1, r.top - 1},
                              {r.right, r.top - 1},
                              {r.right, r.bottom},
                              {r.left - 1, r.bottom},
                              {r.left - 1, r.top - 1}};
        dc->Polyline(pts, 5);
    }
}

void CWkspArea::Relayout()
{
    if (m_wksp)
        m_wksp->RepositionBars();
    Invalidate();
}

void CWkspArea::OnLButtonDown(uint32_t flags, CPoint p)
{
    CECtrl::OnLButtonDown(flags, p);
    if (!m_wksp)
        return;
    int* flag = nullptr;
    switch (HotAt(p)) {
    case HOT_OUTPUT: flag = &m_wksp->outputVis; break;
    case HOT_MANAGER: flag = &m_wksp->mgrVis; break;
    case HOT_TOOLS: flag = &m_wksp->toolsVis; break;
    default: return;
    }
    *flag = !*flag;
    Relayout();
}

void CWkspArea::OnLButtonDblClk(uint32_t flags, CPoint p)
{
    CECtrl::OnLButtonDblClk(flags, p);
    // kAll overlaps none of the three toggling regions, so the first click of the double click has
    // not already flipped a flag.
    if (!m_wksp || !kAll.PtInRect(p))
        return;
    m_wksp->outputVis = m_wksp->mgrVis = m_wksp->toolsVis = 0;
    Relayout();
}

void CWkspArea::OnMouseMove(uint32_t flags, CPoint p)
{
    CECtrl::OnMouseMove(flags, p);
    const bool inside = Client().PtInRect(p);
    if (m_tracking && !inside) {
        m_tracking = 0;
        ReleaseCapture();
        m_hot = HOT_NONE;
        Invalidate();
        return;
    }
    // With the capture held, moves outside the control still arrive here; without it the outline
    // would stay lit after the pointer left.
    if (!m_tracking) {
        m_tracking = 1;
        SetCapture();
    }
    const int hot = HotAt(p);
    if (hot != m_hot) {
        m_hot = hot;
        Invalidate();
    }
}

void CWkspArea::GetTip(std::string& tip)
{
    // HotAt expects client coordinates, while the cursor position is in screen coordinates.
    CPoint p = GetCursorPos();
    ScreenToClient(&p);
    switch (HotAt(p)) {
    case HOT_OUTPUT: tip = "Toggle visibility of output area"; break;
    case HOT_MANAGER: tip = "Toggle visibility of left manager area"; break;
    case HOT_TOOLS: tip = "Toggle visibility of right tool area"; break;
    default: tip = "Area visibility control"; break;
    }
}
