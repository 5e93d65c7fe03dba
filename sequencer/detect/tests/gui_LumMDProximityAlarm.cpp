// The proximity alarm port on a pseudo-terminal pair: its sentence, the RTS pulse, dropped alarms, the lamp's states, a port held by another, and the engine that owns it.
#include "sequencer/detect/LumMDProximityAlarm.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "comms/ports/SPort.h"
#include "core/controls/EBtn.h"
#include "core/settings/ESet.h"
#include "core/tests/ReportTap.h"
#include "platform/gui/App.h"
#include "platform/sys/tests/SerialFixtures.h"
#include "platform/sys/tests/TempDir.h"
#include "sequencer/detect/tests/EngineRig.h"
#include "sequencer/rx/Kel4ReportCodes.h"

namespace {

using Clock = std::chrono::steady_clock;
using Alarm = CLumMDProximityCommPortAlarm;

// 2018-01-11 12:17:14 UTC.
double FixedClock()
{
    return 1515673034.0;
}
constexpr char kSentenceAt20180111121714[] = "%AL0120180111121714010000"
                                             "07\r\n";

// A COM number of the test's own, mapped onto a device for the test's life.
constexpr int kCom = 77;
class ComMapping {
public:
    explicit ComMapping(const std::string& path) { CSerial::SetPortPath(kCom, path); }
    ~ComMapping() { CSerial::SetPortPath(kCom, ""); }
    ComMapping(const ComMapping&) = delete;
    ComMapping& operator=(const ComMapping&) = delete;
};

// Latched lines that note each RTS change (when, and whether the far end had been sent anything by then).
// While the gate is shut a clearing waits in the worker, so the pulse is held running as long as a
// test needs.
class PulseLines : public SerialTest::LatchedLines {
public:
    struct Change_ {
        bool raise;
        Clock::time_point at;
        bool sentBefore;
    };
    static constexpr int kSentWaitMs = 200;
    explicit PulseLines(int master) : m_master(master) {}

    uint32_t Get(int fd, uint32_t& lines) override
    {
        std::lock_guard<std::mutex> l(m_lock);
        return LatchedLines::Get(fd, lines);
    }
    uint32_t Change(int fd, uint32_t lines, bool raise) override
    {
        std::unique_lock<std::mutex> l(m_lock);
        if (lines & kRts) {
            if (!raise)
                m_cv.wait(l, [this] { return m_gateOpen; });
            // The pseudo-terminal hands bytes over a moment after they were written: a sentence written
            // before a raise shows up within this wait.
            pollfd p{m_master, POLLIN, 0};
            const bool sent = raise && ::poll(&p, 1, kSentWaitMs) > 0;
            changes.push_back({raise, Clock::now(), sent});
            m_cv.notify_all();
        }
        return LatchedLines::Change(fd, lines, raise);
    }
    void SetGate(bool open)
    {
        std::lock_guard<std::mutex> l(m_lock);
        m_gateOpen = open;
        m_cv.notify_all();
    }
    // Waits (generously) until count RTS changes were seen; a copy of them.
    std::vector<Change_> WaitChanges(size_t count)
    {
        std::unique_lock<std::mutex> l(m_lock);
        m_cv.wait_for(l, std::chrono::seconds(20), [&] { return changes.size() >= count; });
        return changes;
    }
    bool RtsHigh()
    {
        std::lock_guard<std::mutex> l(m_lock);
        return (state & kRts) != 0;
    }

private:
    std::vector<Change_> changes;
    int m_master;
    std::mutex m_lock;
    std::condition_variable m_cv;
    bool m_gateOpen = true;
};

// Runs the main thread's queue until done holds or a generous time passed.
bool PumpUntil(const std::function<bool()>& done)
{
    const auto end = Clock::now() + std::chrono::seconds(20);
    while (!done() && Clock::now() < end)
        Gui::App::WaitEvents(10);
    return done();
}

using SerialTest::OpenWatch;

// An alarm on a pseudo-terminal mapped to COM 77, with a lamp bound to its value, its lines recorded and
// the engine's clock pinned.
struct AlarmRig {
    AlarmRig() : com(pty.path), lines(std::make_shared<PulseLines>(pty.master))
    {
        prevClock = CLumMD::SetPcClock(&FixedClock);
        lamp.Init(&alarm.PA_LED);
        alarm.m_pLed = &lamp;
        alarm.Port().SetModemLineDriver(lines);
        alarm.PA_CommID = kCom;
    }
    ~AlarmRig() { CLumMD::SetPcClock(prevClock); }
    AlarmRig(const AlarmRig&) = delete;
    AlarmRig& operator=(const AlarmRig&) = delete;

    void Enable()
    {
        alarm.PA_Enabled = 1;
        alarm.ApplyEnable();
    }

    ScopedZone zone{"UTC"};
    SerialTest::Pty pty;
    ComMapping com;
    std::shared_ptr<PulseLines> lines;
    CLumMD::PcClock prevClock = nullptr;
    CELed lamp;
    Alarm alarm;
};

std::string Sent(const Alarm& alarm)
{
    return std::string(reinterpret_cast<const char*>(alarm.m_sentence), Alarm::kSentenceBytes);
}

TEST(ProximityAlarmPort, OneAlarmIsTheSentenceInsideAnRtsPulse)
{
    AlarmRig rig;
    ASSERT_FALSE(rig.pty.path.empty());
    rig.Enable();
    EXPECT_EQ(rig.alarm.PA_LED, Alarm::kActive);
    EXPECT_EQ(rig.lamp.m_tip, "Proximity Alarm Active");

    rig.lines->SetGate(false);
    rig.alarm.RaiseAlarm();
    // While the pulse is held: the line is up, the sentence is out and the lamp says so.
    EXPECT_TRUE(rig.lines->RtsHigh());
    EXPECT_EQ(rig.pty.Read(Alarm::kSentenceBytes), kSentenceAt20180111121714);
    EXPECT_EQ(Sent(rig.alarm), kSentenceAt20180111121714);
    EXPECT_EQ(rig.alarm.PA_LED, Alarm::kSending);
    EXPECT_EQ(rig.alarm.StatusText(), "Proximity Alarm Sending");
    EXPECT_EQ(rig.lamp.m_tip, "Proximity Alarm Sending");

    rig.lines->SetGate(true);
    const auto changes = rig.lines->WaitChanges(2);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_TRUE(changes[0].raise);
    EXPECT_FALSE(changes[0].sentBefore) << "RTS goes up before the sentence is written";
    EXPECT_FALSE(changes[1].raise);
    EXPECT_GE(changes[1].at - changes[0].at, std::chrono::milliseconds(Alarm::kPulseMs));
    EXPECT_FALSE(rig.lines->RtsHigh());
    // The worker hands the lamp back to the main thread.
    EXPECT_TRUE(PumpUntil([&] { return rig.alarm.PA_LED == Alarm::kActive; }));
    EXPECT_EQ(rig.lamp.m_tip, "Proximity Alarm Active");
}

TEST(ProximityAlarmPort, AnAlarmDuringThePulseIsDroppedAndTheNextOneAfterItSent)
{
    AlarmRig rig;
    rig.Enable();
    rig.lines->SetGate(false);
    rig.alarm.RaiseAlarm();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    rig.alarm.RaiseAlarm();
    EXPECT_EQ(rig.pty.ReadAll(), kSentenceAt20180111121714);
    rig.lines->SetGate(true);
    ASSERT_EQ(rig.lines->WaitChanges(2).size(), 2u);
    EXPECT_TRUE(PumpUntil([&] { return rig.alarm.PA_LED == Alarm::kActive; }));

    rig.alarm.RaiseAlarm();
    EXPECT_EQ(rig.pty.Read(Alarm::kSentenceBytes), kSentenceAt20180111121714);
    const auto changes = rig.lines->WaitChanges(4);
    ASSERT_EQ(changes.size(), 4u);
    EXPECT_TRUE(changes[2].raise);
    EXPECT_FALSE(changes[3].raise);
}

TEST(ProximityAlarmPort, ADisabledAlarmNeverOpensOrProbesItsDevice)
{
    AlarmRig rig;
    OpenWatch watch(rig.pty.path);
    ASSERT_TRUE(watch.Valid());
    watch.Opened();

    CESet set(0);
    CESetObj* obj = set.AddCol("Windows")->AddObj("MD", "CLumMD");
    for (const auto& [key, value] : std::vector<std::pair<const char*, std::string>>{
             {"PA_Enabled", "0"}, {"PA_LED", "1"}, {"PA_CommID", std::to_string(kCom)}, {"PA_BaudRate", "9600"}})
        obj->AddTail(new CESetItm(key, value));
    rig.alarm.Settings(*obj);
    rig.alarm.ApplyEnable();
    rig.alarm.ReopenPort();
    rig.alarm.RaiseAlarm();
    EXPECT_FALSE(watch.Opened());
    EXPECT_EQ(rig.pty.ReadAll(), "");
    EXPECT_EQ(rig.alarm.PA_LED, Alarm::kInactive);
    EXPECT_EQ(rig.lamp.m_tip, "Proximity Alarm Inactive");
    EXPECT_EQ(rig.alarm.PA_BaudRate, 9600);

    // The watch sees our opens: switching on opens the port.
    rig.Enable();
    EXPECT_TRUE(watch.Opened());
    EXPECT_EQ(rig.alarm.PA_LED, Alarm::kActive);
}

// Modem lines that refuse every change while refuse holds an error, as a device without an RTS line does.
struct RefusingLines : SerialTest::LatchedLines {
    uint32_t Change(int fd, uint32_t lines, bool raise) override
    {
        const uint32_t e = refuse.load();
        return e != CSerial::kSuccess ? e : LatchedLines::Change(fd, lines, raise);
    }
    std::atomic<uint32_t> refuse{CSerial::kErrNotSupported};
};

// A safety output that fails is said, in words, once a spell, and cleared by the next alarm that goes out
// whole: RTS refused by the line (the sentence still goes), then the far end gone, so no sentence goes.
TEST(ProximityAlarmPort, AFailedOutputIsSaidOnceASpellAndClearedWhenAnAlarmGoesOutWhole)
{
    TestReport::ReportTap reports;
    AlarmRig rig;
    auto refusing = std::make_shared<RefusingLines>();
    rig.alarm.Port().SetModemLineDriver(refusing);
    rig.Enable();
    auto said = [&] { return reports.Alarms(Kel4Alarm::kProximityOutput); };
    auto raise = [&] {
        rig.alarm.RaiseAlarm();
        // The pulse ends, and with it whatever the worker had to say, before the next alarm.
        EXPECT_TRUE(PumpUntil([&] { return rig.alarm.PA_LED != Alarm::kSending; }));
    };
    for (int i = 0; i < 3; ++i) {
        raise();
        EXPECT_EQ(rig.pty.Read(Alarm::kSentenceBytes), kSentenceAt20180111121714);
    }
    ASSERT_EQ(said().size(), 1u);
    EXPECT_EQ(said()[0].state, AlarmState::kSoundOnce);
    EXPECT_EQ(said()[0].text,
              "Proximity Alarm on COM77 not given: RTS was not raised, so a lamp or sounder on it shows nothing: " +
                  LineErrorText(CSerial::kErrNotSupported));

    refusing->refuse.store(CSerial::kSuccess);
    raise();
    ASSERT_EQ(said().size(), 2u);
    EXPECT_EQ(said()[1].state, AlarmState::kClear);

    ::close(rig.pty.master);
    rig.pty.master = -1;
    for (int i = 0; i < 2; ++i)
        raise();
    ASSERT_EQ(said().size(), 3u);
    EXPECT_EQ(said()[2].text.rfind("Proximity Alarm on COM77 not given: the alarm sentence was not sent: ", 0), 0u)
        << said()[2].text;
}

// What the lamp says with the alarm switched on, for each state of its port.
TEST(ProximityAlarmPort, TheLampTellsWhyTheAlarmIsInactive)
{
    struct Case {
        const char* what;
        std::function<void(AlarmRig&, std::unique_ptr<CSerial>&)> setUp;
        int state;
        const char* text;
    };
    const Case cases[] = {
        {"port off", [](AlarmRig& r, auto&) { r.alarm.PA_CommID = 0; }, Alarm::kInactive, "Proximity Alarm Inactive"},
        {"no such device", [](AlarmRig&, auto&) { CSerial::SetPortPath(kCom, "/nonexistent/ttyX"); }, Alarm::kInactive,
         "Proximity Alarm Inactive"},
        {"held by another",
         [](AlarmRig& r, auto& other) {
             other = std::make_unique<CSerial>();
             ASSERT_EQ(other->Open(r.pty.path), CSerial::kSuccess);
         },
         Alarm::kInactive, "Proximity Alarm Inactive \nComm Port Unavailable"},
        {"bad baud rate", [](AlarmRig& r, auto&) { r.alarm.PA_BaudRate = 0; }, Alarm::kInactive,
         "Proximity Alarm Inactive"},
        {"free", [](AlarmRig&, auto&) {}, Alarm::kActive, "Proximity Alarm Active"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AlarmRig rig;
        std::unique_ptr<CSerial> other;
        c.setUp(rig, other);
        rig.Enable();
        EXPECT_EQ(rig.alarm.PA_LED, c.state);
        EXPECT_EQ(rig.lamp.m_tip, c.text);
        EXPECT_EQ(rig.alarm.StatusText(), c.text);
        rig.alarm.RaiseAlarm();
        EXPECT_EQ(rig.pty.ReadAll().size(), c.state == Alarm::kActive ? Alarm::kSentenceBytes : 0u);
        PumpUntil([&] { return rig.alarm.PA_LED != Alarm::kSending; });
    }
}

TEST(ProximityAlarmPort, APortFreedByItsHolderIsTakenOnReopenAndSwitchingOffForgetsTheRefusal)
{
    AlarmRig rig;
    auto other = std::make_unique<CSerial>();
    ASSERT_EQ(other->Open(rig.pty.path), CSerial::kSuccess);
    rig.Enable();
    EXPECT_FALSE(rig.alarm.IsPortFree());
    EXPECT_EQ(rig.lamp.m_tip, "Proximity Alarm Inactive \nComm Port Unavailable");

    other.reset();
    rig.alarm.ReopenPort();
    EXPECT_TRUE(rig.alarm.IsPortFree());
    EXPECT_EQ(rig.alarm.PA_LED, Alarm::kActive);

    // Switching off lets the device go and forgets the refusal.
    rig.alarm.PA_Enabled = 0;
    rig.alarm.ApplyEnable();
    EXPECT_EQ(rig.lamp.m_tip, "Proximity Alarm Inactive");
    CSerial after;
    EXPECT_EQ(after.Open(rig.pty.path), CSerial::kSuccess);
}

TEST(ProximityAlarmPort, AChangedRateReopensOnlyAnEnabledPort)
{
    AlarmRig rig;
    OpenWatch watch(rig.pty.path);
    rig.alarm.PA_BaudRate = 19200;
    rig.alarm.ReopenPort();
    EXPECT_FALSE(watch.Opened());

    rig.Enable();
    EXPECT_TRUE(watch.Opened());
    EXPECT_EQ(rig.alarm.Port().GetBaudRate(), 19200);
    rig.alarm.PA_BaudRate = 4800;
    rig.alarm.ReopenPort();
    EXPECT_TRUE(watch.Opened());
    EXPECT_EQ(rig.alarm.Port().GetBaudRate(), 4800);
    EXPECT_EQ(rig.alarm.Port().GetDataBits(), 8);
    EXPECT_EQ(rig.alarm.Port().GetParity(), CSerial::kNoParity);
    EXPECT_EQ(rig.alarm.Port().GetStopBits(), CSerial::kOneStopBit);
    EXPECT_EQ(rig.alarm.Port().GetHandshake(), CSerial::kHandshakeOff);
}

TEST(ProximityAlarmPort, TheSentenceFollowsTheLocalClock)
{
    AlarmRig rig;
    ScopedZone zone("Australia/Sydney"); // UTC+11 in January
    rig.Enable();
    rig.alarm.RaiseAlarm();
    const std::string sent = rig.pty.Read(Alarm::kSentenceBytes);
    EXPECT_EQ(sent.substr(0, 25), "%AL0120180111231714010000");
    ASSERT_EQ(sent.size(), Alarm::kSentenceBytes);
    uint8_t sum = 0;
    for (size_t i = 1; i < 25; ++i)
        sum ^= uint8_t(sent[i]);
    char tail[8];
    std::snprintf(tail, sizeof tail, "%02x\r\n", sum);
    EXPECT_EQ(sent.substr(25), tail);
    rig.lines->WaitChanges(2);
    PumpUntil([&] { return rig.alarm.PA_LED == Alarm::kActive; });
}

// ---- the engine that owns it ----

size_t IndexOf(const Items& items, const std::string& key)
{
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].first == key)
            return i;
    return items.size();
}

TEST(ProximityAlarmEngine, TheTasksAlarmOptionMakesOneAlarmObject)
{
    EngineRig plain;
    ASSERT_TRUE(plain.md);
    EXPECT_FALSE(plain.md->m_pProxAlarm);
    EXPECT_EQ(IndexOf(Store(*plain.md), "PA_Enabled"), Store(*plain.md).size());

    EngineRig rig;
    rig.task.OuterInhibit = 1;
    rig.task.SetOption("MD", "LumMD");
    ASSERT_TRUE(rig.md->m_pProxAlarm);
    Alarm* first = rig.md->m_pProxAlarm.get();
    rig.task.SetOption("MD", "LumMD");
    EXPECT_EQ(rig.md->m_pProxAlarm.get(), first);
}

TEST(ProximityAlarmEngine, ItsKeysSitBetweenTheReportingAndTrackerKeysAndComeBack)
{
    EngineRig rig;
    rig.md->InitProximityAlarm();
    Alarm& a = *rig.md->m_pProxAlarm;
    a.PA_CommID = 5;
    a.PA_BaudRate = 115200;
    const Items items = Store(*rig.md);
    const size_t at = IndexOf(items, "PA_Enabled");
    ASSERT_LT(at + 3, items.size());
    EXPECT_GT(at, IndexOf(items, "JSONHealthCheckFrequency"));
    EXPECT_EQ(items[at + 1].first, "PA_LED");
    EXPECT_EQ(items[at + 2], (std::pair<std::string, std::string>{"PA_CommID", "5"}));
    EXPECT_EQ(items[at + 3], (std::pair<std::string, std::string>{"PA_BaudRate", "115200"}));
    EXPECT_EQ(items[at + 4].first, "SB_Enabled");

    CLumMD other;
    other.InitProximityAlarm();
    CESet set(0);
    CESetObj* obj = set.AddCol("Windows")->AddObj(other.m_name, "CLumMD");
    for (const auto& [k, v] : items)
        obj->AddTail(new CESetItm(k, v));
    other.Settings(*obj);
    EXPECT_EQ(other.m_pProxAlarm->PA_CommID, 5);
    EXPECT_EQ(other.m_pProxAlarm->PA_BaudRate, 115200);
    EXPECT_EQ(other.m_pProxAlarm->PA_Enabled, 0);
}

TEST(ProximityAlarmEngine, LoadedSettingsThatEnableTheAlarmOpenItsPort)
{
    AlarmRig port; // the pseudo-terminal and its COM number; its own alarm stays off
    CLumMD md;
    md.InitProximityAlarm();
    CESet set(0);
    CESetObj* obj = set.AddCol("Windows")->AddObj(md.m_name, "CLumMD");
    for (const auto& [k, v] : Items{{"PA_Enabled", "1"}, {"PA_CommID", std::to_string(kCom)}, {"PA_BaudRate", "9600"}})
        obj->AddTail(new CESetItm(k, v));
    md.Settings(*obj);
    EXPECT_EQ(md.m_pProxAlarm->PA_LED, Alarm::kActive);
    EXPECT_EQ(md.m_pProxAlarm->Port().GetBaudRate(), 9600);
}

TEST(ProximityAlarmEngine, AnEngineGoingDuringAPulseJoinsItsWorker)
{
    AlarmRig port;
    auto md = std::make_unique<CLumMD>();
    md->InitProximityAlarm();
    Alarm& a = *md->m_pProxAlarm;
    a.Port().SetModemLineDriver(port.lines);
    a.PA_CommID = kCom;
    a.PA_Enabled = 1;
    a.ApplyEnable();
    a.RaiseAlarm();
    EXPECT_EQ(port.pty.Read(Alarm::kSentenceBytes), kSentenceAt20180111121714);
    md.reset();
    // The pulse ended before the object went, and its lamp job finds nothing to touch.
    const auto changes = port.lines->WaitChanges(2);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_FALSE(changes[1].raise);
    Gui::App::PumpEvents(50);
}

TEST(ProximityAlarmEngine, AFlagLeftFromAnEarlierImageDoesNotPulseWhileDetectionIsOff)
{
    AlarmRig port;
    EngineRig rig;
    rig.md->InitProximityAlarm();
    Alarm& a = *rig.md->m_pProxAlarm;
    a.Port().SetModemLineDriver(port.lines);
    a.PA_CommID = kCom;
    a.PA_Enabled = 1;
    a.ApplyEnable();
    rig.md->MD_Enable = 0;
    rig.md->m_bProxAlarm = 1;
    rig.Feed(0);
    rig.Feed(1);
    EXPECT_EQ(port.pty.ReadAll(), "");
    EXPECT_TRUE(port.lines->WaitChanges(0).empty());
}

} // namespace
