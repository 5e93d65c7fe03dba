// The frame's stored placement: the 44-byte little-endian record that older installations keep in
// "Workspace"/"WP", so a stored placement moves between them unchanged.
#pragma once

#include "platform/gui/Geom.h"

#include <cstdint>
#include <vector>

struct WINDOWPLACEMENT {
    static constexpr uint32_t kSize = 44;

    uint32_t length = kSize;
    uint32_t flags = 0;
    uint32_t showCmd = 0; // SW_ value; SW_SHOWMAXIMIZED for a maximised frame
    CPoint ptMinPosition;
    CPoint ptMaxPosition;
    CRect rcNormalPosition; // screen coordinates of the restored frame

    // The record, fields in order, each 32 bits little-endian.
    std::vector<uint8_t> ToBytes() const;
    // False, with out untouched, unless bytes is exactly one record long.
    static bool FromBytes(const std::vector<uint8_t>& bytes, WINDOWPLACEMENT& out);
};

class CWnd;

namespace Gui {
// The placement of a top-level window: how it is shown (SW_SHOWMAXIMIZED, SW_SHOWMINIMIZED,
// SW_SHOWNORMAL) and its restored rectangle in screen coordinates. False without a native window.
bool GetWindowPlacement(const CWnd* wnd, WINDOWPLACEMENT& out);
// Restores the rectangle and shows the window as the record says. False, with the window untouched,
// without a native window or when the restored rectangle lies on no screen (a monitor since removed).
bool SetWindowPlacement(CWnd* wnd, const WINDOWPLACEMENT& pl);
} // namespace Gui
