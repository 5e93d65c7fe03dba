// Points, sizes, rectangles and colour words of the drawing layer.
//
// Our drawing code is written against GDI values: rectangles whose right and bottom edges lie
// outside the rectangle (a 10 x 10 rectangle at the origin covers pixels 0..9), and colours packed as
// 0x00BBGGRR. These types keep exactly those meanings, so code moves over unchanged.
#pragma once

#include <algorithm>
#include <cstdint>

using COLORREF = uint32_t;

// Small constexpr value types carry the colours and geometry of the drawing layer. RGB keeps the
// low 8 bits of each component, red lowest, and the Get functions take them out again: RGB(255,
// 128, 0) is 0x000080FF. Points and sizes feed the CRect constructors, and CRect treats right and
// bottom as outside throughout, so Width is a plain subtraction and rectangles that share an edge
// do not overlap. Moving and resizing methods change edges in place without reordering them; only
// NormalizeRect does that.
constexpr COLORREF RGB(int r, int g, int b)
{
    return COLORREF(uint8_t(r)) | (COLORREF(uint8_t(g)) << 8) | (COLORREF(uint8_t(b)) << 16);
}
constexpr int GetRValue(COLORREF c)
{
    return int(c & 0xFF);
}
constexpr int GetGValue(COLORREF c)
{
    return int((c >> 8) & 0xFF);
}
constexpr int GetBValue(COLORREF c)
{
    return int((c >> 16) & 0xFF);
}

struct CSize {
    int cx = 0, cy = 0;
    constexpr CSize() = default;
    constexpr CSize(int w, int h) : cx(w), cy(h) {}
    constexpr bool operator==(const CSize&) const = default;
};

struct CPoint {
    int x = 0, y = 0;
    constexpr CPoint() = default;
    constexpr CPoint(int px, int py) : x(px), y(py) {}
    constexpr bool operator==(const CPoint&) const = default;
    constexpr CPoint operator+(const CPoint& o) const { return {x + o.x, y + o.y}; }
    constexpr CPoint operator-(const CPoint& o) const { return {x - o.x, y - o.y}; }
    constexpr CPoint operator+(const CSize& s) const { return {x + s.cx, y + s.cy}; }
    constexpr CPoint& operator+=(const CPoint& o)
    {
        x += o.x;
        y += o.y;
        return *this;
    }
    constexpr CPoint& operator-=(const CPoint& o)
    {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    constexpr void Offset(int dx, int dy)
    {
        x += dx;
        y += dy;
    }
};

// left/top inside, right/bottom outside.
struct CRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    constexpr CRect() = default;
    constexpr CRect(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}
    // A size of 10 x 10 at (5, 5) gives right = bottom = 15, and the last pixel inside is 14.
    constexpr CRect(CPoint tl, CSize s) : left(tl.x), top(tl.y), right(tl.x + s.cx), bottom(tl.y + s.cy) {}
    // The second point becomes the outside corner, so br itself is not in the rectangle.
    constexpr CRect(CPoint tl, CPoint br) : left(tl.x), top(tl.y), right(br.x), bottom(br.y) {}
    constexpr bool operator==(const CRect&) const = default;

    constexpr int Width() const { return right - left; }
    constexpr int Height() const { return bottom - top; }
    constexpr CSize Size() const { return {Width(), Height()}; }
    constexpr CPoint TopLeft() const { return {left, top}; }
    constexpr CPoint BottomRight() const { return {right, bottom}; }
    // Division rounds towards zero: edges 0 and 5 give 2, edges -5 and 0 give -2.
    constexpr CPoint CenterPoint() const { return {(left + right) / 2, (top + bottom) / 2}; }
    // Crossed edges count as empty too. IsRectNull is narrower: (3, 3, 3, 3) is empty but not
    // null.
    constexpr bool IsRectEmpty() const { return right <= left || bottom <= top; }
    constexpr bool IsRectNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    constexpr bool PtInRect(CPoint p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }

    constexpr void SetRect(int l, int t, int r, int b)
    {
        left = l;
        top = t;
        right = r;
        bottom = b;
    }
    constexpr void SetRectEmpty() { SetRect(0, 0, 0, 0); }
    constexpr void OffsetRect(int dx, int dy)
    {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
    }
    constexpr void OffsetRect(CPoint p) { OffsetRect(p.x, p.y); }
    // Shifts by the distance to the target, so the size is kept: left 10, right 30 moved to x = 4
    // become 4 and 24.
    constexpr void MoveToXY(int x, int y) { OffsetRect(x - left, y - top); }
    constexpr void MoveToX(int x) { OffsetRect(x - left, 0); }
    constexpr void MoveToY(int y) { OffsetRect(0, y - top); }
    // Each side moves, so the width grows by 2 * dx: edges 0 and 10 with dx = 2 become -2 and 12.
    constexpr void InflateRect(int dx, int dy)
    {
        left -= dx;
        right += dx;
        top -= dy;
        bottom += dy;
    }
    constexpr void InflateRect(int l, int t, int r, int b)
    {
        left -= l;
        top -= t;
        right += r;
        bottom += b;
    }
    // Nothing stops at zero size: a width of 10 deflated by 6 ends with left 6 and right 4, which
    // IsRectEmpty reports as empty.
    constexpr void DeflateRect(int dx, int dy) { InflateRect(-dx, -dy); }
    constexpr void DeflateRect(int l, int t, int r, int b) { InflateRect(-l, -t, -r, -b); }
    constexpr void NormalizeRect()
    {
        if (left > right)
            std::swap(left, right);
        if (top > bottom)
            std::swap(top, bottom);
    }
    // Intersection; an empty result is set to all zeros, as GDI does. True when not empty.
    constexpr bool IntersectRect(const CRect& a, const CRect& b)
    {
        // Takes the inner edges into a local, so a or b may be this same rectangle. Spans 0 to 10
        // and 10 to 20 give left = right = 10, hence empty.
        CRect r(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom));
        if (r.IsRectEmpty()) {
            SetRectEmpty();
            return false;
        }
        *this = r;
        return true;
    }
    // An empty rectangle is ignored, so its position cannot stretch the result. When both are
    // empty, b is copied as it is, not zeroed, and the result is false.
    constexpr bool UnionRect(const CRect& a, const CRect& b)
    {
        if (a.IsRectEmpty()) {
            *this = b;
        } else if (b.IsRectEmpty()) {
            *this = a;
        } else {
            // The outer edges also take in any gap: 0 to 10 and 20 to 30 give 0 to 30. All four
            // are worked out before SetRect writes, so a or b may be this rectangle.
            SetRect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                    std::max(a.bottom, b.bottom));
        }
        return !IsRectEmpty();
    }
};
