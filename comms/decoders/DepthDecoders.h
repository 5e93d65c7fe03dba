// Depth, pressure, sound velocity and altitude decoders, and the two that talk to their instrument (AML start, Vosk pressure poll).
#pragma once

#include "comms/decoders/Decode.h"

#include <cstdint>
#include <string>

class CSD_DepthFamily : public CDecode {
public:
    enum Kind { SONDEPTH, DIGI, AML_SVP, SOS, TSS_ALTIMETER1, ULVERTECH_BATHY, VOSK, VOSK_PRESSURE };

    int Decode(double t, std::string& msg, int bank) override;

    int m_kind;
    // Depth = scale x reading + offset (only archived; 1 and 0 in use).
    double m_scale = 1.0;
    double m_offset = 0.0;

protected:
    CSD_DepthFamily(Kind kind, const char* desc, const char* field = "");
};

#define ORU_DEPTH_DECODER(C, kind, ...)                                                                                \
    class C : public CSD_DepthFamily {                                                                                 \
        ORU_DECLARE_DYNCREATE(C)                                                                                       \
    public:                                                                                                            \
        C() : CSD_DepthFamily(kind, __VA_ARGS__) {}                                                                    \
    };

ORU_DEPTH_DECODER(CSD_Sondepth, SONDEPTH, "Sonadyne depth ($SONDEP)")
ORU_DEPTH_DECODER(CSD_SOS, SOS, "Speed of Sound", "Speed of sound in m/s")
ORU_DEPTH_DECODER(CSD_TSSAltimeter1, TSS_ALTIMETER1, "TSS Altimeter 1")
ORU_DEPTH_DECODER(CSD_UlvertechBathy, ULVERTECH_BATHY, "Ulvertech Bathy")
ORU_DEPTH_DECODER(CSD_Vosk, VOSK, "Vosk Sensors")

#undef ORU_DEPTH_DECODER

// Digiquartz lines: a five-character address, then the reading.
class CSD_Digi : public CSD_DepthFamily {
    ORU_DECLARE_DYNCREATE(CSD_Digi)

public:
    CSD_Digi() : CSD_DepthFamily(DIGI, "Parascientific Digiquartz") {}
    // Scale, offset and a spare int, 8, 8 and 4 bytes.
    void Serialize(CArchive& ar) override;

    int m_spareInt = 0;
};

// The AML probe starts sending once it has been woken with CR CR "M" CR.
class CSD_AML_SVP : public CSD_DepthFamily {
    ORU_DECLARE_DYNCREATE(CSD_AML_SVP)

public:
    static constexpr uint32_t kWakeGapMs = 10;

    CSD_AML_SVP() : CSD_DepthFamily(AML_SVP, "AML Smart SVP", "Speed of sound in m/s") {}
    void Enable(int on) override;
};

// A pressure and temperature sensor polled once a second with "MEASURE" and a Modbus CRC.
class CSD_VoskPressure : public CSD_DepthFamily {
    ORU_DECLARE_DYNCREATE(CSD_VoskPressure)

public:
    static constexpr int kRequestLength = 12;

    CSD_VoskPressure();
    void OnTrigger(double t, double dt) override;
    // CRC-16 of the Modbus standard (initial 0xFFFF, reflected polynomial 0xA001).
    uint16_t Crc16(const uint8_t* data, size_t n) const;
    // The request: F0 64 07 "MEASURE" and the CRC of those ten bytes, low byte first.
    void BuildRequest(uint8_t (&out)[kRequestLength]) const;

    double m_lastRequest = 0.0;
    double m_interval = 1.0;
    uint16_t m_crcTable[256];
};
