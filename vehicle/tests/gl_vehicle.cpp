// Vehicle drawn under Xvfb: a node's marker appears in its colour where its pose puts it; view kind 4 draws nothing.
#include "core/tests/GLFixture.h"
#include "core/tests/TestDsp.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include "vehicle/Vehicle.h"

namespace {

struct VehicleDsp : TestDsp {
    CVehicle* vehicle = nullptr;
    VehicleDsp() : TestDsp("Vehicle View") {}
    void RenderScene() override
    {
        if (vehicle)
            vehicle->DrawModel(*this);
    }
};

} // namespace

TEST(VehicleGL, NodeMarkerSitsWhereItsPosePutsIt)
{
    SKIP_WITHOUT_GL();
    TestGL::TempImages tmp;
    CVehicle v;
    v.crp.showMarker = 0;
    auto* mast = new CNode;
    mast->offset = CV3(5.0, 0.0, 0.0); // 5 m to starboard
    mast->markerColour = 0xFF0000FF;   // opaque red
    mast->markerSize = 9.0f;
    v.crp.AddChild(mast);
    v.crp.CalcRelMat();

    VehicleDsp d;
    d.vehicle = &v;
    d.Open(40, 200);
    TestGL::Pump();
    struct Case {
        int viewKind;
        bool drawn;
    };
    for (const Case& c : {Case{CDsp::VIEW_PLAN, true}, Case{CDsp::VIEW_NO_CURSOR, false}}) {
        d.m_viewKind = c.viewKind;
        d.ExportImage(tmp.root + "/v.png", 64, 64);
        CImage img;
        ASSERT_TRUE(img.Load(tmp.root + "/v.png"));
        // Half-width 10 m over 64 pixels: 5 m to starboard is 16 pixels right of the centre.
        const COLORREF at = img.GetPixel(48, 32);
        const bool red = GetRValue(at) > 200 && GetGValue(at) < 60 && GetBValue(at) < 60;
        EXPECT_EQ(red, c.drawn) << "view kind " << c.viewKind;
        const COLORREF elsewhere = img.GetPixel(16, 32);
        EXPECT_FALSE(GetRValue(elsewhere) > 200 && GetGValue(elsewhere) < 60);
    }
}
