// CDecode and CEncode (the bases of every sentence decoder and target encoder), what a decoder asks of its port, and the helpers decoders share.
#pragma once

#include "platform/sys/RuntimeClass.h"
#include "platform/sys/Sync.h"
#include "task/framework/TaskOutbox.h"

#include <cstdint>
#include <cstring>
#include <list>
#include <optional>
#include <string>
#include <string_view>

class CDatagramWindow;
class CESetObj;
class CPort;
class CSnsrInf;
class CTm80;

// Bytes handed between ports and comms windows for output; not terminated.
struct TX_MSG {
    char* data = nullptr;
    int32_t count = 0;
};

// A calendar time in UTC, the form a ZDA sentence hands to the window that sets the PC clock.
struct CUtcTime {
    uint16_t year = 0;
    uint16_t month = 0;
    uint16_t dayOfWeek = 0;
    uint16_t day = 0;
    uint16_t hour = 0;
    uint16_t minute = 0;
    uint16_t second = 0;
    uint16_t milliseconds = 0;
};

// What a port asks of the window that owns it (the comms windows implement it).
class CPortOwner {
public:
    virtual ~CPortOwner() = default;
    virtual void SendData(unsigned port, char* text) = 0;
    virtual void SendData(unsigned port, TX_MSG* msg) = 0;
    virtual void SendBaud(unsigned port) = 0;
    // A ZDA sentence marked a whole second: the owner may set the PC clock from it.
    virtual void ProcessZDA(CTm80& time, const CUtcTime& utc) = 0;
    // The port's decoder was replaced.
    virtual void PortUpdated(CPort& port) = 0;
};

// What a decoder asks of the port that feeds it (CPort answers): bytes out on the line, and the
// whole seconds of a ZDA sentence for the window that owns the port.
class CDecoderPort {
public:
    virtual ~CDecoderPort() = default;
    virtual void SendData(TX_MSG* msg) = 0;
    // A ZDA sentence marked a whole second: the port's owner may set the PC clock from it.
    virtual void ProcessZDA(CTm80& time, const CUtcTime& utc) = 0;
};

// Decode results: the port turns them into its lamp.
enum {
    DECODE_IGNORED = -1, // not for this decoder: the lamp keeps its value
    DECODE_REJECTED = 0,
    DECODE_SET = 1, // a set is complete; k >= 2: part k of a set was taken
};

class CDecode : public CObject {
    ORU_DECLARE_DYNCREATE(CDecode)

public:
    CDecode() = default;
    ~CDecode() override = default;

    // msg holds the received 8-bit bytes (no terminator; a trailing CR may remain). Decoders may
    // rewrite it: it is the port's last message, which the comms window shows.
    virtual int Decode(double t, std::string& msg, int bank);
    // Binary framing of one byte; non-zero when msg and msgTime hold a complete message. msg is written
    // only then.
    virtual int Frame(double t, unsigned char b, std::string& msg, double& msgTime);
    virtual void Settings(CESetObj& obj);
    virtual void Reserved() {}
    virtual void Enable(int on);
    virtual void OnTrigger(double t, double dt);

    std::string m_desc;
    std::string m_field;
    std::string m_spare;
    int m_expMask = 1;
    int m_rxMask = 1;
    int m_index = 0;                // 1-based registry index, 0 for the plain decoder
    CDecoderPort* m_port = nullptr; // the port that made this decoder
    // The window of a decoder whose Frame is no more than a push into it: the port pushes a binary
    // port's bytes straight in, without a virtual call a byte. Null for every other decoder.
    CDatagramWindow* m_datagrams = nullptr;
    // The last message refused was refused for a value out of its range: set by the sentence tables,
    // taken by the port when it says why the message was refused.
    bool m_outOfRange = false;
};

class CEncode : public CObject {
    ORU_DECLARE_DYNCREATE(CEncode)

public:
    CEncode() = default;
    ~CEncode() override = default;

    virtual int Prepare(double t, char* buf, std::list<std::string>& texts, int n);
    virtual int Encode(double t, char* buf, std::list<std::string>& texts, int n);
    virtual int Finish(double t, char* buf, std::list<std::string>& texts, int n);
    virtual void Settings(CESetObj& obj);
    virtual void Reserved() {}
    virtual void Enable(int on);

    std::string m_name;
    // The sonar task's output this encoder's ports send; none for an encoder that carries none.
    std::optional<ETaskOutput> m_taskOutput;
    std::string m_text2;
    std::string m_text3;
    int m_expMask = 1;
    int m_rxMask = 1;
    int m_index = 0;
    std::list<std::string> m_spareList;
};

namespace CommsText {

// Reads bytes [first, last] of msg as one number ("%lf"); false when out of range or not a number.
bool FieldAt(const std::string& msg, size_t first, size_t last, double& v);
bool StartsWith(const std::string& msg, const char* prefix);

// One number read as sscanf reads it, in the "C" rules whatever the locale: blanks skipped, then
// the longest prefix the conversion takes ("+1.", ".5", "1e" as 1 with the 'e' used up, hex and
// inf/nan forms as well). The characters used, blanks included; 0 when no number is there.
size_t ReadDouble(std::string_view text, double& v);             // "%lf"
size_t ReadFloat(std::string_view text, float& v);               // "%f": rounded once, straight to float
size_t ReadInt(std::string_view text, int& v, size_t width = 0); // "%d", "%2d"
size_t ReadUnsigned(std::string_view text, unsigned& v);         // "%u"
size_t ReadHex(std::string_view text, unsigned& v);              // "%x"

// A message read from left to right the way sscanf reads its format, without a format string:
// each step matches or converts at the cursor, and the first step that fails stops the rest.
// Count() is what sscanf would have returned (conversions made), so readers keep their old tests.
// The text ends at the first NUL from where the reading starts, as sscanf's did.
class CScan {
public:
    explicit CScan(const std::string& msg, size_t pos = 0);

    // The steps that match characters are inline: a reader makes a dozen of them a sentence, each a
    // compare or two once its literal is known.
    // Literal characters ("," "$HEHDT,").
    CScan& Lit(std::string_view text)
    {
        if (m_ok && Rest().starts_with(text))
            m_pos += text.size();
        else
            m_ok = false;
        return *this;
    }
    CScan& Blanks(); // a blank in a format: any run of blanks, none included
    CScan& Double(double& v);
    CScan& Float(float& v);
    CScan& Int(int& v, size_t width = 0);
    CScan& Unsigned(unsigned& v);
    CScan& Hex(unsigned& v);
    // "%c": the next character, whatever it is.
    CScan& Char(char& c)
    {
        if (!m_ok)
            return *this;
        if (m_pos < m_text.size())
            c = m_text[m_pos];
        return Converted(m_pos < m_text.size() ? 1 : 0);
    }
    // "%*c": no conversion counted.
    CScan& SkipChar()
    {
        if (m_ok && m_pos < m_text.size())
            ++m_pos;
        else
            m_ok = false;
        return *this;
    }
    // "%Ns": blanks skipped, then up to max characters up to the next blank, at least one; out
    // receives them when given.
    CScan& Word(size_t max, std::string* out = nullptr);

    int Count() const { return m_count; }
    bool Ok() const { return m_ok; }
    // Where the cursor stands ("%n"), from the start of the message.
    size_t Pos() const { return m_pos; }

private:
    std::string_view Rest() const { return m_text.substr(m_pos); }
    CScan& Converted(size_t used)
    {
        if (used == 0) {
            m_ok = false;
        } else {
            m_pos += used;
            ++m_count;
        }
        return *this;
    }

    std::string_view m_text;
    size_t m_pos;
    int m_count = 0;
    bool m_ok = true;
};

// The XOR of n bytes, eight at a time.
inline uint8_t XorBytes(const char* p, size_t n)
{
    uint64_t words = 0;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        std::memcpy(&word, p + i, sizeof word);
        words ^= word;
    }
    words ^= words >> 32;
    words ^= words >> 16;
    words ^= words >> 8;
    auto x = uint8_t(words);
    for (; i < n; ++i)
        x ^= uint8_t(p[i]);
    return x;
}
// text := the n bytes at p, which never lie in text itself. A port's messages are mostly of a length: one
// that fits where the last one stood is a copy and a new end, inline, where assign first asks whether the
// bytes overlap its own and how to make room, out of line in a build at -O2.
inline void AssignBytes(std::string& text, const char* p, size_t n)
{
    if (n <= text.size()) [[likely]] {
        std::memcpy(text.data(), p, n);
        text.resize(n);
        return;
    }
    text.assign(p, n);
}
// The XOR of the bytes after any leading '$' and before the last '*' (the whole rest without one).
uint8_t NmeaXor(const std::string& msg);
// The case of the checksum's hex digits: each receiver of ours reads both, but the bytes sent stay as
// each sentence has always had them.
enum class EHexCase { kUpper, kLower };
// A sentence ready to send: the body (its start mark, "$" or another, first), the mark that opens the
// checksum ("*" in NMEA), the two hex digits of the NmeaXor of the body after its start mark, CR LF.
std::string WithChecksum(const std::string& body, EHexCase hex, const char* mark = "*");
// Whether the two hex digits after msg[star] read sum; missing or damaged digits are no match.
bool StatedChecksumIs(std::string_view msg, size_t star, uint8_t sum);
// False for a "$" or "!" sentence whose checksum is wrong or missing: the two hex digits after its
// last '*' (missing digits count as wrong) against the XOR of the bytes between the start mark and
// that '*'. A line that is no sentence has nothing to check. Text after the digits is not read.
bool ChecksumHolds(const std::string& msg);
// Where a line's sentence starts: at its last '$' or '!', neither of which stands inside a sentence, so
// one after junk on its line (noise, the tail of a sentence cut short) is found as NMEA readers find
// it; npos for a line with neither.
size_t SentenceStart(std::string_view msg);
// The 8-bit value of a checksum field: leading '*' and '$' removed, up to three hex digits read.
bool ChecksumField(const std::string& field, uint8_t& sum);
// The sentence text for records, consoles and controls: received bytes are Latin-1.
std::string ToUtf8(const std::string& bytes);
// The same into an existing string, reusing its storage.
void AssignUtf8(std::string& out, const std::string& bytes);

} // namespace CommsText

// The 10-byte attitude datagram (two 0x90 header bytes, roll, pitch, heave as signed 16-bit, heading
// as unsigned 16-bit, little-endian) found in a rolling window of 32 bytes. Losing step costs at
// most one window.
class CDatagramWindow {
public:
    static constexpr int kWindow = 32;
    static constexpr int kLength = 10;
    static constexpr uint8_t kHeader = 0x90;

    // The values of the last datagram found.
    struct SValues {
        int roll, pitch, heave;
        unsigned heading;
    };

    // Adds a byte; 1 with msg "roll,pitch,heave,heading" and msgTime the first header byte's time.
    int Push(double t, uint8_t b, std::string& msg, double& msgTime) { return Take(t, b) ? Found(msg, msgTime) : 0; }
    // Push in two steps: adds a byte and says whether a datagram ends with it, then reads that
    // datagram. Most bytes end none: a store and two looks, inlined into the framing, and the
    // datagram's reading out of line.
    bool Take(double t, uint8_t b)
    {
        const int count = m_count;
        m_bytes[count] = b;
        m_times[count] = t;
        if (count + 1 >= kWindow) {
            m_count = 0;
            return false;
        }
        m_count = count + 1;
        if (count + 1 < kLength)
            return false;
        const uint8_t* d = m_bytes + count + 1 - kLength;
        return d[0] == kHeader && d[1] == kHeader;
    }
    // The datagram ending at the byte Take took last, when it said one ends there: its values, its text
    // and its time. 1, as Push gives.
    [[gnu::noinline]] int Found(std::string& msg, double& msgTime);
    // The datagram Push last found; the text it wrote holds the same numbers.
    const SValues& Last() const { return m_last; }
    std::string_view LastText() const { return std::string_view(m_text, m_textLength); }
    // Adds a byte without looking for a datagram (a port that only watches flow bytes).
    void Store(double t, uint8_t b);

private:
    uint8_t m_bytes[kWindow] = {};
    double m_times[kWindow] = {};
    int m_count = 0;
    SValues m_last{};
    char m_text[48] = {};
    size_t m_textLength = 0;
};
