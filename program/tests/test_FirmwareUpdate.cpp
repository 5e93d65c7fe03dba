// Firmware updates of simulated heads through the popup: the flash, the reboot, cancels, faults, a silent head, a refused start, the step line, the bar and reports nobody waits for.
#include <gtest/gtest.h>

#include "core/base/Oru.h"
#include "core/base/OruMsg.h"
#include "core/controls/EBtn.h"
#include "core/tests/GuiFixture.h"
#include "platform/gui/App.h"
#include "platform/gui/Synth.h"
#include "platform/sys/tests/TempDir.h"
#include "program/firmware/LumaroFirmwareLoader.h"
#include "program/status/LumStatWnd.h"
#include "program/tests/FirmwareTestFiles.h"
#include "sequencer/acq/Kel4Seq.h"
#include "sequencer/acq/tests/Kel4NetRig.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "sonarnet/LumBytes.h"
#include "sonarnet/LumRecords.h"
#include "sonarnet/LumaroComms.h"
#include "task/framework/LumStatus.h"
#include "task/framework/Task.h"
#include "tools/lumsim/SimFlash.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

using namespace FirmwareTest;
using Kel4Net::Head;
namespace PC = LumRec::PingCfg;

namespace {

constexpr uint8_t kType = 5; // a head whose main image goes to 0x800000
constexpr uint32_t kMain = 0x800000;
constexpr int kBlock = 1024;

using FirmwareImage::Pattern;

// What the flash holds after a write of data: each byte bit-reversed, the last block padded erased.
uint32_t FlashedSum(const Bytes& data)
{
    CFlashSum sum;
    const size_t length = (data.size() + kBlock - 1) / kBlock * kBlock;
    Bytes flash = FirmwareImage::Flashed(data);
    flash.resize(length, 0xFF);
    for (uint8_t b : flash)
        sum.Add(b);
    return sum.value;
}

std::string FlashCheck(const Bytes& data)
{
    const size_t length = (data.size() + kBlock - 1) / kBlock * kBlock;
    return "flashcheck " + std::to_string(kMain) + " " + std::to_string(length) + " " +
           std::to_string(FlashedSum(data));
}

bool LibraryKnows(uint16_t id)
{
    std::vector<short> ids(size_t(std::max(LUMX_GetSonars(nullptr), 0)) + 16);
    ids.resize(size_t(LUMX_GetSonars(ids.data())));
    return std::find(ids.begin(), ids.end(), short(id)) != ids.end();
}

// Pumps the main loop until pred holds (generous: the machine may be busy).
bool PumpUntil(const std::function<bool()>& pred, int ms = 60000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        Gui::App::PumpEvents(10);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// What the popup showed when each report reached it, in the order of the reports. The spy's job is
// posted right after the popup's own, so it sees the popup as that report left it.
struct Seen {
    int code;
    std::string line1, line2;
    double progress;
};
CLumaroFirmwareLoader* s_watched = nullptr;
std::vector<Seen> s_seen;

void Spy(int code, int retry, int packet, int block, int blockCount, int extra)
{
    CLumaroFirmwareLoader::ProgressCallback(code, retry, packet, block, blockCount, extra);
    Gui::PostToMain([code] {
        if (s_watched)
            s_seen.push_back({code, s_watched->Line1(), s_watched->Line2(), s_watched->Progress()});
    });
}

class FirmwareUpdate : public ::testing::Test {
protected:
    void SetUp() override
    {
        CTask::ClearLumStatus();
        Oru::oruOnline = 0;
        m_projDir = Oru::projDir;
        Oru::projDir = m_prog.path();
        std::filesystem::create_directories(m_prog / "Data");
        WriteKey(m_machine.path());
        // The limit stays long: a file that fails must fail at once, not when the limit runs out.
        CLumaroFirmwareLoader::s_timing = {200, 300, 300000, 20000};
        s_seen.clear();
    }
    void TearDown() override
    {
        s_watched = nullptr;
        m_ldr.reset();
        m_heads.clear();
        m_seq.OnInfoMsg(ORUMSG_CLOSING, nullptr);
        CTask::ClearLumStatus();
        Oru::projDir = m_projDir;
        CLumaroFirmwareLoader::s_timing = {};
    }

    void PutImage(const std::string& name, uint16_t version, uint8_t kind, const Bytes& data)
    {
        WriteFile(m_prog / ("Data/" + name), Scramble(Image(kType, version, kind, data)));
    }
    // A head at 127.0.0.<host> of our type with its versions, up for the library.
    Head& AddHead(uint16_t id, int host, std::vector<std::string> args)
    {
        args.insert(args.end(), {"--type", std::to_string(kType), "--period", "50", "--keep", "all"});
        m_heads.push_back(std::make_unique<Head>(id, host, args));
        EXPECT_TRUE(Kel4Net::WaitForLinkUp(id)) << "head " << id;
        LUMX_SetHeadType(id, kType);
        return *m_heads.back();
    }
    CLumStatus Status(uint16_t id)
    {
        CLumStatusLock st(id, 0);
        return st ? *st : CLumStatus(id);
    }
    // The popup, made once the files are in place (it reads them), planned for the heads given.
    CLumaroFirmwareLoader& Loader(std::initializer_list<uint16_t> ids)
    {
        m_ldr = std::make_unique<CLumaroFirmwareLoader>();
        s_watched = m_ldr.get();
        LUM_SetProgressFunction(&Spy);
        m_ldr->Reset();
        for (uint16_t id : ids) {
            // The versions of the status, not the ones of a record left from before the head's first.
            EXPECT_TRUE(Kel4Net::WaitUntil([&] { return Status(id).SonarType == kType; })) << id;
            m_ldr->PlanSonar(Status(id));
        }
        EXPECT_EQ(m_ldr->PlanSize(), ids.size());
        return *m_ldr;
    }
    // Clicks a button of the popup once it is enabled.
    void Click(CEBtn* b)
    {
        ASSERT_TRUE(PumpUntil([&] { return b->IsWindowEnabled(); })) << "the button never came on";
        // The pointer travels to the button first, as a hand would: the button it leaves lets it go.
        Gui::Synth::MouseMove(b, CPoint(10, 8));
        Gui::Synth::Click(b, CPoint(10, 8));
        Gui::App::PumpEvents(10);
    }
    bool Line1Is(const std::string& text)
    {
        return PumpUntil([&] { return m_ldr->Line1() == text; });
    }
    bool Question(int id)
    {
        return Line1Is(Oru::Format("Would you like to update the firmware for sonar %d?\nFrom: %s\nTo: %s", id,
                                   FromOf(id).c_str(), ToOf(id).c_str()));
    }
    std::string FromOf(int id)
    {
        for (const FirmwarePlanEntry& e : m_ldr->Plan())
            if (e.sonarId == id)
                return e.from;
        return {};
    }
    std::string ToOf(int id)
    {
        for (const FirmwarePlanEntry& e : m_ldr->Plan())
            if (e.sonarId == id)
                return e.to;
        return {};
    }
    bool Finished()
    {
        return PumpUntil([&] { return !m_ldr->IsBusy() && !m_ldr->IsWindowVisible(); });
    }
    // The out-of-water override is set in the ping configuration the head got last.
    static bool OverrideSet(Head& head)
    {
        bool set = false;
        for (const Bytes& b : head.Received())
            if (b.size() >= size_t(PC::kSize) && b[LumRec::kType] == LumRec::kPingConfig)
                set = (LumBytes::U16(b.data(), PC::kExtMode) & PC::kExtOutOfWater) != 0;
        return set;
    }
    static bool SawOverride(Head& head)
    {
        for (const Bytes& b : head.Received())
            if (b.size() >= size_t(PC::kSize) && b[LumRec::kType] == LumRec::kPingConfig &&
                (LumBytes::U16(b.data(), PC::kExtMode) & PC::kExtOutOfWater))
                return true;
        return false;
    }
    static std::string Reboots(Head& head) { return head.Ask("reboots"); }
    static std::vector<int> Codes()
    {
        std::vector<int> out;
        for (const Seen& s : s_seen)
            out.push_back(s.code);
        return out;
    }

    TempDir m_machine, m_prog;
    ScopedEnv m_key{"LUMARO_MACHINE_CONFIG", m_machine.path().c_str()};
    std::string m_projDir;
    CKel4Seq m_seq;
    std::vector<std::unique_ptr<Head>> m_heads;
    std::unique_ptr<CLumaroFirmwareLoader> m_ldr;
};

} // namespace

// "Ok": the flash holds the image as the library writes it, the head is rebooted once after the
// pause and forgotten, and comes back with its new version, needing nothing more.
TEST_F(FirmwareUpdate, OkProgramsRebootsOnceAndTheHeadComesBack)
{
    const Bytes data = Pattern(3000, 7);
    PutImage("lum_5_main.gbf", 0x0200, 2, data);
    Head& head = AddHead(5, 2, {"--firmware", "256", "--rebootms", "1500"});
    // The status window offers the update while the head runs the old version.
    CLumStatWnd statWnd;
    statWnd.RefreshUpdateBtn();
    EXPECT_TRUE(statWnd.m_updateBtn->m_flags & ECF_SHOWN);
    CLumaroFirmwareLoader& ldr = Loader({5});
    EXPECT_EQ(ldr.Plan()[0].path1, m_prog / "Data/lum_5_main.gbf");
    EXPECT_TRUE(ldr.Plan()[0].path2.empty());

    ASSERT_TRUE(ldr.Start());
    EXPECT_TRUE(ldr.IsBusy());
    EXPECT_FALSE(ldr.Start()) << "a second start while one runs";
    ASSERT_TRUE(Question(5));
    ASSERT_TRUE(PumpUntil([&] { return ldr.IsWindowVisible(); }));
    CRect client;
    ldr.GetClientRect(&client);
    EXPECT_EQ(client.Width(), 480);
    EXPECT_EQ(client.Height(), 200);
    Click(ldr.m_okBtn);

    ASSERT_TRUE(Line1Is(Oru::Format("\nFirmware update successful for sonar %d.", 5)));
    EXPECT_EQ(ldr.Line2(), "Rebooting sonar...");
    EXPECT_TRUE(head.Cmd(FlashCheck(data)));
    EXPECT_TRUE(SawOverride(head)) << "the head was programmed without its out-of-water override";
    // Forgotten by the library while it restarts, then back once it talks again.
    bool forgotten = false;
    ASSERT_TRUE(PumpUntil([&] {
        forgotten = forgotten || !LibraryKnows(5);
        return Reboots(head) == "reboots 1 bootloader 0";
    }));
    EXPECT_TRUE(head.Cmd("firmware 512"));
    ASSERT_TRUE(PumpUntil([&] {
        forgotten = forgotten || !LibraryKnows(5);
        return ldr.m_okBtn->IsWindowEnabled();
    }));
    EXPECT_EQ(ldr.Line2(), "");
    Click(ldr.m_okBtn);
    ASSERT_TRUE(Finished());
    EXPECT_TRUE(forgotten);
    EXPECT_EQ(ldr.Line1(), "");
    EXPECT_EQ(ldr.PlanSize(), 0u);

    LUMX_UseAltSonarIPAddress(5, 127, 0, 0, 2, 255, 0, 0, 0);
    LUMX_TxToAltIPAddress(5, 1);
    ASSERT_TRUE(PumpUntil([&] { return LibraryKnows(5) && Status(5).BfVersion == 0x0200; }));
    EXPECT_FALSE(NeedsUpdate(Status(5), CLumaroFirmwareLoader::Files()));
    statWnd.RefreshUpdateBtn();
    EXPECT_FALSE(statWnd.m_updateBtn->m_flags & ECF_SHOWN) << "\"Update...\" still offered at the new version";
    EXPECT_EQ(Reboots(head), "reboots 1 bootloader 0");

    // The library's reports in order: the image read, the start, the blocks, the end.
    const std::vector<int> codes = Codes();
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.front(), 32);
    EXPECT_EQ(codes.back(), 23);
}

// The operator's way in: the status window's "Update..." opens its popup, whose own buttons answer the
// question. Ok: lumsim's flash comes to hold the image and the head is rebooted once; Cancel: lumsim
// receives no flash write at all and the head keeps running.
TEST_F(FirmwareUpdate, UpdateOnTheStatusWindowThenOkWritesTheFlashAndCancelWritesNothing)
{
    const Bytes data = Pattern(3000, 11);
    PutImage("lum_5_main.gbf", 0x0200, 2, data);
    const struct Case {
        const char* name;
        bool ok;
    } cases[] = {{"Ok", true}, {"Cancel", false}};
    int host = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_heads.clear();
        CTask::ClearLumStatus();
        Head& head = AddHead(5, host++, {"--firmware", "256", "--rebootms", "1500"});
        // The sonar task with head 5 configured, as the configuration page leaves it.
        CTskLumaro task;
        task.COruWnd::m_name = "Firmware Task";
        task.NPings = 1;
        task.ConfiguredId(1) = 5;
        CLumStatWnd statWnd;
        statWnd.SetOption("Task", "Firmware Task");
        TestGui::Show(statWnd, 900, 300);
        ASSERT_TRUE(PumpUntil([&] { return Status(5).SonarType == kType; }));
        statWnd.OnInfoMsg(ORUMSG_SONARS_CHANGED, nullptr);
        ASSERT_NO_FATAL_FAILURE(Click(statWnd.m_updateBtn));
        CLumaroFirmwareLoader& popup = *statWnd.m_loader;
        const auto line1Is = [&](const std::string& text) { return PumpUntil([&] { return popup.Line1() == text; }); };
        ASSERT_EQ(popup.PlanSize(), 1u);
        const FirmwarePlanEntry planned = popup.Plan()[0];
        EXPECT_EQ(planned.sonarId, 5);
        ASSERT_TRUE(line1Is(Oru::Format("Would you like to update the firmware for sonar 5?\nFrom: %s\nTo: %s",
                                        planned.from.c_str(), planned.to.c_str())))
            << popup.Line1();
        ASSERT_TRUE(PumpUntil([&] { return popup.IsWindowVisible(); })) << "the popup was not shown";
        ASSERT_NO_FATAL_FAILURE(Click(c.ok ? popup.m_okBtn : popup.m_cancelBtn));
        if (c.ok) {
            EXPECT_TRUE(PumpUntil([&] { return head.Cmd(FlashCheck(data)); })) << "lumsim's flash never held the image";
            ASSERT_TRUE(line1Is("\nFirmware update successful for sonar 5.")) << popup.Line1();
            ASSERT_TRUE(PumpUntil([&] { return Reboots(head) == "reboots 1 bootloader 0"; }));
            // Back with the new version, the head needs nothing more: Ok closes the popup.
            EXPECT_TRUE(head.Cmd("firmware 512"));
            ASSERT_NO_FATAL_FAILURE(Click(popup.m_okBtn));
        }
        ASSERT_TRUE(PumpUntil([&] { return !popup.IsBusy() && !popup.IsWindowVisible(); })) << popup.Line1();
        if (!c.ok) {
            EXPECT_EQ(head.Ask("flashwrites"), "flashwrites 0");
            EXPECT_EQ(Reboots(head), "reboots 0 bootloader 0");
        }
    }
}

// The bar stays empty until the library has said how many packets the image has; a step line counts
// only the files an entry has.
TEST_F(FirmwareUpdate, StepLinesAndTheBar)
{
    struct Case {
        const char* name;
        bool kind2, kind4;
        std::vector<std::string> steps;
    } cases[] = {
        {"both kinds", true, true, {"Step 1 of 2", "Step 2 of 2"}},
        {"acquisition only", false, true, {"Step 1 of 1"}},
    };
    uint16_t id = 5;
    int host = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(m_prog / "Data");
        std::filesystem::create_directories(m_prog / "Data");
        if (c.kind2)
            PutImage("lum_5_bf.gbf", 0x0200, 2, Pattern(2100, 3));
        if (c.kind4)
            PutImage("lum_5_da.gbf", 0x0300, 4, Pattern(1500, 9));
        AddHead(id, host, {"--firmware", "256", "--firmware2", "512", "--rebootms", "200"});
        s_seen.clear();
        CLumaroFirmwareLoader& ldr = Loader({id});
        ASSERT_TRUE(ldr.Start());
        ASSERT_TRUE(Question(id));
        // A report with a packet number before any packet total: nothing on the bar.
        Spy(21, 0, 2, 0, 1, 0);
        ASSERT_TRUE(PumpUntil([&] { return !s_seen.empty(); }));
        EXPECT_EQ(s_seen.back().progress, 0.0);
        EXPECT_EQ(ldr.Progress(), 0.0);
        Click(ldr.m_okBtn);
        ASSERT_TRUE(Line1Is(Oru::Format("\nFirmware update successful for sonar %d.", id)));
        Click(ldr.m_okBtn);
        ASSERT_TRUE(Finished());

        std::vector<std::string> steps;
        bool filled = false;
        for (const Seen& s : s_seen) {
            if (s.code == 20)
                steps.push_back(s.line1.substr(s.line1.rfind('\n') + 1));
            if (s.code == 32) {
                EXPECT_EQ(s.progress, 0.0) << "the bar moved before the packet total";
            }
            filled = filled || s.progress > 0;
        }
        EXPECT_EQ(steps, c.steps);
        EXPECT_TRUE(filled);
        m_ldr.reset();
        m_heads.clear();
        ++id;
        ++host;
    }
}

// "Cancel" at the question skips that head at once, without an acknowledgement, and the next is asked.
TEST_F(FirmwareUpdate, CancelAtTheQuestionSkipsTheHead)
{
    PutImage("lum_5_main.gbf", 0x0200, 2, Pattern(2048, 1));
    Head& five = AddHead(5, 2, {"--firmware", "256"});
    Head& seven = AddHead(7, 3, {"--firmware", "256"});
    CLumaroFirmwareLoader& ldr = Loader({5, 7});
    ASSERT_TRUE(ldr.Start());
    ASSERT_TRUE(Question(5));
    Click(ldr.m_cancelBtn);
    ASSERT_TRUE(Question(7));
    Click(ldr.m_cancelBtn);
    ASSERT_TRUE(Finished());
    for (Head* h : {&five, &seven}) {
        EXPECT_EQ(h->Ask("flashwrites"), "flashwrites 0");
        EXPECT_EQ(Reboots(*h), "reboots 0 bootloader 0");
        EXPECT_FALSE(SawOverride(*h));
    }
    EXPECT_TRUE(s_seen.empty());
}

// Faults while programming: none reboots the head, and each gives it back its out-of-water guard.
TEST_F(FirmwareUpdate, CancelledCorruptAndRefusedFilesLeaveTheHeadGuarded)
{
    const std::string couldNot = Oru::Format("\nFirmware could not be updated for sonar %d.", 5);
    struct Case {
        const char* name;
        const char* fault; // lumsim command before the update
        bool cancel;       // pressed once the library has started
        bool truncated;    // an image the library refuses to start on
        std::string line1, line2;
    } cases[] = {
        {"cancelled", "flashfault silent -1", true, false, Oru::Format("\nFirmware update cancelled for sonar %d.", 5),
         "Programming Aborted by User"},
        {"corrupt read-back", "flashfault corrupt 3", false, false, couldNot, "Programming Failed"},
        {"refused start", nullptr, false, true, couldNot, ""},
    };
    int host = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(m_prog / "Data");
        std::filesystem::create_directories(m_prog / "Data");
        Bytes image = Image(kType, 0x0200, 2, Pattern(2048, 5));
        if (c.truncated)
            image.resize(20);
        WriteFile(m_prog / "Data/lum_5_main.gbf", Scramble(image));
        m_heads.clear();
        CTask::ClearLumStatus();
        Head& head = AddHead(5, host++, {"--firmware", "256"});
        if (c.fault) {
            ASSERT_TRUE(head.Cmd(c.fault));
        }
        s_seen.clear();
        CLumaroFirmwareLoader& ldr = Loader({5});
        ASSERT_TRUE(ldr.Start());
        ASSERT_TRUE(Question(5));
        Click(ldr.m_okBtn);
        if (c.cancel) {
            ASSERT_TRUE(PumpUntil([&] { return ldr.Line2() == "Programming Started"; }));
            Click(ldr.m_cancelBtn);
        }
        ASSERT_TRUE(Line1Is(c.line1)) << ldr.Line1() << " | " << ldr.Line2() << " | codes "
                                      << testing::PrintToString(Codes());
        if (!c.truncated) {
            EXPECT_EQ(ldr.Line2(), c.line2);
        }
        // Acknowledged with "Ok" alone.
        EXPECT_TRUE(PumpUntil([&] { return ldr.m_okBtn->IsWindowEnabled() && !ldr.m_cancelBtn->IsWindowEnabled(); }));
        Click(ldr.m_okBtn);
        ASSERT_TRUE(Finished());
        EXPECT_EQ(Reboots(head), "reboots 0 bootloader 0");
        EXPECT_TRUE(SawOverride(head));
        EXPECT_FALSE(OverrideSet(head)) << "the head was left transmitting in air";
        if (c.cancel) {
            const std::vector<int> codes = Codes();
            EXPECT_NE(std::find(codes.begin(), codes.end(), 27), codes.end());
        }
        m_ldr.reset();
    }
}

// A head that never answers: after the limit the job is aborted and its end awaited before the next
// head is asked, so that nothing it reports later counts for the next one.
TEST_F(FirmwareUpdate, SilentHeadIsAbortedAndItsEndAwaitedBeforeTheNext)
{
    CLumaroFirmwareLoader::s_timing.programLimitMs = 1500;
    PutImage("lum_5_main.gbf", 0x0200, 2, Pattern(2048, 2));
    Head& five = AddHead(5, 2, {"--firmware", "256"});
    AddHead(7, 3, {"--firmware", "256"});
    ASSERT_TRUE(five.Cmd("flashfault silent -1"));
    CLumaroFirmwareLoader& ldr = Loader({5, 7});
    ASSERT_TRUE(ldr.Start());
    ASSERT_TRUE(Question(5));
    Click(ldr.m_okBtn);
    ASSERT_TRUE(Line1Is(Oru::Format("\nFirmware could not be updated for sonar %d.", 5)));
    // The failure line follows the library's end of the job, never precedes it.
    EXPECT_EQ(ldr.Line2(), "Programming Aborted by User");
    Click(ldr.m_okBtn);
    ASSERT_TRUE(Question(7));
    Click(ldr.m_cancelBtn);
    ASSERT_TRUE(Finished());
    EXPECT_EQ(Reboots(five), "reboots 0 bootloader 0");
    EXPECT_FALSE(OverrideSet(five));
}

// Reports that no update waits for: before any update, and one still queued when its popup goes.
TEST_F(FirmwareUpdate, ReportsWithNoUpdateRunningAreDropped)
{
    PutImage("lum_5_main.gbf", 0x0200, 2, Pattern(2048, 4));
    AddHead(5, 2, {"--firmware", "256"});
    CLumaroFirmwareLoader& ldr = Loader({5});
    const int handled = CLumaroFirmwareLoader::HandledReports();
    std::thread([] { CLumaroFirmwareLoader::ProgressCallback(23, 0, 0, 0, 1, 0); }).join();
    Gui::App::PumpEvents(50);
    EXPECT_EQ(CLumaroFirmwareLoader::HandledReports(), handled);
    EXPECT_EQ(ldr.Line2(), "");

    ASSERT_TRUE(ldr.Start());
    ASSERT_TRUE(Question(5));
    std::thread([] { CLumaroFirmwareLoader::ProgressCallback(23, 0, 0, 0, 1, 0); }).join();
    s_watched = nullptr;
    m_ldr.reset(); // its update ends with it
    Gui::App::PumpEvents(50);
    EXPECT_EQ(CLumaroFirmwareLoader::HandledReports(), handled);
}
