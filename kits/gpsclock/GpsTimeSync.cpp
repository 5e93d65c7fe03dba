// Setting the system clock from a GPS time with clock_settime.
#include "kits/gpsclock/GpsTimeSync.h"

#include <cerrno>
#include <ctime>

int CSystemTimeProxy::SetSystemTime(int64_t unixSeconds, int32_t nanoseconds)
{
    timespec ts{};
    ts.tv_sec = time_t(unixSeconds);
    ts.tv_nsec = nanoseconds;
    return ::clock_settime(CLOCK_REALTIME, &ts) == 0 ? 0 : errno;
}

bool CGpsTimeSync::ToUnix(const SYSTEMTIME& t, int64_t& unixSeconds)
{
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int y = t.wYear, m = t.wMonth;
    // The month is checked before it indexes kDays. A leap second, wSecond 60, is refused.
    if (y < 1970 || y > 9999 || m < 1 || m > 12 || t.wHour > 23 || t.wMinute > 59 || t.wSecond > 59 ||
        t.wMilliseconds > 999)
        return false;
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    const int monthDays = kDays[m - 1] + (m == 2 && leap ? 1 : 0);
    if (t.wDay < 1 || t.wDay > monthDays)
        return false;
    // Days from the civil date (proleptic Gregorian), so no time-zone setting takes part.
    const int yy = y - (m <= 2 ? 1 : 0);
    const int era = yy / 400;
    const int yoe = yy - era * 400;
    // Years run from March here, so the leap day comes last and one formula serves the month
    // lengths. 1 January 1970 has yy 1969, era 4, yoe 369, doy 306 and doe 135080, and 584388 +
    // 135080 - 719468 gives day 0.
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + t.wDay - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const int64_t days = int64_t(era) * 146097 + doe - 719468;
    unixSeconds = days * 86400 + t.wHour * 3600 + t.wMinute * 60 + t.wSecond;
    return true;
}

void CGpsTimeSync::SyncPcTime(const SYSTEMTIME& gps, unsigned long& error, int& ok)
{
    int64_t s = 0;
    if (!ToUnix(gps, s)) {
        error = EINVAL;
        ok = 0;
        return;
    }
    // ToUnix has already limited the milliseconds to 999, so the product is at most 999000000: it
    // fits 32 bits and stays below one second.
    const int e = m_proxy.SetSystemTime(s, int32_t(gps.wMilliseconds) * 1000000);
    error = static_cast<unsigned long>(e);
    ok = e == 0;
}
