// TmSync (our time base and its clock-synchronisation thread), clock models CTmFn and CTmFnClock, CTmEnt, CTmVal.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "platform/sys/Clock.h"
#include "platform/sys/Sync.h"

// One sample with its fit: time base, source time, slope and offset of the line to the reference sample.
class CTmEnt {
public:
    double pc = 0.0;
    double source = 0.0;
    double slope = 0.0;
    double offset = 0.0;
    bool operator==(const CTmEnt& o) const
    {
        return pc == o.pc && source == o.source && slope == o.slope && offset == o.offset;
    }
};

// A clock model: a time source sampled once a second against the time base, fitted as
// source = m * timebase + c.
class CTmFn {
public:
    static constexpr int kStore = 60;

    CTmFn() = default;
    virtual ~CTmFn() = default;
    CTmFn(const CTmFn&) = delete;
    CTmFn& operator=(const CTmFn&) = delete;

    // Reads the source's time into t; non-zero on success.
    virtual int PollTm(double& t) = 0;

    // One sample: a source reading and the time base at the moment of reading.
    void AddTm(double source, double pc);
    // Refits m and c from the store.
    void CalcMC();
    // The time base for a source time; -1.0 when the model's lock cannot be taken.
    double GetTm(double source);
    int SetMC(double m, double c);
    int GetMC(double& m, double& c);

    std::string m_name = "Default";
    CMutex m_mutex;        // guards m_m and m_c
    int32_t m_ringIdx = 0; // slot the next entry replaces once the store is full
    double m_lastTm = 0.0; // model time of the newest entry, set by the thread
    double m_m = 1.0;
    double m_c = 0.0;
    std::vector<CTmEnt> m_store; // at most kStore, a ring once full
    std::list<CTmEnt> m_sorted;  // ascending slope, newest first among equals
    // The first sample, held as the reference of the second.
    bool m_haveFirst = false;
    CTmEnt m_first;
};

// The PC's own clock: Unix seconds with the milliseconds as fraction.
class CTmFnClock : public CTmFn {
public:
    CTmFnClock();
    int PollTm(double& t) override;
};

// A time and a value (tide tables).
class CTmVal {
public:
    CTmVal() = default;
    CTmVal(double t, double v) : tm(t), val(v) {}
    double tm = 0.0;
    double val = 0.0;
};

class TmSync {
public:
    static int64_t scale;     // counter counts per second; 1 until Init
    static int64_t start;     // counter at Init; 0 until then
    static double offset;     // counter seconds since start + offset = seconds since 1980 UTC
    static uint32_t interval; // thread period, ms; read at every wait
    static double err;        // mean (PC clock - time base) in ms, last 60 passes (thread only)
    static CTmFnClock ltf;    // the PC clock model

    // Aligns the time base to the wall clock and starts the thread. Once.
    static void Init();
    // Stops and joins the thread and forgets every model.
    static void Exit();
    // Registers a model; the caller keeps it alive until Exit (or RemoveTmFn).
    static void AddTmFn(CTmFn* fn);
    // Unregisters a model; after return the thread no longer touches it.
    static void RemoveTmFn(CTmFn* fn);
    // Models registered now, in registration order.
    static std::vector<CTmFn*> TmFns();

    // Seconds since 1 January 1980 UTC on the monotonic counter.
    static double GetTm() { return TmAt(Sys::Counter()); }
    // Counter seconds since Init turned into the time base.
    static double GetTm(double pc) { return offset + pc; }
    // Counter seconds since Init.
    static double GetPc() { return PcAt(Sys::Counter()); }
    // A Sys::Counter() reading taken earlier, in counter seconds since Init and in the time base:
    // a record dated on arrival is stamped when its reading was taken, not when it is looked at.
    static double PcAt(int64_t counter) { return double(counter - start) / double(scale); }
    static double TmAt(int64_t counter) { return GetTm(PcAt(counter)); }
    // The wall clock in seconds since 1980.
    static double GetClock();

    // The thread's body; returns when told to stop.
    static void PollTm();
    // True while the thread runs.
    static bool Running();

    TmSync& operator=(const TmSync&) { return *this; }
};
