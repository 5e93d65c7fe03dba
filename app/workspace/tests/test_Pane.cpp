// Panes on real windows (offscreen): splitter sizing and bar drags, the tab pane's strip and selection,
// grid cells, searching the tree and ownership of children.
#include "app/workspace/Pane.h"

#include "core/settings/ESet.h"
#include "platform/gui/App.h"
#include "platform/gui/Image.h"
#include "platform/gui/Synth.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A top-level window for a pane to live in.
struct Host {
    // Tests declare the host before the pane, so the pane is destroyed first, while its parent
    // window still exists.
    CWnd top;
    Host(int w, int h)
    {
        EXPECT_TRUE(top.Create(nullptr, nullptr, WS_OVERLAPPED | WS_VISIBLE, CRect(0, 0, w, h), nullptr, 1));
    }
};

// A leaf that says when it is deleted.
struct Leaf : COruWnd {
    // The counter is optional. When given, it must outlive the leaf, whose destructor writes to
    // it.
    explicit Leaf(std::string name, int* deleted = nullptr) : gone(deleted) { m_name = std::move(name); }
    ~Leaf() override
    {
        if (gone)
            ++*gone;
    }
    int* gone;
};

// Where the child is within its pane, in the pane's client coordinates.
CRect PlaceOf(CWnd& pane, CWnd& child)
{
    CRect r;
    // The rectangle arrives in screen coordinates and is converted through the pane, so results do
    // not depend on where the host stands on the screen.
    child.GetWindowRect(&r);
    pane.ScreenToClient(&r);
    return r;
}

// Called after creating a pane or sending it input, so that pending window events are handled
// before a test reads placements.
void Pump()
{
    Gui::App::PumpEvents(0);
}

// One child of a splitter case: its options and whether it is shown.
struct Kid {
    const char* options;
    bool shown = true;
};

struct SplitCase {
    const char* what;
    bool vertical;
    const char* paneOptions;
    int length; // along the splitter's axis
    std::vector<Kid> kids;
    // A hidden kid has no entry here, so spans are matched by counting shown kids and not by the
    // kid's index.
    std::vector<std::pair<int, int>> spans; // expected start and end along the axis, shown kids only
};

} // namespace

TEST(Pane, SplittersShareTheirLengthByModeFixedSizesAndVisibility)
{
    // Free children start at 300 pixels and a bar takes 4, hence the recurring 300 and 304. Three
    // equal shares of 100 are (100 - 2 * 4) / 3 = 30 rounded down, and the last child runs from 68
    // to 100, 32 pixels. With one of the three hidden there is a single bar, so the shares are
    // (100 - 4) / 2 = 48. Beside a last child fixed at 200, the first gets 800 - 4 - 200 = 596.
    const SplitCase cases[] = {
        {"user mode: the difference goes to the last child", false, "", 800, {{""}, {""}}, {{0, 300}, {304, 800}}},
        {"vertical user mode likewise", true, "Option=User", 800, {{""}, {""}}, {{0, 300}, {304, 800}}},
        {"equal mode around a fixed child", false, "Option=Equal", 800, {{"Fixed=300"}, {""}}, {{0, 300}, {304, 800}}},
        {"equal shares rounded down, the last reaching the edge",
         false,
         "Option=Equal",
         100,
         {{""}, {""}, {""}},
         {{0, 30}, {34, 64}, {68, 100}}},
        {"a hidden child takes no share and no bar",
         false,
         "Option=Equal",
         100,
         {{""}, {"", false}, {""}},
         {{0, 48}, {52, 100}}},
        {"horizontal user mode passes over a fixed last child",
         false,
         "",
         800,
         {{""}, {"Fixed=200"}},
         {{0, 596}, {600, 800}}},
        {"vertical user mode gives it to the last child even when fixed",
         true,
         "",
         800,
         {{""}, {"Fixed=200"}},
         {{0, 300}, {304, 800}}},
        {"a child squeezed below nothing keeps 2 pixels", false, "", 100, {{""}, {""}}, {{0, 300}, {304, 304}}},
        {"the horizontal splitter takes no User option and stays in user mode",
         false,
         "Option=User",
         800,
         {{""}, {""}},
         {{0, 300}, {304, 800}}},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.what);
        const int across = 200;
        Host host(c.vertical ? across : c.length, c.vertical ? c.length : across);
        // The cast gives both arms of the conditional a common type, since pointers to two sibling
        // classes do not convert to each other.
        std::unique_ptr<CPnSplit> pane(c.vertical ? static_cast<CPnSplit*>(new CPnSplitV) : new CPnSplitH);
        pane->ParseOptions(c.paneOptions);
        std::vector<COruWnd*> kids;
        // Options and visibility are set before the pane is created, so its first layout already
        // takes them into account. The pane owns the children, and the vector only borrows them.
        for (const Kid& k : c.kids) {
            auto* w = new COruWnd;
            w->ParseOptions(k.options);
            if (!k.shown)
                w->m_show &= ~kWndFlagShown;
            pane->AddTail(w);
            kids.push_back(w);
        }
        const CRect client = c.vertical ? CRect(0, 0, across, c.length) : CRect(0, 0, c.length, across);
        ASSERT_TRUE(pane->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, client, &host.top, 2));
        Pump();
        size_t s = 0;
        for (COruWnd* w : kids) {
            if (!CPane::IsShown(w))
                continue;
            // This has to be an assertion that ends the test, because the next lines index spans
            // with s.
            ASSERT_LT(s, c.spans.size());
            const CRect r = PlaceOf(*pane, *w);
            EXPECT_EQ(c.vertical ? r.top : r.left, c.spans[s].first) << "child " << s;
            EXPECT_EQ(c.vertical ? r.bottom : r.right, c.spans[s].second) << "child " << s;
            // Across the axis, each shown child fills the whole pane.
            EXPECT_EQ(c.vertical ? r.Width() : r.Height(), across) << "child " << s;
            ++s;
        }
        // Catches the opposite mismatch, where fewer children were shown than spans expected.
        EXPECT_EQ(s, c.spans.size());
    }
}

TEST(Pane, DraggingASplitterBarKeepsTwoPixelsEachAndLeavesFixedNeighboursAlone)
{
    // The two sizes add up to 800 - 4 = 796 in every case, so a drag only moves pixels from one
    // child to the other: 300 + 50 = 350 leaves 446.
    struct DragCase {
        const char* what;
        const char* secondOptions;
        int by;
        int firstSize, secondSize;
    } const cases[] = {
        {"dragged far left: the first keeps 2", "", -1000, 2, 794},
        {"dragged far right: the second keeps 2", "", 1000, 794, 2},
        {"a short drag moves the bar", "", 50, 350, 446},
        {"a fixed neighbour is never dragged", "Fixed=496", -100, 300, 496},
    };
    for (const DragCase& c : cases) {
        SCOPED_TRACE(c.what);
        Host host(800, 200);
        CPnSplitH pane;
        auto* a = new COruWnd;
        auto* b = new COruWnd;
        b->ParseOptions(c.secondOptions);
        pane.AddTail(a);
        pane.AddTail(b);
        ASSERT_TRUE(pane.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 800, 200), &host.top, 2));
        Pump();
        // Both the free and the fixed second child start at 800 - 304 = 496, so all cases begin
        // with the bar in the same place.
        ASSERT_EQ(b->m_fixedSize, 496);
        // The bar lies between 300 and 304; press on it and drag.
        Gui::Synth::ButtonDown(&pane, CPoint(302, 100));
        // m_drag holds the position of the child before the bar. It is set even when the neighbour
        // is fixed; in that case the move is what has no effect.
        EXPECT_EQ(pane.m_drag, pane.GetHeadPos());
        Gui::Synth::MouseMove(&pane, CPoint(302 + c.by, 100));
        Gui::Synth::ButtonUp(&pane, CPoint(302 + c.by, 100));
        Pump();
        EXPECT_EQ(a->m_fixedSize, c.firstSize);
        EXPECT_EQ(b->m_fixedSize, c.secondSize);
        // The stored sizes must also have reached the windows: the second child starts one bar
        // after the first and still ends at the pane's edge.
        EXPECT_EQ(PlaceOf(pane, *a).right, c.firstSize);
        EXPECT_EQ(PlaceOf(pane, *b).left, c.firstSize + CPane::kBar);
        EXPECT_EQ(PlaceOf(pane, *b).right, 800);
        // Releasing the button has to end the drag fully, since a capture left behind would keep
        // sending mouse input to the pane.
        EXPECT_EQ(pane.m_drag, nullptr);
        EXPECT_EQ(CWnd::GetCapture(), nullptr);
    }
}

TEST(Pane, SplitterBarsAreHitOnlyNearAShownChildsEdge)
{
    Host host(800, 200);
    CPnSplitH pane;
    auto* a = new COruWnd;
    auto* b = new COruWnd;
    pane.AddTail(a);
    pane.AddTail(b);
    ASSERT_TRUE(pane.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 800, 200), &host.top, 2));
    // The bar after the first child spans 300-304, with two pixels of slack either side, exclusive.
    const std::pair<int, bool> probes[] = {{298, false}, {299, true}, {305, true}, {306, false}, {799, false}};
    // The probe at 799 is the outer edge of the last child, which has no bar after it.
    for (const auto& [x, hit] : probes)
        EXPECT_EQ(pane.HitTest(CPoint(x, 5)) != nullptr, hit) << "x " << x;
    // In equal mode a press finds the bar but starts no drag.
    pane.m_mode = CPnSplit::kModeEqual;
    Gui::Synth::ButtonDown(&pane, CPoint(302, 100));
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    Gui::Synth::MouseMove(&pane, CPoint(100, 100));
    Gui::Synth::ButtonUp(&pane, CPoint(100, 100));
    EXPECT_EQ(a->m_fixedSize, 300);
}

TEST(Pane, TabPaneWithOneShownChildHasNoTabsAndIgnoresStripClicks)
{
    Host host(400, 300);
    CPnTab pane;
    auto* a = new Leaf("Alpha");
    auto* b = new Leaf("Beta");
    // The flag is cleared before creation, so the pane never has two shown children here.
    b->m_show &= ~kWndFlagShown;
    pane.AddTail(a);
    pane.AddTail(b);
    ASSERT_TRUE(pane.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 400, 300), &host.top, 2));
    pane.RedrawWindow();
    Pump();
    EXPECT_EQ(pane.m_nVis, 1);
    EXPECT_EQ(pane.GetAt(pane.m_sel), a);
    // The strip keeps its height even without tabs, so the child ends at 300 - 22 = 278.
    EXPECT_EQ(PlaceOf(pane, *a), CRect(0, 0, 400, 300 - CPnTab::kStripH));
    EXPECT_TRUE(a->IsWindowVisible());
    // A y of 290 is inside the strip, so a miss here means that there is no tab, not that the
    // point is off the strip.
    EXPECT_EQ(pane.HitTest(CPoint(20, 290)), nullptr);
    Gui::Synth::Click(&pane, CPoint(20, 290));
    EXPECT_EQ(pane.GetAt(pane.m_sel), a);
}

TEST(Pane, TabPaneSelectsByClickAndFallsBackToTheFirstShownChild)
{
    Host host(400, 300);
    CPnTab pane;
    auto* a = new Leaf("Alpha");
    auto* b = new Leaf("Beta");
    auto* c = new Leaf("Gamma");
    a->m_topic = "/alpha";
    b->m_topic = "/beta";
    for (Leaf* w : {a, b, c})
        pane.AddTail(w);
    ASSERT_TRUE(pane.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 400, 300), &host.top, 2));
    Pump();
    ASSERT_EQ(pane.GetAt(pane.m_sel), a);
    EXPECT_TRUE(a->IsWindowVisible());
    EXPECT_FALSE(b->IsWindowVisible());

    // Above the strip nothing is a tab; in it, the first tab starts at x 2.
    EXPECT_EQ(pane.HitTest(CPoint(3, 250)), nullptr);
    EXPECT_EQ(pane.HitTest(CPoint(1, 290)), nullptr);
    EXPECT_EQ(pane.HitTest(CPoint(2, 290)), pane.GetHeadPos());
    // The second tab: past the first name's width + 20.
    COruPtr* second = nullptr;
    int x = 0;
    // The loop steps x once more after the hit, so x ends one pixel past the first point of the
    // second tab.
    for (; x < 400 && !second; ++x)
        if (COruPtr* hit = pane.HitTest(CPoint(x, 290)); hit && hit != pane.GetHeadPos())
            second = hit;
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(pane.GetAt(second), b);
    // Help over a tab is its window's; elsewhere the pane's own.
    pane.m_topic = "/tabs";
    // The topic depends on where the mouse last was, so each check moves it first.
    Gui::Synth::MouseMove(&pane, CPoint(3, 290));
    EXPECT_EQ(pane.GetTopic(), "/alpha");
    Gui::Synth::MouseMove(&pane, CPoint(3, 100));
    EXPECT_EQ(pane.GetTopic(), "/tabs");
    // Three pixels inside the second tab, clear of its left edge.
    Gui::Synth::Click(&pane, CPoint(x + 2, 290));
    EXPECT_EQ(pane.GetAt(pane.m_sel), b);
    EXPECT_TRUE(b->IsWindowVisible());
    EXPECT_FALSE(a->IsWindowVisible());
    EXPECT_FALSE(c->IsWindowVisible());

    // Hiding the selected child moves the selection to the first shown child at the next draw.
    b->m_show &= ~kWndFlagShown;
    // With the first two children hidden, the third is the only one the selection can fall back
    // to.
    a->m_show &= ~kWndFlagShown;
    // The selection is corrected while drawing, so a draw has to be forced before it is read.
    pane.RedrawWindow();
    Pump();
    EXPECT_EQ(pane.GetAt(pane.m_sel), c);
    EXPECT_TRUE(c->IsWindowVisible());
    EXPECT_FALSE(b->IsWindowVisible());
}

TEST(Pane, TabSelectionRoundTripsThroughSettingsAndABadIndexSelectsTheFirstAtCreation)
{
    CPnTab saved;
    for (const char* n : {"A", "B", "C"})
        saved.AddTail(new Leaf(n));
    // The selection is held as a list position but stored as an index, so the third child is saved
    // as "2".
    saved.m_sel = saved.FindIndex(2);
    // The same Settings call serves both ways: it writes into this set, made with 1, and reads
    // from the one made with 0 below.
    CESet store(1);
    CESetObj* out = store.AddCol("Panes")->AddObj("Tabs", "No Data");
    saved.Settings(*out);
    std::string text;
    ASSERT_EQ(out->GetItm("Tab", text), 1);
    EXPECT_EQ(text, "2");

    struct LoadCase {
        const char* value;
        int index; // -1: none
    } const cases[] = {{"2", 2}, {"0", 0}, {"3", -1}, {"-1", -1}};
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.value);
        CPnTab loaded;
        for (const char* n : {"A", "B", "C"})
            loaded.AddTail(new Leaf(n));
        // Starting from index 1, which no case expects, shows up a load that leaves the selection
        // untouched.
        loaded.m_sel = loaded.FindIndex(1);
        CESet in(0);
        CESetObj* obj = in.AddCol("Panes")->AddObj("Tabs", "No Data");
        obj->AddTail(new CESetItm("Tab", c.value));
        loaded.Settings(*obj);
        // With three children the valid indices are 0 to 2, so "3" is just past the end and "-1"
        // just before the start. Both leave nothing selected until the window is created.
        EXPECT_EQ(loaded.m_sel, loaded.FindIndex(c.index));
        if (c.index < 0) {
            Host host(200, 200);
            ASSERT_TRUE(loaded.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 200), &host.top, 2));
            EXPECT_EQ(loaded.m_sel, loaded.GetHeadPos());
            // This host is declared inside the block and goes before the pane does, so the pane's
            // window is destroyed while its parent still exists.
            loaded.DestroyWindow();
        }
    }
}

TEST(Pane, GridFillsColumnByColumnAndLeavesAFifthChildWhereItWasMade)
{
    // The size is two cells of 100 by 50 plus one 4-pixel gap each way, so the cells divide
    // without remainder.
    Host host(204, 104);
    CPnGrid grid;
    std::vector<COruWnd*> kids;
    for (int i = 0; i < 5; ++i) {
        kids.push_back(new COruWnd);
        grid.AddTail(kids.back());
    }
    ASSERT_TRUE(grid.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 204, 104), &host.top, 2));
    Pump();
    // Cells of (204 - 4) / 2 by (104 - 4) / 2.
    const CRect expected[] = {
        {0, 0, 100, 50}, {0, 54, 100, 104}, {104, 0, 204, 50}, {104, 54, 204, 104}, {0, 0, 10, 10}};
    // Child 1 lies under child 0 at y 54, and child 2 opens the second column at x 104. The fifth
    // has no cell and keeps its 10 by 10 rectangle.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(PlaceOf(grid, *kids[i]), expected[i]) << "child " << i;
}

TEST(Pane, SearchIsDepthFirstAndOnlyOwnedChildrenAreDeleted)
{
    // The counter and the kept leaf are declared outside the block to outlive the pane, and the
    // counter comes first because the leaf's destructor still writes to it.
    int deleted = 0;
    Leaf keep("Kept", &deleted);
    {
        CPnSplitV root;
        root.m_name = "Root";
        auto* inner = new CPnTab;
        inner->m_name = "Inner";
        auto* deep = new Leaf("Target", &deleted);
        inner->AddTail(deep);
        root.AddTail(inner);
        // A second child with the same name, nearer the root but later in order: a search level by
        // level would find this one instead of the nested leaf.
        auto* later = new Leaf("Target", &deleted);
        root.AddTail(later);
        // The leaf lives on the stack, so the flag must be set before the pane is destroyed, or
        // the pane would delete it.
        keep.m_show |= kWndFlagNotOwned;
        root.AddTail(&keep);

        EXPECT_EQ(root.GetWnd("Target"), deep);
        EXPECT_EQ(root.GetWnd("Inner"), inner);
        // The search covers what is below the pane, not the pane itself.
        EXPECT_EQ(root.GetWnd("Root"), nullptr);
        EXPECT_EQ(root.GetWnd("Missing"), nullptr);
    }
    // Both heap leaves are gone, the nested one through its tab pane. Deleting the kept leaf as
    // well would make this 3.
    EXPECT_EQ(deleted, 2);
}

TEST(Pane, TheTabStripShowsTabsOnlyForTwoOrMoreShownChildrenAndSplitterBarsAreOutlined)
{
    // Whether every pixel of the strip (the bottom 22 rows) is the same colour.
    auto stripUniform = [](CWnd& pane) {
        CImage img;
        EXPECT_TRUE(Gui::RenderWindow(&pane, img));
        const int h = img.GetHeight();
        // The bottom left pixel is the reference, and one differing pixel is enough to count as a
        // tab drawn.
        const COLORREF first = img.GetPixel(0, h - 1);
        for (int y = h - CPnTab::kStripH; y < h; ++y)
            for (int x = 0; x < img.GetWidth(); ++x)
                if (img.GetPixel(x, y) != first)
                    return false;
        return true;
    };
    Host host(300, 200);
    CPnTab pane;
    auto* a = new Leaf("Alpha");
    auto* b = new Leaf("Beta");
    pane.AddTail(a);
    pane.AddTail(b);
    b->m_show &= ~kWndFlagShown;
    ASSERT_TRUE(pane.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 200), &host.top, 2));
    Pump();
    EXPECT_TRUE(stripUniform(pane));
    b->m_show |= kWndFlagShown;
    // The pane is rendered anew for this check, so the flag change shows without an explicit
    // redraw.
    EXPECT_FALSE(stripUniform(pane));

    CPnSplitH split;
    split.AddTail(new COruWnd);
    split.AddTail(new COruWnd);
    // The splitter is wider than its 300-pixel host, so the pixels read below depend on the image
    // covering the pane's whole client area and not just the part visible in the host.
    ASSERT_TRUE(split.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 800, 200), &host.top, 3));
    Pump();
    CImage img;
    ASSERT_TRUE(Gui::RenderWindow(&split, img));
    // The bar between 300 and 304: a dark outline around the background colour.
    EXPECT_NE(img.GetPixel(300, 100), img.GetPixel(301, 100));
    // Columns 300 and 303 are the first and last of the 4-pixel bar, so both belong to the
    // outline.
    EXPECT_EQ(img.GetPixel(300, 100), img.GetPixel(303, 100));
}
