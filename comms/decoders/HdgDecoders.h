// Heading and motion decoders: HEHDT, the TSS1 family, the Octans sentences and string, CDL lines and the Simrad EM3000 datagram.
#pragma once

#include "comms/decoders/Decode.h"

#include <string>

// The family base: which decoder it is and the last heading, roll and pitch the Octans sentences
// that carry no attitude of their own are combined with.
class CSD_HdgFamily : public CDecode {
public:
    enum Kind {
        HEHDT,
        TSS1,
        TSS1NOH,
        TSS1_HEHDT,
        TSS1NOH_HEHDT,
        TSS2,
        OCTANS_ALL,
        OCTANS_GHPR,
        OCTANS_HEAD,
        OCTANS_HPR,
        OCTANS_PR,
        OCTANS_LINEAR,
        CDL1,
        MINI_TILT,
        S3000
    };

    int Decode(double t, std::string& msg, int bank) override;

    int m_kind;
    double m_lastHeading = 0.0;
    double m_lastRoll = 0.0;
    double m_lastPitch = 0.0;

protected:
    CSD_HdgFamily(Kind kind, const char* desc, int expMask = 1);
};

#define ORU_HDG_DECODER(C, kind, desc, mask)                                                                           \
    class C : public CSD_HdgFamily {                                                                                   \
        ORU_DECLARE_DYNCREATE(C)                                                                                       \
    public:                                                                                                            \
        C() : CSD_HdgFamily(kind, desc, mask) {}                                                                       \
    };

ORU_HDG_DECODER(CSD_HEHDT, HEHDT, "HEHDT", 1)
ORU_HDG_DECODER(CSD_TSS1, TSS1, "TSS 1 (SOUNDER)", 1)
ORU_HDG_DECODER(CSD_TSS1NOH, TSS1NOH, "TSS 1 (No Heave)", 1)
ORU_HDG_DECODER(CSD_TSS1_HEHDT, TSS1_HEHDT, "TSS 1 + HEHDT", 3)
ORU_HDG_DECODER(CSD_TSS1NOH_HEHDT, TSS1NOH_HEHDT, "TSS 1 (No Heave) + HEHDT", 3)
ORU_HDG_DECODER(CSD_TSS2, TSS2, "TSS 2", 1)
ORU_HDG_DECODER(CSD_OctansAll, OCTANS_ALL, "Octans (All)", 0x3F)
// Heading, status and attitude form one set, so the lamp turns green only when all have arrived.
ORU_HDG_DECODER(CSD_OctansGHPR, OCTANS_GHPR, "Octans (Gyro + HPR)", 7)
ORU_HDG_DECODER(CSD_OctansHead, OCTANS_HEAD, "Octans (Heading)", 3)
ORU_HDG_DECODER(CSD_OctansHPR, OCTANS_HPR, "Octans (PHTRH)", 1)
ORU_HDG_DECODER(CSD_OctansPR, OCTANS_PR, "Octans (PHTRO)", 1)
ORU_HDG_DECODER(CSD_OctansLinear, OCTANS_LINEAR, "Octans (Linear)", 7)
ORU_HDG_DECODER(CSD_CDL1, CDL1, "CDL1", 1)
ORU_HDG_DECODER(CSD_MiniTilt, MINI_TILT, "Mini Tilt", 1)

#undef ORU_HDG_DECODER

// The Simrad EM1000/EM3000 attitude datagram: framed from the byte stream, its values taken as framed.
class CSD_S3000 : public CSD_HdgFamily {
    ORU_DECLARE_DYNCREATE(CSD_S3000)

public:
    CSD_S3000() : CSD_HdgFamily(S3000, "Simrad EM1000/EM3000")
    {
        m_field = "kp, ks, bp, bs, sp, ss";
        m_datagrams = &m_window;
    }
    int Frame(double t, unsigned char b, std::string& msg, double& msgTime) override;

    CDatagramWindow m_window;
};
