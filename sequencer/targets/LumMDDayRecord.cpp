// CLumMDDayRecord: the reset of a reporting day's record, the merging of area sightings into its lists, and the event record of a target at a time.
#include "sequencer/targets/LumMDDayRecord.h"

#include <cmath>

namespace {

// The entry a sighting continues: the newest of its target, searched back only while the other targets'
// entries passed lie within the window. End when there is none.
CLumMDDayRecord::EventList::iterator EntryToContinue(CLumMDDayRecord::EventList& list, const CLumMDEventRec& sighting)
{
    for (auto it = list.end(); it != list.begin();) {
        --it;
        if (it->m_nID == sighting.m_nID)
            return it;
        if (std::fabs(it->m_dTime - sighting.m_dTime) > CLumMDDayRecord::kSightingWindow)
            break;
    }
    return list.end();
}

} // namespace

CLumMDEventRec LumMDEventAt(double time, uint32_t id, const std::string& type)
{
    CLumMDEventRec r;
    r.m_dTime = time;
    r.m_dLastTime = time;
    r.m_nID = id;
    r.m_sType = type;
    r.m_tm = LumLocalTmOf(time);
    return r;
}

void CLumMDDayRecord::Reset()
{
    *this = CLumMDDayRecord();
}

CLumMDDayRecord::EventList& CLumMDDayRecord::List(EArea area)
{
    switch (area) {
    case EArea::RiskArea: return m_riskAreaTargets;
    case EArea::AlertZone: return m_alertZoneTargets;
    case EArea::ExclZone: break;
    }
    return m_exclZoneTargets;
}

void CLumMDDayRecord::AddSighting(EArea area, const CLumMDEventRec& sighting, const std::string& logFile)
{
    EventList& list = List(area);
    const auto entry = EntryToContinue(list, sighting);
    if (entry == list.end()) {
        list.push_back(sighting);
        return;
    }
    // The exclusion zone report tells when a target first entered: its first time, and the clock time
    // printed from it, stay with the earliest sighting.
    const bool keepFirst = area == EArea::ExclZone && entry->m_dTime < sighting.m_dTime;
    const double first = entry->m_dTime;
    const std::tm firstTm = entry->m_tm;
    std::list<std::string> names = std::move(entry->m_names);
    *entry = sighting;
    entry->m_names = std::move(names);
    entry->AddName(LumLogNameTail(logFile));
    if (keepFirst) {
        entry->m_dTime = first;
        entry->m_tm = firstTm;
    }
}
