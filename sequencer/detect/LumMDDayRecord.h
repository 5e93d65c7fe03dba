// CLumMDDayRecord: what the engine gathers over a reporting day for its daily summaries.
#pragma once

#include "sequencer/detect/LumTgt.h"

#include <list>

// The live record fills during the day; a report takes a copy and resets the live one. Copies are
// whole: counters and lists.
class CLumMDDayRecord {
public:
    using EventList = std::list<CLumMDEventRec>;

    // Zeroes the counters and empties the lists.
    void Reset();

    int m_nImpacts = 0;               // impacts the outside detector reported
    int m_nHydrophoneDetections = 0;  // hydrophone detections cross-referenced; never reported
    EventList m_impactTargets;        // targets in the exclusion zone at an impact, one entry per id
    EventList m_hydrophoneTargets;    // targets matched to a hydrophone detection; never reported
    EventList m_exclZoneTargets;      // sightings in the exclusion zone
};
