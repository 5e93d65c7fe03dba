// The application settings block on a host page and on the configuration pages: capture sizes, folders, units, formats, auto logging and the reset to defaults, driven with the mouse.
#include "program/pages/LumApplicationSettings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/base/Oru.h"
#include "core/base/OruMsg.h"
#include "core/controls/EList.h"
#include "core/controls/OruGfx.h"
#include "core/controls/OruWnd.h"
#include "core/math/EUnits.h"
#include "data/SpdSnd.h"
#include "platform/gui/App.h"
#include "platform/gui/Synth.h"
#include "program/pages/LumCfg.h"
#include "program/pages/LumOffline.h"
#include "program/tests/PageRig.h"
#include "sequencer/sonartask/TskLumaro.h"

namespace {

using PageRig::Bound;
using PageRig::Click;
using PageRig::Combo;
using PageRig::Entries;
using PageRig::Named;
using PageRig::Pick;
using PageRig::Pump;
using PageRig::WaitFor;

// What an info message carried, read while it was being broadcast.
struct Heard {
    int id;
    // The address is kept for comparison only. What it points to may belong to the sender, so text
    // and rect hold copies taken during the broadcast.
    void* payload;
    std::string text; // string payloads
    CRect rect;       // rectangle payloads
};

// Every info message broadcast while it lives.
class CInfoTap : public COruWnd {
public:
    CInfoTap() { s_infoRx.AddTail(this); }
    ~CInfoTap() override { Unlink(); }
    void OnInfoMsg(int id, void* p) override
    {
        Heard h{id, p, {}, {}};
        // The payload has no type of its own, so it is cast only for ids known to carry a
        // rectangle or a string. A null payload leaves the copies empty, and the message is still
        // recorded.
        if (id == ORUMSG_CAPTURE_SIZE && p)
            h.rect = *static_cast<CRect*>(p);
        const bool text =
            id == ORUMSG_DATA_DIR || id == ORUMSG_DATA_DIR2 || id == ORUMSG_CAPTURE_NAME || id == ORUMSG_VIDEO_FORMAT;
        if (text && p)
            h.text = *static_cast<std::string*>(p);
        heard.push_back(h);
    }
    // Gives copies in the order of arrival, so index 0 is the first message of that id, and an
    // empty result means none was sent.
    std::vector<Heard> Of(int id) const
    {
        std::vector<Heard> out;
        for (const Heard& h : heard)
            if (h.id == id)
                out.push_back(h);
        return out;
    }
    std::vector<Heard> heard;
};

// A page hosting the block, as the configuration pages do; it keeps the window messages posted to it.
class CHost : public COruWnd {
public:
    void SetupCtrls() override { block.AddCtrls(this, task); }
    intptr_t WindowProc(uint32_t msg, uintptr_t wParam, intptr_t lParam) override
    {
        // The message is noted and then still passed on, so the host behaves like any other
        // window. Checks on posted must pump first, as a posted message arrives later.
        if (msg == LUMCFG_WM_FACTORY_DEFAULTS)
            posted.push_back({wParam, lParam});
        return COruWnd::WindowProc(msg, wParam, lParam);
    }
    CLumApplicationSettings block;
    // Null unless a test sets it, which gives the block its case without a task.
    CTskLumaro* task = nullptr;
    std::vector<std::pair<uintptr_t, intptr_t>> posted;
};

// The category open, as an operator who ticked its heading sees it, and the page shown.
void Open(COruWnd& page)
{
    // The controls, and with them the categories, must exist before their state can be set.
    // Opening them ahead of window creation means that the page comes up with its rows in place
    // for the mouse.
    page.SetupCtrls();
    for (CCtrlCat* c : page.m_cats)
        c->state = 1;
    page.CreateEx(0, Oru::wndClass.c_str(), "Host", WS_OVERLAPPED | WS_VISIBLE, CRect(20, 20, 520, 720), nullptr, 0);
    Pump();
}

// The folder dialog's stand-in: what the "user" picks (nothing when cancelled), and what happens
// while the dialog is open.
struct FakeDialog {
    // Everything here is static because the chooser is installed as a plain function and has no
    // object to carry its state. The fixture resets it before each test.
    static inline std::string answer;
    static inline bool cancel = false;
    static inline int opened = 0;
    static inline std::function<void()> whileOpen;
    static int Choose(std::string& folder, bool)
    {
        ++opened;
        // Runs first, while the caller still waits for its folder, so a test can press buttons at
        // the moment a real dialog would be open. A cancel then returns 0 and leaves the folder as
        // it was.
        if (whileOpen)
            whileOpen();
        if (cancel)
            return 0;
        folder = answer;
        return 1;
    }
};

// Globals the block writes, put back after every test; the folder dialog replaced.
struct AppSettings : ::testing::Test {
    void SetUp() override
    {
        // The order counts: TearDown puts the three folders back by index, primary, secondary,
        // images.
        saved = {Oru::dataDir, Oru::dataDir2, Oru::imgDir};
        online = Oru::oruOnline;
        units = EUnits::system;
        Oru::dataDir = "/home/op/LumaroData/";
        // An empty secondary folder means that there is none, which is where every test starts.
        Oru::dataDir2.clear();
        Oru::imgDir = Oru::dataDir + "Images/";
        FakeDialog::answer.clear();
        FakeDialog::cancel = false;
        FakeDialog::opened = 0;
        FakeDialog::whileOpen = nullptr;
        oldChooser = Oru::SetDirChooser(&FakeDialog::Choose);
    }
    void TearDown() override
    {
        Oru::SetDirChooser(oldChooser);
        // The function may hold references to locals of the finished test, so it must not stay
        // behind.
        FakeDialog::whileOpen = nullptr;
        Oru::dataDir = saved[0];
        Oru::dataDir2 = saved[1];
        Oru::imgDir = saved[2];
        Oru::oruOnline = online;
        EUnits::system = units;
    }
    std::vector<std::string> saved;
    int online = 0;
    int units = 0;
    Oru::DirChooser oldChooser = nullptr;
};

} // namespace

TEST_F(AppSettings, CaptureSizeIsTheChosenEntryOrTheScreenForAnIndexOutsideTheList)
{
    CHost host;
    Open(host);
    CLumApplicationSettings& b = host.block;
    // Read from the system so that the first entry and the expected rectangles fit whatever screen
    // the test runs on.
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    CECombo* res = Combo(host, &b.m_resIndex);
    ASSERT_NE(res, nullptr);
    const std::vector<std::string> expected = {
        Oru::Format("Screen (%dx%d)", sw, sh), "1920x1080", "1638x1080", "1280x800", "1024x768", "874x576", "640x480"};
    EXPECT_EQ(Entries(res), expected);
    EXPECT_EQ(b.m_resIndex, 4) << "1024 x 768 by default";

    CInfoTap tap;
    Pick(res, 2);
    EXPECT_EQ(b.m_resIndex, 2);
    ASSERT_EQ(tap.Of(ORUMSG_CAPTURE_SIZE).size(), 1u);
    EXPECT_EQ(tap.Of(ORUMSG_CAPTURE_SIZE)[0].rect, CRect(0, 0, 1638, 1080));

    // Indices that name no entry (an edited settings file) send the screen as it is.
    struct Case {
        // Seven entries make 6 the last valid index and 7 the first beyond it. Index 0 names the
        // screen itself, so it sends the same rectangle as the invalid ones.
        int index;
        CRect sent;
    } cases[] = {{99, CRect(0, 0, sw, sh)},
                 {7, CRect(0, 0, sw, sh)},
                 {-1, CRect(0, 0, sw, sh)},
                 {6, CRect(0, 0, 640, 480)},
                 {0, CRect(0, 0, sw, sh)}};
    for (const Case& c : cases) {
        tap.heard.clear();
        b.m_resIndex = c.index;
        // Called directly, because an index outside the list cannot be picked with the mouse.
        b.OnCaptureRes();
        ASSERT_EQ(tap.Of(ORUMSG_CAPTURE_SIZE).size(), 1u) << c.index;
        EXPECT_EQ(tap.Of(ORUMSG_CAPTURE_SIZE)[0].rect, c.sent) << c.index;
    }
}

TEST_F(AppSettings, ChosenFoldersEndInASeparatorAndThePrimaryCarriesTheImages)
{
    CHost host;
    Open(host);
    CECtrl* primary = Bound(host, &Oru::dataDir, ECT_BTN);
    CECtrl* secondary = Bound(host, &Oru::dataDir2, ECT_BTN);
    ASSERT_NE(primary, nullptr);
    ASSERT_NE(secondary, nullptr);
    // A null in images means that the image folder must stay as it was, as for the secondary
    // folder. A separator is added only when missing: data/x becomes data/x/, while /srv/sonar/
    // does not get a second one.
    struct Case {
        bool isPrimary;
        const char* answer;
        const char* kept;
        const char* images;
        int message;
    } cases[] = {
        {true, "data/x", "data/x/", "data/x/Images/", ORUMSG_DATA_DIR},
        {true, "/srv/sonar/", "/srv/sonar/", "/srv/sonar/Images/", ORUMSG_DATA_DIR},
        {false, "copy/z", "copy/z/", nullptr, ORUMSG_DATA_DIR2},
        {false, "/mnt/usb/", "/mnt/usb/", nullptr, ORUMSG_DATA_DIR2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // A new tap for each row makes one message the whole expected traffic, so a primary choice
        // that also announced the secondary folder would fail.
        CInfoTap tap;
        const std::string imagesBefore = Oru::imgDir;
        FakeDialog::answer = c.answer;
        Click(c.isPrimary ? primary : secondary);
        const std::string& folder = c.isPrimary ? Oru::dataDir : Oru::dataDir2;
        EXPECT_EQ(folder, c.kept);
        EXPECT_EQ(Oru::imgDir, c.images ? std::string(c.images) : imagesBefore);
        ASSERT_EQ(tap.heard.size(), 1u);
        EXPECT_EQ(tap.heard[0].id, c.message);
        // The payload is the address of the global folder itself, and the text read during the
        // broadcast shows that it was already updated when the message went out.
        EXPECT_EQ(tap.heard[0].payload, &folder);
        EXPECT_EQ(tap.heard[0].text, c.kept);
        EXPECT_EQ(primary->GetText(0), Oru::dataDir) << "the button shows the folder";
    }
}

TEST_F(AppSettings, ACancelledOrAlreadyOpenFolderDialogChangesNothing)
{
    CHost host;
    Open(host);
    CECtrl* primary = Bound(host, &Oru::dataDir, ECT_BTN);
    CECtrl* secondary = Bound(host, &Oru::dataDir2, ECT_BTN);
    CInfoTap tap;
    FakeDialog::cancel = true;
    Click(primary);
    Click(secondary);
    // Both dialogs did open, so the unchanged folders below come from the cancel and not from
    // buttons that did nothing.
    EXPECT_EQ(FakeDialog::opened, 2);
    EXPECT_EQ(Oru::dataDir, "/home/op/LumaroData/");
    EXPECT_EQ(Oru::dataDir2, "");
    EXPECT_EQ(Oru::imgDir, "/home/op/LumaroData/Images/");
    EXPECT_TRUE(tap.heard.empty());

    // Presses of either folder button while a dialog is open open no second one.
    FakeDialog::cancel = false;
    FakeDialog::answer = "data/once";
    FakeDialog::opened = 0;
    FakeDialog::whileOpen = [&] {
        FakeDialog::whileOpen = nullptr;
        Click(primary);
        Click(secondary);
    };
    Click(primary);
    // The presses made inside the dialog are dropped and not kept for later: one dialog, one
    // message, and the secondary folder still empty.
    EXPECT_EQ(FakeDialog::opened, 1);
    EXPECT_EQ(Oru::dataDir, "data/once/");
    EXPECT_EQ(Oru::dataDir2, "");
    ASSERT_EQ(tap.heard.size(), 1u);
    EXPECT_EQ(tap.heard[0].id, ORUMSG_DATA_DIR);

    // Once the dialog is closed the buttons work again.
    FakeDialog::answer = "copy/again";
    Click(secondary);
    EXPECT_EQ(Oru::dataDir2, "copy/again/");
}

TEST_F(AppSettings, ResetOfTheSecondaryFolderBroadcastsOnlyWhenThereIsOne)
{
    CHost host;
    Open(host);
    CECtrl* reset = Named(host, "Reset", ECT_BTN);
    ASSERT_NE(reset, nullptr);
    CInfoTap tap;
    Click(reset);
    EXPECT_TRUE(tap.heard.empty()) << "no secondary folder: nothing to reset";

    // Written directly, without a dialog, so that the reset has something to remove and its
    // message is the only one heard.
    Oru::dataDir2 = "/mnt/usb/";
    Click(reset);
    EXPECT_EQ(Oru::dataDir2, "");
    ASSERT_EQ(tap.heard.size(), 1u);
    EXPECT_EQ(tap.heard[0].id, ORUMSG_DATA_DIR2);
    EXPECT_EQ(tap.heard[0].payload, &Oru::dataDir2);
    EXPECT_EQ(tap.heard[0].text, "");
    EXPECT_EQ(Oru::dataDir, "/home/op/LumaroData/") << "the primary folder stays";
}

TEST_F(AppSettings, UnitsAndFormatsAreBroadcastAsTheyAreChosen)
{
    CHost host;
    Open(host);
    CLumApplicationSettings& b = host.block;
    CECombo* units = Combo(host, &EUnits::system);
    CECombo* capture = Combo(host, &b.m_captureFormat);
    CECombo* video = Combo(host, &b.m_videoFormat);
    ASSERT_NE(units, nullptr);
    ASSERT_NE(capture, nullptr);
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(Entries(units), (std::vector<std::string>{"Metric", "Imperial"}));
    EXPECT_EQ(Entries(capture), (std::vector<std::string>{"bmp", "gif", "jpg", "png"}));
    EXPECT_EQ(Entries(video), (std::vector<std::string>{"avi", "wmv"}));
    EXPECT_EQ(capture->GetSel(), "jpg");
    EXPECT_EQ(video->GetSel(), "wmv");

    CInfoTap tap;
    // The unit system is a global that may hold either value by now. Starting from 0 makes the
    // pick of entry 1 a real change.
    EUnits::system = 0;
    Pick(units, 1);
    EXPECT_EQ(EUnits::system, 1);
    ASSERT_EQ(tap.Of(ORUMSG_UNITS).size(), 1u);
    // Units travel as the address of the global, whereas the two formats below travel as strings
    // holding the chosen entry.
    EXPECT_EQ(tap.Of(ORUMSG_UNITS)[0].payload, &EUnits::system);

    Pick(capture, 3);
    ASSERT_EQ(tap.Of(ORUMSG_CAPTURE_NAME).size(), 1u);
    EXPECT_EQ(tap.Of(ORUMSG_CAPTURE_NAME)[0].text, "png");
    Pick(video, 0);
    ASSERT_EQ(tap.Of(ORUMSG_VIDEO_FORMAT).size(), 1u);
    EXPECT_EQ(tap.Of(ORUMSG_VIDEO_FORMAT)[0].text, "avi");
    EXPECT_EQ(b.m_videoFormat, "avi");
}

TEST_F(AppSettings, ResetToDefaultsIsOfferedOnlineAndPostsToItsHost)
{
    Oru::oruOnline = 0;
    {
        CHost offline;
        Open(offline);
        EXPECT_EQ(Named(offline, "Reset to Defaults", ECT_BTN), nullptr);
        EXPECT_EQ(offline.block.m_resetCtrl, nullptr);
    }
    Oru::oruOnline = 1;
    CHost host;
    Open(host);
    CECtrl* button = Named(host, "Reset to Defaults", ECT_BTN);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(host.block.m_resetCtrl, button);
    Click(button);
    // The request is posted, not sent, so it is not there when the click returns. The further pump
    // after the wait gives a second message the chance to show up before the count of one is
    // checked.
    ASSERT_TRUE(WaitFor([&] { return !host.posted.empty(); }));
    Pump();
    ASSERT_EQ(host.posted.size(), 1u);
    EXPECT_EQ(host.posted[0].first, 0u);
    EXPECT_EQ(host.posted[0].second, 0);
}

TEST_F(AppSettings, TheTaskRowsFollowTheTaskAndTheNetwork)
{
    // The online page builds only for a task with its speed-of-sound source.
    CSpdSnd sos;
    // The task refers to this object by the name SOS, so it is set up first. Being declared first,
    // it also outlives the task.
    sos.ParseOptions("Name = SOS");
    CTskLumaro task;
    task.ParseOptions("Name = Lumaro, SpdSnd = SOS");
    struct Case {
        const char* page;
        int online;
        bool checkBox;
        int autoLoggingAfter;
    } cases[] = {
        {"CLumOffline", 0, false, 0},
        {"CLumCfg", 0, false, 0},
        {"CLumCfg", 1, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.page) + (c.online ? " online" : " offline"));
        Oru::oruOnline = c.online;
        // Made by class name so that one loop serves both pages. The object stays owned by o, and
        // page is only a view of it as a window.
        std::unique_ptr<CObject> o(CRuntimeClass::CreateObject(c.page));
        auto* page = dynamic_cast<COruWnd*>(o.get());
        ASSERT_NE(page, nullptr);
        page->ParseOptions("Task = Lumaro, Fixed = 335");
        // Offline the flag goes back to 0 at every build of the block, whatever the settings held.
        for (int build = 0; build < 2; ++build) {
            // Both values are set again before each build, so the second round shows that the
            // block corrects them every time and not just once. The 7 has no entry in the combo
            // and must come back as 0.
            task.AutoLogging = 1;
            task.MeasurementMode = 7;
            page->ClearCtrls();
            page->SetupCtrls();
            EXPECT_EQ(task.AutoLogging, c.autoLoggingAfter);
            EXPECT_EQ(Bound(*page, &task.AutoLogging, ECT_CHECK) != nullptr, c.checkBox);
            EXPECT_EQ(task.MeasurementMode, 0) << "an annotation the combo does not offer";
            EXPECT_NE(Combo(*page, &task.MeasurementMode), nullptr);
        }
    }
    // Without a task the block touches none of its values and leaves their rows out.
    CHost host;
    // This host has no task, although one still exists with the name the pages used. The block
    // must not look it up by itself, so only rows such as the units remain.
    Open(host);
    EXPECT_EQ(Bound(host, &task.AutoLogging, ECT_CHECK), nullptr);
    EXPECT_EQ(Combo(host, &task.MeasurementMode), nullptr);
    EXPECT_NE(Combo(host, &EUnits::system), nullptr);
}

TEST_F(AppSettings, AVideoCaptureLocksItsResolutionAndFormatOnThePages)
{
    CSpdSnd sos;
    sos.ParseOptions("Name = SOS");
    CTskLumaro task;
    task.ParseOptions("Name = Lumaro, SpdSnd = SOS");
    for (int online : {0, 1}) {
        Oru::oruOnline = online;
        // The cast gives both branches a common type, since the two page classes convert to each
        // other in neither direction. The block is then fetched from the concrete class, and the
        // reference is valid as long as this round's page.
        std::unique_ptr<COruWnd> page(online ? static_cast<COruWnd*>(new CLumCfg) : new CLumOffline);
        page->ParseOptions("Task = Lumaro");
        CLumApplicationSettings& b = online ? static_cast<CLumCfg*>(page.get())->m_appSettings
                                            : static_cast<CLumOffline*>(page.get())->m_appSettings;
        Open(*page);
        ASSERT_NE(b.m_resCtrl, nullptr);
        ASSERT_NE(b.m_videoFormatCtrl, nullptr);
        CECtrl* capture = Combo(*page, &b.m_captureFormat);
        ASSERT_NE(capture, nullptr);
        // The payload 1 reports a running video. The null payload further down reads as 0 and
        // reports its end, which must enable both locked combos again.
        COruWnd::InfoMsg(ORUMSG_VIDEO_CAPTURE, COruWnd::IntPayload(1));
        Pump();
        EXPECT_FALSE(b.m_resCtrl->IsWindowEnabled()) << online;
        EXPECT_FALSE(b.m_videoFormatCtrl->IsWindowEnabled()) << online;
        EXPECT_TRUE(capture->IsWindowEnabled()) << "stills may change format during a video";
        COruWnd::InfoMsg(ORUMSG_VIDEO_CAPTURE, nullptr);
        Pump();
        EXPECT_TRUE(b.m_resCtrl->IsWindowEnabled()) << online;
        EXPECT_TRUE(b.m_videoFormatCtrl->IsWindowEnabled()) << online;
    }
}
