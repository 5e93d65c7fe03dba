// LumModifierJobs: a sonar's beamformer-modifier jobs: calculation, programming and checking the flash tables, and the modifiers file.
#include "sonarnet/LumModifierJobs.h"

#include "sonarnet/LumFirmware.h"
#include "sonarnet/LumRecords.h"
#include "sonarnet/LumSonar.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace {
// Program refuses a table that starts below this address or off an erase-block boundary: 0x820000
// passes, while 0x810000 falls halfway into a 0x20000 block.
constexpr uint32_t kLowestTable = 0x800000;
constexpr uint32_t kEraseBlock = 0x20000;
constexpr int kBlock = 1024;
} // namespace

namespace LumModifierJobs {
// Milliseconds Check waits for the reply to one read request before that attempt counts as timed
// out.
uint32_t readWaitMs = 5000;

namespace {
void Progress(CLumSonar& s, int code, int v1 = 0, int v2 = 0, int v3 = 0, int v4 = 0, int v5 = 0)
{
    s.network->CallProgress(code, v1, v2, v3, v4, v5);
}

// One flash job per device: the 'D' and 'E' replies cannot tell two jobs apart.
bool Claim(CLumSonar& s)
{
    bool idle = false;
    if (!s.programming.compare_exchange_strong(idle, true))
        return false;
    // Cleared only once the claim is won, so a refused second start cannot wipe out an abort meant
    // for the running job.
    s.abortProgramming = false;
    return true;
}

// Ends a claim won by Claim. Final progress goes out before this call, because the sonar may be
// gone right after it.
void Release(CLumSonar& s)
{
    s.modifiersProgramming = false;
    // The last touch of the sonar: its destructor waits for this flag and then frees it.
    s.programming = false;
}

// Applied angles win; requested ones stand in while none are applied. A lock not obtained gives an
// empty list, which Calculate turns into a failure.
std::vector<double> AnglesInForce(CLumSonar& s)
{
    COTFMutex& bf = s.beamForming;
    CMutexLock l(bf.mutex, 1000);
    if (!l.IsLocked())
        return {};
    return bf.applied.angles.empty() ? bf.requested.angles : bf.applied.angles;
}

struct Snapshot {
    uint32_t address = 0;
    uint32_t size = 0;
};

// Copies addresses and sizes under the lock, so a job can check and report on them without holding
// it through slow flash traffic.
std::vector<Snapshot> TablesOf(CLumSonar& s)
{
    std::lock_guard<std::mutex> l(s.modifiers.lock);
    std::vector<Snapshot> out;
    const int n = s.modifiers.TableCount();
    for (int i = 0; i < n; ++i)
        out.push_back({s.modifiers.tables[i].address, uint32_t(s.modifiers.tables[i].data.size())});
    return out;
}

std::vector<uint8_t> TableData(CLumSonar& s, int i)
{
    std::lock_guard<std::mutex> l(s.modifiers.lock);
    return s.modifiers.tables[i].data;
}

void Program(CLumSonar* sp)
{
    CLumSonar& s = *sp;
    s.modifiersProgramming = true;
    auto end = [&](int code, int v2 = 0, int v3 = 0, int v4 = 0, int v5 = 0) {
        Progress(s, code, 0, v2, v3, v4, v5);
        Release(s);
    };
    if (!s.modifiersValid) {
        Progress(s, kCalculating);
        if (!Calculate(s))
            return end(kCalcFailed);
    }
    const std::vector<Snapshot> tables = TablesOf(s);
    const int n = int(tables.size());
    Progress(s, kStarted, 0, 0, 0, n);
    if (n == 0)
        return end(kFailed);
    // Every address is looked at before the first write, so a bad table later in the list
    // does not leave the flash half rewritten.
    for (int i = 0; i < n; ++i) {
        if (tables[size_t(i)].address < kLowestTable)
            return end(kBelowBase, 0, i, n, int(tables[size_t(i)].address));
        // The sum is taken in 64 bits so that it cannot wrap. A table may end exactly at 2^32
        // (0xFFFE0000 + 0x20000) but not beyond.
        if (tables[size_t(i)].address % kEraseBlock != 0 ||
            uint64_t(tables[size_t(i)].address) + tables[size_t(i)].size > UINT32_MAX + uint64_t(1))
            return end(kMisaligned, 0, i, n, int(tables[size_t(i)].address));
    }
    // abortModifiers stops programming alone; abortProgramming stops a check as well.
    auto aborted = [&s] { return s.abortModifiers.load() || s.abortProgramming.load(); };
    for (int i = 0; i < n; ++i) {
        const std::vector<uint8_t> data = TableData(s, i);
        // A size that changed since the snapshot means the tables were replaced meanwhile, and the
        // address checks above no longer vouch for this data.
        if (data.size() != tables[size_t(i)].size)
            return end(kFailed, 0, i, n);
        auto report = [&](CLumFirmware::BlockEvent ev, int attempt, uint32_t b, int value) {
            // Indexed by the BlockEvent value, so the order here must follow that enum.
            static const int codes[] = {kBlockOk, kAckError, kDiffers, kTimeout};
            Progress(s, codes[ev], attempt, int(b), i, n, value);
        };
        uint32_t failed = 0;
        switch (CLumFirmware::WriteBlocks(s, data.data(), uint32_t(data.size()), tables[size_t(i)].address,
                                          LumRec::kFlagOrdinary, aborted, report, &failed)) {
        case CLumFirmware::kWriteAborted: return end(kAborted, 0, i, n);
        case CLumFirmware::kWriteFailed: return end(kFailed, int(failed), i, n);
        case CLumFirmware::kWriteDone: break;
        }
    }
    end(kAllDone, 0, n, n);
}

void Check(CLumSonar* sp)
{
    CLumSonar& s = *sp;
    if (!s.modifiersValid) {
        Progress(s, kCheckCalculating);
        if (!Calculate(s)) {
            Progress(s, kCheckCalcFailed);
            return Release(s);
        }
    }
    Progress(s, kCheckStarted);
    const std::vector<Snapshot> tables = TablesOf(s);
    const int n = int(tables.size());
    // Only deleting the sonar stops a check.
    auto wait = [&s](uint32_t ms) {
        // Waiting in slices of at most 50 ms lets an abort end the wait early. False therefore
        // means either timeout or abort.
        for (uint32_t waited = 0; waited < ms && !s.abortProgramming; waited += 50)
            if (s.eEvent.Wait(std::min<uint32_t>(50, ms - waited)))
                return true;
        return false;
    };
    int matched = 0, done = 0;
    // Stays false when there are no tables, so an empty set is reported as a failed check.
    bool lastMatched = false;
    for (int i = 0; i < n && !s.abortProgramming; ++i) {
        const std::vector<uint8_t> data = TableData(s, i);
        if (data.empty())
            break;
        // The last block is the one a cut-short write would have missed.
        const size_t off = (data.size() - 1) / kBlock * kBlock;
        uint8_t expect[kBlock];
        // A short last block is padded with 0xFF, as erased flash reads. With 2500 bytes, off is
        // 2048, block is 2, 452 bytes are copied and 572 stay 0xFF.
        std::memset(expect, 0xFF, sizeof expect);
        std::memcpy(expect, data.data() + off, std::min<size_t>(kBlock, data.size() - off));
        const int block = int(off / kBlock);
        lastMatched = false;
        // The first try comes on top of the retries, so zero retries still reads once.
        for (int attempt = 1; attempt <= s.retriesPerBlock + 1 && !lastMatched && !s.abortProgramming; ++attempt) {
            s.AwaitFlashReplies(tables[size_t(i)].address + uint32_t(off));
            s.SendReadFlash(tables[size_t(i)].address + uint32_t(off));
            if (!wait(readWaitMs)) {
                Progress(s, kCheckTimeout, attempt, block, i, n);
                continue;
            }
            int differing = 0;
            {
                CMutexLock l(s.guardE.mutex);
                for (int k = 0; k < kBlock; ++k)
                    differing += s.lastE[CLumFlashReply::kDataHeader + k] != expect[k];
            }
            if (differing == 0) {
                Progress(s, kCheckBlockOk, attempt, block, i, n);
                lastMatched = true;
                ++matched;
            } else {
                Progress(s, kCheckDiffers, attempt, block, i, n, differing);
            }
        }
        ++done;
        // The first table that fails ends the check. If the third of five fails, the final report
        // carries 2 matched, 3 done and 5 in all.
        if (!lastMatched)
            break;
    }
    Progress(s, lastMatched ? kCheckPassed : kCheckFailed, 0, matched, done, n);
    Release(s);
}

// True means only that the job's thread started; its outcome arrives through progress calls. The
// claim passes to that thread, which releases it.
bool Start(CLumSonar& s, void (*job)(CLumSonar*), int refusedCode)
{
    if (!Claim(s)) {
        Progress(s, refusedCode);
        return false;
    }
    // Reset before the thread exists, so an abort requested once the job runs is not lost.
    if (job == Program)
        s.abortModifiers = false;
    try {
        std::thread(job, &s).detach();
    } catch (...) {
        // No thread took over the claim, so it is given back here; otherwise every later job would
        // be refused.
        Progress(s, refusedCode);
        Release(s);
        return false;
    }
    return true;
}
} // namespace

bool Calculate(CLumSonar& s)
{
    const std::vector<double> angles = AnglesInForce(s);
    const bool ok = !angles.empty() && s.modifiers.CalculateTables(angles);
    // Follows the latest result: a failed recalculation also invalidates tables that were valid
    // before.
    s.modifiersValid = ok;
    return ok;
}

bool StartProgramming(CLumSonar& s)
{
    return Start(s, Program, kFailed);
}

bool StartCheck(CLumSonar& s)
{
    return Start(s, Check, kCheckFailed);
}

int WriteFile(CLumSonar& s, const char* fileName)
{
    if (!s.modifiersValid && !Calculate(s))
        return CLumaroModifiers::kFileCalcFailed;
    return s.modifiers.WriteFile(fileName);
}

int ReadFile(CLumSonar& s, const char* fileName)
{
    const int rc = s.modifiers.ReadFile(fileName);
    // Tables read successfully count as valid, so later jobs use them without recalculating from
    // the angles. After a failed read the next job calculates afresh.
    s.modifiersValid = rc == CLumaroModifiers::kFileOk;
    return rc;
}
} // namespace LumModifierJobs
