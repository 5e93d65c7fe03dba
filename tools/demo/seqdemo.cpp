// lumseqdemo: the sequencer and the sonar task acquiring from sonar heads (simulated ones on loopback in scripts/run --demo --console), printing once a second each head's ping rate, lines per ping, lines lost and the retries its tails report.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/base/Oru.h"
#include "core/base/OruMsg.h"
#include "core/report/OruInit.h"
#include "data/PingTrigger.h"
#include "data/TgtImg.h"
#include "platform/gui/App.h"
#include "platform/gui/EventPump.h"
#include "sequencer/acq/Kel4Seq.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "tools/demo/DemoArgs.h"

namespace {

int Usage(const char* problem)
{
    return DemoArgs::Usage(
        "lumseqdemo", problem,
        "Usage: lumseqdemo --head ID:A.B.C.D [--head ID:A.B.C.D ...] [--seconds N]\n"
        "Runs the sequencer and the sonar task on up to four heads (the library sends to each at its\n"
        "address) and prints once a second each head's ping rate, lines per ping, lost and resent lines.\n"
        "Runs until interrupted (status 0) or for N seconds.\n");
}

struct Counts {
    int heads = 0, lines = 0, lacked = 0, resent = 0;
};

} // namespace

int main(int argc, char** argv)
{
    DemoArgs::Run run;
    if (const auto status = DemoArgs::Parse(argc, argv, Usage, "--seconds takes 0 to 86400 (0: until interrupted)",
                                            size_t(CTask::kSlots), run))
        return *status;
    const std::vector<DemoArgs::Head>& heads = run.heads;
    const int seconds = run.seconds;

    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    Gui::App app(argc, argv);
    Oru::Init();
    // An interrupt ends the run as the last second would: acquisition stops and the heads are let go.
    bool interrupted = false;
    Gui::OnTerminationSignal([&interrupted](int) { interrupted = true; });
    int rc = 0;
    {
        CKel4Seq seq;
        CTskLumaro task;
        seq.m_task = &task;
        task.NPings = int(heads.size());
        // The simulated heads run on their own once a configuration with the run bit reaches them.
        task.m_ping.Trigger = PingTrigger::kRun;
        for (size_t i = 0; i < heads.size(); ++i) {
            const DemoArgs::Head& h = heads[i];
            DemoArgs::Address(h);
            task.SelectedId(int(i) + 1) = h.id;
            task.ConfiguredId(int(i) + 1) = h.id;
        }
        // Acquisition starts once every head has answered.
        auto identified = [&] { return DemoArgs::Identified(heads); };
        const auto give = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!identified() && std::chrono::steady_clock::now() < give && !interrupted)
            Gui::App::WaitEvents(50);
        if (interrupted) {
            // Interrupted while waiting for the heads: nothing ran, nothing failed.
        } else if (!identified()) {
            std::fprintf(stderr, "lumseqdemo: not every head answered within 10 s\n");
            rc = 1;
        } else {
            Gui::App::WaitEvents(300);
            COruWnd::InfoMsg(ORUMSG_ONLINE, COruWnd::IntPayload(1));
            std::vector<Counts> prev(heads.size());
            auto next = std::chrono::steady_clock::now() + std::chrono::seconds(1);
            int images = 0;
            for (int s = 1; (seconds == 0 || s <= seconds) && !interrupted; ++s) {
                while (std::chrono::steady_clock::now() < next && !interrupted)
                    Gui::App::WaitEvents(20);
                if (interrupted)
                    break;
                next += std::chrono::seconds(1);
                // The task's images, taken off its pre-buffer as its trigger would.
                {
                    CMutexLock hold(task.m_preLock);
                    while (CTgtImg* img = task.m_preBuf.RemoveHead()) {
                        ++images;
                        CTgtImg::DelImg(img);
                    }
                    task.m_nPreBuf = 0;
                }
                std::printf("second %d images %d\n", s, images);
                for (size_t i = 0; i < heads.size(); ++i) {
                    Counts now;
                    if (CLumRxBufLock buf{seq, uint16_t(heads[i].id), 0}) {
                        now.heads = buf->heads;
                        now.lines = buf->lines;
                        now.lacked = buf->lackedLines;
                        now.resent = buf->firstPassRetries + buf->secondPassRetries + buf->tailRetries;
                    }
                    const int pings = now.heads - prev[i].heads;
                    const int lines = now.lines - prev[i].lines;
                    // Lost: what the pings that ended this second lacked after their tail, not the
                    // lines of a ping still arriving as the second ends.
                    const int lost = now.lacked - prev[i].lacked;
                    std::printf("  head %d: %d pings/s, %.1f lines/ping, lost %d, retries %d\n", heads[i].id, pings,
                                pings > 0 ? double(lines) / pings : 0.0, lost, now.resent - prev[i].resent);
                    prev[i] = now;
                }
                std::fflush(stdout);
            }
        }
        seq.OnInfoMsg(ORUMSG_CLOSING, nullptr);
        CMutexLock hold(task.m_preLock);
        while (CTgtImg* img = task.m_preBuf.RemoveHead())
            CTgtImg::DelImg(img);
        task.m_nPreBuf = 0;
    }
    return rc;
}
