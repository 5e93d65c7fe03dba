// The plan, section and perspective views on one shared position under Xvfb: what the plan's pan and zoom drags do to the other two, as the position synchronises them or not.
#include "core/tests/GLFixture.h"

#include "core/display/Dsp.h"
#include "core/display/DspGrp.h"
#include "core/display/MdlPos.h"
#include "display/DspMdl.h"
#include "display/DspPlan.h"
#include "display/DspSect.h"
#include "platform/gui/Synth.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The position a page's views follow. Positions live as long as the program, so the tests share it
// and each sets it up as it needs.
CMdlPos* SyncAll(uint32_t flags)
{
    CMdlPos* pos = CMdlPos::GetMdlPos("Sync All");
    if (!pos) {
        pos = new CMdlPos;
        pos->m_name = "Sync All";
    }
    pos->m_flags = flags;
    pos->SetOrg(CV3());
    pos->m_centre = CV3();
    pos->m_zoom = 100;
    pos->m_align = 0;
    return pos;
}

// The three views of a page in one display group, following "Sync All".
struct Page {
    CDspGrp grp;
    CDspPlan plan;
    CDspSect sect;
    CDspMdl persp;

    explicit Page(uint32_t flags)
    {
        SyncAll(flags);
        plan.m_name = "Plan";
        sect.SetOption("Name", "Section");
        persp.m_name = "Perspective";
        int x = 20;
        for (CDsp* v : {static_cast<CDsp*>(&plan), static_cast<CDsp*>(&sect), static_cast<CDsp*>(&persp)}) {
            v->SetOption("MdlPos", "Sync All");
            v->CreateEx(0, CDsp::s_dspClass.c_str(), v->m_name.c_str(), WS_OVERLAPPED | WS_VISIBLE,
                        CRect(x, 40, x + 400, 340), nullptr, 0);
            x += 420;
        }
        TestGL::Pump();
        Tick();
    }
    // The main loop's redraw tick: every display resolves its eye against the position, then paints.
    void Tick()
    {
        grp.UpdateDsp(1.0);
        TestGL::Pump();
    }
    // A drag in the plan from the window's middle, in the given mouse state.
    void DragPlan(int state, CPoint by)
    {
        plan.SetDefaultState(state);
        const CPoint from(200, 150), to(from.x + by.x, from.y + by.y);
        Gui::Synth::ButtonDown(&plan, from);
        Gui::Synth::MouseMove(&plan, to);
        Gui::Synth::ButtonUp(&plan, to);
        TestGL::Pump();
        Tick();
    }
};

// Pan, zoom and alignment; and alignment only, as the Q51 product's position has it.
constexpr uint32_t kAll = CMdlPos::DEFAULT_FLAGS;
constexpr uint32_t kQ51 = kAll & ~(CMdlPos::CTRL_PAN | CMdlPos::CTRL_ZOOM);

TEST(DspTogether, PanningThePlanMovesTheOthersOnlyWhenThePositionSynchronisesPan)
{
    SKIP_WITHOUT_GL();
    for (uint32_t flags : {kAll, kQ51}) {
        SCOPED_TRACE(flags == kAll ? "pan synchronised" : "alignment only");
        Page page(flags);
        const CV3 lookAt = page.persp.m_lookAt, zero = page.sect.m_zero;

        // Dragging the plan's picture 60 pixels to the right moves its centre to the west.
        page.DragPlan(CDsp::ST_PAN, CPoint(60, 0));
        const CV3 centre = page.plan.m_origin;
        ASSERT_LT(centre.x, -1.0) << "the plan itself pans in either case";
        EXPECT_NEAR(centre.y, 0.0, 1e-3);

        const CV3 lookAtNow = page.persp.m_lookAt, zeroNow = page.sect.m_zero;
        if (flags == kAll) {
            EXPECT_NEAR(lookAtNow.x, centre.x, 1e-6);
            EXPECT_NEAR(lookAtNow.y, centre.y, 1e-6);
            EXPECT_NEAR(zeroNow.x, centre.x, 1e-6);
            EXPECT_NEAR(zeroNow.y, centre.y, 1e-6);
        } else {
            EXPECT_EQ(lookAtNow, lookAt);
            EXPECT_EQ(zeroNow, zero);
        }
        // The alignment follows either way: the section lies across the plan's heading.
        EXPECT_NEAR(page.sect.m_angle, page.plan.m_angle - M_PI / 2, 1e-9);
    }
}

TEST(DspTogether, ZoomingThePlanZoomsTheOthersOnlyWhenThePositionSynchronisesZoom)
{
    SKIP_WITHOUT_GL();
    for (uint32_t flags : {kAll, kQ51}) {
        SCOPED_TRACE(flags == kAll ? "zoom synchronised" : "alignment only");
        Page page(flags);
        const double range = page.persp.m_rng, qRight = page.sect.m_qRight;

        // Dragging down by 100 pixels zooms out: the plan shows a wider strip.
        page.DragPlan(CDsp::ST_ZOOM, CPoint(0, 100));
        const double width = page.plan.m_width;
        ASSERT_GT(width, 100.0) << "the plan itself zooms in either case";

        if (flags == kAll) {
            // The section's track runs 0.3 of the width either side of its zero point; the eye stands
            // back further.
            EXPECT_NEAR(page.sect.m_qRight, 0.3 * width, 1e-6);
            EXPECT_NEAR(page.sect.m_qLeft, -0.3 * width, 1e-6);
            EXPECT_GT(page.persp.m_rng, range);
        } else {
            EXPECT_EQ(page.persp.m_rng, range);
            EXPECT_EQ(page.sect.m_qRight, qRight);
        }
    }
}

} // namespace
