// Tests of the control catalogue (insertion, collapsed rows, anchoring, levels) and of the base window (options, registry, broadcasts, layout, settings).
#include "GuiFixture.h"

#include "core/base/OruMsg.h"
#include "core/controls/EBtn.h"
#include "core/controls/ECheck.h"
#include "core/controls/EList.h"
#include "core/controls/EText.h"
#include "core/controls/EWnd.h"
#include "core/settings/ESet.h"
#include "core/tests/ConsoleTap.h"
#include "platform/gui/Image.h"
#include "platform/gui/Synth.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

using TestGui::Pump;
using TestGui::Show;

namespace {

// Records what reaches it over the info channel and the notification channel.
class Rx : public COruWnd {
public:
    std::vector<std::pair<int, void*>> infos;
    bool removeSelf = false;
    std::vector<std::pair<std::string, std::string>> options;

    explicit Rx(bool join = true)
    {
        if (join)
            s_infoRx.AddTail(this);
    }
    ~Rx() override
    {
        Unlink();
        s_received += long(infos.size()); // no broadcast reaches it any more
    }
    static inline std::atomic<long> s_received{0};
    void OnInfoMsg(int id, void* p) override
    {
        infos.push_back({id, p});
        if (removeSelf)
            s_infoRx.Remove(this);
    }
    void SetOption(const std::string& key, const std::string& value) override
    {
        options.push_back({key, value});
        COruWnd::SetOption(key, value);
    }
    int Count(int id) const
    {
        int n = 0;
        for (auto& i : infos)
            n += i.first == id;
        return n;
    }
};

// A plain window that writes down the messages posted to it.
class Parent : public CWnd {
public:
    std::vector<uint32_t> msgs;
    intptr_t WindowProc(uint32_t msg, uintptr_t w, intptr_t l) override
    {
        msgs.push_back(msg);
        return CWnd::WindowProc(msg, w, l);
    }
};

CRect ChildRect(COruWnd& parent, CWnd* child)
{
    CRect r;
    child->GetWindowRect(&r);
    parent.ScreenToClient(&r);
    return r;
}

} // namespace

// ---- catalogue ----

TEST(CtrlCat, InsertionPointAndExtents)
{
    CCtrlCat cat;
    int v = 0;
    CECtrl* c = cat.InsCtrl(100, ECT_LABEL, v);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->m_rect, CRect(5, 2, 105, 16));
    EXPECT_EQ(c->m_pVal, &v);
    EXPECT_EQ(cat.x, 107);
    EXPECT_EQ(cat.width, 107);
    cat.NewLn();
    EXPECT_EQ(CPoint(cat.x, cat.y), CPoint(5, 20));
    EXPECT_EQ(cat.height, 20);

    cat.SetCtrlY(20);
    CECtrl* a = cat.InsText(50, "a");
    cat.NewLn();
    CECtrl* b = cat.InsText(50, "b");
    EXPECT_EQ(b->m_rect.top - a->m_rect.top, 24);
    EXPECT_EQ(a->m_rect.Height(), 20);

    cat.ShiftY(10, -1);
    EXPECT_EQ(cat.x, 57);
    cat.ShiftY(10, 0);
    EXPECT_EQ(cat.x, 0);

    CRect r;
    cat.SetPos(300, 0);
    cat.CalcRect(r, 20, 0);
    EXPECT_EQ(cat.x, 300);
    EXPECT_EQ(cat.width, 300);

    EXPECT_EQ(cat.NewCtrl(10, 0x12345), nullptr);

    cat.ClearCtrls();
    EXPECT_EQ(cat.InsText(10, "c")->m_rect.TopLeft(), CPoint(0, 0));
    cat.DestroyCtrls();
    EXPECT_EQ(cat.InsText(10, "d")->m_rect.TopLeft(), CPoint(5, 2));
}

TEST(CtrlCat, ControlsThatSizeThemselvesFromTheirShape)
{
    // A grid is as high as its rows of square cells, a radius control square, a radio group one row
    // per entry; the flex rectangle follows, so a resize starts from the real height.
    Rx w(false);
    int i1 = 0, i2 = 0, radio = 0;
    double dome = 0;
    const CEFlex down(0, 0, 0, 1);
    struct Case {
        const char* what;
        CECtrl* ctrl;
        int height;
    };
    auto* radios = static_cast<CERadio*>(w.InsCtrl(60, ECT_RADIO, radio, &down));
    for (const char* t : {"a", "b", "c"})
        radios->AddButton(t);
    const Case cases[] = {
        {"grid 4 x 2, 100 wide", w.InsGrid(100, "", 4, i1, "", 2, i2, &down), 50},
        {"grid 5 x 3, 80 wide", w.InsGrid(80, "", 5, i1, "", 3, i2, &down), 48},
        {"grid without columns", w.InsGrid(30, "", 0, i1, "", 3, i2, &down), 14},
        {"radius 48 wide", w.InsCtrl(48, ECT_RADIUS, dome, &down), 48},
        {"radio group of 3", radios, 50},
    };
    Show(w, 600, 200);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.ctrl->m_rect.Height(), c.height);
        EXPECT_EQ(ChildRect(w, c.ctrl).Height(), c.height);
        ASSERT_NE(c.ctrl->m_flex, nullptr);
        EXPECT_EQ(c.ctrl->m_flex->rect.Height(), c.height);
    }
}

TEST(CtrlCat, CollapsedRowLiftsTheRowsBelow)
{
    Rx w(false);
    int v = 0;
    w.InsCtrl(60, ECT_LABEL, v); // row at 2
    w.NewLn();
    CECtrl* gone = w.InsCtrl(60, ECT_LABEL, v); // row at 20, collapsed
    CECtrl* sameRow = w.InsCtrl(60, ECT_LABEL, v);
    w.NewLn();
    CECtrl* below = w.InsCtrl(60, ECT_LABEL, v); // row at 38
    w.NewLn();
    gone->SetFlag(ECF_COLLAPSED, true);
    Show(w);
    CRect client;
    w.GetClientRect(&client);
    w.CCtrlCat::LayoutCtrls(client);
    EXPECT_FALSE(gone->IsWindowVisible());
    EXPECT_FALSE(sameRow->IsWindowVisible());
    EXPECT_TRUE(below->IsWindowVisible());
    EXPECT_EQ(ChildRect(w, below).top, 22);
    EXPECT_EQ(w.GetCtrlHeight(), 56 - 16);
}

TEST(CtrlCat, AnchoredBottomRightAndLevels)
{
    Rx w(false);
    CCtrlCat* cat = w.GetCat("Anchor", CAT_ANCHORED | CAT_RIGHT | CAT_BOTTOM, 0, 2);
    cat->SetPos(0, 0);
    CECtrl* first = cat->InsText(40, "L1");
    CECtrl* lvl2 = cat->InsText(40, "L2");
    CECtrl* lvl3 = cat->InsText(20, "L3");
    cat->SetExtents(107, 40);
    lvl2->m_level = 2;
    lvl3->m_level = 3;
    cat->level = 7;
    Show(w, 400, 300);
    cat->LayoutCtrls(CRect(0, 0, 400, 300));
    EXPECT_EQ(ChildRect(w, first).TopLeft(), CPoint(288, 255));

    ASSERT_TRUE(lvl2->IsWindowVisible());
    ASSERT_TRUE(lvl3->IsWindowVisible());
    cat->ShowLevel(2, 0);
    EXPECT_TRUE(first->IsWindowVisible());
    EXPECT_FALSE(lvl2->IsWindowVisible());
    EXPECT_TRUE(lvl3->IsWindowVisible());
    EXPECT_EQ(cat->level, 5u);
    cat->ShowLevel(2, 1);
    EXPECT_TRUE(lvl2->IsWindowVisible());

    // A control whose level the catalogue does not show stays hidden through updates.
    Rx v(false);
    CECtrl* high = v.InsText(40, "L4");
    high->m_level = 4;
    Show(v);
    EXPECT_FALSE(high->IsWindowVisible());
    v.UpdateCtrls();
    EXPECT_FALSE(high->IsWindowVisible());
}

TEST(CtrlCat, HeaderCheckBoxCollapsesTheCategoryAtOnce)
{
    Rx w(false);
    int v = 0;
    w.InsCtrl(60, ECT_LABEL, v);
    w.NewLn();
    CCtrlCat* a = w.GetCat("Cat A");
    CECtrl* inA = a->InsCtrl(60, ECT_LABEL, v);
    a->NewLn();
    CCtrlCat* b = w.GetCat("Cat B", CAT_HEADER, 0, 2);
    CECtrl* inB = b->InsCtrl(60, ECT_LABEL, v);
    b->NewLn();
    Show(w);
    w.LayoutWnd(1);
    EXPECT_FALSE(inA->IsWindowVisible()); // categories start collapsed
    EXPECT_TRUE(inB->IsWindowVisible());
    const int bTop = ChildRect(w, inB).top;

    ASSERT_NE(a->hdrCheck, nullptr);
    Gui::Synth::Click(a->hdrCheck, CPoint(3, 3));
    Pump();
    EXPECT_EQ(a->state, 1); // the mask bit
    EXPECT_TRUE(inA->IsWindowVisible());
    // Expanded, A is its header line plus its height (one row, 20) instead of the header line alone.
    EXPECT_EQ(ChildRect(w, inB).top, bTop + 20);
}

// ---- base window ----

TEST(OruWnd, ParseOptionsAppliesOnlyWellFormedPairs)
{
    Rx w(false);
    w.ParseOptions(" Name = Sonar View ,Level=3,junk,=x,Topic=   ");
    EXPECT_EQ(w.m_name, "Sonar View");
    EXPECT_EQ(w.m_level, 3);
    EXPECT_EQ(w.m_topic, "");
    ASSERT_EQ(w.options.size(), 2u);

    w.options.clear();
    w.ParseOptions("Link=Other=Window,Level=x");
    ASSERT_EQ(w.options.size(), 2u);
    EXPECT_EQ(w.options[0].second, "Other=Window");
    EXPECT_EQ(w.m_level, 3); // not a number: unchanged

    w.options.clear();
    w.ParseOptions("Fixed=120", 1);
    EXPECT_TRUE(w.options.empty()); // the base class's own SetOption
    EXPECT_EQ(w.m_fixedSize, 120);
    EXPECT_EQ(w.m_fixed, 1);
}

TEST(OruWnd, CreatedByClassNameAndFoundByName)
{
    CObject* o = CRuntimeClass::CreateObject("COruWnd");
    COruWnd* w = dynamic_cast<COruWnd*>(o);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->m_name, "Default");
    w->m_name = "Twin";
    Rx second(false);
    second.m_name = "Twin";
    EXPECT_EQ(COruWnd::GetWnd("Twin"), w);
    EXPECT_EQ(COruWnd::GetWnd("twin"), nullptr);

    // Settings go to the first window of the name only.
    CESet out(1);
    w->m_level = 4;
    w->m_noSave = 1;
    second.m_level = 6;
    COruWnd::SaveSet(out);
    CESetCol* col = out.GetCol("OruWnds");
    ASSERT_NE(col, nullptr);
    int twins = 0;
    for (COruPtr* p = col->GetHeadPos(); p;) {
        CESetObj* obj = col->GetNext(p);
        if (obj->name != "Twin")
            continue;
        ++twins;
        EXPECT_EQ(obj->type, "No Data");
        std::string level;
        EXPECT_TRUE(obj->GetItm("Level", level));
        EXPECT_EQ(level, "6");
    }
    EXPECT_EQ(twins, 1);

    w->m_noSave = 0;
    second.m_noSave = 1;
    CESet out2(1);
    COruWnd::SaveSet(out2);
    const std::string file = testing::TempDir() + "oruwnd_set.xml";
    ASSERT_TRUE(out2.Save(file));
    w->m_level = 1;
    second.m_level = 1;
    CESet in(0);
    ASSERT_TRUE(in.Load(file));
    COruWnd::LoadSet(in);
    EXPECT_EQ(w->m_level, 4);
    EXPECT_EQ(second.m_level, 1);
    delete w;
    EXPECT_EQ(COruWnd::GetWnd("Twin"), &second);
}

// Two pages' windows of one name: each saves under its own settings name and gets its own back; a file of an
// older build, which saved both under the shared name in the order they were made, still reaches each.
TEST(OruWnd, WindowsOfOneNameKeepTheirOwnSettings)
{
    Rx first(false), second(false), third(false);
    first.m_name = second.m_name = third.m_name = "Task";
    second.ParseOptions("SaveAs = Engineering Task", 1);
    EXPECT_EQ(second.m_name, "Task") << "what the operator sees stays";
    third.m_noSave = 1;
    first.m_level = 3;
    second.m_level = 4;
    CESet out(1);
    COruWnd::SaveSet(out);
    const std::string ours = testing::TempDir() + "oruwnd_ours.xml";
    ASSERT_TRUE(out.Save(ours));
    first.m_level = second.m_level = 1;
    CESet saved(0);
    ASSERT_TRUE(saved.Load(ours));
    COruWnd::LoadSet(saved);
    EXPECT_EQ(first.m_level, 3);
    EXPECT_EQ(second.m_level, 4);

    // The older file: three "Task" objects, the third saved by a window this build no longer has apart.
    const std::string file = testing::TempDir() + "oruwnd_older.xml";
    {
        std::ofstream out(file);
        out << "<?xml version=\"1.0\" ?>\r\n<Marlith date=\"\">\r\n\t<Collection name=\"OruWnds\">\r\n";
        for (int level : {5, 6, 7})
            out << "\t\t<Object name=\"Task\" type=\"No Data\">\r\n\t\t\t<Level val=\"" << level
                << "\"/>\r\n\t\t</Object>\r\n";
        out << "\t</Collection>\r\n</Marlith>\r\n";
    }
    CESet older(0);
    ASSERT_TRUE(older.Load(file));
    third.m_level = 1;
    TestReport::ConsoleTap console;
    COruWnd::LoadSet(older);
    EXPECT_EQ(first.m_level, 5);
    EXPECT_EQ(second.m_level, 6);
    EXPECT_EQ(third.m_level, 1) << "given to a window that did not save it";
    ASSERT_EQ(console.lines.size(), 1u);
    EXPECT_NE(console.lines[0].find("\"Task\" number 3"), std::string::npos) << console.lines[0];
}

TEST(OruWnd, HighlightBroadcastsOnceAndSpaceFreezes)
{
    Rx w, other;
    Show(w);
    COruWnd::AddHlt(&w);
    COruWnd::AddHlt(&w);
    EXPECT_EQ(other.Count(ORUMSG_HIGHLIGHT), 1);
    CImage img;
    ASSERT_TRUE(Gui::RenderWindow(&w, img));
    EXPECT_EQ(img.GetPixel(200, 200), Oru::teal); // a highlighted window paints teal
    EXPECT_EQ(w.Count(ORUMSG_HIGHLIGHT), 1);
    EXPECT_NE(COruWnd::IsHlt(&w), nullptr);
    COruWnd::DelHlt(&w);
    COruWnd::DelHlt(&w); // not highlighted: still told
    EXPECT_EQ(other.Count(ORUMSG_HIGHLIGHT), 3);

    w.SetFocus();
    Gui::Synth::Key(&w, VK_SPACE);
    Gui::Synth::Key(&w, VK_SPACE);
    ASSERT_EQ(other.Count(ORUMSG_FREEZE), 2);
    std::vector<int> payloads;
    for (auto& i : other.infos)
        if (i.first == ORUMSG_FREEZE)
            payloads.push_back(COruWnd::PayloadInt(i.second));
    EXPECT_EQ(payloads, (std::vector<int>{1, 0}));
}

TEST(OruWnd, HandlerRemovingItselfDoesNotStopTheBroadcast)
{
    Rx a, b, c;
    b.removeSelf = true;
    COruWnd::InfoMsg(4242, nullptr);
    COruWnd::InfoMsg(4243, nullptr);
    EXPECT_EQ(a.infos.size(), 2u);
    EXPECT_EQ(b.infos.size(), 1u);
    EXPECT_EQ(c.infos.size(), 2u);

    // Notifications go to attached windows once each, in order of the last attachment.
    std::vector<COruWnd*> order;
    struct Nfy : Rx {
        std::vector<COruWnd*>* order;
        void OnNfyWnd(COruWnd*, int, void*) override { order->push_back(this); }
    };
    Nfy x, y;
    x.order = y.order = &order;
    a.AttachWnd(&x);
    a.AttachWnd(&y);
    a.AttachWnd(&x);
    a.NotifyWnd(ORUNFY_SELECT, nullptr);
    EXPECT_EQ(order, (std::vector<COruWnd*>{&y, &x}));
}

// A control's callback runs as its window's handler under way: the triggers and polls made meanwhile (from the
// loop of a box it opens) pass that window over and reach the others, and reach it again afterwards.
TEST(OruWnd, ACallbackOfAWindowsControlIsPassedOverByTheTriggersAndPollsMadeMeanwhile)
{
    struct Counted : COruWnd {
        Counted()
        {
            s_trigRx.AddTail(this);
            s_pollRx.AddTail(this);
        }
        ~Counted() override { Unlink(); }
        void OnTrigger(double, double) override { ++triggers; }
        void OnPoll(double) override { ++polls; }
        // What a box's loop makes while the callback waits for the answer.
        void OnAsk()
        {
            COruWnd::Trigger(1.0, 0.05);
            COruWnd::Poll(1.0);
        }
        int triggers = 0, polls = 0;
    } asker, other;
    CEBtn* ask = asker.InsBtn(60, "Ask", 0, &asker, &Counted::OnAsk);
    ASSERT_NE(ask, nullptr);
    ask->Execute();
    EXPECT_EQ(asker.triggers, 0);
    EXPECT_EQ(asker.polls, 0);
    EXPECT_EQ(other.triggers, 1);
    EXPECT_EQ(other.polls, 1);
    COruWnd::Trigger(2.0, 0.05);
    EXPECT_EQ(asker.triggers, 1);
}

// A receiver list says whether anyone is on it through every way on and off, and a walk reaches
// exactly the windows on it: none when it says none, so a broadcast to no one can stop at the question.
TEST(OruWnd, ReceiverListSaysWhetherAnyoneListens)
{
    Rx a(false), b(false);
    CRxList list;
    std::vector<COruWnd*> reached;
    const auto walk = [&] {
        reached.clear();
        list.Walk([&](COruWnd* w) { reached.push_back(w); });
        return reached;
    };
    using Walked = std::vector<COruWnd*>;
    EXPECT_FALSE(list.HasReceivers());
    EXPECT_EQ(walk(), Walked{});
    list.AddTail(&a);
    EXPECT_TRUE(list.HasReceivers());
    list.AddHead(&b);
    list.AddTail(&a);
    EXPECT_EQ(walk(), (Walked{&b, &a, &a}));
    list.Remove(&a); // every node of it
    EXPECT_TRUE(list.HasReceivers());
    EXPECT_EQ(walk(), Walked{&b});
    list.RemoveAt(list.Find(&b));
    EXPECT_FALSE(list.HasReceivers());
    EXPECT_EQ(walk(), Walked{});
    list.AddTail(&a);
    list.AddTail(&b);
    list.Remove(&b);
    EXPECT_TRUE(list.HasReceivers());
    list.RemoveAll();
    EXPECT_FALSE(list.HasReceivers());
    EXPECT_EQ(walk(), Walked{});
    // From a worker thread, which walks under the lock.
    list.AddTail(&b);
    std::thread worker([&] { walk(); });
    worker.join();
    EXPECT_EQ(reached, Walked{&b});
    list.RemoveAll();
}

TEST(OruWnd, LayoutPostsToTheParentThroughTheLoop)
{
    Parent parent;
    parent.CreateEx(0, nullptr, "Parent", WS_OVERLAPPED | WS_VISIBLE, CRect(0, 0, 300, 300), nullptr, 0);
    Rx child(false);
    child.Create(Oru::wndClass.c_str(), "Child", WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 100), &parent, 7);
    Pump();
    parent.msgs.clear();
    child.LayoutWnd();
    EXPECT_TRUE(std::find(parent.msgs.begin(), parent.msgs.end(), ORUWM_LAYOUT) == parent.msgs.end());
    Pump();
    EXPECT_TRUE(std::find(parent.msgs.begin(), parent.msgs.end(), ORUWM_LAYOUT) != parent.msgs.end());
    child.DestroyWindow();
}

TEST(OruWnd, ResizeFlexesBeyondTheRootExtents)
{
    Rx w(false);
    w.SetExtents(200, 100);
    Show(w, 200, 100);
    CWnd child;
    child.Create(nullptr, "Child", WS_CHILD | WS_VISIBLE, CRect(10, 10, 50, 50), &w, 3);
    w.SetupFlex(&child, CEFlex::s_ered);
    EXPECT_EQ(w.m_vFlex, 1);
    ASSERT_NE(w.GetFlex(&child), nullptr);

    w.SendMessage(0); // nothing
    w.MoveWindow(20, 20, 150, 300);
    Pump();
    CRect client;
    w.GetClientRect(&client);
    ASSERT_EQ(client.Size(), CSize(150, 300));
    EXPECT_EQ(ChildRect(w, &child), CRect(10, 10, 50, 250)); // flexed with (0, 200)
    EXPECT_EQ(w.m_wndW, 150);
    EXPECT_EQ(w.m_wndH, 300);
    child.DestroyWindow();
}

// Info broadcasts from a worker while windows on the receiver list are made and destroyed on the
// main thread: each window leaves the list before it is torn down.
TEST(OruWnd, BroadcastFromWorkerWhileWindowsComeAndGo)
{
    std::atomic<bool> stop{false};
    std::atomic<long> sent{0};
    std::thread worker([&] {
        while (!stop) {
            COruWnd::InfoMsg(ORUMSG_LINK_LOST, nullptr);
            ++sent;
        }
    });
    Rx::s_received = 0;
    for (int i = 0; i < 200 || Rx::s_received == 0; ++i) {
        auto* w = new Rx;
        Show(*w, 50, 50);
        Pump(1);
        delete w;
        ASSERT_LT(i, 5000);
    }
    stop = true;
    worker.join();
    EXPECT_GT(sent.load(), 0);
    EXPECT_GT(Rx::s_received.load(), 0); // the worker's broadcasts did reach windows that came and went
    EXPECT_TRUE(COruWnd::s_infoRx.IsEmpty());
}
