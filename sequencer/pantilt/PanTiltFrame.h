// The 12-byte ASCII frame both pan-and-tilt protocols speak, its angle counts, and opening a unit's COM port.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class CMutex;
class CSerial;

namespace PanTilt {

// Field positions of a frame; the same in both directions.
enum FrameField : int {
    kFieldAddress = 0,  // '#' pan, '$' tilt, '!' every axis
    kFieldMark = 1,     // always 'A'
    kFieldCommand = 2,  // three letters
    kFieldArgument = 5, // four characters, "%04d" for numbers
    kFieldAccess = 9,   // 'W' for commands, 'R' for the position request
    kFieldCr = 10,
    kFieldLf = 11,
    kFrameLength = 12,
};
constexpr int kCommandLength = 3;
constexpr int kArgumentLength = 4;
// Bytes 0 to 4 name a command: a reply carries the same as the frame it answers.
constexpr int kKeyLength = kFieldArgument;

constexpr char kPanAddress = '#';
constexpr char kTiltAddress = '$';
constexpr char kAllAddress = '!';
constexpr char kFrameMark = 'A';
constexpr char kWriteAccess = 'W';
constexpr char kReadAccess = 'R';

// Target angles: one count is 0.0879 degrees, and 5000 counts is 0 degrees.
constexpr double kDegPerCount = 0.0879;
constexpr int kZeroCount = 5000;

using Frame = std::array<uint8_t, kFrameLength>;

inline bool IsAddress(uint8_t b)
{
    return b == kPanAddress || b == kTiltAddress || b == kAllAddress;
}

// trunc(degrees / 0.0879 + 5000), toward zero.
int AngleToCount(double degrees);
double CountToAngle(int count);

// A frame with the first three characters of command and the first four of argument (blank-filled
// when shorter).
Frame MakeFrame(char address, const std::string& command, const std::string& argument, char access = kWriteAccess);
std::string FrameText(const Frame& f);
std::string FrameCommand(const uint8_t* frame);
std::string FrameArgument(const uint8_t* frame);
// The argument read as a decimal integer: leading blanks and a sign accepted, reading stops at the
// first other character; no digits give 0.
int FrameNumber(const uint8_t* frame);
// The same reading of an argument's text.
int ArgumentNumber(const std::string& argument);

// Cuts a unit's byte stream into whole frames. A line feed ends a frame when the bytes since the last
// address character before it are exactly a frame; anything else up to the line feed is dropped. A
// line without a line feed wraps within the buffer, so no amount of noise grows it.
class ReplyFramer {
public:
    static constexpr int kBufferSize = 100;

    ReplyFramer() { Clear(); }
    // True when byte ended a whole frame, which is then in frame.
    bool Add(uint8_t byte, Frame& frame);

private:
    void Clear();

    uint8_t m_buffer[kBufferSize];
    int m_index = 0;
};

// Closes the port and opens COM n (through the COM table) for a unit: 9600 baud, 8 data bits, no
// parity, one stop bit, reads that return what has arrived, no handshake. Opened for timed waits,
// so readers block on the line with a time-out instead of spinning. False when any step failed
// (the port is closed again then).
bool OpenUnitPort(CSerial& port, int n);

// What a unit's writers and its reader know of its line between them: since when a frame sent has had
// no byte back, so the reader tells a unit that went quiet from one nobody asked; and the line's state
// as the reader last found it, for the lamp of whoever shows the unit. Any thread.
class LineWatch {
public:
    enum State : int { kAnswering = 0, kQuiet = 1, kLost = 2 };

    // A frame went out to the unit at now (monotonic seconds).
    void Sent(double now)
    {
        double none = 0.0;
        m_unansweredSince.compare_exchange_strong(none, now);
    }
    // Bytes came from the unit.
    void Heard() { m_unansweredSince.store(0.0); }
    // Seconds the unit has left a frame unanswered at now; 0 while it answers.
    double Unanswered(double now) const
    {
        const double since = m_unansweredSince.load();
        return since == 0.0 || now < since ? 0.0 : now - since;
    }
    State Get() const { return State(m_state.load()); }
    void Set(State s) { m_state.store(s); }

private:
    std::atomic<double> m_unansweredSince{0.0};
    std::atomic<int> m_state{kAnswering};
};

// A unit's line as its reader thread keeps it.
struct UnitLine {
    CSerial& port;
    CMutex& portMx;     // held by whoever writes to the port; a reopen takes it too
    int portNum;        // the COM number the port was opened on
    uint32_t alarmCode; // the unit's alarm line
    const char* unit;   // the unit's name as the alarm says it
    LineWatch& watch;   // stamped by the unit's writers; the reader keeps its state
};
// How long a reader waits for bytes before it looks at its run flag again, and how often a line that
// hung up is opened again (as the PC serial ports do).
constexpr uint32_t kReadWakeMs = 50;
constexpr uint32_t kReopenMs = 2000;
// A unit that has left a frame unanswered this long has gone quiet: a live one answers within
// milliseconds, and both kinds of unit are asked for their position several times a second.
constexpr double kQuietSeconds = 3.0;
// Reads the line while run holds, handing every read's bytes to take (block bytes at most at a time).
// When the line hangs up or fails (an adapter pulled, the device gone) the reader says so once, lets
// the port go and opens it again every kReopenMs until it is back, which is said too; it never spins.
// A unit that goes quiet on a line that stays open (its power or its cable beyond the adapter) is said
// once too, and its first bytes again say it is back.
void ReadUnitLine(const UnitLine& line, const std::atomic<bool>& run, uint32_t block,
                  const std::function<void(const uint8_t*, uint32_t)>& take);

// The COM numbers whose device exists (probed without opening it), current always among them;
// "Off"/"None" (0) is the caller's first entry.
constexpr int kMaxComPort = 128;
std::vector<int> ComPortNumbers(int current);

} // namespace PanTilt
