// A stranger on the sonar network while the demo's two heads run and the program records them: from an
// address of its own it sends random status records with the heads' ids, then replays head 5's status for
// 15 s, taking the head's data over after three of them, and meanwhile sends ping and zoom-ping records with
// head 5's id, hostile in every field and some whose sizes a head could send (zoom pings opened and never
// ended, whole line pings with a sound speed no water has, among them). The program keeps running; within seconds of the stranger stopping both heads are
// whole again, each image arriving without a time-out and without a new recording file; and every file the
// recording made ends as a closed file does.
#include "core/tests/GLFixture.h"

#include "app/application/AppLoop.h"
#include "app/record/LogStream.h"
#include "app/record/ToLogger.h"
#include "core/base/Oru.h"
#include "core/controls/OruWnd.h"
#include "platform/sys/Clock.h"
#include "platform/sys/UdpSocket.h"
#include "program/Lumaro.h"
#include "program/tests/ImageTrail.h"
#include "program/tests/ProgramSteps.h"
#include "sequencer/acq/Kel4Seq.h"
#include "sequencer/rx/LumRxBuffer.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "sonarnet/LumBytes.h"
#include "sonarnet/LumPingBuild.h"
#include "sonarnet/LumaroRecords.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using progtest::LoopUntil;

constexpr uint16_t kFive = 5, kSix = 6;
// The program listens for heads here; the stranger sends from an address no head has.
const uint32_t kProgram = Sys::MakeIPv4(127, 0, 0, 1);
const uint32_t kStranger = Sys::MakeIPv4(127, 0, 0, 4);
constexpr uint16_t kSonarPort = 52900;
constexpr double kReplaySeconds = 15.0;
// Images of each head the test waits for, a loaded machine taking its time.
constexpr int kImagesBefore = 10, kImagesAfter = 40;

std::vector<std::string> SceneArgs(const char* id)
{
    return {"--scene", "live", "--seed", id};
}

// Head 5's status as lumsim sends it for the demo: type 33, ready, its address 127.0.0.2 and mask 255.0.0.0.
Bytes ReplayedStatus()
{
    using S = CLumStatusPacket;
    Bytes p = LumPingBuild::Status(kFive);
    p[S::kHeadType] = 33;
    LumBytes::Put32(p.data(), S::kIpAddress, 0x7F000002);
    LumBytes::Put32(p.data(), S::kSubnetMask, 0xFF000000);
    return p;
}

// The stranger: a socket on its own address, random records from a fixed seed.
class Stranger {
public:
    Stranger() { m_ok = m_sock.Open() && m_sock.Bind(kStranger, 0); }
    bool Ok() const { return m_ok; }

    void Send(const Bytes& p) { m_sock.SendTo(p.data(), int(p.size()), kProgram, kSonarPort); }

    Bytes Random(size_t n, uint8_t type, uint16_t id)
    {
        Bytes p(n);
        for (uint8_t& b : p)
            b = uint8_t(m_rand());
        CLumNetMsg{type, 2, id}.Write(p.data());
        return p;
    }
    // A status of random content but the id's.
    Bytes RandomStatus(uint16_t id) { return Random(CLumStatusPacket::kSize, uint8_t(LumRecordType::Status), id); }
    // A zoom head of head 5 whose sizes a head could send, its numbers random: it opens a zoom ping.
    Bytes PlausibleZoomHead()
    {
        CLumZoomPingHead z;
        CLumPingHead& h = z.ping;
        h.header = CLumNetMsg{uint8_t(LumRecordType::ZoomPingHead), 2, kFive};
        h.pingId = uint8_t(m_rand());
        h.dataFlags = CLumPingHead::kEightBit;
        h.firstLine = uint16_t(m_rand() % 1000);
        h.endLine = uint16_t(h.firstLine + m_rand() % 1000);
        h.beams = uint16_t(1 + m_rand() % 256);
        h.time = m_rand();
        h.pingSoundSpeed = uint16_t(m_rand());
        h.compressionExponent = uint8_t(m_rand() % 16);
        z.firstBeam = uint16_t(m_rand() % 100);
        z.lastBeam = uint16_t(z.firstBeam + m_rand() % 100);
        z.startAngle = int16_t(m_rand());
        z.endAngle = int16_t(m_rand());
        z.scale = uint16_t(m_rand());
        Bytes p(CLumZoomPingHead::kSize);
        z.Write(p.data());
        return p;
    }
    // A whole line ping of head 5 whose sizes a head could send and whose other fields no head sends: sound
    // at a tenth of a metre a second, a compression byte past any, a time of the stranger's choosing.
    std::vector<Bytes> PlausiblePing()
    {
        LumPingBuild::HeadShape shape{.id = kFive, .pingId = uint8_t(m_rand()), .beams = 64, .end = 50};
        shape.timeUs = (uint64_t(m_rand()) << 32) | m_rand();
        Bytes head = LumPingBuild::Head(shape);
        LumBytes::Put16(head.data(), CLumPingHead::kSoundSpeed, 1);
        LumBytes::Put16(head.data(), CLumPingHead::kPingSoundSpeed, 1);
        head[CLumPingHead::kCompression] = 0x0F;
        std::vector<Bytes> ping{head};
        const std::vector<uint16_t> samples(64, 200);
        for (uint16_t n = 0; n < 50; ++n)
            ping.push_back(LumPingBuild::Line(kFive, shape.pingId, n, samples.data(), 64, true, false, false));
        ping.push_back(LumPingBuild::Tail(kFive, shape.pingId, true));
        return ping;
    }
    // A line or tail of the zoom ping last opened (ping id given), or of any.
    Bytes ZoomLine(uint8_t pingId)
    {
        Bytes p = Random(CLumPingLine::kHeaderSize + 1 + m_rand() % 1200, uint8_t(LumRecordType::ZoomPingLine), kFive);
        p[CLumPingLine::kPingId] = pingId;
        LumBytes::Put16(p.data(), CLumPingLine::kLineWord, uint16_t(m_rand() % 64));
        return p;
    }
    uint32_t Next() { return m_rand(); }

private:
    CUdpSocket m_sock;
    bool m_ok = false;
    std::mt19937 m_rand{20261216};
};

// One tick of the hostile sequence: the replayed status, then a handful of records with head 5's id.
void HostileTick(Stranger& s, const Bytes& status)
{
    s.Send(status);
    const uint8_t zoomId = uint8_t(s.Next());
    Bytes head = s.PlausibleZoomHead();
    head[CLumPingHead::kWord8] = zoomId;
    s.Send(head);
    for (int i = 0; i < 3; ++i)
        s.Send(s.ZoomLine(zoomId));
    for (const Bytes& p : s.PlausiblePing())
        s.Send(p);
    // Records of every ping kind, random through and through.
    const LumRecordType kinds[] = {
        LumRecordType::ZoomPingHead, LumRecordType::ZoomPingLine, LumRecordType::ZoomPingTail, LumRecordType::PingHead,
        LumRecordType::PingLine,     LumRecordType::PingTail,     LumRecordType::ImageP,       LumRecordType::ImageR};
    for (LumRecordType k : kinds)
        s.Send(s.Random(4 + s.Next() % 1400, uint8_t(k), kFive));
    // Now and then a tail that ends nothing the head began.
    if (s.Next() % 4 == 0) {
        Bytes tail = s.Random(CLumPingTail::kSize, uint8_t(LumRecordType::ZoomPingTail), kFive);
        tail[CLumPingTail::kPingId] = uint8_t(zoomId + 1);
        s.Send(tail);
    }
}

std::vector<fs::path> Logs(const fs::path& root)
{
    std::vector<fs::path> logs;
    if (fs::exists(root))
        for (const auto& e : fs::recursive_directory_iterator(root))
            if (e.is_regular_file() && e.path().extension() == ".ecd")
                logs.push_back(e.path());
    return logs;
}

// Whether a log file ends with the end word a closed file has last.
bool EndsClosed(const fs::path& log)
{
    std::ifstream in(log, std::ios::binary);
    const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return bytes.size() >= 4 && LumBytes::U16(bytes.data(), int(bytes.size()) - 2) == ECD_END_TAG &&
           LumBytes::U16(bytes.data(), int(bytes.size()) - 4) == ECD_END_TAG;
}

TEST(LumaroStranger, AStrangerTakingAHeadForAWhileLeavesBothHeadsWholeAndTheRecordingClosed)
{
    SKIP_WITHOUT_GL();
    char tmpl[] = "/tmp/lumaro_stranger_XXXXXX";
    const fs::path dir = mkdtemp(tmpl);
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    setenv("LUMARO_DATA", (dir / "data").c_str(), 1);
    Oru::dataDir = (dir / "data").string() + "/";
    progtest::KeepModestFrame();
    progtest::DemoHeads heads(&SceneArgs, LUMSIM_FILE);
    ASSERT_TRUE(heads.Ready()) << "lumsim did not start";
    Stranger stranger;
    ASSERT_TRUE(stranger.Ok()) << "no socket on the stranger's address";

    std::unique_ptr<CLoopIo> io = CLoopIo::Real();
    {
        CLumaro app;
        ASSERT_TRUE(app.InitInstance());
        auto* task = dynamic_cast<CTskLumaro*>(COruWnd::GetWnd("Lumaro"));
        auto* logger = dynamic_cast<CToLogger*>(COruWnd::GetWnd("Logger"));
        CKel4Seq* seq = nullptr;
        for (COruWnd* w : COruWnd::s_wnds)
            if (!seq)
                seq = dynamic_cast<CKel4Seq*>(w);
        ASSERT_TRUE(task && logger && seq);
        task->AutoLogging = 1;
        ImageTrail trail(*task);
        COruLoop loop(*io);
        ASSERT_NO_FATAL_FAILURE(OnlineAndRecording(app, loop, trail, *logger, kImagesBefore));
        const auto both = [&trail](int n) { return BothDeliver(trail, n); };

        // Random statuses with both heads' ids, three in a row for each, then the replay of head 5's status
        // with the hostile records beside it, a tick every 20 ms, the main loop running between.
        for (uint16_t id : {kFive, kSix})
            for (int i = 0; i < 3; ++i)
                stranger.Send(stranger.RandomStatus(id));
        const Bytes status = ReplayedStatus();
        const double end = Sys::MonotonicSeconds() + kReplaySeconds;
        int code = 0;
        while (Sys::MonotonicSeconds() < end) {
            HostileTick(stranger, status);
            const double tick = Sys::MonotonicSeconds() + 0.02;
            while (Sys::MonotonicSeconds() < tick)
                loop.Pass(code);
        }

        // The stranger did take head 5 over: its zoom pings, which the demo's heads never send, reached the
        // head's receive buffer as the head's own.
        {
            CLumRxBufLock five(*seq, kFive, 0);
            ASSERT_TRUE(five) << "no receive buffer of head 5";
            EXPECT_GT(five->zoomHeads, 0) << "none of the stranger's records was taken as head 5's";
        }
        // The stranger has stopped: within seconds both heads deliver again.
        EXPECT_TRUE(LoopUntil(loop, both(3), 30)) << "the heads did not come back after the stranger stopped";
        // From then on each image comes in its turn: no time-out of the acquisition, so no new file.
        const int timeouts = seq->m_timeouts.Get();
        const size_t files = Logs(dir / "data").size();
        EXPECT_TRUE(LoopUntil(loop, both(kImagesAfter), 120)) << "images of both heads after the stranger";
        EXPECT_EQ(seq->m_timeouts.Get(), timeouts) << "the acquisition still waits in vain on a head";
        EXPECT_EQ(Logs(dir / "data").size(), files) << "the recording still starts a new file at a loss";
        EXPECT_EQ(logger->m_logInf.m_logging, 1);
        progtest::Close(app, loop);
    }
    const std::vector<fs::path> logs = Logs(dir / "data");
    EXPECT_FALSE(logs.empty()) << "nothing was recorded";
    for (const fs::path& log : logs)
        EXPECT_TRUE(EndsClosed(log)) << log << " was left without its end";
    fs::remove_all(dir);
}

} // namespace
