// CTgtImgFlt: the banded image filter (pattern comparison and response curve) with its persistent band workers.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/sys/Sync.h"
#include "platform/sys/Thread.h"

class CTgtImg;
class CTgtImgFlt;
class CESetObj;

// One band of image lines and the worker that filters it. Band 0 runs on the caller of Filter, so
// its record has no thread.
class CTifThrd {
public:
    CTifThrd() = default;
    virtual ~CTifThrd() = default;
    CTifThrd(const CTifThrd&) = delete;
    CTifThrd& operator=(const CTifThrd&) = delete;

    CTgtImgFlt* m_pFlt = nullptr;
    int m_nFirst = 0;
    int m_nEnd = 0;
    CTgtImg* m_pImg = nullptr;

private:
    friend class CTgtImgFlt;
    CThread m_thread;
    bool m_quit = false; // under the filter's pool lock
    uint64_t m_seen = 0; // the last job generation this worker took
};

class CTgtImgFlt {
public:
    // Supported band counts: the filter waits on at most this many bands.
    static constexpr int kMaxThreads = 32;
    // How long Filter waits for the bands before it stops them.
    static constexpr int kWaitMs = 50000;
    // The longest pattern an image can use: a pixel's window spans the pattern, and beyond twice the
    // widest image a head makes (2032 beams, under 2048) no pixel reaches its ends. A longer size read
    // from a file is held to it.
    static constexpr int kMaxPat = 2 * 2048;

    CTgtImgFlt();
    virtual ~CTgtImgFlt();
    CTgtImgFlt(const CTgtImgFlt&) = delete;
    CTgtImgFlt& operator=(const CTgtImgFlt&) = delete;

    virtual void Settings(CESetObj& s);
    void SetPatSize(int n);
    // Clamps m_nThreads to 1..kMaxThreads and starts or stops workers to match.
    void SetupThreads();
    void GenBuf(CTgtImg* img, int preRoot);
    // Filters the image in place. Never returns while a band still writes into it.
    virtual void Filter(CTgtImg* img);
    // Filters with the given pattern for this call only, under the filter's lock; the pattern the
    // settings hold (and save) is back in place before it returns.
    void FilterWithPattern(CTgtImg* img, const double* pat, int n);

    static void Flt0(CTgtImg* img, CTgtImgFlt* f, int first, int end);
    static void Flt1(CTgtImg* img, CTgtImgFlt* f, int first, int end);
    static void Flt2(CTgtImg* img, CTgtImgFlt* f, int first, int end);
    static void Flt3(CTgtImg* img, CTgtImgFlt* f, int first, int end);
    static void Flt4(CTgtImg* img, CTgtImgFlt* f, int first, int end);

    // Bands currently kept (one record a band).
    int GetWorkerCount() const;
    // Test seams: a hook run before each band's lines, on the band's thread, and a shorter wait.
    void SetBandHook(void (*hook)(int band));
    void SetWaitMs(int ms);
    // Set when a run outlived its wait: the bands stop at their next line.
    bool Cancelled() const { return m_cancel.load(std::memory_order_relaxed); }
    // The lock of the filter's parameters, for controls bound to them: a control writes only between
    // runs, which may be going on on another thread.
    CMutex* ParamLock() const { return &m_mx; }

    int m_bActive = 0;
    int m_nFilterId = 0;
    std::vector<double> m_pPat;
    std::vector<double> m_pPat2;
    int m_nPat = 0;
    double m_bias = 1.0;
    double m_offset = 0.0;
    std::string m_name = "Filter";
    std::vector<uint8_t> m_pSrc;
    int m_nLowTgt = 0;
    double m_scale = 1.0;
    int m_bPreRoot = 0;
    int m_nThreads = 1;

private:
    void SetPatSizeLocked(int n);
    void SetupThreadsLocked();
    void StopWorkers(size_t keep);
    void WorkerLoop(CTifThrd* rec, int band);
    void RunBand(int band);

    // Held by Filter for the whole run and by every settings change, so no change lands mid-run.
    mutable CMutex m_mx;
    std::vector<std::unique_ptr<CTifThrd>> m_workers;

    // Job hand-over to the workers.
    std::mutex m_poolMx;
    std::condition_variable m_cvStart;
    std::condition_variable m_cvDone;
    uint64_t m_generation = 0;
    int m_pending = 0;
    std::atomic<bool> m_cancel{false};
    void (*m_bandHook)(int) = nullptr;
    int m_waitMs = kWaitMs;
};
