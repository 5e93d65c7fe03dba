// Pages of a display area on real windows: indicator and page placement, changes of page, the page
// opened message, highlight, linked pages, the page's ownership of its windows and pictures of the area.
#include "app/base/AppReportCodes.h"
#include "app/workspace/Page.h"
#include "app/workspace/Pane.h"
#include "app/workspace/WkspDsp.h"
#include "core/base/OruMsg.h"
#include "core/tests/GuiFixture.h"
#include "platform/gui/Image.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using TestGui::CGoneWnd;
using TestGui::Pump;

// Hears the info broadcasts.
class CListener : public COruWnd {
public:
    // Listens from its construction on. The tests make it after the area has opened its first
    // page, so that opening is not recorded.
    CListener() { s_infoRx.AddTail(this); }
    void OnInfoMsg(int id, void* p) override
    {
        // What p points to depends on the message id, so it is read as a string for this id alone.
        if (id == ORUMSG_PAGE_OPENED)
            opened.push_back(*static_cast<std::string*>(p));
    }
    std::vector<std::string> opened;
};

// A display area shown as a top-level window, with pages whose roots are named after their pages.
struct Area {
    CWkspDsp dsp;
    void AddPages(std::initializer_list<const char*> names)
    {
        for (const char* n : names) {
            CPage* p = dsp.AddPage(n, 0);
            // The root's name differs from the page's name, so a test can tell which of the two a
            // message carries.
            p->AddWnd(CPage::kRootParent, std::string(n) + " root", ORU_RUNTIME_CLASS(COruWnd), "");
        }
    }
    void Create(int w = 400, int h = 300)
    {
        dsp.CreateEx(0, nullptr, "Displays", WS_OVERLAPPED | WS_VISIBLE | WS_CLIPCHILDREN,
                     CRect(10, 10, 10 + w, 10 + h), nullptr, 31002);
        Pump();
        // An area without pages has no current page, and then only the area's own window is made.
        if (CPage* p = dsp.CurrentPage())
            p->OpenPage();
        Pump();
    }
    std::string Current() const { return dsp.CurrentPage() ? dsp.CurrentPage()->Name() : "-"; }
};

// Gives the rectangle relative to the parent, so the area's place at (10, 10) on the screen
// doesn't enter the expected values.
CRect RectIn(CWnd& w, CWnd& parent)
{
    CRect r;
    w.GetWindowRect(&r);
    parent.ScreenToClient(&r);
    return r;
}

TEST(WkspDsp, OnePageHasNoIndicatorAndTheWholeArea_TwoPagesStartBelowIt)
{
    struct Case {
        std::initializer_list<const char*> pages;
        bool indicator;
        int pageTop;
    };
    const Case cases[] = {{{"Only"}, false, 0}, {{"A", "B"}, true, CPgInd::kHeight}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pages.size());
        Area a;
        a.AddPages(c.pages);
        a.Create(400, 300);
        // With a single page the indicator isn't merely hidden: it has no window at all.
        EXPECT_EQ(a.dsp.m_pgInd.GetSafeHwnd() != nullptr, c.indicator);
        COruWnd* root = a.dsp.CurrentPage()->Root();
        ASSERT_TRUE(root->GetSafeHwnd());
        EXPECT_EQ(RectIn(*root, a.dsp), CRect(0, c.pageTop, 400, 300));
        // The window's text is the fixed root name, not the "Only root" or "A root" the object was
        // added under.
        EXPECT_EQ(root->GetWindowText(), CPage::kRootName);
        if (c.indicator) {
            EXPECT_EQ(RectIn(a.dsp.m_pgInd, a.dsp), CRect(0, 0, 400, CPgInd::kHeight));
        }
        // A resize keeps the page below the indicator.
        a.dsp.MoveWindow(10, 10, 500, 200);
        Pump();
        // The root takes the new width and what the indicator leaves of the height: 200 less
        // CPgInd::kHeight with two pages, all 200 with one.
        EXPECT_EQ(RectIn(*root, a.dsp), CRect(0, c.pageTop, 500, 200));
    }
}

TEST(WkspDsp, NextAndPrevWrapAroundAndOnlyTheCurrentPageHasWindows)
{
    Area a;
    a.AddPages({"One", "Two", "Three"});
    a.Create();
    struct Step {
        void (CWkspDsp::*move)();
        const char* expect;
    };
    // Starts on "One", so the first step wraps backwards to the last page and the final one wraps
    // forwards again.
    const Step steps[] = {{&CWkspDsp::PrevPage, "Three"},
                          {&CWkspDsp::NextPage, "One"},
                          {&CWkspDsp::NextPage, "Two"},
                          {&CWkspDsp::NextPage, "Three"},
                          {&CWkspDsp::NextPage, "One"}};
    for (const Step& s : steps) {
        (a.dsp.*s.move)();
        Pump();
        EXPECT_EQ(a.Current(), s.expect);
        // Goes through all pages after each step, so a page left earlier that kept its windows
        // would be found too.
        for (COruPtr* pos = a.dsp.GetHeadPos(); pos; pos = pos->next) {
            CPage* p = a.dsp.GetAt(pos);
            EXPECT_EQ(p->Root()->GetSafeHwnd() != nullptr, p == a.dsp.CurrentPage()) << p->Name();
        }
    }
}

TEST(WkspDsp, OpeningAPageMakesItsWholeTreeAndClosingItKeepsTheObjects)
{
    Area a;
    CPage* tree = a.dsp.AddPage("Tree", 0);
    // Parents are given by window name and must be added before their children. "Split" is the
    // root, and "Inner" lies two levels below it, inside "Tabs".
    tree->AddWnd(CPage::kRootParent, "Split", ORU_RUNTIME_CLASS(CPnSplitV), "");
    COruWnd* top = tree->AddWnd("Split", "Top", ORU_RUNTIME_CLASS(COruWnd), "");
    COruWnd* tabs = tree->AddWnd("Split", "Tabs", ORU_RUNTIME_CLASS(CPnTab), "");
    COruWnd* inner = tree->AddWnd("Tabs", "Inner", ORU_RUNTIME_CLASS(COruWnd), "");
    // A second page is needed to have somewhere to go when "Tree" closes.
    a.AddPages({"Other"});
    a.Create();
    EXPECT_EQ(tree->GetWnd("Inner"), inner);
    // The second round shows that the same objects can get new windows after their first ones were
    // destroyed.
    for (int round = 0; round < 2; ++round) {
        for (COruWnd* w : {tree->Root(), top, tabs, inner})
            EXPECT_TRUE(w->GetSafeHwnd()) << w->m_name;
        a.dsp.SelectPage("Other");
        for (COruWnd* w : {tree->Root(), top, tabs, inner})
            EXPECT_FALSE(w->GetSafeHwnd()) << w->m_name;
        a.dsp.SelectPage("Tree");
    }
}

TEST(WkspDsp, SelectingUnknownOrCurrentPagesChangesNothing)
{
    Area a;
    a.AddPages({"One", "Two"});
    a.Create();
    CListener ear;
    EXPECT_EQ(a.dsp.SelectPage("Nowhere"), nullptr);
    // Selecting the page already open returns null just as an unknown name does: null means that
    // nothing was changed.
    EXPECT_EQ(a.dsp.SelectPage("One"), nullptr);
    EXPECT_EQ(a.dsp.SelectPage(nullptr, 1), nullptr);
    CWkspDsp other;
    other.AddPage("Elsewhere", 0);
    // The position is valid, but in another display's list. It is refused even with the force
    // argument of 1.
    EXPECT_EQ(a.dsp.SelectPage(other.GetHeadPos(), 1), nullptr);
    EXPECT_EQ(a.Current(), "One");
    EXPECT_TRUE(ear.opened.empty());
    // Forced, the current page opens again.
    EXPECT_EQ(a.dsp.SelectPage(a.dsp.CurrentPos(), 1), a.dsp.CurrentPage());
    EXPECT_EQ(a.dsp.SelectPage("Two"), a.dsp.GetPage("Two"));
    // Exactly two openings are heard, the forced one and the change to "Two". The message carries
    // the root window's name, not the page's.
    EXPECT_EQ(ear.opened, (std::vector<std::string>{"One root", "Two root"}));
}

TEST(WkspDsp, EmptyAreaAndSinglePageIgnorePageSteps)
{
    CWkspDsp empty;
    // An area without pages or a window must take these calls and keep a null current page.
    empty.NextPage();
    empty.PrevPage();
    EXPECT_EQ(empty.CurrentPage(), nullptr);

    Area one;
    one.AddPages({"Only"});
    one.Create();
    CListener ear;
    one.dsp.NextPage();
    one.dsp.PrevPage();
    EXPECT_EQ(one.Current(), "Only");
    // With one page a step would wrap onto the page already open; no opened message may come from
    // that.
    EXPECT_TRUE(ear.opened.empty());
}

TEST(WkspDsp, HighlightWindowIsListedOnlyWhileItsPageIsOpen_AndTheCallbackRunsAfterOpening)
{
    Area a;
    a.AddPages({"One", "Two"});
    COruWnd hlt;
    a.dsp.GetPage("Two")->SetHltWnd(&hlt);
    // Derives from CObject so that its method can be cast to CPage::Callback, a pointer to a
    // member of a base class. The object passed along with it must therefore really be a Counter.
    struct Counter : CObject {
        int calls = 0;
        CWkspDsp* dsp = nullptr;
        std::string seen;
        void Opened()
        {
            ++calls;
            // Notes which page is current at the time of the call: "Two" shows that the change was
            // already made.
            seen = dsp->CurrentPage()->Name();
        }
    } counter;
    counter.dsp = &a.dsp;
    a.dsp.GetPage("Two")->SetCallback(&counter, static_cast<CPage::Callback>(&Counter::Opened));
    a.Create();
    // "Two" has its highlight window set but isn't open yet, so the window is not listed.
    EXPECT_FALSE(COruWnd::IsHlt(&hlt));
    a.dsp.SelectPage("Two");
    EXPECT_TRUE(COruWnd::IsHlt(&hlt));
    EXPECT_EQ(counter.calls, 1);
    EXPECT_EQ(counter.seen, "Two");
    a.dsp.SelectPage("One");
    EXPECT_FALSE(COruWnd::IsHlt(&hlt));
    // Neither closing "Two" nor opening "One" runs the callback again.
    EXPECT_EQ(counter.calls, 1);
}

TEST(WkspDsp, LinkedPageFollowsInTheLinkedDisplay)
{
    Area main, aux;
    main.AddPages({"Sonar", "Setup"});
    aux.AddPages({"Plan", "Section"});
    main.dsp.m_link = &aux.dsp;
    // The link is a position in the other display's list, so the target page must exist there
    // before the link is set. Index 1 is "Section".
    main.dsp.GetPage("Setup")->SetLinkedPage(aux.dsp.FindIndex(1));
    // The linked display gets its window first, so that its page can be opened when the main one
    // changes.
    aux.Create();
    main.Create();
    main.dsp.SelectPage("Setup");
    EXPECT_EQ(aux.Current(), "Section");
    EXPECT_TRUE(aux.dsp.CurrentPage()->Root()->GetSafeHwnd());
    // A page without a link leaves the linked display where it is.
    main.dsp.SelectPage("Sonar");
    EXPECT_EQ(aux.Current(), "Section");
}

TEST(WkspDsp, PageOwnsItsTreeAndUnattachedWindowsButNotBorrowedOnes)
{
    int gone = 0;
    auto borrowed = std::make_unique<CGoneWnd>(&gone);
    {
        CWkspDsp dsp;
        CPage* p = dsp.AddPage("Page", 0);
        // The third argument tells who owns the window: 0 hands it to the page, 1 only lends it.
        p->AddWnd(CPage::kRootParent, new CGoneWnd(&gone), 0, ""); // a root replaced below
        COruWnd* split = p->AddWnd(CPage::kRootParent, "Split", ORU_RUNTIME_CLASS(CPnSplitH), "Option = Equal");
        ASSERT_TRUE(split);
        EXPECT_EQ(split->m_options, "Option = Equal");
        p->AddWnd("Split", new CGoneWnd(&gone), 0, ""); // in the pane
        COruWnd* leaf = p->AddWnd("Split", "Leaf", ORU_RUNTIME_CLASS(COruWnd), "");
        // Nothing can be placed under a parent that doesn't exist, yet the page has taken the
        // window over and must delete it.
        p->AddWnd("Nowhere", new CGoneWnd(&gone), 0, ""); // missing parent
        p->AddWnd("Leaf", new CGoneWnd(&gone), 0, "");    // a parent that is no pane
        p->AddWnd("Split", borrowed.get(), 1, "");        // held, not owned
        EXPECT_EQ(p->GetWnd("Split"), split);
        EXPECT_EQ(p->GetWnd("Leaf"), leaf);
        EXPECT_EQ(p->GetWnd("Missing"), nullptr);
        // The three are the first CGoneWnd in the pane, "Leaf" and the borrowed one. The windows
        // with unusable parents are not among them.
        EXPECT_EQ(static_cast<CPane*>(split)->GetCount(), 3);
        // Classes that make no window place nothing.
        EXPECT_EQ(p->AddWnd("Split", "X", nullptr, ""), nullptr);
        // CObject can be named as a class but is no window, so the call gives null as it does
        // without a class.
        EXPECT_EQ(p->AddWnd("Split", "X", ORU_RUNTIME_CLASS(CObject), ""), nullptr);
    }
    // The four are the replaced root, the one in the pane and the two that found no place. The
    // borrowed window would be a fifth, but it is still alive here.
    EXPECT_EQ(gone, 4);
    EXPECT_EQ(borrowed->m_name, "Default");
}

TEST(WkspDsp, PictureOfTheAreaIsSavedAndAFailedSaveRaisesAlarm120)
{
    Area a;
    a.AddPages({"One"});
    a.Create(320, 200);
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "lumaro_wkspdsp_pic";
    // Cleared first, so that a picture left by an earlier run, perhaps one that stopped at an
    // ASSERT, can't pass for a new one.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string good = (dir / "area.jpg").string();
    TestGui::AlarmTap tap;
    EXPECT_EQ(a.dsp.PrntDsp(good, 0), 1);
    CImage img;
    ASSERT_TRUE(img.Load(good));
    // The picture has the area's own size, 320 by 200, without scaling.
    EXPECT_EQ(img.GetWidth(), 320);
    EXPECT_EQ(img.GetHeight(), 200);
    EXPECT_TRUE(tap.alarms.empty());

    // The folder in this path is never made, so the file can't be created.
    const std::string bad = (dir / "no such folder" / "area.jpg").string();
    EXPECT_EQ(a.dsp.PrntDsp(bad, 0), 0);
    ASSERT_EQ(tap.alarms.size(), 1u);
    EXPECT_EQ(tap.alarms[0].code, AppAlarm::kPictureSave);
    EXPECT_EQ(tap.alarms[0].text, "Unable to save workspace to " + bad);
    std::filesystem::remove_all(dir);
}

} // namespace
