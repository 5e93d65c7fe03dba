// CGpsTimeSync and CSystemTimeProxy: set the PC clock from a GPS time.
#pragma once

#include <cstdint>

// A calendar time in UTC, field by field, as GPS sentences give it.
struct SYSTEMTIME {
    uint16_t wYear = 0;
    uint16_t wMonth = 0;
    uint16_t wDayOfWeek = 0;
    uint16_t wDay = 0;
    uint16_t wHour = 0;
    uint16_t wMinute = 0;
    uint16_t wSecond = 0;
    uint16_t wMilliseconds = 0;
};

// The system clock. Callers that must not touch the clock (tests) put a proxy of their own in its place.
class CSystemTimeProxy {
public:
    virtual ~CSystemTimeProxy() = default;
    // Sets the real-time clock; 0 or the errno of the refusal (1, EPERM, without CAP_SYS_TIME).
    virtual int SetSystemTime(int64_t unixSeconds, int32_t nanoseconds);
};

class CGpsTimeSync {
public:
    explicit CGpsTimeSync(CSystemTimeProxy& proxy) : m_proxy(proxy) {}

    // Sets the clock to gps. ok comes back non-zero on success; on failure error holds the
    // errno of the refusal, or EINVAL (22) for fields that name no time.
    void SyncPcTime(const SYSTEMTIME& gps, unsigned long& error, int& ok);

    // Unix seconds of a UTC calendar time; false when a field is out of range.
    static bool ToUnix(const SYSTEMTIME& t, int64_t& unixSeconds);

private:
    CSystemTimeProxy& m_proxy;
};
