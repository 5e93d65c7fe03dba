// CSpdSnd: a named speed-of-sound source (live bank average or manual value, within limits); CSpdSndPfl, its twin.
#pragma once

#include <string>

#include "core/base/OruList.h"
#include "core/controls/OruWnd.h"
#include "platform/sys/Sync.h"
#include "statbuf/StatBuf.h"

class CESet;
class CESetObj;

class CSpdSnd : public COruWnd {
    ORU_DECLARE_DYNCREATE(CSpdSnd)

public:
    CSpdSnd();
    ~CSpdSnd() override;
    CSpdSnd& operator=(const CSpdSnd& o);

    // The first source of that exact name, else null.
    static CSpdSnd* GetSpdSnd(const std::string& name);
    // Applies the collection "SpdSnd" to the sources of the same names; with create, a name that has
    // no source gets a new CSpdSnd (which lives for the rest of the run).
    static void LoadSet(CESet& set, int create);
    static void SaveSet(CESet& set);

    virtual double GetAvg();
    // The depth is not used: one value serves the whole water column.
    virtual double GetXd(double depth);
    virtual void GetMinMax(double& min, double& max);
    virtual void SetMinMax(double min, double max);
    void OnSnsrMsg(int type, void* record) override;
    void Settings(CESetObj& obj) override;

    // From the sonar sequencer's acquisition thread, with the heads' mean: the three values it writes
    // are read atomically by the main thread. The manual choice it obeys is read under m_lock, which
    // the panel's controls write under.
    void SetSOS(double sos, double time);
    // Where the value now given comes from (PingSosSource): fixed with the manual value or without live
    // updates, else the kind of the last live value taken; a live source that has taken none yet is
    // waiting for an instrument (external). Any thread.
    int16_t GetSource();
    // Applies the manual choice, or else the live average when it lies within the limits.
    void CtrlChanged();

    double GetTmSos() const;

    double m_sosXd = 1500.0;
    double m_sosAvg = 1500.0;
    int m_useManual = 0;
    double m_sosManual = 1499.2;
    int m_live = 1;
    int m_bank = 0;
    double m_tmSos = 0.0;
    double m_sosMin = 1350.0;
    double m_sosMax = 1600.0;
    CStatBuf m_stat;
    // Guards the variables the panel's controls write (the manual and live choices among them).
    CMutex m_lock;

    // Every source in construction order; owns nothing. A destroyed source leaves it.
    static CList_Ptr<CSpdSnd> s_spdSnd;

private:
    // kind: the PingSosSource the value comes from.
    void Take(double sos, double time, int16_t kind);

    int16_t m_source; // kind of the last live value taken
};

// The same source under a run-time type of its own.
class CSpdSndPfl : public CSpdSnd {
    ORU_DECLARE_DYNAMIC(CSpdSndPfl)

public:
    CSpdSndPfl() = default;
    CSpdSndPfl& operator=(const CSpdSndPfl& o)
    {
        CSpdSnd::operator=(o);
        return *this;
    }
};
