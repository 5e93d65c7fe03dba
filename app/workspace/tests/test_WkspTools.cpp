// The properties, capture tools, toolbar and area control on a real workspace frame (offscreen):
// option bits, numbered pictures, auto and data capture, display sizing, the system data panel,
// drags and window buttons, area toggles.
#include "app/workspace/Wksp.h"
#include "app/workspace/WkspArea.h"
#include "app/workspace/WkspCap.h"
#include "app/workspace/WkspProp.h"
#include "app/workspace/WkspTool.h"
#include "core/base/Oru.h"
#include "core/base/OruMsg.h"
#include "core/controls/EBtn.h"
#include "core/controls/ECheck.h"
#include "core/tests/GuiFixture.h"
#include "platform/gui/App.h"
#include "platform/gui/Image.h"
#include "platform/gui/Synth.h"
#include "platform/gui/TopWnd.h"
#include "task/framework/Task.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using TestGui::Pump;

// The frame at a client size, made the main window as the application makes it.
struct Frame {
    CWksp ws;
    // Expectations in here are the non-fatal kind, since googletest's ASSERT macros cannot be used
    // in a constructor; a frame that fails to be made is reported but the test runs on. A toolbar
    // is handed over before CreateFrame, so it is already set when the frame's window is made.
    explicit Frame(int w = 1280, int h = 1024, CWkspTool* toolbar = nullptr)
    {
        if (toolbar)
            ws.SetToolbar(toolbar);
        EXPECT_TRUE(ws.CreateFrame("Workspace"));
        Gui::SetMainWnd(&ws);
        ws.MoveWindow(0, 0, w, h);
        ws.ShowWindow(SW_SHOW);
        Pump();
    }
    // The destructor body runs before ws is destroyed, so the main window pointer is cleared while
    // the frame still exists and never dangles into the next test.
    ~Frame() { Gui::SetMainWnd(nullptr); }
    // The rectangle goes through screen coordinates, so an area at any depth of child windows
    // comes out in the frame's client coordinates.
    CRect In(CWnd& area)
    {
        CRect r;
        area.GetWindowRect(&r);
        ws.ScreenToClient(&r);
        return r;
    }
};

// A fresh image folder under the temporary folder, set as Oru::imgDir for the test's life.
struct ImgDir {
    // The initialiser runs before the constructor body overwrites Oru::imgDir, so this holds the
    // folder to put back.
    std::string saved = Oru::imgDir;
    fs::path dir;
    ImgDir()
    {
        // The process id keeps test programs running side by side apart. Tests in one process
        // share the name, which is why the folder is emptied both before and after use.
        dir = fs::temp_directory_path() / ("lumaro_cap_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        // Only the name is set: the Images folder is not created, so a capture has to make it. The
        // closing slash matters because file names are appended directly.
        Oru::imgDir = dir.string() + "/Images/";
    }
    ~ImgDir()
    {
        Oru::imgDir = saved;
        fs::remove_all(dir);
    }
    std::vector<std::string> Files() const
    {
        std::vector<std::string> out;
        // Before the first capture the folder does not exist, and directory_iterator would throw
        // on it; the answer is then an empty list.
        if (fs::exists(Oru::imgDir))
            for (const auto& e : fs::directory_iterator(Oru::imgDir))
                out.push_back(e.path().filename().string());
        // Directory order is unspecified, so the names are sorted to compare with a fixed list.
        std::sort(out.begin(), out.end());
        return out;
    }
};

// Finds the direct children of one type through the global control list, then sorts them by top
// and by left within equal tops. Tests therefore index controls by their place in the layout:
// moving a control, or setting one of a row a pixel higher, changes which index it has.
template <class C> std::vector<C*> CtrlsOf(CWnd& parent)
{
    std::vector<C*> out;
    for (CECtrl* c : CECtrl::s_eCtrls)
        if (auto* k = dynamic_cast<C*>(c); k && c->GetParent() == &parent)
            out.push_back(k);
    std::sort(out.begin(), out.end(), [](C* a, C* b) {
        return a->m_rect.top != b->m_rect.top ? a->m_rect.top < b->m_rect.top : a->m_rect.left < b->m_rect.left;
    });
    return out;
}

void ClickCentre(CWnd* w)
{
    CRect r;
    w->GetClientRect(&r);
    Gui::Synth::Click(w, CPoint(r.Width() / 2, r.Height() / 2));
    Pump();
}

TEST(WkspProp, EachCheckBoxTogglesItsOptionBit)
{
    const uint32_t saved = Oru::options;
    // Starting from zero lets each click be checked against the whole option word, which also
    // shows that no other bit moved.
    Oru::options = 0;
    std::unique_ptr<COruWnd> prop(dynamic_cast<COruWnd*>(CRuntimeClass::CreateObject("CWkspProp")));
    ASSERT_TRUE(prop);
    prop->SetupCtrls();
    TestGui::Show(*prop, 420, 400);
    std::vector<CECheck*> checks = CtrlsOf<CECheck>(*prop);
    ASSERT_EQ(checks.size(), 6u);
    // The bits follow the boxes' layout order, not their numeric order: the fourth box is 0x10 and
    // the fifth 0x8.
    const uint32_t bits[] = {0x1, 0x2, 0x4, 0x10, 0x8, 0x20};
    for (size_t i = 0; i < 6; ++i) {
        ClickCentre(checks[i]);
        EXPECT_EQ(Oru::options, bits[i]) << i;
        ClickCentre(checks[i]);
        EXPECT_EQ(Oru::options, 0u) << i;
    }
    Oru::options = saved;
}

TEST(WkspCap, CapturePressesNumberThePicturesAndResetStartsAgain)
{
    ImgDir img;
    Frame f(800, 600);
    std::unique_ptr<CWkspCap> cap(dynamic_cast<CWkspCap*>(CRuntimeClass::CreateObject("CWkspCap")));
    ASSERT_TRUE(cap);
    EXPECT_EQ(cap->m_name, "Capture Tools");
    EXPECT_EQ(cap->m_main, &f.ws);
    cap->SetupCtrls();
    TestGui::Show(*cap, 200, 120);
    std::vector<CEBtn*> btns = CtrlsOf<CEBtn>(*cap);
    ASSERT_EQ(btns.size(), 2u);
    CEBtn* capture = btns[0];
    CEBtn* reset = btns[1];
    for (int i = 0; i < 3; ++i)
        ClickCentre(capture);
    EXPECT_EQ(img.Files(),
              (std::vector<std::string>{"DspArea_000000001.jpg", "DspArea_000000002.jpg", "DspArea_000000003.jpg"}));
    // m_index is the number the next picture will get, so it stands at 4 after three pictures.
    EXPECT_EQ(cap->m_index, 4);
    ClickCentre(reset);
    EXPECT_EQ(cap->m_index, 1);
    // NextFile only builds the name and leaves the index alone. The PrntDsp below therefore uses
    // number 1 again and overwrites the first whole-window picture with one of the display area.
    EXPECT_EQ(cap->NextFile(), Oru::imgDir + "DspArea_000000001.jpg");

    // The whole flag takes the main window, else the display area.
    CImage whole, area;
    ASSERT_TRUE(whole.Load(Oru::imgDir + "DspArea_000000001.jpg"));
    EXPECT_EQ(whole.GetWidth(), 800);
    cap->m_whole = 0;
    ASSERT_EQ(cap->PrntDsp(), 1);
    ASSERT_TRUE(area.Load(Oru::imgDir + "DspArea_000000001.jpg"));
    EXPECT_EQ(area.GetWidth(), f.In(f.ws.m_dsp).Width());
}

TEST(WkspCap, DataCaptureOnCaptureFramesOnlyAndAFailedPictureStillAdvances)
{
    ImgDir img;
    Frame f(640, 480);
    CWkspCap cap;
    COruWnd::DataMsg(ORUMSG_CAPTURE_FRAME, nullptr);
    EXPECT_TRUE(img.Files().empty()) << "not asked for";
    cap.m_data = 1;
    // The neighbouring message code must be ignored; the single file expected below comes from the
    // capture frame message alone.
    COruWnd::DataMsg(ORUMSG_CAPTURE_FRAME - 1, nullptr);
    COruWnd::DataMsg(ORUMSG_CAPTURE_FRAME, nullptr);
    EXPECT_EQ(img.Files(), std::vector<std::string>{"DspArea_000000001.jpg"});

    // An image folder that cannot be made: alarm 120, 0, and the index has moved on.
    TestGui::AlarmTap tap;
    fs::create_directories(img.dir);
    // A plain file stands where a folder is needed, so the image folder "blocker/" cannot be made.
    // The temporary stream closes at the end of the statement, leaving the file on disk.
    std::ofstream(img.dir / "blocker") << "x";
    Oru::imgDir = (img.dir / "blocker").string() + "/";
    EXPECT_EQ(cap.PrntDsp(), 0);
    EXPECT_EQ(std::count_if(tap.alarms.begin(), tap.alarms.end(), [](const Oru::Report& r) { return r.code == 120; }),
              1);
    // The good picture took number 1 and the failed one used up number 2, so the next is 3 and the
    // numbering keeps a gap.
    EXPECT_EQ(cap.m_index, 3);
}

TEST(WkspCap, MadeBeforeTheFrameIsTheMainWindowItStillCapturesIt)
{
    // The builder makes the capture tools before the frame has its window.
    ImgDir img;
    // With no main window set, the constructor below has nothing to find and m_main stays null.
    Gui::SetMainWnd(nullptr);
    CWkspCap cap;
    EXPECT_EQ(cap.m_main, nullptr);
    Frame f(640, 480);
    EXPECT_EQ(cap.PrntDsp(), 1);
    // The capture itself looked up the main window that Frame had set meanwhile, and kept it.
    EXPECT_EQ(cap.m_main, &f.ws);
    EXPECT_EQ(img.Files(), std::vector<std::string>{"DspArea_000000001.jpg"});
}

TEST(WkspCap, AutoCaptureEveryTriggerUntilTheImageDiskRunsLow)
{
    ImgDir img;
    Frame f(640, 480);
    CWkspCap cap;
    cap.SetupCtrls();
    TestGui::Show(cap, 200, 120);
    int64_t freeBytes = 5 * CWkspCap::kMinFree;
    int looks = 0;
    // Stands in for the disk query and counts the looks. The percentage stays at 50 throughout, so
    // only the free bytes can stop the capture.
    cap.m_dsr = [&](const std::string& folder, double& pct) {
        EXPECT_EQ(folder, Oru::imgDir);
        ++looks;
        pct = 50;
        return freeBytes;
    };
    // With m_auto still off, a trigger neither takes a picture nor looks at the disk; the count of
    // one look further down depends on that.
    COruWnd::Trigger(1.0, 0.05);
    EXPECT_TRUE(img.Files().empty());
    cap.m_auto = 1;
    double t = 10.0;
    for (int i = 0; i < 4; ++i)
        COruWnd::Trigger(t += 0.05, 0.05);
    EXPECT_EQ(img.Files().size(), 4u) << "one picture per trigger";
    EXPECT_EQ(looks, 1) << "the disk is looked at once a second";
    freeBytes = CWkspCap::kMinFree - 1;
    // This trigger comes at 10.25, only 0.2 s after the look at 10.05, so the low disk goes
    // unnoticed and a fifth picture is still taken.
    COruWnd::Trigger(t += 0.05, 0.05);
    EXPECT_EQ(looks, 1);
    EXPECT_EQ(img.Files().size(), 5u);
    // At 11.25 more than a second has passed since the look at 10.05. The disk is asked again
    // before the picture is taken, so capture stops with the count still at five.
    COruWnd::Trigger(t += 1.0, 0.05);
    EXPECT_EQ(looks, 2);
    EXPECT_EQ(cap.m_auto, 0) << "stopped, check box cleared";
    EXPECT_EQ(img.Files().size(), 5u);
    COruWnd::Trigger(t += 1.0, 0.05);
    EXPECT_EQ(img.Files().size(), 5u);
    std::vector<CECheck*> checks = CtrlsOf<CECheck>(cap);
    ASSERT_FALSE(checks.empty());
    EXPECT_FALSE(checks[0]->IsChecked()) << "Auto Capture shows cleared";
}

TEST(WkspCap, SetupDspSizesTheAreasForTheDisplayArea)
{
    struct Case {
        int clientW, clientH, res;
        int mgrVis, toolsVis, side, outputVis, outputY;
        int dspW, dspH; // 0: not checked
    };
    // The sizes come from the spare room. In the first row 1280 - 720 leaves 560, half of it is
    // 280, and each side area gets 6 less, 274. In height 1024 - 576 leaves 448, and the output
    // area gets 6 less, 442. The second row gives 1024 - 720 - 6 = 298 in the same way.
    const Case cases[] = {
        {1280, 1024, 0, 1, 1, 274, 1, 442, 720, 576},
        {1280, 1024, 1, 0, 0, 0, 1, 298, 1280, 720}, // no spare width: both hidden, display takes it all
        {1920, 1200, 2, 0, 0, 0, 1, 114, 0, 1080},
        {700, 1024, 0, 0, 0, 0, 1, 442, 0, 576},
        {1280, 500, 0, 1, 1, 274, 0, 150, 720, 0}, // no spare height: output untouched
        {1280, 1024, 7, 0, 0, 0, 0, 150, 0, 0},    // no such resolution: side areas hidden
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.clientW) + "x" + std::to_string(c.clientH) + " res " + std::to_string(c.res));
        Frame f(c.clientW, c.clientH);
        // The side areas start shown and the output hidden, so hiding the one or showing the other
        // is visible as a change, and an untouched output still reads 0.
        f.ws.mgrVis = f.ws.toolsVis = 1;
        f.ws.outputVis = 0;
        CWkspCap cap;
        cap.m_whole = 0;
        cap.m_res = c.res;
        cap.SetupDsp();
        Pump();
        EXPECT_EQ(f.ws.mgrVis, c.mgrVis);
        EXPECT_EQ(f.ws.toolsVis, c.toolsVis);
        // A side of 0 marks rows where the side areas end up hidden; their widths are then not
        // checked.
        if (c.side) {
            EXPECT_EQ(f.ws.mgrX, c.side);
            EXPECT_EQ(f.ws.toolsX, c.side);
        }
        EXPECT_EQ(f.ws.outputVis, c.outputVis);
        EXPECT_EQ(f.ws.outputY, c.outputY);
        const CRect dsp = f.In(f.ws.m_dsp);
        if (c.dspW) {
            EXPECT_EQ(dsp.Width(), c.dspW);
        }
        if (c.dspH) {
            EXPECT_EQ(dsp.Height(), c.dspH);
        }
    }
}

TEST(WkspCap, SetupDspWithApplicationCentresTheMainWindowAtTheSize)
{
    Frame f(1000, 800);
    CWkspCap cap;
    // With the whole flag set, the resolution applies to the main window's outer rectangle, not to
    // the display area inside it.
    cap.m_whole = 1;
    cap.m_res = 0;
    cap.SetupDsp();
    Pump();
    CRect r;
    f.ws.GetWindowRect(&r);
    EXPECT_EQ(r.Width(), 720);
    EXPECT_EQ(r.Height(), 576);
    EXPECT_EQ(r.left, (GetSystemMetrics(SM_CXSCREEN) - 720) / 2);
    EXPECT_EQ(r.top, (GetSystemMetrics(SM_CYSCREEN) - 576) / 2);
}

TEST(WkspTool, SystemDataPanelListsDetectedSonarsInTheirSlots)
{
    const std::string savedHw = Oru::hwVer;
    // The status table is shared by all tasks, so it is copied here and restored at the end for
    // later tests.
    CXdStatus saved[CTask::kSlots];
    std::copy(std::begin(CTask::s_xdStatus), std::end(CTask::s_xdStatus), saved);
    for (CXdStatus& s : CTask::s_xdStatus)
        s = CXdStatus{};
    CTask::s_xdStatus[1].sonarId = 5;
    CTask::s_xdStatus[1].verHi = 0x1a;
    CTask::s_xdStatus[1].verLo = 0x07;
    CTask::s_xdStatus[1].failures = 3;
    CTask::s_xdStatus[1].flags = 0x41;
    CTask::s_xdStatus[1].freqHz = 720000;
    CTask::s_xdStatus[1].supply = 243;
    CTask::s_xdStatus[1].temp[0] = 215;
    CTask::s_xdStatus[1].temp[3] = 1000;
    CTask::s_xdStatus[3].sonarId = 7;
    Oru::hwVer = "0.00";

    std::vector<CWkspAbout::CLine> lines = CWkspAbout::Lines();
    // The pointer returned points into lines, so it is valid only until lines is assigned again
    // below.
    auto find = [&](const std::string& text) -> const CWkspAbout::CLine* {
        for (const auto& l : lines)
            if (l.text == text)
                return &l;
        return nullptr;
    };
    const CWkspAbout::CLine* detected = find("Sonars: Detected 2");
    ASSERT_TRUE(detected);
    EXPECT_EQ(detected->y, 140);
    EXPECT_TRUE(detected->bold);
    ASSERT_TRUE(find("No hardware found"));
    EXPECT_EQ(find("No hardware found")->x, 125);
    std::vector<int> sonarYs;
    for (const auto& l : lines)
        if (l.y >= 158)
            sonarYs.push_back(l.y);
    // Each slot keeps its own row, 15 apart from 158: slot 1 is at 158 + 15 = 173 and slot 3 at
    // 158 + 45 = 203. The empty slot 2 leaves its row blank instead of closing up.
    EXPECT_EQ(sonarYs, (std::vector<int>{173, 203}));
    // Slots are shown counting from 1, so index 1 reads "2.". Version bytes print in hex, the
    // frequency in kHz, and supply and temperatures are held in tenths: 243 gives 24.3V and 1000
    // gives 100.0.
    EXPECT_TRUE(find("2. ID:5 Ver:1a.07 Fails:3 Flags:0x41 Freq:720.0kHz Volts:24.3V T1:21.5 T2:0.0 T3:0.0 T4:100.0"));
    Oru::hwVer = "3.10";
    lines = CWkspAbout::Lines();
    EXPECT_TRUE(find("3.10"));

    // On screen: a click hides it and clears the toolbar's flag.
    auto* bar = new CWkspTool;
    Frame f(900, 600, bar);
    ASSERT_TRUE(bar->m_panel.GetSafeHwnd());
    EXPECT_FALSE(bar->m_panel.IsWindowVisible()) << "made hidden";
    EXPECT_EQ(bar->m_wksp, &f.ws);
    bar->m_panel.ShowWindow(SW_SHOW);
    // The test shows the window directly, so it must set the flag by hand too; otherwise the click
    // would have nothing to clear.
    bar->m_panelShown = 1;
    Pump();
    CImage img;
    ASSERT_TRUE(Gui::RenderWindow(&bar->m_panel, img));
    EXPECT_EQ(img.GetWidth(), CWkspAbout::kW);
    EXPECT_EQ(img.GetHeight(), CWkspAbout::kH);
    Gui::Synth::Click(&bar->m_panel, CPoint(100, 100));
    Pump();
    EXPECT_FALSE(bar->m_panel.IsWindowVisible());
    EXPECT_EQ(bar->m_panelShown, 0);

    std::copy(std::begin(saved), std::end(saved), CTask::s_xdStatus);
    Oru::hwVer = savedHw;
}

TEST(WkspTool, DragsTheMainWindowAndSwapsTheSizeButtons)
{
    auto* bar = new CWkspTool;
    Frame f(900, 600, bar);
    ASSERT_TRUE(bar->GetSafeHwnd());
    EXPECT_EQ(f.In(*bar), CRect(0, 0, 900, CWksp::s_toolbarY));
    // Buttons stick to the right edge.
    CRect close = f.In(bar->m_closeBtn);
    // Button positions are laid out for a bar 720 wide and keep their distance from its right
    // edge. At 900 wide the close button sits 180 further right than kCloseX.
    EXPECT_EQ(close.right, 900 - (720 - CWkspTool::kCloseX - CWkspTool::kBtnSize));
    EXPECT_TRUE(bar->m_maxBtn.IsWindowVisible());
    EXPECT_FALSE(bar->m_restoreBtn.IsWindowVisible());

    // The pointer moves over the screen; the toolbar sees it in its own, moving, coordinates.
    auto moveTo = [&](CPoint screen, bool up = false) {
        // Converted afresh on each call, because the bar moves with the window it drags and the
        // same screen point gets new client coordinates after each step.
        CPoint p = screen;
        bar->ScreenToClient(&p);
        if (up)
            Gui::Synth::ButtonUp(bar, p);
        else
            Gui::Synth::MouseMove(bar, p);
        Pump();
    };
    CRect before;
    f.ws.GetWindowRect(&before);
    CPoint start0(300, 40);
    bar->ClientToScreen(&start0);
    Gui::Synth::ButtonDown(bar, CPoint(300, 40));
    moveTo(CPoint(start0.x + 30, start0.y - 20));
    // Both moves are offsets from the press point, so the window must end 50 right and 30 up, not
    // at the sum of the steps.
    moveTo(CPoint(start0.x + 50, start0.y - 30));
    moveTo(CPoint(start0.x + 50, start0.y - 30), true);
    EXPECT_EQ(bar->m_dragging, 0);
    CRect after;
    f.ws.GetWindowRect(&after);
    EXPECT_EQ(after.left - before.left, 50);
    EXPECT_EQ(after.top - before.top, -30);
    EXPECT_EQ(after.Width(), before.Width());

    bar->MaxApp();
    Pump(50);
    ASSERT_TRUE(Gui::IsMaximized(&f.ws));
    EXPECT_FALSE(bar->m_maxBtn.IsWindowVisible());
    EXPECT_TRUE(bar->m_restoreBtn.IsWindowVisible());
    // No drags while maximised.
    f.ws.GetWindowRect(&before);
    CRect start;
    bar->GetWindowRect(&start);
    Gui::Synth::ButtonDown(bar, CPoint(300, 40));
    // The pointer goes 40 to the right of the press at 300, a move that would shift the window if
    // it were not maximised.
    moveTo(CPoint(start.left + 340, start.top + 40));
    moveTo(CPoint(start.left + 340, start.top + 40), true);
    f.ws.GetWindowRect(&after);
    EXPECT_EQ(after, before);
    ClickCentre(&bar->m_restoreBtn);
    Pump(150);
    EXPECT_FALSE(Gui::IsMaximized(&f.ws));
    EXPECT_TRUE(bar->m_maxBtn.IsWindowVisible());
}

TEST(WkspArea, ClicksToggleAreasAndADoubleClickInTheMiddleHidesThemAll)
{
    Frame f(900, 600);
    f.ws.mgrVis = 1;
    f.ws.toolsVis = 0;
    f.ws.outputVis = 0;
    f.ws.RepositionBars();
    CWkspArea area;
    area.m_wksp = &f.ws;
    ASSERT_TRUE(area.m_memDC.IsCreated()) << "bitmap 7020";
    COruWnd host;
    TestGui::Show(host, 200, 100);
    ASSERT_TRUE(area.CreateArea(&host, CPoint(0, 0), 1));
    Pump();
    struct Step {
        CPoint at;
        int mgr, tools, output;
    };
    // Each step builds on the one before, starting from only the manager area shown. The last
    // click brings the manager back, leaving all three visible for the layout checks and the
    // double click.
    const Step steps[] = {
        {{10, 20}, 0, 0, 0}, {{58, 10}, 0, 1, 0}, {{30, 40}, 0, 1, 1}, {{30, 15}, 0, 1, 1} /* the middle alone */,
        {{10, 20}, 1, 1, 1},
    };
    for (const Step& s : steps) {
        Gui::Synth::Click(&area, s.at);
        Pump();
        EXPECT_EQ(f.ws.mgrVis, s.mgr) << s.at.x << "," << s.at.y;
        EXPECT_EQ(f.ws.toolsVis, s.tools);
        EXPECT_EQ(f.ws.outputVis, s.output);
    }
    EXPECT_TRUE(f.ws.m_output.IsWindowVisible()) << "laid out";
    EXPECT_TRUE(f.ws.m_tools.IsWindowVisible());

    Gui::Synth::DoubleClick(&area, CPoint(34, 16));
    Pump();
    EXPECT_EQ(f.ws.mgrVis + f.ws.toolsVis + f.ws.outputVis, 0);
    EXPECT_FALSE(f.ws.m_mgr.IsWindowVisible());
    EXPECT_FALSE(f.ws.m_output.IsWindowVisible());

    // Hidden areas come from the right half of the picture, the display from the left.
    CImage shown;
    ASSERT_TRUE(Gui::RenderWindow(&area, shown));
    // One point in each of the three hidden areas. On screen it must match the picture kW further
    // right, where the hidden look is stored.
    for (CPoint p : {CPoint(10, 20), CPoint(58, 20), CPoint(30, 40)})
        EXPECT_EQ(shown.GetPixel(p.x, p.y), area.m_memDC.GetPixel(p.x + CWkspArea::kW, p.y)) << p.x << "," << p.y;
    EXPECT_EQ(shown.GetPixel(34, 16), area.m_memDC.GetPixel(34, 16));
    EXPECT_NE(area.m_memDC.GetPixel(10, 20), area.m_memDC.GetPixel(10 + CWkspArea::kW, 20)) << "the halves differ";

    struct Tip {
        CPoint at;
        const char* text;
    };
    const Tip tips[] = {{{40, 38}, "Toggle visibility of output area"},
                        {{8, 8}, "Toggle visibility of left manager area"},
                        {{60, 30}, "Toggle visibility of right tool area"},
                        {{34, 16}, "Area visibility control"}};
    for (const Tip& t : tips) {
        // GetTip takes no position; the text follows from where the pointer last moved, so the
        // move has to come first.
        Gui::Synth::MouseMove(&area, t.at);
        std::string tip;
        area.GetTip(tip);
        EXPECT_EQ(tip, t.text);
    }
    // The last tip point lies in the middle of the control, which belongs to no area, so nothing
    // is hot although the pointer is still inside.
    EXPECT_EQ(area.m_hot, CWkspArea::HOT_NONE);
    Gui::Synth::MouseMove(&area, CPoint(40, 38));
    EXPECT_EQ(area.m_hot, CWkspArea::HOT_OUTPUT);
    EXPECT_EQ(area.m_tracking, 1);
    Gui::Synth::MouseMove(&area, CPoint(100, 80)); // outside: tracking ends
    EXPECT_EQ(area.m_hot, CWkspArea::HOT_NONE);
    EXPECT_EQ(area.m_tracking, 0);
}

} // namespace
