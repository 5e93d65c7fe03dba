// The engine's poll against a simulated head the sequencer hears on loopback: the head's link is logged once with its firmware version, and the status list is left free.
#include "sequencer/detect/LumMD.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>

#include "core/base/Oru.h"
#include "core/base/OruMsg.h"
#include "platform/sys/Clock.h"
#include "platform/sys/tests/TempDir.h"
#include "sequencer/acq/Kel4Seq.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "task/framework/LumStatus.h"
#include "task/framework/Task.h"

#include "sequencer/acq/tests/Kel4NetRig.h"

using namespace Kel4Net;

namespace {

constexpr uint32_t kWait = 60000; // ms: generous, so a loaded machine never fails a test
constexpr uint16_t kSonarId = 41;

std::atomic<double> g_pcNow{1780322587.0}; // 2026-06-01 14:03:07 UTC
double PinnedPc()
{
    return g_pcNow.load();
}

class LumMDPollNet : public OnlineSeq {
protected:
    void SetUp() override
    {
        OnlineSeq::SetUp();
        m_oldDataDir = Oru::dataDir;
        Oru::dataDir = root.path();
        m_oldClock = CLumMD::SetPcClock(&PinnedPc);
    }
    void TearDown() override
    {
        EXPECT_TRUE(CLumMDLogWriter::Process().Flush(kWait));
        CLumMD::SetPcClock(m_oldClock);
        Oru::dataDir = m_oldDataDir;
        OnlineSeq::TearDown();
    }
    // Whether another thread can take the status list's lock; the sequencer holds it only briefly.
    static bool StatusListFree()
    {
        bool taken = false;
        std::thread([&] {
            taken = CTask::s_lumStLock.Lock(kWait);
            if (taken)
                CTask::s_lumStLock.Unlock();
        }).join();
        return taken;
    }

    TempDir root;
    ScopedZone zone{"UTC"};

private:
    std::string m_oldDataDir;
    CLumMD::PcClock m_oldClock = nullptr;
};

} // namespace

TEST_F(LumMDPollNet, TheFirstPollThatFindsAHeadLogsItsLinkOnce)
{
    Head head(kSonarId, 2, {"--firmware", "5123"}); // 0x1403: version 14.03
    ASSERT_TRUE(WaitForLinkUp(kSonarId));

    CTskLumaro task;
    task.NPings = 1;
    task.SelectedId(1) = kSonarId;
    task.SetOption("MD", "LumMD");
    CLumMD* md = CLumMD::Of(task);
    ASSERT_NE(md, nullptr);
    md->MD_Enable = 1;

    double t = Sys::UnixTime() - Sys::kUnixTo1980;
    for (int poll = 0; poll < 3; ++poll) {
        md->OnPoll(++t);
        EXPECT_TRUE(StatusListFree()) << poll;
    }
    ASSERT_TRUE(CLumMDLogWriter::Process().Flush(kWait));
    const std::string file = root.Read("Tidora/TidoraLog/2026/06/MD_20260601.txt");
    const std::string line = "MD: COM:ON ID 41 Ver 14.03\r\n";
    size_t count = 0;
    for (size_t at = file.find(line); at != std::string::npos; at = file.find(line, at + 1))
        ++count;
    EXPECT_EQ(count, 1u) << file;
    EXPECT_EQ(md->m_linkStats.qualityCount, 3);
    EXPECT_STRNE(md->m_linkStats.type, "");
}
