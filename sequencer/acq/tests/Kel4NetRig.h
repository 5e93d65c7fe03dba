// What the sequencer's tests share: simulated heads (in programs that name the simulator), waits, and taps on status lines and broadcasts.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <sched.h>
#include <string>
#include <thread>
#include <vector>

#include "core/base/Oru.h"
#include "core/base/OruMsg.h"
#include "core/base/OruReport.h"
#include "core/controls/OruWnd.h"
#include "data/TgtImg.h"
#include "platform/sys/Sync.h"
#include "platform/sys/Thread.h"
#include "sequencer/acq/Kel4Seq.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "sonarnet/LumaroComms.h"
#include "task/framework/LumStatus.h"
#include "task/framework/Task.h"
#ifdef LUMSIM_FILE
#include "tools/lumsim/LumSimClient.h"
#endif

namespace Kel4Net {

#ifdef LUMSIM_FILE

// A simulated head at 127.0.0.<host> with sonar id id; the library sends to it there (never to a
// head's default address), so nothing a test does leaves the machine.
class Head : public CLumSimClient {
public:
    Head(uint16_t id, int host, std::vector<std::string> args = {})
        : CLumSimClient(With(id, host, std::move(args)), LUMSIM_FILE)
    {
        LUMX_UseAltSonarIPAddress(id, 127, 0, 0, uint8_t(host), 255, 0, 0, 0);
        LUMX_TxToAltIPAddress(id, 1);
        EXPECT_TRUE(Ready()) << "lumsim did not start";
    }

private:
    static std::vector<std::string> With(uint16_t id, int host, std::vector<std::string> args)
    {
        args.insert(args.begin(), {"--id", std::to_string(id), "--addr", "127.0.0." + std::to_string(host)});
        return args;
    }
};
#endif

// The simulated head's 8-bit sample of beam b in range line n, in every ping.
inline uint8_t SimSample(int n, int b)
{
    return (b * 7 + n * 3) % 97 < 20 ? 0 : uint8_t((b + n) & 0xFF);
}

// Waits up to ms for pred, calling tick (a poll, say) between looks.
inline bool WaitUntil(const std::function<bool()>& pred, int ms = 10000, const std::function<void()>& tick = {})
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (tick)
            tick();
        if (pred())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return pred();
}

// Waits until the library counts the head's link up, which it does at the head's second status and
// only then sends it configurations. A status reaches the sequencer before the library takes it, so
// three statuses seen here (the tick of the head's last status moving three times, which also
// covers a status record left from before the head started) mean the library has the second.
inline bool WaitForLinkUp(uint16_t id, int ms = 30000)
{
    bool known = false;
    uint32_t tick = 0;
    int moves = 0;
    return WaitUntil(
        [&] {
            CLumStatusLock st(id, 0);
            if (!st)
                return false;
            if (known && st->LastStatusTick != tick)
                ++moves;
            known = true;
            tick = st->LastStatusTick;
            return moves >= 3;
        },
        ms);
}

// The newest text of each status line code.
class StatusTap {
public:
    StatusTap()
    {
        m_prev = Oru::SetReportHook([this](const Oru::Report& r) {
            if (r.kind != Oru::ReportKind::Status)
                return;
            std::lock_guard<CMutex> l(m_mx);
            m_lines[r.code] = r.text;
        });
    }
    ~StatusTap() { Oru::SetReportHook(m_prev); }
    std::string Line(uint32_t code)
    {
        std::lock_guard<CMutex> l(m_mx);
        auto it = m_lines.find(code);
        return it == m_lines.end() ? std::string() : it->second;
    }

private:
    CMutex m_mx;
    std::map<uint32_t, std::string> m_lines;
    Oru::ReportHook m_prev;
};

// A window on the info list that counts the ids it hears.
struct InfoTap : COruWnd {
    InfoTap() { s_infoRx.AddTail(this); }
    ~InfoTap() override { Unlink(); }
    void OnInfoMsg(int id, void* payload) override
    {
        std::lock_guard<CMutex> l(mx);
        ++counts[id];
        values[id] = PayloadInt(payload);
        if (id == ORUMSG_ACQ_RATE && payload) {
            acqRate[0] = static_cast<const int*>(payload)[0];
            acqRate[1] = static_cast<const int*>(payload)[1];
        }
    }
    int Count(int id)
    {
        std::lock_guard<CMutex> l(mx);
        return counts[id];
    }
    int Value(int id)
    {
        std::lock_guard<CMutex> l(mx);
        return values[id];
    }
    CMutex mx;
    std::map<int, int> counts;
    std::map<int, int> values; // the last payload of each id, as a value
    int acqRate[2] = {-1, -1};
};

// A test with a sequencer online: no sonar status left from an earlier test, and after it the
// sequencer closed and the status list emptied.
class OnlineSeq : public ::testing::Test {
protected:
    void SetUp() override
    {
        CTask::ClearLumStatus();
        Oru::oruOnline = 1;
    }
    void TearDown() override
    {
        seq.OnInfoMsg(ORUMSG_CLOSING, nullptr);
        CTask::ClearLumStatus();
    }
    CKel4Seq seq;
};

// The sequencer online with its sonar task pinging the one head of that id from slot 1, and no
// sonar status left from an earlier test.
inline void OneHeadOnline(CKel4Seq& seq, CTskLumaro& task, uint16_t id)
{
    CTask::ClearLumStatus();
    Oru::oruOnline = 1;
    seq.m_task = &task;
    task.NPings = 1;
    task.SelectedId(1) = id;
    task.ConfiguredId(1) = id;
}

// The scheduling policy (SCHED_OTHER, SCHED_FIFO, ...) of this process's first thread of that
// name, or -1 when none runs.
inline int SchedPolicyOf(const std::string& threadName)
{
    const std::vector<int> tids = Sys::ThreadsNamed(threadName);
    return tids.empty() ? -1 : sched_getscheduler(tids.front());
}

// Takes the images handed to the task so far, oldest first; the caller returns them to the pool.
inline std::vector<CTgtImg*> TakeImages(CTask& task)
{
    std::vector<CTgtImg*> out;
    CMutexLock hold(task.m_preLock);
    while (CTgtImg* img = task.m_preBuf.RemoveHead())
        out.push_back(img);
    task.m_nPreBuf = 0;
    return out;
}

// Returns every image still handed to the task to the pool.
inline void ReleaseImages(CTask& task)
{
    for (CTgtImg* img : TakeImages(task))
        CTgtImg::DelImg(img);
}

} // namespace Kel4Net
