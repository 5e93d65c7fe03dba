// SLumMDTrackerState: the detect-and-track engine's Detect + Track state: the tracker kit's context and thread, its lamps and brushes, and the tracks the operator selects and follows.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/math/V3.h"
#include "kits/tracker/ROVazuviz.h"
#include "platform/gui/GdiObject.h"
#include "platform/sys/Thread.h"
#include "sequencer/rx/LockedValue.h"

class CLumMDTrackerContext;

struct SLumMDTrackerState {
    // One actively tracked id with its last ten widths and heights; the box drawing reads them without the
    // tracker lock, so each has a lock of its own.
    struct CSBActiveTrack {
        explicit CSBActiveTrack(uint32_t id);
        uint32_t ID;
        CLockedValue<CStatBuf> m_widthStats;
        CLockedValue<CStatBuf> m_heightStats;
    };

    CBrush m_sbDetectBrush, m_sbTrackBrush;
    int m_iSBStatusLed = 0;
    // The tracker context and its processing thread exist while the kit tracks; null otherwise.
    std::unique_ptr<CLumMDTrackerContext> m_tracker;
    std::unique_ptr<CThread> m_trackerThread;
    uint32_t m_sbImageSize = 0;          // cells allocated in the context's image
    bool m_sbCreateFailReported = false; // a tracker the kit would not make is reported once

    SBDetectionArray* m_sbDetections = nullptr;                    // the kit's, while a tracker exists
    std::vector<std::unique_ptr<CSBActiveTrack>> m_sbActiveTracks; // in order of enabling
    std::vector<uint32_t> m_sbSelectedIds; // selected, not yet actively tracked, in order of selection
    int m_sbActiveTracking = 0;            // "Enable Active Tracking"
    uint32_t m_sbShownId = 0;              // the active track the page shows
    uint32_t m_sbActiveCount = 0;          // "Number of Targets": the active tracks, at each collection and start
    double m_sbShownRange = 0.0, m_sbShownBearing = 0.0, m_sbShownWidth = 0.0, m_sbShownHeight = 0.0;
    CV3 m_lastSbClick; // the right-click last handled by the selection
    // The head (1 to 4) whose images the tracker is fed and whose fan shows its boxes: the one clicked last,
    // else the task's first. One tracker holds one picture: fed two heads' fans in turn, its tracks would jump
    // between them.
    int m_sbSonar = 1;
};
