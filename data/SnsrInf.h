// Sensor records: the base record CSnsrInf, one subclass per instrument reading, the type-code factory, archive layouts, texts and interpolation.
#pragma once

#include "core/base/OruList.h"
#include "core/math/V3.h"
#include "core/time/Tm80.h"

#include <cstdint>
#include <string>

class CArchive;

// Type codes: the first byte of every stored record and the id of its sensor broadcast.
enum {
    SNSR_RAW = 0,
    SNSR_POS = 1,
    SNSR_GYRO = 2,
    SNSR_MRU = 3,
    SNSR_Z = 4,
    SNSR_ART = 5,
    SNSR_SOS = 6,
    SNSR_TIME = 7,
    SNSR_ALT = 8,
    SNSR_CLT = 9,
    SNSR_VTG = 10,
    SNSR_SET = 11,
    SNSR_SCADA = 12,
    SNSR_STALL_PING = 13,
    SNSR_MARKER = 14,
    SNSR_PPS = 15,
    SNSR_ANNOTATE = 16,
    SNSR_TMP = 17,
    SNSR_PRESSURE = 18,
    SNSR_CLIENT_BINARY = 19,
    SNSR_TYPES = 20
};

// A reading of any kind: time, type code, sensor id, status word and free text. Records broadcast by
// a decoder live on its stack; whoever keeps one copies it (copy constructor or CreateCopy).
class CSnsrInf {
public:
    CSnsrInf() = default;
    CSnsrInf(const CSnsrInf&) = default;
    CSnsrInf& operator=(const CSnsrInf&) = default;
    virtual ~CSnsrInf() = default;

    virtual void Serialize(CArchive& ar);
    virtual std::string GetString(unsigned = 0);

    // A default record of the class for the type code; null for 12, 13 and codes outside 0..19.
    static CSnsrInf* Create(int type);
    // A heap copy of the record's class by its type code; null for 12, 13 and above 18.
    static CSnsrInf* CreateCopy(const CSnsrInf* src);

    // Names of the type codes, index = code ("Raw", "Geo Position", ...; 12 and 13 are empty).
    static const std::string s_types[SNSR_TYPES];

    double time = 0.0;
    uint8_t type = SNSR_RAW;
    uint8_t sensorId = 0;
    uint16_t status = 0;
    std::string text;

protected:
    explicit CSnsrInf(uint8_t code) : type(code) {}
    // The base part of the archive layout; every subclass starts with it.
    void SerializeBase(CArchive& ar);
    // The type code of the object's class (0 for the plain record, which also carries 15 and 16).
    virtual uint8_t ClassType() const { return SNSR_RAW; }
};

class CSnsrPos : public CSnsrInf {
public:
    CSnsrPos() : CSnsrInf(SNSR_POS) {}
    uint8_t ClassType() const override { return SNSR_POS; }
    void Serialize(CArchive& ar) override;
    std::string GetString(unsigned = 0) override;
    // Leaves out->time alone; longitudes interpolate the short way across +-180.
    static void Interpolate(double t, const CSnsrPos* a, const CSnsrPos* b, CSnsrPos* out);
    // Degrees, minutes and seconds with the direction letter: "00°30\"00.000'S".
    static std::string GetDegString(double deg, const std::string& letters);

    CV3 geo;          // x longitude, y latitude (degrees), z height (m)
    CV3 local;        // a local Cartesian position (m)
    float spare1 = 0; // grid convergence at the position (degrees), set by the position node
    float spare2 = 0;
    float hdop = 0;
    uint16_t satellites = 0;
};

class CSnsrGyro : public CSnsrInf {
public:
    CSnsrGyro() : CSnsrInf(SNSR_GYRO) {}
    uint8_t ClassType() const override { return SNSR_GYRO; }
    void Serialize(CArchive& ar) override;
    std::string GetString(unsigned = 0) override;
    static void Interpolate(double t, const CSnsrGyro* a, const CSnsrGyro* b, CSnsrGyro* out);

    float heading = 0; // degrees true
    float spare = 0;
};

class CSnsrMru : public CSnsrInf {
public:
    CSnsrMru() : CSnsrInf(SNSR_MRU) {}
    uint8_t ClassType() const override { return SNSR_MRU; }
    void Serialize(CArchive& ar) override;
    std::string GetString(unsigned = 0) override;
    static void Interpolate(double t, const CSnsrMru* a, const CSnsrMru* b, CSnsrMru* out);

    float pitch = 0;
    float roll = 0;
    float heave = 0;
    float spare1 = 0;
    float spare2 = 0;
};

class CSnsrZ : public CSnsrInf {
public:
    CSnsrZ() : CSnsrInf(SNSR_Z) {}
    uint8_t ClassType() const override { return SNSR_Z; }
    void Serialize(CArchive& ar) override;
    std::string GetString(unsigned = 0) override;
    static void Interpolate(double t, const CSnsrZ* a, const CSnsrZ* b, CSnsrZ* out);

    float depth = 0;
    float scale = 1.0f;
    uint16_t plain = 0; // non-zero: the text shows the bare number, not a length in the user's unit
};

class CSnsrArt : public CSnsrInf {
public:
    CSnsrArt() : CSnsrInf(SNSR_ART) {}
    uint8_t ClassType() const override { return SNSR_ART; }
    void Serialize(CArchive& ar) override;
    std::string GetString(unsigned = 0) override;
    static void Interpolate(double t, const CSnsrArt* a, const CSnsrArt* b, CSnsrArt* out);

    int32_t axis = 0; // 0 about X, 1 about Y, 2 about Z
    float angle = 0;
    float minAngle = 0;
    float maxAngle = 0;
};

// The records that carry a single float share their archive, text and interpolation routines.
class CSnsrSOS : public CSnsrInf {
public:
    CSnsrSOS() : CSnsrInf(SNSR_SOS) {}
    uint8_t ClassType() const override { return SNSR_SOS; }
    void Serialize(CArchive& ar) override;
    std::string GetString(unsigned = 0) override;
    static void Interpolate(double t, const CSnsrSOS* a, const CSnsrSOS* b, CSnsrSOS* out);

    // The speeds of sound water has, fresh or salt, cold or warm, at any depth a sonar works (m/s); a value
    // beyond them is a misread line or a damaged record.
    static constexpr double kLeastInWater = 1300.0;
    static constexpr double kMostInWater = 1800.0;
    // False for NaN too.
    static bool InWater(double speed) { return speed >= kLeastInWater && speed <= kMostInWater; }

    float sos = 1500.0f; // m/s
};

class CSnsrTime : public CSnsrInf {
public:
    CSnsrTime() : CSnsrInf(SNSR_TIME) {}
    uint8_t ClassType() const override { return SNSR_TIME; }
    void Serialize(CArchive& ar) override;
    std::string GetString(unsigned = 0) override;
    static void Interpolate(double t, const CSnsrTime* a, const CSnsrTime* b, CSnsrTime* out);

    CTm80 utc;
    int8_t zoneHours = 0; // west of Greenwich negative
    uint8_t zoneMinutes = 0;
};

class CSnsrAlt : public CSnsrInf {
public:
    CSnsrAlt() : CSnsrInf(SNSR_ALT) {}
    uint8_t ClassType() const override { return SNSR_ALT; }
    void Serialize(CArchive& ar) override;
    std::string GetString(unsigned = 0) override;
    static void Interpolate(double t, const CSnsrAlt* a, const CSnsrAlt* b, CSnsrAlt* out);

    float altitude = 0;
};

// One named value of a client record.
class CStrDbl {
public:
    void Serialize(CArchive& ar);

    std::string name;
    double value = 0.0;
};

class CSnsrClt : public CSnsrInf {
public:
    CSnsrClt() : CSnsrInf(SNSR_CLT) {}
    uint8_t ClassType() const override { return SNSR_CLT; }
    void Serialize(CArchive& ar) override;
    std::string GetString(unsigned = 0) override;
    static void Interpolate(double t, const CSnsrClt* a, const CSnsrClt* b, CSnsrClt* out);

    CDSArray<CStrDbl> values;
};

class CSnsrVTG : public CSnsrInf {
public:
    CSnsrVTG() : CSnsrInf(SNSR_VTG) {}
    uint8_t ClassType() const override { return SNSR_VTG; }
    void Serialize(CArchive& ar) override;
    std::string GetString(unsigned = 0) override;
    // Courses interpolate the short way round the circle.
    static void Interpolate(double t, const CSnsrVTG* a, const CSnsrVTG* b, CSnsrVTG* out);

    float courseTrue = 0;
    float courseMagnetic = 0;
    float speedKnots = 0;
    float speedKmh = 0;
};

class CSnsrSet : public CSnsrInf {
public:
    CSnsrSet() : CSnsrInf(SNSR_SET) {}
    uint8_t ClassType() const override { return SNSR_SET; }
};

// External target data. Stream records are never logged: their archive form is empty.
class CSnsStreamSCADA : public CSnsrInf {
public:
    CSnsStreamSCADA() : CSnsrInf(SNSR_SCADA) {}
    uint8_t ClassType() const override { return SNSR_SCADA; }
    void Serialize(CArchive&) override {}
    std::string GetString(unsigned = 0) override;
    static void Interpolate(double, const CSnsStreamSCADA*, const CSnsStreamSCADA*, CSnsStreamSCADA*) {}

    double a1 = 0, a2 = 0, a3 = 0, a4 = 0, a5 = 0;
    uint32_t word = 0;
    double b1 = 0, b2 = 0, b3 = 0;
    std::string str1, str2;
    uint8_t checksum = 0;
    std::string str3;
    uint8_t flag1 = 0, flag2 = 0;
};

class CSnsStreamStallPing : public CSnsrInf {
public:
    CSnsStreamStallPing() : CSnsrInf(SNSR_STALL_PING) {}
    uint8_t ClassType() const override { return SNSR_STALL_PING; }
    void Serialize(CArchive&) override {}
    std::string GetString(unsigned = 0) override;
    static void Interpolate(double, const CSnsStreamStallPing*, const CSnsStreamStallPing*, CSnsStreamStallPing*) {}

    uint8_t stallOn = 0;
    uint8_t stall = 0;
    std::string str1, str2;
    uint8_t checksum = 0;
    std::string str3;
};

class CSnsrMarker : public CSnsrInf {
public:
    CSnsrMarker() : CSnsrInf(SNSR_MARKER) {}
    uint8_t ClassType() const override { return SNSR_MARKER; }
    void Serialize(CArchive& ar) override;
    std::string GetString(unsigned = 0) override;
    static void Interpolate(double t, const CSnsrMarker* a, const CSnsrMarker* b, CSnsrMarker* out);

    float distance = 0;
};

class CSnsrTmp : public CSnsrInf {
public:
    CSnsrTmp() : CSnsrInf(SNSR_TMP) {}
    uint8_t ClassType() const override { return SNSR_TMP; }
    void Serialize(CArchive& ar) override;
    std::string GetString(unsigned = 0) override;

    float temperature = 0; // degrees Celsius
};

class CSnsrPressure : public CSnsrInf {
public:
    CSnsrPressure() : CSnsrInf(SNSR_PRESSURE) {}
    uint8_t ClassType() const override { return SNSR_PRESSURE; }
    void Serialize(CArchive& ar) override;
    std::string GetString(unsigned = 0) override;
    // Absolute pressure less one atmosphere, in metres of water; an unknown unit passes the number through.
    double GetDepthInMetres() const;
    double GetTemperatureInCelsius() const;

    float pressure = 0;
    std::string pressureUnit;
    float temperature = 0;
    std::string temperatureUnit;
};

// A block of client bytes. Not copyable: CreateCopy refuses it.
class CSensorClientBinaryData : public CSnsrInf {
public:
    CSensorClientBinaryData() : CSnsrInf(SNSR_CLIENT_BINARY) {}
    uint8_t ClassType() const override { return SNSR_CLIENT_BINARY; }
    ~CSensorClientBinaryData() override;
    CSensorClientBinaryData(const CSensorClientBinaryData&) = delete;
    CSensorClientBinaryData& operator=(const CSensorClientBinaryData&) = delete;
    void Serialize(CArchive& ar) override;

    uint32_t length = 0;
    uint8_t* data = nullptr;
};

// Kept for the callers that make one; holds nothing.
class CSnsrList {
public:
    virtual ~CSnsrList() = default;
};
