// Where a message box's text shows as drawn (the bar or the modal box), for tests of its layout.
#pragma once

#include "core/report/MsgBox.h"
#include "platform/gui/Image.h"
#include "platform/gui/Wnd.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace TestGui {

// The text of a box as drawn, right of its icon and above its buttons: rows of white ink.
struct MsgInk {
    CRect box;      // the box on the screen
    int right = 0;  // the rightmost ink column of the text
    int bottom = 0; // the lowest ink row of the text
    bool any = false;
};

inline MsgInk InkOf(CWnd& box, const CMsgLayout& layout)
{
    MsgInk ink;
    box.GetWindowRect(&ink.box);
    CImage shot;
    EXPECT_TRUE(Gui::RenderWindow(&box, shot));
    for (int y = 0; y < std::min(shot.GetHeight(), layout.buttonTop); ++y)
        for (int x = CMsgLayout::kTextLeft; x < shot.GetWidth(); ++x) {
            const COLORREF c = shot.GetPixel(x, y);
            if ((c & 0xFF) > 0xC0 && ((c >> 8) & 0xFF) > 0xC0 && ((c >> 16) & 0xFF) > 0xC0) {
                ink.any = true;
                ink.right = std::max(ink.right, x);
                ink.bottom = std::max(ink.bottom, y);
            }
        }
    return ink;
}

// Every row of the text ends inside the box's text area and above its buttons, and the box lies in the area.
inline void ExpectTextWithin(const MsgInk& ink, const CMsgLayout& layout, const CRect& area)
{
    EXPECT_TRUE(ink.any) << "no text";
    EXPECT_LT(ink.right, layout.textRight) << "a row runs past the text area";
    EXPECT_LT(ink.bottom, layout.buttonTop - 8) << "the rows run into the buttons";
    CRect both;
    EXPECT_TRUE(both.IntersectRect(ink.box, area) && both == ink.box) << "off the screen";
}

} // namespace TestGui
