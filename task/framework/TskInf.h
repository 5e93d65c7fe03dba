// CTskInf: a task's record in the task registry CTask::s_tasks (its owner, use and delay switches, settings key, timing statistic, near-field weights).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "core/base/SafeVal.h"
#include "platform/sys/Sync.h"
#include "statbuf/StatBuf.h"
#include "task/framework/CfWhtTbl.h"

class CESetObj;
class CTask;

// Records live as long as the registry (the library): a task that goes leaves its record behind
// without an owner, and every walk of the registry skips such records (CTask::NextTask).
class CTskInf {
public:
    static constexpr unsigned kTimingSamples = 10;

    explicit CTskInf(CTask* owner = nullptr);
    virtual ~CTskInf() = default;
    CTskInf(const CTskInf&) = delete;
    CTskInf& operator=(const CTskInf&) = delete;

    // The task, or null once it has been destroyed. The acquisition thread reads it on every image,
    // so it is an atomic: the task's destructor may clear it while that thread walks the registry.
    CTask* Owner() const { return m_owner.load(std::memory_order_acquire); }
    void SetOwner(CTask* task) { m_owner.store(task, std::memory_order_release); }

    // "Use", "Repeat", "Delay", "TaskKey", then the owner's own items on the same object.
    void Settings(CESetObj& obj);

    std::string TaskKey;
    // Each switch is its own lock: the sequencer reads them on its thread, the task list's check boxes
    // write them on the main thread.
    CSafeInt Use{1};    // 0: the sequencer leaves the task out of acquisition
    int32_t Repeat = 1; // main thread only
    CSafeInt Delay{0};
    CMutex TimingLock; // guards Timing
    CStatBuf Timing;   // kTimingSamples samples
    CCfWhtTbl WhtTbl;

private:
    std::atomic<CTask*> m_owner;
};
