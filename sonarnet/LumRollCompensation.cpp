// Roll compensation and saturation marking: sector-handle mapping, edge markers, sector cut-out, saturated intensities.
#include "sonarnet/LumRollCompensation.h"

#include "sonarnet/LumBytes.h"
#include "sonarnet/LumaroRecords.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

using namespace LumBytes;

namespace {
// Keeps a sonar sector in place while the head rolls, and flags saturated intensities, both by
// editing the ping record's beam entries in place. Sector edges in degrees are corrected by the
// roll, looked up in the beam-angle table and turned into beam indexes, with -1 for an edge
// outside the table. One path then only writes edge markers, 1 for the first beam and 2 for the
// last; the other also blanks the beams outside. The saturation path is separate: it turns each
// beam's range into a dB threshold and replaces the intensities above it.
void Mark(unsigned char* r, int count, int b, unsigned char m)
{
    if (b >= 0 && b < count)
        CLumDMGData::Entry(r, b)[CLumDMGData::kMarker] = m;
}
// A beam outside the rolled sector keeps only its quality byte and marker.
void ClearData(unsigned char* r, int b)
{
    std::memset(CLumDMGData::Entry(r, b), 0, CLumDMGData::kQuality);
}
} // namespace

IMapSectorHandleAngleToBeamIndex::~IMapSectorHandleAngleToBeamIndex() = default;
IActiveRollCompensationStrategy::~IActiveRollCompensationStrategy() = default;
IDMGDataRollCompensationStrategy::~IDMGDataRollCompensationStrategy() = default;
ICalculateNonSaturationPoint::~ICalculateNonSaturationPoint() = default;
IIntensitySaturationDetector::~IIntensitySaturationDetector() = default;
IIntensitySaturationIndicationStrategy::~IIntensitySaturationIndicationStrategy() = default;

// The angles are copied and must ascend, with negative ones in the first half. An odd count gives
// the extra angle to the second half: 5 splits into 2 and 3. A null table or a count of 0 or less
// leaves both halves empty, so map() returns -1 for any angle.
CMapSectorHandleAngleToBeamIndex::CMapSectorHandleAngleToBeamIndex(const float* angles, int count)
    : m_count(angles && count > 0 ? count : 0)
{
    const int h = m_count / 2;
    if (m_count > 0) {
        m_first.assign(angles, angles + h);
        m_second.assign(angles + h, angles + m_count);
    }
}

// Defined here, not in the class, so that the exported copy and destruction stay the library's.
CMapSectorHandleAngleToBeamIndex::~CMapSectorHandleAngleToBeamIndex() = default;
CMapSectorHandleAngleToBeamIndex::CMapSectorHandleAngleToBeamIndex(const CMapSectorHandleAngleToBeamIndex& o) = default;
CMapSectorHandleAngleToBeamIndex&
CMapSectorHandleAngleToBeamIndex::operator=(const CMapSectorHandleAngleToBeamIndex& o) = default;

// Rounds away from zero to a tabled angle: with {-0.2, -0.1, 0.1, 0.2}, -0.15 gives index 0 and
// 0.15 gives index 3. Beyond either end it returns -1.
int CMapSectorHandleAngleToBeamIndex::map(double angle)
{
    const int h = m_count / 2, n2 = m_count - h;
    if (angle < 0.0) {
        if (h == 0 || angle < m_first[0])
            return -1;
        int i = 0;
        while (i + 1 < h && m_first[i + 1] <= angle)
            ++i;
        return i;
    }
    for (int j = 0; j < n2; ++j)
        if (m_second[j] >= angle)
            return h + j;
    return -1;
}

void CActiveRollCompensationStrategy::ApplyRollToSectorHandleAndGetBeamIndexes(float start, float end, double roll,
                                                                               int& first, int& last)
{
    // The sector edges come in degrees, but roll is already in radians, like the table.
    int p = m_map->map(start * std::numbers::pi / 180.0 - roll);
    int q = m_map->map(end * std::numbers::pi / 180.0 - roll);
    // The beams run the other way from the angles.
    if (p != -1)
        p = 255 - p;
    // -1 has to survive the reversal; 255 - (-1) would be 256 and pass the callers' tests for a
    // missing edge.
    if (q != -1)
        q = 255 - q;
    // Reversing the indexes also swaps the edges: start at 50 and end at 200 give first 55 and
    // last 205.
    first = q;
    last = p;
}

void CDMGDataRollCompensationStrategy::FindRolledIndexes(float start, float end, double roll, int& rf, int& rl, int& uf,
                                                         int& ul)
{
    m_strategy->ApplyRollToSectorHandleAndGetBeamIndexes(start, end, 0.0, uf, ul);
    m_strategy->ApplyRollToSectorHandleAndGetBeamIndexes(start, end, roll, rf, rl);
}

int CDMGDataRollCompensationStrategy::MarkIndexesInDmgithRollCompensation(float start, float end, double roll,
                                                                          unsigned char* record, int count)
{
    int rf, rl, uf, ul;
    FindRolledIndexes(start, end, roll, rf, rl, uf, ul);
    return MarkIndexesInDmgDataStructure(uf, ul, rf, rl, record, count);
}

// Returns 1 only when both edges were found. With one edge missing, the record's own first or last
// beam takes that marker and the result is 0; with both missing nothing is marked.
int CDMGDataRollCompensationStrategy::MarkIndexesInDmgDataStructure(int, int, int rf, int rl, unsigned char* record,
                                                                    int count)
{
    if (!record || count <= 0)
        return 0;
    if (rf != -1 && rl != -1) {
        Mark(record, count, rf, 1);
        Mark(record, count, rl, 2);
        return 1;
    }
    if (rf != -1) {
        Mark(record, count, rf, 1);
        Mark(record, count, count - 1, 2);
    } else if (rl != -1) {
        Mark(record, count, 0, 1);
        Mark(record, count, rl, 2);
    }
    return 0;
}

int CDMGDataRollCompensationStrategy::ModifyDmgDataWithRollCompensation(float start, float end, double roll,
                                                                        unsigned char* record, int count)
{
    int rf, rl, uf, ul;
    FindRolledIndexes(start, end, roll, rf, rl, uf, ul);
    return FindNewDmgDataIndexesForSectorAfterRoll(uf, ul, rf, rl, record, count);
}

int CDMGDataRollCompensationStrategy::FindNewDmgDataIndexesForSectorAfterRoll(int, int, int rf, int rl,
                                                                              unsigned char* record, int count)
{
    if (!record || count <= 0)
        return 0;
    if (rf == -1 || rl == -1) {
        ShiftRolledDataIntoNormativeSectorWithOverRoll(rf, rl, record, count);
        return 0;
    }
    ShiftRolledDataIntoNormativeSector(rf, rl, record, count);
    return 1;
}

void CDMGDataRollCompensationStrategy::ShiftRolledDataIntoNormativeSector(int first, int last, unsigned char* record,
                                                                          int count)
{
    // Ordering the edges and clamping them to the record keeps the loop right even if first is
    // above last. With 256 beams and edges 55 and 205, beams 0 to 54 and 206 to 255 are cleared;
    // no entry moves.
    const int lo = std::max(0, std::min(first, last)), hi = std::min(count - 1, std::max(first, last));
    for (int b = 0; b < count; ++b)
        if (b < lo || b > hi)
            ClearData(record, b);
    Mark(record, count, first, 1);
    Mark(record, count, last, 2);
}

void CDMGDataRollCompensationStrategy::ShiftRolledDataIntoNormativeSectorWithOverRoll(int first, int last,
                                                                                      unsigned char* record, int count)
{
    // The sector runs past the last beam, so everything from first onwards stays and the final
    // beam becomes its end.
    if (first != -1 && last == -1) {
        for (int b = 0; b < std::min(first, count); ++b)
            ClearData(record, b);
        Mark(record, count, first, 1);
        Mark(record, count, count - 1, 2);
    } else if (first == -1 && last != -1) {
        for (int b = std::max(last + 1, 0); b < count; ++b)
            ClearData(record, b);
        Mark(record, count, 0, 1);
        Mark(record, count, last, 2);
    } else {
        // With neither edge found, every beam is cleared and no marker is written.
        for (int b = 0; b < count; ++b)
            ClearData(record, b);
    }
}

// The result is the dB level above which an intensity counts as saturated; more source level or
// gain lowers it, more loss raises it.
double CCalculateNonSaturationPoint::CalculateNonSaturationPoint(double r)
{
    const CNonSaturationPointCalculationVariables& v = m_vars;
    // The range counts eighths of a line: 8000 at 0.1 per line gives x = 100 and d = 2. With a
    // spread of 20 the loss is (40 + 7) * 2 = 94 dB.
    const double x = r * 0.125 * v.rangePerLine;
    const double d = std::log10(x);
    static const double cs[4] = {-9.1611, -3.7595, 1.6842, 7.4563};
    // The top two bits of the 16-bit gain word pick the constant, so 0x8000 takes cs[2]; the mask
    // keeps the index within the table.
    const double c = cs[(v.gainWord >> 14) & 3];
    return 10.0 * std::log10(96.0) - 1.5 + 20.0 * std::log10(1.25) -
           (v.sourceLevel - (d * v.spread + x * 70.0 / 1000.0) * 2.0) + 198.885 - (v.gainCode * v.gainStep + c);
}

double CIntensitySaturationDetector::CovertIntensityToDbIntensity(uint16_t i)
{
    // Zero has no logarithm, so it gets a fixed level 6 dB below that of 1.
    if (i == 0)
        return -90.0;
    if (i == 1)
        return -84.0;
    return 20.0 * std::log10(double(i)) - 84.0;
}

int CIntensitySaturationDetector::IsSaturated(double range, uint16_t intensity, bool& saturated)
{
    // An intensity exactly at the threshold is not saturated.
    saturated = m_calc->CalculateNonSaturationPoint(range) < CovertIntensityToDbIntensity(intensity);
    return 1;
}

int CIntensitySaturationIndicationStrategy::UpdateIntensityData(unsigned char* record, int count)
{
    if (!record)
        return 0;
    for (int b = 0; b < count; ++b) {
        unsigned char* e = CLumDMGData::Entry(record, b);
        bool sat = false;
        // A detector that returns 0 ends the pass, and beams already replaced stay replaced.
        if (!m_detector->IsSaturated(double(U32(e, CLumDMGData::kRange)), U16(e, CLumDMGData::kIntensity), sat))
            return 0;
        if (sat)
            Put16(e, CLumDMGData::kIntensity, IntensityDefaultValue);
    }
    return 1;
}
