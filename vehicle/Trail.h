// CTrail: a node's snail trail of timed world positions with its drawing settings.
#pragma once

#include <cstdint>

#include "core/base/OruList.h"
#include "core/math/V3.h"

class CArchive;
class CDsp;

struct CTrlEnt {
    double x = 0.0, y = 0.0, z = 0.0;
    double t = 0.0;
};

class CTrail : public CList_Ptr<CTrlEnt> {
public:
    // Seconds of trail kept when no vehicle says otherwise.
    static constexpr double kDefaultPeriod = 300.0;

    CTrail() = default;
    ~CTrail() override;
    CTrail(const CTrail&) = delete;
    CTrail& operator=(const CTrail&) = delete;

    // Appends pos at t and drops entries older than t - period (an entry exactly that old stays).
    void NewValue(double t, double period, const CV3& pos);
    // Appends without dropping.
    void Append(double t, const CV3& pos);
    // Drops entries older than t - period.
    void DropBefore(double t);
    void ClearTrail();
    // The seven settings, 28 bytes; the entries are not stored.
    void Serialize(CArchive& ar);

    int32_t enabled = 0;
    int32_t showLine = 0;
    int32_t showPoints = 1;
    uint32_t lineColour = 0x00FF0000;
    float lineWidth = 1.0f;
    uint32_t pointColour = 0x0000FF00;
    float pointSize = 3.0f;
};
