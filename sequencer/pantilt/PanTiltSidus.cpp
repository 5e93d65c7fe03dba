// The Sidus SS109HT driver: frames for each operation, the coalescing queue, its sender and the reply parser.
#include "sequencer/pantilt/PanTiltSidus.h"

#include "core/base/OruReport.h"
#include "platform/sys/Clock.h"
#include "platform/sys/SerialPort.h"
#include "sequencer/rx/Kel4ReportCodes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

using namespace PanTilt;

namespace {
constexpr const char* kCmdForward = "MMF";
constexpr const char* kCmdBackward = "MMB";
constexpr const char* kCmdStop = "MST";
constexpr const char* kCmdMove = "MML";
constexpr const char* kCmdAllStop = "GST";
constexpr const char* kCmdDriveCurrent = "MMC";
constexpr const char* kCmdSpeed = "MSP";
constexpr const char* kCmdBrakeOn = "MBS";
constexpr const char* kCmdBrakeOff = "MBR";
constexpr const char* kCmdBrakePower = "MBP";
constexpr const char* kCmdLimitBackward = "MLB";
constexpr const char* kCmdLimitForward = "MLF";
constexpr const char* kCmdPosition = "MRL";
constexpr const char* kNoValue = "0000";

constexpr double kMaxAngle = 360.0;
constexpr int kMinDriveCurrent = 10;
constexpr int kMaxDriveCurrent = 100;
constexpr double kSpeedScale = 0.3;
constexpr int kMinSpeed = 1;
constexpr int kMaxSpeed = 30;
constexpr int kMaxBrakePower = 100;
// Limits map -360 to +360 degrees onto 8190 counts that begin at kMinCount, so the top end is 905
// + 8190 = 9095, which is kMaxCount.
constexpr double kLimitSpan = 720.0;
constexpr int kLimitCounts = 8190;

// Compares address, mark and command only. The argument is left out, so a newer value replaces an
// older one in the queue and a reply matches whatever number it carries.
bool SameKey(const uint8_t* a, const uint8_t* b)
{
    return std::memcmp(a, b, kKeyLength) == 0;
}

bool IsStopCommand(const SidusCommand& c)
{
    const std::string cmd = FrameCommand(c.bytes.data());
    return cmd == kCmdStop || cmd == kCmdAllStop;
}
} // namespace

// Without a caller's lock the driver's own mutex stands in, so Write can lock m_portLock without
// testing it.
CPanTiltSidusSS109HT::CPanTiltSidusSS109HT(CSerial* port, CMutex* portLock, PanTilt::LineWatch* watch)
    : m_port(port), m_portLock(portLock ? portLock : &m_ownPortLock), m_watch(watch)
{}

CPanTiltSidusSS109HT::~CPanTiltSidusSS109HT()
{
    // The sender thread uses this object's queue, locks and event, so it has to be joined before
    // they are destroyed.
    Stop();
}

// Any axis other than kAxisTilt addresses pan.
char CPanTiltSidusSS109HT::AxisAddress(int axis)
{
    return axis == kAxisTilt ? kTiltAddress : kPanAddress;
}

// Truncates, then clamps, so angles beyond 360 either way land on 905 or 9095. For 90 degrees: 450
// / 720 * 8190 + 905 = 6023.75, giving 6023; 0 degrees gives 5000.
int CPanTiltSidusSS109HT::LimitCount(double degrees)
{
    const int count = int(std::trunc((degrees + kMaxAngle) / kLimitSpan * kLimitCounts + kMinCount));
    return std::clamp(count, kMinCount, kMaxCount);
}

bool CPanTiltSidusSS109HT::Running()
{
    CMutexLock lock(m_stateMx);
    return m_running != 0;
}

void CPanTiltSidusSS109HT::Start()
{
    {
        CMutexLock lock(m_stateMx);
        if (m_running)
            return;
        m_running = 1;
    }
    // A sender that was stopped has ended already (Stop joins it).
    m_sender.Join();
    m_sender.Start("SidusSender", ThreadPriority::Normal, [this] { SendThreadProc(); });
}

void CPanTiltSidusSS109HT::Stop()
{
    {
        CMutexLock lock(m_stateMx);
        m_running = 0;
    }
    // The flag is cleared before this wake, so the sender finds it 0 and leaves its loop instead
    // of sitting out a resend wait while Join blocks. Commands still queued stay there for the
    // next Start.
    m_replyEvent.Set();
    m_sender.Join();
}

void CPanTiltSidusSS109HT::QueueCommand(const SidusCommand& cmd)
{
    CMutexLock lock(m_queueMx);
    SidusCommand c = cmd;
    // A replacement gets a new serial too, so the sender counts its unanswered sends from zero.
    c.serial = m_nextSerial++;
    for (SidusCommand& q : m_queue)
        if (SameKey(q.bytes.data(), c.bytes.data())) {
            // The newer command keeps the old one's place in line: a second pan move queued before
            // the first is answered changes the target without going to the back.
            q = c;
            return;
        }
    m_queue.push_back(c);
}

void CPanTiltSidusSS109HT::Queue(char address, const char* command, const std::string& argument, char access)
{
    SidusCommand c;
    c.bytes = MakeFrame(address, command, argument, access);
    QueueCommand(c);
}

void CPanTiltSidusSS109HT::QueueValue(int axis, const char* command, int value)
{
    char text[16];
    // MakeFrame keeps only four characters, so 12345 would go out as 1234, a different value. Such
    // a number is dropped here without a report.
    if (std::snprintf(text, sizeof text, "%04d", value) != kArgumentLength)
        return;
    Queue(AxisAddress(axis), command, text);
}

void CPanTiltSidusSS109HT::PanForward()
{
    Queue(kPanAddress, kCmdForward, kNoValue);
}
void CPanTiltSidusSS109HT::PanBackward()
{
    Queue(kPanAddress, kCmdBackward, kNoValue);
}
void CPanTiltSidusSS109HT::PanStop()
{
    Queue(kPanAddress, kCmdStop, kNoValue);
}
void CPanTiltSidusSS109HT::TiltForward()
{
    Queue(kTiltAddress, kCmdForward, kNoValue);
}
void CPanTiltSidusSS109HT::TiltBackward()
{
    Queue(kTiltAddress, kCmdBackward, kNoValue);
}
void CPanTiltSidusSS109HT::TiltStop()
{
    Queue(kTiltAddress, kCmdStop, kNoValue);
}

void CPanTiltSidusSS109HT::SetPanAngle(double degrees)
{
    // The clamp keeps the count within four digits: 360 degrees gives 9095, and 90 degrees gives
    // 6023.
    QueueValue(kAxisPan, kCmdMove, AngleToCount(std::clamp(degrees, -kMaxAngle, kMaxAngle)));
}

void CPanTiltSidusSS109HT::SetTiltAngle(double degrees)
{
    QueueValue(kAxisTilt, kCmdMove, AngleToCount(std::clamp(degrees, -kMaxAngle, kMaxAngle)));
}

void CPanTiltSidusSS109HT::AllStop()
{
    {
        CMutexLock lock(m_queueMx);
        // Emptied first, so the stop does not wait behind older commands that must each be
        // answered or given up on.
        m_queue.clear();
    }
    Queue(kAllAddress, kCmdAllStop, kNoValue);
    // The sender may be half way through a resend wait: the stop goes out now, not in up to 500 ms.
    m_replyEvent.Set();
    // Holds the calling thread briefly to give the sender time to write the stop; it does not wait
    // for the head's answer.
    Sys::SleepMs(kAllStopPauseMs);
}

void CPanTiltSidusSS109HT::SetDriveCurrent(int axis, int percent)
{
    QueueValue(axis, kCmdDriveCurrent, std::clamp(percent, kMinDriveCurrent, kMaxDriveCurrent));
}

void CPanTiltSidusSS109HT::SetSpeed(int axis, int speed)
{
    // Scales by 0.3 and truncates: 100 gives 30 and 55 gives 16. A speed of 0 still sends 1, so
    // halting an axis takes a stop command.
    QueueValue(axis, kCmdSpeed, std::clamp(int(std::trunc(speed * kSpeedScale)), kMinSpeed, kMaxSpeed));
}

void CPanTiltSidusSS109HT::SetBrake(int axis, bool on)
{
    Queue(AxisAddress(axis), on ? kCmdBrakeOn : kCmdBrakeOff, kNoValue);
}

void CPanTiltSidusSS109HT::SetBrakePower(int axis, int percent)
{
    QueueValue(axis, kCmdBrakePower, std::clamp(percent, 0, kMaxBrakePower));
}

void CPanTiltSidusSS109HT::SetMinLimit(int axis, double degrees)
{
    QueueValue(axis, kCmdLimitBackward, LimitCount(degrees));
}

void CPanTiltSidusSS109HT::SetMaxLimit(int axis, double degrees)
{
    QueueValue(axis, kCmdLimitForward, LimitCount(degrees));
}

// Queues a request and returns at once with the angle from the last valid reply, 0.0 before the
// first. Frequent polling does not lengthen the queue, because a waiting request is replaced.
double CPanTiltSidusSS109HT::GetPanAngle()
{
    Queue(kPanAddress, kCmdPosition, kNoValue, kReadAccess);
    CMutexLock lock(m_panMx);
    return m_panAngle;
}

double CPanTiltSidusSS109HT::GetTiltAngle()
{
    Queue(kTiltAddress, kCmdPosition, kNoValue, kReadAccess);
    CMutexLock lock(m_tiltMx);
    return m_tiltAngle;
}

std::vector<std::string> CPanTiltSidusSS109HT::QueuedFrames()
{
    CMutexLock lock(m_queueMx);
    std::vector<std::string> out;
    for (const SidusCommand& c : m_queue)
        out.push_back(FrameText(c.bytes));
    return out;
}

bool CPanTiltSidusSS109HT::Write(const SidusCommand& cmd)
{
    // Held over both the open check and the write, so the controller cannot close the port between
    // them.
    CMutexLock lock(*m_portLock);
    if (!m_port || !m_port->IsOpen())
        return false;
    uint32_t written = 0;
    m_port->Write(cmd.bytes.data(), uint32_t(cmd.length), &written, nullptr, kWriteTimeoutMs);
    const bool whole = written == uint32_t(cmd.length);
    if (whole && m_watch)
        m_watch->Sent(Sys::MonotonicSeconds());
    return whole;
}

// Copies the front command, writes it and waits. The command stays queued until ParseReply removes
// it, so a loop pass without a reply sends the same one again.
void CPanTiltSidusSS109HT::SendThreadProc()
{
    uint64_t watched = 0; // the command whose unanswered sends are being counted
    int unanswered = 0;
    while (Running()) {
        SidusCommand first;
        bool empty = true;
        {
            CMutexLock lock(m_queueMx);
            empty = m_queue.empty();
            if (!empty)
                first = m_queue.front();
        }
        // Written outside the queue's lock, so the main thread can queue while a slow line drains.
        const bool written = !empty && Write(first);
        // Queuing does not set the event, so an idle sender finds new work by waking every 10 ms.
        // A wake by the event skips the unanswered count below.
        if (m_replyEvent.Wait(empty ? kIdleWaitMs : kResendMs)) {
            m_retryCountdown = kRetryCountdown;
            continue;
        }
        if (empty)
            continue;
        if (--m_retryCountdown <= 0)
            m_retryCountdown = kRetryCountdown;
        // A closed port is not a silent head: only frames that went out count.
        if (!written)
            continue;
        if (first.serial != watched) {
            watched = first.serial;
            unanswered = 0;
        }
        // The first send and ten resends make eleven unanswered writes, about 5.5 seconds at 500
        // ms each, before the code below runs.
        if (++unanswered <= kGiveUpResends)
            continue;
        // Stop commands that survive the purge get a full new round of sends before the next
        // report.
        unanswered = 0;
        Oru::Status(Kel4Status::kSidusSilent, StatusState::kBothFilters, "Sidus: unit not answering");
        CMutexLock lock(m_queueMx);
        m_queue.erase(
            std::remove_if(m_queue.begin(), m_queue.end(), [](const SidusCommand& c) { return !IsStopCommand(c); }),
            m_queue.end());
    }
}

// Gathered bytes stay in m_rx between calls, so a reply may arrive split over several reads.
void CPanTiltSidusSS109HT::ProcessData(const unsigned char* bytes, unsigned int count)
{
    for (unsigned int i = 0; i < count; ++i) {
        const uint8_t b = bytes[i];
        if (IsAddress(b)) {
            // A new address also closes the previous reply, so one that lost its line feed is
            // still parsed if at least 8 bytes arrived.
            if (m_rxCount >= kMinReply)
                ParseReply();
            m_rx[0] = b;
            m_rxCount = 1;
        } else if (b == '\n') {
            if (m_rxCount < kRxUsed)
                m_rx[m_rxCount++] = b;
            ParseReply();
            m_rxCount = 0;
        } else if (m_rxCount < kRxUsed) {
            // Bytes beyond the sixteenth are dropped until an address or a line feed starts the
            // buffer afresh.
            m_rx[m_rxCount++] = b;
        }
    }
}

void CPanTiltSidusSS109HT::ParseReply()
{
    if (m_rxCount < kMinReply)
        return;
    {
        CMutexLock lock(m_queueMx);
        for (auto it = m_queue.begin(); it != m_queue.end(); ++it)
            if (SameKey(it->bytes.data(), m_rx)) {
                // One removal is enough, as QueueCommand keeps at most one command per key. The
                // event then lets the sender move on to the next command without waiting out its
                // 500 ms.
                m_queue.erase(it);
                m_replyEvent.Set();
                break;
            }
    }
    if (FrameCommand(m_rx) != kCmdPosition)
        return;
    // Bytes 5 to 8, as many of them as arrived.
    const int digits = std::min(kArgumentLength, m_rxCount - kFieldArgument);
    // Stays 0 when no number can be read, and the range check below then rejects it, leaving the
    // last angle in place.
    int n = 0;
    std::sscanf(std::string(reinterpret_cast<const char*>(m_rx + kFieldArgument), size_t(digits)).c_str(), "%d", &n);
    if (n < kMinCount || n > kMaxCount)
        return;
    const double angle = CountToAngle(n);
    if (m_rx[kFieldAddress] == kPanAddress) {
        CMutexLock lock(m_panMx);
        m_panAngle = angle;
    } else if (m_rx[kFieldAddress] == kTiltAddress) {
        CMutexLock lock(m_tiltMx);
        m_tiltAngle = angle;
    }
}
