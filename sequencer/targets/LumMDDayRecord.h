// CLumMDDayRecord: what the engine gathers over a reporting day for its daily summaries.
#pragma once

#include "sequencer/targets/LumTgt.h"

#include <cstdint>
#include <list>
#include <string>

// An event record of a target at a sonar time: both times, the local clock time, id and type text.
CLumMDEventRec LumMDEventAt(double time, uint32_t id, const std::string& type);

// The live record fills during the day; a report takes a copy (the implicit copy: counters and lists,
// whole) and resets the live one.
class CLumMDDayRecord {
public:
    using EventList = std::list<CLumMDEventRec>;

    // The areas whose entries a sighting joins.
    enum class EArea { ExclZone, RiskArea, AlertZone };

    // Sightings of other targets further back than this end the search for a target's earlier entry.
    static constexpr double kSightingWindow = 30.0; // s

    // Zeroes the counters and empties the lists.
    void Reset();

    // A sighting continues the target's latest entry in the area's list, unless another target's entry more
    // than kSightingWindow away lies between them; then, or with no entry at all, it starts a new one. A
    // continued entry takes the sighting's values but keeps its recordings, adding logFile's tail; in the
    // exclusion zone it also keeps its first time when that is earlier.
    void AddSighting(EArea area, const CLumMDEventRec& sighting, const std::string& logFile);

    EventList& List(EArea area);

    int m_nPossible = 0;             // targets judged possible, each counted once
    int m_nPotential = 0;            // targets judged potential
    int m_nProbable = 0;             // targets judged probable
    int m_nImpacts = 0;              // impacts the outside detector reported
    int m_nHydrophoneDetections = 0; // hydrophone detections cross-referenced; never reported
    EventList m_impactTargets;       // targets in the exclusion zone at an impact, one entry per id
    EventList m_hydrophoneTargets;   // targets matched to a hydrophone detection; never reported
    EventList m_exclZoneTargets;     // sightings in the exclusion zone
    EventList m_riskAreaTargets;     // sightings in the collision risk warning area
    EventList m_alertZoneTargets;    // probable targets' sightings in the collision alert zone
};
