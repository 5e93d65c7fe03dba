// Image lists: masked images cut from a strip, drawn through a DC, and the drag image window.
#include "platform/gui/ImageList.h"

#include "platform/gui/DC.h"
#include "platform/gui/GdiObject.h"
#include "platform/gui/Wnd.h"

#include <cstring>
#include <memory>

namespace {

// Paints the drag image; it never takes the focus and never receives the mouse, because the control
// that drags holds the capture.
class CDragWnd : public CWnd {
public:
    CImageList image;

protected:
    bool OnEraseBkgnd(CDC*) override { return true; }
    void OnPaint() override
    {
        CPaintDC dc(this);
        image.Draw(&dc, 0, CPoint(0, 0));
    }
};

// The one drag of the process. A non-null wnd means a drag is in progress, and its window is
// visible only while both entered and shown are true.
struct DragState {
    std::unique_ptr<CDragWnd> wnd;
    CPoint hot;
    CPoint pos; // the hot spot in screen coordinates
    bool entered = false;
    bool shown = false;
};

DragState& Drag()
{
    static DragState s;
    return s;
}

// Brings the native window in line with the drag state; the drag functions change the state first
// and then call this. The window's corner is the hot spot's position minus its offset in the
// image: pos (500,300) with hot (8,4) puts it at (492,296).
void PlaceDragWnd()
{
    DragState& s = Drag();
    if (!s.wnd)
        return;
    const CSize size = s.wnd->image.GetImageSize();
    const CRect r(CPoint(s.pos.x - s.hot.x, s.pos.y - s.hot.y), size);
    // The native window is made on the first placement, not in BeginDrag. If creation fails the
    // state is kept, so the next placement tries again.
    if (!s.wnd->GetSafeHwnd()) {
        if (!s.wnd->CreateEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, nullptr, "", WS_POPUP, r, nullptr, 0))
            return;
    } else {
        s.wnd->MoveWindow(r);
    }
    const bool visible = s.entered && s.shown;
    // SW_SHOWNA shows the window without activating it, so the focus stays where it was during the
    // drag.
    if (visible != s.wnd->IsWindowVisible())
        s.wnd->ShowWindow(visible ? SW_SHOWNA : SW_HIDE);
    if (visible)
        s.wnd->RedrawWindow();
}

} // namespace

CImageList::CImageList() = default;
CImageList::~CImageList() = default;

bool CImageList::Create(int cx, int cy, uint32_t flags, int, int)
{
    // Checked before the old list is deleted, so a refused size leaves it intact. The limit caps
    // one image at 4096 x 4096 x 4 bytes, which is 64 MiB.
    if (cx <= 0 || cy <= 0 || cx > 4096 || cy > 4096)
        return false;
    DeleteImageList();
    m_cx = cx;
    m_cy = cy;
    m_flags = flags;
    return true;
}

bool CImageList::Create(uint32_t bitmapId, int cx, int grow, COLORREF mask)
{
    CBitmap strip;
    if (!strip.LoadBitmap(bitmapId))
        return false;
    // The strip's full height becomes the image height, so the strip is a single row of images.
    if (!Create(cx, strip.GetSize().cy, mask == CLR_NONE ? ILC_COLOR32 : ILC_MASK | ILC_COLOR32, 0, grow))
        return false;
    return Add(&strip, mask) >= 0;
}

void CImageList::DeleteImageList()
{
    m_images.clear();
    m_cx = m_cy = 0;
    m_flags = 0;
}

int CImageList::Add(const CBitmap* strip, COLORREF mask)
{
    if (!IsCreated() || !strip || !strip->IsCreated())
        return -1;
    const CSize size = strip->GetSize();
    const uint8_t* bits = strip->Bits();
    // Whole images only: a strip 70 pixels wide cut at 16 gives 4 images and drops the last 6
    // columns.
    const int count = size.cx / m_cx;
    if (!bits || count <= 0)
        return -1;
    const int first = GetImageCount();
    const bool masked = (m_flags & ILC_MASK) && mask != CLR_NONE;
    const size_t stride = size_t(size.cx) * 4;
    for (int i = 0; i < count; ++i) {
        // Starts fully transparent, so rows below the end of a strip shorter than m_cy stay
        // transparent.
        std::vector<uint8_t> img(size_t(m_cx) * size_t(m_cy) * 4, 0);
        for (int y = 0; y < m_cy && y < size.cy; ++y) {
            const uint8_t* src = bits + size_t(y) * stride + size_t(i) * size_t(m_cx) * 4;
            uint8_t* dst = img.data() + size_t(y) * size_t(m_cx) * 4;
            std::memcpy(dst, src, size_t(m_cx) * 4);
            if (!masked)
                continue;
            for (int x = 0; x < m_cx; ++x) {
                uint8_t* px = dst + size_t(x) * 4;
                // Only opaque pixels are compared, since premultiplied colour bytes equal the real
                // colour only at alpha 255. All four bytes are cleared because a transparent
                // premultiplied pixel must hold no colour, or blending would add it to the target.
                if (px[3] == 255 && RGB(px[2], px[1], px[0]) == mask)
                    std::memset(px, 0, 4);
            }
        }
        m_images.push_back(std::move(img));
    }
    return first;
}

COLORREF CImageList::GetPixel(int image, int x, int y) const
{
    if (image < 0 || image >= GetImageCount() || x < 0 || y < 0 || x >= m_cx || y >= m_cy)
        return CLR_NONE;
    const uint8_t* px = m_images[size_t(image)].data() + (size_t(y) * size_t(m_cx) + size_t(x)) * 4;
    if (px[3] == 0)
        return CLR_NONE;
    // The colour is returned as stored, premultiplied: pure red at alpha 128 reads back as red
    // 128.
    return RGB(px[2], px[1], px[0]);
}

bool CImageList::Draw(CDC* dc, int image, CPoint pt, uint32_t) const
{
    if (!dc || image < 0 || image >= GetImageCount())
        return false;
    CBitmap bm;
    if (!bm.CreateBitmap(m_cx, m_cy, 1, 32, m_images[size_t(image)].data()))
        return false;
    CDC mem;
    mem.CreateCompatibleDC(dc);
    CBitmap* old = mem.SelectObject(&bm);
    BLENDFUNCTION blend;
    // Blends by each pixel's own alpha, which is what keeps the zeroed mask pixels from showing.
    blend.AlphaFormat = AC_SRC_ALPHA;
    const bool ok = dc->AlphaBlend(pt.x, pt.y, m_cx, m_cy, &mem, 0, 0, m_cx, m_cy, blend);
    // Takes bm out of the memory DC before both go out of scope.
    mem.SelectObject(old);
    return ok;
}

// ---- the drag image ----

bool CImageList::BeginDrag(int image, CPoint hotSpot)
{
    if (image < 0 || image >= GetImageCount())
        return false;
    EndDrag();
    DragState& s = Drag();
    s.wnd = std::make_unique<CDragWnd>();
    // No ILC_MASK is needed: Add has already turned masked pixels transparent in the bytes copied
    // here.
    s.wnd->image.Create(m_cx, m_cy, ILC_COLOR32, 1, 0);
    s.wnd->image.m_images.push_back(m_images[size_t(image)]);
    s.hot = hotSpot;
    s.entered = false;
    s.shown = true;
    return true;
}

bool CImageList::DragEnter(CWnd* lock, CPoint p)
{
    DragState& s = Drag();
    if (!s.wnd)
        return false;
    if (lock) {
        CRect r;
        lock->GetWindowRect(&r);
        // Turns a window-relative point into a screen point: a lock window at (200,100) and p
        // (30,20) give (230,120).
        p.Offset(r.left, r.top);
    }
    s.pos = p;
    s.entered = true;
    s.shown = true;
    PlaceDragWnd();
    return true;
}

bool CImageList::DragMove(CPoint p)
{
    DragState& s = Drag();
    if (!s.wnd)
        return false;
    // Here p is in screen coordinates, with no lock window to add. Moving does not set entered, so
    // the image stays hidden until DragEnter.
    s.pos = p;
    PlaceDragWnd();
    return true;
}

bool CImageList::DragShowNolock(bool show)
{
    DragState& s = Drag();
    if (!s.wnd)
        return false;
    s.shown = show;
    PlaceDragWnd();
    return true;
}

bool CImageList::DragLeave(CWnd*)
{
    DragState& s = Drag();
    if (!s.wnd)
        return false;
    // Only hides the image; the drag lives on, and a later DragEnter shows it again until EndDrag
    // destroys it.
    s.entered = false;
    PlaceDragWnd();
    return true;
}

void CImageList::EndDrag()
{
    DragState& s = Drag();
    if (!s.wnd)
        return;
    if (s.wnd->GetSafeHwnd())
        s.wnd->DestroyWindow();
    // The native window goes through the event loop; the object may go now, its handlers are done.
    s.wnd.reset();
    s.entered = s.shown = false;
}

CWnd* CImageList::GetDragWindow()
{
    DragState& s = Drag();
    return s.wnd && s.wnd->GetSafeHwnd() && s.wnd->IsWindowVisible() ? s.wnd.get() : nullptr;
}
