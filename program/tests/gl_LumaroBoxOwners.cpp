// Boxes and their owners on the demo's two heads: a question of the online configuration page, or the COM port's
// settings box of Serial Setup, opened by its control and left up while the start's go-online refuses a head, or
// while the Online control asks for offline. The page lives until the box is answered, the answer touches
// nothing freed (AddressSanitizer), and the change asked for meanwhile takes effect once the box has closed.
#include "core/tests/GLFixture.h"

#include "app/application/AppLoop.h"
#include "app/record/ToFileRdr.h"
#include "comms/windows/CfgPrtDlg.h"
#include "comms/windows/SComm.h"
#include "core/controls/ECtrl.h"
#include "core/controls/OruWnd.h"
#include "core/report/MsgBox.h"
#include "platform/gui/App.h"
#include "platform/gui/Synth.h"
#include "program/Lumaro.h"
#include "program/pages/LumCfg.h"
#include "program/tests/PageRig.h"
#include "program/tests/ProgramSteps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

using progtest::LoopUntil;

// Generous: a loaded machine delivers late, never this late.
constexpr double kPatience = 120.0;

std::vector<std::string> NoScene(const char*)
{
    return {};
}

// Head 6 a profiler: the imaging start's check of the heads refuses it, and the program stays offline.
std::vector<std::string> SixAProfiler(const char* id)
{
    return std::string(id) == "6" ? std::vector<std::string>{"--type", "6"} : std::vector<std::string>{};
}

bool Exists(const COruWnd* w)
{
    return std::find(COruWnd::s_wnds.begin(), COruWnd::s_wnds.end(), w) != COruWnd::s_wnds.end();
}

// The online configuration page, while the program shows the online state.
CLumCfg* OnlinePage()
{
    for (COruWnd* w : COruWnd::s_wnds)
        if (auto* cfg = dynamic_cast<CLumCfg*>(w))
            return cfg;
    return nullptr;
}

// The operator's control bound to var, of type type.
CECtrl* ControlOf(const void* var, int type)
{
    for (CECtrl* c : CECtrl::s_eCtrls)
        if (c->m_pVal == var && c->m_ctlType == type)
            return c;
    return nullptr;
}

// Polls of the main loop, made from the box's loop too.
class PollCount : public COruWnd {
public:
    PollCount()
    {
        m_noSave = 1;
        s_pollRx.AddTail(this);
    }
    ~PollCount() override { Unlink(); }
    void OnPoll(double) override { ++polls; }
    int polls = 0;
};

// A box a control of the program opens, and the operator's answer to it that keeps things as they were.
struct OwnBox {
    const char* name;
    std::function<void(CLumaro&)> open; // returns once the box is answered
    std::function<bool()> up;
    std::function<void()> answer;
};

// The question's last button: No.
void PressNo()
{
    if (CEMsgBoxModal* box = CEMsgBoxModal::s_current)
        Gui::Synth::Click(&box->m_btn2, CPoint(50, 17));
}

const OwnBox kBoxes[] = {
    {"the address change question",
     [](CLumaro&) {
         CLumCfg* cfg = OnlinePage();
         CECtrl* send = cfg ? PageRig::Named(*cfg, "Send Device Settings", ECT_BTN) : nullptr;
         ASSERT_NE(send, nullptr);
         const uint8_t address[4] = {10, 77, 77, 77};
         std::copy(std::begin(address), std::end(address), cfg->m_newAddr);
         send->Execute();
     },
     [] { return CEMsgBoxModal::s_current != nullptr; }, &PressNo},
    {"the Sonar Type restart question",
     [](CLumaro&) {
         CLumCfg* cfg = OnlinePage();
         CECtrl* type = cfg ? PageRig::Combo(*cfg, &cfg->m_selMode) : nullptr;
         ASSERT_NE(type, nullptr);
         type->SetVal(int(Oru::oruMode) == 1 ? 0 : 1);
         type->Execute();
     },
     [] { return CEMsgBoxModal::s_current != nullptr; }, &PressNo},
    {"Serial Setup's \"...\" box",
     [](CLumaro&) {
         auto* comm = dynamic_cast<CSComm*>(COruWnd::GetWnd("Serial Setup"));
         CEBtn* dots = comm ? progtest::DotsOf(*comm->PcPort(0)) : nullptr;
         ASSERT_NE(dots, nullptr);
         dots->Execute();
     },
     [] { return CCfgPrtDlg::s_current != nullptr; },
     [] {
         if (CCfgPrtDlg* dlg = CCfgPrtDlg::s_current)
             if (CECtrl* cancel = PageRig::Named(*dlg, "Cancel", ECT_BTN))
                 Gui::Synth::Click(cancel, CPoint(10, 10));
     }},
};

// Watches from inside the box's loop. Once the box is up it asks for what must wait for the box (nothing
// when the start asks by itself), lets two polls and every job posted meanwhile go by, notes whether the page
// is still there, and answers the box.
class OwnerWatch : public CWnd {
public:
    OwnerWatch(const OwnBox& box, const PollCount& count, const COruWnd* page, std::function<void()> ask)
        : m_box(box), m_count(count), m_page(page), m_ask(std::move(ask))
    {
        CreateEx(0, nullptr, "Owner watch", WS_POPUP, CRect(0, 0, 1, 1), nullptr, 0);
        SetTimer(1, 50);
    }
    ~OwnerWatch() override { DestroyWindow(); }

    bool opened = false, pageLived = false;

protected:
    void OnTimer(uintptr_t) override
    {
        if (m_done || !m_box.up())
            return;
        if (!opened) {
            opened = true;
            if (m_ask)
                m_ask();
            m_from = m_count.polls;
            Gui::PostToMain([this] { m_posted = true; });
            return;
        }
        if (!m_posted || m_count.polls < m_from + 2)
            return;
        m_done = true;
        KillTimer(1);
        pageLived = Exists(m_page);
        m_box.answer();
    }

private:
    const OwnBox& m_box;
    const PollCount& m_count;
    const COruWnd* m_page;
    std::function<void()> m_ask;
    int m_from = 0;
    bool m_posted = false, m_done = false;
};

class LumaroBoxOwners : public progtest::OperatorRoad {
protected:
    // Opens the box, which the watch answers, and says what the watch saw.
    void OpenAndAnswer(CLumaro& app, const OwnBox& box, const COruWnd* page, std::function<void()> ask)
    {
        PollCount count;
        OwnerWatch watch(box, count, page, std::move(ask));
        box.open(app);
        ASSERT_TRUE(watch.opened) << "no box";
        EXPECT_TRUE(watch.pageLived) << "the page went while its box was up";
        EXPECT_TRUE(Exists(page)) << "the page went before its box's answer was taken";
    }
};

// The start's go-online comes due while the box is up: it waits for the answer, and then refuses the profiler.
TEST_F(LumaroBoxOwners, TheStartsGoOnlineWaitsForTheAnswerOfAPageBoxAndThenRefusesAHead)
{
    progtest::DemoHeads heads(&SixAProfiler, LUMSIM_FILE);
    ASSERT_TRUE(heads.Ready()) << "lumsim did not start";
    for (const OwnBox& box : kBoxes) {
        SCOPED_TRACE(box.name);
        CLumaro app;
        ASSERT_TRUE(app.InitInstance());
        COruLoop loop(*io);
        auto* reader = dynamic_cast<CToFileRdr*>(COruWnd::GetWnd("Reader"));
        auto* comm = dynamic_cast<CSComm*>(COruWnd::GetWnd("Serial Setup"));
        ASSERT_TRUE(reader && comm);
        ASSERT_NO_FATAL_FAILURE(progtest::OpenOperatorPorts(*comm, kCom, kStatusCom));
        // The go-online is due at the next poll.
        ASSERT_TRUE(LoopUntil(
            loop, [&] { return reader->m_countdown == 0; }, kPatience));
        ASSERT_TRUE(reader->m_firstPolls);
        const CLumCfg* page = OnlinePage();
        ASSERT_NE(page, nullptr);

        ASSERT_NO_FATAL_FAILURE(OpenAndAnswer(app, box, page, nullptr));
        EXPECT_TRUE(reader->m_firstPolls) << "the program went online behind the box";
        EXPECT_TRUE(LoopUntil(
            loop, [&] { return !reader->m_firstPolls && OnlinePage() == nullptr; }, kPatience))
            << "the refusal did not take effect after the box";
        EXPECT_EQ(reader->m_online, 0);
        progtest::Close(app, loop);
    }
}

// The Online control asks for offline while the box is up: the page stays until the answer, then goes.
TEST_F(LumaroBoxOwners, AnOfflineChangeAskedForWhileAPageBoxIsUpWaitsForItsAnswer)
{
    progtest::DemoHeads heads(&NoScene, LUMSIM_FILE);
    ASSERT_TRUE(heads.Ready()) << "lumsim did not start";
    CLumaro app;
    ASSERT_TRUE(app.InitInstance());
    COruLoop loop(*io);
    auto* reader = dynamic_cast<CToFileRdr*>(COruWnd::GetWnd("Reader"));
    auto* comm = dynamic_cast<CSComm*>(COruWnd::GetWnd("Serial Setup"));
    ASSERT_TRUE(reader && comm);
    ASSERT_NO_FATAL_FAILURE(progtest::OpenOperatorPorts(*comm, kCom, kStatusCom));
    CECtrl* online = ControlOf(&reader->m_online, ECT_CHECK);
    ASSERT_NE(online, nullptr);
    const auto ask = [online](int state) {
        online->SetVal(state);
        online->Execute();
    };
    for (const OwnBox& box : kBoxes) {
        SCOPED_TRACE(box.name);
        ASSERT_TRUE(LoopUntil(
            loop, [&] { return !reader->m_firstPolls && reader->m_online == 1 && OnlinePage(); }, kPatience))
            << "not online";
        const CLumCfg* page = OnlinePage();
        ASSERT_NO_FATAL_FAILURE(OpenAndAnswer(app, box, page, [&] { ask(0); }));
        EXPECT_TRUE(LoopUntil(
            loop, [&] { return OnlinePage() == nullptr; }, kPatience))
            << "the offline change asked for behind the box was lost";
        EXPECT_EQ(reader->m_online, 0);
        ask(1);
    }
    progtest::Close(app, loop);
}

} // namespace
