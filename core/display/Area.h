// Areas in the plane (outlines in categories, held by a display model) and the target-processing callback; no area holds a point.
#pragma once

#include "core/base/OruList.h"
#include "core/display/Aoi.h"
#include "core/display/Mdl.h"
#include "core/math/V3.h"

#include <cstdint>
#include <string>

class CObject;

// Called for the targets processed against an area.
class CArProcTgt {
public:
    virtual ~CArProcTgt() = default;
    virtual void Proc() = 0;
    uint32_t m_val = 0;
};

class CArea : public CList_Mgd<CV3> {
public:
    using TgtFn = void (CObject::*)(double);

    ~CArea() override = default;
    virtual void ProcTgt(CArProcTgt&, double, double, TgtFn) {}
    // No shape holds a point, not even one on its outline.
    virtual int Inside(double, double) { return 0; }
    int Inside(const CV3& p) { return Inside(p.x, p.y); }
    double RngToNode(CV3&, CV3&) { return 0.0; }
    double RngToBound(CV3&, CV3&) { return 0.0; }
    // The scans find nothing: the caller's list is left as it was.
    void HScan(double, CList_Mgd<CV3>&) {}
    void VScan(double, CList_Mgd<CV3>&) {}
    void Plane(CV3&, CV3&, CList_Mgd<CV3>&) {}

    std::string m_name;
    double m_aux[2] = {0, 0};
    CAoi m_bounds;
};

class CArNRect : public CArea {};
class CArARect : public CArea {};
class CArCircle : public CArea {};
class CArFree : public CArea {};
class CArRt : public CArea {};
class CArTram : public CArea {};
class CArWy : public CArea {};

class CArCat : public CList_Mgd<CArea> {
public:
    ~CArCat() override = default;
    std::string m_name;
};

// The categories of areas; a derived class draws them and handles the mouse.
class CArDb : public CMdl, public CList_Mgd<CArCat> {
public:
    ~CArDb() override = default;
};
