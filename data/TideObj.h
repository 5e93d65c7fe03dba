// CTideObj: a named tide table (samples from a tide file or the settings, interpolated lookups); CTideCb, its chooser.
#pragma once

#include <string>

#include "core/base/NoData.h"
#include "core/base/OruList.h"
#include "core/controls/EList.h"
#include "core/controls/OruWnd.h"

class CESetObj;

// One sample: time (seconds since 1980 on our time base) and height in metres.
class CTmVal {
public:
    CTmVal() = default;
    CTmVal(double tm, double val) : m_tm(tm), m_val(val) {}
    double m_tm = 0.0;
    double m_val = 0.0;
};

class CTideObj : public COruWnd {
    ORU_DECLARE_DYNCREATE(CTideObj)

public:
    CTideObj();
    ~CTideObj() override;
    CTideObj(const CTideObj&) = delete;
    CTideObj& operator=(const CTideObj&) = delete;

    static CTideObj* GetTideObj(const std::string& name);

    // Interpolated raw height at t, ORU_NO_DATA outside the samples (the last sample's own time included).
    virtual double GetRaw(double t);
    // The raw height at t + shift, scaled and offset.
    double GetTide(double t);
    // Replaces the samples with those of a tide file. A missing, unreadable or special file keeps
    // the table and says so on the console.
    void ReadTHL(const std::string& path);
    void Browse();
    void SetupCtrls() override;
    void Settings(CESetObj& obj) override;

    // Samples ordered by time, owned.
    const CList_Mgd<CTmVal>& Samples() const { return m_samples; }

    unsigned long m_colour = 0;
    std::string m_fileName;
    double m_shift = 0.0;
    double m_offset = 0.0;
    double m_scale = 1.0;
    CTmVal* m_pLo = nullptr;
    CTmVal* m_pHi = nullptr;
    int m_graph = 0;

    // Every table in construction order; owns nothing.
    static CList_Ptr<CTideObj> s_tides;

private:
    void ClearSamples();
    // Keeps the list in time order; a sample of a time already held goes after it.
    void AddSample(double tm, double val);
    double Blend(const CTmVal& lo, const CTmVal& hi, double t) const;

    CList_Mgd<CTmVal> m_samples;
};

// The combo through which vehicle windows choose a table.
class CTideCb : public CObject, public CECombo {
public:
    CTideCb() = default;
    explicit CTideCb(CTideObj*& ref) { InitTide(ref); }
    void InitTide(CTideObj*& ref);
    CELEnt* FillCombo(CEList& list, void* current);
};
