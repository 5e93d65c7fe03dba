// The base decoder and encoder, the sentence text helpers and the binary attitude datagram window.
#include "comms/decoders/Decode.h"

#include "platform/sys/Locale.h"
#include "platform/sys/Utf.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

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

int Scan(const std::string& msg, const char* fmt, ...)
{
    Sys::CCLocaleScope c;
    va_list ap;
    va_start(ap, fmt);
    const int n = vsscanf(msg.c_str(), fmt, ap);
    va_end(ap);
    return n;
}

int ScanAt(const std::string& msg, size_t pos, const char* fmt, ...)
{
    if (pos > msg.size()) return EOF;
    Sys::CCLocaleScope c;
    va_list ap;
    va_start(ap, fmt);
    const int n = vsscanf(msg.c_str() + pos, fmt, ap);
    va_end(ap);
    return n;
}

bool FieldAt(const std::string& msg, size_t first, size_t last, double& v)
{
    if (last < first || last >= msg.size()) return false;
    char field[32];
    const size_t n = last - first + 1;
    if (n >= sizeof field) return false;
    std::memcpy(field, msg.data() + first, n);
    field[n] = 0;
    Sys::CCLocaleScope c;
    return std::sscanf(field, "%lf", &v) == 1;
}

bool StartsWith(const std::string& msg, const char* prefix)
{
    return msg.compare(0, std::strlen(prefix), prefix) == 0;
}

namespace {

uint8_t XorOf(const std::string& msg, size_t first, size_t end)
{
    uint8_t x = 0;
    for (size_t i = first; i < end; ++i) x ^= uint8_t(msg[i]);
    return x;
}

} // namespace

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

uint8_t NmeaXor(const std::string& msg)
{
    size_t first = 0;
    while (first < msg.size() && msg[first] == '$') ++first;
    size_t end = msg.rfind('*');
    if (end == std::string::npos || end < first) end = msg.size();
    return XorOf(msg, first, end);
}

bool ChecksumHolds(const std::string& msg)
{
    if (msg.empty() || (msg[0] != '$' && msg[0] != '!')) return true;
    const size_t star = msg.rfind('*');
    if (star == std::string::npos) return true;
    // A line cut inside its checksum, or a digit damaged into another character, is no match.
    if (star + 2 >= msg.size()) return false;
    const int high = HexDigit(msg[star + 1]), low = HexDigit(msg[star + 2]);
    if (high < 0 || low < 0) return false;
    return uint8_t(high * 16 + low) == XorOf(msg, 1, star);
}

bool ChecksumField(const std::string& field, uint8_t& sum)
{
    size_t first = 0;
    while (first < field.size() && (field[first] == '*' || field[first] == '$')) ++first;
    char hex[4] = {};
    for (size_t i = 0; i < 3 && first + i < field.size(); ++i) hex[i] = field[first + i];
    unsigned v = 0;
    if (std::sscanf(hex, "%x", &v) != 1) return false;
    sum = uint8_t(v & 0xFF);
    return true;
}

std::string ToUtf8(const std::string& bytes)
{
    return Sys::Latin1ToUtf8(bytes);
}

void AssignUtf8(std::string& out, const std::string& bytes)
{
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
    if (++m_count >= kWindow) m_count = 0;
}

int CDatagramWindow::Push(double t, uint8_t b, std::string& msg, double& msgTime)
{
    m_bytes[m_count] = b;
    m_times[m_count] = t;
    if (++m_count >= kWindow) {
        m_count = 0;
        return 0;
    }
    if (m_count < kLength) return 0;
    // Two header bytes, then roll, pitch and heave (signed) and heading (unsigned), little-endian.
    enum { HEADER1, HEADER2, ROLL, PITCH = ROLL + 2, HEAVE = PITCH + 2, HEADING = HEAVE + 2 };
    const uint8_t* d = m_bytes + m_count - kLength;
    if (d[HEADER1] != kHeader || d[HEADER2] != kHeader) return 0;
    const auto u16 = [](const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); };
    const int roll = int16_t(u16(d + ROLL));
    const int pitch = int16_t(u16(d + PITCH));
    const int heave = int16_t(u16(d + HEAVE));
    const unsigned heading = u16(d + HEADING);
    char text[48];
    std::snprintf(text, sizeof text, "%d,%d,%d,%u", roll, pitch, heave, heading);
    msg = text;
    msgTime = m_times[m_count - kLength];
    m_count = 0;
    return 1;
}
