// Modal boxes and dialogs: the main loop's phases go on from inside their loops, and a box stands over the window the operator is at, coming to the front when a window it blocks is clicked.
#include "platform/gui/App.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/EventPump.h"
#include "platform/gui/Synth.h"
#include "platform/gui/Wnd.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Generous: a loaded machine runs a loop late, never this late.
constexpr int kPatienceMs = 30000;

QWidget* WidgetOf(const CWnd& w)
{
    return reinterpret_cast<QWidget*>(w.GetSafeHwnd());
}

// Pumps events until done holds or the patience runs out; whether it holds.
bool PumpUntil(const std::function<bool()>& done)
{
    const auto give = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
    while (!done() && std::chrono::steady_clock::now() < give)
        Gui::App::WaitEvents(10);
    return done();
}

// The main loop's phases, counted while this lives; act runs at each call with its number (from 1).
struct CountedPhases {
    int calls = 0, depth = 0, deepest = 0;
    std::function<void(int call)> act;
    std::function<int()> before;

    CountedPhases()
    {
        before = Gui::SetModalPhases([this] {
            ++depth;
            deepest = std::max(deepest, depth);
            const int call = ++calls;
            if (act)
                act(call);
            --depth;
            return 5;
        });
    }
    ~CountedPhases() { Gui::SetModalPhases(std::move(before)); }
};

// A box of ours, a captionless top-level pop-up made without parent, as the program's boxes are.
struct Box : CWnd {
    Box() { CreateEx(WS_EX_TOPMOST, nullptr, "Box", WS_POPUP | WS_VISIBLE, CRect(300, 200, 500, 300), nullptr, 0); }
};

// A shown top-level window.
struct Top : CWnd {
    Top(const char* name, CRect r)
    {
        CreateEx(0, nullptr, name, WS_OVERLAPPED | WS_VISIBLE, r, nullptr, 0);
        Gui::App::PumpEvents(20);
    }
};

// Ends every modal loop still open once the patience runs out, so a loop that never ends fails the test
// instead of hanging it; gone with the test.
struct Rescue {
    std::unique_ptr<QObject> guard = std::make_unique<QObject>();
    explicit Rescue(std::function<void()> end) { QTimer::singleShot(kPatienceMs, guard.get(), std::move(end)); }
};

void RejectModalDialog()
{
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
        dialog->reject();
}

TEST(Modal, TheMainLoopsPhasesRunInsideEveryModalLoopAndNoLonger)
{
    const struct {
        const char* kind;
        std::function<void(CountedPhases&)> run;
    } kinds[] = {
        {"a box of ours",
         [](CountedPhases& phases) {
             Box box;
             phases.act = [&box](int call) {
                 if (call == 3)
                     box.EndModalLoop(1);
             };
             const Rescue rescue([&box] { box.EndModalLoop(-1); });
             EXPECT_EQ(box.RunModalLoop(), 1);
         }},
        {"a dialog of Qt's",
         [](CountedPhases& phases) {
             phases.act = [](int call) {
                 if (call == 3)
                     RejectModalDialog();
             };
             const Rescue rescue(&RejectModalDialog);
             COLORREF colour = 0;
             EXPECT_FALSE(Gui::ColourDialog("Colour", colour));
         }},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.kind);
        CountedPhases phases;
        Gui::App::PumpEvents(50);
        EXPECT_EQ(phases.calls, 0) << "the phases ran with no modal loop";
        k.run(phases);
        EXPECT_EQ(phases.calls, 3);
        Gui::App::PumpEvents(50);
        Gui::App::WaitEvents(50);
        EXPECT_EQ(phases.calls, 3) << "the phases ran on after the loop";
    }
}

// A box the phases open themselves: its loop runs them on, with the call that opened it still waiting
// below for its answer; once it is answered, the outer box's loop runs them again.
TEST(Modal, ABoxThePhasesOpenRunsThemOn)
{
    CountedPhases phases;
    Box outer;
    Box* inner = nullptr;
    int innerEndedAt = 0;
    phases.act = [&](int call) {
        if (call == 2) {
            Box box;
            inner = &box;
            box.RunModalLoop();
            inner = nullptr;
            innerEndedAt = phases.calls;
        }
        if (call == 5 && inner)
            inner->EndModalLoop(1);
        if (call == 8)
            outer.EndModalLoop(1);
    };
    const Rescue rescue([&outer] { outer.EndModalLoop(-1); });
    EXPECT_EQ(outer.RunModalLoop(), 1);
    EXPECT_EQ(innerEndedAt, 5);
    EXPECT_EQ(phases.deepest, 2);
    EXPECT_EQ(phases.calls, 8);
}

// Work held for the boxes (a page rebuilt, the online state changed) waits while boxes are up, nested ones
// included, runs in its order once the last has closed, and coming due while another box is up waits for that
// one too: never inside a box, where the owner of one still waits below for its answer.
TEST(Modal, WorkHeldForTheBoxesRunsInItsOrderOnceTheLastHasClosed)
{
    CountedPhases phases;
    std::vector<std::string> ran;
    const auto job = [&ran](std::string name) {
        return [&ran, name] { ran.push_back(Gui::ModalLoopUp() ? name + " inside a box" : name); };
    };
    Box outer;
    Box* inner = nullptr;
    Box* again = nullptr;
    size_t ranAfterInner = 99;
    phases.act = [&](int call) {
        if (call == 1) {
            Gui::PostWhenNoModalLoop(job("first"));
            Gui::PostWhenNoModalLoop(job("second"));
        }
        if (call == 2) {
            Box box;
            inner = &box;
            box.RunModalLoop();
            inner = nullptr;
            ranAfterInner = ran.size();
        }
        if (call == 4 && inner)
            inner->EndModalLoop(1);
        if (call == 6)
            outer.EndModalLoop(1);
        if (call == 12 && again)
            again->EndModalLoop(1);
    };
    const Rescue rescue([&] {
        for (Box* b : {inner, &outer, again})
            if (b)
                b->EndModalLoop(-1);
    });
    EXPECT_FALSE(Gui::ModalLoopUp());
    EXPECT_EQ(outer.RunModalLoop(), 1);
    EXPECT_EQ(ranAfterInner, 0u) << "ran when an inner box closed, the outer one still up";
    EXPECT_TRUE(ran.empty()) << "ran as the last box was closing, before its owner took the answer";
    {
        // Another box up before the queue is reached: the work comes due inside it and waits again.
        Box box;
        again = &box;
        EXPECT_EQ(box.RunModalLoop(), 1);
        again = nullptr;
    }
    EXPECT_TRUE(ran.empty());
    EXPECT_TRUE(PumpUntil([&] { return ran.size() >= 2; }));
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
}

// The operator works in a second window when a box comes up: the box stands over that window (not the
// main one), holds the program's input, and a click on the window it blocks brings it back to the front
// with the keyboard. A Qt dialog does the same.
TEST(Modal, ABoxStandsOverTheActiveWindowAndComesToTheFrontWhenThatWindowIsClicked)
{
    Top main("Main", CRect(0, 0, 600, 400));
    Top other("Other", CRect(620, 0, 1020, 400));
    Gui::SetMainWnd(&main);
    WidgetOf(other)->activateWindow();
    ASSERT_TRUE(PumpUntil([&] { return QApplication::activeWindow() == WidgetOf(other); }));

    const struct {
        const char* kind;
        std::function<void(std::function<void()> look)> open;
    } kinds[] = {
        {"a box of ours",
         [](std::function<void()> look) {
             Box box;
             Gui::PostToMain(look);
             box.RunModalLoop();
         }},
        {"a dialog of Qt's",
         [](std::function<void()> look) {
             Gui::PostToMain(look);
             COLORREF colour = 0;
             Gui::ColourDialog("Colour", colour);
         }},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.kind);
        QWidget* shown = nullptr;
        QWindow* over = nullptr;
        Qt::WindowModality modality = Qt::NonModal;
        bool front = false;
        k.open([&] {
            shown = QApplication::activeModalWidget();
            if (!shown)
                return;
            over = shown->windowHandle() ? shown->windowHandle()->transientParent() : nullptr;
            modality = shown->windowModality();
            WidgetOf(other)->activateWindow();
            PumpUntil([&] { return QApplication::activeWindow() != shown; });
            Gui::Synth::Click(&other, CPoint(10, 10));
            front = PumpUntil([&] { return QApplication::activeWindow() == shown; });
            if (CWnd* box = CWnd::FromHandle(reinterpret_cast<HWND>(shown)))
                box->EndModalLoop(1);
            else
                RejectModalDialog();
        });
        ASSERT_NE(shown, nullptr) << "no modal window";
        EXPECT_EQ(over, WidgetOf(other)->windowHandle()) << "not over the window the operator was at";
        EXPECT_EQ(modality, Qt::ApplicationModal);
        EXPECT_TRUE(front) << "a click on the blocked window left the box behind";
        WidgetOf(other)->activateWindow();
        PumpUntil([&] { return QApplication::activeWindow() == WidgetOf(other); });
    }
    Gui::SetMainWnd(nullptr);
}

} // namespace
