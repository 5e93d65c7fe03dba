// Tests of the target record, its copy, merge and measurements.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "data/Ping.h"
#include "data/TgtImg.h"
#include "platform/sys/tests/TempDir.h"
#include "sequencer/targets/LumTgt.h"

namespace {

// 8 beams from 0.4 rad down to -0.3 rad and 0.01 m per range line.
void MakePing(CPing& p)
{
    // Half of 1500 / 75000 gives 0.01 m per range line, so the last line, 1000, lies at 10 m. The
    // expected metres in the corner and size tests all rest on these three numbers; changing one
    // moves them all.
    p.SosAtXd = 1500.0f;
    p.ModFreq = 75000;
    p.EndRngL = 1000;
    double brg[8];
    // Bearings fall as the beam index rises: beam 0 looks along 0.4 rad, beam 4 along about 0,
    // beam 7 along -0.3. Differences taken from a low beam to a high one therefore come out
    // negative.
    for (int i = 0; i < 8; ++i)
        brg[i] = 0.4 - 0.1 * i;
    p.SetBearingTable(brg, 8);
}

// Fields are compared as text so that one table can hold readers for every type. Seventeen
// significant digits are enough to give two different doubles different text, so equal strings
// mean equal values.
std::string Str(const CV3& v)
{
    std::ostringstream s;
    s.precision(17);
    s << v.x << ',' << v.y << ',' << v.z;
    return s.str();
}

// A string has no unary plus, so the template below would not compile for it; this exact match is
// preferred over the template.
std::string Str(const std::string& v)
{
    return v;
}

template <typename T> std::string Str(const T& v)
{
    std::ostringstream s;
    s.precision(17);
    // The plus promotes uint8_t to int. Without it a flag of 1 would be written as a control
    // character instead of the digit 1.
    s << +v;
    return s.str();
}

// Takes anything a range-for can walk, including plain arrays such as the four spreads in
// AverageOf. The semicolon after each element keeps {1, 23} and {12, 3} apart, and an empty list
// gives an empty string.
template <typename L> std::string StrList(const L& l)
{
    std::string s;
    for (const auto& e : l)
        s += Str(e) + ';';
    return s;
}

std::string StrList(const std::list<std::string>& l)
{
    std::string s;
    for (const auto& e : l)
        s += e + ';';
    return s;
}

// Every field of the record set from k, none equal to a new target's value.
void Fill(CLumTgt& t, int k)
{
    // Steps of ten keep the same field apart between two fills: m_dSizeR is 11 for k = 1 and 21
    // for k = 2. ExpectFields needs that distance to tell source from target.
    const double d = 10.0 * k;
    t.m_nID = 1000 + k;
    t.m_nRMin = 20 + k, t.m_nRMax = 40 + k, t.m_nBMin = 2 + k, t.m_nBMax = 5 + k;
    t.m_nBLast = 300 + k;
    t.m_dSizeR = d + 1, t.m_dSizeB = d + 2;
    t.m_vNL = CV3(d, 1, 0), t.m_vNR = CV3(d, 2, 0), t.m_vFR = CV3(d, 3, 0), t.m_vFL = CV3(d, 4, 0);
    t.m_nType = TGT_LARGE + k;
    t.m_nFrames = 50 + k;
    t.m_nBrgAtRMin = 3 + k;
    t.m_nBright = 70 + k;
    t.m_iLife = -k;
    t.m_vFrontMid = CV3(d, 5, 0);
    // A new target has front edge 4, so k = 4 would make this field look untouched and trip the
    // check in ExpectFields. The tests use 1 and 2.
    t.m_nFrontEdge = int16_t(k), t.m_nSideEdge = int16_t(k + 1);
    t.m_nPrevFrontEdge = int16_t(k + 5), t.m_nPrevSideEdge = int16_t(k + 7);
    t.m_frontVotes = {int16_t(k), 3};
    t.m_sideVotes = {int16_t(k), 2, 2};
    t.m_vBoxCentroid = CV3(d, 6, 0);
    t.m_vCentre = CV3(d, 7, 0);
    t.m_dPathLength = d + 3;
    t.m_vVel = CV3(d, 8, 0);
    t.m_vSize = CV3(d, 9, 0);
    t.m_dSpeed = d + 4;
    t.m_dFrontRange = d + 5, t.m_dFrontBrg = d + 6, t.m_dFrontWidth = d + 7, t.m_dBrgWidth = d + 8;
    t.m_hist.m_nSamples = 10 + k;
    t.m_hist.m_dDirSum = d + 9;
    // Replaces the steps by k default ones; the field table compares just their number. Tests that
    // need real steps call MakeTrack afterwards, which clears these.
    t.m_hist.m_steps.resize(size_t(k));
    t.m_hist.m_vMeanVel = CV3(d, 10, 0);
    // Flags get k rather than true, so that source (1), target (2) and new target stay three
    // different values. With plain booleans two of them would have to coincide.
    t.m_bGrouped = uint8_t(k);
    t.m_sLogFolder = "folder" + std::to_string(k);
    t.m_dFirstTime = d + 10, t.m_dLastTime = d + 11, t.m_dPrevTime = d + 12;
    t.m_nPrevRMin = 90 + k;
    t.m_nReflection = 110 + k, t.m_nReflected = 120 + k;
    t.m_nSharkProb = 40 + k;
    t.m_nRefMode = 5 + k;
    t.m_bSelected = t.m_bDataHeader = t.m_bReported = t.m_bProximity = t.m_bClassHeader = uint8_t(k);
    t.m_nSonar = uint32_t(k);
    t.m_nCounted = 0x10u * k;
    t.m_event.m_nID = 500 + k;
    t.m_event.AddName("event" + std::to_string(k));
    t.m_sLogFile = "log" + std::to_string(k);
    t.m_logFiles = {"list" + std::to_string(k)};
    t.m_bProbable = t.m_bPotential = t.m_bShark = t.m_bRay = uint8_t(k);
    t.m_flood = CFloodFillData(60 + k, 4 + k);
    t.m_nParents = uint8_t(k);
    t.m_nPrevType = 600 + k;
    t.m_vPosMin = CV3(-d, -d, 0), t.m_vPosMax = CV3(d, d, 0);
    t.m_sNote = "note" + std::to_string(k);
    t.m_sDataFile = "data" + std::to_string(k);
    t.m_sClassFile = "class" + std::to_string(k);
    t.m_dPipeStatus[0] = d + 13;
    t.m_iNoise = 700 + k;
}

// Where a field of the result comes from: the source, the target's own value, or a new target's.
enum From { Src, Own, Fresh };

// One row ties a reader for one field to the origin expected after each of the three operations.
// The last three members are columns that ExpectFields picks through a pointer to member, so a
// further operation needs a further column here.
struct FieldRow {
    const char* name;
    std::function<std::string(const CLumTgt&)> value;
    From copy;   // CLumTgt(const CLumTgt&)
    From assign; // AssignSelectValues
    From equals; // operator=
};

// Wraps a member expression in a lambda that returns its text. The expression may reach into
// nested members, as in m_hist.m_nSamples, and overload resolution picks the right Str.
#define FIELD(expr) [](const CLumTgt& t) { return Str(t.expr); }
#define FIELDS(expr) [](const CLumTgt& t) { return StrList(t.expr); }

// The last column follows from the other two. Where AssignSelectValues takes the source's value,
// operator= gives what the copy constructor would: the corners are Fresh, Src, Fresh. Where it
// keeps the target's own, operator= does too, except for the box, sizes, front measurements and
// note, which come from the source. A row added here also needs its field set in Fill, or the
// distinctness checks fail.
const std::vector<FieldRow> kFields = {
    {"id", FIELD(m_nID), Src, Src, Src},
    {"range minimum", FIELD(m_nRMin), Src, Own, Src},
    {"range maximum", FIELD(m_nRMax), Src, Own, Src},
    {"bearing minimum", FIELD(m_nBMin), Src, Own, Src},
    {"bearing maximum", FIELD(m_nBMax), Src, Own, Src},
    {"last bearing", FIELD(m_nBLast), Fresh, Own, Own},
    {"size along range", FIELD(m_dSizeR), Src, Own, Src},
    {"size across", FIELD(m_dSizeB), Src, Own, Src},
    {"near-left", FIELD(m_vNL), Fresh, Src, Fresh},
    {"near-right", FIELD(m_vNR), Fresh, Src, Fresh},
    {"far-right", FIELD(m_vFR), Fresh, Src, Fresh},
    {"far-left", FIELD(m_vFL), Fresh, Src, Fresh},
    {"type", FIELD(m_nType), Src, Src, Src},
    {"frames", FIELD(m_nFrames), Src, Src, Src},
    {"bearing at nearest range", FIELD(m_nBrgAtRMin), Src, Src, Src},
    {"bright cells", FIELD(m_nBright), Src, Src, Src},
    {"lifetime", FIELD(m_iLife), Src, Src, Src},
    {"front-edge midpoint", FIELD(m_vFrontMid), Fresh, Src, Fresh},
    {"front edge", FIELD(m_nFrontEdge), Fresh, Src, Fresh},
    {"side edge", FIELD(m_nSideEdge), Fresh, Src, Fresh},
    {"previous front edge", FIELD(m_nPrevFrontEdge), Fresh, Src, Fresh},
    {"previous side edge", FIELD(m_nPrevSideEdge), Fresh, Src, Fresh},
    {"front votes", FIELDS(m_frontVotes), Fresh, Src, Fresh},
    {"side votes", FIELDS(m_sideVotes), Fresh, Src, Fresh},
    {"box centroid", FIELD(m_vBoxCentroid), Fresh, Src, Fresh},
    {"position", FIELD(m_vCentre), Src, Src, Src},
    {"path length", FIELD(m_dPathLength), Src, Src, Src},
    {"velocity", FIELD(m_vVel), Src, Src, Src},
    {"size vector", FIELD(m_vSize), Src, Src, Src},
    {"speed", FIELD(m_dSpeed), Src, Src, Src},
    {"front range", FIELD(m_dFrontRange), Src, Own, Src},
    {"front bearing", FIELD(m_dFrontBrg), Src, Own, Src},
    {"front width", FIELD(m_dFrontWidth), Src, Own, Src},
    {"bearing width", FIELD(m_dBrgWidth), Src, Own, Src},
    {"history samples", FIELD(m_hist.m_nSamples), Src, Src, Src},
    {"history direction sum", FIELD(m_hist.m_dDirSum), Src, Src, Src},
    {"history steps", FIELD(m_hist.m_steps.size()), Src, Src, Src},
    {"history mean velocity", FIELD(m_hist.m_vMeanVel), Src, Own, Own},
    {"grouped", FIELD(m_bGrouped), Src, Src, Src},
    {"log folder", FIELD(m_sLogFolder), Src, Src, Src},
    {"first-seen time", FIELD(m_dFirstTime), Src, Src, Src},
    {"last update time", FIELD(m_dLastTime), Src, Src, Src},
    {"previous update time", FIELD(m_dPrevTime), Src, Src, Src},
    {"previous range minimum", FIELD(m_nPrevRMin), Src, Src, Src},
    {"reflection count", FIELD(m_nReflection), Src, Own, Own},
    {"reflected count", FIELD(m_nReflected), Src, Own, Own},
    {"shark probability", FIELD(m_nSharkProb), Src, Own, Own},
    {"reference mode", FIELD(m_nRefMode), Src, Src, Src},
    {"selected", FIELD(m_bSelected), Src, Src, Src},
    {"data header", FIELD(m_bDataHeader), Src, Src, Src},
    {"reported", FIELD(m_bReported), Src, Src, Src},
    {"proximity", FIELD(m_bProximity), Src, Src, Src},
    {"classifier header", FIELD(m_bClassHeader), Src, Src, Src},
    {"data file", FIELD(m_sDataFile), Src, Src, Src},
    {"classifier file", FIELD(m_sClassFile), Src, Src, Src},
    {"note", FIELD(m_sNote), Src, Own, Src},
    {"sonar", FIELD(m_nSonar), Src, Src, Src},
    {"counted", FIELD(m_nCounted), Src, Src, Src},
    {"event id", FIELD(m_event.m_nID), Src, Src, Src},
    {"event names", FIELDS(m_event.m_names), Src, Src, Src},
    {"current log file", FIELD(m_sLogFile), Src, Own, Own},
    {"log files", FIELDS(m_logFiles), Src, Own, Own},
    {"probable", FIELD(m_bProbable), Src, Own, Own},
    {"potential", FIELD(m_bPotential), Src, Own, Own},
    {"shark", FIELD(m_bShark), Src, Own, Own},
    {"ray", FIELD(m_bRay), Src, Own, Own},
    {"flood box", FIELD(m_flood.rMin), Src, Own, Own},
    {"parent count", FIELD(m_nParents), Fresh, Own, Own},
    {"previous type", FIELD(m_nPrevType), Src, Own, Own},
    {"position minimum", FIELD(m_vPosMin), Src, Src, Src},
    {"position maximum", FIELD(m_vPosMax), Src, Src, Src},
    {"pipe status", FIELD(m_dPipeStatus[0]), Fresh, Own, Own},
    {"noise", FIELD(m_iNoise), Fresh, Own, Own},
};

#undef FIELD
#undef FIELDS

// Compares the result of one operation with the column named by which. The three reference targets
// must be left unmodified by the caller, since the expected values are read from them.
void ExpectFields(const char* op, From FieldRow::*which, const CLumTgt& result, const CLumTgt& src, const CLumTgt& own,
                  const CLumTgt& fresh)
{
    // An ASSERT that fails leaves this function but not the calling test, so the remaining rows
    // are skipped while the test's later operations still run. An EXPECT that fails lets the loop
    // go on and report further fields.
    for (const FieldRow& row : kFields) {
        const From from = row.*which;
        const CLumTgt& want = from == Src ? src : from == Own ? own : fresh;
        // Each row must tell the three apart, or it would pass whatever the code did.
        ASSERT_NE(row.value(src), row.value(own)) << row.name;
        ASSERT_NE(row.value(src), row.value(fresh)) << row.name;
        ASSERT_NE(row.value(own), row.value(fresh)) << row.name;
        EXPECT_EQ(row.value(result), row.value(want)) << op << ": " << row.name;
    }
}

// A 10 x 10 image of zeros with the given lines and beams of the box set to v.
void MakeImage(CTgtImg& img, uint32_t r0, uint32_t r1, uint32_t b0, uint32_t b1, uint8_t v)
{
    // Both bounds of the box are inclusive: 3, 5, 3, 5 sets nine cells. The writes are not
    // range-checked, so the box must stay within lines and beams 0 to 9.
    img.Alloc(10, 10);
    img.AllocQI(10, 10);
    std::fill(img.m_pData, img.m_pData + img.m_nDataSize, uint8_t(0));
    for (uint32_t r = r0; r <= r1; ++r)
        for (uint32_t b = b0; b <= b1; ++b)
            img.m_pData[r * img.m_nBrgs + b] = v;
}

CFloodFillData Box(uint32_t r0, uint32_t r1, uint32_t b0, uint32_t b1, uint32_t peak)
{
    // The constructor seeds the box at its nearest corner, then the far corner and the peak are
    // set directly. The peak matters to the measurements: the counts of high and medium
    // intensities are expected relative to it.
    CFloodFillData d(r0, b0);
    d.rMax = r1;
    d.bMax = b1;
    d.maxInt = peak;
    return d;
}

} // namespace

// ---- record ----

TEST(LumTgtRecord, NewTargetsAndTheNoBoxMarker)
{
    // Without a box both minimums hold the largest uint32_t, which any real range or beam
    // undercuts.
    const CLumTgt none;
    EXPECT_EQ(none.GetRMin(), 4294967295u);
    EXPECT_EQ(none.GetBMin(), 4294967295u);
    EXPECT_EQ(none.m_iLife, 4);
    EXPECT_EQ(none.m_nSonar, 99u);
    EXPECT_EQ(none.m_nRefMode, 1u);
    EXPECT_EQ(none.m_nFrontEdge, 4);
    // The position limits start inverted, so that the first position recorded both lowers the
    // minimum and raises the maximum. lowest() is needed for the maximum, because positions can be
    // negative.
    EXPECT_EQ(none.m_vPosMin.x, std::numeric_limits<double>::max());
    EXPECT_EQ(none.m_vPosMax.y, std::numeric_limits<double>::lowest());
    EXPECT_EQ(none.m_hist.m_vLargestExt.x, std::numeric_limits<double>::min());
    EXPECT_EQ(none.m_hist.m_dDirMin, 1000.0);

    // A seeded target is a box of one cell, with its beam also recorded as the one at nearest
    // range.
    const CLumTgt seed(12, 7);
    EXPECT_EQ(seed.GetRMin(), 12u);
    EXPECT_EQ(seed.GetRMax(), 12u);
    EXPECT_EQ(seed.GetBMin(), 7u);
    EXPECT_EQ(seed.GetBMax(), 7u);
    EXPECT_EQ(seed.m_nBrgAtRMin, 7u);
}

TEST(LumTgtRecord, BoxSetters)
{
    // Each row runs one setter on the same starting box and gives all four edges and the beam at
    // nearest range afterwards, so an unwanted side effect on another edge shows as well.
    struct Case {
        const char* what;
        std::function<void(CLumTgt&)> act;
        uint32_t rMin, rMax, bMin, bMax, brgAtRMin;
    };
    // Start: range 12 to 30, beams 9 to 20, nearest range on beam 15.
    const Case cases[] = {
        {"SetBearing(300, 600)", [](CLumTgt& t) { t.SetBearing(300, 600); }, 12, 30, 300, 512, 15},
        {"SetBearing(-5, 20)", [](CLumTgt& t) { t.SetBearing(-5, 20); }, 12, 30, 0, 20, 15},
        {"SetBearing(20, -5)", [](CLumTgt& t) { t.SetBearing(20, -5); }, 12, 30, 0, 20, 15},
        {"SetRange(-3, 40)", [](CLumTgt& t) { t.SetRange(-3, 40); }, 0, 40, 9, 20, 15},
        {"MinRB(10, 7)", [](CLumTgt& t) { t.MinRB(10, 7); }, 10, 30, 7, 20, 7},
        {"MinRB(20, 3)", [](CLumTgt& t) { t.MinRB(20, 3); }, 12, 30, 3, 20, 15},
        {"MaxRB(35, 600)", [](CLumTgt& t) { t.MaxRB(35, 600); }, 12, 35, 9, 512, 15},
        {"MaxRB(25, 10)", [](CLumTgt& t) { t.MaxRB(25, 10); }, 12, 30, 9, 20, 15},
        {"SetRMin(-1)", [](CLumTgt& t) { t.SetRMin(-1); }, 0, 30, 9, 20, 15},
        {"SetBMin(-1)", [](CLumTgt& t) { t.SetBMin(-1); }, 12, 30, 0, 20, 15},
        {"SetRMax(50, 45)", [](CLumTgt& t) { t.SetRMax(50, 45); }, 12, 45, 9, 20, 15},
        {"SetBMax(50, 45)", [](CLumTgt& t) { t.SetBMax(50, 45); }, 12, 30, 9, 45, 15},
        {"SetBMax(900, 1000)", [](CLumTgt& t) { t.SetBMax(900, 1000); }, 12, 30, 9, 512, 15},
        {"SetBMax(513)", [](CLumTgt& t) { t.SetBMax(513); }, 12, 30, 9, 512, 15},
    };
    // The table fixes these rules: negatives become 0, beams stop at 512, and SetBearing orders
    // its pair, so (20, -5) gives 0 to 20. MinRB and MaxRB just widen the box. MinRB moves the
    // beam at nearest range when the range gets nearer: (10, 7) makes it 7, while (20, 3) lowers
    // the beam edge but leaves 15. A second argument to SetRMax or SetBMax is a further cap.
    for (const Case& c : cases) {
        // Seeding on beam 15 sets the beam at nearest range; widening the box through the fields
        // afterwards leaves it there. Using the setters under test for this could move it.
        CLumTgt t(12, 15);
        t.m_nRMax = 30;
        t.m_nBMin = 9;
        t.m_nBMax = 20;
        c.act(t);
        EXPECT_EQ(t.GetRMin(), c.rMin) << c.what;
        EXPECT_EQ(t.GetRMax(), c.rMax) << c.what;
        EXPECT_EQ(t.GetBMin(), c.bMin) << c.what;
        EXPECT_EQ(t.GetBMax(), c.bMax) << c.what;
        EXPECT_EQ(t.m_nBrgAtRMin, c.brgAtRMin) << c.what;
    }

    CLumTgt t;
    // The last beam is one less than the count: 256 gives 255. With the flag set the count is
    // doubled first, so 2 * 256 - 1 = 511.
    t.SetNumBearings(256, false);
    EXPECT_EQ(t.m_nBLast, 255u);
    t.SetNumBearings(256, true);
    EXPECT_EQ(t.m_nBLast, 511u);
}

TEST(LumTgtRecord, CopyAssignAndTakeOverKeepTheirFields)
{
    CLumTgt src, own;
    Fill(src, 1);
    Fill(own, 2);
    const CLumTgt fresh;

    // The copy is checked before the assignments because they build on it: taken and assigned both
    // start as copies of own.
    const CLumTgt copy(src);
    ExpectFields("copy", &FieldRow::copy, copy, src, own, fresh);

    CLumTgt taken(own);
    // The copy constructor leaves some fields, such as the last bearing and the corners, at a new
    // target's values. Filling again restores them to those of own, without which the rows marked
    // Own would fail.
    Fill(taken, 2);
    taken.AssignSelectValues(src);
    ExpectFields("AssignSelectValues", &FieldRow::assign, taken, src, own, fresh);

    CLumTgt assigned(own);
    Fill(assigned, 2);
    assigned = src;
    ExpectFields("operator=", &FieldRow::equals, assigned, src, own, fresh);

    // The copy shares the flood's measurements; the comparisons look at ids only.
    EXPECT_EQ(copy.m_flood.pBio, src.m_flood.pBio);
    // Equality holds although the corners differ, because both ids are 1001; own has 1002.
    EXPECT_TRUE(copy == src);
    EXPECT_FALSE(own == src);
}

namespace {

// Assignment as it was first written, through a whole copy of the source: what the direct one must match.
void AssignThroughCopy(CLumTgt& t, const CLumTgt& o)
{
    // The copy already drops what the copy constructor does not carry, the corners for example.
    // Assigning from it therefore resets those fields in t to a new target's values instead of
    // passing on the source's.
    const CLumTgt src(o);
    t.AssignSelectValues(src);
    // These are the fields AssignSelectValues leaves alone but assignment must carry over. They
    // make up the rows marked Own in the assign column and Src in the equals column.
    t.m_nRMin = o.m_nRMin, t.m_nRMax = o.m_nRMax, t.m_nBMin = o.m_nBMin, t.m_nBMax = o.m_nBMax;
    t.m_dSizeR = o.m_dSizeR, t.m_dSizeB = o.m_dSizeB;
    t.m_dFrontRange = o.m_dFrontRange, t.m_dFrontBrg = o.m_dFrontBrg;
    t.m_dFrontWidth = o.m_dFrontWidth, t.m_dBrgWidth = o.m_dBrgWidth;
    t.m_sNote = o.m_sNote;
}

// A track of n steps, moving and turning, slow and fast; its index follows the steps unless stale.
void MakeTrack(CLumTgt& t, size_t n, bool stale, int k)
{
    // Reindexing while the list is empty drops whatever the index knew of earlier steps. A stale
    // track keeps this empty state while its steps are added.
    t.m_hist.m_steps.clear();
    t.m_hist.Reindex();
    for (size_t i = 0; i < n; ++i) {
        CLumTgtStep s;
        // The offset k sets the times of the source's track (1) apart from those of the target's
        // (2), so a step left over from the old track is noticed.
        s.m_dTime = double(i) + k;
        // Velocities change style every four steps. With k = 1, steps 0 to 3 run at 0, 3, 6 and 9
        // along y, and step 5 is (0.5, 0, 0). An average thus depends on exactly which steps it
        // covers.
        s.m_vVel = (i / 4) % 2 ? CV3(0.5 * k, 0.1 * double(i % 5), 0) : CV3(0.0, 3.0 * double(i % 4), 0);
        s.m_bSlow = i % 3 != 0;
        // The box edges repeat after 17, 11, 7 and 13 steps. As these lengths share no factor, the
        // four spreads vary independently and a window that is off by a step is likely to show.
        s.m_nRMin = uint32_t(i % 17), s.m_nRMax = uint32_t(20 + i % 11);
        s.m_nBMin = uint32_t(i % 7), s.m_nBMax = uint32_t(9 + i % 13);
        t.m_hist.m_steps.push_back(s);
        if (!stale)
            t.m_hist.Reindex();
    }
}

// Writes time, velocity, nearest range and highest beam of each step in order, so a missing, extra
// or swapped step changes the text.
std::string StepsOf(const CLumTgt& t)
{
    std::string s;
    for (const CLumTgtStep& step : t.m_hist.m_steps)
        s += Str(step.m_dTime) + ' ' + Str(step.m_vVel) + ' ' + Str(step.m_nRMin) + ' ' + Str(step.m_nBMax) + ';';
    return s;
}

// What the track answers: its average over the newest steps with their spreads.
std::string AverageOf(const CLumTgt& t, unsigned n)
{
    bool steady = false;
    unsigned spread[4] = {0, 0, 0, 0};
    // The call fills steady and the four spreads through its reference parameters, so it has to
    // finish before the text is put together. The zeros set above give defined output for a track
    // without steps.
    const CV3 v = t.GetAverageVelForLastNSteps(n, steady, spread[0], spread[1], spread[2], spread[3]);
    return Str(v) + (steady ? " steady " : " unsteady ") + StrList(spread);
}

} // namespace

TEST(LumTgtRecord, AssignmentMatchesAssigningFromACopy)
{
    // The cases vary the length of the source's track, whether its index fits, and whether the
    // target held anything before; the two ways of assigning must agree in all of them.
    struct Case {
        const char* what;
        size_t steps;
        bool stale;  // the source's index does not describe its steps
        int ownFill; // 0: the target assigned to is a new one
    };
    const Case cases[] = {
        {"no track", 0, false, 2},
        {"one step", 1, false, 2},
        {"a few steps", 9, false, 2},
        {"the longest track", CLumTgtHistory::kMaxSteps, false, 2},
        {"an index behind its steps", 12, true, 2},
        {"into a new target", 30, false, 0},
    };
    for (const Case& c : cases) {
        CLumTgt src;
        Fill(src, 1);
        // Must follow Fill, which puts default steps into the history; MakeTrack clears them and
        // builds the track the case asks for.
        MakeTrack(src, c.steps, c.stale, 1);
        // Two like targets to assign to, each with a track of its own.
        auto target = [&c] {
            auto t = std::make_unique<CLumTgt>();
            if (c.ownFill)
                Fill(*t, c.ownFill);
            // Five steps of its own let the test see both directions: a longer source has to
            // extend the track, and a source with one step or none has to shrink it.
            MakeTrack(*t, 5, false, 2);
            return t;
        };
        const std::unique_ptr<CLumTgt> want = target(), got = target();
        AssignThroughCopy(*want, src);
        *got = src;
        // No distinctness check is needed here, since both results are compared with each other
        // rather than with a known origin. A field added to kFields is covered here too.
        for (const FieldRow& row : kFields)
            EXPECT_EQ(row.value(*got), row.value(*want)) << c.what << ": " << row.name;
        EXPECT_EQ(StepsOf(*got), StepsOf(*want)) << c.what;
        // Checks just whether both have an index or both lack one, not what it holds. The averages
        // below would show an index with the wrong contents.
        EXPECT_EQ(got->m_hist.Index() != nullptr, want->m_hist.Index() != nullptr) << c.what;
        // Asking for 2000 steps goes past the end of the short tracks, and asking for 1 of the
        // empty one does so too.
        for (unsigned n : {1u, 4u, 10u, 2000u})
            EXPECT_EQ(AverageOf(*got, n), AverageOf(*want, n)) << c.what << ", last " << n << " steps";
    }
}

TEST(LumTgtRecord, MergeOfTwoSonars)
{
    CLumTgt a(20, 100), o(15, 90);
    a.m_nRMax = 30, a.m_nBMax = 120, o.m_nRMax = 40, o.m_nBMax = 200;
    // Neither value survives the merge. The expected 90 is the other's lowest beam, the same
    // result MinRB(15, 90) gives when it brings the range nearer.
    a.m_nBrgAtRMin = 5, o.m_nBrgAtRMin = 3;
    o.m_bGrouped = 1;
    a.m_dFirstTime = 100, o.m_dFirstTime = 90;
    // Last and previous time belong together and must come from the same target, here the one
    // updated later. Mixing them would give 210 with 199 and a wrong interval.
    a.m_dLastTime = 200, a.m_dPrevTime = 199, o.m_dLastTime = 210, o.m_dPrevTime = 205;
    a.m_nFrames = 7, o.m_nFrames = 9;
    a.m_dSpeed = 1.0, o.m_dSpeed = 3.0;
    o.m_nRefMode = 0;
    a.m_bSelected = 1, o.m_bSelected = 0;
    o.m_bDataHeader = 1, o.m_bClassHeader = 1;
    a.m_iLife = -2, o.m_iLife = 3;
    a.m_hist.m_nSamples = 2, o.m_hist.m_nSamples = 5;
    a.m_nType = TGT_SMALL, o.m_nType = TGT_LARGE;
    a.m_nID = 1, o.m_nID = 2;
    a.m_nPrevRMin = 10, o.m_nPrevRMin = 12;
    a.m_vCentre = CV3(1, 1, 0), o.m_vCentre = CV3(2, 2, 0);
    a.m_vVel = CV3(1, 0, 0), o.m_vVel = CV3(0, 1, 0);
    a.m_nBright = 50, o.m_nBright = 40;
    o.m_bReported = 1, a.m_bProximity = 1;
    // Expecting 4 tells apart the possible ways to join: a sum or a bitwise union of 4 and 1 would
    // both give 5.
    a.m_nCounted = 4, o.m_nCounted = 1;
    o.m_event.m_nID = 77;

    a.AssimilateTargetsFromDifferentSonars(o);
    // 1 and 7: the joined box's nearest range is the other's, so is its beam.
    EXPECT_EQ(a.m_nBrgAtRMin, 90u);
    EXPECT_EQ(a.m_bGrouped, 1);
    // 2
    EXPECT_EQ(a.m_dFirstTime, 90.0);
    EXPECT_EQ(a.m_dLastTime, 210.0);
    EXPECT_EQ(a.m_dPrevTime, 205.0);
    // 3
    EXPECT_EQ(a.m_nFrames, 9u);
    // The mean of 1 and 3, where the frame count above is the larger of the two and not a sum.
    EXPECT_EQ(a.m_dSpeed, 2.0);
    EXPECT_EQ(a.m_nRefMode, 0u);
    // Selection needs both targets, unlike the header, reported and proximity flags, for which one
    // is enough.
    EXPECT_EQ(a.m_bSelected, 0);
    EXPECT_EQ(a.m_bDataHeader, 1);
    EXPECT_EQ(a.m_bClassHeader, 1);
    EXPECT_EQ(a.m_iLife, 3);
    // 4: the longer track wins
    EXPECT_EQ(a.m_hist.m_nSamples, 5u);
    EXPECT_EQ(a.m_nType, uint32_t(TGT_LARGE));
    EXPECT_EQ(a.m_nID, 2u);
    // 5
    EXPECT_EQ(a.m_nPrevRMin, 10u);
    // Position and velocity follow the nearer target, 15 against 20, whereas type and id follow
    // the number of samples. The two choices are independent.
    EXPECT_EQ(Str(a.m_vCentre), Str(CV3(2, 2, 0)));
    EXPECT_EQ(Str(a.m_vVel), Str(CV3(0, 1, 0)));
    // 6
    EXPECT_EQ(a.m_nBright, 50u);
    EXPECT_EQ(a.m_bReported, 1);
    EXPECT_EQ(a.m_bProximity, 1);
    EXPECT_EQ(a.m_nCounted, 4u);
    EXPECT_EQ(a.m_event.m_nID, 77u);
    // 7
    EXPECT_EQ(a.GetRMin(), 15u);
    EXPECT_EQ(a.GetRMax(), 40u);
    EXPECT_EQ(a.GetBMin(), 90u);
    EXPECT_EQ(a.GetBMax(), 200u);

    // The other way round: this track is longer and nearer, so it keeps identity and position.
    CLumTgt b(10, 100), p(15, 90);
    p.m_nBrgAtRMin = 120;
    // Both have 5 samples, so this is a tie, and on a tie the target merged into keeps its id.
    b.m_hist.m_nSamples = 5, p.m_hist.m_nSamples = 5;
    b.m_nID = 1, p.m_nID = 2;
    b.m_vCentre = CV3(1, 1, 0), p.m_vCentre = CV3(2, 2, 0);
    b.m_dLastTime = 300, b.m_dPrevTime = 299, p.m_dLastTime = 250, p.m_dPrevTime = 240;
    // Set directly, past the 512 that the setters allow, to show that the merge limits the joined
    // box again.
    p.m_nBMax = 600;
    b.AssimilateTargetsFromDifferentSonars(p);
    EXPECT_EQ(b.m_nID, 1u);
    EXPECT_EQ(Str(b.m_vCentre), Str(CV3(1, 1, 0)));
    EXPECT_EQ(b.m_dLastTime, 300.0);
    EXPECT_EQ(b.m_dPrevTime, 299.0);
    // The range stays at 10, so its beam stays at 100 although the box now starts at beam 90.
    EXPECT_EQ(b.m_nBrgAtRMin, 100u);
    EXPECT_EQ(b.GetBMin(), 90u);
    EXPECT_EQ(b.GetBMax(), 512u);
}

TEST(LumTgtRecord, CornersOnThePlane)
{
    CPing ping;
    MakePing(ping);
    const CV3 origin(10, 20, 5);
    // Computes the expected point apart from the class. Beam 4 looks straight ahead: at 1 m it
    // gives about (10, 21). The shortened constant has to stay: half of M_PI differs by about
    // 3e-7, far beyond the tolerance of 1e-12.
    const auto at = [&](double r, int beam) {
        const double a = 1.570796 - (0.4 - 0.1 * beam);
        return CV3(-r * std::cos(a) + origin.x, r * std::sin(a) + origin.y, 0);
    };

    CLumTgt one(100, 3);
    one.m_nRMax = 200;
    one.UpdateBoxXY(&ping, origin);
    EXPECT_EQ(Str(one.m_vNL), Str(one.m_vNR));
    EXPECT_EQ(Str(one.m_vFL), Str(one.m_vFR));
    EXPECT_NEAR(one.m_vNL.x, at(1.0, 3).x, 1e-12);
    EXPECT_NEAR(one.m_vFL.y, at(2.0, 3).y, 1e-12);
    // Corners lie in the plane z = 0 although the origin is at height 5.
    EXPECT_EQ(one.m_vNL.z, 0.0);

    // A right side past the beams is placed on the last beam.
    CLumTgt wide(100, 2);
    wide.m_nRMax = 200;
    // SetBMax accepts 400, being under 512, but this ping has 8 beams, so the corner has to be
    // taken from beam 7.
    wide.SetBMax(400);
    wide.UpdateBoxXY(&ping, origin);
    EXPECT_NEAR(wide.m_vNR.x, at(1.0, 7).x, 1e-12);
    EXPECT_NEAR(wide.m_vFR.y, at(2.0, 7).y, 1e-12);
    EXPECT_NEAR(wide.m_vFL.x, at(2.0, 2).x, 1e-12);

    // A nearest range beyond the ping's lines is placed at its last line.
    CLumTgt deep(1500, 2);
    deep.m_nRMax = 1600;
    deep.UpdateBoxXY(&ping, origin);
    EXPECT_NEAR(deep.m_vNL.x, at(10.0, 2).x, 1e-12);

    // No box, or no bearings: the corners stay where they were.
    CLumTgt none;
    none.UpdateBoxXY(&ping, origin);
    EXPECT_TRUE(none.m_vNL.IsZero());
    CLumTgt blind(100, 2);
    // The ping is shared by the whole test, so its beam count is saved and put back once the calls
    // without bearings are done.
    const int16_t beams = ping.NumBeams;
    ping.NumBeams = 0;
    blind.UpdateBoxXY(&ping, origin);
    // Starting from -1 shows that GetSizeRBm really writes 0 when there are no beams, rather than
    // leaving its outputs alone.
    double r = -1, b = -1;
    blind.GetSizeRBm(r, b, &ping);
    ping.NumBeams = beams;
    EXPECT_TRUE(blind.m_vNL.IsZero());
    EXPECT_EQ(r, 0.0);
    EXPECT_EQ(b, 0.0);
}

TEST(LumTgtRecord, SizesInMetres)
{
    CPing ping;
    MakePing(ping);
    // 3 m along range; across at the middle range of 2.5 m over 0.2 rad: 0.5 m.
    CLumTgt t(100, 2);
    t.m_nRMax = 400;
    t.m_nBMax = 4;

    double shorter = -1, longer = -1;
    // This call orders its results by length, shorter first. GetSizeRBm below keeps the order
    // along range, across, so the same box gives 3.0 first there.
    t.GetSizeM(shorter, longer, &ping);
    EXPECT_NEAR(shorter, 0.5, 1e-9);
    EXPECT_NEAR(longer, 3.0, 1e-9);

    double r = 0, b = 0;
    t.GetSizeRBm(r, b, &ping);
    EXPECT_NEAR(r, 3.0, 1e-9);
    EXPECT_NEAR(b, 0.5, 1e-9);
    // GetSizeRBm also stores what it returns in the target, so calling it changes the record.
    EXPECT_EQ(t.m_dSizeR, r);
    EXPECT_EQ(t.m_dSizeB, b);
    EXPECT_EQ(t.m_vSize.y, b);

    // The alarm needs a front edge; both limits must be under one of the sizes.
    double ar = 0, ab = 0;
    // A new target's front edge is 4, which counts as not having one, so the result is false
    // although 3 m exceeds both limits of 1.
    EXPECT_FALSE(t.GetSizeRBmAlarm(ar, ab, &ping, CV3(1, 1, 0)));
    t.m_nFrontEdge = 1;
    // The 3 m along range is above both 1 and 2, which is enough; the 0.5 m across is above
    // neither. With a limit of 4 in the next line neither size passes both.
    EXPECT_TRUE(t.GetSizeRBmAlarm(ar, ab, &ping, CV3(1, 2, 0)));
    EXPECT_FALSE(t.GetSizeRBmAlarm(ar, ab, &ping, CV3(1, 4, 0)));
    EXPECT_TRUE(t.GetSizeRBmAlarm(ar, ab, &ping, CV3(0.1, 0.2, 0)));

    // A box leaving the beams has no size here.
    t.m_nBMax = 8;
    // Beam 8 is one past the last index, 7, which is enough to get zeros for both sizes.
    t.GetSizeM(shorter, longer, &ping);
    EXPECT_EQ(shorter, 0.0);
    EXPECT_EQ(longer, 0.0);

    // Centre and front.
    t.m_nBMax = 4;
    double range = 0, bearing = 0;
    t.GetCentreMD(range, bearing, &ping);
    EXPECT_NEAR(range, 2.5, 1e-9);
    // The mean of beams 2 and 4 is 0.1 rad. The result is in degrees with the sign turned round,
    // about -5.73.
    EXPECT_NEAR(bearing, -0.5 * (0.2 + 0.0) * 180.0 / M_PI, 1e-9);
    t.GetCentreFrontMD(&ping);
    EXPECT_NEAR(t.m_dFrontRange, 1.0, 1e-9);
    // Highest beam minus lowest, 0.0 - 0.2, hence negative, and in radians unlike the centre
    // bearing above. The front width is this angle times the 1 m of the nearest range and keeps
    // the sign.
    EXPECT_NEAR(t.m_dBrgWidth, -0.2, 1e-9);
    EXPECT_NEAR(t.m_dFrontWidth, 0.01 * 100 * -0.2, 1e-9);
}

TEST(LumTgtRecord, TypeNames)
{
    // The position in the array is the type number, so the order matters. The last entry stands
    // for 13, a number past the named types, which reads as type 0 does.
    const char* names[] = {"Undefined", "Probable", "Large",       "Small", "Tidal",        "Possible", "Potential",
                           "Group",     "Selected", "Extra Large", "Shark", "Ray/Baitball", "Invalid",  "Undefined"};
    for (uint32_t type = 0; type <= 13; ++type) {
        CLumTgt t;
        t.m_nType = type;
        EXPECT_EQ(t.GetTargetTypeString(), names[type]) << type;
    }
    EXPECT_STREQ(LumTgtTypeName(0xFFFFFFFFu), "Undefined");

    // The short names count from a different start: Probable is 0 here and 1 above, so an index
    // into one list must not be used with the other.
    const char* shortNames[] = {"Probable", "Large", "Small", "Tidal", "Possible", "Potential", "Group", "Invalid"};
    for (unsigned i = 0; i < kLumTgtShortTypeNames; ++i)
        EXPECT_STREQ(LumTgtShortTypeName(i), shortNames[i]) << i;
    // One past the end gives a null pointer, not "Undefined" as the long names do, so callers must
    // test for it.
    EXPECT_EQ(LumTgtShortTypeName(kLumTgtShortTypeNames), nullptr);
}

TEST(LumTgtRecord, LogFileListsKeepEachNameOnce)
{
    CLumTgt t;
    const std::string forty = "Logs/Sonr/Lumaro_20180111_121714_001.ecd";
    // The check below cuts off the first 15 characters, which leaves 25 only if the name has 40.
    // Asserting the length keeps the two in step when the name is edited.
    ASSERT_EQ(forty.size(), 40u);
    t.AddECDFileToList(forty);
    t.AddECDFileToList(forty);
    // Another folder, same file: the same tail.
    t.AddECDFileToList("elsewhere/" + forty);
    t.AddECDFileToList("short.ecd");
    ASSERT_EQ(t.m_logFiles.size(), 2u);
    // Names are stored and compared by their last 25 characters, here "o_20180111_121714_001.ecd".
    // Shorter names such as the nine characters of "short.ecd" are kept whole.
    EXPECT_EQ(t.m_logFiles.front(), forty.substr(15));
    EXPECT_EQ(t.m_logFiles.back(), "short.ecd");

    CLumMDEventRec e;
    e.AddName("a.ecd");
    e.AddName("a.ecd");
    e.AddName("b.ecd");
    // An event refuses a repeated name as well and keeps the order in which names came.
    EXPECT_EQ(StrList(e.m_names), "a.ecd;b.ecd;");
    const CLumMDEventRec copy = e;
    EXPECT_EQ(StrList(copy.m_names), "a.ecd;b.ecd;");
}

TEST(LumTgtRecord, TargetLogLine)
{
    TempDir dir;
    CLumTgt t;
    t.m_nID = 1234;
    // The test does not create the folder Targets itself, so TargetLog has to before it can write.
    t.m_sLogFolder = dir.path() + "Targets";
    t.m_vCentre = CV3(1.5, -2.25, 0);
    t.m_vVel = CV3(0.5, 0.25, 0);
    t.m_hist.m_nSamples = 3;
    t.m_hist.m_dDirSum = 1.5;
    // The speeds in the line are vector lengths: (3, 4) gives 5.00 and (0.5, 0.25) gives 0.56. The
    // last figure is the direction sum per sample, 1.5 / 3 = 0.50. The two 99s must not appear in
    // the text.
    t.TargetLog(CV3(3, 4, 0), 1, 2, 99, 99);
    // With no samples the mean direction is written as 0.00 instead of a division by zero. The
    // second call appends to the same file.
    t.m_hist.m_nSamples = 0;
    t.TargetLog(CV3(0, 0, 0), 0, 0, 0, 0);

    // Binary mode keeps the carriage returns; text mode on Windows would turn them into plain line
    // ends and the comparison would fail.
    std::ifstream in(dir / "Targets/Target_1234.txt", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "1.50 \t -2.25 \t\t 0.500000\t 0.250000 \t 0.56 \t\t 3.000000\t 4.000000 \t 5.00 \t\t 1.00 \t2.00 "
                    "\t\t 0.50 \t \r\n"
                    "1.50 \t -2.25 \t\t 0.500000\t 0.250000 \t 0.56 \t\t 0.000000\t 0.000000 \t 0.00 \t\t 0.00 \t0.00 "
                    "\t\t 0.00 \t \r\n");
}

TEST(LumTgtRecord, ResetTrackStatsStartsAFreshTrack)
{
    CPing ping;
    MakePing(ping);
    CLumTgt t(100, 3);
    t.m_nRMax = 120;
    t.m_nBMax = 4;
    // Moves just the near edge of the box, so the centre shifts by half as much in range, and then
    // records the new centre at the given time.
    const auto stepTo = [&](uint32_t rMin, double time) {
        t.m_nRMin = rMin;
        t.UpdateCentreXY(&ping, time, CV3(), CV3(), CV3());
    };
    stepTo(100, 10.0);
    stepTo(102, 10.5);
    stepTo(104, 11.0);
    // Three updates give two samples. These assertions make sure there is something to reset, or
    // the checks after it would prove nothing.
    ASSERT_EQ(t.m_hist.m_nSamples, 2u);
    ASSERT_GT(t.m_dPathLength, 0.0);
    ASSERT_LT(t.m_vPosMin.x, std::numeric_limits<double>::max());

    t.ResetTrackStats();
    const CLumTgt fresh;
    EXPECT_EQ(t.m_hist.m_nSamples, 0u);
    EXPECT_TRUE(t.m_hist.m_steps.empty());
    EXPECT_TRUE(t.m_hist.m_vVelSum.IsZero());
    EXPECT_EQ(t.m_hist.m_dDirMin, fresh.m_hist.m_dDirMin);
    EXPECT_EQ(Str(t.m_hist.m_vSlowest), Str(fresh.m_hist.m_vSlowest));
    EXPECT_EQ(Str(t.m_hist.m_vLargestExt), Str(fresh.m_hist.m_vLargestExt));
    EXPECT_EQ(Str(t.m_vPosMin), Str(fresh.m_vPosMin));
    EXPECT_EQ(Str(t.m_vPosMax), Str(fresh.m_vPosMax));
    EXPECT_EQ(t.m_dPathLength, 0.0);

    // One update after the reset already gives a sample, while three were needed for two before.
    // The reset target thus counts its next update as a move.
    stepTo(106, 11.5);
    EXPECT_EQ(t.m_hist.m_nSamples, 1u);
    EXPECT_EQ(t.m_hist.m_steps.size(), 1u);
}

// ---- measurements ----

TEST(LumTgtMeasure, ThreeByThreeBlob)
{
    CTgtImg img;
    MakeImage(img, 3, 5, 3, 5, 100);
    CFloodFillData d = Box(3, 5, 3, 5, 100);
    CBiometricData& m = *d.pBio;
    // The image supplies the cells at or above the threshold of 50, and the list supplies the
    // intensities. The two are passed separately and do not have to agree, as IntensityList shows.
    m.Compute(&img, d, 50, std::vector<uint32_t>(9, 100));

    EXPECT_EQ(m.area, 9.0);
    // The perimeter counts cell sides that face a cell outside the blob: three on each of the four
    // sides.
    EXPECT_EQ(m.perim, 12.0);
    // All cells but the centre one touch the outside, so 9 - 1 = 8. The rows hold 3, 2 and 3 edge
    // cells, the middle one just its two ends.
    size_t edges = 0;
    for (const auto& row : m.edgeRows)
        edges += row.size();
    EXPECT_EQ(edges, 8u);
    ASSERT_EQ(m.cellRows.size(), 3u);
    ASSERT_EQ(m.edgeRows.size(), 3u);
    EXPECT_EQ(m.edgeRows.front().size(), 3u);
    EXPECT_EQ((*std::next(m.edgeRows.begin())).size(), 2u);
    // The corner cells 3, 3 and 5, 5 are two apart each way, measured between cells and not
    // between outer edges: the root of 2 * 2 + 2 * 2.
    EXPECT_NEAR(m.diag, std::sqrt(8.0), 1e-12);
    EXPECT_NEAR(m.length, 2 * std::sqrt(8.0), 1e-12);
    EXPECT_NEAR(m.paRatio, 12.0 / 9.0, 1e-12);
    EXPECT_EQ(m.pixmin, 100);
    EXPECT_EQ(m.pixmax, 100);
    EXPECT_EQ(m.pixrng, 0);
    EXPECT_EQ(m.pixpimean, 100);
    EXPECT_EQ(m.pixpmed, 100);
    EXPECT_EQ(m.pixpms, 0.0);
    // 9 cells of 100 over 9 listed: a mean square of 10000.
    EXPECT_EQ(m.pixms, 10000.0);
    EXPECT_EQ(m.pixsd, 100.0);
    EXPECT_EQ(d.nHigh, 9u);
    EXPECT_EQ(d.nMed, 0u);
}

TEST(LumTgtMeasure, IntensityList)
{
    CTgtImg img;
    MakeImage(img, 2, 2, 2, 2, 200);
    CFloodFillData d = Box(2, 2, 2, 2, 200);
    // The image has a single lit cell while the list has 200 entries, so a count of 200 shows that
    // these figures come from the list.
    d.pBio->Compute(&img, d, 50, std::vector<uint32_t>(200, 200));
    EXPECT_EQ(d.pBio->pixave, 200.0);
    EXPECT_EQ(d.pBio->pixmed, 200);
    EXPECT_EQ(d.nHigh, 200u);

    // Unsorted, the middle one past a byte: the median is its low byte (260 -> 4).
    CFloodFillData e = Box(2, 2, 2, 2, 400);
    // Sorted, the list is 10, 90, 150, 260, 270, 300, 400 with 260 in the middle. Taking the
    // middle entry as given would yield 150, so the median requires sorting first.
    e.pBio->Compute(&img, e, 50, {400, 10, 260, 150, 300, 90, 270});
    EXPECT_EQ(e.pBio->pixmed, 4);
    EXPECT_NEAR(e.pBio->pixave, 1480.0 / 7, 1e-12);
    // The limits are a half and a third of the peak of 400. The four counted are 260, 270, 300 and
    // 400; 150 is the medium one.
    EXPECT_EQ(e.nHigh, 4u); // above 200
    EXPECT_EQ(e.nMed, 1u);  // above 133, not above 200
}

TEST(LumTgtMeasure, EmptyListChangesNothing)
{
    CTgtImg img;
    MakeImage(img, 3, 5, 3, 5, 100);
    CFloodFillData d = Box(3, 5, 3, 5, 100);
    // The image and box would give an area of 9, but an empty list ends the work before any cell
    // is read. The minimums then keep their start value of 255.
    d.pBio->Compute(&img, d, 50, {});
    const CBiometricData fresh;
    EXPECT_EQ(d.pBio->area, fresh.area);
    EXPECT_EQ(d.pBio->pixmin, 255);
    EXPECT_EQ(d.pBio->pixpmin, 255);
    EXPECT_TRUE(d.pBio->cellRows.empty());
    EXPECT_EQ(d.nHigh, 0u);
    EXPECT_EQ(d.nMed, 0u);
}

TEST(LumTgtMeasure, FrameAndImageEdges)
{
    // A blob in the corner: row 0 and beam 0 are not measured.
    CTgtImg img;
    MakeImage(img, 0, 2, 0, 2, 100);
    CFloodFillData d = Box(0, 2, 0, 2, 100);
    d.pBio->Compute(&img, d, 50, std::vector<uint32_t>(9, 100));
    EXPECT_EQ(d.pBio->area, 4.0);

    // A box reaching past the image measures what lies inside; the last beam's right-hand
    // neighbour is no cell, not the next line's first.
    CTgtImg edge;
    MakeImage(edge, 5, 9, 8, 9, 100);
    CFloodFillData e = Box(5, 50, 8, 700, 100);
    e.pBio->Compute(&edge, e, 50, std::vector<uint32_t>(10, 100));
    EXPECT_EQ(e.pBio->area, 10.0);
    // Sides on the image's border do not count: the full outline of 5 by 2 cells would be 14.
    EXPECT_EQ(e.pBio->perim, 2.0 + 5.0); // the two cells under line 4, the five beside beam 7
    EXPECT_EQ(e.pBio->cellRows.size(), 5u);

    // Nothing at or above the threshold: no area, and ratios of 0 rather than NaN.
    CTgtImg dark;
    MakeImage(dark, 0, 0, 0, 0, 0);
    CFloodFillData n = Box(2, 4, 2, 4, 100);
    // The list holds one entry so that the measuring really runs; an empty one would stop it early
    // and leave the ratios untested. The same holds for the call without an image below.
    n.pBio->Compute(&dark, n, 50, {60});
    EXPECT_EQ(n.pBio->area, 0.0);
    EXPECT_EQ(n.pBio->paRatio, 0.0);
    EXPECT_EQ(n.pBio->daRatio, 0.0);
    EXPECT_EQ(n.pBio->lpRatio, 0.0);
    EXPECT_EQ(n.pBio->pixrng, 0);
    EXPECT_EQ(n.pBio->pixpave, 0.0);

    // No image at all reads nothing.
    CFloodFillData z = Box(2, 4, 2, 4, 100);
    z.pBio->Compute(nullptr, z, 50, {60});
    EXPECT_EQ(z.pBio->area, 0.0);
}
