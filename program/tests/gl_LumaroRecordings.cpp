// Recordings an operator can trust, on the demo's two heads recording from the start: a sender on head 5's
// address sends serial data stamped years away on both of the head's ports ('H' and 'Y'), each sentence the
// first record of a new file, and every file still lies in today's day folder named by the PC's clock, the odd
// stamps said once for the head. Then the data folder is removed while recording: it is said within
// seconds, and what is recorded after it lies in a file that exists, closed whole at the end. Then a plain file
// stands where the recordings' folder was: the stop is said, and the recording goes on once it is gone.
#include "core/tests/GLFixture.h"

#include "app/application/AppLoop.h"
#include "app/base/AppReportCodes.h"
#include "app/record/LogStream.h"
#include "app/record/ToLogger.h"
#include "app/record/tests/LogTestUtil.h"
#include "comms/decoders/CommsRegistry.h"
#include "comms/windows/SComm.h"
#include "core/base/Oru.h"
#include "core/base/OruMsg.h"
#include "core/controls/OruWnd.h"
#include "data/SnsrInf.h"
#include "platform/sys/Clock.h"
#include "platform/sys/UdpSocket.h"
#include "program/Lumaro.h"
#include "program/tests/ImageTrail.h"
#include "program/tests/ProgramSteps.h"
#include "sequencer/acq/Kel4Seq.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "sonarnet/LumBytes.h"
#include "sonarnet/LumaroRecords.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using progtest::LoopUntil;

constexpr int kImages = 10;
constexpr uint16_t kFive = 5;
const uint32_t kProgram = Sys::MakeIPv4(127, 0, 0, 1);
const uint32_t kHeadFive = Sys::MakeIPv4(127, 0, 0, 2);
constexpr uint16_t kSonarPort = 52900;

std::vector<std::string> SceneArgs(const char*)
{
    return {"--scene", "live"};
}

// A version 2 serial data record of head 5's port 0 ('H') or 1 ('Y'): a sentence, each byte stamped with the
// head-clock time given (microseconds, 48 bits).
std::vector<uint8_t> StampedSerial(char type, uint8_t sequence, uint64_t stampUs, const std::string& text)
{
    std::vector<uint8_t> r(size_t(CLumSerialData::kData + CLumSerialData::kStampedEntry * int(text.size())), 0);
    CLumNetMsg{uint8_t(type), 2, kFive}.Write(r.data());
    r[CLumSerialData::kFlags] = CLumSerialData::kStamped;
    r[CLumSerialData::kSequence] = sequence;
    for (size_t i = 0; i < text.size(); ++i) {
        uint8_t* e = r.data() + CLumSerialData::kData + CLumSerialData::kStampedEntry * int(i);
        LumBytes::Put32(e, 0, uint32_t(stampUs));
        LumBytes::Put16(e, 4, uint16_t(stampUs >> 32));
        e[CLumSerialData::kStampedByte] = uint8_t(text[i]);
    }
    return r;
}

std::vector<fs::path> Logs(const fs::path& root)
{
    std::vector<fs::path> logs;
    std::error_code ec;
    if (fs::exists(root, ec))
        for (const auto& e : fs::recursive_directory_iterator(root, ec))
            if (e.is_regular_file() && e.path().extension() == ".ecd")
                logs.push_back(e.path());
    return logs;
}

// The day folder the PC's clock names now: "LDyyyymmdd".
std::string Today()
{
    const std::time_t now = std::time(nullptr);
    std::tm lt{};
    localtime_r(&now, &lt);
    char buf[16];
    std::strftime(buf, sizeof buf, "LD%Y%m%d", &lt);
    return buf;
}

TEST(LumaroRecordings, NamedByThePCsClockAndGoingOnWhenTheDataFolderIsRemoved)
{
    SKIP_WITHOUT_GL();
    char tmpl[] = "/tmp/lumaro_recordings_XXXXXX";
    const fs::path dir = mkdtemp(tmpl);
    const fs::path data = dir / "data";
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    setenv("LUMARO_DATA", data.c_str(), 1);
    Oru::dataDir = data.string() + "/";
    progtest::KeepModestFrame();
    progtest::DemoHeads heads(&SceneArgs, LUMSIM_FILE);
    ASSERT_TRUE(heads.Ready()) << "lumsim did not start";
    CUdpSocket sender;
    ASSERT_TRUE(sender.Open() && sender.Bind(kHeadFive, 0)) << "no socket on head 5's address";
    const std::string dayBefore = Today();
    logtest::AlarmTap alarms;

    std::unique_ptr<CLoopIo> io = CLoopIo::Real();
    {
        CLumaro app;
        ASSERT_TRUE(app.InitInstance());
        auto* task = dynamic_cast<CTskLumaro*>(COruWnd::GetWnd("Lumaro"));
        auto* logger = dynamic_cast<CToLogger*>(COruWnd::GetWnd("Logger"));
        ASSERT_TRUE(task && logger);
        task->AutoLogging = 1;
        ImageTrail trail(*task);
        COruLoop loop(*io);
        ASSERT_NO_FATAL_FAILURE(OnlineAndRecording(app, loop, trail, *logger, kImages));
        const auto both = [&trail](int n) { return BothDeliver(trail, n); };

        // Head 5's serial ports read sentences (any decoder: the port broadcasts each line it reads as it is).
        CKel4Seq* seq = nullptr;
        for (COruWnd* w : COruWnd::s_wnds)
            if (!seq)
                seq = dynamic_cast<CKel4Seq*>(w);
        CSComm* serial = seq ? seq->m_scomm.load() : nullptr;
        ASSERT_NE(serial, nullptr) << "no serial comms window";
        for (CLumPort& port : serial->m_ports) {
            port.m_decode = CCommsRegistry::DecodeIndexOf("GPGGA");
            port.SetDecode();
        }
        // Sentences stamped from the head clock's start to the end of its 48 bits, years apart, on both ports.
        // Each recording started again while sentences flow keeps images back for its first polls, so the
        // sentence sent then is the first record of the new file.
        const uint64_t stamps[] = {1, uint64_t(1) << 47, (uint64_t(1) << 48) - 1, uint64_t(3) << 45};
        const auto send = [&](int n) {
            const std::vector<uint8_t> rec =
                StampedSerial(n % 2 ? 'Y' : 'H', uint8_t(n + 1), stamps[n % 4], "$GPZDA,1*00\r\n");
            sender.SendTo(rec.data(), int(rec.size()), kProgram, kSonarPort);
        };
        send(0);
        ASSERT_TRUE(LoopUntil(
            loop, [&] { return logger->m_snsrSeen != 0; }, 10))
            << "the head's serial data did not reach the recording";
        for (int round = 1; round <= 4; ++round) {
            COruWnd::InfoMsg(ORUMSG_LOG, COruWnd::IntPayload(1));
            ASSERT_EQ(logger->m_logInf.m_closeCount, CToLogger::kSnsrOnlyPolls);
            send(round);
            EXPECT_TRUE(LoopUntil(
                loop, [&] { return logger->m_openPending == 0; }, 10))
                << "the sentence did not open a file";
            ASSERT_TRUE(LoopUntil(
                loop, [&] { return logger->m_logInf.m_closeCount == 0; }, 30));
        }
        ASSERT_TRUE(LoopUntil(loop, both(3), 60)) << "the heads' images stopped";
        const std::string dayAfter = Today();
        std::set<std::string> names;
        for (const fs::path& log : Logs(data)) {
            const std::string day = log.parent_path().filename().string();
            EXPECT_TRUE(day == dayBefore || day == dayAfter) << log << " is not in today's day folder";
            names.insert(log.filename().string());
        }
        EXPECT_GT(names.size(), 4u) << "the recording did not roll over";
        // Each source far from the PC's clock said once: no text twice.
        {
            std::lock_guard<std::mutex> lk(alarms.mx);
            std::set<std::string> said;
            for (const auto& r : alarms.got) {
                if (r.code == AppAlarm::kLogOddClock) {
                    EXPECT_TRUE(said.insert(r.text.substr(0, r.text.find(" are stamped"))).second) << r.text;
                }
            }
            EXPECT_EQ(said, (std::set<std::string>{"Logger: records of sensor input 5 (Raw)"}));
        }

        // The data folder removed while recording: said within seconds, and the recording goes on.
        const size_t goneBefore = size_t(alarms.Count(AppAlarm::kLogFileGone));
        fs::remove_all(data);
        EXPECT_TRUE(LoopUntil(
            loop, [&] { return size_t(alarms.Count(AppAlarm::kLogFileGone)) > goneBefore; }, 10))
            << "the removed folder was not said";
        ASSERT_TRUE(LoopUntil(loop, both(kImages), 60)) << "no images after the folder was removed";
        EXPECT_EQ(logger->m_logInf.m_logging, 1);
        EXPECT_TRUE(logger->m_imgA.IsOpen());
        EXPECT_FALSE(logger->m_imgA.Unlinked());
        EXPECT_TRUE(fs::exists(logger->m_imgA.Path())) << logger->m_imgA.Path();

        // A plain file where DataA was: the stop is said, and the images that come meanwhile count for no file.
        // Once it is gone the recording goes on at the logger's next poll, a second at most, and says so (it
        // went on only at the 3000th image since the stop when a change of file was all that tried again).
        const fs::path dataA = fs::path(logger->m_imgA.Path()).parent_path().parent_path();
        const int stopsBefore = alarms.Count(AppAlarm::kLogStopped);
        fs::remove_all(dataA);
        std::ofstream(dataA) << "";
        EXPECT_TRUE(LoopUntil(
            loop, [&] { return alarms.Count(AppAlarm::kLogStopped) > stopsBefore; }, 10))
            << "the stop was not said";
        ASSERT_TRUE(LoopUntil(loop, both(kImages), 60)) << "no images while stopped";
        EXPECT_EQ(logger->m_logInf.m_mainStatus, CToLogger::DEST_FAILED);
        EXPECT_EQ(logger->m_logInf.m_dataRecs, 0) << "images no file holds were counted";
        fs::remove(dataA);
        EXPECT_TRUE(LoopUntil(
            loop, [&] { return logger->m_logInf.m_mainStatus == CToLogger::DEST_ON; }, 30))
            << "the recording did not go on";
        EXPECT_EQ(alarms.Count(AppAlarm::kLogStopped), stopsBefore + 2);
        {
            std::lock_guard<std::mutex> lk(alarms.mx);
            std::string said;
            for (const auto& r : alarms.got)
                if (r.code == AppAlarm::kLogStopped)
                    said = r.text;
            EXPECT_NE(said.find(" goes on in " + dataA.string() + "/"), std::string::npos) << said;
        }
        ASSERT_TRUE(LoopUntil(loop, both(kImages), 60)) << "no images after the recording went on";
        progtest::Close(app, loop);
    }
    // What was recorded once the recording went on lies in files that exist, with images in them, closed whole.
    const std::vector<fs::path> logs = Logs(data);
    ASSERT_FALSE(logs.empty()) << "nothing was recorded once the recording went on";
    size_t images = 0;
    for (const fs::path& log : logs) {
        logtest::Collect c;
        EXPECT_EQ(logtest::ReadFile(log.string(), c), CLogReader::End::EndWord) << log;
        images += c.imgs.size();
    }
    EXPECT_GE(images, size_t(2 * kImages));
    fs::remove_all(dir);
}

} // namespace
