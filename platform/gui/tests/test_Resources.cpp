// Interface bitmaps, cursors and sounds are found by id at the sizes the controls rely on.
#include "platform/gui/Cursor.h"
#include "platform/gui/GdiObject.h"
#include "platform/gui/Resources.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// The table holds one row per bitmap id with its width and height in pixels. A wrong size is
// reported and the loop goes on, but an id that won't load ends the test, since the checks after
// it need a bitmap.
TEST(Resources, BitmapsHaveTheirSizes)
{
    const struct {
        uint32_t id;
        int w, h;
    } table[] = {
        {3001, 12, 12},    {3002, 160, 16},   {3003, 32, 14},    {7003, 44, 12},    {7009, 44, 12},   {16002, 40, 14},
        {16003, 12, 12},   {16004, 28, 14},   {16005, 100, 100}, {16006, 42, 18},   {16007, 42, 18},  {16008, 48, 24},
        {16010, 570, 268}, {16011, 100, 100}, {16012, 100, 100}, {16013, 100, 100}, {16015, 100, 35}, {16016, 100, 35},
        {16018, 100, 35},  {16019, 84, 14},   {16020, 400, 20},  {16022, 32, 14},
    };
    for (const auto& e : table) {
        CBitmap bm;
        ASSERT_TRUE(bm.LoadBitmap(e.id)) << e.id << " in " << Gui::ResourceDir();
        EXPECT_EQ(bm.GetSize(), CSize(e.w, e.h)) << e.id;
        BITMAP info;
        ASSERT_TRUE(bm.GetBitmap(&info));
        // The lamp strip test below reads four bytes per pixel, which rests on this depth.
        EXPECT_EQ(info.bmBitsPixel, 32);
    }
    CBitmap none;
    // An id with no bitmap must fail and leave the object without one.
    EXPECT_FALSE(none.LoadBitmap(1));
    EXPECT_FALSE(none.IsCreated());
}

TEST(Resources, LampStripHoldsTheStateColours)
{
    CBitmap bm;
    ASSERT_TRUE(bm.LoadBitmap(3002));
    const uint8_t* px = bm.Bits(); // B, G, R, A rows of 160 pixels
    // Rows follow each other without padding, so at(40, 8) lies 4 * (8 * 160 + 40) = 5280 bytes
    // in.
    auto at = [&](int x, int y) { return px + 4 * (y * 160 + x); };
    // The middle of the cells at x 0 (red), 32 (green) and 64 (cyan).
    EXPECT_GT(at(8, 8)[2], at(8, 8)[1] + 60);
    // The margin of 60 asks for a clear lead of one channel over another and leaves the exact
    // shade open.
    EXPECT_GT(at(40, 8)[1], at(40, 8)[2] + 60);
    EXPECT_GT(at(72, 8)[0], at(72, 8)[2] + 60);
}

TEST(Resources, CursorsLoadByIdAndStayLoaded)
{
    HCURSOR select = LoadCursorById(3039);
    ASSERT_NE(select, nullptr);
    EXPECT_EQ(select->Size(), CSize(32, 32));
    EXPECT_EQ(select->HotSpot(), CPoint(1, 1));
    // A second load gives the same pointer, so cursors can be compared by address, as the window
    // tests do.
    EXPECT_EQ(LoadCursorById(3039), select);
    for (uint32_t id : {3017u, 3018u, 3019u, 3020u, 3027u, 3029u, 3030u, 3031u, 3032u, 3033u, 3034u,  3035u, 3036u,
                        3037u, 3038u, 3040u, 3041u, 3042u, 3043u, 3044u, 3045u, 3046u, 3047u, 16001u, 7001u, 7002u})
        EXPECT_NE(LoadCursorById(id), nullptr) << id;
    ASSERT_NE(LoadCursorById(IDC_ARROW), nullptr);
    EXPECT_TRUE(LoadCursorById(IDC_ARROW)->IsStandard());
    EXPECT_EQ(LoadCursorById(2), nullptr);
}

TEST(Resources, SoundsAreWaveFiles)
{
    for (uint32_t id : {3048u, 3049u, 3050u, 3051u, 3052u}) {
        std::string path = Gui::ResourceFile("sounds", id, ".wav");
        ASSERT_FALSE(path.empty()) << id;
        std::ifstream f(path, std::ios::binary);
        // Zeroed first, so a file shorter than 12 bytes fails the comparisons instead of leaving
        // stray bytes in them.
        char head[12] = {};
        f.read(head, 12);
        EXPECT_EQ(std::string(head, 4), "RIFF") << id;
        EXPECT_EQ(std::string(head + 8, 4), "WAVE") << id;
    }
}

TEST(Resources, FolderCanBeRedirected)
{
    // The folder is shared by the whole process. The checks up to the second call don't end the
    // test when they fail, so the redirection is undone for the tests that follow.
    Gui::SetResourceDir(::testing::TempDir() + "no-such-folder");
    CBitmap bm;
    EXPECT_FALSE(bm.LoadBitmap(16003));
    Gui::SetResourceDir("");
    EXPECT_TRUE(bm.LoadBitmap(16003));
}

} // namespace
