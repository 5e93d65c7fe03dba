// Colour tables drawn as vertical and horizontal colour strips.
#include "core/display/ColTbl.h"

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
    if (n == 0) { DrawEmpty(rect, dc); return; }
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
    if (n == 0) { DrawEmpty(rect, dc); return; }
    const int b = std::max(rect.Width() / n, 1) + 1;
    for (int i = 0; i < n; ++i) {
        const int x = rect.left + int(double(i) / n * rect.Width());
        dc.FillSolidRect(x, rect.top, b, rect.Height(), Ref(entries[size_t(i)]));
    }
}
