// Articulation (a turning, optionally stabilised joint), camera and tow nodes.
#pragma once

#include "vehicle/NdSensor.h"

class CNdArt : public CNode {
    ORU_DECLARE_DYNCREATE(CNdArt)
public:
    CNdArt();
    void Serialize(CArchive& ar) override;
    double GetReadyTime() override;
    int GetMatAtTime(double t, CMat& m, double& heave, bool withMotion) override;
    int GetRelAtTime(double t, CMat& m, double& aux, CNode* relTo) override;
    void CheckSensor(CSnsrInf* rec) override;
    std::string GetCustomDef() override;
    int SetCustomDef(const std::string& text) override;

    // Turns m (the joint's pose up to its own offsets) by the reported angle, then stabilises it.
    int ApplyArt(double t, CMat& m, double& aux);

    double latency = 0.0;
    int32_t sensorId = 0;
    double convergence = 0.0;
    double convergenceTime = -10.0;
    CNdGyro* gyroNode = nullptr; // in the joint's own subtree
    CNdMru* mruNode = nullptr;
    CSnsrBuf<CSnsrArt> buffer;

private:
    void ResolveSources(const std::string& gyroKey, const std::string& mruKey);
};

class CNdCam : public CNode {
    ORU_DECLARE_DYNCREATE(CNdCam)
public:
    CNdCam();
    // Only the three values: stored camera nodes carry no node part.
    void Serialize(CArchive& ar) override;
    std::string GetCustomDef() override;
    int SetCustomDef(const std::string& text) override;

    double camValue1 = 35.0;
    double camValue2 = 5.0;
    double camValue3 = 1500.0;
};

// A separate frame (a towed body): its pose is its own offsets.
class CNdTow : public CNode {
    ORU_DECLARE_DYNCREATE(CNdTow)
public:
    CNdTow();
};
