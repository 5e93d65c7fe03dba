// Target-data and stall-ping decoders (with flow-control bytes and binary datagrams), the two target encoders and the JSON payload encoder.
#pragma once

#include "comms/decoders/Decode.h"

#include <cstdint>
#include <memory>
#include <string>

class CSnsStreamSCADA;
class CSnsStreamStallPing;

class CSD_TargetFamily : public CDecode {
public:
    enum Kind { DTS, SP_HW, SP_SW, SP_STRING };
    static constexpr uint8_t kXon = 0x11;
    static constexpr uint8_t kXoff = 0x13;

    ~CSD_TargetFamily() override;
    int Decode(double t, std::string& msg, int bank) override;
    int Frame(double t, unsigned char b, std::string& msg, double& msgTime) override;

    int m_kind;
    // The record every valid sentence overwrites and broadcasts.
    std::unique_ptr<CSnsStreamSCADA> m_target;
    std::unique_ptr<CSnsStreamStallPing> m_stall;
    // 1 after XON, 0 after XOFF.
    std::unique_ptr<uint8_t> m_flow;
    CDatagramWindow m_window;

protected:
    CSD_TargetFamily(Kind kind, const char* desc);
};

#define ORU_TARGET_DECODER(C, kind, desc)                                                                              \
    class C : public CSD_TargetFamily {                                                                                \
        ORU_DECLARE_DYNCREATE(C)                                                                                       \
    public:                                                                                                            \
        C() : CSD_TargetFamily(kind, desc) {}                                                                          \
    };

ORU_TARGET_DECODER(CDecodeTELDataToTidora, DTS, "QVXDTS")
ORU_TARGET_DECODER(CDecodeStallPingHardWare, SP_HW, "QVXSPHW")
ORU_TARGET_DECODER(CDecodeStallPingSoftWare, SP_SW, "QVXSPSW")
ORU_TARGET_DECODER(CDecodeStallPingString, SP_STRING, "QVXSTP")

#undef ORU_TARGET_DECODER

// Names one of the sonar task's outputs a serial port sends; Encode moves one queued text into a buffer.
class CEncodeTargetText : public CEncode {
public:
    // Takes the first text off the list and copies it up to and including its first line feed
    // (appending one when it has none). buf must hold the text and one byte more. Always 0.
    int Encode(double t, char* buf, std::list<std::string>& texts, int n) override;

protected:
    CEncodeTargetText(const char* name, ETaskOutput carries)
    {
        m_name = name;
        m_taskOutput = carries;
    }
};

class CEncodeTargetDataFromTidora : public CEncodeTargetText {
    ORU_DECLARE_DYNCREATE(CEncodeTargetDataFromTidora)
public:
    CEncodeTargetDataFromTidora() : CEncodeTargetText("QVXTAR", ETaskOutput::kTargetSentences) {}
};

class CEncodeTargetData1 : public CEncodeTargetText {
    ORU_DECLARE_DYNCREATE(CEncodeTargetData1)
public:
    CEncodeTargetData1() : CEncodeTargetText("QVXTR1", ETaskOutput::kTargetSentences) {}
};

// Names the detect-and-track status sentence a serial port sends, once a second while detection is on.
class CEncodeStatusSentence : public CEncodeTargetText {
    ORU_DECLARE_DYNCREATE(CEncodeStatusSentence)
public:
    static constexpr const char* kName = "QVXSTA";
    CEncodeStatusSentence() : CEncodeTargetText(kName, ETaskOutput::kStatusSentence) {}
};

// Names the JSON target records and heartbeats (with their screenshot lines) a serial port sends; its
// display name is also its name in the encoder registry.
class CEncodeJSONPayloads : public CEncodeTargetText {
    ORU_DECLARE_DYNCREATE(CEncodeJSONPayloads)
public:
    static constexpr const char* kName = "Tgt/HB JSON Payloads";
    CEncodeJSONPayloads() : CEncodeTargetText(kName, ETaskOutput::kJSONPayloads) {}
};
