// Locale-independent number parsing, number and date printing, and blank trimming for file and wire formats (always the "C" rules).
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct tm;

namespace Sys {

// The blanks of the "C" locale's isspace: space, tab, line feed, vertical tab, form feed, return.
constexpr bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The value of one hex digit of either case; -1 for any other character.
constexpr int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The text without blanks at either end (a view into the same characters).
std::string_view Trim(std::string_view text);

// strtod / strtol / strtoul as in the "C" locale, whatever locale the process or thread runs in.
double StrToD(const char* text, char** end = nullptr);
long StrToL(const char* text, char** end = nullptr, int base = 10);
unsigned long StrToUL(const char* text, char** end = nullptr, int base = 10);

// atof / atoi / atol semantics in the "C" locale: leading blanks skipped, the longest number
// prefix taken, 0 when none.
double AtoF(const char* text);
int AtoI(const char* text);
long AtoL(const char* text);

// Strict parsing: the whole text must be one number (blanks around it allowed). False, with out
// unchanged, on anything else, on overflow, or on an empty text.
bool ParseDouble(std::string_view text, double& out);
bool ParseInt(std::string_view text, int32_t& out);
bool ParseInt64(std::string_view text, int64_t& out);
// Unsigned forms: a leading minus sign is refused.
bool ParseUInt32(std::string_view text, uint32_t& out);
bool ParseUInt64(std::string_view text, uint64_t& out);

// snprintf / vsnprintf in the "C" locale. Return what snprintf returns.
int SnprintfC(char* buf, size_t size, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
int VsnprintfC(char* buf, size_t size, const char* fmt, va_list ap) __attribute__((format(printf, 3, 0)));

// printf-style formatting in the "C" locale into a string of any length.
std::string FormatC(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string VFormatC(const char* fmt, va_list ap) __attribute__((format(printf, 1, 0)));
// "%.*f" of one number into text, byte for byte, without printf's format parsing: for texts rewritten
// at every sentence.
void FormatFixed(std::string& text, double v, int decimals);

// strftime in the "C" locale (English day and month names) into a string of any length.
std::string FormatTimeC(const char* fmt, const struct tm& t) __attribute__((format(strftime, 1, 0)));
// The same of a time in seconds since 1970, in the machine's local zone or in UTC; empty when the time
// cannot be split.
std::string FormatLocalC(const char* fmt, int64_t seconds) __attribute__((format(strftime, 1, 0)));
std::string FormatUtcC(const char* fmt, int64_t seconds) __attribute__((format(strftime, 1, 0)));

// Runs code in the "C" locale on this thread for the life of the object (for library calls
// that format or parse numbers through the current locale).
class CCLocaleScope {
public:
    CCLocaleScope();
    ~CCLocaleScope();
    CCLocaleScope(const CCLocaleScope&) = delete;
    CCLocaleScope& operator=(const CCLocaleScope&) = delete;

private:
    void* m_old;
};

} // namespace Sys
