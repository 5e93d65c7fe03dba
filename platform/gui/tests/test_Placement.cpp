// The stored frame placement: the 44-byte little-endian record, and records of any other length refused.
#include "platform/gui/Placement.h"
#include "platform/gui/Wnd.h"

#include <gtest/gtest.h>

TEST(Placement, RecordLayoutAndRoundTrip)
{
    WINDOWPLACEMENT pl;
    pl.showCmd = SW_SHOWMAXIMIZED;
    pl.ptMinPosition = CPoint(-1, -1);
    // The right and bottom edges need more than one byte each (1124 is 0x0464, 818 is 0x0332), so
    // a wrong byte order would show in the record.
    pl.rcNormalPosition = CRect(100, 50, 1124, 818);
    const std::vector<uint8_t> b = pl.ToBytes();
    // Three 4-byte words, two points of 8 bytes and a rectangle of 16 make 12 + 16 + 16 = 44.
    ASSERT_EQ(b.size(), 44u);
    // length, flags, show command, then the points and the rectangle.
    EXPECT_EQ((std::vector<uint8_t>(b.begin(), b.begin() + 12)),
              (std::vector<uint8_t>{44, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0}));
    // The x of the minimized position: -1 is stored as a signed 32-bit value, all bits set.
    EXPECT_EQ((std::vector<uint8_t>(b.begin() + 12, b.begin() + 16)), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
    // The last eight bytes are the rectangle's right and bottom, low byte first: 1124 gives 64 04
    // 00 00.
    EXPECT_EQ((std::vector<uint8_t>(b.begin() + 36, b.end())),
              (std::vector<uint8_t>{0x64, 0x04, 0, 0, 0x32, 0x03, 0, 0}));

    WINDOWPLACEMENT back;
    ASSERT_TRUE(WINDOWPLACEMENT::FromBytes(b, back));
    EXPECT_EQ(back.showCmd, 3u);
    EXPECT_EQ(back.ptMinPosition.x, -1);
    EXPECT_EQ(back.rcNormalPosition.left, 100);
    EXPECT_EQ(back.rcNormalPosition.bottom, 818);
    // Encoding again also covers the fields not compared one by one above.
    EXPECT_EQ(back.ToBytes(), b);
}

TEST(Placement, OtherLengthsAreRefused)
{
    WINDOWPLACEMENT out;
    // A marker value: a refused record must not write to the output, not even in part.
    out.showCmd = 9;
    // 43 and 45 lie just either side of the right length and 88 is twice it, so a longer buffer is
    // refused too, not read from its start.
    for (size_t n : {0u, 1u, 40u, 43u, 45u, 88u}) {
        EXPECT_FALSE(WINDOWPLACEMENT::FromBytes(std::vector<uint8_t>(n, 0xAB), out)) << n;
        EXPECT_EQ(out.showCmd, 9u);
    }
}

// A stored placement applied to a real frame and read back; one on no screen leaves the frame alone.
TEST(Placement, AppliedToATopLevelWindowAndReadBack)
{
    CWnd frame;
    WINDOWPLACEMENT pl;
    EXPECT_FALSE(Gui::GetWindowPlacement(&frame, pl)) << "no native window yet";
    ASSERT_TRUE(frame.Create(nullptr, "Frame", WS_OVERLAPPED, CRect(0, 0, 300, 200), nullptr, 0));

    struct Case {
        uint32_t showCmd;
        CRect normal;
        bool applied;
    };
    const Case cases[] = {
        {SW_SHOWNORMAL, CRect(100, 50, 900, 650), true},
        {SW_SHOWMAXIMIZED, CRect(120, 60, 920, 660), true},
        {SW_SHOWNORMAL, CRect(50000, 50000, 50800, 50600), false}, // a monitor since removed
        {SW_SHOWNORMAL, CRect(10, 10, 10, 300), false},            // empty
    };
    for (const Case& c : cases) {
        // Read anew in each pass because the frame carries its state from one case to the next.
        // The two refused cases must still find it maximized, with the normal rectangle (120, 60,
        // 920, 660) of the second case.
        WINDOWPLACEMENT before;
        ASSERT_TRUE(Gui::GetWindowPlacement(&frame, before));
        WINDOWPLACEMENT set;
        set.showCmd = c.showCmd;
        set.rcNormalPosition = c.normal;
        EXPECT_EQ(Gui::SetWindowPlacement(&frame, set), c.applied) << c.normal.left;
        WINDOWPLACEMENT got;
        ASSERT_TRUE(Gui::GetWindowPlacement(&frame, got));
        const WINDOWPLACEMENT& want = c.applied ? set : before;
        EXPECT_EQ(got.showCmd, want.showCmd) << c.normal.left;
        // Holds for the maximized case too: the rectangle reported is the one to restore to, not
        // the area the maximized frame covers.
        EXPECT_EQ(got.rcNormalPosition, want.rcNormalPosition) << c.normal.left;
    }
    frame.DestroyWindow();
}
