// Boxes over a recording: with the demo's two heads recording and its status sentence going out on a PC port,
// each kind of box the program opens (the COM port's settings box, a message box, a question, a file, folder
// and colour chooser) stays open for seconds, and behind it the heads' images keep their rate into the
// recording, every one of them in the file, and the status sentence keeps going out.
#include "core/tests/GLFixture.h"

#include "app/application/AppLoop.h"
#include "app/record/ToLogger.h"
#include "app/record/tests/LogTestUtil.h"
#include "comms/ports/SPort.h"
#include "comms/windows/SComm.h"
#include "comms/windows/SerComm.h"
#include "core/controls/EBtn.h"
#include "core/controls/OruGfx.h"
#include "core/controls/OruWnd.h"
#include "core/report/MsgBox.h"
#include "platform/gui/Synth.h"
#include "platform/gui/TopWnd.h"
#include "platform/sys/Clock.h"
#include "program/Lumaro.h"
#include "program/tests/ImageTrail.h"
#include "program/tests/ProgramSteps.h"
#include "sequencer/detectpanels/LumColorDialog.h"
#include "sequencer/sonartask/TskLumaro.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using progtest::LoopUntil;

constexpr int kImages = 10;
// Images of each head while a box is open: four seconds of the slower head.
constexpr int kInBox = 20;
// Generous: a loaded machine delivers late, never this late.
constexpr double kPatience = 120.0;

std::vector<std::string> SceneArgs(const char*)
{
    return {"--scene", "live"};
}

// Watches from inside the modal loops for the box an action opens. Once a box is up it notes where the
// image trail and the status sentences stand, and once both heads have delivered kInBox more images behind
// it (or the patience ran out) it notes them again and closes the box as the kind of box is closed.
class BoxWatch : public CWnd {
public:
    BoxWatch(const ImageTrail& trail, progtest::Wire& status, std::function<void(BoxWatch&)> close)
        : m_trail(trail), m_status(status), m_close(std::move(close)), m_before(CWnd::ModalLoopsStarted())
    {
        CreateEx(0, nullptr, "Box watch", WS_POPUP, CRect(0, 0, 1, 1), nullptr, 0);
        SetTimer(1, 50);
    }
    ~BoxWatch() override { DestroyWindow(); }

    bool opened = false, held = false;
    size_t from = 0, to = 0; // the trail's images delivered while the box was open
    size_t statusFrom = 0, statusTo = 0;

protected:
    void OnTimer(uintptr_t) override
    {
        if (m_done || CWnd::ModalLoopsStarted() == m_before)
            return;
        if (!opened) {
            opened = true;
            from = m_trail.Count();
            m_until = BothDeliver(m_trail, kInBox);
            m_give = Sys::MonotonicSeconds() + kPatience;
            m_status.Drain();
            statusFrom = m_status.Count("PQVXSTA");
            return;
        }
        held = m_until();
        if (!held && Sys::MonotonicSeconds() < m_give)
            return;
        m_done = true;
        to = m_trail.Count();
        m_status.Drain();
        statusTo = m_status.Count("PQVXSTA");
        KillTimer(1);
        m_close(*this);
    }

private:
    const ImageTrail& m_trail;
    progtest::Wire& m_status;
    std::function<void(BoxWatch&)> m_close;
    const unsigned m_before;
    std::function<bool()> m_until;
    double m_give = 0.0;
    bool m_done = false;
};

// Cancels whatever box is open, as a close nobody answers does; the watch window goes with it.
void Cancel(BoxWatch& watch)
{
    Gui::PostCloseOverModal(&watch);
}

// The message box's OK, or a question's No: its last button.
void PressLastButton(BoxWatch&)
{
    if (CEMsgBoxModal* box = CEMsgBoxModal::s_current)
        Gui::Synth::Click(box->m_btn2.GetSafeHwnd() ? &box->m_btn2 : &box->m_btn1, CPoint(50, 17));
}

// The heads' rates in the demo (images a second): head 5 pings at 10 Hz, head 6 at 5 Hz.
const std::map<int, double> kRate = {{5, 10.0}, {6, 5.0}};

// Each head's images of a span at its rate: nine tenths of it at least over the span, and no gap of a second.
void ExpectTheHeadsRate(const std::vector<TrailImage>& span)
{
    for (const auto& [head, rate] : kRate) {
        SCOPED_TRACE("head " + std::to_string(head));
        std::vector<double> times;
        for (const TrailImage& t : span)
            if (t.sonar == head)
                times.push_back(t.time);
        ASSERT_GE(times.size(), size_t(kInBox));
        double gap = 0.0;
        for (size_t i = 1; i < times.size(); ++i)
            gap = std::max(gap, times[i] - times[i - 1]);
        EXPECT_LT(gap, 1.0) << "the images stood still behind the box";
        EXPECT_GE(double(times.size() - 1) / (times.back() - times.front()), rate * 0.9);
    }
}

class LumaroBoxes : public progtest::OperatorRoad {};

TEST_F(LumaroBoxes, BehindEveryKindOfBoxTheHeadsGoOnIntoTheRecording)
{
    progtest::DemoHeads heads(&SceneArgs, LUMSIM_FILE);
    ASSERT_TRUE(heads.Ready()) << "lumsim did not start";
    std::vector<TrailImage> behindBoxes;
    {
        CLumaro app;
        ASSERT_TRUE(app.InitInstance());
        auto* lum = dynamic_cast<CTskLumaro*>(COruWnd::GetWnd("Lumaro"));
        auto* logger = dynamic_cast<CToLogger*>(COruWnd::GetWnd("Logger"));
        auto* comm = dynamic_cast<CSComm*>(COruWnd::GetWnd("Serial Setup"));
        auto* hubSetup = dynamic_cast<CSerComm*>(COruWnd::GetWnd("Hub Setup"));
        ASSERT_TRUE(lum && logger && comm && hubSetup);
        lum->AutoLogging = 1;
        ImageTrail trail(*lum);
        COruLoop loop(*io);
        ASSERT_NO_FATAL_FAILURE(progtest::OpenOperatorPorts(*comm, kCom, kStatusCom));
        ASSERT_NO_FATAL_FAILURE(OnlineAndRecording(app, loop, trail, *logger, kImages));
        ASSERT_TRUE(LoopUntil(
            loop, [&] { return comm->PcPort(0)->IsOpen(); }, 30));
        CEBtn* dots = progtest::DotsOf(*comm->PcPort(0));
        ASSERT_NE(dots, nullptr);

        const struct {
            const char* kind;
            std::function<void()> open;
            bool answered; // a button of ours pressed, else cancelled
        } boxes[] = {
            {"the COM port's settings box", [dots] { dots->Execute(); }, false},
            {"a message box",
             [] {
                 Oru::MsgBox(MB_MODAL | MB_OK_BTN | MB_ICON_STOP,
                             "Recording stopped:\ncannot write the file\n(No space left on device)");
             },
             true},
            {"a question",
             [] {
                 Oru::MsgBox(MB_MODAL | MB_YESNO_BTN | MB_ICON_WARNING,
                             "Selected Hub is not available.\nWould you like to use the available Hub?");
             },
             true},
            {"the file chooser", [hubSetup] { hubSetup->Import(); }, false},
            {"the folder chooser",
             [] {
                 std::string folder = Oru::dataDir;
                 Oru::GetDir(folder, true);
             },
             false},
            {"the colour chooser", [] { CLumColorDialog(0x00FF00, "Colour for digitisation").DoModal(); }, false},
        };
        for (const auto& box : boxes) {
            SCOPED_TRACE(box.kind);
            BoxWatch watch(trail, status, box.answered ? &PressLastButton : &Cancel);
            box.open();
            ASSERT_TRUE(watch.opened) << "no box";
            ASSERT_TRUE(watch.held) << "the heads' images stood still behind the box";
            EXPECT_GE(watch.statusTo, watch.statusFrom + 2) << "the status sentence stood still behind the box";
            const std::vector<TrailImage> all = trail.Images();
            const std::vector<TrailImage> span(all.begin() + ptrdiff_t(watch.from), all.begin() + ptrdiff_t(watch.to));
            ExpectTheHeadsRate(span);
            behindBoxes.insert(behindBoxes.end(), span.begin(), span.end());
            // A cancel still under way would end the next box.
            ASSERT_TRUE(LoopUntil(
                loop, [&] { return box.answered || !watch.GetSafeHwnd(); }, 30));
        }
        EXPECT_TRUE(comm->PcPort(0)->IsOpen()) << "the port did not open again after its settings box";
        EXPECT_EQ(logger->m_logInf.m_logging, 1);
        progtest::Close(app, loop);
    }
    // Every image delivered behind a box is in the recording.
    std::set<std::pair<int, double>> recorded;
    for (const auto& e : std::filesystem::recursive_directory_iterator(run.Dir()))
        if (e.is_regular_file() && e.path().extension() == ".ecd") {
            logtest::Collect c;
            logtest::ReadFile(e.path().string(), c);
            for (const CTgtImg* img : c.imgs)
                recorded.emplace(int(img->Ping()->RX1_ID), img->m_tgtRec.m_tm);
        }
    size_t missing = 0;
    for (const TrailImage& t : behindBoxes)
        missing += !recorded.count({t.sonar, t.time});
    EXPECT_EQ(missing, 0u) << "of " << behindBoxes.size() << " images behind the boxes";
}

} // namespace
