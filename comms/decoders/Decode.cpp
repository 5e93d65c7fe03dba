// The base decoder and encoder, the sentence text helpers and the binary attitude datagram window.
#include "comms/decoders/Decode.h"

#include "platform/sys/Locale.h"
#include "platform/sys/Utf.h"

#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <type_traits>

ORU_IMPLEMENT_DYNCREATE(CDecode, CObject)
ORU_IMPLEMENT_DYNCREATE(CEncode, CObject)

int CDecode::Decode(double, std::string&, int)
{
    return DECODE_REJECTED;
}

int CDecode::Frame(double, unsigned char, std::string&, double&)
{
    return 0;
}

void CDecode::Settings(CESetObj&) {}
void CDecode::Enable(int) {}
void CDecode::OnTrigger(double, double) {}

int CEncode::Prepare(double, char*, std::list<std::string>&, int)
{
    return 0;
}

int CEncode::Encode(double, char*, std::list<std::string>&, int)
{
    return 0;
}

int CEncode::Finish(double, char*, std::list<std::string>&, int)
{
    return 0;
}

void CEncode::Settings(CESetObj&) {}
void CEncode::Enable(int) {}

namespace CommsText {

bool StartsWith(const std::string& msg, const char* prefix)
{
    return msg.compare(0, std::strlen(prefix), prefix) == 0;
}

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

size_t SkipBlanks(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && Sys::IsBlank(text[i]))
        ++i;
    return i;
}

// The rare forms (hex, inf, nan, a number out of range) go to sscanf in the "C" locale, which reads
// them by the C standard's rules, so no second reader of them lives here. A view carries no terminating
// NUL for sscanf to stop at: the copy ends where the view does, so the library never reads past it.
template <class T> size_t ReadRealByLibrary(std::string_view text, T& v)
{
    const std::string copy(text);
    int used = 0;
    T out{};
    Sys::CCLocaleScope c;
    int n = 0;
    if constexpr (std::is_same_v<T, float>)
        n = std::sscanf(copy.c_str(), "%f%n", &out, &used);
    else
        n = std::sscanf(copy.c_str(), "%lf%n", &out, &used);
    if (n != 1)
        return 0;
    v = out;
    return size_t(used);
}

// The limits of the exact short way for a type: a whole number of digits the type holds exactly and a
// power of ten it holds exactly, so their quotient is one correctly rounded division. Any number of up
// to kPlainDigits digits is held exactly (10^15 < 2^53, 10^7 < 2^24), so a field that short needs no
// look at its value.
template <class T> struct SExact;
template <> struct SExact<double> {
    static constexpr uint64_t kMaxDigits = uint64_t(1) << 53;
    static constexpr size_t kPlainDigits = 15;
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
};
template <> struct SExact<float> {
    static constexpr uint64_t kMaxDigits = uint64_t(1) << 24;
    static constexpr size_t kPlainDigits = 7;
    static constexpr float kPowers[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
};

// The field nearly every instrument sends: an optional sign, then digits with at most one point among
// them, few enough that the type holds them exactly, and no exponent or hex mark after them. It is read
// here, inlined into the field readers, to the value and length the full reader gives; 0 for any other
// text (blanks, more digits, an exponent, a word), which the full reader takes.
template <class T> size_t ReadPlainDecimal(std::string_view text, T& v)
{
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const bool negative = begin != end && *begin == '-';
    const char* const first = begin + (begin != end && (*begin == '-' || *begin == '+'));
    const char* dot = nullptr;
    const char* p = first;
    uint64_t whole = 0;
    for (; p != end; ++p) {
        const unsigned digit = unsigned(uint8_t(*p)) - '0';
        if (digit <= 9)
            whole = whole * 10 + digit;
        else if (*p == '.' && !dot)
            dot = p;
        else
            break;
    }
    const size_t digits = size_t(p - first) - (dot ? 1 : 0);
    if (digits == 0 || digits > SExact<T>::kPlainDigits)
        return 0;
    // 'E' and 'X' of either case: their lower-case bit set, no other character reads as them.
    const char next = p != end ? char(*p | 0x20) : '\0';
    if (next == 'e' || next == 'x')
        return 0;
    const T magnitude = T(whole) / SExact<T>::kPowers[dot ? p - dot - 1 : 0];
    v = negative ? -magnitude : magnitude;
    return size_t(p - begin);
}

template <class T> [[gnu::noinline]] size_t ReadRealFull(std::string_view text, T& v)
{
    const size_t start = SkipBlanks(text);
    size_t p = start;
    const bool negative = p < text.size() && text[p] == '-';
    if (p < text.size() && (text[p] == '+' || text[p] == '-'))
        ++p;
    const size_t mantissa = p;
    size_t digits = 0, decimals = 0;
    uint64_t whole = 0; // the digits as one number, good while there are at most 19
    bool dot = false;
    for (; p < text.size(); ++p) {
        if (IsDigit(text[p])) {
            ++digits;
            whole = whole * 10 + uint64_t(text[p] - '0');
            decimals += dot;
        } else if (text[p] == '.' && !dot) {
            dot = true;
        } else {
            break;
        }
    }
    const char next = p < text.size() ? text[p] : '\0';
    // A sensor's number (a few digits, a point, no exponent) is its digits over a power of ten.
    if (digits != 0 && digits <= 19 && whole <= SExact<T>::kMaxDigits && decimals < std::size(SExact<T>::kPowers) &&
        next != 'e' && next != 'E' && next != 'x' && next != 'X') {
        const T magnitude = T(whole) / SExact<T>::kPowers[decimals];
        v = negative ? -magnitude : magnitude;
        return p;
    }
    if (digits == 0) {
        const bool word = p == mantissa && (next == 'i' || next == 'I' || next == 'n' || next == 'N');
        return word ? ReadRealByLibrary(text, v) : 0;
    }
    if (next == 'x' || next == 'X')
        return ReadRealByLibrary(text, v);
    // An exponent without digits is used up but adds nothing: the library cannot give back what it read.
    size_t numberEnd = p, used = p;
    if (next == 'e' || next == 'E') {
        size_t q = p + 1;
        if (q < text.size() && (text[q] == '+' || text[q] == '-'))
            ++q;
        if (q < text.size() && IsDigit(text[q])) {
            while (q < text.size() && IsDigit(text[q]))
                ++q;
            numberEnd = q;
        }
        used = q;
    }
    // from_chars takes no '+'.
    const size_t first = text[start] == '+' ? start + 1 : start;
    T out{};
    const auto r = std::from_chars(text.data() + first, text.data() + numberEnd, out, std::chars_format::general);
    if (r.ec != std::errc() || r.ptr != text.data() + numberEnd)
        return ReadRealByLibrary(text, v);
    v = out;
    return used;
}

template <class T> size_t ReadReal(std::string_view text, T& v)
{
    if (const size_t used = ReadPlainDecimal(text, v))
        return used;
    return ReadRealFull(text, v);
}

} // namespace

bool FieldAt(const std::string& msg, size_t first, size_t last, double& v)
{
    if (last < first || last >= msg.size())
        return false;
    // Longer spans were never read: the field's copy had 31 places.
    const size_t n = last - first + 1;
    if (n >= 32)
        return false;
    return ReadReal(std::string_view(msg.data() + first, n), v) != 0;
}

size_t ReadDouble(std::string_view text, double& v)
{
    return ReadReal(text, v);
}

size_t ReadFloat(std::string_view text, float& v)
{
    return ReadReal(text, v);
}

namespace {

// The C library's "%d", "%u" and "%x": blanks, a sign, for base 16 an optional "0x", then digits,
// read as strtol (signed) or strtoul would: stopped at the type's limits, then cut to 32 bits.
size_t ReadWhole(std::string_view text, int base, bool isSigned, size_t width, unsigned long& out)
{
    const size_t start = SkipBlanks(text);
    const size_t end = width && start + width < text.size() ? start + width : text.size();
    size_t p = start;
    bool negative = false;
    if (p < end && (text[p] == '+' || text[p] == '-'))
        negative = text[p++] == '-';
    const auto digit = [base](char c) { return base == 16 ? Sys::HexDigit(c) : IsDigit(c) ? c - '0' : -1; };
    if (base == 16 && p + 1 < end && text[p] == '0' && (text[p + 1] == 'x' || text[p + 1] == 'X')) {
        // "0x" with no digit after it is still used up: the library has read it.
        if (p + 2 >= end || digit(text[p + 2]) < 0) {
            out = 0;
            return p + 2;
        }
        p += 2;
    }
    const size_t first = p;
    const unsigned long limit = !isSigned  ? ULONG_MAX
                                : negative ? 0UL - (unsigned long)LONG_MIN
                                           : (unsigned long)LONG_MAX;
    unsigned long magnitude = 0;
    bool over = false;
    for (int d; p < end && (d = digit(text[p])) >= 0; ++p) {
        if (magnitude > (limit - unsigned(d)) / unsigned(base))
            over = true;
        else
            magnitude = magnitude * unsigned(base) + unsigned(d);
    }
    if (p == first)
        return 0;
    if (over)
        out = isSigned && negative ? (unsigned long)LONG_MIN : isSigned ? (unsigned long)LONG_MAX : ULONG_MAX;
    else
        out = negative ? 0UL - magnitude : magnitude;
    return p;
}

} // namespace

size_t ReadInt(std::string_view text, int& v, size_t width)
{
    unsigned long out = 0;
    const size_t used = ReadWhole(text, 10, true, width, out);
    if (used)
        v = int(long(out));
    return used;
}

size_t ReadUnsigned(std::string_view text, unsigned& v)
{
    unsigned long out = 0;
    const size_t used = ReadWhole(text, 10, false, 0, out);
    if (used)
        v = unsigned(out);
    return used;
}

size_t ReadHex(std::string_view text, unsigned& v)
{
    unsigned long out = 0;
    const size_t used = ReadWhole(text, 16, false, 0, out);
    if (used)
        v = unsigned(out);
    return used;
}

CScan::CScan(const std::string& msg, size_t pos) : m_pos(pos)
{
    if (pos > msg.size()) {
        m_ok = false;
        return;
    }
    m_text = std::string_view(msg.c_str(), pos + std::strlen(msg.c_str() + pos));
}

CScan& CScan::Blanks()
{
    if (m_ok)
        m_pos += SkipBlanks(Rest());
    return *this;
}

CScan& CScan::Double(double& v)
{
    return m_ok ? Converted(ReadReal(Rest(), v)) : *this;
}

CScan& CScan::Float(float& v)
{
    return m_ok ? Converted(ReadReal(Rest(), v)) : *this;
}

CScan& CScan::Int(int& v, size_t width)
{
    return m_ok ? Converted(ReadInt(Rest(), v, width)) : *this;
}

CScan& CScan::Unsigned(unsigned& v)
{
    return m_ok ? Converted(ReadUnsigned(Rest(), v)) : *this;
}

CScan& CScan::Hex(unsigned& v)
{
    return m_ok ? Converted(ReadHex(Rest(), v)) : *this;
}

CScan& CScan::Word(size_t max, std::string* out)
{
    if (!m_ok)
        return *this;
    const std::string_view rest = Rest();
    const size_t first = SkipBlanks(rest);
    size_t p = first;
    while (p < rest.size() && p - first < max && !Sys::IsBlank(rest[p]))
        ++p;
    if (p == first) {
        m_ok = false;
        return *this;
    }
    if (out)
        out->assign(rest.substr(first, p - first));
    return Converted(p);
}

namespace {

uint8_t XorOf(const std::string& msg, size_t first, size_t end)
{
    return XorBytes(msg.data() + first, end - first);
}

} // namespace

uint8_t NmeaXor(const std::string& msg)
{
    size_t first = 0;
    while (first < msg.size() && msg[first] == '$')
        ++first;
    size_t end = msg.rfind('*');
    if (end == std::string::npos || end < first)
        end = msg.size();
    return XorOf(msg, first, end);
}

std::string WithChecksum(const std::string& body, EHexCase hex, const char* mark)
{
    const unsigned sum = body.empty() ? 0u : NmeaXor(body.substr(1));
    char tail[5];
    std::snprintf(tail, sizeof tail, hex == EHexCase::kUpper ? "%02X\r\n" : "%02x\r\n", sum);
    return body + mark + tail;
}

bool StatedChecksumIs(std::string_view msg, size_t star, uint8_t sum)
{
    // A line cut inside its checksum, or a digit damaged into another character, is no match.
    if (star + 2 >= msg.size())
        return false;
    const int high = Sys::HexDigit(msg[star + 1]), low = Sys::HexDigit(msg[star + 2]);
    return high >= 0 && low >= 0 && uint8_t(high * 16 + low) == sum;
}

bool ChecksumHolds(const std::string& msg)
{
    if (msg.empty() || (msg[0] != '$' && msg[0] != '!'))
        return true;
    const size_t star = msg.rfind('*');
    // A line cut before its checksum, or one whose '*' was damaged, has none to hold.
    if (star == std::string::npos)
        return false;
    return StatedChecksumIs(msg, star, XorOf(msg, 1, star));
}

size_t SentenceStart(std::string_view msg)
{
    // A sentence's mark is mostly its first byte, so the whole line is searched back: memrchr does that a
    // block at a time, where find_last_of calls memchr a byte. The '!' is looked for only after the last '$'.
    if (msg.empty())
        return std::string_view::npos;
    const char* const p = msg.data();
    const auto* dollar = static_cast<const char*>(memrchr(p, '$', msg.size()));
    const size_t after = dollar ? size_t(dollar - p) + 1 : 0;
    const auto* bang = static_cast<const char*>(memrchr(p + after, '!', msg.size() - after));
    if (bang)
        return size_t(bang - p);
    return dollar ? size_t(dollar - p) : std::string_view::npos;
}

bool ChecksumField(const std::string& field, uint8_t& sum)
{
    size_t first = 0;
    while (first < field.size() && (field[first] == '*' || field[first] == '$'))
        ++first;
    char hex[4] = {};
    for (size_t i = 0; i < 3 && first + i < field.size(); ++i)
        hex[i] = field[first + i];
    unsigned v = 0;
    if (ReadHex(std::string_view(hex), v) == 0)
        return false;
    sum = uint8_t(v & 0xFF);
    return true;
}

std::string ToUtf8(const std::string& bytes)
{
    return Sys::Latin1ToUtf8(bytes);
}

namespace {

// Whether no byte has its top bit set, eight bytes at a time. A line's last bytes short of a word are
// read in its last eight, again, rather than one at a time: most lines are only a few words long.
bool IsAscii(const std::string& bytes)
{
    const char* p = bytes.data();
    const size_t n = bytes.size();
    uint64_t high = 0;
    if (n < 8) {
        for (size_t i = 0; i < n; ++i)
            high |= uint8_t(p[i]);
    } else {
        uint64_t word;
        for (size_t i = 0; i + 8 <= n; i += 8) {
            std::memcpy(&word, p + i, sizeof word);
            high |= word;
        }
        std::memcpy(&word, p + n - 8, sizeof word);
        high |= word;
    }
    return (high & 0x8080808080808080ULL) == 0;
}

} // namespace

void AssignUtf8(std::string& out, const std::string& bytes)
{
    // A port's messages are mostly of a length: one of eight bytes or more that fits where the last one
    // stood is copied a word at a time and looked at for a top bit in the same pass, rather than looked
    // at and then copied. Its last bytes short of a word go with its last eight, again.
    const char* const p = bytes.data();
    const size_t n = bytes.size();
    if (n >= 8 && n <= out.size()) {
        char* const d = out.data();
        uint64_t high = 0, word;
        for (size_t i = 0; i + 8 <= n; i += 8) {
            std::memcpy(&word, p + i, sizeof word);
            high |= word;
            std::memcpy(d + i, &word, sizeof word);
        }
        std::memcpy(&word, p + n - 8, sizeof word);
        high |= word;
        std::memcpy(d + n - 8, &word, sizeof word);
        if ((high & 0x8080808080808080ULL) == 0) {
            out.resize(n);
            return;
        }
    }
    // Instruments send ASCII nearly always: then the text is the bytes.
    if (IsAscii(bytes)) {
        AssignBytes(out, bytes.data(), bytes.size());
        return;
    }
    out.clear();
    for (char c : bytes) {
        const auto b = uint8_t(c);
        if (b < 0x80) {
            out += c;
        } else {
            out += char(0xC0 | (b >> 6));
            out += char(0x80 | (b & 0x3F));
        }
    }
}

} // namespace CommsText

void CDatagramWindow::Store(double t, uint8_t b)
{
    m_bytes[m_count] = b;
    m_times[m_count] = t;
    if (++m_count >= kWindow)
        m_count = 0;
}

int CDatagramWindow::Found(std::string& msg, double& msgTime)
{
    // Two header bytes, then roll, pitch and heave (signed) and heading (unsigned), little-endian.
    enum { HEADER1, HEADER2, ROLL, PITCH = ROLL + 2, HEAVE = PITCH + 2, HEADING = HEAVE + 2 };
    const uint8_t* d = m_bytes + m_count - kLength;
    const auto u16 = [](const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); };
    const int roll = int16_t(u16(d + ROLL));
    const int pitch = int16_t(u16(d + PITCH));
    const int heave = int16_t(u16(d + HEAVE));
    const unsigned heading = u16(d + HEADING);
    m_last = {roll, pitch, heave, heading};
    // The text is what the port shows; to_chars writes what "%d" would.
    char* const text = m_text;
    char* end = text + sizeof m_text;
    char* p = std::to_chars(text, end, roll).ptr;
    *p++ = ',';
    p = std::to_chars(p, end, pitch).ptr;
    *p++ = ',';
    p = std::to_chars(p, end, heave).ptr;
    *p++ = ',';
    p = std::to_chars(p, end, heading).ptr;
    m_textLength = size_t(p - text);
    CommsText::AssignBytes(msg, text, m_textLength);
    msgTime = m_times[m_count - kLength];
    m_count = 0;
    return 1;
}
