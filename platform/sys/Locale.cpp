// Number parsing, number and date printing and trimming under the "C" locale, independent of the process and thread locale.
#include "platform/sys/Locale.h"

#include "platform/sys/Clock.h"

#include <cerrno>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <locale.h>
#include <vector>

namespace Sys {

static locale_t CLocale()
{
    // Made once and kept for the life of the process.
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return loc;
}

double StrToD(const char* text, char** end)
{
    return strtod_l(text, end, CLocale());
}

long StrToL(const char* text, char** end, int base)
{
    return strtol_l(text, end, base, CLocale());
}

unsigned long StrToUL(const char* text, char** end, int base)
{
    return strtoul_l(text, end, base, CLocale());
}

double AtoF(const char* text)
{
    return text ? StrToD(text, nullptr) : 0.0;
}

long AtoL(const char* text)
{
    return text ? StrToL(text, nullptr, 10) : 0;
}

int AtoI(const char* text)
{
    return int(AtoL(text));
}

std::string_view Trim(std::string_view text)
{
    size_t b = 0, e = text.size();
    while (b < e && IsBlank(text[b]))
        ++b;
    while (e > b && IsBlank(text[e - 1]))
        --e;
    return text.substr(b, e - b);
}

// The text without surrounding blanks, NUL-terminated for the strto* functions.
static bool Trimmed(std::string_view text, std::string& out)
{
    text = Trim(text);
    if (text.empty())
        return false;
    out.assign(text);
    // An embedded NUL would end the number early and pass as a whole parse.
    return out.find('\0') == std::string::npos;
}

bool ParseDouble(std::string_view text, double& out)
{
    std::string s;
    if (!Trimmed(text, s))
        return false;
    char* end = nullptr;
    errno = 0;
    const double v = StrToD(s.c_str(), &end);
    if (end != s.c_str() + s.size())
        return false;
    // Underflow to a tiny value is a value; overflow to infinity is not.
    if (errno == ERANGE && std::isinf(v))
        return false;
    out = v;
    return true;
}

bool ParseInt64(std::string_view text, int64_t& out)
{
    std::string s;
    if (!Trimmed(text, s))
        return false;
    char* end = nullptr;
    errno = 0;
    const long long v = strtoll_l(s.c_str(), &end, 10, CLocale());
    if (end != s.c_str() + s.size() || errno == ERANGE)
        return false;
    out = v;
    return true;
}

bool ParseInt(std::string_view text, int32_t& out)
{
    int64_t v;
    if (!ParseInt64(text, v) || v < INT32_MIN || v > INT32_MAX)
        return false;
    out = int32_t(v);
    return true;
}

bool ParseUInt64(std::string_view text, uint64_t& out)
{
    std::string s;
    if (!Trimmed(text, s) || s[0] == '-')
        return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = strtoull_l(s.c_str(), &end, 10, CLocale());
    if (end != s.c_str() + s.size() || errno == ERANGE)
        return false;
    out = v;
    return true;
}

bool ParseUInt32(std::string_view text, uint32_t& out)
{
    uint64_t v;
    if (!ParseUInt64(text, v) || v > UINT32_MAX)
        return false;
    out = uint32_t(v);
    return true;
}

std::string FormatTimeC(const char* fmt, const struct tm& t)
{
    // strftime cannot tell an empty result from a short buffer: grow until the text fits, within
    // reason (a format that yields nothing stays empty).
    for (size_t size = 128; size <= 65536; size *= 4) {
        std::vector<char> buf(size);
        const size_t n = strftime_l(buf.data(), buf.size(), fmt, &t, CLocale());
        if (n > 0)
            return std::string(buf.data(), n);
    }
    return std::string();
}

std::string FormatLocalC(const char* fmt, int64_t seconds)
{
    std::tm parts{};
    return LocalParts(std::time_t(seconds), parts) ? FormatTimeC(fmt, parts) : std::string();
}

std::string FormatUtcC(const char* fmt, int64_t seconds)
{
    std::tm parts{};
    return UtcParts(std::time_t(seconds), parts) ? FormatTimeC(fmt, parts) : std::string();
}

CCLocaleScope::CCLocaleScope() : m_old(uselocale(CLocale())) {}

CCLocaleScope::~CCLocaleScope()
{
    uselocale(static_cast<locale_t>(m_old));
}

int VsnprintfC(char* buf, size_t size, const char* fmt, va_list ap)
{
    CCLocaleScope c;
    return std::vsnprintf(buf, size, fmt, ap);
}

int SnprintfC(char* buf, size_t size, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    const int n = VsnprintfC(buf, size, fmt, ap);
    va_end(ap);
    return n;
}

std::string VFormatC(const char* fmt, va_list ap)
{
    char small[256];
    va_list ap2;
    va_copy(ap2, ap);
    const int n = VsnprintfC(small, sizeof small, fmt, ap);
    if (n < 0) {
        va_end(ap2);
        return std::string();
    }
    if (size_t(n) < sizeof small) {
        va_end(ap2);
        return std::string(small, size_t(n));
    }
    std::string out(size_t(n) + 1, '\0');
    VsnprintfC(out.data(), out.size(), fmt, ap2);
    va_end(ap2);
    out.resize(size_t(n));
    return out;
}

std::string FormatC(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::string s = VFormatC(fmt, ap);
    va_end(ap);
    return s;
}

namespace {

// "%.*f" of the common case, a modest number to at most three decimals, in whole numbers: |v| is
// m * 2^e with m below 2^53, so m * 10^decimals fits 64 bits and |v| * 10^decimals is that shifted
// right by -e; rounding the shifted-out part, an exact half to even, gives printf's digits. False for
// any other number, which to_chars writes.
bool FormatFixedShort(std::string& text, double v, int decimals)
{
    static constexpr uint64_t kScale[] = {1, 10, 100, 1000};
    if (decimals < 0 || decimals > 3 || !(std::fabs(v) < 1e15))
        return false;
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    const int biased = int((bits >> 52) & 0x7FF);
    const uint64_t fraction = bits & ((uint64_t(1) << 52) - 1);
    // A subnormal has no hidden bit and the least exponent.
    const uint64_t m = biased == 0 ? fraction : fraction | (uint64_t(1) << 52);
    const int e = biased == 0 ? -1074 : biased - 1075;
    const uint64_t scaled = m * kScale[decimals];
    // Below 1e15 (under 2^50) the exponent is negative: the product is shifted right. Shifted 64 places
    // or more, it is below half of one and rounds to 0.
    uint64_t n = 0;
    if (e > -64) {
        const int shift = -e;
        n = scaled >> shift;
        const uint64_t rest = scaled & ((uint64_t(1) << shift) - 1), half = uint64_t(1) << (shift - 1);
        if (rest > half || (rest == half && (n & 1)))
            ++n;
    }
    char buf[32];
    char* p = buf + sizeof buf;
    uint64_t rest = n;
    for (int i = 0; i < decimals; ++i) {
        *--p = char('0' + rest % 10);
        rest /= 10;
    }
    if (decimals > 0)
        *--p = '.';
    do {
        *--p = char('0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    // printf keeps the sign of a negative number that rounds to zero, and of -0.
    if (std::signbit(v))
        *--p = '-';
    text.assign(p, buf + sizeof buf);
    return true;
}

} // namespace

void FormatFixed(std::string& text, double v, int decimals)
{
    if (FormatFixedShort(text, v, decimals))
        return;
    // Both this and printf write the exactly rounded decimal, so the bytes agree; a number too long
    // for the buffer goes the printf way.
    char buf[64];
    const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    if (r.ec == std::errc())
        text.assign(buf, r.ptr);
    else
        text = FormatC("%.*f", decimals, v);
}

} // namespace Sys
