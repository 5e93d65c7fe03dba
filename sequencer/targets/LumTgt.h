// CLumTgt: one detected target of one image, its box in cells and metres, its copy and merge rules.
#pragma once

#include <cstdint>
#include <ctime>
#include <limits>
#include <list>
#include <memory>
#include <string>

#include "core/math/V3.h"
#include "sequencer/targets/LumTgtData.h"
#include "sequencer/targets/LumTgtHistory.h"

class CPing;
class CTgtImg;
class CTskLumaro;

// The engine's target classes.
enum eTargetType : uint32_t {
    TGT_NONE = 0,
    TGT_PROBABLE = 1,
    TGT_LARGE = 2,
    TGT_SMALL = 3,
    TGT_TIDAL = 4,
    TGT_POSSIBLE = 5,
    TGT_POTENTIAL = 6,
    TGT_GROUP = 7,
    TGT_SELECTED = 8,
    TGT_EXTRA_LARGE = 9,
    TGT_SHARK = 10,
    TGT_RAY = 11,
    TGT_INVALID = 12,
};

// A target's name ("Undefined" for None and for values outside the classes) and the short name the
// engine's status log counts by index; nullptr past the last short name.
const char* LumTgtTypeName(uint32_t type);
const char* LumTgtShortTypeName(unsigned index);
inline constexpr unsigned kLumTgtShortTypeNames = 8;
// The last 25 characters of a recording's name: what every list of a target's recordings keeps.
std::string LumLogNameTail(const std::string& name);
// The local calendar time of a sonar time (seconds since 1980), whole seconds; a time no calendar holds
// (a damaged replay's) leaves the parts zero.
std::tm LumLocalTmOf(double sonarTime);

// The engine's record of one alarm event, also carried by every target.
class CLumMDEventRec {
public:
    CLumMDEventRec();

    // Adds name unless the list holds it already.
    void AddName(const std::string& name);

    double m_dTime = 0.0; // first time, seconds since 1980
    double m_dLastTime = 0.0;
    std::tm m_tm;          // local time of the event
    uint32_t m_nSteps = 0; // path steps of the target
    CV3 m_vCentre;         // metres
    CV3 m_vBrgRng;         // x centre bearing (degrees), y front range (m)
    uint32_t m_nID = 0;    // target id
    std::string m_sType;   // type text
    double m_dValue = 0.0; // impact value
    CV3 m_vDetection;      // bearing and range of an outside detection
    CV3 m_vMatchBrgRng;    // bearing and range at the match
    std::string m_sSummaryFile;
    std::list<std::string> m_names; // log files
};

class CLumTgt;
using CLumTgtPtr = std::shared_ptr<CLumTgt>;

class CLumTgt {
public:
    // Range and bearing minimum of a target without a box.
    static constexpr uint32_t kNoBox = std::numeric_limits<uint32_t>::max();
    // The last beam a box may reach.
    static constexpr uint32_t kMaxBeam = 512;
    // Sonar id of a target no sonar has claimed.
    static constexpr uint32_t kNoSonar = 99;
    // The right angle of the placement formula, kept at the precision positions were always placed with.
    static constexpr double kRightAngle = 1.570796;

    // ---- record, box, geometry, copy and merge (LumTgt.cpp) ----
    CLumTgt();
    CLumTgt(int r, int b);
    CLumTgt(const CLumTgt& o);
    CLumTgt& operator=(const CLumTgt& o);
    ~CLumTgt() = default;

    void InitVars(int r, int b);
    bool operator==(const CLumTgt& o) const { return m_nID == o.m_nID; }
    bool operator<(const CLumTgtPtr& o) const;
    static bool SortFuncClosest(const CLumTgt* a, const CLumTgt* b);
    static bool SortFuncTgts(const CLumTgt* a, const CLumTgt* b);

    // The bearing of a beam cell in radians. A cell past the ping's last beam reads the last beam;
    // false, rad untouched, when the ping has no bearing table.
    static bool BearingOfCell(const CPing* ping, uint32_t cell, double& rad);

    uint32_t GetRMin() const { return m_nRMin; }
    uint32_t GetRMax() const { return m_nRMax; }
    uint32_t GetBMin() const { return m_nBMin; }
    uint32_t GetBMax() const { return m_nBMax; }
    int GetRMinAsInt() const { return int(m_nRMin); }
    int GetRMaxAsInt() const { return int(m_nRMax); }
    int GetBMinAsInt() const { return int(m_nBMin); }
    int GetBMaxAsInt() const { return int(m_nBMax); }
    void SetRMin(int r);
    void SetBMin(int b);
    void SetRMax(int r, int limit);
    void SetBMax(int b, int limit);
    void SetBMax(int b);
    void SetRange(int rMin, int rMax);
    void SetBearing(int a, int b);
    void MinRB(uint32_t r, uint32_t b);
    void MaxRB(uint32_t r, uint32_t b);
    void SetNumBearings(uint32_t n, bool full);
    uint32_t GetRangeSize() const { return m_nRMax - m_nRMin; }
    uint32_t GetBearingSize() const { return m_nBMax - m_nBMin; }

    // Sizes along range and across, metres; also kept as the target's sizes and size vector.
    void GetSizeRBm(double& sizeR, double& sizeB, const CPing* ping);
    // True when the sizes (not kept) are beyond both limits x and y; false without a front edge or box.
    bool GetSizeRBmAlarm(double& sizeR, double& sizeB, const CPing* ping, CV3 limits) const;
    // The shorter, then the longer of the range extent and the across size; 0 and 0 when the box
    // leaves the beams.
    void GetSizeM(double& shorter, double& longer, const CPing* ping) const;
    void GetCentreMD(double& range, double& bearing, const CPing* ping) const;
    void GetCentreFrontMD(const CPing* ping);
    void UpdateBoxXY(const CPing* ping, CV3 origin);

    std::string GetTargetTypeString() const { return LumTgtTypeName(m_nType); }
    void AssignSelectValues(const CLumTgt& src);
    void AssimilateTargetsFromDifferentSonars(const CLumTgt& other);
    void AddECDFileToList(const std::string& name);
    void TargetLog(CV3 v, double a, double b, double c, double d) const;
    // A fresh track: history, position extremes and path length as a new target has them.
    void ResetTrackStats();

    // ---- motion, history and front edge (LumTgtMotion.cpp) and overlap, reflection and area
    // ---- tests (LumTgtArea.cpp): the motion code's block from here to the end of the tests.
    // One sighting at time: places the box with the sonar at sonar, moves the position, and unless the
    // nearest range jumped 10 lines or more, counts the velocity into the history and adds a step. flow
    // is the tidal reference of reference mode 0; spare is not read. The first sighting only places.
    void UpdateCentreXY(const CPing* ping, double time, CV3 flow, CV3 spare, CV3 sonar);
    // Mean velocity of the newest slow steps (up to n + 1 of them), the spread of each box side over the
    // steps walked, and whether the track was steady: none above 8 m/s, more slow than fast, fewer than
    // n / 4 still steps and fewer than n / 4 square turns.
    CV3 GetAverageVelForLastNSteps(unsigned n, bool& steady, unsigned& rMinSpread, unsigned& rMaxSpread,
                                   unsigned& bMinSpread, unsigned& bMaxSpread) const;
    CV3 GetAverageVelForLastNSteps(unsigned n, bool& steady) const;
    CV3 GetAverageVelForLastNSteps(unsigned n) const;
    // Votes the edge (0 far-left to near-left, 1 near, 2 near-right to far-right, 3 far) the track
    // heads through and elects the front and side edges from the 10 newest votes; returns this vote,
    // or -1 without a velocity (no vote). Neither argument is read.
    int16_t IDFrontEdgeBBox(const CPing* ping, CV3 spare);

    // Cell tests with tolerance windows (never below cell 0); another sonar's target is compared on the
    // plane instead. A missing target makes every test false.
    bool IsTargetOverlapping(const CLumTgtPtr& other, int rangeTol, int bearingTol);
    bool IsTargetInsideThis(const CLumTgtPtr& other, int rangeTol, int bearingTol) const;
    bool IsThisTargetPossiblyAReflectionOf(const CLumTgtPtr& other);
    bool IsTargetOverlapping_UseXY(const CLumTgtPtr& other, double xTol, double yTol) const;
    // Plane overlap with 0.5 m whatever the tolerances; on overlap each newest step records the other.
    bool IsTargetFromOtherSonarOverlapping(const CLumTgtPtr& other, double xTol, double yTol);
    bool IsTargetPastRange(const CLumTgtPtr& other, int n) const;
    void GetHighIntensityPoint(const CTgtImg* img, int& range, int& bearing) const;
    // Areas in cells take the box corners as (beam, line) points; areas in metres are tested in whole
    // millimetres, at most 8 points; the centre test in whole metres.
    bool IsPartTargetInArea(const int area[][2]) const;
    bool IsPartTargetInArea(CTskLumaro* task, const int area[][2]) const;
    bool IsAllTargetInExclusionZone(CTskLumaro* task, const int area[][2]) const;
    bool IsAllTargetCartesianInArea(const int area[][2], int n) const;
    bool IsAllTargetCartesianInArea(const double area[][2], int n) const;
    bool IsAnyCornerTargetCartesianInArea(const double area[][2], int n) const;
    bool IsAnyCornerTargetCartesianOutsideArea(const double area[][2], int n) const;
    bool IsTargetCentrePointCartesianInArea(const double area[][2]) const;
    // 1 inside, 0 outside; a point on an edge belongs to one of the two polygons sharing it (the square
    // (0, 0) to (10, 10) keeps its edges x = 10 and y = 0).
    static int PointInPolygon(const int poly[][2], int n, int x, int y);
    static int PointInPolygon(const double poly[][2], int n, double x, double y);
    // ---- end of the motion code's block

    // The record. Boxes are cells, lines by beams; places metres on the horizontal plane; times
    // seconds since 1980.
    uint32_t m_nID;
    uint32_t m_nRMin, m_nRMax;         // nearest and farthest range line
    uint32_t m_nBMin, m_nBMax;         // first and last beam; the last never above kMaxBeam
    uint32_t m_nBLast;                 // last usable beam (SetNumBearings)
    double m_dSizeR, m_dSizeB;         // along range and across, metres
    CV3 m_vNL, m_vNR, m_vFR, m_vFL;    // corners: near-left, near-right, far-right, far-left
    uint32_t m_nType;                  // eTargetType
    uint32_t m_nFrames;                // images the target was matched in; merged by maximum
    uint32_t m_nBrgAtRMin;             // beam of the nearest range cell
    uint32_t m_nBright;                // bright and medium cells of its flood; merged by maximum
    int32_t m_iLife;                   // images it may still go unseen; 1 marks it dropped
    CV3 m_vFrontMid;                   // middle of the front edge
    int16_t m_nFrontEdge, m_nSideEdge; // 0 to 3; 4 none
    int16_t m_nPrevFrontEdge, m_nPrevSideEdge;
    std::list<int16_t> m_frontVotes, m_sideVotes; // the 10 newest each
    CV3 m_vBoxCentroid;
    CV3 m_vCentre; // position: nearest range on the middle bearing, z 0
    double m_dPathLength;
    CV3 m_vVel;
    CV3 m_vSize; // (size along range, size across) as GetSizeRBm last wrote them
    double m_dSpeed;
    double m_dFrontRange; // metres
    double m_dFrontBrg;   // middle bearing in degrees, sign inverted
    double m_dFrontWidth; // metres at the nearest range
    double m_dBrgWidth;   // radians
    CLumTgtHistory m_hist;
    uint8_t m_bGrouped;       // overlaps another target of the image; merged by OR
    std::string m_sLogFolder; // folder of the per-target text log
    double m_dFirstTime;      // image of the first detection; 0 until set
    double m_dLastTime;       // last position update
    double m_dPrevTime;       // the update before that
    uint32_t m_nPrevRMin;     // range minimum at the last position update
    uint32_t m_nReflection;   // times judged the echo of another target
    uint32_t m_nReflected;    // times another was judged its echo
    uint32_t m_nSharkProb;    // per cent
    uint32_t m_nRefMode;      // direction reference: 0 tidal flow, 1 average track, else (1, 1, 0)
    uint8_t m_bSelected;      // chosen for click-and-track
    uint8_t m_bLifted;        // click-and-track: grown down to a share of its peak, out of the bed it lies on
    uint8_t m_bDataHeader;    // target data file has its header
    uint8_t m_bReported;      // reported; merged by OR
    uint8_t m_bProximity;     // in the proximity area; merged by OR
    uint8_t m_bClassHeader;   // classifier file has its header
    uint32_t m_nSonar;        // sonar index 1 to 4; kNoSonar none
    uint32_t m_nCounted;      // counted in the daily report: 0x1 potential, 0x2 probable, 0x4 possible
    CLumMDEventRec m_event;
    std::string m_sLogFile;            // recording when last logged
    std::list<std::string> m_logFiles; // last 25 characters of each recording that saw it
    uint8_t m_bProbable, m_bPotential, m_bShark, m_bRay;
    CFloodFillData m_flood;
    uint8_t m_nParents; // parents holding it as a child
    uint32_t m_nPrevType;
    CV3 m_vPosMin, m_vPosMax; // extremes of the position, x and y
    std::string m_sNote;
    // Files of the target's rows: they travel with their header flags.
    std::string m_sDataFile;
    std::string m_sClassFile;
    // Read by the outputs and never copied: each detection measures its own.
    double m_dPipeStatus[2] = {0.0, 0.0};
    int32_t m_iNoise = 0;

private:
    // InitVars without the history, which a copy takes whole.
    void InitRecord(int r, int b);
    void ResetPositionExtremes();
    void CopyFront(const CLumTgt& o);
    void CopyEngineFlags(const CLumTgt& o);
    // The two halves of AssignSelectValues: the track, and the shape the box had in its last image.
    void TakeTrack(const CLumTgt& src);
    void TakeShape(const CLumTgt& src);
    // The box's corners, front and centroid as a new target has them (none); its edge votes stay.
    void ClearShape();
};
