// The display group under Xvfb: which model each display draws, filters, toggles, settings, and displays and models that go.
#include "GLFixture.h"
#include "TestDsp.h"

#include "core/base/Oru.h"
#include "core/display/Dsp.h"
#include "core/display/DspGrp.h"
#include "core/display/Mdl.h"
#include "core/settings/ESet.h"
#include "platform/gui/Image.h"
#include "platform/gui/Synth.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace {

// Draws recorded per display name.
std::map<std::string, int> g_draws;
int g_mouse = 0;

struct GrpDsp : TestDsp {
    int renders = 0;
    explicit GrpDsp(const std::string& name) : TestDsp(name) {}
    void RenderScene() override
    {
        ++renders;
        if (s_pDspGrp)
            s_pDspGrp->DrawMdlsOnDsp(*this);
    }
    void Open(bool show = true)
    {
        TestDsp::Open();
        if (!show)
            ShowWindow(SW_HIDE);
        TestGL::Pump();
    }
};

struct CountMdl : CMdl {
    explicit CountMdl(const std::string& name, uint32_t category = 0)
    {
        m_name = name;
        m_category = category;
    }
    void DrawModel(CDsp& d) override { ++g_draws[m_name + "@" + d.m_name]; }
    void MouseEvent(CDsp&) override { ++g_mouse; }
};

void Paint(GrpDsp& d)
{
    d.RedrawWindow();
    TestGL::Pump();
}

TEST(DspGrp, ModelsAreDrawnOnEveryDisplayThatShowsThem)
{
    SKIP_WITHOUT_GL();
    CDspGrp grp;
    GrpDsp all("All"), some("Some");
    some.m_mdlFlt = 0x1;
    all.Open();
    some.Open();
    CountMdl late("Late", 0x2), plain("Plain");
    g_draws.clear();
    Paint(all);
    Paint(some);
    EXPECT_GE(g_draws["Late@All"], 1);
    EXPECT_EQ(g_draws["Late@Some"], 0) << "category 0x2 is not in filter 0x1";
    EXPECT_GE(g_draws["Plain@Some"], 1);

    // Switching a model off on one display leaves it on the other; only that display redraws.
    ASSERT_TRUE(grp.ToggleEntry(&all, 1));
    EXPECT_EQ(grp.GetInf(&some)->GetInf(&plain)->m_draw, 1);
    g_draws.clear();
    Paint(all);
    EXPECT_EQ(g_draws["Plain@All"], 0);

    // Double click on the cell of display "Some", model "Plain" in the group window.
    grp.CreateEx(0, CDsp::s_dspClass.c_str(), "Display", WS_OVERLAPPED | WS_VISIBLE, CRect(300, 40, 800, 300), nullptr,
                 0);
    TestGL::Pump();
    // Drawing the window once lays out the matrix, whatever the window system's paint timing.
    CImage shot;
    ASSERT_TRUE(Gui::RenderWindow(&grp, shot));
    ASSERT_GT(grp.m_colW, 0);
    // Paints the window system still owes the displays come first.
    TestGL::Pump(200);
    const int allBefore = all.renders, someBefore = some.renders;
    const CRect cell = grp.GetRect(1, 1);
    Gui::Synth::DoubleClick(&grp, cell.CenterPoint());
    TestGL::Pump();
    EXPECT_EQ(grp.GetInf(&some)->GetInf(&plain)->m_draw, 0);
    uint32_t colour;
    EXPECT_EQ(grp.CellText(1, 1, colour), "OFF");
    EXPECT_EQ(grp.CellText(0, 1, colour), "OFF") << "switched off earlier through the display's entry";
    EXPECT_NE(grp.CellText(0, 0, colour), "OFF");
    EXPECT_GT(some.renders, someBefore);
    EXPECT_EQ(all.renders, allBefore);

    // A hidden display's drawn models show "VNV".
    some.ShowWindow(SW_HIDE);
    EXPECT_EQ(grp.CellText(1, 0, colour), "VNV");

    // Mouse events reach the models a display draws, and only those.
    g_mouse = 0;
    grp.MouseEvent(some);
    EXPECT_EQ(g_mouse, 1) << "Late (the filter only stops its drawing), not Plain, which was switched off";
}

TEST(DspGrp, DoubleClickFindsTheCellInTheListsAsTheyAreNow)
{
    SKIP_WITHOUT_GL();
    CDspGrp grp;
    GrpDsp stays("Stays");
    auto goes = std::make_unique<GrpDsp>("Goes");
    CountMdl kept("Kept");
    auto left = std::make_unique<CountMdl>("Left");
    grp.CreateEx(0, CDsp::s_dspClass.c_str(), "Display", WS_OVERLAPPED | WS_VISIBLE, CRect(300, 40, 800, 300), nullptr,
                 0);
    TestGL::Pump();
    CImage shot;
    ASSERT_TRUE(Gui::RenderWindow(&grp, shot));
    ASSERT_EQ(grp.m_nDsp, 2);
    ASSERT_EQ(grp.m_nMdl, 2);

    // Both go before the matrix is drawn again; the cells they had still lie inside the last drawing.
    const CPoint leftRow = grp.GetRect(0, 1).CenterPoint(), goneColumn = grp.GetRect(1, 0).CenterPoint();
    left.reset();
    goes.reset();
    for (CPoint p : {leftRow, goneColumn})
        Gui::Synth::DoubleClick(&grp, p);
    EXPECT_EQ(grp.GetInf(&stays)->GetInf(&kept)->m_draw, 1);

    Gui::Synth::DoubleClick(&grp, grp.GetRect(0, 0).CenterPoint());
    EXPECT_EQ(grp.GetInf(&stays)->GetInf(&kept)->m_draw, 0);
    TestGL::Pump();
}

TEST(DspGrp, SettingsRestoreFlagsByPosition)
{
    SKIP_WITHOUT_GL();
    CESet out(1);
    {
        CDspGrp grp;
        GrpDsp a("A"), b("B");
        CountMdl m1("One"), m2("Two");
        grp.GetInf(&a)->GetInf(&m2)->m_draw = 0;
        grp.GetInf(&b)->m_flags = 5;
        grp.SaveSet(out);
    }
    const std::string path = "/tmp/gl_dspgrp_test.set";
    ASSERT_EQ(out.Save(path), 1);
    CESet in(0);
    ASSERT_EQ(in.Load(path), 1);
    std::remove(path.c_str());

    CDspGrp grp;
    GrpDsp a("A"), b("B");
    CountMdl m1("One"), m2("Two");
    grp.LoadSet(in);
    EXPECT_EQ(grp.GetInf(&a)->GetInf(&m2)->m_draw, 0);
    EXPECT_EQ(grp.GetInf(&b)->m_flags, 5u);

    // The models in another order: each keeps its default.
    CDspGrp other;
    GrpDsp a2("A");
    CountMdl r2("Two"), r1("One");
    other.LoadSet(in);
    EXPECT_EQ(other.GetInf(&a2)->GetInf(&r2)->m_draw, 1);
}

TEST(DspGrp, GoneDisplaysAndModelsAreNeverCalled)
{
    SKIP_WITHOUT_GL();
    CDspGrp grp;
    GrpDsp keep("Keep");
    keep.Open();
    auto gone = std::make_unique<GrpDsp>("Gone");
    gone->Open();
    CountMdl stays("Stays");
    auto goes = std::make_unique<CountMdl>("Goes");
    goes.reset();
    gone.reset();
    EXPECT_EQ(grp.GetCount(), 1);
    EXPECT_EQ(grp.m_mdls.GetCount(), 1);
    g_draws.clear();
    const int before = keep.renders;
    Oru::options |= 0x4;
    grp.UpdateDsp(-1);
    Oru::options &= ~0x4u;
    TestGL::Pump();
    EXPECT_GT(keep.renders, before);
    EXPECT_EQ(g_draws["Stays@Keep"], keep.renders - before);
    EXPECT_EQ(CDsp::s_pDspGrp, &grp);
}

} // namespace
