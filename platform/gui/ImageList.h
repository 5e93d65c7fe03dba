// CImageList: equal-sized masked images cut from a bitmap strip, drawn by index, and the one drag image of the process.
//
// What our code expects of an image list: images of one size, added from a strip whose pixels of the mask
// colour become transparent (ILC_MASK), drawn by index into any DC. A drag image follows the cursor across
// windows while a control holds the mouse capture: BeginDrag picks an image and its hot spot, DragEnter
// shows it, DragMove moves it, DragShowNolock hides it while the window under it repaints, DragLeave and
// EndDrag end it. The drag image is a small top-level window of ours, never the window system's
// drag-and-drop loop, so synthetic input drives a drag as it drives any other mouse input. Main thread only.
#pragma once

#include "platform/gui/Geom.h"

#include <cstdint>
#include <vector>

class CBitmap;
class CDC;
class CWnd;

// Creation flags.
constexpr uint32_t ILC_MASK = 0x0001;
constexpr uint32_t ILC_COLOR32 = 0x0020;
// Draw styles (all draw the image over what is there; masked pixels leave the DC untouched).
constexpr uint32_t ILD_NORMAL = 0x0000;
constexpr uint32_t ILD_TRANSPARENT = 0x0001;
// "No mask colour": every pixel of an added strip is kept.
constexpr COLORREF CLR_NONE = 0xFFFFFFFF;

class CImageList {
public:
    CImageList();
    ~CImageList();
    CImageList(const CImageList&) = delete;
    CImageList& operator=(const CImageList&) = delete;

    // An empty list of cx x cy images; initial and grow are accepted for our callers (storage grows as needed).
    bool Create(int cx, int cy, uint32_t flags, int initial, int grow);
    // A list of cx-wide images cut from bitmap resource id, pixels of mask transparent.
    bool Create(uint32_t bitmapId, int cx, int grow, COLORREF mask);
    void DeleteImageList();
    bool IsCreated() const { return m_cx > 0; }

    // Cuts the strip into images of the list's size, left to right (a narrower tail is dropped); with the
    // ILC_MASK flag, pixels of colour mask are transparent. Returns the index of the first image added, or
    // -1 when nothing was added.
    int Add(const CBitmap* strip, COLORREF mask);
    int GetImageCount() const { return int(m_images.size()); }
    CSize GetImageSize() const { return {m_cx, m_cy}; }
    // The pixel of an image as COLORREF, CLR_NONE where it is transparent or outside.
    COLORREF GetPixel(int image, int x, int y) const;
    bool Draw(CDC* dc, int image, CPoint pt, uint32_t style = ILD_NORMAL) const;

    // ---- the drag image (one per process) ----
    // Takes a copy of the image, so the list may go before the drag ends. hotSpot is the drag point
    // relative to the image's top left corner.
    bool BeginDrag(int image, CPoint hotSpot);
    // Shows the drag image with its hot spot at p: screen coordinates for a null lock, else relative to
    // the lock window's top left corner.
    static bool DragEnter(CWnd* lock, CPoint p);
    static bool DragMove(CPoint p);
    static bool DragShowNolock(bool show);
    static bool DragLeave(CWnd* lock);
    static void EndDrag();
    // The window showing the drag image while one is shown (for tests and screenshots), else null.
    static CWnd* GetDragWindow();

private:
    int m_cx = 0;
    int m_cy = 0;
    uint32_t m_flags = 0;
    // Premultiplied B, G, R, A rows of each image.
    std::vector<std::vector<uint8_t>> m_images;
};
