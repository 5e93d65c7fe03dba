// CWkspLog: the recording status line, with the recording time the disks have left.
#pragma once

#include "core/base/PlayInf.h"
#include "core/controls/OruWnd.h"
#include "statbuf/StatBuf.h"

#include <cstdint>
#include <functional>
#include <string>

class CWkspLog : public COruWnd {
public:
    // Free space below this, while recording, raises the low-disk alarm of that destination; it clears once
    // the destination has this much again.
    static constexpr int64_t kLowDisk = 1073741824;
    // Disks are looked at no more often than this, so one estimate spans several written files.
    static constexpr double kEstimateEvery = 6.0;

    // What one destination's disk lasts at the rate it has been filling. Each destination keeps its
    // own figures: two disks draining at different rates average to nothing meaningful.
    struct CDiskEst {
        CDiskEst() { avg.SetSize(10); }
        // One step: the disk has freeBytes left, dt seconds after the previous step.
        void Feed(int64_t freeBytes, double dt);

        bool hasPrev = false;
        int64_t prevFree = 0;
        double rate = 0.0; // bytes per second
        double used = 0.0; // bytes, over the last step
        bool estimated = false;
        CStatBuf avg;     // seconds left
        std::string text; // "3.5hrs", "1.2dys"
    };

    // Free bytes of a folder's disk and its free percentage; negative and -1 when it cannot be told.
    using DsrFn = std::function<int64_t(const std::string& folder, double& percent)>;

    CWkspLog();
    ~CWkspLog() override;

    void OnInfoMsg(int id, void* p) override;
    void OnPoll(double t) override;
    void Draw(CDC* dc) override;

    // Whether this panel holds a destination's low-disk line (held with the views that judge the same disk).
    bool HoldsLowDisk() const;
    // "%1.1lfhrs" below half a day, else "%1.1lfdys".
    static std::string LeftText(double seconds);

    CLogInf m_status;
    double m_prevTime = 0.0;
    CDiskEst m_disk[2]; // main, aux
    std::string m_remaining;
    // Where the free space comes from; tests put their own disks in.
    DsrFn m_dsr;
};
