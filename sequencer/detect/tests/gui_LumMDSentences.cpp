// Tests of the engine's target and status sentences (formats, local times, checksums, which targets are reported, where each sentence goes, sentences that do not fit) on a real sonar task, with a serial port, gpsdecode and the UDP controller as receivers.
#include "sequencer/detect/LumMD.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <iterator>
#include <limits>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "comms/decoders/CommsRegistry.h"
#include "comms/decoders/Decode.h"
#include "comms/udp/FramedSerialPacket.h"
#include "comms/udp/UDPController.h"
#include "comms/udp/UDPLink.h"
#include "comms/windows/SComm.h"
#include "core/base/OruMsg.h"
#include "core/controls/ECheck.h"
#include "core/tests/ReportTap.h"
#include "platform/sys/Clock.h"
#include "platform/sys/SerialPort.h"
#include "platform/sys/UdpSocket.h"
#include "platform/sys/tests/Command.h"
#include "platform/sys/tests/SerialFixtures.h"
#include "platform/sys/tests/TempDir.h"
#include "sequencer/detect/tests/EngineRig.h"
#include "sequencer/rx/Kel4ReportCodes.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "sequencer/targets/LumTgt.h"
#include "task/framework/tests/TrackingFlag.h"

namespace {
// The program names its sonar task so; the windows find it through their "Task" option.
constexpr const char* kSonarTaskName = "Lumaro";

// 10:15:00 on 1 February 2024 (UTC), in seconds since 1980.
constexpr double kFeb2024 = 1391249700.0;
constexpr uint32_t kId = 1015000001;

CLumTgtPtr Target(uint32_t id, double range, double bearing, uint32_t type, int life)
{
    auto t = std::make_shared<CLumTgt>(10, 10);
    t->m_nID = id;
    t->m_dFrontRange = range;
    t->m_dFrontBrg = bearing;
    t->m_nType = type;
    t->m_iLife = life;
    return t;
}

std::vector<std::string> Texts(const std::list<std::string>& list)
{
    return {list.begin(), list.end()};
}

std::vector<std::string> TargetSentences(const CTskLumaro& task)
{
    return Texts(task.m_outbox.Texts(ETaskOutput::kTargetSentences));
}

// The status sentence the task holds for the serial ports; empty for none.
std::string StatusSentence(const CTskLumaro& task)
{
    const std::list<std::string> status = task.m_outbox.Texts(ETaskOutput::kStatusSentence);
    return status.empty() ? std::string() : status.front();
}

// The texts the engine posted for the UDP controller, taken as the controller takes them.
std::vector<std::string> TakeUdpTexts(CTskLumaro& task)
{
    const std::deque<std::string> taken = task.m_outbox.TakeUdp();
    return {taken.begin(), taken.end()};
}

// The engine of a live sonar at 10:15:00 on 1 February 2024, the PC in UTC, in the segmenting mode with the
// default persistence (4 images).
struct SentenceRig {
    SentenceRig()
    {
        md.m_dTime_MD = kFeb2024;
        md.m_online = 1;
        md.MD_TrackingMode = 2;
        md.OnTrackingModeChange();
    }
    CTskLumaro& Task() { return rig.task; }
    // The task's target sentences, taken as a serial port takes them.
    std::vector<std::string> TakeTargets()
    {
        std::vector<std::string> out = TargetSentences(rig.task);
        rig.task.m_outbox.Clear(ETaskOutput::kTargetSentences);
        return out;
    }

    ScopedZone zone{"UTC"};
    EngineRig rig;
    CLumMD& md = *rig.md;
};

// ---- formats, fields and checksum ----

TEST(LumMDSentences, EachFormatAsTheReceiversReadIt)
{
    SentenceRig s;
    s.md.m_tgtList = {Target(kId, 12.5, -3.25, TGT_PROBABLE, 4)};
    s.md.CreateTargetListForOutput();
    EXPECT_EQ(s.TakeTargets(),
              std::vector<std::string>{"$PQVXTAR, 01022024, 101500, 1015000001, 12.50, -3.250000, *51\r\n"});

    s.md.m_bEwAlarm = 0;
    s.md.CreateBasicOutputStatusMessage();
    EXPECT_EQ(StatusSentence(s.Task()), "$PQVXSTA,0,1,01022024,101500,*66\r\n");

    // The turbine status replaces the basic one and joins no target list.
    s.md.m_bEwAlarm = 1;
    s.md.m_bProxAlarm = 0;
    s.md.CreateTELOutputStatusMessage();
    EXPECT_EQ(StatusSentence(s.Task()), "$PQVXDFS, 1, 0, 1, 01022024, 101500, *6c\r\n");
    EXPECT_TRUE(TargetSentences(s.Task()).empty());

    // With the pipe gate drawn the basic status carries the pipe's gate state instead of the early warning.
    s.Task().m_pipeDrawn = 1;
    s.md.m_iPipeGateState = 5;
    s.md.CreateBasicOutputStatusMessage();
    EXPECT_EQ(StatusSentence(s.Task()).substr(0, 30), "$PQVXSTA,5,1,01022024,101500,*");
    EXPECT_TRUE(CommsText::ChecksumHolds(StatusSentence(s.Task())));

    // Ids are unsigned 32-bit numbers whatever their size; ranges and bearings pass through single precision.
    s.md.m_tgtList = {Target(4294967295u, 0.1, 1.0 / 3.0, TGT_PROBABLE, 4)};
    s.md.CreateTargetListForOutput();
    const std::vector<std::string> big = s.TakeTargets();
    ASSERT_EQ(big.size(), 1u);
    EXPECT_EQ(big[0].substr(0, big[0].find('*') + 1), "$PQVXTAR, 01022024, 101500, 4294967295, 0.10, 0.333333, *");
    EXPECT_TRUE(CommsText::ChecksumHolds(big[0]));
}

TEST(LumMDSentences, DateAndTimeAreThePcsLocalTimeOfTheImage)
{
    const struct {
        const char* zone;
        double time;
        const char* date;
        const char* clock;
    } cases[] = {
        {"UTC", kFeb2024, "01022024", "101500"},
        {"UTC", 0.0, "01011980", "000000"},
        {"UTC", 0.999, "01011980", "000000"},                 // whole seconds, never rounded up
        {"Australia/Sydney", kFeb2024, "01022024", "211500"}, // summer time there
        {"America/New_York", 0.0, "31121979", "190000"},
        // A damaged replay's time of three million years reads as the zero time, and stays eight digits.
        {"UTC", 1e14, "00011900", "000000"},
    };
    EngineRig rig;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.time));
        ScopedZone zone(c.zone);
        rig.md->m_dTime_MD = c.time;
        char date[CLumMD::kTimeFieldSize] = "x", clock[CLumMD::kTimeFieldSize] = "x";
        rig.md->CreateTimeAndDateMsg(clock, date);
        EXPECT_STREQ(date, c.date);
        EXPECT_STREQ(clock, c.clock);
    }
}

TEST(LumMDSentences, TheChecksumIsAppendedOnlyWhenItFits)
{
    const std::string fits(94, 'a'); // with "*hh\r\n" 99 bytes and the zero: the whole buffer
    const struct {
        std::string body;
        bool appended;
        std::string expected;
    } cases[] = {
        {"$PQVXSTA,0,1,01022024,101500,", true, "$PQVXSTA,0,1,01022024,101500,*66\r\n"},
        {"$", true, "$*00\r\n"},
        {"$A", true, "$A*41\r\n"}, // two hex digits, lower case
        {"$" + fits.substr(1), true, ""},
        {"$" + fits, false, "$" + fits},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body.size());
        char buffer[CLumMD::kSentenceSize + 8];
        std::fill(std::begin(buffer), std::end(buffer), '#');
        std::copy(c.body.begin(), c.body.end(), buffer);
        buffer[c.body.size()] = '\0';
        ASSERT_EQ(CLumMD::EvaluateChecksumAndAppend(buffer), c.appended);
        const std::string out(buffer);
        if (!c.expected.empty()) {
            EXPECT_EQ(out, c.expected);
        }
        if (c.appended) {
            EXPECT_EQ(out.size(), c.body.size() + 5);
            EXPECT_TRUE(CommsText::ChecksumHolds(out));
            EXPECT_EQ(out.substr(out.size() - 2), "\r\n");
        }
        EXPECT_LT(out.size(), CLumMD::kSentenceSize);
        // Nothing is written past the buffer.
        for (size_t i = CLumMD::kSentenceSize; i < sizeof buffer; ++i)
            EXPECT_EQ(buffer[i], '#') << i;
    }
}

// ---- what is reported, and how ----

TEST(LumMDSentences, ProbableTargetsSeenLatelyAreReportedUnlessTheOperatorFollowsTargets)
{
    // Persistence 4: a life of 3 or more means the target was matched in this image or the one before.
    const struct {
        uint32_t type;
        int life;
        uint8_t click;
        int pipe;
        bool reported;
    } cases[] = {
        {TGT_PROBABLE, 4, 0, 0, true},   {TGT_PROBABLE, 3, 0, 0, true}, {TGT_PROBABLE, 2, 0, 0, false},
        {TGT_PROBABLE, 2, 1, 0, true},   {TGT_PROBABLE, 1, 0, 1, true}, {TGT_POSSIBLE, 4, 0, 0, false},
        {TGT_POTENTIAL, 4, 0, 0, false}, {TGT_POSSIBLE, 1, 1, 0, true}, {TGT_LARGE, 4, 0, 1, true},
        {TGT_NONE, 4, 0, 0, false},
    };
    SentenceRig s;
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "type " << c.type << " life " << c.life << " click " << int(c.click) << " pipe " << c.pipe);
        SetTrackingFlag(*s.md.m_pTask, &TrackingFlags::clickTrack, c.click);
        SetTrackingFlag(*s.md.m_pTask, &TrackingFlags::pipeTracking, c.pipe);
        s.md.m_tgtList = {Target(kId, 12.5, -3.25, c.type, c.life)};
        s.md.CreateTargetListForOutput();
        EXPECT_EQ(s.TakeTargets().size(), c.reported ? 1u : 0u);
    }

    // In list order, one sentence each.
    SetTrackingFlag(*s.md.m_pTask, &TrackingFlags::clickTrack, false);
    SetTrackingFlag(*s.md.m_pTask, &TrackingFlags::pipeTracking, false);
    s.md.m_tgtList = {Target(1015000003, 4.0, 0.0, TGT_PROBABLE, 4), Target(1015000004, 5.0, 0.0, TGT_SMALL, 4),
                      Target(1015000001, 6.0, 0.0, TGT_PROBABLE, 3)};
    s.md.CreateTargetListForOutput();
    const std::vector<std::string> sent = s.TakeTargets();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_NE(sent[0].find(" 1015000003, 4.00, "), std::string::npos);
    EXPECT_NE(sent[1].find(" 1015000001, 6.00, "), std::string::npos);
}

TEST(LumMDSentences, TheViewsMirrorsTurnRangeAndBearing)
{
    const struct {
        int inverted, rotated;
        const char* fields;
    } cases[] = {
        {0, 0, " 12.50, -3.250000, *"},
        {1, 0, " 12.50, 3.250000, *"},
        {0, 1, " -12.50, -3.250000, *"},
        {1, 1, " -12.50, 3.250000, *"},
    };
    SentenceRig s;
    s.md.m_tgtList = {Target(kId, 12.5, -3.25, TGT_PROBABLE, 4)};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.inverted << c.rotated);
        s.Task().m_inverted = c.inverted;
        s.Task().m_inverted2 = c.rotated;
        s.md.CreateTargetListForOutput();
        const std::vector<std::string> sent = s.TakeTargets();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_NE(sent[0].find(std::string(" 1015000001,") + c.fields), std::string::npos) << sent[0];
        EXPECT_TRUE(CommsText::ChecksumHolds(sent[0]));
    }
    // The engine's own record keeps the target as measured.
    EXPECT_EQ(s.md.m_tgtList.front()->m_dFrontRange, 12.5);
}

TEST(LumMDSentences, UdpCopiesFollowTheTasksSwitchesAndTheTrackerKit)
{
    const struct {
        int targets, status, sbEnabled;
        size_t targetCopies, statusCopies;
    } cases[] = {
        {0, 0, 0, 0, 0},
        {1, 0, 0, 1, 0},
        {0, 1, 0, 0, 1},
        {1, 1, 0, 1, 1},
        // The tracker kit keeps the status off UDP, whatever the box says; the status is still stored.
        {1, 1, 1, 1, 0},
        {0, 1, 1, 0, 0},
    };
    SentenceRig s;
    s.md.m_tgtList = {Target(kId, 12.5, -3.25, TGT_PROBABLE, 4)};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.targets << c.status << c.sbEnabled);
        s.rig.rec.Clear();
        s.Task().m_outbox.m_bUdpSendTargets = c.targets;
        s.Task().m_outbox.m_bUdpSendStatus = c.status;
        s.md.SB_Enabled = c.sbEnabled;
        s.Task().m_outbox.Clear(ETaskOutput::kStatusSentence);
        s.md.CreateTargetListForOutput();
        s.md.CreateBasicOutputStatusMessage();
        s.md.CreateTELOutputStatusMessage(); // never leaves over UDP
        const std::vector<std::string> target = s.TakeTargets();
        ASSERT_EQ(target.size(), 1u);
        EXPECT_EQ(StatusSentence(s.Task()).substr(0, 9), "$PQVXDFS,");
        std::vector<std::string> expected;
        if (c.targetCopies)
            expected.push_back(target[0]);
        if (c.statusCopies)
            expected.push_back("$PQVXSTA,0,1,01022024,101500,*66\r\n");
        EXPECT_EQ(TakeUdpTexts(s.Task()), expected);
    }
}

// ---- sentences that do not fit ----

std::vector<std::string> DropReports(const TestReport::ReportTap& reports)
{
    std::vector<std::string> out;
    for (const Oru::Report& r : reports.Alarms(Kel4Alarm::kGeneral))
        if (r.text.find("sentence not sent") != std::string::npos)
            out.push_back(r.text);
    return out;
}

TEST(LumMDSentences, ASentenceThatDoesNotFitIsDroppedWholeAndReportedOnce)
{
    TestReport::ReportTap reports;
    SentenceRig s;
    const double tooBig = 3e38; // a float still, but forty digits: the sentence would need 100 bytes
    s.md.m_tgtList = {Target(1015000001, 1e30, -3.25, TGT_PROBABLE, 4),
                      Target(1015000002, tooBig, -3.25, TGT_PROBABLE, 4),
                      Target(1015000003, 12.5, -tooBig, TGT_PROBABLE, 4),
                      Target(1015000004, std::nan(""), 0.0, TGT_PROBABLE, 4),
                      Target(1015000005, 1e300, 0.0, TGT_PROBABLE, 4),
                      Target(1015000006, 12.5, std::numeric_limits<double>::infinity(), TGT_PROBABLE, 4),
                      Target(1015000007, 12.5, -3.25, TGT_PROBABLE, 4)};
    for (int image = 0; image < 3; ++image) {
        SCOPED_TRACE(image);
        s.md.CreateTargetListForOutput();
        const std::vector<std::string> sent = s.TakeTargets();
        ASSERT_EQ(sent.size(), 2u);
        // A range of 1e30 still fits, whole and with its checksum.
        EXPECT_EQ(sent[0].substr(0, 40), "$PQVXTAR, 01022024, 101500, 1015000001, ");
        EXPECT_LT(sent[0].size(), CLumMD::kSentenceSize);
        EXPECT_TRUE(CommsText::ChecksumHolds(sent[0]));
        EXPECT_EQ(sent[0].substr(sent[0].size() - 2), "\r\n");
        EXPECT_EQ(sent[1], "$PQVXTAR, 01022024, 101500, 1015000007, 12.50, -3.250000, *57\r\n");
    }
    // One report for the kind, whichever field broke which sentence.
    EXPECT_EQ(DropReports(reports),
              std::vector<std::string>{"MD: $PQVXTAR sentence not sent: it does not fit 100 bytes "
                                       "with its checksum"});

    // The status sentences fit whatever their numbers: the table's widest fields.
    s.md.m_online = std::numeric_limits<int>::min();
    s.md.m_bEwAlarm = 255;
    s.md.m_bProxAlarm = 255;
    s.md.CreateTELOutputStatusMessage();
    EXPECT_TRUE(CommsText::ChecksumHolds(StatusSentence(s.Task())));
    EXPECT_EQ(DropReports(reports).size(), 1u);
}

TEST(LumMDSentences, WithoutAPortToTakeThemTheOldestTargetSentencesGo)
{
    SentenceRig s;
    s.md.m_tgtList = {Target(kId, 12.5, -3.25, TGT_PROBABLE, 4)};
    s.Task().m_outbox.PostTargetSentence("first");
    for (int image = 0; image < 1200; ++image)
        s.md.CreateTargetListForOutput();
    const std::vector<std::string> list = TargetSentences(s.Task());
    EXPECT_EQ(list.size(), 1000u);
    EXPECT_NE(list.front(), "first");
    EXPECT_EQ(list.back(), "$PQVXTAR, 01022024, 101500, 1015000001, 12.50, -3.250000, *51\r\n");
    EXPECT_EQ(s.md.m_sLastEvent, "MD: 1000 target sentences wait unsent: the oldest are dropped");
}

// ---- the whole road ----

// Generated images through the task, in the turbine mode: after every image the task holds the turbine status
// of that image's time and one target sentence for each probable target matched in this image or the one
// before, in list order, each with a good checksum. The busy scene's tracks run across the flow, which makes
// them probable once followed.
TEST(LumMDSentences, EveryImageReportsItsStatusAndItsProbableTargets)
{
    ScopedZone zone("UTC");
    EngineRig rig;
    ASSERT_NE(rig.md, nullptr);
    CLumMD& md = *rig.md;
    md.MD_TrackingMode = 2;
    md.OnTrackingModeChange();
    rig.task.m_bTidoraMode = 1;
    md.TakeTaskFlags();
    ASSERT_EQ(md.m_bTidoraMode, 1);
    rig.task.Override = 1;
    rig.task.TidalFlow = CV3(1.0, 0.0, 0.0);
    md.MD_TgtSzMin0 = md.MD_TgtSzMin1 = 0.0;
    md.m_iPersistFramesCtrl = 2;
    size_t sent = 0;
    for (int frame = 0; frame < 40; ++frame) {
        SCOPED_TRACE(frame);
        rig.task.m_outbox.Clear(ETaskOutput::kStatusSentence);
        rig.Feed(frame);
        // Noon of 1 June 2026, a tenth of a second an image.
        char clock[16];
        std::snprintf(clock, sizeof clock, "1200%02d", frame / 10);
        const std::string status = StatusSentence(rig.task);
        EXPECT_EQ(status.substr(0, 9), "$PQVXDFS,");
        EXPECT_NE(status.find(std::string(", 01062026, ") + clock + ", *"), std::string::npos) << status;
        EXPECT_TRUE(CommsText::ChecksumHolds(status)) << status;

        std::vector<std::string> ids;
        for (const CLumTgtPtr& t : md.m_tgtList)
            if (t->m_nType == TGT_PROBABLE && t->m_iLife >= md.m_iPersistFrames - 1)
                ids.push_back(" " + std::to_string(t->m_nID) + ", ");
        const std::vector<std::string> texts = TargetSentences(rig.task);
        rig.task.m_outbox.Clear(ETaskOutput::kTargetSentences);
        ASSERT_EQ(texts.size(), ids.size());
        for (size_t i = 0; i < texts.size(); ++i) {
            EXPECT_EQ(texts[i].compare(0, 9, "$PQVXTAR,"), 0) << texts[i];
            EXPECT_NE(texts[i].find(ids[i]), std::string::npos) << texts[i];
            EXPECT_TRUE(CommsText::ChecksumHolds(texts[i])) << texts[i];
        }
        sent += texts.size();
    }
    EXPECT_GT(sent, 5u) << "the tracks were followed and reported";
}

// ---- real receivers ----

constexpr int kCom = 43;

struct ComPty : SerialTest::Pty {
    ComPty() { CSerial::SetPortPath(kCom, path); }
    ~ComPty() { CSerial::SetPortPath(kCom, ""); }
};

TEST(LumMDSentences, SentencesLeaveAPcPortAndGpsdAcceptsTheirChecksums)
{
    if (std::system("command -v gpsdecode >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "gpsdecode is not installed";
    SentenceRig s;
    s.Task().COruWnd::m_name = kSonarTaskName;
    ComPty pty;
    CSComm comm;
    comm.SetOption("nPorts", "1");
    comm.SetOption("Task", kSonarTaskName);
    CSPort& pc = *comm.PcPort(0);
    pc.m_port.m_encode = CCommsRegistry::EncodeIndexOf("PQVXTAR");
    ASSERT_GT(pc.m_port.m_encode, 0);
    pc.m_port.SetEncode();
    pc.SetComm(kCom);
    ASSERT_TRUE(pc.IsOpen());
    comm.OnInfoMsg(ORUMSG_COMMS_ENABLE, COruWnd::IntPayload(1));

    // gpsdecode checks a checksum written in digits or upper case only: these three sentences carry digits.
    s.md.m_tgtList = {Target(kId, 12.5, -3.25, TGT_PROBABLE, 4), Target(1015000002, 0.5, -60.125, TGT_PROBABLE, 4),
                      Target(4294967295u, 119.99, -64.0, TGT_PROBABLE, 3)};
    s.md.CreateTargetListForOutput();
    std::string expected;
    for (const std::string& t : TargetSentences(s.Task()))
        expected += t;
    ASSERT_EQ(TargetSentences(s.Task()).size(), 3u);
    comm.OnTrigger(1.0, 0.05);
    EXPECT_TRUE(TargetSentences(s.Task()).empty());
    const std::string wire = pty.Read(expected.size(), 10000);
    ASSERT_EQ(wire, expected);
    comm.OnInfoMsg(ORUMSG_CLOSING, nullptr);

    // gpsdecode echoes every sentence whose checksum holds, and nothing else: a copy with one figure of its
    // range changed shows it looks.
    EXPECT_EQ(wire.substr(0, 63), "$PQVXTAR, 01022024, 101500, 1015000001, 12.50, -3.250000, *51\r\n");
    TempDir dir;
    std::string damaged = wire.substr(0, 63);
    damaged[44] = '1';
    const std::string path = dir.path() + "/wire.nmea";
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(damaged.data(), 1, damaged.size(), f);
        std::fwrite(wire.data(), 1, wire.size(), f);
        std::fclose(f);
    }
    const auto [echo, rc] = RunCommand("gpsdecode -v < '" + path + "'");
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(echo, wire);
}

// A port nobody holds now on that address (the kernel's pick, given back at once).
uint16_t FreePort(uint32_t addr)
{
    CUdpSocket sock;
    uint32_t a = 0;
    uint16_t port = 0;
    EXPECT_TRUE(sock.Open() && sock.Bind(addr, 0) && sock.GetBoundAddress(a, port));
    return port;
}

template <class F> bool Eventually(F&& done)
{
    for (int waited = 0; waited < 10000; waited += 5) {
        if (done())
            return true;
        Sys::SleepMs(5);
    }
    return done();
}

CECtrl* WithText(const COruWnd& w, const std::string& text)
{
    for (CECtrl* c : w.ctrls)
        if (c->m_text == text)
            return c;
    return nullptr;
}

TEST(LumMDSentences, WithSendTargetDataOnTheUdpControllerSendsEachTargetSentence)
{
    constexpr uint32_t kLocal = Sys::MakeIPv4(127, 0, 0, 1);
    constexpr uint32_t kPeer = Sys::MakeIPv4(127, 0, 0, 2);
    SentenceRig s;
    s.Task().COruWnd::m_name = kSonarTaskName;
    CUdpSocket listener;
    uint32_t addr = 0;
    uint16_t listenPort = 0;
    ASSERT_TRUE(listener.Open() && listener.Bind(kPeer, 0) && listener.GetBoundAddress(addr, listenPort));

    CUDPController ctl;
    ctl.SetOption("RxPort", std::to_string(FreePort(kLocal)));
    ctl.SetOption("Task", kSonarTaskName);
    {
        CUDPLink& link = ctl.Link();
        CMutexLock l(link.m_cfgMx);
        link.m_host = "127.0.0.2";
        link.m_sourcePort = FreePort(0);
        link.m_destPort = listenPort;
    }
    ctl.OnHostChanged();
    ctl.SetEnable(1);
    ASSERT_TRUE(Eventually([&] { return ctl.Link().PeerAddress() == kPeer; }));
    ctl.SetupCtrls();
    CECtrl* box = WithText(ctl, "Send Target Data");
    ASSERT_NE(box, nullptr);
    box->SetVal(1);
    ASSERT_EQ(s.Task().m_outbox.m_bUdpSendTargets, 1);

    s.md.m_tgtList = {Target(kId, 12.5, -3.25, TGT_PROBABLE, 4), Target(1015000002, 30.0, 10.5, TGT_PROBABLE, 4)};
    s.md.CreateTargetListForOutput();
    s.md.CreateBasicOutputStatusMessage(); // "Send Status Messages" is off: stays home
    const std::vector<std::string> sent = s.TakeTargets();
    ASSERT_EQ(sent.size(), 2u);
    for (const std::string& text : sent) {
        SCOPED_TRACE(text);
        std::vector<uint8_t> datagram(2048);
        const int n = listener.Receive(datagram.data(), int(datagram.size()), 10000);
        ASSERT_GT(n, SFramedHeader::kSize);
        // The text after the controller's header, with the zero it frames it with.
        ASSERT_EQ(size_t(n), SFramedHeader::kSize + text.size() + 1);
        EXPECT_EQ(std::string(datagram.begin() + SFramedHeader::kSize, datagram.begin() + n - 1), text);
    }
    std::vector<uint8_t> extra(2048);
    EXPECT_EQ(listener.Receive(extra.data(), int(extra.size()), 300), CUdpSocket::kTimeout);
}

} // namespace
