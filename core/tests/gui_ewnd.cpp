// Tests of the owner-drawn child control, the direction picker and the dotted address field.
#include "GuiFixture.h"

#include "core/controls/EWnd.h"
#include "core/math/ML.h"
#include "platform/gui/Synth.h"

#include <gtest/gtest.h>

#include <cmath>

using TestGui::Pump;
using TestGui::Show;
namespace Synth = Gui::Synth;

namespace {

// Drives real child windows with redraws and synthetic mouse and key input, then checks what they
// show, store and report back. Host is the parent in the control tests; it counts callbacks and
// draw requests, so a test can tell whether a control reached its owner. Typed input is followed
// by Pump before its results are read.
class Host : public COruWnd {
public:
    int calls = 0;
    int draws = 0;
    void Changed() { ++calls; }
    void DrawEWnd(CEWnd*, CDC*, CRect& r) override
    {
        ++draws;
        last = r;
    }
    CRect last;
};

TEST(EWnd, ChildMadeHiddenStaysHiddenWhenItsParentShows)
{
    CWnd parent, hidden, shown;
    ASSERT_TRUE(parent.CreateEx(0, Oru::wndClass.c_str(), "P", WS_OVERLAPPED, CRect(0, 0, 200, 100), nullptr, 0));
    hidden.Create(Oru::ctlClass.c_str(), "H", WS_CHILD, CRect(0, 0, 20, 20), &parent, 1);
    shown.Create(Oru::ctlClass.c_str(), "S", WS_CHILD | WS_VISIBLE, CRect(30, 0, 50, 20), &parent, 2);
    parent.ShowWindow(SW_SHOW);
    Pump();
    // A child counts as visible only while its parent is too, so this check has meaning only once
    // the parent is shown.
    EXPECT_FALSE(hidden.IsWindowVisible());
    EXPECT_TRUE(shown.IsWindowVisible());
    hidden.ShowWindow(SW_SHOW);
    EXPECT_TRUE(hidden.IsWindowVisible());
}

TEST(EWnd, OwnerDrawsTheChildThroughItsTarget)
{
    Host w;
    auto* e = new CEWnd;
    w.InsCtrl(80, e, 0);
    Show(w);
    e->RedrawWindow();
    EXPECT_EQ(w.draws, 0); // no target: background only
    e->SetTarget(&w);
    e->RedrawWindow();
    EXPECT_GE(w.draws, 1);
    EXPECT_EQ(w.last.Width(), 80);
}

TEST(Radius, HandleFollowsBearingAndSlopeAndDragStaysOnTheHorizon)
{
    Host w;
    auto* r = new CERadius;
    r->SetCallback(&w, &Host::Changed);
    w.SetHeight(100);
    w.InsCtrl(100, r, 0);
    Show(w, 300, 200);
    r->MoveWindow(0, 0, 100, 100);
    r->m_brg = 90 * ML::d2r;
    r->m_slope = 0;
    // The centre is (50, 50) and the radius 50. Bearing 90 points right, and the slope pulls the
    // handle inwards: 50 pixels out at slope 0, none at 90.
    EXPECT_EQ(r->HandlePos(), CPoint(100, 50));
    r->m_slope = 90 * ML::d2r;
    EXPECT_EQ(r->HandlePos(), CPoint(50, 50));

    // Drag from the handle (the centre) far to the left, beyond the circle: west on the horizon.
    EXPECT_FALSE(r->OnHandle(CPoint(56, 50)));
    // Slope 90 left the handle at the centre. A point 6 pixels away misses it, while this press, 2
    // pixels off on both axes, takes hold.
    Synth::ButtonDown(r, CPoint(52, 48));
    ASSERT_EQ(r->m_dragging, 1);
    Synth::MouseMove(r, CPoint(-40, 50));
    Synth::ButtonUp(r, CPoint(-40, 50));
    EXPECT_EQ(r->m_dragging, 0);
    // The pointer ended 90 pixels left of the centre, past the radius of 50, so z is held at 0
    // instead of the slope going out of range.
    EXPECT_DOUBLE_EQ(r->m_vec.z, 0.0);
    EXPECT_NEAR(r->m_brg, 270 * ML::d2r, 1e-9);
    EXPECT_EQ(w.calls, 2);
}

TEST(Addr, ShowsDottedBytesMovesOnDotAndStoresEdits)
{
    Host w;
    // The first field shown is the lowest byte, so 192 sits in bits 0 to 7 and 1 in the top byte.
    uint32_t addr = 192u | 168u << 8 | 2u << 16 | 1u << 24;
    auto* a = static_cast<CEAddr*>(w.InsCtrl(160, ECT_ADDR, addr));
    ASSERT_NE(a, nullptr);
    a->SetCallback(&w, &Host::Changed);
    Show(w);
    a->Update(1);
    std::string shown;
    for (int i = 0; i < 4; ++i)
        shown += (i ? "." : "") + a->m_fields[i].GetWindowText();
    EXPECT_EQ(shown, "192.168.2.1");

    a->m_fields[0].SetFocus();
    Synth::Type(&a->m_fields[0], ".");
    Pump();
    EXPECT_EQ(CWnd::GetFocus(), &a->m_fields[1]);
    // Emptied first so that the typed 10 stands alone in place of 168; the return then stores it,
    // and the other three bytes must keep their values.
    a->m_fields[1].SetWindowText("");
    Synth::Type(&a->m_fields[1], "10\r");
    Pump();
    EXPECT_EQ(addr, 192u | 10u << 8 | 2u << 16 | 1u << 24);
    EXPECT_GE(w.calls, 1);
}

TEST(Addr, ReadOnlyFieldsRefuseInput)
{
    Host w;
    uint8_t bytes[4] = {10, 0, 0, 7};
    auto* a = static_cast<CEAddr*>(w.NewCtrl(160, ECT_ADDR1));
    ASSERT_NE(a, nullptr);
    a->Init(&bytes[0]);
    Show(w);
    a->Update(1);
    EXPECT_EQ(a->m_fields[3].GetWindowText(), "7");
    EXPECT_FALSE(a->m_fields[0].IsWindowEnabled());
    Synth::Type(&a->m_fields[0], "99\r");
    Pump();
    // Both the bytes and the text are checked after this update, so a refused edit may linger in
    // neither.
    a->CtrlUpd();
    EXPECT_EQ(bytes[0], 10);
    EXPECT_EQ(a->m_fields[0].GetWindowText(), "10");
}

} // namespace
