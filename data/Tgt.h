// CTgt, CTgtRec, CSbRng and CBnd: the targets of a ping with its record header, and the boundaries drawn over an image.
#pragma once

#include <cstdint>
#include <string>

#include "core/base/OruList.h"
#include "core/math/Mat.h"
#include "core/math/V3.h"
#include "data/Ping.h"

class CArchive;

class CTgt {
public:
    CTgt() = default;
    CTgt(const CTgt&) = default;
    CTgt& operator=(const CTgt&) = default;
    CTgt& operator=(const CV3& pos)
    {
        m_pos = pos;
        return *this;
    }

    // 44 bytes: the position, then the range and bearing record.
    void SerializeTgt(CArchive& ar);
    // 20 bytes.
    void SerializeRngBrg(CArchive& ar);

    CV3 m_pos;
    int32_t m_nRng = 0;   // line x 1000
    int32_t m_nBrg = 0;   // beam x 1000
    double m_range = 0.0; // m
    uint16_t m_level = 0;
    uint8_t m_state = 0;
    uint8_t m_flag = 0;
    uint8_t m_mark = 0;   // roll-compensation mark, not archived
    float m_value = 0.0f; // roll value, not archived
};

// The target record of one ping; it owns its targets.
class CTgtRec : public CList_Ptr<CTgt> {
public:
    static constexpr unsigned kHeaderSize = 36; // after the ping record
    // A target list read from outside never grows beyond this.
    static constexpr int32_t kMaxTgts = 1 << 20;

    CTgtRec() = default;
    CTgtRec(const CTgtRec& o);
    CTgtRec& operator=(const CTgtRec& o);
    ~CTgtRec() override;

    // The ping record and the header fields, without targets or pose.
    virtual void Serialize(CArchive& ar);
    // A count, then every target as range and bearing (the log file's target record).
    virtual void SerializeRB(CArchive& ar);
    // A count, then every target with its position.
    virtual void SerializeTgt(CArchive& ar);
    virtual bool SerializeAcousticZoom(CArchive& ar);

    void ClearTgts();

    CPing m_ping;
    int16_t m_taskId = 0;
    int16_t m_slot = 0;
    double m_tm = 0.0;
    double m_tmPlace = 0.0;
    double m_txAngle = 0.0;
    double m_sos = 1500.0;
    CMat m_pose;
    // Target lines per row of the image's data where the gate rows are decimated; 0: none. Not archived.
    int16_t m_gateDecimation = 0;

private:
    void SerializeList(CArchive& ar, bool withPos);
};

// One beam of a boundary.
class CSbRng {
public:
    CSbRng() = default;
    CSbRng& operator=(const CSbRng&) = default;
    CSbRng(const CSbRng&) = default;
    // 24 bytes.
    void Serialize(CArchive& ar);

    double m_near = 0.0;
    double m_far = 0.0;
    int32_t m_i1 = 0, m_i2 = 0, m_i3 = 0;
};

// A named boundary: a near and a far range for each beam from m_startBeam on.
class CBnd {
public:
    static constexpr unsigned kRawRngSize = 32;
    // A range count read from outside is refused beyond this.
    static constexpr uint32_t kMaxRngs = 1u << 16;

    CBnd() = default;
    CBnd(const CBnd& o);
    CBnd& operator=(const CBnd& o);
    virtual ~CBnd();

    // Loading refuses a range count above kMaxRngs by marking the archive failed.
    void Serialize(CArchive& ar);
    // New records are zero.
    void SetNRngs(unsigned n);
    CSbRng* Rngs() const { return m_pRngs; }

    std::string m_name;
    int32_t m_startBeam = 0;
    CSbRng* m_pRngs = nullptr;
    uint32_t m_nRngs = 0;
    int32_t m_type = 0;
};
