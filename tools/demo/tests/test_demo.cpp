// The demo window: every control created, visible, inside the window and apart from the others, with ink; rendered to a PNG under the build folder.
#include "platform/gui/Image.h"
#include "platform/gui/Synth.h"
#include "tools/demo/DemoWnd.h"

#include "core/base/Oru.h"
#include "core/controls/EBtn.h"
#include "core/controls/EWnd.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

namespace {

// The window's own controls come first, then those of each category in order. The position in this
// list is the number that the failure messages below give. The pointers stay owned by the window.
std::vector<CECtrl*> AllCtrls(CDemoWnd& w)
{
    std::vector<CECtrl*> all(w.ctrls.begin(), w.ctrls.end());
    for (CCtrlCat* c : w.m_cats)
        all.insert(all.end(), c->ctrls.begin(), c->ctrls.end());
    return all;
}

// GetWindowRect answers in screen coordinates. Converting to the window's client coordinates makes
// the result comparable with the client rectangle and with the other controls.
CRect InParent(CDemoWnd& w, CWnd* c)
{
    CRect r;
    c->GetWindowRect(&r);
    w.ScreenToClient(&r);
    return r;
}

} // namespace

TEST(Demo, EveryControlShowsLegiblyAndTheWindowRendersToPng)
{
    CDemoWnd w;
    w.SetupCtrls();
    ASSERT_TRUE(
        w.CreateEx(0, Oru::wndClass.c_str(), "Demo", WS_OVERLAPPED | WS_VISIBLE, CRect(0, 0, 470, 660), nullptr, 0));
    w.StartWorker();
    // Time is made up here: 60 passes step from 0 to 5.9 s by 0.1, so the controls get the same
    // times and intervals however fast the machine runs.
    for (int i = 0; i < 60; ++i) {
        Gui::App::PumpEvents(5);
        COruWnd::Trigger(i * 0.1, 0.1);
        COruWnd::Poll(i * 0.1);
    }
    w.StopWorker();

    CRect client;
    w.GetClientRect(&client);
    const std::vector<CECtrl*> all = AllCtrls(w);
    std::set<int> kinds;
    for (CECtrl* c : all)
        kinds.insert(c->m_ctlType);
    // The sets must match exactly, so a kind that vanishes fails and so does a new one that is not
    // listed here. Several controls of one kind count once.
    EXPECT_EQ(kinds, (std::set<int>{ECT_TEXT, ECT_LABEL, ECT_EDIT, ECT_BTN, ECT_CHECK, ECT_LED, ECT_RADIO, ECT_PROCESS,
                                    ECT_SLIDER, ECT_COMBO, ECT_GRID, ECT_RADIUS, ECT_EWND, ECT_ADDR, ECT_ADDR1}));

    for (size_t i = 0; i < all.size(); ++i) {
        CECtrl* c = all[i];
        SCOPED_TRACE(std::to_string(i) + " type " + std::to_string(c->m_ctlType) + " " + c->GetText(1));
        ASSERT_NE(c->GetSafeHwnd(), nullptr);
        EXPECT_TRUE(c->IsWindowVisible());
        const CRect r = InParent(w, c);
        CRect in;
        // The intersection equals r only when r lies wholly inside the client area. A control of
        // zero width or height fails as well, since its intersection is empty.
        EXPECT_TRUE(in.IntersectRect(r, client) && in == r) << r.left << "," << r.top;
        // Comparing with the earlier controls only checks each pair once. Controls may touch: a
        // rectangle's right and bottom edges are not part of it, so 0 to 10 and 10 to 20 do not
        // overlap.
        for (size_t k = 0; k < i; ++k) {
            CRect both;
            EXPECT_FALSE(both.IntersectRect(r, InParent(w, all[k]))) << "overlaps control " << k;
        }
        // Ink: more than one colour in the control.
        CImage img;
        ASSERT_TRUE(Gui::RenderWindow(c, img));
        std::set<COLORREF> colours;
        for (int y = 0; y < img.GetHeight(); ++y)
            for (int x = 0; x < img.GetWidth(); ++x)
                colours.insert(img.GetPixel(x, y));
        // Asks for at least three colours, so a control drawn in a flat background with one flat
        // frame colour fails.
        EXPECT_GT(colours.size(), 2u);
    }

    // The anchored buttons work: Ping counts.
    CCtrlCat* act = w.m_cats.back();
    auto* ping = static_cast<CEBtn*>(act->ctrls.front());
    Gui::Synth::MouseMove(ping, CPoint(5, 5));
    Gui::Synth::Click(ping, CPoint(5, 5));
    EXPECT_EQ(w.pings, 1);
    EXPECT_EQ(w.status, "Ping 1");

    const char* build = std::getenv("LUMARO_BUILD_DIR");
    // Without LUMARO_BUILD_DIR the picture goes to artefacts under the current directory.
    const std::filesystem::path dir = std::filesystem::path(build ? build : ".") / "artefacts";
    std::filesystem::create_directories(dir);
    CImage shot;
    ASSERT_TRUE(Gui::RenderWindow(&w, shot));
    EXPECT_TRUE(shot.Save((dir / "demo.png").string()));
}
