// Mouse cursors: the standard shapes and our own cursor resources, looked up by numeric id.
//
// Our code loads cursors by resource id (the 3D display's mouse states, the splitter bars) and the
// standard ones by IDC_ value. A loaded cursor lives for the whole process, as a resource cursor does
// on Windows, so an HCURSOR may be kept freely. Resource cursors are our own files
// "cursors/<id>.png" under the resource folder; the hot spot is stored in the PNG's "HotX"/"HotY" texts.
#pragma once

#include "platform/gui/Geom.h"

#include <cstdint>

class CCursor;
using HCURSOR = const CCursor*;

constexpr uint32_t IDC_ARROW = 32512;
constexpr uint32_t IDC_IBEAM = 32513;
constexpr uint32_t IDC_WAIT = 32514;
constexpr uint32_t IDC_CROSS = 32515;
constexpr uint32_t IDC_UPARROW = 32516;
constexpr uint32_t IDC_SIZENWSE = 32642;
constexpr uint32_t IDC_SIZENESW = 32643;
constexpr uint32_t IDC_SIZEWE = 32644;
constexpr uint32_t IDC_SIZENS = 32645;
constexpr uint32_t IDC_SIZEALL = 32646;
constexpr uint32_t IDC_NO = 32648;
constexpr uint32_t IDC_HAND = 32649;

class CCursor {
public:
    uint32_t Id() const { return id; }
    bool IsStandard() const { return id >= IDC_ARROW; }
    // Size of the image and the hot spot ((0, 0) and the platform's size for standard cursors).
    CSize Size() const { return size; }
    CPoint HotSpot() const { return hot; }

    struct Impl;
    Impl* impl() const { return d; }

private:
    friend HCURSOR LoadCursorById(uint32_t);
    uint32_t id = 0;
    CSize size;
    CPoint hot;
    Impl* d = nullptr;
};

// A standard cursor (IDC_*) or a cursor resource; null when the resource does not exist.
HCURSOR LoadCursorById(uint32_t id);
// Makes cursor current over the window that has the mouse capture, else over the window under the
// mouse. Returns the cursor made current by the previous call.
HCURSOR SetCursor(HCURSOR cursor);

// The mouse cursor's position in screen coordinates: where the last mouse input to one of our
// windows happened (synthetic input included), else the platform's pointer position.
CPoint GetCursorPos();
