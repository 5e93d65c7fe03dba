// Closes of top-level windows that nobody answers for: past the modal boxes and dialogs then open.
#include "platform/gui/App.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/TopWnd.h"
#include "platform/gui/Wnd.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

// A frame that notes whether a modal box or dialog was still open below its close.
class Frame : public CWnd {
public:
    bool closed = false, closedInsideModal = false;
    const bool* inBox = nullptr;
    const bool* inDialog = nullptr;

protected:
    void OnClose() override
    {
        closed = true;
        closedInsideModal = *inBox || *inDialog;
        CWnd::OnClose();
    }
};

TEST(TopWnd, ACloseOverModalEndsTheBoxAndTheDialogOverItThenClosesFromTheMainLoop)
{
    bool inBox = false, inDialog = false;
    Frame frame;
    frame.inBox = &inBox;
    frame.inDialog = &inDialog;
    ASSERT_TRUE(frame.CreateEx(0, "", "Frame", WS_OVERLAPPED | WS_VISIBLE, CRect(0, 0, 400, 300), nullptr, 0));
    CWnd box;
    int boxResult = 0;
    bool chose = true;
    // A pass of the main loop asks a question, and the question's handling opens the file dialog over
    // it; the close comes while both are open.
    Gui::PostToMain([&] {
        Gui::PostToMain([&] { EXPECT_TRUE(Gui::PostCloseOverModal(&frame, 100)); });
        std::string path = ::testing::TempDir() + "*.ecd";
        inDialog = true;
        chose = Gui::OpenFileDialog("Select Data File", path, {{"Data Files (*.ecd)", "*.ecd"}});
        inDialog = false;
    });
    ASSERT_TRUE(box.CreateEx(WS_EX_TOPMOST, "", "Message", WS_POPUP | WS_VISIBLE, CRect(50, 50, 250, 150), nullptr, 0));
    inBox = true;
    boxResult = box.RunModalLoop();
    inBox = false;
    box.DestroyWindow();
    // The main loop goes on until the frame is closed; a generous limit turns a hang into a failure.
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         !frame.closed && std::chrono::steady_clock::now() < until;)
        Gui::App::WaitEvents(50);
    EXPECT_EQ(boxResult, -1) << "the box ends without an answer";
    EXPECT_FALSE(chose) << "the dialog ends as cancelled";
    ASSERT_TRUE(frame.closed);
    EXPECT_FALSE(frame.closedInsideModal);
    EXPECT_EQ(frame.GetSafeHwnd(), nullptr);
}

// A popup stands over the main window wherever that is: centred across it, at its top or halfway
// down, at the popup's own size, also where the main window lies left of the screen's origin or is
// narrower than the popup.
TEST(TopWnd, CentreOverMainPlacesThePopupOverTheMainWindow)
{
    struct Case {
        const char* what;
        CRect main;
        CSize popup;
        Gui::OverMain down;
        CRect expected;
    };
    const Case cases[] = {
        {"at the top", CRect(100, 50, 900, 650), CSize(250, 66), Gui::OverMain::Top, CRect(375, 50, 625, 116)},
        {"halfway down", CRect(100, 50, 900, 650), CSize(250, 66), Gui::OverMain::Middle, CRect(375, 317, 625, 383)},
        {"odd widths round towards the left and top", CRect(0, 0, 801, 601), CSize(250, 66), Gui::OverMain::Middle,
         CRect(275, 267, 525, 333)},
        {"left of the origin", CRect(-1280, -24, 0, 1000), CSize(480, 200), Gui::OverMain::Middle,
         CRect(-880, 388, -400, 588)},
        {"wider than the main window", CRect(10, 20, 210, 120), CSize(250, 66), Gui::OverMain::Top,
         CRect(-15, 20, 235, 86)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CWnd main, popup;
        ASSERT_TRUE(main.CreateEx(0, "", "Main", WS_POPUP | WS_VISIBLE, c.main, nullptr, 0));
        ASSERT_TRUE(popup.CreateEx(WS_EX_TOPMOST, "", "Popup", WS_POPUP, CRect(CPoint(3, 4), c.popup), nullptr, 0));
        Gui::SetMainWnd(&main);
        CRect mainAt;
        main.GetWindowRect(&mainAt);
        ASSERT_EQ(mainAt, c.main) << "the window system placed the main window elsewhere";
        EXPECT_TRUE(Gui::CentreOverMain(&popup, c.down));
        CRect r;
        popup.GetWindowRect(&r);
        EXPECT_EQ(r, c.expected);
        Gui::SetMainWnd(nullptr);
    }
}

// Without a main window, or for a popup not yet made, nothing moves.
TEST(TopWnd, CentreOverMainLeavesThePopupWithoutAMainWindow)
{
    CWnd popup;
    ASSERT_TRUE(popup.CreateEx(0, "", "Popup", WS_POPUP, CRect(3, 4, 253, 70), nullptr, 0));
    Gui::SetMainWnd(nullptr);
    EXPECT_FALSE(Gui::CentreOverMain(&popup, Gui::OverMain::Middle));
    CRect r;
    popup.GetWindowRect(&r);
    EXPECT_EQ(r, CRect(3, 4, 253, 70));

    CWnd main, unmade;
    ASSERT_TRUE(main.CreateEx(0, "", "Main", WS_POPUP | WS_VISIBLE, CRect(100, 50, 900, 650), nullptr, 0));
    Gui::SetMainWnd(&main);
    EXPECT_FALSE(Gui::CentreOverMain(&unmade, Gui::OverMain::Top));
    Gui::SetMainWnd(nullptr);
}

} // namespace
