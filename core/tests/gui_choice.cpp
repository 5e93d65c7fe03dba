// Tests of the slider, the combo with its pop-up list and the grid picker, driven by synthetic input.
#include "GuiFixture.h"

#include "core/controls/EList.h"
#include "core/controls/ESlider.h"
#include "platform/gui/Image.h"
#include "platform/gui/Synth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using TestGui::ColourBoxes;
using TestGui::LiesWithin;
using TestGui::Pump;
using TestGui::Show;
namespace Synth = Gui::Synth;

namespace {

// Parent window for the controls under test. Changed is the callback the tests attach, so calls
// tells how often a control reported a change, and also that it stayed silent when nothing
// changed.
class Host : public COruWnd {
public:
    int calls = 0;
    void Changed() { ++calls; }
};

TEST(Slider, MapsPositionsLinearlyAndLogarithmically)
{
    CESlider s;
    const CRect bar(0, 0, 100, 14);
    // The bar is 100 pixels wide and the range not yet set, so value and pixel agree: 50 sits at x
    // 50. Values beyond the range are clamped to the bar's ends, -3 to 0 and 300 to 100.
    EXPECT_EQ(s.GetSliderX(50, bar), 50);
    EXPECT_DOUBLE_EQ(s.GetValueX(25, bar), 25.0);
    EXPECT_EQ(s.GetSliderX(-3, bar), 0);
    EXPECT_EQ(s.GetSliderX(300, bar), 100);

    s.SetRange(1, 100, 1);
    s.m_log = 1;
    // On the logarithmic scale from 1 to 100, half the bar is half the exponent: 100 to the power
    // 0.5 is 10. The next check goes from pixel to value and back, so the two mappings must be
    // inverses.
    EXPECT_NEAR(s.GetValueX(50, bar), 10.0, 0.01);
    EXPECT_EQ(s.GetSliderX(s.GetValueX(30, bar), bar), 30);
    // An origin away from the minimum keeps the mapping linear.
    s.SetRange(1, 100, 50);
    // Linear again although m_log is still set: 1 + 0.5 * 99 = 50.5, where the logarithmic scale
    // would give 10.
    EXPECT_DOUBLE_EQ(s.GetValueX(50, bar), 50.5);

    // An origin outside the range falls back to the minimum, by pointing m_pOrg at the same
    // variable as m_pMin. An origin inside the range, as 0 in -10 to 10, is kept.
    s.SetRange(0, 10, -5);
    EXPECT_EQ(s.m_pOrg, s.m_pMin);
    s.SetRange(-10, 10, 0);
    EXPECT_EQ(*s.m_pOrg, 0.0);
    // An empty range must not divide by its zero width: a position yields the only value, 5, and a
    // value above it lands at the right end.
    s.SetRange(5, 5, 5);
    EXPECT_EQ(s.GetValueX(50, bar), 5.0);
    EXPECT_EQ(s.GetSliderX(7, bar), 100);
}

TEST(Slider, ValueBoxIsDarkUnderItsLightTextWithOrWithoutButtons)
{
    Host w;
    double a = 10, b = 10;
    auto* plain = static_cast<CESlider*>(w.InsCtrl(200, ECT_SLIDER, a));
    w.NewLn();
    auto* withBtns = static_cast<CESlider*>(w.InsCtrl(200, ECT_SLIDER, b));
    for (CESlider* s : {plain, withBtns}) {
        s->SetRange(1, 100, 1);
        s->SetupLabel(40, 1.0, 1, -1, "");
    }
    withBtns->m_showBtns = 1;
    Show(w);
    for (CESlider* s : {plain, withBtns}) {
        SCOPED_TRACE(s == plain ? "without buttons" : "with buttons");
        CImage img;
        ASSERT_TRUE(Gui::RenderWindow(s, img));
        // Count the box's pixels as bright as the text (0xCCCCCC) would be: only the glyphs may be.
        const int right = s == plain ? 200 : 200 - 2 * 15 - 2;
        // The samples are 10 rows of 36 columns, 360 pixels, so fewer than 120 of them may be
        // bright. A light box would push nearly the whole count over the threshold.
        int bright = 0, all = 0;
        for (int y = 2; y < 12; ++y)
            for (int x = right - 38; x < right - 2; ++x, ++all) {
                const COLORREF px = img.GetPixel(x, y);
                bright += GetRValue(px) > 0x99 && GetGValue(px) > 0x99 && GetBValue(px) > 0x99;
            }
        EXPECT_LT(bright, all / 3) << "the box behind the value text is light";
    }
}

TEST(Slider, StepsSnapToTheGridAndStopAtTheLimits)
{
    Host h;
    double v = 1.3;
    CESlider s;
    s.Init(&v);
    s.SetCallback(&h, &Host::Changed);
    s.SetRange(0, 1.8, 0);
    s.StepInc(); // no step buttons yet: nothing
    EXPECT_EQ(v, 1.3);
    s.SetStep(0.5);
    s.SetRange(0, 10, 0);
    // The result lies on the grid of 0.5: 1.3 becomes 2.0, where plain addition would give 1.8.
    s.StepInc();
    EXPECT_DOUBLE_EQ(v, 2.0);
    v = 1.3;
    s.SetRange(0, 1.8, 0);
    s.StepInc();
    // The limit wins over the grid: 1.8 is no multiple of 0.5, yet the step ends there because the
    // range does.
    EXPECT_DOUBLE_EQ(v, 1.8);
    v = 0.2;
    s.StepDec();
    EXPECT_DOUBLE_EQ(v, 0.0);
    // One call for each of the three steps that moved the value; the step made before SetStep
    // reported nothing.
    EXPECT_EQ(h.calls, 3);
}

TEST(Slider, DragStartsNearTheThumbAndExecutesOnRelease)
{
    Host w;
    double v = 50;
    auto* s = static_cast<CESlider*>(w.InsCtrl(100, ECT_SLIDER, v));
    ASSERT_NE(s, nullptr);
    s->SetCallback(&w, &Host::Changed);
    s->m_execOnRelease = 1;
    Show(w);
    // Bar for the mouse: x 1 to 99, so 50 sits at x 50.
    Synth::ButtonDown(s, CPoint(55, 5));
    // Five pixels from the thumb at x 50 is too far to take hold of it, while the press at 54,
    // four pixels away, starts the drag.
    EXPECT_EQ(s->m_drag, 0);
    Synth::ButtonUp(s, CPoint(55, 5));
    Synth::ButtonDown(s, CPoint(54, 5));
    EXPECT_EQ(s->m_drag, 1);
    Synth::MouseMove(s, CPoint(70, 5));
    Synth::MouseMove(s, CPoint(99, 5));
    // With m_execOnRelease set, the moves run no callback; the release runs it once for the whole
    // drag.
    EXPECT_EQ(w.calls, 0);
    Synth::ButtonUp(s, CPoint(99, 5));
    EXPECT_EQ(v, 100);
    EXPECT_EQ(w.calls, 1);
    EXPECT_EQ(s->m_drag, 0);
    EXPECT_NE(CWnd::GetCapture(), s);

    // Display only: the mouse changes nothing.
    s->m_drag = -1;
    Synth::ButtonDown(s, CPoint(99, 5));
    Synth::MouseMove(s, CPoint(10, 5));
    Synth::ButtonUp(s, CPoint(10, 5));
    EXPECT_EQ(v, 100);
    EXPECT_EQ(w.calls, 1);
}

TEST(Combo, ShowsAndWritesTheChosenEntryForEachBinding)
{
    CECombo c;
    int i = 2;
    c.Init(&i);
    c.AddString("a");
    c.AddString("b");
    c.AddString("c");
    EXPECT_EQ(c.GetSel(), "c");
    // With an int bound, the variable is the entry's index. 3 is one past the last of three
    // entries, so the text is "Err" instead of a read beyond the list.
    i = 3;
    EXPECT_EQ(c.GetSel(), "Err");
    c.InsertString(0, "x");
    EXPECT_EQ(c.m_list.m_ents[0].m_text, "x");
    EXPECT_EQ(c.m_list.m_ents[1].m_text, "a");
    EXPECT_EQ(c.m_list.m_ents[3].m_text, "c");
    c.Choose(1);
    EXPECT_EQ(i, 1);
    // Emptying the list also writes -1 to the bound variable, so it does not keep an index to an
    // entry that is gone. The double below gets -1.0 in the same way.
    c.ResetContent();
    EXPECT_EQ(i, -1);
    EXPECT_EQ(c.GetCount(), 0);
    // LoadIndex fills the list with numbers counted from 1, so index 2 reads "3", and these
    // entries carry no value pointer.
    c.LoadIndex(3);
    EXPECT_EQ(c.m_list.m_ents[2].m_text, "3");
    EXPECT_EQ(c.m_list.m_ents[2].m_ptr, nullptr);

    CECombo vals;
    double d = 1.5;
    vals.Init(&d);
    // With a double bound, entries are matched and written by their value, not their index: 1.5
    // selects the second entry, and choosing the first stores 0.5.
    vals.AddValue("half", 0.5);
    vals.AddValue("one and a half", 1.5);
    EXPECT_EQ(vals.GetSel(), "one and a half");
    vals.Choose(0);
    EXPECT_EQ(d, 0.5);
    vals.ResetContent();
    EXPECT_EQ(d, -1.0);

    CECombo txt;
    std::string s = "Beta";
    txt.Init(&s);
    txt.AddString("beta");
    txt.AddString("Beta");
    // Text is compared with its case, so "Beta" skips the "beta" at index 0.
    EXPECT_EQ(txt.Chosen(), 1);
    txt.Choose(0);
    EXPECT_EQ(s, "beta");
}

TEST(Combo, ListOpensBelowOrAboveAndChoosesByClick)
{
    CECombo c;
    for (const char* t : {"a", "b", "c"})
        c.AddString(t);
    // The list overlaps the combo by one pixel: its top is 114 - 1 = 113, and three rows of 18
    // bring its foot to 167.
    const CRect r = c.ListRect(CRect(10, 100, 110, 114), 1000, 1000);
    EXPECT_EQ(r, CRect(10, 113, 110, 113 + 3 * 18));
    // Below, the list would reach 993 + 54 = 1047, past the screen's 1000, so it opens upwards
    // with its foot at 980 + 1 = 981.
    const CRect up = c.ListRect(CRect(10, 980, 110, 994), 1000, 1000);
    EXPECT_EQ(up, CRect(10, 981 - 3 * 18, 110, 981));

    Host w;
    int v = 0;
    auto* combo = static_cast<CECombo*>(w.InsCtrl(100, ECT_COMBO, v));
    ASSERT_NE(combo, nullptr);
    for (const char* t : {"a", "b", "c"})
        combo->AddString(t);
    combo->SetCallback(&w, &Host::Changed);
    Show(w);
    Synth::MouseMove(combo, CPoint(5, 5));
    Synth::ButtonDown(combo, CPoint(5, 5));
    ASSERT_TRUE(combo->m_list.IsWindowVisible());
    // The open list holds the mouse, and the row is taken from the press: y 39 / 18 is row 2,
    // which is written to v before the list's window is destroyed.
    EXPECT_EQ(CWnd::GetCapture(), &combo->m_list);
    EXPECT_EQ(combo->m_list.m_hl, 0);
    Synth::ButtonDown(&combo->m_list, CPoint(5, 18 * 2 + 3));
    EXPECT_EQ(v, 2);
    EXPECT_EQ(w.calls, 1);
    EXPECT_FALSE(combo->m_list.GetSafeHwnd());
    EXPECT_EQ(combo->m_mouse & 4, 0);
    Synth::ButtonUp(combo, CPoint(5, 5));
}

TEST(Combo, ListWrapsInsideTheScreenArea)
{
    // Rows 18 pixels apart for a 14-pixel combo; columns 20 pixels wide.
    struct Case {
        const char* what;
        // Layout 0 stacks the entries in rows and 2 sets them side by side. In the first case 200
        // / 18 gives 11 rows, so 20 entries need two columns, 11 * 18 = 198 high, and the top
        // moves up to 2.
        int layout, entries;
        CRect combo, area, list;
    } const cases[] = {
        {"rows wrap into a second column, pushed to the area's foot",
         0,
         20,
         {10, 150, 110, 164},
         {0, 0, 1000, 200},
         {10, 2, 210, 200}},
        {"wrapped rows near the right edge move left",
         0,
         20,
         {900, 150, 1000, 164},
         {0, 0, 1000, 200},
         {800, 2, 1000, 200}},
        {"rows stay inside an area that does not start at zero",
         0,
         3,
         {10, 0, 110, 14},
         {0, 30, 1000, 500},
         {10, 30, 110, 84}},
        {"columns open to the right", 2, 3, {10, 10, 26, 90}, {0, 0, 1000, 500}, {25, 10, 85, 90}},
        {"columns open to the left at the right edge", 2, 3, {980, 10, 996, 90}, {0, 0, 1000, 500}, {921, 10, 981, 90}},
        {"columns wrap into bands", 2, 60, {10, 10, 26, 90}, {0, 0, 400, 500}, {0, 10, 400, 250}},
        {"bands thin out to fit the area's height", 2, 60, {10, 10, 26, 400}, {0, 0, 400, 600}, {0, 0, 400, 600}},
        {"a combo taller than the screen", 2, 4, {10, -50, 26, 650}, {0, 0, 1000, 600}, {25, 0, 105, 600}},
    };
    // For the bands, 400 / 20 puts 20 columns in a band, so 60 entries need three. At the combo's
    // 80 pixels they take 240; at 390 they would take 1170, so they shrink to 200 each to fit 600.
    for (const Case& k : cases) {
        CECombo c;
        c.m_layout = k.layout;
        c.LoadIndex(k.entries);
        const CRect r = c.ListRect(k.combo, k.area);
        EXPECT_EQ(r, k.list) << k.what;
        EXPECT_TRUE(LiesWithin(r, k.area)) << k.what;
    }
}

// Paints each entry in a colour of its own, so a test can find an entry where it is drawn.
struct Painter : CObject {
    // The index is split over two channels so that long lists still get distinct colours: entry
    // 300 is 0x12C, giving red 0x2C and green 0x41.
    static COLORREF Colour(int i) { return RGB(i & 0xFF, 0x40 + (i >> 8), 0xA5); }
    void Paint(CDC* dc, CRect r, const CELEnt& e, int) { dc->FillSolidRect(r, Colour(std::stoi(e.m_text) - 1)); }
};

TEST(Combo, EveryEntryOfALongListIsOnTheScreenAndChosenWhereItIsDrawn)
{
    // The list opens on the real screen, so the long cases derive their entry counts from its
    // size. At a height of 1000, 55 rows fit and 2 * 55 + 3 = 113 entries need a third column.
    const CRect area(0, 0, GetSystemMetrics(SM_CXFULLSCREEN), GetSystemMetrics(SM_CYFULLSCREEN));
    ASSERT_FALSE(area.IsRectEmpty());
    struct Case {
        const char* what;
        int layout, w, h, entries;
    } const cases[] = {
        {"rows that fit", 0, 100, 14, 5},
        {"rows longer than the screen is high", 0, 100, 14, 2 * (area.Height() / 18) + 3},
        {"columns that fit", 2, 16, 120, 6},
        {"columns wider than the screen", 2, 16, 120, area.Width() / CEList::kColumnW + 5},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Host w;
        int v = -1;
        w.SetCtrlY(k.h);
        auto* combo = static_cast<CECombo*>(w.InsCtrl(k.w, ECT_COMBO, v));
        ASSERT_NE(combo, nullptr);
        combo->m_layout = k.layout;
        combo->LoadIndex(k.entries);
        Painter painter;
        combo->SetOwnerDraw(&painter, static_cast<CEList::DrawCb>(&Painter::Paint));
        Show(w);
        const auto open = [combo] {
            Synth::MouseMove(combo, CPoint(5, 5));
            Synth::ButtonDown(combo, CPoint(5, 5));
            return combo->m_list.IsWindowVisible();
        };
        ASSERT_TRUE(open());
        CRect list;
        combo->m_list.GetWindowRect(&list);
        EXPECT_TRUE(LiesWithin(list, area))
            << list.Width() << " x " << list.Height() << " at " << list.left << "," << list.top;
        // Measured once and used for each choice below, so an entry has to be drawn at the same
        // place whenever the list opens.
        const auto boxes = ColourBoxes(&combo->m_list);
        for (int i = 0; i < k.entries; ++i)
            ASSERT_EQ(boxes.count(Painter::Colour(i)), 1u) << "entry " << i << " is not shown";
        Synth::ButtonDown(&combo->m_list, CPoint(1, 1), Synth::Right);
        Synth::ButtonUp(combo, CPoint(5, 5), Synth::Right);
        // Neighbouring choices differ, and v starts at -1, so a click that chose nothing cannot
        // pass on a value left from the one before.
        for (int i : {k.entries - 1, 0, k.entries / 2}) {
            ASSERT_TRUE(open());
            Synth::ButtonDown(&combo->m_list, boxes.at(Painter::Colour(i)).CenterPoint());
            Synth::ButtonUp(combo, CPoint(5, 5));
            EXPECT_EQ(v, i);
        }
    }
}

TEST(Grid, CellsFromTheAreaAndClicksPickThem)
{
    Host w;
    int col = 0, row = 0;
    auto* g = new CEGrid;
    g->CfgGrd("", 4, col, "", 3, row);
    g->SetCallback(&w, &Host::Changed);
    w.SetPos(0, 0);
    w.SetHeight(60);
    w.InsCtrl(100, g, 0);
    Show(w);
    g->MoveWindow(0, 0, 100, 60);
    // The cell is the smaller of 100 / 4 = 25 and 60 / 3 = 20. With 20, x 45 falls in column 2 and
    // y 25 in row 1.
    Synth::ButtonDown(g, CPoint(45, 25));
    Synth::ButtonUp(g, CPoint(45, 25));
    EXPECT_EQ(g->m_cell, 20);
    EXPECT_EQ(col, 2);
    EXPECT_EQ(row, 1);
    EXPECT_EQ(w.calls, 1);

    col = 3;
    // Steps stop at the edges without wrapping, and a step that cannot move runs no callback. Of
    // the two PrevJ calls only the first, from row 1 to 0, is counted.
    g->NextI();
    EXPECT_EQ(col, 3);
    EXPECT_EQ(w.calls, 1);
    g->PrevJ();
    EXPECT_EQ(row, 0);
    g->PrevJ();
    EXPECT_EQ(row, 0);
    EXPECT_EQ(w.calls, 2);
    // Column 4 is one past the last of four, so the call is ignored.
    g->Toggle(4, 0);
    EXPECT_EQ(w.calls, 2);
    if (CWnd::GetCapture())
        CWnd::ReleaseCapture();
}

} // namespace
