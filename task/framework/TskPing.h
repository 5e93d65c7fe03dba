// CTskPing: one ping slot of a task (its transducer nodes and sonar ids, bearing table, aperture, slot images) and the pose snapshot the acquisition thread reads.
#pragma once

#include <cstdint>
#include <string>

#include "core/math/Mat.h"

class CESetObj;
class CNode;
class CTgtImg;
class CVehicle;

// What the acquisition thread needs of a slot's nodes, taken on the main thread. The acquisition
// thread never walks the vehicle tree (the main thread changes it without a lock); the task
// publishes this under its main mutex at every trigger and after settings or vehicle changes.
struct CTskPingSnap {
    int32_t rx1Valid = 0;  // 1: rx1Depth holds the RX1 node's latest height
    double rx1Depth = 0.0; // CMat::Z of the RX1 node's latest pose
    int32_t tx1Valid = 0;  // 1: tx1Pose holds the TX1 node's latest pose (with motion)
    CMat tx1Pose;
    double tm = -1.0; // trigger time of the publication; negative: never published
};

class CTskPing {
public:
    // The four transducers of a slot, in the order of their sonar ids.
    enum Xd { RX1 = 0, RX2 = 1, TX1 = 2, TX2 = 3, XD_COUNT = 4 };
    static constexpr const char* kNoNode = "_None_";
    // Half of the widest aperture the beamformer accepts, in degrees and in radians.
    static constexpr float kHalfApertureDeg = 60.0f;
    static constexpr float kHalfApertureRad = 1.04715f;
    // Bearing counts beyond this do not fit the 16-bit count the table is sized by.
    static constexpr int kMaxBearings = 32767;

    CTskPing() = default;
    virtual ~CTskPing();
    CTskPing(const CTskPing&) = delete;
    CTskPing& operator=(const CTskPing&) = delete;

    int Valid() const { return Active && sonarId[RX1] && sonarId[TX1] ? 1 : 0; }

    // A negative count, or one above kMaxBearings, is refused (the table stays as it was).
    void SetBearingTable(const double* table, int count);
    void SetBearingTable(const float* table, int count, bool negate);
    void CheckFullApertureDegrees(int enforce);
    void CheckFullApertureRadians();
    void ResetAperture();

    void Settings(CESetObj& obj);
    // Binds the four nodes from their keys below the vehicle's reference point. The caller holds the
    // task's main mutex (the acquisition thread reads the node pointers under it).
    void UpdateXD(CVehicle* vehicle, int = 0);
    // Forgets every node that lies in the subtree of doomed (doomed included); keys and sonar ids stay,
    // so a later UpdateXD binds a rebuilt node. True when a node was dropped.
    bool DropNodesUnder(const CNode* doomed);

    void SetCurrentImg(CTgtImg& img);
    // The slot shows no picture until its next image, and its accumulated and persisted images go with the
    // picture: every running average starts afresh from the images after it.
    void ClearCurrentImg();
    void SetCurrentAPImg(CTgtImg& img);

    // The sonar id of a transducer or array node (0 for other nodes), and the array-table row of an
    // array node (-1 for others).
    static int NodeSonarId(const CNode* n);
    static int NodeArrayIndex(const CNode* n);

    CNode* Rx1Node() const { return node[RX1]; }
    CNode* Tx1Node() const { return node[TX1]; }
    const std::string& Key(Xd x) const { return key[x]; }
    double* Bearings() const { return m_pBrg; }
    int BearingCount() const { return m_nBrg; }

    CTgtImg* m_pCurImg = nullptr; // owned; created on first use, not from the pool
    CTgtImg* m_pAccImg = nullptr; // owned
    CTgtImg* m_pPstImg = nullptr; // owned
    // The accumulated and persisted images were kept in 16 bits too at the slot's last image: their 16-bit
    // words are running images of the records, not words left from before.
    bool m_apWords = false;
    int32_t Active = 1;
    CNode* node[XD_COUNT] = {}; // cached from the keys; not owned
    int32_t sonarId[XD_COUNT] = {};
    std::string key[XD_COUNT];     // RX1_Key, RX2_Key, TX1_Key, TX2_Key
    float m_fullAperture = 120.0f; // degrees
    float bfStartAng = -60.0f, bfEndAng = 60.0f;
    float m_startRad = -1.0f, m_endRad = -1.0f; // -1: unset
    int32_t m_pingFlags = 0;                    // copied into the ping block of every image made for the slot
    uint8_t m_apertureAdjust = 0; // the slot's head takes aperture changes: the sonar view offers its handles
    double m_sectorStart = 0.0, m_sectorEnd = 0.0; // radians, the sector the head detected (data-driven aperture)
    float m_savedStart = -1.0f, m_savedEnd = -1.0f;
    uint8_t m_notSaved = 1;
    CTskPingSnap m_snap; // written and read under the task's main mutex

private:
    void ResizeBearings(int count);

    double* m_pBrg = nullptr; // owned (EUtil::Realloc)
    int32_t m_nBrg = 0;
};
