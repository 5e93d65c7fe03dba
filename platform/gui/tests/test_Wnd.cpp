// The framework window: life cycle, messages, painting, mouse, keys, focus, timers and rendering.
#include "platform/gui/App.h"
#include "platform/gui/DC.h"
#include "platform/gui/Edit.h"
#include "platform/gui/Image.h"
#include "platform/gui/Synth.h"
#include "platform/gui/Wnd.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// A window that writes down what reaches it.
class Probe : public CWnd {
public:
    // Entries stand in order of arrival, and many tests compare the whole log, so changing the
    // wording of an entry or adding one breaks them.
    std::vector<std::string> log;
    int paints = 0, creates = 0, destroys = 0, timers = 0;
    // Address 1 belongs to no window. It lets a test tell a capture lost to nobody, which stores
    // null, from a handler that was never called. It must not be dereferenced.
    CWnd* captureTo = reinterpret_cast<CWnd*>(1);
    // Colours are 0x00BBGGRR, so this is red and 0x00FF00 is green.
    COLORREF fill = 0x0000FF;
    // The answer given by OnMouseWheel: true ends the wheel turn here, false lets it go on to the
    // parent.
    bool takesWheel = false;

    void Clear() { log.clear(); }
    bool Has(const std::string& s) const { return std::find(log.begin(), log.end(), s) != log.end(); }

protected:
    int OnCreate() override
    {
        ++creates;
        log.push_back("create");
        return 0;
    }
    void OnDestroy() override
    {
        ++destroys;
        log.push_back("destroy");
    }
    // Counts the calls before drawing, so tests can tell a paint that is merely due from one that
    // has happened.
    void OnPaint() override
    {
        ++paints;
        CPaintDC dc(this);
        CRect r;
        GetClientRect(&r);
        dc.FillSolidRect(r, fill);
    }
    void OnSize(uint32_t, int cx, int cy) override
    {
        log.push_back("size " + std::to_string(cx) + "x" + std::to_string(cy));
    }
    void OnLButtonDown(uint32_t, CPoint p) override
    {
        log.push_back("down " + std::to_string(p.x) + "," + std::to_string(p.y));
    }
    void OnLButtonUp(uint32_t, CPoint p) override
    {
        log.push_back("up " + std::to_string(p.x) + "," + std::to_string(p.y));
    }
    void OnLButtonDblClk(uint32_t, CPoint) override { log.push_back("dblclk"); }
    void OnMouseMove(uint32_t, CPoint p) override
    {
        log.push_back("move " + std::to_string(p.x) + "," + std::to_string(p.y));
    }
    // The point comes in screen coordinates, while the button and move handlers get client
    // coordinates.
    bool OnMouseWheel(uint32_t, short delta, CPoint screen) override
    {
        log.push_back("wheel " + std::to_string(delta) + " at " + std::to_string(screen.x) + "," +
                      std::to_string(screen.y));
        return takesWheel;
    }
    void OnMouseEnter() override { log.push_back("enter"); }
    void OnMouseLeave() override { log.push_back("leave"); }
    void OnCaptureChanged(CWnd* w) override
    {
        captureTo = w;
        log.push_back("capture lost");
    }
    // GetKeyState is negative while a key is held, so the suffix records the state of Shift at the
    // moment the key arrives.
    void OnKeyDown(uint32_t vk, uint32_t, uint32_t) override
    {
        log.push_back("key " + std::to_string(vk) + (GetKeyState(VK_SHIFT) < 0 ? " shift" : ""));
    }
    void OnChar(uint32_t ch, uint32_t, uint32_t) override { log.push_back("char " + std::to_string(ch)); }
    void OnSetFocus(CWnd*) override { log.push_back("focus"); }
    void OnKillFocus(CWnd*) override { log.push_back("unfocus"); }
    void OnTimer(uintptr_t id) override
    {
        ++timers;
        log.push_back("timer " + std::to_string(id));
    }
    // The fixed 7 lets a test recognise this handler's answer in the result of SendMessage. The
    // exact logs below hold no msg entry for mouse, key or size events, so those reach their
    // handlers without passing through here.
    intptr_t WindowProc(uint32_t msg, uintptr_t w, intptr_t l) override
    {
        log.push_back("msg " + std::to_string(msg) + " " + std::to_string(w) + " " + std::to_string(l));
        return 7;
    }
};

// The class is registered on first use rather than during static initialisation. The static string
// keeps the pointer from c_str() valid for the rest of the run.
const std::string& DblClass()
{
    static std::string name = AfxRegisterWndClass(CS_DBLCLKS);
    return name;
}

// A shown top-level window of 200 x 100 with the double-click class.
struct TopWindow {
    Probe top;
    TopWindow()
    {
        top.CreateEx(0, DblClass().c_str(), "Probe", WS_OVERLAPPED | WS_VISIBLE, CRect(10, 10, 210, 110), nullptr, 0);
        // Takes the events raised by showing the window now, so fewer of them fall into the logs
        // and counts a test is about to check.
        Gui::App::PumpEvents(20);
    }
};

// Text, place and font are held by the object and carried over when the native window is made.
// What depends on the native window, such as posted messages and timers, is refused until then.
TEST(Wnd, ExistsAndIsConfiguredBeforeItsNativeWindow)
{
    Probe w;
    CFont font;
    font.CreateFont(20, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    w.SetWindowText("Early");
    w.MoveWindow(5, 6, 70, 40);
    w.SetFont(&font);
    EXPECT_EQ(w.GetSafeHwnd(), nullptr);
    CRect r;
    w.GetWindowRect(&r);
    // A rectangle's right and bottom are the position plus the size: 5 + 70 = 75 and 6 + 40 = 46.
    EXPECT_EQ(r, CRect(5, 6, 75, 46));
    w.GetClientRect(&r);
    EXPECT_EQ(r, CRect(0, 0, 70, 40));
    EXPECT_FALSE(w.IsWindowVisible());
    EXPECT_FALSE(w.PostMessage(5225));
    EXPECT_EQ(w.SetTimer(1, 10), 0u);

    // The null caption leaves the text set earlier in place, as the check for "Early" shows.
    ASSERT_TRUE(w.Create(nullptr, nullptr, WS_OVERLAPPED, CRect(5, 6, 75, 46), nullptr, 3));
    EXPECT_NE(w.GetSafeHwnd(), nullptr);
    EXPECT_EQ(w.GetWindowText(), "Early");
    EXPECT_EQ(w.GetFont(), &font);
    EXPECT_EQ(w.GetDlgCtrlID(), 3u);
    // WM_CREATE then WM_SIZE, before Create returns.
    ASSERT_GE(w.log.size(), 2u);
    EXPECT_EQ(w.log[0], "create");
    EXPECT_EQ(w.log[1], "size 70x40");
}

TEST(Wnd, DestroysChildrenAndCreatesAgain)
{
    TopWindow t;
    Probe child;
    ASSERT_TRUE(child.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(10, 10, 60, 40), &t.top, 1));
    EXPECT_EQ(child.GetParent(), &t.top);
    EXPECT_FALSE(child.Create(nullptr, nullptr, WS_CHILD, CRect(0, 0, 1, 1), &t.top, 1)); // already has one

    // Destroying the parent takes the child's native window with it, and each is told exactly
    // once. The C++ objects live on, which is why they can be asked afterwards and created again.
    EXPECT_TRUE(t.top.DestroyWindow());
    EXPECT_EQ(t.top.GetSafeHwnd(), nullptr);
    EXPECT_EQ(child.GetSafeHwnd(), nullptr);
    EXPECT_EQ(t.top.destroys, 1);
    EXPECT_EQ(child.destroys, 1);
    EXPECT_FALSE(t.top.DestroyWindow());
    Gui::App::PumpEvents(10);

    ASSERT_TRUE(t.top.Create(nullptr, nullptr, WS_VISIBLE, CRect(0, 0, 100, 50), nullptr, 0));
    ASSERT_TRUE(child.Create(nullptr, nullptr, WS_CHILD, CRect(0, 0, 10, 10), &t.top, 1));
    EXPECT_EQ(t.top.creates, 2);
    EXPECT_EQ(child.creates, 2);
    // A child cannot exist without its parent's native window.
    Probe late;
    t.top.DestroyWindow();
    EXPECT_FALSE(late.Create(nullptr, nullptr, WS_CHILD, CRect(0, 0, 10, 10), &t.top, 1));
}

// A pop-up that closes itself on a click and frees its own object, as pop-up lists do.
class SelfDeleting : public CWnd {
public:
    // Static, because the count is read after the object that raised it has gone.
    static int deleted;
    ~SelfDeleting() override { ++deleted; }

protected:
    void OnLButtonDown(uint32_t, CPoint) override { DestroyWindow(); }
    void OnKeyDown(uint32_t, uint32_t, uint32_t) override { DestroyWindow(); }
    // The object must come from new, and nothing may touch its members once this has run.
    // DestroyWindow gets here before it returns, so the handlers above do nothing after calling
    // it.
    void PostNcDestroy() override { delete this; }
};
int SelfDeleting::deleted = 0;

TEST(Wnd, HandlerMayDestroyAndDeleteItsOwnWindow)
{
    TopWindow t;
    // The first pass ends the pop-up by a mouse press, the second by a key, so the count of
    // deleted objects goes to 1 and then 2.
    for (int viaKey = 0; viaKey < 2; ++viaKey) {
        auto* popup = new SelfDeleting;
        ASSERT_TRUE(popup->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 30, 30), &t.top, 9));
        if (viaKey)
            Gui::Synth::Key(popup, 'X'); // OnChar must not follow into the freed object
        else
            Gui::Synth::ButtonDown(popup, CPoint(5, 5));
        EXPECT_EQ(SelfDeleting::deleted, viaKey + 1);
        // The pointer to the pop-up is dangling by now, so the release that pairs with the press
        // goes to the parent. The key pass has no press to pair.
        if (!viaKey)
            Gui::Synth::ButtonUp(&t.top, CPoint(5, 5));
        Gui::App::PumpEvents(10);
    }
}

TEST(Wnd, PostedMessageArrivesOnlyThroughTheEventLoop)
{
    TopWindow t;
    Probe child;
    ASSERT_TRUE(child.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 20, 20), &t.top, 1));
    t.top.Clear();
    EXPECT_TRUE(child.GetParent()->PostMessage(5225));
    // Nothing has run the event loop since the post, so the message must still be waiting.
    EXPECT_FALSE(t.top.Has("msg 5225 0 0"));
    Gui::App::PumpEvents(50);
    EXPECT_TRUE(t.top.Has("msg 5225 0 0"));

    // SendMessage calls at once and returns the handler's result.
    EXPECT_EQ(t.top.SendMessage(5226, 1, 2), 7);
    EXPECT_TRUE(t.top.Has("msg 5226 1 2"));

    // A message to a window that is gone before delivery is dropped.
    child.PostMessage(5225, 9, 9);
    child.DestroyWindow();
    Gui::App::PumpEvents(50);
    // The child's log can still be read because only its native window was destroyed, not the
    // object.
    EXPECT_FALSE(child.Has("msg 5225 9 9"));
}

TEST(Wnd, PostToMainRunsJobsFromOtherThreadsInTheLoop)
{
    std::atomic<int> ran{0};
    std::atomic<bool> onMain{false};
    std::thread worker([&] {
        Gui::PostToMain([&] {
            onMain = Gui::IsMainThread();
            ++ran;
        });
    });
    // Joining first proves that the job has been posted, so the zero checked next means that it
    // waits for the loop and not that the thread was slow.
    worker.join();
    EXPECT_EQ(ran.load(), 0);
    // Stops as soon as the job has run. The 20 rounds of 20 ms bound the wait, so a lost job fails
    // the test instead of hanging it.
    for (int i = 0; i < 20 && ran == 0; ++i)
        Gui::App::WaitEvents(20);
    EXPECT_EQ(ran.load(), 1);
    EXPECT_TRUE(onMain.load());
}

TEST(Wnd, ModalLoopRunsUntilEnded)
{
    TopWindow t;
    // The message and the job that ends the loop are both queued beforehand, because RunModalLoop
    // doesn't return until something inside it ends it.
    t.top.PostMessage(5300);
    Gui::PostToMain([&] { t.top.EndModalLoop(5); });
    EXPECT_EQ(t.top.RunModalLoop(), 5);
    EXPECT_TRUE(t.top.Has("msg 5300 0 0")); // events kept flowing inside the loop
    EXPECT_FALSE(t.top.IsInModalLoop());
    // Destroying the window ends its loop.
    Gui::PostToMain([&] { t.top.DestroyWindow(); });
    // A loop ended by the destruction of its window gives -1, which sets it apart from an answer
    // such as the 5 above.
    EXPECT_EQ(t.top.RunModalLoop(), -1);
}

// A box shown over the main window and run modally, ended the ways a box is ended; the main window takes
// no input meanwhile and all of it once the box is gone.
TEST(Wnd, ModalBoxHoldsTheOtherWindowsInputOnlyWhileItIsOpen)
{
    TopWindow main;
    enum class End { Answered, AnsweredThenHidden, Destroyed };
    for (End end : {End::Answered, End::AnsweredThenHidden, End::Destroyed}) {
        SCOPED_TRACE(int(end));
        Probe box;
        ASSERT_TRUE(box.CreateEx(WS_EX_TOPMOST, DblClass().c_str(), "Box", WS_POPUP | WS_VISIBLE,
                                 CRect(40, 40, 140, 100), nullptr, 0));
        // The counter covers the whole process, so only its difference is checked.
        const unsigned started = CWnd::ModalLoopsStarted();
        bool heldBack = false;
        // Runs inside the box's loop. The click is tried before the box is ended, and its outcome
        // is kept in a variable for the check after the loop.
        Gui::PostToMain([&] {
            main.top.Clear();
            Gui::Synth::Click(&main.top, CPoint(5, 5));
            heldBack = !main.top.Has("down 5,5");
            if (end == End::Destroyed)
                box.DestroyWindow();
            else
                box.EndModalLoop(1);
        });
        box.RunModalLoop();
        EXPECT_EQ(CWnd::ModalLoopsStarted(), started + 1);
        EXPECT_TRUE(heldBack) << "the main window took a click while the box was open";
        // Hiding the box before destroying it is a way of its own to end it, and the main window
        // must get its input back here too.
        if (end == End::AnsweredThenHidden)
            box.ShowWindow(SW_HIDE);
        box.DestroyWindow();
        Gui::App::PumpEvents(50);
        main.top.Clear();
        // A different point from the click tried during the loop, so that one arriving late could
        // not pass for this one.
        Gui::Synth::Click(&main.top, CPoint(6, 6));
        Gui::Synth::Key(&main.top, 'A');
        EXPECT_TRUE(main.top.Has("down 6,6")) << "the main window takes no click after the box";
        EXPECT_TRUE(main.top.Has("key 65")) << "the main window takes no key after the box";
    }
}

TEST(Wnd, JobsPostedAfterOneThatOpensAModalLoopRunInsideIt)
{
    TopWindow t;
    int result = 0;
    std::mutex m;
    std::condition_variable cv;
    bool ended = false;
    std::atomic<bool> rescued{false};
    // Both in one batch of posted jobs: the first waits in the loop for the second, as a message box
    // waits for its answer.
    Gui::PostToMain([&] { result = t.top.RunModalLoop(); });
    // Runs while the first job is still inside RunModalLoop. If the loop held back the rest of the
    // batch until that job returned, neither could finish.
    Gui::PostToMain([&] {
        t.top.EndModalLoop(5);
        // The flag is set under the lock, so the rescue thread can't check it, miss the
        // notification and then wait out its full time.
        std::lock_guard<std::mutex> g(m);
        ended = true;
        cv.notify_all();
    });
    // Should the second wait for some later post, one comes after a generous while: the test then
    // fails instead of hanging.
    std::thread rescue([&] {
        std::unique_lock<std::mutex> g(m);
        // The predicate is checked before waiting as well, so a flag already set ends the wait at
        // once, and a spurious wake-up doesn't count as the end.
        if (!cv.wait_for(g, std::chrono::seconds(30), [&] { return ended; })) {
            rescued = true;
            // The job does nothing itself; posting it is what stirs the queue.
            Gui::PostToMain([] {});
        }
    });
    // Zero means that the modal loop has not returned yet; both an answer of 5 and a destroyed
    // window's -1 end this wait.
    while (result == 0)
        Gui::App::WaitEvents(100);
    // The thread uses the mutex, the condition and the flags of this function, so it must finish
    // before they go out of scope. Destroying a thread that was not joined would also end the
    // program.
    rescue.join();
    EXPECT_EQ(result, 5);
    EXPECT_FALSE(rescued.load());
}

TEST(Wnd, InvalidatePaintsLaterRedrawPaintsNow)
{
    TopWindow t;
    Gui::App::PumpEvents(50);
    // How often the window was painted while being shown is not fixed, so the test counts from
    // here. Invalidate adds nothing, UpdateWindow adds one, a second UpdateWindow none,
    // RedrawWindow one, and the last Invalidate one once events are pumped.
    const int before = t.top.paints;
    t.top.Invalidate();
    EXPECT_EQ(t.top.paints, before);
    t.top.UpdateWindow();
    EXPECT_EQ(t.top.paints, before + 1);
    t.top.UpdateWindow(); // nothing left to paint
    EXPECT_EQ(t.top.paints, before + 1);
    t.top.RedrawWindow();
    EXPECT_EQ(t.top.paints, before + 2);
    t.top.Invalidate();
    Gui::App::PumpEvents(50);
    EXPECT_EQ(t.top.paints, before + 3);
}

TEST(Wnd, MoveReportsTheNewSizeAtOnceEvenWhenHidden)
{
    TopWindow t;
    Probe child;
    ASSERT_TRUE(child.Create(nullptr, nullptr, WS_CHILD, CRect(0, 0, 20, 20), &t.top, 1));
    // Drops the entries from creation, so the whole log can be compared and a size reported twice
    // would show.
    child.Clear();
    child.MoveWindow(5, 5, 30, 15);
    EXPECT_EQ(child.log, std::vector<std::string>{"size 30x15"});
    child.MoveWindow(8, 5, 30, 15); // a move alone does not resize
    EXPECT_EQ(child.log.size(), 1u);
    CRect r;
    child.GetWindowRect(&r);
    // Converted back to the parent's client area, so the result doesn't depend on where the
    // top-level window was placed: 8 + 30 = 38 and 5 + 15 = 20.
    t.top.ScreenToClient(&r);
    EXPECT_EQ(r, CRect(8, 5, 38, 20));
}

TEST(Wnd, HiddenAndDisabledWindows)
{
    TopWindow t;
    Probe child;
    ASSERT_TRUE(child.Create(nullptr, nullptr, WS_CHILD, CRect(0, 0, 50, 50), &t.top, 1));
    EXPECT_FALSE(child.IsWindowVisible());
    EXPECT_FALSE(child.GetStyle() & WS_VISIBLE);
    // The result is the former state, not success, so false is right for a window that was hidden.
    EXPECT_FALSE(child.ShowWindow(SW_SHOW)); // was hidden
    EXPECT_TRUE(child.IsWindowVisible());
    EXPECT_TRUE(child.GetStyle() & WS_VISIBLE);
    t.top.ShowWindow(SW_HIDE);
    EXPECT_FALSE(child.IsWindowVisible()); // visible only while its parent is
    t.top.ShowWindow(SW_SHOW);

    EXPECT_FALSE(child.EnableWindow(false)); // returns whether it was disabled before
    EXPECT_FALSE(child.IsWindowEnabled());
    EXPECT_TRUE(child.GetStyle() & WS_DISABLED);
    child.Clear();
    // Input for a disabled window is dropped before its handlers, so the log stays empty until the
    // window is enabled again.
    Gui::Synth::Click(&child, CPoint(5, 5));
    Gui::Synth::Key(&child, 'A');
    EXPECT_TRUE(child.log.empty());
    EXPECT_TRUE(child.EnableWindow(true));
    Gui::Synth::Click(&child, CPoint(5, 5));
    EXPECT_TRUE(child.Has("down 5,5"));
}

TEST(Wnd, DoubleClicksNeedTheClassStyle)
{
    TopWindow t;
    Probe plain;
    ASSERT_TRUE(plain.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(100, 0, 150, 50), &t.top, 1));
    t.top.Clear();
    Gui::Synth::DoubleClick(&t.top, CPoint(3, 4));
    // With the class style the second press arrives as the double click in place of a button down,
    // while both releases arrive as usual.
    EXPECT_EQ(t.top.log, (std::vector<std::string>{"down 3,4", "up 3,4", "dblclk", "up 3,4"}));
    Gui::Synth::DoubleClick(&plain, CPoint(3, 4));
    // This log was not cleared, so it starts with the entries from creation. Without the class
    // style the second press is a plain button down.
    EXPECT_EQ(plain.log,
              (std::vector<std::string>{"create", "size 50x50", "down 3,4", "up 3,4", "down 3,4", "up 3,4"}));
}

TEST(Wnd, CaptureTakesTheMouseAndTellsTheLoser)
{
    TopWindow t;
    Probe a, b;
    ASSERT_TRUE(a.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 50, 50), &t.top, 1));
    ASSERT_TRUE(b.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(100, 0, 150, 50), &t.top, 2));
    a.SetCapture();
    EXPECT_EQ(CWnd::GetCapture(), &a);
    a.Clear();
    b.Clear();
    // The point is in the client area of b, which starts at x 100 in the parent. The holder starts
    // at 0, so it sees 100 + 5 = 105, well outside its own width of 50.
    Gui::Synth::MouseMove(&b, CPoint(5, 5)); // over b, but a holds the capture
    EXPECT_TRUE(b.log.empty());
    EXPECT_EQ(a.log, std::vector<std::string>{"move 105,5"});

    b.SetCapture();
    // The loser learns who took the capture; after a plain release the handler is given null
    // instead.
    EXPECT_EQ(a.captureTo, &b);
    CWnd::ReleaseCapture();
    EXPECT_EQ(b.captureTo, nullptr);
    EXPECT_EQ(CWnd::GetCapture(), nullptr);

    // Destroying the holder of the capture frees it.
    a.SetCapture();
    a.DestroyWindow();
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
}

// A window hidden with the window it sits in gets no input, as one hidden itself: it lets go of the mouse and
// is told so, whether its parent or its top-level window hides. A window hidden beside the holder takes
// nothing from it.
TEST(Wnd, AWindowHiddenWithItsParentLetsGoOfTheMouse)
{
    for (const bool topLevel : {false, true}) {
        SCOPED_TRACE(topLevel ? "its top-level window hides" : "its parent hides");
        TopWindow t;
        Probe pane, holder, beside;
        ASSERT_TRUE(pane.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 50), &t.top, 1));
        ASSERT_TRUE(holder.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 50, 50), &pane, 2));
        ASSERT_TRUE(beside.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(120, 0, 170, 50), &t.top, 3));
        holder.SetCapture();
        // Hides a sibling of the holder's parent first, to show that only hiding something the
        // holder sits in costs it the capture.
        beside.ShowWindow(SW_HIDE);
        EXPECT_EQ(CWnd::GetCapture(), &holder);
        beside.ShowWindow(SW_SHOW);
        holder.Clear();
        (topLevel ? static_cast<CWnd&>(t.top) : pane).ShowWindow(SW_HIDE);
        EXPECT_EQ(CWnd::GetCapture(), nullptr);
        EXPECT_EQ(holder.captureTo, nullptr);
        EXPECT_TRUE(holder.Has("capture lost"));
        // Checked only when the parent was hidden: with the top-level window hidden, the sibling
        // is out of sight too and takes no click.
        if (!topLevel) {
            beside.Clear();
            Gui::Synth::Click(&beside, CPoint(5, 5));
            EXPECT_TRUE(beside.Has("down 5,5")) << "the press went to the hidden window";
            EXPECT_FALSE(holder.Has("down 5,5"));
        }
        // The capture is shared by all windows, so a pass that failed must not leave it behind for
        // the next.
        CWnd::ReleaseCapture();
    }
}

// Shows the east-west cursor while the mouse is in its left half, as a splitter bar does.
class Splitter : public CWnd {
protected:
    // Does nothing in the right half, so the return of the class cursor there is the window
    // layer's work and not the handler's.
    void OnMouseMove(uint32_t, CPoint p) override
    {
        if (p.x < 20)
            ::SetCursor(LoadCursorById(IDC_SIZEWE));
    }
};

TEST(Wnd, CursorSetInAHandlerHoldsUntilTheNextMove)
{
    TopWindow t;
    // Passed on as c_str() below, so the string has to stay alive through the Create call.
    std::string cls = AfxRegisterWndClass(0, LoadCursorById(3039));
    Splitter s;
    ASSERT_TRUE(s.Create(cls.c_str(), nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 40, 40), &t.top, 1));
    EXPECT_EQ(s.GetShownCursor(), LoadCursorById(3039));
    Gui::Synth::MouseMove(&s, CPoint(5, 5));
    EXPECT_EQ(s.GetShownCursor(), LoadCursorById(IDC_SIZEWE));
    // At x 30 the handler sets no cursor, and the one it set during the move before no longer
    // counts.
    Gui::Synth::MouseMove(&s, CPoint(30, 5));
    EXPECT_EQ(s.GetShownCursor(), LoadCursorById(3039)); // the class cursor returns
    s.SetCursor(LoadCursorById(IDC_CROSS));
    Gui::Synth::MouseMove(&s, CPoint(31, 5));
    EXPECT_EQ(s.GetShownCursor(), LoadCursorById(IDC_CROSS)); // the window's own wins over its class's
}

TEST(Wnd, WheelTurnReachesTheWindowAndGoesUpWhileUnhandled)
{
    TopWindow t;
    Probe child;
    ASSERT_TRUE(child.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(100, 0, 150, 50), &t.top, 1));
    CPoint origin(0, 0);
    t.top.ClientToScreen(&origin);
    // The child starts at x 100 in the parent and the wheel turns at 5,7 inside it, so the
    // expected point is the parent's origin plus 105,7. The origin is asked for rather than
    // assumed, as the window may have been placed elsewhere.
    const std::string at = std::to_string(origin.x + 105) + "," + std::to_string(origin.y + 7);
    struct Case {
        bool childTakes;
        int delta;
        std::vector<std::string> childLog, topLog;
    };
    // In the second case both windows log the same point: it is in screen coordinates, so it isn't
    // changed on the way up to the parent.
    const Case cases[] = {
        {true, -120, {"wheel -120 at " + at}, {}},
        {false, 240, {"wheel 240 at " + at}, {"wheel 240 at " + at}},
    };
    for (const Case& c : cases) {
        child.takesWheel = c.childTakes;
        child.Clear();
        t.top.Clear();
        Gui::Synth::Wheel(&child, CPoint(5, 7), c.delta);
        EXPECT_EQ(child.log, c.childLog) << c.delta;
        EXPECT_EQ(t.top.log, c.topLog) << c.delta;
    }
}

TEST(Wnd, HoverEnterAndLeave)
{
    TopWindow t;
    t.top.Clear();
    Gui::Synth::Enter(&t.top, CPoint(2, 2));
    Gui::Synth::Leave(&t.top);
    EXPECT_EQ(t.top.log, (std::vector<std::string>{"enter", "leave"}));
}

TEST(Wnd, KeysArriveAsVirtualKeysThenCharacters)
{
    TopWindow t;
    // Focus is taken before the log is cleared, so its entry doesn't get into the exact comparison
    // below.
    t.top.SetFocus();
    t.top.Clear();
    Gui::Synth::Key(&t.top, VK_SPACE);
    Gui::Synth::Key(&t.top, 'A');
    Gui::Synth::Key(&t.top, VK_TAB, true);
    Gui::Synth::Key(&t.top, VK_DELETE);
    Gui::Synth::Key(&t.top, VK_ESCAPE);
    // Key entries carry the virtual key and char entries the character typed: 'A' without Shift is
    // key 65 but character 97, a small a. Tab gives character 9 with Shift held too, and Delete
    // gives no character at all.
    EXPECT_EQ(t.top.log, (std::vector<std::string>{"key 32", "char 32", "key 65", "char 97", "key 9 shift", "char 9",
                                                   "key 46", "key 27", "char 27"}));
}

TEST(Wnd, FocusMovesWithSetFocus)
{
    TopWindow t;
    Probe a, b;
    ASSERT_TRUE(a.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 50, 50), &t.top, 1));
    ASSERT_TRUE(b.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(60, 0, 110, 50), &t.top, 2));
    a.SetFocus();
    EXPECT_EQ(CWnd::GetFocus(), &a);
    EXPECT_TRUE(a.Has("focus"));
    // SetFocus returns the window that had the focus before.
    EXPECT_EQ(b.SetFocus(), &a);
    EXPECT_EQ(CWnd::GetFocus(), &b);
    EXPECT_TRUE(a.Has("unfocus"));
    EXPECT_TRUE(b.Has("focus"));
}

TEST(Wnd, DisabledPopupShowsWithoutTakingTheFocus)
{
    TopWindow t;
    CWnd edit;
    ASSERT_TRUE(edit.Create("EDIT", "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 80, 20), &t.top, 1));
    edit.SetFocus();
    ASSERT_EQ(CWnd::GetFocus(), &edit);
    CWnd tip;
    // Made without WS_VISIBLE, so that showing it is a step of its own. WS_DISABLED marks it as a
    // window that takes no input.
    ASSERT_TRUE(tip.CreateEx(WS_EX_TOPMOST, nullptr, "", WS_POPUP | WS_DISABLED, CRect(50, 50, 150, 70), &t.top, 0));
    tip.ShowWindow(SW_SHOW);
    // A change of focus may come only through the event loop, so the events are taken before the
    // focus is checked.
    Gui::App::PumpEvents(20);
    EXPECT_TRUE(tip.IsWindowVisible());
    EXPECT_EQ(CWnd::GetFocus(), &edit);
}

TEST(Wnd, TimersTickUntilKilled)
{
    TopWindow t;
    EXPECT_EQ(t.top.SetTimer(4, 5), 4u);
    // Waits for two ticks, to see the timer repeat, but for no more than 50 rounds of 20 ms, so a
    // dead timer fails the test instead of hanging it.
    for (int i = 0; i < 50 && t.top.timers < 2; ++i)
        Gui::App::WaitEvents(20);
    EXPECT_GE(t.top.timers, 2);
    EXPECT_TRUE(t.top.Has("timer 4"));
    EXPECT_TRUE(t.top.KillTimer(4));
    EXPECT_FALSE(t.top.KillTimer(4));
    // The count is taken after the timer was killed. The wait that follows allows 30 ms, six
    // periods of the 5 ms timer, in which a live one would tick again.
    const int ticks = t.top.timers;
    Gui::App::WaitEvents(30);
    Gui::App::PumpEvents(10);
    EXPECT_EQ(t.top.timers, ticks);
}

TEST(Wnd, RendersWithChildrenAndTheClassBackground)
{
    CBrush back(0x00FF00);
    std::string cls = AfxRegisterWndClass(0, LoadCursorById(IDC_ARROW), &back);
    CWnd top; // paints nothing itself: its class erases it green
    ASSERT_TRUE(top.Create(cls.c_str(), "Render", WS_VISIBLE, CRect(0, 0, 80, 60), nullptr, 0));
    Probe child; // red
    ASSERT_TRUE(child.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(10, 10, 30, 20), &top, 1));
    CImage img;
    ASSERT_TRUE(Gui::RenderWindow(&top, img));
    EXPECT_EQ(img.GetWidth(), 80);
    EXPECT_EQ(img.GetHeight(), 60);
    EXPECT_EQ(img.GetPixel(5, 5), 0x00FF00u);
    EXPECT_EQ(img.GetPixel(10, 10), 0x0000FFu);
    // Right and bottom edges lie outside a rectangle, so the child covers x 10 to 29 and y 10 to
    // 19. This is its last pixel, and 30,20 shows the parent again.
    EXPECT_EQ(img.GetPixel(29, 19), 0x0000FFu);
    EXPECT_EQ(img.GetPixel(30, 20), 0x00FF00u);

    const std::string dir = ::testing::TempDir();
    for (const char* ext : {".png", ".bmp", ".jpg"}) {
        std::string file = dir + "lumaro_render" + ext;
        EXPECT_TRUE(img.Save(file)) << ext;
        // A new image for each format, so the size read comes from the file and not from an
        // earlier load.
        CImage back2;
        ASSERT_TRUE(back2.Load(file)) << ext;
        // Only the size is compared, as JPEG doesn't keep pixel values exactly.
        EXPECT_EQ(back2.GetWidth(), 80);
        std::remove(file.c_str());
    }
    // The file name's extension selects the format, and an unknown one is refused.
    EXPECT_FALSE(img.Save(dir + "lumaro_render.xyz"));
}

TEST(Wnd, ClientDCDrawsOverTheWindowUntilItsNextPaint)
{
    TopWindow t; // paints itself red
    {
        // The braces end this DC before the window is rendered.
        CClientDC dc(&t.top);
        dc.FillSolidRect(CRect(0, 0, 10, 10), 0x00FF00);
    }
    CImage img;
    ASSERT_TRUE(Gui::RenderWindow(&t.top, img));
    EXPECT_EQ(img.GetPixel(5, 5), 0x00FF00u);
    EXPECT_EQ(img.GetPixel(15, 15), 0x0000FFu);
    // The first rendering still shows the green square; by the second the window has painted
    // itself again and covered it in red.
    ASSERT_TRUE(Gui::RenderWindow(&t.top, img));
    EXPECT_EQ(img.GetPixel(5, 5), 0x0000FFu);

    // Measuring needs no native window.
    CWnd early;
    CFont large;
    large.CreateFont(16, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    CDC* dc = early.GetDC();
    ASSERT_NE(dc, nullptr);
    dc->SelectObject(&large);
    // A positive height given to CreateFont is that of the whole text cell, so the measured height
    // equals the 16 asked for.
    EXPECT_EQ(dc->GetTextExtent("Range").cy, 16);
    early.ReleaseDC(dc);
}

// A window that paints through an off-screen bitmap, as the owner-drawn controls do.
class Buffered : public CWnd {
protected:
    void OnPaint() override
    {
        CPaintDC dc(this);
        CRect r;
        GetClientRect(&r);
        CDC mem;
        mem.CreateCompatibleDC(&dc);
        CBitmap bm;
        bm.CreateCompatibleBitmap(&dc, r.Width(), r.Height());
        // The former bitmap is kept and put back at the end, because locals are destroyed in
        // reverse order and the new bitmap would otherwise go while the memory DC still held it.
        CBitmap* old = mem.SelectObject(&bm);
        CBrush fill(0xFF0000);
        CPen frame(PS_SOLID, 1, 0xFFFFFF);
        mem.SelectObject(&fill);
        mem.SelectObject(&frame);
        // Draws the outline with the white pen inside the rectangle's edges and fills the rest
        // with the blue brush. For a 40 x 30 window the frame's last pixel is 39,29.
        mem.Rectangle(r);
        dc.BitBlt(0, 0, r.Width(), r.Height(), &mem, 0, 0, SRCCOPY);
        mem.SelectObject(old);
    }
};

TEST(Wnd, OffScreenBitmapPaintReachesTheWindow)
{
    TopWindow t;
    Buffered b;
    ASSERT_TRUE(b.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(20, 20, 60, 50), &t.top, 1));
    CImage img;
    ASSERT_TRUE(Gui::RenderWindow(&t.top, img));
    EXPECT_EQ(img.GetPixel(20, 20), 0xFFFFFFu);
    EXPECT_EQ(img.GetPixel(40, 35), 0xFF0000u);
    // The child starts at 20,20, so this is 39,29 in its own bitmap, the corner of the frame. The
    // next pixel out belongs to the red parent.
    EXPECT_EQ(img.GetPixel(59, 49), 0xFFFFFFu);
    EXPECT_EQ(img.GetPixel(60, 50), 0x0000FFu);
}

TEST(Wnd, WindowFromPointFindsTheInnermostWindow)
{
    TopWindow t;
    Probe child;
    ASSERT_TRUE(child.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(20, 20, 40, 40), &t.top, 1));
    CPoint in(25, 25), out(5, 5);
    t.top.ClientToScreen(&in);
    t.top.ClientToScreen(&out);
    // WindowFromPoint takes screen coordinates, hence the conversions above, while
    // ChildWindowFromPoint takes client ones. A point outside the window gives null.
    EXPECT_EQ(CWnd::WindowFromPoint(in), &child);
    EXPECT_EQ(CWnd::WindowFromPoint(out), &t.top);
    EXPECT_EQ(t.top.ChildWindowFromPoint(CPoint(25, 25)), &child);
    EXPECT_EQ(t.top.ChildWindowFromPoint(CPoint(500, 5)), nullptr);
}

// ---- the native edit field ----

// An edit field that takes digits only and shows invalid text on blue, as a numeric field would.
class DigitsEdit : public CWnd {
public:
    int commits = 0;
    // In 0x00BBGGRR order the first colour is red 30, green 40 and blue 240.
    CBrush blue{0xF0281E}, black{0x000000};

protected:
    // A character takes effect only if it is handed to the base class, so leaving out that call
    // swallows it. Codes below 32 must pass, since Backspace arrives as character 8.
    void OnChar(uint32_t ch, uint32_t rep, uint32_t flags) override
    {
        if (ch < 32 || (ch >= '0' && ch <= '9') || ch == '-')
            CWnd::OnChar(ch, rep, flags);
    }
    void OnKillFocus(CWnd* next) override
    {
        CWnd::OnKillFocus(next);
        ++commits;
    }
    // The brush returned fills the background. Both brushes are members, so the pointer stays
    // valid as long as the window object does.
    CBrush* CtlColor(CDC* dc, uint32_t) override
    {
        // The search starts at the second character, so a leading minus is allowed: "-5" is valid,
        // "1-2" is not. Text shorter than two characters finds nothing and counts as valid.
        bool valid = GetWindowText().find('-', 1) == std::string::npos;
        dc->SetTextColor(0xCCCCCC);
        return valid ? &black : &blue;
    }
};

TEST(Edit, KeepsTextSetBeforeCreationAndAnswersSelectionMessages)
{
    TopWindow t;
    CEdit e;
    e.SetWindowText("42.5");
    ASSERT_TRUE(e.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 80, 20), &t.top, 1));
    EXPECT_EQ(e.GetWindowText(), "42.5");
    EXPECT_EQ(e.GetClassName(), "EDIT");
    // The range runs from 1 up to but not including 2, so in "42.5" it covers the 2, and replacing
    // it with 7 gives "47.5".
    e.SetSel(1, 2);
    int start = 0, end = 0;
    e.GetSel(start, end);
    EXPECT_EQ(start, 1);
    EXPECT_EQ(end, 2);
    e.ReplaceSel("7");
    EXPECT_EQ(e.GetWindowText(), "47.5");
    e.SetReadOnly(true);
    e.SetFocus();
    Gui::Synth::Type(&e, "9");
    EXPECT_EQ(e.GetWindowText(), "47.5");
}

TEST(Edit, FiltersTypingThroughOnChar)
{
    TopWindow t;
    DigitsEdit e;
    ASSERT_TRUE(e.Create("EDIT", "", WS_CHILD | WS_VISIBLE | ES_RIGHT, CRect(10, 10, 110, 30), &t.top, 5));
    e.SetFocus();
    // The letter is swallowed by OnChar, while the minus is let through even at the end.
    Gui::Synth::Type(&e, "1a2-");
    EXPECT_EQ(e.GetWindowText(), "12-");
    Gui::Synth::Key(&e, VK_BACK);
    EXPECT_EQ(e.GetWindowText(), "12");

    e.SetWindowText("345");
    // From 0 to -1 selects the whole text.
    e.SendMessage(EM_SETSEL, 0, -1);
    Gui::Synth::Type(&e, "7");
    EXPECT_EQ(e.GetWindowText(), "7"); // the selection was replaced

    t.top.SetFocus();
    EXPECT_EQ(e.commits, 1);
}

TEST(Edit, AsksForItsColoursBeforePainting)
{
    TopWindow t;
    DigitsEdit e;
    ASSERT_TRUE(e.Create("EDIT", "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 20), &t.top, 5));
    e.SetWindowText("12");
    CImage img;
    ASSERT_TRUE(Gui::RenderWindow(&e, img));
    // Short text at the left edge doesn't reach x 95, so this pixel shows the background brush
    // alone.
    EXPECT_EQ(img.GetPixel(95, 10), 0x000000u);
    e.SetWindowText("1-2");
    ASSERT_TRUE(Gui::RenderWindow(&e, img));
    ASSERT_TRUE(Gui::RenderWindow(&e, img)); // the palette set in the first paint shows in the next
    EXPECT_EQ(img.GetPixel(95, 10), 0xF0281Eu);
}

} // namespace
