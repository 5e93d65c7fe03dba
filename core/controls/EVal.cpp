// CEVal: binding, guarded access, value text in both directions, limits and callbacks.
#include "core/controls/EVal.h"

#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "core/base/OruReport.h"
#include "core/base/ReportCodes.h"
#include "core/base/SafeVal.h"
#include "core/math/EUnits.h"
#include "platform/sys/Locale.h"

namespace {

// A lock held longer than this by a worker is treated as stuck: the control reports it rather than
// freezing the interface.
constexpr uint32_t kLockWaitMs = 1000;

// "%lf%c": one number with nothing after it (leading blanks allowed). Infinities and NaN are no
// numbers a control can hold.
bool ReadNumber(const std::string& text, double& v)
{
    const char* s = text.c_str();
    char* end = nullptr;
    // The result is written before the checks, so a caller may use v only when the function
    // returns true.
    v = Sys::StrToD(s, &end);
    if (end == s)
        return false;
    // strtod skips leading blanks only when a number follows; an all-blank text gave end == s.
    if (*end != '\0')
        return false;
    return std::isfinite(v);
}

// "%d"/"%u": leading blanks, a sign and digits; what follows is ignored. Out-of-range text saturates.
long long ReadWhole(const std::string& text)
{
    const char* s = text.c_str();
    char* end = nullptr;
    long long v = Sys::StrToL(s, &end, 10);
    // Text without a number counts as 0, while "12abc" gives 12.
    return end == s ? 0 : v;
}

std::string FormatDouble(double v, int decimals)
{
    // The buffer holds the 309 digits of the largest double and about 200 decimals; a longer
    // result ends in the error text below. to_chars ignores the locale, so the decimal sign is a
    // point. Negative decimals mean six significant digits: 1234567 becomes 1.23457e+06.
    char buf[512];
    std::to_chars_result r = decimals < 0 ? std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6)
                                          : std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    if (r.ec != std::errc())
        return "Unknown data type";
    return std::string(buf, r.ptr);
}

// Saturates instead of wrapping: 300 becomes 127 for a signed char, and -1 becomes 0 for an
// unsigned one. The types used here have at most 32 bits, so a double holds their limits exactly.
// The cast drops any fraction, so callers round or truncate first.
template <class T> T Clamp(double x)
{
    const double lo = double(std::numeric_limits<T>::min());
    const double hi = double(std::numeric_limits<T>::max());
    if (x < lo)
        return std::numeric_limits<T>::min();
    if (x > hi)
        return std::numeric_limits<T>::max();
    return T(x);
}

} // namespace

// A value without a mutex counts as locked at once. After a false result the lock is not held, so
// the caller must neither touch the value nor call UnlockVal.
bool CEVal::LockVal() const
{
    if (!m_mutex)
        return true;
    if (m_mutex->Lock(kLockWaitMs))
        return true;
    Oru::Alarm(OruAlarm::kCtrlLocked, 1, "Value of control \"%s\" is locked elsewhere", m_text.c_str());
    return false;
}

void CEVal::UnlockVal() const
{
    if (m_mutex)
        m_mutex->Unlock();
}

// The Init overloads for variables end here. The address is replaced while the value's mutex is
// held. The variable is not copied, so it must outlive the binding, and a null address makes
// GetText and SetText work on m_text instead.
void CEVal::Bind(uint8_t type, void* address)
{
    m_type = type;
    if (!LockVal())
        return;
    m_pVal = address;
    UnlockVal();
}

void CEVal::Init(void** v)
{
    Bind(EVT_PTR, v);
}
void CEVal::Init(std::string* v)
{
    Bind(EVT_TEXT, v);
}
// Makes a caption without a variable: the text is copied into m_text, and the null address makes
// GetText return it. A null argument gives an empty caption.
void CEVal::Init(const char* fixedText)
{
    m_type = EVT_TEXT;
    m_text = fixedText ? fixedText : "";
    m_pVal = nullptr;
}
// Shares its type with signed char and is read as such, so the values run from -128 to 127 even
// where plain char is unsigned.
void CEVal::Init(char* v)
{
    Bind(EVT_CHAR, v);
}
void CEVal::Init(signed char* v)
{
    Bind(EVT_CHAR, v);
}
void CEVal::Init(short* v)
{
    Bind(EVT_SHORT, v);
}
void CEVal::Init(int* v)
{
    Bind(EVT_INT, v);
}
void CEVal::Init(unsigned char* v)
{
    Bind(EVT_UCHAR, v);
}
void CEVal::Init(unsigned short* v)
{
    Bind(EVT_USHORT, v);
}
void CEVal::Init(unsigned int* v)
{
    Bind(EVT_UINT, v);
}
void CEVal::Init(float* v)
{
    Bind(EVT_FLOAT, v);
}
void CEVal::Init(double* v)
{
    Bind(EVT_DOUBLE, v);
}
// Has its own name because uint32_t is usually the same type as unsigned int, and a second
// overload would then clash.
void CEVal::InitULong(uint32_t* v)
{
    Bind(EVT_ULONG, v);
}
// GetVal returns 0 for this type, and SetVal and SetText leave the variable unchanged.
void CEVal::Init(int64_t* v)
{
    Bind(EVT_INT64, v);
}
void CEVal::Init(CSafeInt* v)
{
    // The mutex comes first, so that Bind already sets the address under the new value's lock. The
    // argument must not be null, since its member's address is taken.
    m_mutex = v;
    Bind(EVT_INT, &v->m_val);
}
void CEVal::Init(CSafeDbl* v)
{
    m_mutex = v;
    Bind(EVT_DOUBLE, &v->m_val);
}
// Changes the address but keeps the type, so the new variable must be of the type bound before.
void CEVal::InitVal(void* v)
{
    Bind(m_type, v);
}

// Checks a typed text against the bound type and the user's limits without storing it. It returns
// 1 if the text is acceptable, otherwise 0.
int CEVal::IsValidText(const std::string& text, std::string& error) const
{
    double v = 0;
    const bool isNum = ReadNumber(text, v);
    // The unit is converted before the checks, so the limits are compared with the converted
    // number and not with the one typed.
    if (isNum && m_unit != EUnits::NONE)
        EUnits::D2N(m_unit, v);

    // Truncates v itself, so the user's limits further down see the whole number: "12.7" is
    // checked as 12. For an unsigned char, "300" gives "Not in numerical range 0 to 255".
    auto whole = [&](const char* notNum, double lo, double hi, bool isSigned) -> bool {
        if (!isNum) {
            error = notNum;
            return false;
        }
        v = std::trunc(v);
        if (v < lo || v > hi) {
            error = isSigned ? Oru::Format("Not in numerical range %lld to %lld", (long long)lo, (long long)hi)
                             : Oru::Format("Not in numerical range 0 to %lld", (long long)hi);
            return false;
        }
        return true;
    };

    switch (m_type) {
    // Any text is valid for a text binding, and the user's limits are not applied.
    case EVT_TEXT: return 1;
    case EVT_CHAR:
        if (!whole("Not Valid Integer", -128, 127, true))
            return 0;
        break;
    case EVT_SHORT:
        if (!whole("Not Valid Integer", -32768, 32767, true))
            return 0;
        break;
    case EVT_INT:
        if (!whole("Not Valid Integer", -2147483648.0, 2147483647.0, true))
            return 0;
        break;
    case EVT_UCHAR:
        if (!whole("Not Valid Unsigned Integer", 0, 255, false))
            return 0;
        break;
    case EVT_USHORT:
        if (!whole("Not Valid Unsigned Integer", 0, 65535, false))
            return 0;
        break;
    case EVT_UINT:
    case EVT_ULONG:
        if (!whole("Not Valid Unsigned Integer", 0, 4294967295.0, false))
            return 0;
        break;
    case EVT_FLOAT:
    case EVT_DOUBLE:
        if (!isNum) {
            error = "Not Valid Floating Point Number";
            return 0;
        }
        break;
    // Pointer and 64-bit bindings are refused without a message, and error keeps what the caller
    // had in it.
    default: return 0;
    }
    // Both limits are inclusive.
    if (m_rangeOn && (v < m_min || v > m_max)) {
        error = Oru::Format("Not in user specified range %g to %g", m_min, m_max);
        return 0;
    }
    return 1;
}

std::string CEVal::GetText(int withUnit) const
{
    if (!m_pVal)
        return m_text;
    // Without scale or unit each type is formatted directly, and integers do not pass through
    // double. Otherwise the value goes through GetVal and the unit conversion.
    if (m_scale == 1.0 && m_unit == EUnits::NONE) {
        switch (m_type) {
        case EVT_PTR: return Oru::Format("0x%" PRIxPTR, uintptr_t(Read<void*>()));
        case EVT_TEXT: return Read<std::string>();
        case EVT_CHAR: return std::to_string(int(Read<signed char>()));
        case EVT_SHORT: return std::to_string(Read<short>());
        case EVT_INT: return std::to_string(Read<int>());
        case EVT_UCHAR: return std::to_string(unsigned(Read<unsigned char>()));
        case EVT_USHORT: return std::to_string(unsigned(Read<unsigned short>()));
        case EVT_UINT:
        case EVT_ULONG: return std::to_string(Read<uint32_t>());
        case EVT_FLOAT: return FormatDouble(Read<float>(), m_decimals);
        case EVT_DOUBLE: {
            const double v = Read<double>();
            return v == ORU_NO_DATA ? "No Data" : FormatDouble(v, m_decimals);
        }
        default: return "Unknown data type";
        }
    }
    const double v = GetVal();
    // Tested before scaling, since a scaled marker would no longer compare equal.
    if (v == ORU_NO_DATA)
        return "No data";
    // The doubled percent sign leaves one in the result: two decimals give "%0.2lf", which is then
    // used for the value itself.
    const std::string fmt = m_decimals < 0 ? std::string("%lg") : Oru::Format("%%0.%dlf", m_decimals);
    return EUnits::Get(m_unit, m_scale * v, fmt.c_str(), withUnit);
}

// Stores a text in the bound variable, or in m_text when none is bound. Numbers out of range are
// saturated and not refused, so a caller that wants a message must ask IsValidText first.
void CEVal::SetText(const std::string& text)
{
    if (!m_pVal) {
        m_text = text;
        return;
    }
    // The text is read once as a whole number and once as a floating one, and the switch uses the
    // reading that suits the type. "12.7" gives 12 for an int and 12.7 for a double.
    double whole = double(ReadWhole(text));
    double uwhole = whole; // "%u" of a negative number is refused before it gets here
    double d = 0;
    {
        const char* s = text.c_str();
        char* end = nullptr;
        d = Sys::StrToD(s, &end);
        if (end == s || !std::isfinite(d))
            d = 0;
    }
    if (m_unit != EUnits::NONE) {
        EUnits::D2N(m_unit, whole);
        // The unit conversion can leave a fraction, so the whole numbers are rounded to the
        // nearest before they are clamped.
        whole = std::floor(whole + 0.5);
        EUnits::D2N(m_unit, uwhole);
        uwhole = std::floor(uwhole + 0.5);
        EUnits::D2N(m_unit, d);
    }
    // Guards the divisions below. The replacement is permanent, so later calls of GetText use a
    // scale of 1 as well.
    if (m_scale == 0.0)
        m_scale = 1.0;
    switch (m_type) {
    case EVT_TEXT: Write<std::string>(text); break;
    case EVT_CHAR: Write<signed char>(Clamp<signed char>(whole)); break;
    case EVT_SHORT: Write<short>(Clamp<short>(whole)); break;
    case EVT_INT: Write<int>(Clamp<int>(whole)); break;
    case EVT_UCHAR: Write<unsigned char>(Clamp<unsigned char>(uwhole)); break;
    case EVT_USHORT: Write<unsigned short>(Clamp<unsigned short>(uwhole)); break;
    case EVT_UINT:
    case EVT_ULONG: Write<uint32_t>(Clamp<uint32_t>(uwhole)); break;
    // Dividing undoes the multiplication in GetText: with a scale of 100, a stored 0.25 is shown
    // as 25, and typing 25 stores 0.25 again.
    case EVT_FLOAT: Write<float>(float(d / m_scale)); break;
    case EVT_DOUBLE: Write<double>(d / m_scale); break;
    default: break;
    }
}

// Returns the stored number without scale or unit. A double holds every 32-bit integer exactly, so
// nothing is lost for those types.
double CEVal::GetVal() const
{
    switch (m_type) {
    case EVT_CHAR: return Read<signed char>();
    case EVT_SHORT: return Read<short>();
    case EVT_INT: return Read<int>();
    case EVT_UCHAR: return Read<unsigned char>();
    case EVT_USHORT: return Read<unsigned short>();
    case EVT_UINT:
    case EVT_ULONG: return Read<uint32_t>();
    case EVT_FLOAT: return Read<float>();
    case EVT_DOUBLE: return Read<double>();
    default: return 0.0; // text, pointer and 64-bit bindings have no numeric value here
    }
}

// Rounds and saturates for integer types and stores floating types as given. The user's limits are
// not applied here; callers such as the slider keep to their own range.
void CEVal::SetVal(double x)
{
    // NaN has no integer equivalent and would slip through Clamp, so the old value is kept.
    if (std::isnan(x))
        return;
    // Halves go upwards: 2.5 becomes 3 and -2.5 becomes -2.
    const double r = std::floor(x + 0.5);
    switch (m_type) {
    case EVT_CHAR: Write<signed char>(Clamp<signed char>(r)); break;
    case EVT_SHORT: Write<short>(Clamp<short>(r)); break;
    case EVT_INT: Write<int>(Clamp<int>(r)); break;
    case EVT_UCHAR: Write<unsigned char>(Clamp<unsigned char>(r)); break;
    case EVT_USHORT: Write<unsigned short>(Clamp<unsigned short>(r)); break;
    case EVT_UINT:
    case EVT_ULONG: Write<uint32_t>(Clamp<uint32_t>(r)); break;
    case EVT_FLOAT: Write<float>(float(x)); break;
    case EVT_DOUBLE: Write<double>(x); break;
    default: break;
    }
}

// Returns the old value minus the new one, so the sign is opposite to the change. The value is
// read back because rounding and saturation can shorten the step: an unsigned char at 250 with a
// delta of 10 stops at 255, and the result is -5.
double CEVal::AdjustVal(double delta)
{
    const double old = GetVal();
    SetVal(old + delta);
    return old - GetVal();
}

void CEVal::Execute()
{
    // A callback may take its own control away (a page made again by the change it makes): the callbacks are
    // read before the first runs, and once the last one set has run nothing of this value is touched.
    CObject* const obj = m_cbObj;
    if (!obj)
        return;
    const Cb0 f0 = m_cb0;
    const CbI fi = m_cbI;
    const CbD fd = m_cbD;
    const CbP fp = m_cbP;
    if (f0)
        (obj->*f0)();
    // The value is read again for each callback, so a later one sees what an earlier one changed.
    // The fraction is cut off towards zero: 2.9 arrives as 2 and -2.9 as -2.
    if (fi)
        (obj->*fi)(Clamp<int>(std::trunc(GetVal())));
    if (fd)
        (obj->*fd)(GetVal());
    if (fp)
        (obj->*fp)(Read<void*>());
}
