// The pan-and-tilt frame and its counts, and the unit port's line settings.
#include "sequencer/pantilt/PanTiltFrame.h"

#include "comms/ports/LineErrors.h"
#include "core/base/OruReport.h"
#include "platform/sys/Clock.h"
#include "platform/sys/SerialPort.h"
#include "platform/sys/Sync.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace PanTilt {

int AngleToCount(double degrees)
{
    return int(std::trunc(degrees / kDegPerCount + kZeroCount));
}

double CountToAngle(int count)
{
    return (count - kZeroCount) * kDegPerCount;
}

Frame MakeFrame(char address, const std::string& command, const std::string& argument, char access)
{
    Frame f;
    f.fill(' ');
    f[kFieldAddress] = uint8_t(address);
    f[kFieldMark] = uint8_t(kFrameMark);
    for (int i = 0; i < kCommandLength && i < int(command.size()); ++i)
        f[kFieldCommand + i] = uint8_t(command[size_t(i)]);
    for (int i = 0; i < kArgumentLength && i < int(argument.size()); ++i)
        f[kFieldArgument + i] = uint8_t(argument[size_t(i)]);
    f[kFieldAccess] = uint8_t(access);
    f[kFieldCr] = '\r';
    f[kFieldLf] = '\n';
    return f;
}

std::string FrameText(const Frame& f)
{
    return std::string(f.begin(), f.end());
}

std::string FrameCommand(const uint8_t* frame)
{
    return std::string(reinterpret_cast<const char*>(frame + kFieldCommand), kCommandLength);
}

std::string FrameArgument(const uint8_t* frame)
{
    return std::string(reinterpret_cast<const char*>(frame + kFieldArgument), kArgumentLength);
}

int FrameNumber(const uint8_t* frame)
{
    return ArgumentNumber(FrameArgument(frame));
}

int ArgumentNumber(const std::string& argument)
{
    int n = 0;
    std::sscanf(argument.c_str(), "%d", &n);
    return n;
}

void ReplyFramer::Clear()
{
    std::memset(m_buffer, ' ', sizeof m_buffer);
    m_index = 0;
}

bool ReplyFramer::Add(uint8_t byte, Frame& frame)
{
    m_buffer[m_index] = byte;
    if (byte != '\n') {
        m_index = (m_index + 1) % kBufferSize;
        return false;
    }
    int start = m_index;
    for (int i = m_index - 1; i >= 0; --i)
        if (IsAddress(m_buffer[i])) {
            start = i;
            break;
        }
    const bool whole = m_index - start == kFieldLf;
    if (whole)
        std::memcpy(frame.data(), m_buffer + start, kFrameLength);
    Clear();
    return whole;
}

bool OpenUnitPort(CSerial& port, int n)
{
    port.Close();
    if (n <= 0)
        return false;
    char name[20];
    std::snprintf(name, sizeof name, n < 10 ? "COM%d" : "\\\\.\\COM%d", n);
    const bool ok = port.Open(name, 0, 0, true) == CSerial::kSuccess &&
                    port.Configure(9600, 8, CSerial::kNoParity, CSerial::kOneStopBit) == CSerial::kSuccess &&
                    port.SetReadMode(CSerial::kReadNonBlocking) == CSerial::kSuccess &&
                    port.SetEventMask(CSerial::kEvRxChar) == CSerial::kSuccess;
    if (ok) {
        // A pseudo-terminal or an adapter without modem lines has no handshake to switch off.
        const uint32_t e = port.SetHandshake(CSerial::kHandshakeOff);
        if (e == CSerial::kSuccess || e == CSerial::kErrNotSupported)
            return true;
    }
    port.Close();
    return false;
}

namespace {

// Reads until the line has nothing more; the first error the reads met, kSuccess when none.
uint32_t ReadWaiting(CSerial& port, std::vector<uint8_t>& buf,
                     const std::function<void(const uint8_t*, uint32_t)>& take)
{
    for (;;) {
        uint32_t got = 0;
        const uint32_t e = port.Read(buf.data(), uint32_t(buf.size()), &got);
        if (got > 0)
            take(buf.data(), got);
        if (e != CSerial::kSuccess && e != CSerial::kErrTimeout)
            return e;
        if (got < buf.size())
            return CSerial::kSuccess;
    }
}

// Waits up to ms while run holds; false when the reader was stopped.
bool Pause(const std::atomic<bool>& run, uint32_t ms)
{
    for (uint32_t waited = 0; waited < ms && run.load(); waited += kReadWakeMs)
        Sys::SleepMs(kReadWakeMs);
    return run.load();
}

// A change of the unit's line, said on its alarm line (sounding for trouble, a note when it is over) and
// where a user level without the alarm console reads news: trouble stays there until it is read.
void SayLine(const UnitLine& line, bool trouble, const std::string& text)
{
    Oru::Alarm(line.alarmCode, trouble ? AlarmState::kSoundOnce : AlarmState::kNote, "%s", text.c_str());
    Oru::News(text, trouble ? Oru::NewsKind::kLasting : Oru::NewsKind::kInfo);
}

// The line failed under the reader: says so, lets it go and opens it again until it is back; false
// when the reader was stopped first.
bool Reopen(const UnitLine& line, const std::atomic<bool>& run, uint32_t error)
{
    // Said before the lamp shows it, so that an operator who sees the lamp change finds the words.
    SayLine(line, true,
            Oru::Format("%s: the line of COM%d (%s) was lost: %s. Opening it again every %u s", line.unit, line.portNum,
                        CSerial::PortPath(line.portNum).c_str(), LineErrorText(error).c_str(), kReopenMs / 1000));
    line.watch.Set(LineWatch::kLost);
    {
        CMutexLock lock(line.portMx);
        line.port.Close();
    }
    while (Pause(run, kReopenMs)) {
        CMutexLock lock(line.portMx);
        if (OpenUnitPort(line.port, line.portNum)) {
            // Whatever went unanswered while the line was away is no sign of a quiet unit.
            line.watch.Heard();
            // The alarm's line turns into a note: the loss stays readable, no longer sounding.
            SayLine(line, false, Oru::Format("%s: COM%d is back", line.unit, line.portNum));
            line.watch.Set(LineWatch::kAnswering);
            return true;
        }
    }
    return false;
}

// Whether the unit went quiet or spoke again since the reader last looked: each change is said once.
void WatchQuiet(const UnitLine& line, bool heard)
{
    const bool quiet = line.watch.Get() == LineWatch::kQuiet;
    if (heard && quiet) {
        SayLine(line, false, Oru::Format("%s: the unit on COM%d answers again", line.unit, line.portNum));
        line.watch.Set(LineWatch::kAnswering);
        return;
    }
    const double unanswered = line.watch.Unanswered(Sys::MonotonicSeconds());
    if (quiet || unanswered < kQuietSeconds)
        return;
    SayLine(line, true,
            Oru::Format("%s: the unit on COM%d has not answered for %.0f s: check that it is powered and that its "
                        "cable is in",
                        line.unit, line.portNum, unanswered));
    line.watch.Set(LineWatch::kQuiet);
}

} // namespace

void ReadUnitLine(const UnitLine& line, const std::atomic<bool>& run, uint32_t block,
                  const std::function<void(const uint8_t*, uint32_t)>& take)
{
    std::vector<uint8_t> buf(block);
    bool heard = false;
    const std::function<void(const uint8_t*, uint32_t)> taken = [&](const uint8_t* bytes, uint32_t n) {
        heard = true;
        line.watch.Heard();
        take(bytes, n);
    };
    while (run.load()) {
        heard = false;
        uint32_t e = line.port.WaitEvent(nullptr, kReadWakeMs);
        if (e == CSerial::kSuccess)
            e = ReadWaiting(line.port, buf, taken);
        if (e == CSerial::kSuccess || e == CSerial::kErrTimeout) {
            WatchQuiet(line, heard);
            continue;
        }
        if (!Reopen(line, run, e))
            return;
    }
}

std::vector<int> ComPortNumbers(int current)
{
    std::vector<int> out;
    for (int n = 1; n <= kMaxComPort; ++n)
        if (n == current || CSerial::PortExists(n))
            out.push_back(n);
    return out;
}

} // namespace PanTilt
