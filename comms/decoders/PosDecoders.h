// Position and time decoders: GGA, GGA with ZDA, ZDA, Navi-Pack, pulse-per-second and annotation lines.
#pragma once

#include "comms/decoders/Decode.h"

#include <string>

// The family base: which decoder of the family it is, and the texts the GGA + ZDA pair shows.
class CSD_PosFamily : public CDecode {
public:
    enum Kind { GGA, GGA_ZDA, ZDA, NAVIPACK, PPS, ANNOTATE };

    int Decode(double t, std::string& msg, int bank) override;

    int m_kind;
    std::string m_lastGGA;
    std::string m_lastZDA;
    int m_countdown = 0;

protected:
    CSD_PosFamily(Kind kind, const char* desc);
};

class CSD_GPGGA : public CSD_PosFamily {
    ORU_DECLARE_DYNCREATE(CSD_GPGGA)
public:
    CSD_GPGGA() : CSD_PosFamily(GGA, "GPGGA") {}
};

class CSD_GPGGA_ZDA : public CSD_PosFamily {
    ORU_DECLARE_DYNCREATE(CSD_GPGGA_ZDA)
public:
    CSD_GPGGA_ZDA() : CSD_PosFamily(GGA_ZDA, "GGA + ZDA") { m_expMask = 3; }
};

class CSD_GPZDA : public CSD_PosFamily {
    ORU_DECLARE_DYNCREATE(CSD_GPZDA)
public:
    CSD_GPZDA() : CSD_PosFamily(ZDA, "ZDA") {}
};

class CSD_NaviPack : public CSD_PosFamily {
    ORU_DECLARE_DYNCREATE(CSD_NaviPack)
public:
    CSD_NaviPack() : CSD_PosFamily(NAVIPACK, "Navi-Pack") {}
};

class CSD_PPS : public CSD_PosFamily {
    ORU_DECLARE_DYNCREATE(CSD_PPS)
public:
    CSD_PPS() : CSD_PosFamily(PPS, "PPS") {}
};

class CSD_ANNOTATE : public CSD_PosFamily {
    ORU_DECLARE_DYNCREATE(CSD_ANNOTATE)
public:
    CSD_ANNOTATE() : CSD_PosFamily(ANNOTATE, "Annotate") {}
};
