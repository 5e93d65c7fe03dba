// Sensor nodes: GPS antenna, gyro, motion sensor, depth sensor and altimeter, each keeping the records of its own id.
#pragma once

#include <cstdint>

#include "statbuf/StatBuf.h"
#include "vehicle/Node.h"
#include "vehicle/SnsrBuf.h"

// What the five share: the record type and id they keep.
class CNdSensor : public CNode {
public:
    // True when rec is of the node's kind and carries the given id (an id outside 0..255 takes nothing).
    static bool Accepts(const CSnsrInf* rec, int recordType, int32_t id);
};

class CNdPos : public CNdSensor {
    ORU_DECLARE_DYNCREATE(CNdPos)
public:
    CNdPos();
    void Serialize(CArchive& ar) override;
    double GetReadyTime() override;
    void CheckSensor(CSnsrInf* rec) override;
    void AddTrailValue(double t, double period, CMat& vehiclePose) override;
    std::string GetCustomDef() override;
    int SetCustomDef(const std::string& text) override;

    double latency = 0.0;
    int32_t sensorId = 0;
    int32_t invertZ = 0;
    CSnsrBuf<CSnsrPos> buffer;
};

class CNdGyro : public CNdSensor {
    ORU_DECLARE_DYNCREATE(CNdGyro)
public:
    CNdGyro();
    void Serialize(CArchive& ar) override;
    double GetReadyTime() override;
    void CheckSensor(CSnsrInf* rec) override;
    std::string GetCustomDef() override;
    int SetCustomDef(const std::string& text) override;

    // Heading in degrees of the root's frame at t, or of the frame for which rel is this node's pose.
    void HeadAtCRP(double t, double& head);
    void HeadAtNode(CMat& rel, double t, double& head);

    double latency = 0.0;
    int32_t sensorId = 0;
    CSnsrBuf<CSnsrGyro> buffer;
};

class CNdMru : public CNdSensor {
    ORU_DECLARE_DYNCREATE(CNdMru)
public:
    CNdMru();
    void Serialize(CArchive& ar) override;
    double GetReadyTime() override;
    void CheckSensor(CSnsrInf* rec) override;
    std::string GetCustomDef() override;
    int SetCustomDef(const std::string& text) override;

    // Heave (m), pitch and roll (degrees) of the root's frame, or of the frame for which rel is this
    // node's pose; the result is this node's origin in that frame.
    CV3 MotionAtCRP(double t, double& heave, double& pitch, double& roll);
    CV3 MotionAtNode(CMat& rel, double t, double& heave, double& pitch, double& roll);

    double latency = 0.0;
    double spareValue = 0.0;
    int32_t sensorId = 0;
    CSnsrBuf<CSnsrMru> buffer;
};

// One row of the depth sensor's unit table: its text and the factor that turns a reading into bar
// (index 0: metres of water, used unchanged).
struct CZUnit {
    const char* text;
    double factor;
};

class CNdZ : public CNdSensor {
    ORU_DECLARE_DYNCREATE(CNdZ)
public:
    static constexpr int kUnits = 5;
    static const CZUnit s_unitTbl[kUnits];
    static constexpr int kStatSamples = 30;

    CNdZ();
    void Serialize(CArchive& ar) override;
    double GetReadyTime() override { return -1.0; }
    void CheckSensor(CSnsrInf* rec) override;
    std::string GetCustomDef() override;
    int SetCustomDef(const std::string& text) override;

    void ZAtCRP(double t, double& z);
    void ZAtNode(CMat& rel, double t, double& z);
    // Gravity (UNESCO 1983) at a latitude in degrees.
    static double CalcGAnm(double latDeg);
    // Depth in metres of a pressure in bar at the node's gravity (UNESCO 1983).
    double Bar2M(double bar) const;

    int32_t sensorId = 0;
    int32_t refSensorId = 7;
    double refAverage = 0.0;
    double spareValue = 0.0;
    int32_t refWindow = 30;
    CStatBuf depthStats;
    CStatBuf refStats;
    double lastTime = 0.0;
    int32_t mode = 1;
    double gravity = 9.780318;
    int32_t unit = 0;
    int32_t refUnit = 0;
    double density = 1028.0;
    // Degrees, as every other latitude of the system.
    double latitude = 0.0;
    int32_t useLatitude = 1;
    // Named apart from the node's mounting offset, which it would hide: subtracted from every depth.
    double depthOffset = 0.0;
    CSnsrBuf<CSnsrZ> buffer;

private:
    double ToMetres(double value, int32_t unitIndex) const;
};

class CNdAlt : public CNdSensor {
    ORU_DECLARE_DYNCREATE(CNdAlt)
public:
    CNdAlt();
    void Serialize(CArchive& ar) override;
    double GetReadyTime() override { return -1.0; }
    void CheckSensor(CSnsrInf* rec) override;
    std::string GetCustomDef() override;
    int SetCustomDef(const std::string& text) override;

    void AltAtCRP(double t, double& alt);
    void AltAtNode(CMat& rel, double t, double& alt);

    int32_t sensorId = 0;
    CStatBuf altStats;
};
