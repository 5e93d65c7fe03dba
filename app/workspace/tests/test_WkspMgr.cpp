// The manager, tools and output areas on real windows: groups and tabs made on demand, the stacked
// layout, clicks and double clicks on a tab's arrow and labels, tab settings, highlight, the output
// column's clicks and its ownership of windows; and the manager list windows made by class name.
#include "app/base/SharedBitmaps.h"
#include "app/workspace/MgrList.h"
#include "app/workspace/Pane.h"
#include "app/workspace/WkspMgr.h"
#include "app/workspace/WkspOut.h"
#include "core/base/OruMsg.h"
#include "core/controls/OruGfx.h"
#include "core/settings/ESet.h"
#include "core/tests/GuiFixture.h"
#include "platform/gui/Image.h"
#include "platform/gui/Synth.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using TestGui::CGoneWnd;
using TestGui::Pump;

// A window whose manager height is known: one category of its own adds to the base height.
COruWnd* NewWnd(const char* name)
{
    // Made on the heap because AddWnd takes it over; the tests don't delete it.
    auto* w = new COruWnd;
    w->m_name = name;
    return w;
}

CRect RectIn(CWnd& w, CWnd& parent)
{
    CRect r;
    w.GetWindowRect(&r);
    parent.ScreenToClient(&r);
    return r;
}

void CreateArea(CWnd& area, int w, int h)
{
    area.CreateEx(0, nullptr, "Manager", WS_OVERLAPPED | WS_VISIBLE | WS_CLIPCHILDREN, CRect(10, 10, 10 + w, 10 + h),
                  nullptr, 31000);
    Pump();
}

TEST(WkspMgr, GroupsAndTabsAreMadeOnDemandInOrderAndTheFirstGroupIsSelected)
{
    CWkspMgr mgr;
    EXPECT_EQ(mgr.GetSelGrp(), nullptr);
    // Groups, tabs and their windows can be arranged before the area has a window of its own.
    CMgrGrp* a = mgr.GetGrp("Mgr");
    CMgrGrp* b = mgr.GetGrp("Other");
    EXPECT_EQ(mgr.GetGrp("Mgr"), a);
    // The first group stays selected when a second one is made.
    EXPECT_EQ(mgr.GetSelGrp(), a);
    EXPECT_EQ(mgr.Groups().GetCount(), 2);
    EXPECT_EQ(mgr.Groups().GetTail(), b);
    CMgrTab* t1 = a->GetTab("Sonar");
    CMgrTab* t2 = a->GetTab("Logger");
    EXPECT_EQ(a->GetTab("Sonar"), t1);
    EXPECT_EQ(a->GetHead(), t1);
    EXPECT_EQ(a->GetTail(), t2);
    // Two windows for one tab go into it in call order, and into the area that owns them.
    COruWnd* w1 = mgr.AddWnd("Mgr", "Sonar", NewWnd("First"));
    COruWnd* w2 = mgr.AddWnd("Mgr", "Sonar", NewWnd("Second"));
    EXPECT_EQ(t1->GetHead(), w1);
    EXPECT_EQ(t1->GetTail(), w2);
    EXPECT_EQ(mgr.GetCount(), 2);
    EXPECT_EQ(t1->GetSelWnd(), w1);
    // A tab without windows takes only its header.
    EXPECT_EQ(t2->GetHeight(), 0);
    EXPECT_EQ(t2->GetSelWnd(), nullptr);
}

TEST(WkspMgr, LayoutStacksHeadersAndSelectedWindows_CollapsedTabsTakeTheirHeader)
{
    CWkspMgr mgr;
    COruWnd* a1 = mgr.AddWnd("G", "A", NewWnd("A1"));
    // A second window in the same tab must not add to the stack: only the selected one is shown
    // and given room.
    COruWnd* a2 = mgr.AddWnd("G", "A", NewWnd("A2"));
    COruWnd* b1 = mgr.AddWnd("G", "B", NewWnd("B1"));
    mgr.GetGrp("G")->GetTab("Empty");
    COruWnd* c1 = mgr.AddWnd("G", "C", NewWnd("C1"));
    CreateArea(mgr, 240, 600);
    CMgrGrp* g = mgr.GetSelGrp();
    CMgrTab* ta = g->GetTab("A");
    CMgrTab* tb = g->GetTab("B");
    CMgrTab* te = g->GetTab("Empty");
    CMgrTab* tc = g->GetTab("C");
    // The heights are asked from the windows, not written as numbers, so the expected places
    // follow if a window's content changes.
    const int hA = a1->GetMgrY(), hB = b1->GetMgrY();
    const int y = CMgrTab::s_tabY;
    EXPECT_EQ(RectIn(*ta, mgr), CRect(0, 0, 240, y));
    EXPECT_EQ(RectIn(*a1, mgr), CRect(0, y, 240, y + hA));
    EXPECT_TRUE(a1->IsWindowVisible());
    EXPECT_FALSE(a2->IsWindowVisible());
    EXPECT_EQ(RectIn(*tb, mgr), CRect(0, y + hA, 240, 2 * y + hA));
    // Above the "Empty" header stand two headers and two windows, 2y + hA + hB. It adds only its
    // own header, so C starts at 3y + hA + hB.
    EXPECT_EQ(RectIn(*te, mgr).top, 2 * y + hA + hB);
    EXPECT_EQ(RectIn(*tc, mgr).top, 3 * y + hA + hB);
    EXPECT_TRUE(c1->IsWindowVisible());

    // A click on A's arrow collapses it: the area lays out again when the posted message arrives.
    Gui::Synth::Click(ta, CPoint(5, 10));
    Pump();
    EXPECT_EQ(ta->Expanded(), 0);
    EXPECT_FALSE(a1->IsWindowVisible());
    EXPECT_EQ(RectIn(*tb, mgr).top, y);
    // Only hA has dropped out of C's earlier place: A keeps its header while collapsed.
    EXPECT_EQ(RectIn(*tc, mgr).top, 3 * y + hB);
    // Back again.
    Gui::Synth::Click(ta, CPoint(5, 10));
    Pump();
    EXPECT_EQ(ta->Expanded(), 1);
    EXPECT_EQ(RectIn(*tb, mgr).top, y + hA);
}

TEST(WkspMgr, DoubleClickOnTheArrowLeavesTheTabToggled_OnALabelItSelects)
{
    CWkspMgr mgr;
    COruWnd* a1 = mgr.AddWnd("G", "A", NewWnd("One"));
    COruWnd* a2 = mgr.AddWnd("G", "A", NewWnd("Two"));
    CreateArea(mgr, 300, 400);
    CMgrTab* ta = mgr.GetSelGrp()->GetTab("A");
    // A double click counts as one toggle. If both presses toggled, the tab would be back where it
    // started, expanded.
    Gui::Synth::DoubleClick(ta, CPoint(5, 10));
    Pump();
    EXPECT_EQ(ta->Expanded(), 0);
    Gui::Synth::DoubleClick(ta, CPoint(5, 10));
    Pump();
    EXPECT_EQ(ta->Expanded(), 1);

    // The second label lies right of the first: find it by its hit test, then click it.
    int x = 12;
    while (x < 300 && ta->HitTest(CPoint(x, 5)) != ta->FindIndex(1))
        ++x;
    // Stops here when no label was found, since the click below would then miss the header.
    ASSERT_LT(x, 300);
    Gui::Synth::Click(ta, CPoint(x, 10));
    Pump();
    EXPECT_EQ(ta->GetSelWnd(), a2);
    EXPECT_TRUE(a2->IsWindowVisible());
    EXPECT_FALSE(a1->IsWindowVisible());
    // The newly selected window takes the place of the old one, directly below the header.
    EXPECT_EQ(RectIn(*a2, mgr).top, CMgrTab::s_tabY);
    // Off every label and the arrow, nothing changes.
    Gui::Synth::Click(ta, CPoint(295, 10));
    Pump();
    EXPECT_EQ(ta->GetSelWnd(), a2);
    EXPECT_EQ(ta->Expanded(), 1);
}

TEST(WkspMgr, HelpTopicIsThatOfTheWindowWhoseLabelIsUnderTheCursor)
{
    CWkspMgr mgr;
    mgr.AddWnd("G", "A", NewWnd("One"))->m_topic = "/Mgr/One";
    mgr.AddWnd("G", "A", NewWnd("Two"))->m_topic = "/Mgr/Two";
    CreateArea(mgr, 300, 200);
    CMgrTab* tab = mgr.GetSelGrp()->GetTab("A");
    tab->m_topic = "/Mgr/Tab";
    // Gives an x 2 pixels inside label i, so that the pointer isn't on its very edge, or -1 when
    // the label is not found.
    auto labelX = [&](int i) {
        for (int x = 0; x < 300; ++x)
            if (tab->HitTest(CPoint(x, 5)) == tab->FindIndex(i))
                return x + 2;
        return -1;
    };
    // The last case, x 5, is on the arrow and off the labels, where the tab's own topic counts.
    const std::pair<int, const char*> cases[] = {{labelX(0), "/Mgr/One"}, {labelX(1), "/Mgr/Two"}, {5, "/Mgr/Tab"}};
    for (const auto& [x, topic] : cases) {
        // GetTopic takes no position: it answers for the last mouse move, so the move has to come
        // first.
        Gui::Synth::MouseMove(tab, CPoint(x, 10));
        Pump();
        EXPECT_EQ(tab->GetTopic(), topic) << x;
    }
}

TEST(WkspMgr, TabSettingsKeepStateAndSelection_ASelectionBeyondTheListTakesTheFirst)
{
    CWkspMgr mgr;
    mgr.AddWnd("G", "A", NewWnd("One"));
    mgr.AddWnd("G", "A", NewWnd("Two"));
    mgr.AddWnd("G", "A", NewWnd("Three"));
    CMgrTab* tab = mgr.GetGrp("G")->GetTab("A");
    struct Case {
        const char* sel;
        int expectIndex;
    };
    // Three windows have the indexes 0 to 2, so "3" is the first one past the end. The cases share
    // one tab: "3" must bring the selection from 1 back to 0, not leave it alone.
    const Case cases[] = {{"2", 2}, {"1", 1}, {"3", 0}, {"-1", 0}, {"99", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sel);
        CESet set(0);
        CESetObj* o = set.AddCol("OruWnds")->AddObj("A", "No Data");
        o->Add("_State", "%d", 0);
        o->Add("_Sel", "%s", c.sel);
        tab->Settings(*o);
        EXPECT_EQ(tab->Expanded(), 0);
        EXPECT_EQ(tab->GetIndex(tab->SelPos()), c.expectIndex);
    }
    // Stored back as read.
    tab->SelectWnd(tab->FindIndex(1));
    // The same Settings call that read from the set made with 0 writes into this one.
    CESet out;
    CESetObj* o = out.AddCol("OruWnds")->AddObj("A", "No Data");
    tab->Settings(*o);
    std::string v;
    ASSERT_TRUE(o->GetItm("_Sel", v));
    EXPECT_EQ(v, "1");
    ASSERT_TRUE(o->GetItm("_State", v));
    // Still 0 from the loop, in which each case collapsed the tab.
    EXPECT_EQ(v, "0");
}

TEST(WkspMgr, HighlightOfTheSelectedWindowShowsOnItsTab)
{
    CSharedBitmaps::LoadFramework(0);
    CWkspMgr mgr;
    COruWnd* w = mgr.AddWnd("G", "A", NewWnd("Lit"));
    CreateArea(mgr, 200, 200);
    CMgrTab* tab = mgr.GetSelGrp()->GetTab("A");
    // The underline right of the label, and the label's face just right of its left end.
    auto look = [&] {
        CImage img;
        EXPECT_TRUE(Gui::RenderWindow(tab, img));
        return std::make_pair(img.GetPixel(150, CMgrTab::s_tabY - 2), img.GetPixel(14 + 12, 12));
    };
    const auto before = look();
    // Makes sure the second pixel lies on the label; on plain background the comparison below
    // would say nothing about its face.
    EXPECT_NE(before.second, Oru::backB.Colour()) << "the selected label has its face";
    COruWnd::AddHlt(w);
    // The change of the highlight list reaches the tab through the pumped events, before the next
    // picture is taken.
    Pump();
    const auto lit = look();
    EXPECT_NE(lit.first, before.first);
    EXPECT_NE(lit.second, before.second);
    COruWnd::DelHlt(w);
    Pump();
    // Both pixels must return to exactly what they were before the highlight.
    EXPECT_EQ(look(), before);
}

TEST(WkspOut, ColumnClicksSelectByRowAndNothingRightOfTheColumn)
{
    CWkspOut out;
    for (const char* n : {"Alarms", "Status", "Console", "Comms"})
        out.AddWnd(NewWnd(n), 0);
    CreateArea(out, 500, 150);
    EXPECT_EQ(out.SelPos(), out.GetHeadPos());
    struct Case {
        CPoint at;
        int expect; // index selected after the click; -1 for unchanged
    };
    // The rows run down in the order the windows were added, and y 140 is below the fourth. x
    // kTabW is the first pixel right of the column. The first case picks row 2, because row 0 is
    // selected from the start.
    const Case cases[] = {{{20, 50}, 2},   {{20, 1}, 0},   {{20, 26}, 1}, {{20, 80}, 3}, {{CWkspOut::kTabW, 50}, -1},
                          {{200, 26}, -1}, {{20, 140}, -1}};
    // Carries the last selection along, so the -1 cases are checked against it: the last three
    // must all leave index 3.
    int now = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.at.x << "," << c.at.y);
        Gui::Synth::Click(&out, c.at);
        Pump();
        if (c.expect >= 0)
            now = c.expect;
        EXPECT_EQ(out.GetIndex(out.SelPos()), now);
        for (COruPtr* pos = out.GetHeadPos(); pos; pos = pos->next)
            EXPECT_EQ(out.GetAt(pos)->IsWindowVisible(), pos == out.SelPos()) << out.GetAt(pos)->m_name;
    }
    // Windows fill the area right of the column.
    EXPECT_EQ(RectIn(*out.GetHead(), out), CRect(CWkspOut::kTabW, 0, 500, 150));
}

TEST(WkspOut, BorrowedWindowsOutliveTheAreaAndOwnedOnesGoWithIt)
{
    int gone = 0;
    auto borrowed = std::make_unique<CGoneWnd>(&gone);
    {
        CWkspOut out;
        out.AddWnd(new CGoneWnd(&gone), 0);
        // The second argument of 1 marks the window as lent, which sets the kWndFlagNotOwned bit
        // checked below.
        out.AddWnd(borrowed.get(), 1);
        CreateArea(out, 300, 100);
    }
    // Only the owned window has been deleted with the area. The lent one is still an object but
    // must have lost its window, whose parent is gone.
    EXPECT_EQ(gone, 1);
    EXPECT_FALSE(borrowed->GetSafeHwnd());
    EXPECT_NE(borrowed->m_show & kWndFlagNotOwned, 0);
}

TEST(MgrList, ListWindowsAreMadeByClassNameUnderTheirNames)
{
    // Each pair holds the class name to create from and the window name the new object must give
    // itself.
    const std::pair<const char*, const char*> cases[] = {{"CMgrWyPt", "Waypoints"},     {"CMgrRt", "Routes"},
                                                         {"CMgrAr", "Areas"},           {"CMgrMdl", "Models"},
                                                         {"CMgrTn", "Terrains"},        {"CMgrTnMdl", "Terrain Models"},
                                                         {"CMgrTskAdv", "Tasks (Adv)"}, {"CMgrTskSmpl", "Tasks"}};
    for (const auto& [cls, name] : cases) {
        SCOPED_TRACE(cls);
        std::unique_ptr<CObject> o(CRuntimeClass::CreateObject(cls));
        // The cast gives null both for an unknown class name, where there is no object, and for a
        // class that is no COruWnd.
        auto* w = dynamic_cast<COruWnd*>(o.get());
        ASSERT_TRUE(w);
        EXPECT_EQ(w->m_name, name);
        // The window can be looked up by its name as soon as it is constructed, without having
        // been created on the screen.
        EXPECT_EQ(COruWnd::GetWnd(name), w);
    }
}

} // namespace
