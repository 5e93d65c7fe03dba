// CTm80 (UTC seconds since 1 January 1980) and CTmPrd (stopwatch on the monotonic counter).
#include "core/time/Tm80.h"

#include <cerrno>
#include <cmath>
#include <ctime>

#include "platform/sys/Archive.h"
#include "platform/sys/Clock.h"

namespace {

// Numbers whose "%#" form drops leading zeros; glibc spells that "%-".
bool IsNumberConv(char c)
{
    switch (c) {
    case 'd':
    case 'H':
    case 'I':
    case 'j':
    case 'm':
    case 'M':
    case 'S':
    case 'U':
    case 'w':
    case 'W':
    case 'y':
    case 'Y': return true;
    default: return false;
    }
}

// Ordinary pairs are copied two characters at a time, so in "%%#d" the first two stay an escaped
// percent and "#d" stays plain text. "%#d/%m" becomes "%-d/%m".
std::string MapFormat(const char* fmt)
{
    std::string out;
    for (const char* p = fmt; *p; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        // A lone '%' at the end is kept; reading a pair here would step past the terminator.
        if (p[1] == '\0') {
            out += '%';
            break;
        }
        if (p[1] != '#') {
            out += '%';
            out += *++p;
            continue;
        }
        const char c = p[2];
        if (c == '\0') {
            ++p;
            break;
        }
        p += 2;
        if (c == 'c')
            out += "%A, %B %-d, %Y %H:%M:%S";
        else if (c == 'x')
            out += "%A, %B %-d, %Y";
        else if (IsNumberConv(c))
            (out += "%-") += c;
        else
            (out += '%') += c; // the flag means nothing for the others
    }
    return out;
}

} // namespace

std::string FormatTm(const struct tm& t, const char* fmt)
{
    if (!fmt)
        return {};
    const std::string f = MapFormat(fmt);
    char buf[128];
    // strftime returns 0 when the text and its terminator do not fit, so the result is then empty,
    // not cut short.
    const size_t n = std::strftime(buf, sizeof buf, f.c_str(), &t);
    return std::string(buf, n);
}

// ---- CTm80 ----

void CTm80::Serialize(CArchive& ar)
{
    if (ar.IsStoring())
        ar << m_tm;
    else
        ar >> m_tm;
}

void CTm80::SetTime(int64_t unixSeconds, double ms)
{
    // The seconds are subtracted as integers, before the fraction joins: 315532801 with 500 ms
    // gives 1.5.
    m_tm = double(unixSeconds - s_ct1980) + ms / 1000.0;
}

bool CTm80::SetTime(int year, int month, int day, int hour, int minute, int second, double ms)
{
    if (year < 0)
        return false;
    // 24 becomes 2024. Negative years are refused first, or this would turn -1 into 1999.
    if (year < 100)
        year += 2000;
    std::tm nowTm{};
    if (!Sys::UtcParts(std::time(nullptr), nowTm))
        return false;
    const int maxYear = nowTm.tm_year + 1900 + 1;
    if (year < 1900 || year > maxYear)
        return false;
    // The unsigned casts cover both ends with one comparison: month 0 or hour -1 wraps to a huge
    // number and fails.
    if (unsigned(month) - 1u >= 12u || unsigned(day) - 1u >= 31u || unsigned(hour) >= 24u || unsigned(minute) >= 60u ||
        unsigned(second) >= 60u)
        return false;
    struct tm t {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day; // past the month's end rolls into the next month
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    const time_t secs = Sys::UtcSeconds(t);
    // -1 is also the valid second before 1970, so it counts as a failure only with errno set.
    if (secs == time_t(-1) && errno != 0)
        return false;
    SetTime(int64_t(secs), ms);
    return true;
}

int64_t CTm80::GetTime() const
{
    // Whole seconds toward the earlier second; values no calendar can hold are pinned.
    constexpr double kLimit = 4.0e15;
    // floor takes -0.5 to -1, where a plain cast would give 0.
    double s = std::floor(m_tm);
    // The negated test also catches NaN, which would otherwise reach the integer cast, undefined
    // for such values.
    if (!(s > -kLimit))
        s = -kLimit;
    else if (s > kLimit)
        s = kLimit;
    return s_ct1980 + int64_t(s);
}

std::string CTm80::Format(const char* fmt) const
{
    std::tm b{};
    if (!Sys::UtcParts(std::time_t(GetTime()), b))
        return {};
    return FormatTm(b, fmt);
}

std::string CTm80::FormatGmt(const char* fmt) const
{
    return Format(fmt);
}

// ---- CTmPrd ----

CTmPrd::CTmPrd() : m_msPerCount(1000.0 / double(Sys::CounterFrequency())), m_end(Sys::Counter()), m_start(m_end) {}

void CTmPrd::Start()
{
    // m_end keeps its older reading, so GetMS is not meaningful until Stop. A Tick instead of Stop
    // overwrites this start.
    m_start = Sys::Counter();
}

void CTmPrd::Stop()
{
    m_end = Sys::Counter();
}

void CTmPrd::SetTime()
{
    m_start = Sys::Counter();
    m_end = m_start;
}

void CTmPrd::Tick(unsigned int)
{
    // Each span begins where the last ended, so successive ticks leave no gap between them.
    m_start = m_end;
    m_end = Sys::Counter();
    // A previous end of 0 gives a zero span, not one counted from the counter's origin.
    if (m_start == 0)
        m_start = m_end;
}

double CTmPrd::GetMS() const
{
    return double(m_end - m_start) * m_msPerCount;
}

double CTmPrd::GetEPS() const
{
    return 1000.0 / GetMS();
}
