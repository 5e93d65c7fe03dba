// CTm80 (UTC seconds since 1 January 1980) and CTmPrd (stopwatch on the monotonic counter).
#pragma once

#include <cstdint>
#include <string>

#include "platform/sys/Clock.h"

class CArchive;
struct tm;

// strftime with the formats we write: "%#c" is the long date and time
// ("Monday, January 5, 2024 10:20:30"), "%#x" the long date, and "%#" before a number
// drops its leading zeros. A result over 127 bytes gives an empty text.
std::string FormatTm(const struct tm& t, const char* fmt);

class CTm80 {
public:
    // The reference, 1 January 1980 00:00 UTC, in whole Unix seconds (for sums of whole seconds).
    static constexpr int64_t s_ct1980 = int64_t(Sys::kUnixTo1980);
    // 1 January 2000 00:00 UTC on this clock: an image time before it is no real clock's time.
    static constexpr double kYear2000 = 631152000.0;

    CTm80() = default;
    CTm80(const CTm80&) = default;
    CTm80& operator=(const CTm80&) = default;
    virtual ~CTm80() = default;
    virtual void Serialize(CArchive& ar);

    double operator=(double s)
    {
        m_tm = s;
        return s;
    }
    operator double() const { return m_tm; }
    double operator+(double s) const { return m_tm + s; }
    double operator-(double s) const { return m_tm - s; }
    double operator+=(double s) { return m_tm += s; }
    double operator-=(double s) { return m_tm -= s; }
    int operator>(double s) const { return m_tm > s; }
    int operator<(double s) const { return m_tm < s; }

    // From Unix seconds (the calendar time) and milliseconds.
    void SetTime(int64_t unixSeconds, double ms);
    // From UTC calendar fields. A year of 0..99 means 2000 + year. Fields out of range
    // (month 1..12, day 1..31, hour 0..23, minute and second 0..59, year 1900..next year;
    // a day past the month's end rolls on) leave the value unchanged; false then.
    bool SetTime(int year, int month, int day, int hour, int minute, int second, double ms);
    // Unix seconds of the value, the fraction dropped toward the earlier second.
    int64_t GetTime() const;
    // The value as UTC calendar text through FormatTm.
    std::string Format(const char* fmt) const;
    // The same as Format: both render UTC.
    std::string FormatGmt(const char* fmt) const;

    double m_tm = 0.0; // seconds since the reference
};

class CTmPrd {
public:
    CTmPrd();
    void Start();                // start = now
    void Stop();                 // end = now
    void SetTime();              // start = end = now
    void Tick(unsigned int = 0); // start = previous end, end = now
    double GetMS() const;        // (end - start) in ms
    double GetEPS() const;       // 1000 / GetMS(): events per second (infinite for a zero span)

    double m_msPerCount;
    int64_t m_end;
    int64_t m_start;
};
