// Mouse states of the displays under Xvfb: state commands, drags owned by a model, events handed to models, readouts and focus.
#include "GLFixture.h"
#include "TestDsp.h"

#include "core/base/Oru.h"
#include "core/controls/ECtrl.h"
#include "core/display/Dsp.h"
#include "core/display/DspGrp.h"
#include "core/display/Mdl.h"
#include "platform/gui/Synth.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Sends displays state commands and synthesized mouse input, then checks the state, the events a
// model was given, the shared cursor values and the keyboard focus. The display used here reports
// window pixels as world positions, so a test can predict the cursor from the point it clicks or
// moves to. Clicks travel through the display to the recording model, whose list is then compared.
// The cursor, the readout list and the current display are static members of CDsp, so they outlive
// a single display and are shared between them.
struct MouseDsp : TestDsp {
    explicit MouseDsp(const std::string& name) : TestDsp(name) {}
    // Every point of the window has a world position.
    void GetMouseValues(CPoint p, CV3& implicit, CV3& other) override
    {
        implicit = CV3(p.x, p.y, 0);
        other = CV3(0, 0, ORU_NO_DATA);
    }
    void Open(int x = 40)
    {
        TestDsp::Open(x);
        TestGL::Pump();
    }
};

struct EventMdl : CMdl {
    std::vector<uint32_t> events;
    void DrawModel(CDsp&) override {}
    void MouseEvent(CDsp& d) override
    {
        // An event equal to EV_VALID alone is dropped, since it would break the exact comparison
        // of the recorded list with a down and an up.
        if (d.m_event != (CDspMInf::EV_VALID))
            events.push_back(d.m_event);
    }
};

TEST(DspMouse, StateCommandsToggleBackToTheDefault)
{
    SKIP_WITHOUT_GL();
    MouseDsp d("D");
    EXPECT_EQ(d.m_state, CDsp::ST_SELECT);
    d.OnStateCmd(CDsp::CMD_STATE_FIRST + CDsp::ST_PAN);
    EXPECT_EQ(d.m_state, CDsp::ST_PAN);
    // The same command again leaves the state instead of setting it anew.
    d.OnStateCmd(CDsp::CMD_STATE_FIRST + CDsp::ST_PAN);
    EXPECT_EQ(d.m_state, CDsp::ST_SELECT);
    d.OnStateCmd(1150);
    EXPECT_EQ(d.m_state, CDsp::ST_SELECT);

    // A drag that takes the mouse twice gives back the state from before the first.
    EventMdl m;
    d.SetState(CDsp::ST_ZOOM, nullptr);
    d.SetState(CDsp::ST_MOVE_POINT, &m);
    d.SetState(CDsp::ST_MOVE_POINT, &m);
    // One return undoes both takes: had the second SetState remembered ST_MOVE_POINT as the
    // earlier state, this would end there and not in ST_ZOOM.
    d.ReturnState();
    EXPECT_EQ(d.m_state, CDsp::ST_ZOOM);
    EXPECT_EQ(d.m_stateOwner, nullptr);
    EXPECT_EQ(CDsp::s_states[CDsp::ST_DRAG_EDIT].m_name, "Drag Edit");
}

TEST(DspMouse, ModelsHearClicksOnlyInModelStates)
{
    SKIP_WITHOUT_GL();
    CDspGrp grp;
    MouseDsp d("D");
    d.Open();
    EventMdl m;
    Gui::Synth::Click(&d, CPoint(50, 50));
    TestGL::Pump();
    EXPECT_EQ(m.events, (std::vector<uint32_t>{CDspMInf::EV_DOWN, CDspMInf::EV_UP}));
    // Emptied so that the check below covers just the click made while panning.
    m.events.clear();
    d.OnStateCmd(CDsp::CMD_STATE_FIRST + CDsp::ST_PAN);
    Gui::Synth::Click(&d, CPoint(50, 50));
    TestGL::Pump();
    EXPECT_TRUE(m.events.empty());
}

TEST(DspMouse, ReadoutsOfOtherDisplaysFollowAfterOneGoes)
{
    SKIP_WITHOUT_GL();
    MouseDsp keep("Keep");
    keep.SetupCtrls();
    keep.Open(40);
    auto gone = std::make_unique<MouseDsp>("Gone");
    gone->SetupCtrls();
    gone->Open(300);
    const int both = CDsp::s_curData.GetCount();
    // SetupCtrls adds four readouts per display to the shared list, so two displays give 8 and
    // destroying one must leave 4.
    ASSERT_EQ(both, 8);
    gone.reset();
    EXPECT_EQ(CDsp::s_curData.GetCount(), 4) << "only the gone display's readouts leave";
    Gui::Synth::MouseMove(&keep, CPoint(30, 40));
    TestGL::Pump();
    EXPECT_EQ(CDsp::s_pCurDsp, &keep);
    // The pixel (30, 40) comes back as world (30, 40, 0) through the GetMouseValues override.
    EXPECT_EQ(CDsp::s_cursor, CV3(30, 40, 0));
}

TEST(DspMouse, AnEditFieldKeepsTheFocusWhileTheMouseCrosses)
{
    SKIP_WITHOUT_GL();
    MouseDsp d("D");
    d.Open();
    // The field is created anew in each pass, first with style bit 0x80 and then without it, where
    // the display takes the focus.
    for (uint32_t low : {0x80u, 0x0u}) {
        COruWnd field;
        field.CreateEx(0, Oru::wndClass.c_str(), "Field", WS_OVERLAPPED | WS_VISIBLE | low, CRect(300, 40, 400, 80),
                       nullptr, 0);
        TestGL::Pump();
        field.SetFocus();
        TestGL::Pump();
        if (CWnd::GetFocus() != &field)
            GTEST_SKIP() << "the window system gave no focus to the field";
        Gui::Synth::MouseMove(&d, CPoint(20, 20));
        Gui::Synth::MouseMove(&d, CPoint(25, 20));
        TestGL::Pump();
        if (low)
            EXPECT_EQ(CWnd::GetFocus(), &field) << "style 0x80 keeps the focus";
        else
            EXPECT_EQ(CWnd::GetFocus(), &d);
    }
}

} // namespace
