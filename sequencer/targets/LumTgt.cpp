// CLumTgt: one detected target of one image, its box in cells and metres, its copy and merge rules.
#include "sequencer/targets/LumTgt.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/base/Oru.h"
#include "core/math/ML.h"
#include "data/Ping.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Paths.h"

namespace {

// The classes with their names; the short index counts the names of the engine's status log.
struct TypeRow {
    uint32_t type;
    const char* name;
    // -1 marks a class that LumTgtShortTypeName never returns; LumTgtTypeName still finds it by
    // type.
    int shortIndex;
};

// Both lookups scan the whole table, so row order is free. The short indexes must stay unique, and
// without gaps if a caller counts upward until null.
constexpr TypeRow kTypeRows[] = {
    {TGT_PROBABLE, "Probable", 0}, {TGT_LARGE, "Large", 1},        {TGT_SMALL, "Small", 2},
    {TGT_TIDAL, "Tidal", 3},       {TGT_POSSIBLE, "Possible", 4},  {TGT_POTENTIAL, "Potential", 5},
    {TGT_GROUP, "Group", 6},       {TGT_SELECTED, "Selected", -1}, {TGT_EXTRA_LARGE, "Extra Large", -1},
    {TGT_SHARK, "Shark", -1},      {TGT_RAY, "Ray/Baitball", -1},  {TGT_INVALID, "Invalid", 7},
};

constexpr size_t kLogNameTail = 25;

uint32_t NotNegative(int v)
{
    // A plain cast would turn -1 into 4294967295, a cell far outside the image, so negative cells
    // become 0.
    return v < 0 ? 0u : uint32_t(v);
}
// The 64-bit parameter takes int and uint32_t callers alike: a cell of 4000000000 stays positive
// and is cut to kMaxBeam instead of turning negative and ending at 0.
uint32_t BeamAtMost512(int64_t v)
{
    return uint32_t(std::clamp<int64_t>(v, 0, CLumTgt::kMaxBeam));
}

// The range extent and the across size at the middle range, metres; false when the ping gives no bearings.
bool BoxSizes(const CLumTgt& t, const CPing* ping, double& sizeR, double& across)
{
    double brgMin = 0.0, brgMax = 0.0;
    if (!CLumTgt::BearingOfCell(ping, t.m_nBMin, brgMin) || !CLumTgt::BearingOfCell(ping, t.m_nBMax, brgMax))
        return false;
    // The difference is taken signed in 64 bits, so a box whose far line is below its near line
    // gives a negative count instead of a huge one.
    sizeR = ping->GetImgRLM(int(int64_t(t.m_nRMax) - int64_t(t.m_nRMin)));
    across = ping->GetImgRLM(1) * (double(t.m_nRMin) + double(t.m_nRMax)) * 0.5 * (brgMin - brgMax);
    return true;
}

// A place on the horizontal plane of a range on a beam.
CV3 PlaneAt(double range, double brg, const CV3& origin)
{
    // At a bearing equal to kRightAngle the cosine is 1 and the sine 0, so the place lies the full
    // range toward negative x from the origin. The origin's height is dropped: z is 0.
    return CV3(-range * std::cos(CLumTgt::kRightAngle - brg) + origin.x,
               range * std::sin(CLumTgt::kRightAngle - brg) + origin.y, 0.0);
}

} // namespace

const char* LumTgtTypeName(uint32_t type)
{
    for (const TypeRow& row : kTypeRows)
        if (row.type == type)
            return row.name;
    // Reached by a type without a row, such as TGT_NONE; callers get a printable string and need
    // no null test.
    return "Undefined";
}

const char* LumTgtShortTypeName(unsigned index)
{
    // The sign test comes before the cast because -1 as unsigned would match an index of
    // 4294967295.
    for (const TypeRow& row : kTypeRows)
        if (row.shortIndex >= 0 && unsigned(row.shortIndex) == index)
            return row.name;
    // Unlike LumTgtTypeName this can return null, from index 8 on, so callers must test the result
    // before printing it.
    return nullptr;
}

std::string LumLogNameTail(const std::string& name)
{
    return name.size() > kLogNameTail ? name.substr(name.size() - kLogNameTail) : name;
}

std::tm LumLocalTmOf(double sonarTime)
{
    std::tm t{};
    // Moves the count from the 1980 epoch to the Unix one and drops the fraction before the
    // integer conversion below.
    const double unixTime = std::trunc(sonarTime + Sys::kUnixTo1980);
    // Converting a double too large for time_t is undefined. The bound stops that, and a NaN fails
    // the comparison too; in both cases the caller gets an all-zero tm, whose day of month 0 is no
    // real date.
    if (std::fabs(unixTime) < 1e15)
        Sys::LocalParts(std::time_t(unixTime), t);
    return t;
}

// ---- CLumMDEventRec ----

CLumMDEventRec::CLumMDEventRec()
{
    // std::tm is a plain C struct without initial values, so its fields would otherwise be
    // indeterminate.
    std::memset(&m_tm, 0, sizeof(m_tm));
}

void CLumMDEventRec::AddName(const std::string& name)
{
    // A linear search keeps the names in the order they first came; a repeated name changes
    // nothing.
    if (std::find(m_names.begin(), m_names.end(), name) == m_names.end())
        m_names.push_back(name);
}

// ---- construction and copying ----

CLumTgt::CLumTgt()
{
    // Must come before the two marks below, since it writes 0 into the same fields. The far line
    // and beam stay 0, so whether a box exists is read from m_nRMin and m_nBMin.
    InitVars(0, 0);
    m_nRMin = kNoBox;
    m_nBMin = kNoBox;
}

CLumTgt::CLumTgt(int r, int b)
{
    // The target starts as a single cell: near and far line are both r, first and last beam both
    // b.
    InitVars(r, b);
}

// The copy takes the track and what identifies the target; the front-edge vote and the corners
// belong to the image the copy is next placed in, and the parent count to the lists that hold it.
CLumTgt::CLumTgt(const CLumTgt& o) : m_hist(o.m_hist)
{
    // InitRecord and not InitVars: the history is already copied by the initializer, and InitVars
    // would overwrite its largest extents.
    InitRecord(0, 0);
    m_nID = o.m_nID;
    m_nRMin = o.m_nRMin;
    m_nRMax = o.m_nRMax;
    m_nBMin = o.m_nBMin;
    m_nBMax = o.m_nBMax;
    m_dSizeR = o.m_dSizeR;
    m_dSizeB = o.m_dSizeB;
    m_nType = o.m_nType;
    m_nFrames = o.m_nFrames;
    m_nBright = o.m_nBright;
    m_iLife = o.m_iLife;
    m_nBrgAtRMin = o.m_nBrgAtRMin;
    m_vCentre = o.m_vCentre;
    m_dPathLength = o.m_dPathLength;
    m_vVel = o.m_vVel;
    m_vSize = o.m_vSize;
    m_dSpeed = o.m_dSpeed;
    CopyFront(o);
    m_bGrouped = o.m_bGrouped;
    m_sLogFolder = o.m_sLogFolder;
    m_dFirstTime = o.m_dFirstTime;
    m_dLastTime = o.m_dLastTime;
    m_dPrevTime = o.m_dPrevTime;
    m_nPrevRMin = o.m_nPrevRMin;
    m_nReflection = o.m_nReflection;
    m_nReflected = o.m_nReflected;
    m_nSharkProb = o.m_nSharkProb;
    m_nRefMode = o.m_nRefMode;
    CopyEngineFlags(o);
    m_sNote = o.m_sNote;
    m_nSonar = o.m_nSonar;
    m_nCounted = o.m_nCounted;
    m_event = o.m_event;
    m_sLogFile = o.m_sLogFile;
    m_logFiles = o.m_logFiles;
    m_bProbable = o.m_bProbable;
    m_bPotential = o.m_bPotential;
    m_bShark = o.m_bShark;
    m_bRay = o.m_bRay;
    m_flood = o.m_flood;
    m_nPrevType = o.m_nPrevType;
    m_vPosMin = o.m_vPosMin;
    m_vPosMax = o.m_vPosMax;
}

CLumTgt& CLumTgt::operator=(const CLumTgt& o)
{
    // Needed for more than speed: on self-assignment the steps below would wipe this target's own
    // corners, edges and votes.
    if (this == &o)
        return *this;
    // As taking over from a copy of o, without making one: a copy would copy the whole track once more.
    // A copy's shape is a new target's, so the shape starts afresh here too.
    TakeTrack(o);
    // ClearShape resets the corners and edges but not the vote lists, so those are emptied
    // separately. m_nParents is left alone, as it belongs to the lists holding this object and not
    // to o.
    ClearShape();
    m_frontVotes.clear();
    m_sideVotes.clear();
    m_nRMin = o.m_nRMin;
    m_nRMax = o.m_nRMax;
    m_nBMin = o.m_nBMin;
    m_nBMax = o.m_nBMax;
    m_dSizeR = o.m_dSizeR;
    m_dSizeB = o.m_dSizeB;
    CopyFront(o);
    m_sNote = o.m_sNote;
    return *this;
}

void CLumTgt::InitVars(int r, int b)
{
    InitRecord(r, b);
    // min() of a double is the smallest positive normal value, about 2.2e-308, not the most
    // negative one, so the extents start practically at zero. The rest of the history is not
    // touched here.
    m_hist.m_vLargestExt.x = std::numeric_limits<double>::min();
    m_hist.m_vLargestExt.y = std::numeric_limits<double>::min();
}

void CLumTgt::ClearShape()
{
    m_vNL.Zero();
    m_vNR.Zero();
    m_vFR.Zero();
    m_vFL.Zero();
    m_vFrontMid.Zero();
    // 4 stands for an edge not yet decided; GetSizeRBmAlarm gives no alarm while the front edge is
    // 4.
    m_nFrontEdge = m_nSideEdge = m_nPrevFrontEdge = m_nPrevSideEdge = 4;
    m_vBoxCentroid.Zero();
}

void CLumTgt::InitRecord(int r, int b)
{
    m_nID = 0;
    m_nRMin = m_nRMax = uint32_t(r);
    m_nBMin = m_nBMax = m_nBrgAtRMin = uint32_t(b);
    m_nBLast = 0;
    m_dSizeR = m_dSizeB = 0.0;
    ClearShape();
    m_nType = TGT_NONE;
    m_nFrames = 0;
    m_nBright = 0;
    m_iLife = 4;
    m_vCentre.Zero();
    m_dPathLength = 0.0;
    m_vVel.Zero();
    m_vSize.Zero();
    m_dSpeed = 0.0;
    m_dFrontRange = m_dFrontBrg = m_dFrontWidth = m_dBrgWidth = 0.0;
    m_bGrouped = 0;
    m_dFirstTime = m_dLastTime = m_dPrevTime = 0.0;
    m_nPrevRMin = 0;
    m_nReflection = m_nReflected = 0;
    m_nSharkProb = 0;
    m_nRefMode = 1;
    m_bSelected = m_bLifted = m_bDataHeader = m_bReported = m_bProximity = m_bClassHeader = 0;
    m_nSonar = kNoSonar;
    m_nCounted = 0;
    m_bProbable = m_bPotential = m_bShark = m_bRay = 0;
    m_nParents = 0;
    m_nPrevType = 0;
    ResetPositionExtremes();
}

void CLumTgt::ResetPositionExtremes()
{
    // The minimum starts at the largest double and the maximum at the lowest, so the first finite
    // position compared with them replaces both. Until then the minimum lies above the maximum,
    // which tells that no position has been taken in.
    const double big = std::numeric_limits<double>::max();
    m_vPosMin = CV3(big, big, 0.0);
    m_vPosMax = CV3(-big, -big, 0.0);
}

void CLumTgt::CopyFront(const CLumTgt& o)
{
    m_dFrontRange = o.m_dFrontRange;
    m_dFrontBrg = o.m_dFrontBrg;
    m_dFrontWidth = o.m_dFrontWidth;
    m_dBrgWidth = o.m_dBrgWidth;
}

// The engine's flags that travel with a track, with the files their header flags describe.
void CLumTgt::CopyEngineFlags(const CLumTgt& o)
{
    m_bSelected = o.m_bSelected;
    m_bLifted = o.m_bLifted;
    m_bDataHeader = o.m_bDataHeader;
    m_bReported = o.m_bReported;
    m_bProximity = o.m_bProximity;
    m_bClassHeader = o.m_bClassHeader;
    m_sDataFile = o.m_sDataFile;
    m_sClassFile = o.m_sClassFile;
}

bool CLumTgt::operator<(const CLumTgtPtr& o) const
{
    // A null right-hand side gives false, so nothing sorts before it. The order is by y, unlike
    // SortFuncClosest, which goes by x.
    return o && m_vCentre.y < o->m_vCentre.y;
}
bool CLumTgt::SortFuncClosest(const CLumTgt* a, const CLumTgt* b)
{
    // Both sort functions read their arguments unchecked, so the lists they sort must hold no
    // null. The strict comparison is what std::sort requires: equal targets must compare false
    // both ways.
    return a->m_vCentre.x < b->m_vCentre.x;
}
bool CLumTgt::SortFuncTgts(const CLumTgt* a, const CLumTgt* b)
{
    return a->m_nRMin < b->m_nRMin;
}

// ---- box ----

bool CLumTgt::BearingOfCell(const CPing* ping, uint32_t cell, double& rad)
{
    // On failure rad keeps the caller's value, so the result must be tested before rad is used.
    if (!ping || ping->NumBeams <= 0 || !ping->Bearings())
        return false;
    // A cell past the table reads the last beam: with 256 beams, cell 300 gives entry 255. Box
    // limits may go up to kMaxBeam, which can exceed the ping's beam count.
    rad = ping->Bearings()[std::min<uint32_t>(cell, uint32_t(ping->NumBeams - 1))];
    return true;
}

void CLumTgt::SetRMin(int r)
{
    m_nRMin = NotNegative(r);
}
void CLumTgt::SetBMin(int b)
{
    m_nBMin = NotNegative(b);
}
void CLumTgt::SetRMax(int r, int limit)
{
    m_nRMax = NotNegative(std::min(r, limit));
}
void CLumTgt::SetBMax(int b, int limit)
{
    m_nBMax = BeamAtMost512(std::min(b, limit));
}
void CLumTgt::SetBMax(int b)
{
    m_nBMax = BeamAtMost512(b);
}

void CLumTgt::SetRange(int rMin, int rMax)
{
    // The two lines are stored as given; SetBearing sorts its pair, this does not, so callers must
    // pass the nearer line first.
    m_nRMin = NotNegative(rMin);
    m_nRMax = NotNegative(rMax);
}

void CLumTgt::SetBearing(int a, int b)
{
    // The beams may come in either order: (200, 150) gives the box 150 to 200.
    m_nBMin = NotNegative(std::min(a, b));
    m_nBMax = BeamAtMost512(std::max(a, b));
}

void CLumTgt::MinRB(uint32_t r, uint32_t b)
{
    // m_nBrgAtRMin moves only together with the nearest line. The strict test keeps the beam found
    // first when several cells share that line.
    if (r < m_nRMin) {
        m_nRMin = r;
        m_nBrgAtRMin = b;
    }
    if (b < m_nBMin)
        m_nBMin = NotNegative(int(b));
}

void CLumTgt::MaxRB(uint32_t r, uint32_t b)
{
    m_nRMax = std::max(m_nRMax, r);
    if (b > m_nBMax)
        m_nBMax = BeamAtMost512(b);
}

void CLumTgt::SetNumBearings(uint32_t n, bool full)
{
    // Stores the index of the last beam, not the count: 256 gives 255. Zero is handled apart
    // because 0 - 1 would wrap.
    m_nBLast = full ? 511 : (n ? n - 1 : 0);
}

// ---- geometry in metres ----

void CLumTgt::GetSizeRBm(double& sizeR, double& sizeB, const CPing* ping)
{
    double across = 0.0;
    // Cleared first because BoxSizes writes nothing without bearings; the zeros then also replace
    // the sizes stored in the target.
    sizeR = sizeB = 0.0;
    if (BoxSizes(*this, ping, sizeR, across))
        sizeB = std::fabs(across);
    m_dSizeR = m_vSize.x = sizeR;
    m_dSizeB = m_vSize.y = sizeB;
}

bool CLumTgt::GetSizeRBmAlarm(double& sizeR, double& sizeB, const CPing* ping, CV3 limits) const
{
    // Without a decided front edge or a box there is no alarm, and the caller's sizes are left as
    // they were.
    if (m_nFrontEdge == 4 || m_nRMin == kNoBox || m_nBMin == kNoBox)
        return false;
    double across = 0.0;
    sizeR = sizeB = 0.0;
    if (BoxSizes(*this, ping, sizeR, across))
        sizeB = std::fabs(across);
    // One side alone must exceed both limits. With limits 1 and 2, a box of 3 by 0.5 m raises the
    // alarm, while 1.5 by 1.5 m does not, since neither side passes 2.
    return (limits.x < sizeR && limits.y < sizeR) || (limits.x < sizeB && limits.y < sizeB);
}

// The size tests read the first size as the shorter side and the second as the longer.
void CLumTgt::GetSizeM(double& shorter, double& longer, const CPing* ping) const
{
    shorter = longer = 0.0;
    double sizeR = 0.0, across = 0.0;
    // Beams outside the ping are refused here, where BearingOfCell would read the last beam for
    // them, so such a box has size 0. The max keeps a negative beam count from becoming a huge
    // unsigned one.
    if (!ping || m_nBMin >= uint32_t(std::max<int>(ping->NumBeams, 0)) ||
        m_nBMax >= uint32_t(std::max<int>(ping->NumBeams, 0)) || !BoxSizes(*this, ping, sizeR, across))
        return;
    across = std::fabs(across);
    shorter = std::min(sizeR, across);
    longer = std::max(sizeR, across);
}

void CLumTgt::GetCentreMD(double& range, double& bearing, const CPing* ping) const
{
    if (!ping)
        return;
    // Added in 64 bits so the sum of two large line numbers cannot wrap. The range is set even
    // when the ping has no bearings; the bearing then keeps the caller's value.
    range = ping->GetImgRLM(int((uint64_t(m_nRMin) + m_nRMax) / 2));
    double brgMin = 0.0, brgMax = 0.0;
    // The mean bearing changes sign and becomes degrees: table values 0.2 and 0.4 rad give -0.3
    // rad, about -17.2 degrees.
    if (BearingOfCell(ping, m_nBMin, brgMin) && BearingOfCell(ping, m_nBMax, brgMax))
        bearing = ML::R2D(-0.5 * (brgMax + brgMin));
}

void CLumTgt::GetCentreFrontMD(const CPing* ping)
{
    if (!ping)
        return;
    // Stored before the bearings are read, so without them the front range is new while the front
    // bearing and widths keep their earlier values.
    m_dFrontRange = ping->GetImgRLM(int(m_nRMin));
    double brgMin = 0.0, brgMax = 0.0;
    if (!BearingOfCell(ping, m_nBMin, brgMin) || !BearingOfCell(ping, m_nBMax, brgMax))
        return;
    m_dFrontBrg = ML::R2D(-0.5 * (brgMin + brgMax));
    // Radians, with the table's sign, while m_dFrontBrg is in degrees with the sign turned. The
    // front width below takes its sign from this value, so it is negative where bearings fall
    // across the beams.
    m_dBrgWidth = brgMax - brgMin;
    m_dFrontWidth = ping->GetImgRLM(1) * double(m_nRMin) * m_dBrgWidth;
}

void CLumTgt::UpdateBoxXY(const CPing* ping, CV3 origin)
{
    if (m_nBMin == kNoBox || int32_t(m_nBMin) < 0)
        return;
    double left = 0.0, right = 0.0;
    if (!BearingOfCell(ping, m_nBMin, left) || !BearingOfCell(ping, m_nBMax, right))
        return;
    // The near line is held to the ping's last range line; the comparison is in 64 bits so that a
    // large unsigned line does not turn negative first.
    const int64_t nearCell = std::min<int64_t>(int64_t(m_nRMin), ping->EndRngL);
    const double rNear = ping->GetImgRLM(int(nearCell));
    const double rFar = ping->GetImgRLM(int(m_nRMax));
    const CV3 nl = PlaneAt(rNear, left, origin), nr = PlaneAt(rNear, right, origin);
    const CV3 fr = PlaneAt(rFar, right, origin), fl = PlaneAt(rFar, left, origin);
    // x and y alone are written, so the z of each corner stays what it was.
    m_vNL.x = nl.x, m_vNL.y = nl.y;
    m_vNR.x = nr.x, m_vNR.y = nr.y;
    m_vFR.x = fr.x, m_vFR.y = fr.y;
    m_vFL.x = fl.x, m_vFL.y = fl.y;
}

// ---- taking over and merging ----

// A newly detected box carries on an older track: the track is the source's, the box and what was
// measured of it this target's own.
void CLumTgt::AssignSelectValues(const CLumTgt& src)
{
    // Neither call writes the box cells, m_dSizeR, m_dSizeB or the front measurements, which is
    // how this target keeps its own.
    TakeTrack(src);
    TakeShape(src);
}

// Shared by AssignSelectValues and operator=. A box field added here would overwrite the newly
// detected box in the first; operator= copies the box itself.
void CLumTgt::TakeTrack(const CLumTgt& src)
{
    m_dFirstTime = src.m_dFirstTime;
    m_dLastTime = src.m_dLastTime;
    m_dPrevTime = src.m_dPrevTime;
    m_nBrgAtRMin = src.m_nBrgAtRMin;
    m_bGrouped = src.m_bGrouped;
    m_dSpeed = src.m_dSpeed;
    m_nRefMode = src.m_nRefMode;
    m_nFrames = src.m_nFrames;
    m_nBright = src.m_nBright;
    m_iLife = src.m_iLife;
    CopyEngineFlags(src);
    m_hist = src.m_hist;
    m_nType = src.m_nType;
    m_nPrevRMin = src.m_nPrevRMin;
    m_nID = src.m_nID;
    m_vCentre = src.m_vCentre;
    m_vVel = src.m_vVel;
    m_nSonar = src.m_nSonar;
    m_sLogFolder = src.m_sLogFolder;
    m_nCounted = src.m_nCounted;
    m_event = src.m_event;
    m_dPathLength = src.m_dPathLength;
    m_vSize = src.m_vSize;
    m_vPosMin = src.m_vPosMin;
    m_vPosMax = src.m_vPosMax;
}

// Covers what operator= resets through ClearShape and its two vote clears, so a new shape field
// belongs in both places.
void CLumTgt::TakeShape(const CLumTgt& src)
{
    m_vNL = src.m_vNL;
    m_vNR = src.m_vNR;
    m_vFR = src.m_vFR;
    m_vFL = src.m_vFL;
    m_vFrontMid = src.m_vFrontMid;
    m_nFrontEdge = src.m_nFrontEdge;
    m_nSideEdge = src.m_nSideEdge;
    m_nPrevFrontEdge = src.m_nPrevFrontEdge;
    m_nPrevSideEdge = src.m_nPrevSideEdge;
    m_frontVotes = src.m_frontVotes;
    m_sideVotes = src.m_sideVotes;
    m_vBoxCentroid = src.m_vBoxCentroid;
}

// One object seen by two sonars: the longer track wins the identity, the boxes are joined.
void CLumTgt::AssimilateTargetsFromDifferentSonars(const CLumTgt& other)
{
    m_nBrgAtRMin = std::min(m_nBrgAtRMin, other.m_nBrgAtRMin);
    m_bGrouped |= other.m_bGrouped;

    m_dFirstTime = std::min(m_dFirstTime, other.m_dFirstTime);
    // The two times move as a pair, so the previous time always belongs to the same track as the
    // last one.
    if (other.m_dLastTime > m_dLastTime) {
        m_dLastTime = other.m_dLastTime;
        m_dPrevTime = other.m_dPrevTime;
    }

    m_nFrames = std::max(m_nFrames, other.m_nFrames);
    m_dSpeed = 0.5 * (m_dSpeed + other.m_dSpeed);
    m_nRefMode = other.m_nRefMode;
    m_bSelected = other.m_bSelected;
    m_bLifted = other.m_bLifted;
    m_bDataHeader = other.m_bDataHeader;
    m_bClassHeader = other.m_bClassHeader;
    m_sDataFile = other.m_sDataFile;
    m_sClassFile = other.m_sClassFile;
    m_iLife = std::max(m_iLife, other.m_iLife);

    // The longer track is the one with more samples, not more frames; on a tie this target keeps
    // its identity. History, type and ID change together so that the ID continues to name the
    // track it was given to.
    if (m_hist.m_nSamples < other.m_hist.m_nSamples) {
        m_hist = other.m_hist;
        m_nType = other.m_nType;
        m_nID = other.m_nID;
    }

    m_nPrevRMin = std::min(m_nPrevRMin, other.m_nPrevRMin);
    // Must run before MinRB below: the centre comes from the target with the nearer front, and
    // once the boxes are joined m_nRMin can no longer be greater than the other's.
    if (m_nRMin > other.m_nRMin)
        m_vCentre = other.m_vCentre;
    m_vVel = other.m_vVel;

    m_nBright = std::max(m_nBright, other.m_nBright);
    m_bReported |= other.m_bReported;
    m_bProximity |= other.m_bProximity;
    m_nCounted = std::max(m_nCounted, other.m_nCounted);
    m_event = other.m_event;

    MinRB(other.m_nRMin, other.m_nBMin);
    if (other.m_nBMin < m_nBMin)
        m_nBMin = NotNegative(int(other.m_nBMin));
    m_nRMax = std::max(m_nRMax, other.m_nRMax);
    m_nBMax = BeamAtMost512(std::max(m_nBMax, other.m_nBMax));
}

// ---- logs ----

void CLumTgt::AddECDFileToList(const std::string& name)
{
    // The shortened name is what is compared and stored, so two paths with the same last 25
    // characters count as one file.
    const std::string tail = LumLogNameTail(name);
    if (std::find(m_logFiles.begin(), m_logFiles.end(), tail) == m_logFiles.end())
        m_logFiles.push_back(tail);
}

// Without a folder there is nowhere to keep the log: a bare name would land in the working folder.
void CLumTgt::TargetLog(CV3 v, double a, double b, double /*c*/, double /*d*/) const
{
    // A track without samples has no mean direction yet: 0, not a division by zero.
    if (m_sLogFolder.empty())
        return;
    const double meanDir = m_hist.m_nSamples ? m_hist.m_dDirSum / m_hist.m_nSamples : 0.0;
    // One file per ID, such as Target_7.txt. A target that took over another's ID in a merge goes
    // on in that ID's file, within its own folder.
    const std::string file = Sys::JoinPath(Sys::NativePath(m_sLogFolder), "Target_" + std::to_string(m_nID) + ".txt");
    // Columns: centre, velocity and its length, the caller's vector and its length, a, b, and the
    // mean direction. The format and the arguments must be changed together, since nothing else
    // ties a column to its value.
    Oru::AppendToFile(file,
                      "%02.2f \t %02.2f \t\t %03.6f\t %03.6f \t %03.2f \t\t %03.6f\t %03.6f \t %03.2f \t\t %02.2f "
                      "\t%02.2f \t\t %02.2f \t \n",
                      m_vCentre.x, m_vCentre.y, m_vVel.x, m_vVel.y, m_vVel.Length(), v.x, v.y, v.Length(), a, b,
                      meanDir);
}

void CLumTgt::ResetTrackStats()
{
    // The position extremes and path length are reset with the history because they sum up the
    // same run of positions. The ID, type, times and frame count stay, so the target remains the
    // same one.
    m_hist.Reset();
    ResetPositionExtremes();
    m_dPathLength = 0.0;
}
