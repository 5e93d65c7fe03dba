// CMultiSonarTidoraParentTarget: one object's parents as seen by several sonars.
#pragma once

#include "core/math/V3.h"

#include <cstdint>
#include <list>
#include <memory>

class CTidoraParentTgt;

// One sonar's share of a multi-sonar object.
struct CMultiSonarParentEntry {
    uint32_t m_nSonarId = 99; // the sonar that holds the parent; 99 none
    std::shared_ptr<CTidoraParentTgt> m_pParent;
};

// Nothing in this system forms one yet: the engine keeps an empty list of them and only asks
// IsSonarOnList, so the grouping is complete as far as that question needs.
class CMultiSonarTidoraParentTarget {
public:
    CMultiSonarTidoraParentTarget() = default;
    // Entries are shared with the source.
    CMultiSonarTidoraParentTarget(const CMultiSonarTidoraParentTarget& o) = default;
    CMultiSonarTidoraParentTarget& operator=(const CMultiSonarTidoraParentTarget& o) = default;
    ~CMultiSonarTidoraParentTarget() { m_parents.clear(); }

    // Whether an entry leads to the same object as parent: equal record ids, as parents compare.
    bool IsSonarOnList(std::shared_ptr<CTidoraParentTgt> parent) const;
    void UpdateFrameData(std::shared_ptr<CTidoraParentTgt>) {}

    std::list<std::shared_ptr<CMultiSonarParentEntry>> m_parents;
    // Combined per-image values of the object; nothing sets them yet.
    CV3 m_vFrame1, m_vFrame2, m_vFrame3;
    double m_dFrame1 = 0.0, m_dFrame2 = 0.0, m_dFrame3 = 0.0, m_dFrame4 = 0.0;
};
