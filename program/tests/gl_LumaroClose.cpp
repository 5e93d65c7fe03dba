// Lumaro closed while the demo's two lumsim heads are acquiring: by its close button, and torn down without
// the close (a start that failed half way, a test that ended early). Either way the acquisition thread ends
// before the windows go, so nothing it reads is freed under it; run under AddressSanitizer it stays clean.
#include "core/tests/GLFixture.h"

#include "app/application/AppLoop.h"
#include "app/application/tests/ProgramRun.h"
#include "core/base/Oru.h"
#include "core/controls/OruWnd.h"
#include "core/time/TmSync.h"
#include "platform/gui/EventPump.h"
#include "program/Lumaro.h"
#include "program/tests/ImageTrail.h"
#include "program/tests/ProgramSteps.h"
#include "sequencer/sonartask/TskLumaro.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using progtest::LoopUntil;

std::vector<std::string> SceneArgs(const char*)
{
    return {"--scene", "live", "--seed", "11"};
}

// Images of both heads before the close: the loop is well into its rounds when it comes.
constexpr int kImagesEach = 3;

enum class Way { CloseButton, TornDown };

// Starts the demo, waits for images of both heads and closes the way given.
void RunAndClose(Way way)
{
    std::unique_ptr<CLoopIo> io = CLoopIo::Real();
    {
        CLumaro app;
        ASSERT_TRUE(app.InitInstance());
        auto* task = dynamic_cast<CTskLumaro*>(COruWnd::GetWnd("Lumaro"));
        ASSERT_NE(task, nullptr);
        ImageTrail trail(*task);
        COruLoop loop(*io);
        ASSERT_TRUE(LoopUntil(
            loop, [&] { return app.DemoOnline(); }, 60))
            << "the heads did not answer";
        ASSERT_TRUE(LoopUntil(
            loop, [&] { return trail.CountOf(1) >= kImagesEach && trail.CountOf(2) >= kImagesEach; }, 120))
            << "the heads' images did not come";
        if (way == Way::CloseButton)
            progtest::Close(app, loop);
        // Otherwise the program goes with its object, its frame never closed, the heads still pinging.
    }
    // What the close or the program's end would have done, so the next start begins afresh.
    TmSync::Exit();
    Gui::ClearQuit();
    Oru::oruClosing = 0;
}

TEST(LumaroClose, ClosesWhileBothHeadsAcquireByTheCloseButtonAndTornDownWithoutIt)
{
    SKIP_WITHOUT_GL();
    progtest::ScratchRun run;
    Oru::dataDir = (run.Dir() / "data").string() + "/";
    progtest::KeepModestFrame();
    progtest::DemoHeads heads(&SceneArgs, LUMSIM_FILE);
    ASSERT_TRUE(heads.Ready()) << "lumsim did not start";
    for (const Way way : {Way::CloseButton, Way::TornDown}) {
        SCOPED_TRACE(way == Way::CloseButton ? "the close button" : "torn down without the close");
        ASSERT_NO_FATAL_FAILURE(RunAndClose(way));
    }
}

} // namespace
