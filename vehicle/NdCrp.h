// CNdCrp: the common reference point at the root of a vehicle's tree, its samples CSnsrCrp and the vehicle state record CVhInf.
#pragma once

#include <atomic>
#include <string>

#include "core/math/Mat.h"
#include "core/math/V3.h"
#include "data/SnsrInf.h"
#include "vehicle/Node.h"
#include "vehicle/SnsrBuf.h"

class CESetObj;
class CTideObj;

// One reference-point sample, made from one position fix.
class CSnsrCrp : public CSnsrInf {
public:
    std::string GetString(unsigned = 0) override { return std::string(); }
    static void Interpolate(double t, const CSnsrCrp* a, const CSnsrCrp* b, CSnsrCrp* out);

    CV3 antenna;  // grid position of the antenna: x east, y north, z depth (m)
    CV3 position; // grid position of the reference point, same axes
    int32_t ready = 0;
};

// Depth correction modes of the root.
enum CrpZType : int32_t {
    CRPZ_NONE = 0,
    CRPZ_DATUM = 1,
    CRPZ_POS = 2,
    CRPZ_SENSOR = 3,
    CRPZ_SENSOR_DATUM = 4,
    CRPZ_POS_DATUM = 5
};

class CNdCrp : public CNode {
    ORU_DECLARE_DYNCREATE(CNdCrp)
public:
    CNdCrp();
    void Serialize(CArchive& ar) override;
    double GetReadyTime() override;
    int GetMatAtTime(double t, CMat& m, double& heave, bool withMotion) override;
    void CheckSensor(CSnsrInf* rec) override;
    using CNode::GetRelAtTime;
    // The root's own frame.
    virtual int GetRelAtTime(double t, CMat& m, double& aux);

    int GetOrientAtTime(double t, CMat& m, double& heave, double& pitch, double& roll, bool withMotion);
    double GetLatestTime();
    void AddCrpPos(CSnsrPos* rec);
    void CalcReadyCrpNodes();
    void CalcAvgPitchRoll();
    void CalcCSOG(double& course, double& speed);
    // Forgets node wherever it is a source (not the tide).
    void ClearNode(CNode* node);
    void Settings(CESetObj& obj);

    static std::atomic<int> s_invertRoll;
    static void ResetStatics() { s_invertRoll = 1; }

    CNode* posNode = nullptr;
    CNode* gyroNode = nullptr;
    CNode* mruNode = nullptr;
    CNode* zNode = nullptr;
    CTideObj* tide = nullptr;
    double lastPosTime = 0.0;
    double lastGyroTime = 0.0;
    double lastMruTime = 0.0;
    double gridConv = 0.0;
    int32_t zType = CRPZ_NONE;
    int32_t applyHeave = 1;
    double avgPeriod = 60.0;
    double lastAvgTime = -1.0;
    double avgPitch = 0.0;
    double avgRoll = 0.0;
    double csmgPeriod = 5.0;
    int32_t squat = 0;
    double squatScale = 0.5;
    CSnsrBuf<CSnsrCrp> crpBuf;
    // Samples the ready walks have looked at since the root was made: a silent source must cost a look per
    // fix, not a walk over every sample waiting for it, and a count shows that where a clock cannot.
    uint64_t readyLooks = 0;

private:
    // The chosen tide table; one destroyed since it was chosen is forgotten here, before any use.
    CTideObj* Tide();
    // The antenna's lever arm turned by the heading at t (heading only).
    CV3 LeverAt(double t);
    double TideZ(double t, double base, bool statusWithoutTable, bool* noTide);
};
