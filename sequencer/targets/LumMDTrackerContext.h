// CLumMDTrackerContext: what the engine shares with its tracker's processing thread.
#pragma once

#include "kits/tracker/ROVazuviz.h"
#include "platform/sys/Sync.h"

#include <cstdint>

// The main thread puts an image here and wakes the processing thread, which hands it to the kit and leaves
// the result for the main thread to collect with the next image. m_lock guards every field and every call
// into the kit; it is recursive, since the per-image work restarts the tracker while holding it.
class CLumMDTrackerContext {
public:
    // The context calls the kit through this table, which must outlive it.
    explicit CLumMDTrackerContext(const CRezIdorFunctions& kit) : m_kit(kit) {}
    // Runs after the processing thread has been joined: a tracker still held is destroyed, without the lock.
    ~CLumMDTrackerContext();
    CLumMDTrackerContext(const CLumMDTrackerContext&) = delete;
    CLumMDTrackerContext& operator=(const CLumMDTrackerContext&) = delete;

    const CRezIdorFunctions& Kit() const { return m_kit; }

    SBTrackerHandle m_tracker = nullptr;
    uint64_t m_frame = 1;        // frame number of the next Process; counts from 1 for each tracker
    uint16_t* m_image = nullptr; // the image handed to Process, farthest line first (owned, an array)
    CMutex m_lock;
    bool m_resultReady = false;                     // a Process ended since the main thread last collected
    int32_t m_result = 0;                           // what the last Process said
    double m_time = 0.0;                            // time of the image in m_image, seconds since 1 January 1980
    uint32_t m_rows = 0;                            // range lines of that image
    uint32_t m_cols = 0;                            // beams of that image
    float m_minRange = 0.0f, m_maxRange = 0.0f;     // m
    float m_minBearing = 0.0f, m_maxBearing = 0.0f; // degrees
    CEvent m_processEvent;                          // auto-reset: a new image waits
    CEvent m_stopEvent;                             // auto-reset: the processing thread is to end

private:
    const CRezIdorFunctions& m_kit;
};
