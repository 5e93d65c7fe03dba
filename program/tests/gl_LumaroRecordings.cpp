// Recordings an operator can trust, on the demo's two heads recording from the start: sensor records stamped
// years away reach the recording from two inputs, as a head's serial data with a wrong clock does, while the
// recording rolls over to new files, and every file still lies in today's day folder named by the PC's clock,
// the odd stamps said once per input. Then the data folder is removed while recording: it is said within
// seconds, and what is recorded after it lies in a file that exists, closed whole at the end.
#include "core/tests/GLFixture.h"

#include "app/application/AppLoop.h"
#include "app/base/AppReportCodes.h"
#include "app/record/LogStream.h"
#include "app/record/ToLogger.h"
#include "app/record/tests/LogTestUtil.h"
#include "core/base/Oru.h"
#include "core/controls/OruWnd.h"
#include "data/SnsrInf.h"
#include "platform/sys/Clock.h"
#include "program/Lumaro.h"
#include "program/tests/ImageTrail.h"
#include "program/tests/ProgramSteps.h"
#include "sequencer/sonartask/TskLumaro.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using progtest::LoopUntil;

constexpr int kImages = 10;

std::vector<std::string> SceneArgs(const char*)
{
    return {"--scene", "live"};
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

        // Records stamped from 1980 to years ahead, from two inputs of a head's serial ports (their codes 2 and
        // 3), broadcast as the ports broadcast what they read, each right after a roll-over: each is the
        // first record of a new file.
        const double now = Sys::UnixTime() - Sys::kUnixTo1980;
        const double stamps[] = {1.0, now + 4.5 * 365 * 86400, now - 2.0 * 86400, now + 9 * 365 * 86400};
        int code = 0;
        for (int round = 0; round < 8; ++round) {
            CSnsrInf raw;
            raw.sensorId = uint8_t(2 + round % 2);
            raw.time = stamps[round % 4];
            raw.text = "$GPZDA,1*00";
            logger->NextFile();
            COruWnd::SnsrMsg(raw.type, &raw);
            const double until = Sys::MonotonicSeconds() + 0.3;
            while (Sys::MonotonicSeconds() < until)
                loop.Pass(code);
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
            EXPECT_EQ(said, (std::set<std::string>{"Logger: records of sensor input 2 (Raw)",
                                                   "Logger: records of sensor input 3 (Raw)"}));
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
        progtest::Close(app, loop);
    }
    // What was recorded after the removal lies in files that exist, with images in them, closed whole.
    const std::vector<fs::path> logs = Logs(data);
    ASSERT_FALSE(logs.empty()) << "nothing was recorded after the folder was removed";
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
