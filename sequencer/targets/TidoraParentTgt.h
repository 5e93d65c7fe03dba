// CTidoraParentTgt: one object joined from its detections over many images.
#pragma once

#include "core/math/V3.h"
#include "sequencer/targets/LumTgt.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

class CPing;
class CTgtImg;
struct CTidoraReportLogger;

// The engine owns parents through shared pointers and calls them one at a time on its image path, so a
// parent takes no lock. Children are shared with the engine's target list and with other parents; a
// child's parent count counts the children lists that hold it.
class CTidoraParentTgt {
public:
    using TgtPtr = CLumTgtPtr;
    using TgtList = std::list<TgtPtr>;
    using TgtPos = TgtList::iterator;
    // Lists made afresh at every image, kept as arrays: list nodes freed in their dozens per parent and
    // image scatter the small blocks the heap hands out next, and the children's walk then misses cache.
    using TgtVec = std::vector<TgtPtr>;

    // What re-adding a child found: 0 not held, 1 a held child of that id was removed, 2 the removed
    // child was the preferred child.
    enum eReplacementType { eNotHeld = 0, eReplaced = 1, eReplacedPreferred = 2 };

    // A parent's record stays this many images after the last child joined it.
    static constexpr int kRecordLife = 15;

    CTidoraParentTgt();
    CTidoraParentTgt(const CTidoraParentTgt& o);
    CTidoraParentTgt& operator=(const CTidoraParentTgt& o);
    ~CTidoraParentTgt();
    // Parents are the same object when their records carry the same target id.
    bool operator==(const CTidoraParentTgt& o) const;

    // Children and their acceptance (TidoraParentTgt.cpp).
    bool AddChildTgt(TgtPtr child, CTgtImg* img, double time, CV3 flow, CV3 limits, bool firstOfImage);
    static CV3 UpdateDimsForOrientation(CV3 limits);
    eReplacementType IDAndRemoveReplaceChild(TgtPtr child);
    void HasSizeBeenMaxed_RB(CPing* ping, CV3 limits);
    void HasSizeBeenMaxed(CPing*, CV3, bool&, bool&) {}
    bool CanChildBeAdded(TgtPtr child, CPing* ping, CV3 limits, eReplacementType replacement);
    bool IsChildTgtWithinSizeBounds(TgtPtr child, CPing* ping, CV3 limits, eReplacementType replacement);
    bool AddChildMsmtsValid(TgtPtr tgt, CPing* ping, CV3 limits);
    CLumTgt GetRangeBearingMsmts(CLumTgt& acc, TgtPtr tgt, CPing* ping, double& rangeSize, double& acrossSize);
    void GetRangeBearingMsmts(TgtPtr tgt, CPing* ping, double& rangeSize, double& acrossSize);
    void UpdateValuesForFrame(CTgtImg* img, TgtPtr child, double time, bool firstOfImage);
    TgtPos FindChildTarget(TgtPtr tgt);
    TgtPos FindChildTargetFromOtherSonar(TgtPtr tgt);
    TgtPos RemoveChild(TgtPtr tgt);
    TgtPos RemoveChildrenOfOtherSonar(TgtPtr tgt);
    TgtPos RemoveChildIfOutOfDate(TgtPtr tgt);
    TgtPos RemoveChildAndUpdateMaxSize(TgtPtr tgt);
    bool PruneOutOfDateChildren(CPing* ping, double time);
    void ClearChildren() { m_children.clear(); }
    bool IsOnlyChild();
    bool ValidateHaveChildrenAndPrefChild();
    void UpdateChild(TgtPtr child, CPing* ping, CTgtImg* img, double rangeLimit, double acrossLimit);

    // Boxes and extents (TidoraParentTgt.cpp).
    void UpdateMaxSize();
    void UpdateAllFromChildren();
    void UpdateParentTargetRBMinMaxFromEndFrameData();
    void UpdateBBoxRBMinMax(TgtPtr tgt, uint32_t& rMin, uint32_t& rMax, uint32_t& bMin, uint32_t& bMax);
    void UpdateParentBBoxRBMinMax(CTgtImg* img, uint32_t& rMin, uint32_t& rMax, uint32_t& bMin, uint32_t& bMax);
    // Joins tgt's box, clamped to the cells given, into acc's box; the engine measures its unions with it too.
    static void JoinClamped(CLumTgt& acc, const CLumTgt& tgt, int64_t lines, int64_t lastBeam);

    // Membership tests (TidoraParentTgt.cpp).
    bool IsTargetOverlappingParent(TgtPtr tgt, int rangeTol, int bearingTol);
    bool IsTargetFromOtherSonarOverlappingParent(TgtPtr tgt, double, double);
    bool IsTgtBehindLargestChild(TgtPtr tgt);

    // The preferred child (TidoraParentChild.cpp).
    void IdentifyMainChildTarget(CPing* ping, double time, double sizeLimit);
    bool IsMainChildValidationUpToDate(double time);
    void ResetImportantChildren();
    void FindImportantChildren(CPing* ping, unsigned& count, bool& probableSeen, bool& onlyChild, double sizeLimit);
    void EvalLargestChild(CPing* ping, TgtPtr child, double& bestArea);
    void EvalOldestChild(TgtPtr child, unsigned& count);
    void EvalMostProbChild(TgtPtr child);
    void EvalMostRecentChild(TgtPtr, double&) {}
    void AreAnyChildreRidiculouslyLarge(TgtPtr child, double sizeLimit, double tolerance);
    void IsTailDetected(TgtPtr child);
    bool EvaluatePreferredChild(double time, unsigned& count);
    void IsOldestChildPreferred(double time, bool& changed);
    void IsLargestChildPreferred(bool& changed);
    void IsMostRecentChildPreferred(unsigned& count, bool& changed);
    void IsMostProbableChildPreferred(double time, bool& changed);

    // Child validation (TidoraParentValid.cpp).
    void CheckChildrenAreValid(CPing* ping, CTgtImg* img, double rangeLimit, double acrossLimit, double time);
    // Appends the candidates for deletion to the caller's lists.
    void IdentifyChildrenForDeletion(CPing* ping, TgtVec& notBehind, TgtVec& prunable, uint32_t& rMin, uint32_t& rMax,
                                     uint32_t& bMin, uint32_t& bMax, double rangeLimit, double acrossLimit,
                                     double sizeLimit);
    void IncreasePrefChildSizeFromOverlappingTargets(TgtPtr child, double rangeSize, double acrossSize,
                                                     double threshold);
    void AddTargetIfNotBehind(const TgtPtr& child, TgtVec& list);
    void AddTgtToListIfCanBePruned(const TgtPtr& child, TgtVec& list);
    static double GetAvgVelLengthSqrd(const TgtPtr& child);
    void EvaluateParentSizeAndRemoveChildrenIfNecessary(CTgtImg* img, const TgtVec& notBehind, const TgtVec& prunable,
                                                        double rangeLimit, double acrossLimit, double time);
    void RemoveOutOfDateChildren(CPing* ping, double rangeSize, double acrossSize, double time);
    void OrderChildrenForDeletion();

    // The per-image box (TidoraParentBox.cpp).
    void UpdateBBToThisFrame(CTgtImg* img, CV3 limits);
    void UpdateBBToThisFrame(TgtPtr) {}
    void RemoveQuestionableChildren();
    void RemoveOutlyingChildrenAndUpdateMaxSize(CTgtImg* img, bool rangeOver, bool acrossOver, CV3 limits);
    void UpdateFrontEdgeID(CPing* ping);

    // Classification (TidoraParentShark.cpp).
    void IsParentAShark(double time, CTidoraReportLogger logger, int frames, double sizeLimit);
    // The engine writes its own JSON shark record, so the parent's two event-log hooks stay silent.
    void EventLogSharkProbDataTidoraParent(double time, CTidoraReportLogger logger, std::string line);
    void EventLogSharkTidoraParent(double time, TgtPtr record, CTidoraReportLogger logger, std::string text);
    // "Is Shark, ..." with the box spreads of the record (s) and of the preferred child (t), the
    // record's count and the three speeds.
    static std::string FormatSharkReportLine(const unsigned s[4], const unsigned t[4], unsigned count, double sp,
                                             double sr, double sv);

    TgtPtr m_pTgt;       // the record: the whole object's box, sizes, motion, type and id
    TgtPtr m_pPrefChild; // the child that stands for the object; may be empty
    TgtList m_children;
    TgtList m_oversizeChildren;   // offered while the record was over the limits; rebuilt each image
    TgtPtr m_pLastOversizeChild;  // joins m_oversizeChildren at the next image
    TgtList m_otherSonarChildren; // other sonars' detections on the record's plane; never counted
    CV3 m_vPos;                   // centre on the plane, metres
    CV3 m_vNearLeft, m_vFarLeft, m_vNearRight, m_vFarRight;
    CV3 m_vSize;       // extent on the plane, metres
    CV3 m_vMaxSize;    // the size of largest x^2 + y^2 met
    CV3 m_vMaxExtents; // x largest range size, y largest across size of the record
    TgtPtr m_pLargestChild, m_pOldestChild, m_pMostProbChild;
    TgtVec m_frameChildren; // children added since the last new image or identification
    double m_dLatestChildTime = 0.0;
    double m_dAbsorbTime = 0.0;
    CV3 m_vCentroidSum; // box centroids of this image's additions
    uint16_t m_nCentroidCount = 0;
    uint32_t m_nTgtRngExtent = 0, m_nTgtBrgExtent = 0;
    uint32_t m_nMaxRngExtent = 0, m_nMaxBrgExtent = 0;
    double m_dParentRngSize = 0.0, m_dParentAcrossSize = 0.0;
    bool m_bRngSizeMaxed = false, m_bAcrossSizeMaxed = false;
    uint32_t m_nRMin = CLumTgt::kNoBox, m_nRMax = 0, m_nBMin = CLumTgt::kNoBox, m_nBMax = 0; // the parent box
    bool m_bReported = false; // the engine has logged the parent as a shark
    bool m_bTailSeen = false;
    int32_t m_nSharkCount = 0;   // evidence of the shark decision
    uint32_t m_nSharkFrames = 0; // images in which the evidence rose
    bool m_bProbChildSeen = false, m_bPotChildSeen = false, m_bOversizeChildSeen = false;
    double m_dJSONTime = 0.0;     // kept by the engine
    bool m_bUseLocalTime = false; // kept by the engine

private:
    // The preferred child's mean velocity over its last 10 slow steps and its steadiness verdict, kept
    // while its steps stay the same: every offer and every child of the check asks for it, and a fast
    // track walks all its steps each time.
    struct SPrefVel {
        const CLumTgt* tgt = nullptr;
        size_t steps = 0;
        const CLumTgtStep* newest = nullptr;
        double newestTime = 0.0;
        CV3 vel;
        bool steady = false;
    };
    SPrefVel m_prefVel;
    CV3 PrefAverageVel(bool& steady);

    // One erase of a held target: its parent count falls, never below 0.
    TgtPos EraseChild(TgtList& list, TgtPos pos);
    // Targets are the same when their ids are; a dropped child is one the engine let go (life 1), an
    // alive one still has images to live.
    static bool SameTgt(const TgtPtr& a, const TgtPtr& b);
    static bool IsDropped(const TgtPtr& t);
    static bool IsAlive(const TgtPtr& t);
    // The record's box grown by the parent box; the growth stays in the record.
    void GrowRecordByParentBox();
    // The range-line and beam counts of a ping; 0 without one.
    static int PingLines(const CPing* ping);
    static int PingBeams(const CPing* ping);
    // The cell, at most the ping's last beam (0 without beams).
    static uint32_t AtMostLastBeam(const CPing* ping, uint32_t cell);
    // Width across the beams b1 to b2 at the middle of the range cells, metres; a beam past the
    // ping's last reads the last.
    static double AcrossSize(const CPing* ping, uint32_t rMin, uint32_t rMax, uint32_t b1, uint32_t b2);
    static void SetBox(CLumTgt& t, uint32_t rMin, uint32_t rMax, uint32_t bMin, uint32_t bMax);
    // Joins tgt's box, clamped to the ping, into acc and measures acc: the walks reuse one box-only
    // accumulator instead of copying a child's history per step.
    static void JoinAndMeasure(CLumTgt& acc, const CLumTgt& tgt, const CPing* ping, double& rangeSize,
                               double& acrossSize);
    // tgt's own clamped sizes.
    static void OwnClampedSizes(const CLumTgt& tgt, const CPing* ping, double& rangeSize, double& acrossSize);
    // Box-only targets to measure in, one set per thread: a new target per measure costs an allocation
    // and a kilobyte of construction. Slot 0 serves OwnClampedSizes, slot 1 the validation walk.
    static CLumTgt& Scratch(int slot);
    // Two cell intervals meet within tol cells; windows stop at cell 0.
    static bool CellsOverlap(uint32_t lo1, uint32_t hi1, uint32_t lo2, uint32_t hi2, int tol);
    bool IsNewImage(const CLumTgt& child, double time, bool firstOfImage) const;
    void FitParentBox(uint32_t nR, uint32_t nB);
    void PlaceOnPlane();
    bool IsSharkOrientation() const;
};
