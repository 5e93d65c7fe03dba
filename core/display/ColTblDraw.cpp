// Colour tables drawn as vertical and horizontal colour strips, and the combo box that picks one.
#include "core/display/ColTbl.h"
#include "core/display/ColTblCb.h"

#include "core/controls/OruGfx.h"
#include "platform/gui/DC.h"
#include "platform/gui/Geom.h"

#include <algorithm>

namespace {

// An empty table shows as a blue-edged black box, so an unreadable table is seen, not hidden.
void DrawEmpty(const CRect& rect, CDC& dc)
{
    CBrush* oldBrush = dc.SelectObject(&Oru::blackB);
    CPen* oldPen = dc.SelectObject(&Oru::blueL);
    dc.Rectangle(rect);
    dc.SelectObject(oldPen);
    dc.SelectObject(oldBrush);
}

} // namespace

void CColTbl::DrawV(const CRect& rect, CDC& dc) const
{
    const int n = Size();
    if (n == 0) {
        DrawEmpty(rect, dc);
        return;
    }
    // Bands overlap by one pixel so no gap shows between them; entry n - 1 is at the top.
    const int b = std::max(rect.Height() / n, 1) + 1;
    for (int i = 0; i < n; ++i) {
        const int y = rect.top + int(double(rect.bottom - b - rect.top) * i / n);
        dc.FillSolidRect(rect.left, y, rect.Width(), b, Ref(entries[size_t(n - 1 - i)]));
    }
}

void CColTbl::DrawH(const CRect& rect, CDC& dc) const
{
    const int n = Size();
    if (n == 0) {
        DrawEmpty(rect, dc);
        return;
    }
    const int b = std::max(rect.Width() / n, 1) + 1;
    for (int i = 0; i < n; ++i) {
        const int x = rect.left + int(double(i) / n * rect.Width());
        dc.FillSolidRect(x, rect.top, b, rect.Height(), Ref(entries[size_t(i)]));
    }
}

// ---- the colour-table combo ----

CColTblCb::CColTblCb(CColTbl* working) : m_working(working)
{
    SetListCallback(this, &CColTblCb::FillCombo);
    SetOwnerDraw(this, static_cast<CEList::DrawCb>(&CColTblCb::DrawEntry));
    if (m_working && m_working->source) {
        FillCombo(m_list, m_working->source);
        Init(reinterpret_cast<void**>(&m_working->source));
    }
}

CELEnt* CColTblCb::FillCombo(CEList& list, void* current)
{
    list.m_ents.clear();
    list.m_ents.emplace_back("<Black>", static_cast<void*>(nullptr));
    for (COruPtr* pos = CColTbl::s_colTbls.GetHeadPos(); pos;) {
        CColTbl* t = CColTbl::s_colTbls.GetNext(pos);
        list.m_ents.emplace_back(t->name, static_cast<void*>(t));
    }
    const int at = current ? list.SelFromPtr(current) : -1;
    return at >= 0 ? &list.m_ents[size_t(at)] : nullptr;
}

void CColTblCb::DrawEntry(CDC* dc, CRect rect, const CELEnt& ent, int selected)
{
    if (const auto* t = static_cast<const CColTbl*>(ent.m_ptr))
        DrawTable(dc, rect, *t, selected);
}

bool CColTblCb::DrawUnlisted(CDC* dc, const CRect& inner)
{
    if (!m_working || m_working->Size() == 0)
        return false;
    // The working table's own name can be stale (a task's table takes colours, not names); its source's
    // is the one the operator chose.
    const CColTbl* source = m_working->source;
    DrawTable(dc, inner, *m_working, 0, source ? source->name : m_working->name);
    return true;
}

void CColTblCb::DrawTable(CDC* dc, CRect rect, const CColTbl& table, int selected) const
{
    DrawTable(dc, rect, table, selected, table.name);
}

void CColTblCb::DrawTable(CDC* dc, CRect rect, const CColTbl& table, int selected, const std::string& name) const
{
    rect = CRect(rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1);
    dc->SetTextColor(selected ? 0x000000 : 0x333333);
    dc->SetBkMode(TRANSPARENT);
    if (m_layout == 2 || m_layout == 3) {
        table.DrawV(rect, *dc);
        CFont* old = dc->SelectObject(&Oru::vertF);
        rect.left += 3;
        dc->DrawText(name, rect, DT_SINGLELINE | DT_VCENTER);
        dc->SelectObject(old);
    } else {
        table.DrawH(rect, *dc);
        CFont* old = dc->SelectObject(&Oru::normalF);
        rect.left += 4;
        rect.right += 1;
        rect.bottom += 2;
        dc->DrawText(name, rect, DT_SINGLELINE | DT_CENTER | DT_BOTTOM | DT_END_ELLIPSIS);
        dc->SelectObject(old);
    }
}

void CColTblCb::OnSize(uint32_t type, int cx, int cy)
{
    CECombo::OnSize(type, cx, cy);
    // Only the orientation follows the shape; the rest of the owner's choice stays.
    if (m_layout >= 0 && m_layout <= 3)
        m_layout = (m_layout & 1) | (cy > cx ? 2 : 0);
}

void CColTblCb::Execute()
{
    // "<Black>" leaves the source null, and the working table keeps its colours.
    if (m_working && m_working->source)
        *m_working = *m_working->source;
    CECtrl::Execute();
}
