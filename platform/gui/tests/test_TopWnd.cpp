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

} // namespace
