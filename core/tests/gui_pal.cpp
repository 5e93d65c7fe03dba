// Palettes: colour look-up with and without wrap, scrolling and its notification, settings, the table selector and the palette bar.
#include "GuiFixture.h"

#include "core/display/ColTblCb.h"
#include "core/display/Pal.h"
#include "core/settings/ESet.h"
#include "platform/gui/Image.h"
#include "platform/gui/Synth.h"
#include "platform/gui/Wnd.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace TestGui;

namespace {

// A registered table whose entry i has red = i.
CColTbl* Register(const std::string& name, int n)
{
    // Red holds the low byte of the index and green the next one, so entry 300 would be red 44,
    // green 1. The constant blue of 9 marks a colour as a genuine entry of such a table.
    auto* t = new CColTbl;
    t->name = name;
    t->entries.resize(size_t(n));
    for (int i = 0; i < n; ++i)
        t->entries[size_t(i)] = CRgb(uint8_t(i), uint8_t(i >> 8), 9);
    CColTbl::s_colTbls.AddTail(t);
    return t;
}

// A registered table of one colour throughout.
CColTbl* RegisterSolid(const std::string& name, COLORREF colour)
{
    // The colour is split into its channels because entries are stored as CRgb, not as a COLORREF.
    // The eight entries are the size a selector's working table must have after choosing it.
    auto* t = new CColTbl;
    t->name = name;
    t->entries.assign(8, CRgb(uint8_t(GetRValue(colour)), uint8_t(GetGValue(colour)), uint8_t(GetBValue(colour))));
    CColTbl::s_colTbls.AddTail(t);
    return t;
}

// Counts notifications and keeps the last sender, so a test can tell both that a palette spoke and
// which one.
struct Watcher : COruWnd {
    int calls = 0;
    COruWnd* from = nullptr;
    void OnNfyWnd(COruWnd* w, int, void*) override
    {
        ++calls;
        from = w;
    }
};

class PalTest : public ::testing::Test {
protected:
    // The table list is global, so tables left in it would show up in the next test's look-ups and
    // selector counts.
    void TearDown() override { CColTbl::s_colTbls.RemoveAll(); }
};

// 0.4 gives entry 0 and 0.5 gives entry 1, so positions are rounded, not cut off. Without wrap,
// values outside the range stick to the nearest end; with wrap they come round again, so -1 gives
// 255 and 255 gives 0. The value is not itself the index: 254 gives entry 255.
TEST_F(PalTest, ValuesPickEntriesWithAndWithoutWrap)
{
    Register("Ramp", 256);
    CPal p(1);
    p.SetOption("Load", "Ramp");
    struct Case {
        double v;
        int wrap;
        int entry;
    } cases[] = {{0, 0, 0},      {0.4, 0, 0},  {0.5, 0, 1}, {254, 0, 255}, {255, 0, 255},
                 {-1e300, 0, 0}, {-1, 1, 255}, {255, 1, 0}, {256.5, 1, 2}, {1e300, 1, -1}};
    for (const Case& c : cases) {
        p.m_wrap = c.wrap;
        CRgb out;
        p.GetCol(c.v, out);
        // For 1e300 with wrap no particular entry is expected, because a double that large has no
        // useful remainder. The blue check below still demands that the result lies inside the
        // table.
        if (c.entry >= 0) {
            EXPECT_EQ(out.r, c.entry) << c.v << " wrap " << c.wrap;
        }
        EXPECT_EQ(out.b, 9) << "a real entry for " << c.v;
    }
    // An empty range gives the empty colour.
    p.m_end = p.m_start;
    // With start equal to end there is no span to scale a value by, so the look-up must answer
    // without touching the table.
    EXPECT_EQ(p.GetCol(3.0), 0xFFFFFFu);
}

TEST_F(PalTest, ScrollRotatesAndNotifies)
{
    CColTbl* t = Register("ABCD", 4);
    CPal p(1);
    Watcher w;
    p.AttachWnd(&w);
    p.SetOption("Load", "ABCD");
    // Taken after loading, so a notification made by the load itself is not counted as one from
    // scrolling.
    const int before = w.calls;
    // Spells the scrolled table as letters, red 0 as A up to red 3 as D, so a rotation can be read
    // off the string.
    auto reds = [&] {
        std::string s;
        for (const CRgb& e : p.m_scrolled.entries)
            s += char('A' + e.r);
        return s;
    };
    p.Scroll(1);
    EXPECT_EQ(reds(), "DABC");
    EXPECT_EQ(w.calls, before + 1);
    EXPECT_EQ(w.from, &p);
    // Scroll takes an absolute offset, not a step: after Scroll(1), Scroll(-1) must give 3 and not
    // 0. The offset is reduced into 0 to 3, so -1, -5 and 7 all give 3. The smallest int, a
    // multiple of 4, gives 0; it is included because negating it would overflow.
    for (int k : {-1, -5, 7, -2147483647 - 1}) {
        p.Scroll(k);
        const int expect = ((k % 4) + 4) % 4;
        EXPECT_EQ(p.m_offset, expect) << k;
        EXPECT_EQ(reds()[size_t(expect)], 'A') << k;
    }
    p.Scroll(-1);
    EXPECT_EQ(reds(), "BCDA");
    (void)t;
    // The watcher is declared after the palette and so is destroyed first; detaching it keeps the
    // palette from holding a dead window.
    p.DetachWnd(&w);
}

TEST_F(PalTest, SettingsRoundTripAndCreate)
{
    Register("Fire 1", 8);
    const std::string path = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/gui_pal_test.set";
    {
        // The inner scope destroys the saved palette before loading begins, so what is read back
        // can come from the file alone.
        CPal p;
        p.m_name = "Saved";
        p.SetOption("Load", "Fire 1");
        p.m_start = 2;
        p.m_end = 40;
        p.m_wrap = 1;
        p.Scroll(3);
        p.m_base.name = "Gone Away"; // saved under a name no table has any more
        CESet set(1);
        CPal::SaveSet(set);
        ASSERT_EQ(set.Save(path), 1);
    }
    EXPECT_EQ(CPal::GetPal("Saved"), nullptr) << "a destroyed palette leaves the registry";

    CESet in(0);
    ASSERT_EQ(in.Load(path), 1);
    // With 0 as second argument, settings for a palette that does not exist are passed over and
    // none is created.
    CPal::LoadSet(in, 0);
    EXPECT_EQ(CPal::GetPal("Saved"), nullptr);

    CPal keep;
    keep.m_name = "Saved";
    // Gives the palette the same colours as the saved one. The saved table name matches no
    // registered table, so loading must take over the name and leave these entries alone.
    keep.SetOption("Load", "Fire 1");
    const auto colours = keep.m_base.entries;
    CPal::LoadSet(in, 0);
    EXPECT_EQ(keep.m_start, 2);
    EXPECT_EQ(keep.m_end, 40);
    EXPECT_EQ(keep.m_wrap, 1);
    EXPECT_EQ(keep.m_offset, 3);
    EXPECT_EQ(keep.m_base.name, "Gone Away");
    EXPECT_EQ(keep.m_base.entries, colours);

    // Renaming frees the saved name, so the load with 1 finds no match and has to create the
    // palette.
    keep.m_name = "Other";
    CPal::LoadSet(in, 1);
    CPal* made = CPal::GetPal("Saved");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->m_end, 40);
    // A palette created by loading outlives the call, so the test deletes it, which also takes it
    // out of the registry.
    delete made;
    std::remove(path.c_str());
}

TEST_F(PalTest, ComboCopiesTheChosenTableAndBlackKeepsTheColours)
{
    Register("Depths", 4);
    CColTbl* fire = Register("Fire 1", 6);
    CPal p;
    p.m_name = "Combo";
    Watcher w;
    p.AttachWnd(&w);
    // The controls must be set up before the window is shown and before the search below, which
    // walks the palette's control list.
    p.SetupCtrls();
    Show(p);
    CColTblCb* cb = nullptr;
    for (CECtrl* c : p.ctrls)
        if (auto* x = dynamic_cast<CColTblCb*>(c))
            cb = x;
    ASSERT_NE(cb, nullptr);
    ASSERT_EQ(cb->GetCount(), 3) << "<Black> and the two tables";
    const int calls = w.calls;
    // The position is looked up from the table's pointer, so the test does not depend on how the
    // list is ordered.
    cb->Choose(cb->m_list.SelFromPtr(fire));
    EXPECT_EQ(p.m_base.source, fire);
    EXPECT_EQ(p.m_base.Size(), 6);
    // The scrolled copy is what gets displayed, so a new base table must be carried into it at
    // once.
    EXPECT_EQ(p.m_scrolled.Size(), 6);
    EXPECT_EQ(p.m_scrolled.name, "Fire 1") << "what tasks show carries the chosen table's name";
    EXPECT_GT(w.calls, calls) << "the palette's windows hear of the new colours";
    const auto colours = p.m_base.entries;
    // Entry 0 is <Black>. Choosing it cuts the link to the registered table, but the colours
    // already copied stay.
    cb->Choose(0);
    EXPECT_EQ(p.m_base.source, nullptr);
    EXPECT_EQ(p.m_base.entries, colours);
    p.DetachWnd(&w);
}

// Counts callbacks, so a test can show that one choice is reported once.
struct Owner : COruWnd {
    int changes = 0;
    void Changed() { ++changes; }
};

// The sonar view's palette selector: 16 pixels wide and stretched with its window, so every table as a
// row of its height would be far taller than the screen.
TEST_F(PalTest, TallSelectorShowsEveryTableOnTheScreenAndTheLastIsChosen)
{
    const CRect area(0, 0, GetSystemMetrics(SM_CXFULLSCREEN), GetSystemMetrics(SM_CYFULLSCREEN));
    ASSERT_FALSE(area.IsRectEmpty());
    // On a screen 900 pixels high this is 600, so three rows of that height would need 1800.
    const int tall = area.Height() * 2 / 3;
    // The second count exceeds by four the number of columns of kColumnW that fit across the
    // screen, so a single row of columns cannot hold all the tables either.
    for (int count : {3, area.Width() / CEList::kColumnW + 4}) {
        SCOPED_TRACE(count);
        std::vector<CColTbl*> tables;
        // Red rises and green falls with the index, so each table has its own colour and its box
        // can be found by that colour in the drawn list.
        const auto colour = [](int i) { return RGB(20 + i, 200 - i, 77); };
        for (int i = 0; i < count; ++i)
            tables.push_back(RegisterSolid("Table " + std::to_string(i), colour(i)));
        CColTbl working;
        Owner owner;
        // The height has to be set before the control is inserted, since insertion takes the row
        // height in force.
        owner.SetCtrlY(tall);
        auto* cb = new CColTblCb(&working);
        // Binds the selection to the working table's source pointer, so a choice writes the chosen
        // table's address there.
        cb->Init(reinterpret_cast<void**>(&working.source));
        cb->SetCallback(&owner, &Owner::Changed);
        owner.InsCtrl(16, cb, 0);
        Show(owner, 200, tall + 30);

        Gui::Synth::MouseMove(cb, CPoint(8, 8));
        Gui::Synth::ButtonDown(cb, CPoint(8, 8));
        ASSERT_TRUE(cb->m_list.IsWindowVisible());
        CRect list;
        cb->m_list.GetWindowRect(&list);
        EXPECT_TRUE(LiesWithin(list, area))
            << list.Width() << " x " << list.Height() << " at " << list.left << "," << list.top;
        const auto boxes = ColourBoxes(&cb->m_list);
        // Fatal, because the click below looks up the last colour with at(), which throws when the
        // key is absent.
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(boxes.count(colour(i)), 1u) << "table " << i << " is not shown";

        // The click point comes from the drawn list itself, so it stays right however the tables
        // are arranged.
        Gui::Synth::ButtonDown(&cb->m_list, boxes.at(colour(count - 1)).CenterPoint());
        Gui::Synth::ButtonUp(cb, CPoint(8, 8));
        EXPECT_EQ(working.source, tables.back());
        EXPECT_EQ(working.Size(), 8);
        EXPECT_EQ(owner.changes, 1);
        EXPECT_EQ(ColourBoxes(cb).count(colour(count - 1)), 1u) << "the selector shows the table chosen";
        // Empties the list between rounds, or the second selector would also offer the first
        // round's tables.
        CColTbl::s_colTbls.RemoveAll();
    }
}

// The sonar view's selector serves the task's table, whose source is its palette's own scrolled copy, not a
// registered table: no entry names it, yet the selector shows the colours in force, not an empty box.
TEST_F(PalTest, SelectorOnAPalettesOwnCopyShowsTheColoursInForce)
{
    // Its colour differs from that of the working table, so a selector falling back to a
    // registered table would be noticed.
    RegisterSolid("Registered", RGB(9, 9, 9));
    CColTbl scrolled;
    scrolled.entries.assign(8, CRgb(0, 0, 0));
    for (int i = 0; i < 8; ++i)
        scrolled.SetElement(i, RGB(30, 160, 220));
    CColTbl working = scrolled;
    // Set after the copy, so the working table points at the scrolled one whatever source the copy
    // brought along.
    working.source = &scrolled;
    Owner owner;
    owner.SetCtrlY(120);
    auto* cb = new CColTblCb(&working);
    cb->Init(reinterpret_cast<void**>(&working.source));
    owner.InsCtrl(16, cb, 0);
    Show(owner, 60, 150);
    ASSERT_LT(cb->Chosen(), 0) << "the copy is no entry of the list";
    EXPECT_EQ(ColourBoxes(cb).count(RGB(30, 160, 220)), 1u) << "the face shows the working table";
    CColTbl::s_colTbls.RemoveAll();
}

TEST_F(PalTest, BarPutsEntryZeroWhereAsked)
{
    CColTbl t;
    t.entries.assign(2, CRgb(0, 0, 0));
    t.SetElement(0, 0x0000FF); // red
    t.SetElement(1, 0xFF0000); // blue
    double s = 0, e = 1;
    // Entry 0 is red and belongs at the bottom by default, and at the top when m_topDown is 1;
    // blue takes the opposite end.
    for (int topDown : {0, 1}) {
        COruWnd host;
        auto* bar = new CPalBar(t, s, e);
        bar->m_topDown = topDown;
        host.InsCtrl(40, bar, 0);
        Show(host);
        CRect rc;
        bar->GetClientRect(&rc);
        // The samples lie 2 pixels in from either end. Even at a height of 7 that means rows 2 and
        // 4, one on each side of the middle, so they fall in different entries.
        ASSERT_GT(rc.Height(), 6);
        CImage img;
        ASSERT_TRUE(Gui::RenderWindow(bar, img));
        const COLORREF top = img.GetPixel(rc.Width() / 2, 2), bottom = img.GetPixel(rc.Width() / 2, rc.Height() - 3);
        EXPECT_EQ(top, topDown ? 0x0000FFu : 0xFF0000u) << "top-down " << topDown;
        EXPECT_EQ(bottom, topDown ? 0xFF0000u : 0x0000FFu) << "top-down " << topDown;
    }
}

} // namespace
