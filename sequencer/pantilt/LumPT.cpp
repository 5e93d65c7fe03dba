// The Q51 unit: frame building and acknowledged sending, the position poller and reader, moves and their arrival wait.
#include "sequencer/pantilt/LumPT.h"

#include "core/base/OruReport.h"
#include "platform/sys/Clock.h"
#include "sequencer/rx/Kel4ReportCodes.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

// Drives a two-axis unit over a serial line with fixed-size frames. Commands pass through Encode,
// which builds the single transmit frame, and SendCmd, which writes it and waits for the reader
// thread to signal the matching echo. Position requests skip that path: the poller writes them
// directly, and the reader stores the answers in atomics that WaitArrival watches. Moves carry the
// stop generation they began with, so an EStop or a close ends them at their next check.
// InitComPort must succeed before anything is sent.
ORU_IMPLEMENT_DYNCREATE(CLumPT, COruWnd)

using namespace PanTilt;

namespace {

constexpr const char* kCmdPosition = "MRL";
constexpr const char* kCmdMove = "MML";
constexpr const char* kCmdForward = "MMF";
constexpr const char* kCmdBackward = "MMB";
constexpr const char* kCmdStop = "MST";
// The commands a frame may carry besides the position request.
constexpr const char* kSendableCommands[] = {kCmdForward, kCmdBackward, kCmdMove, kCmdStop, "MLF", "MLB", "GST"};
constexpr const char* kNoArgument = "0000";
constexpr const char* kStepArgument = "0001";
constexpr uint8_t kBlank = ' ';

// Packs the first three letters into one integer, first letter highest, so the reader can compare
// commands through an atomic without a lock. "MML" becomes 0x4D4D4C; a missing letter counts as
// zero.
uint32_t PackCommand(const std::string& c)
{
    uint32_t v = 0;
    for (int i = 0; i < kCommandLength; ++i)
        v = (v << 8) | (i < int(c.size()) ? uint8_t(c[size_t(i)]) : 0u);
    return v;
}

// Unit numbers 0, 1 and 3 name the pan axis, the tilt axis and both; no other is taken.
bool UnitAddress(int unit, char& address)
{
    switch (unit) {
    case CLumPT::kUnitPan: address = kPanAddress; return true;
    case CLumPT::kUnitTilt: address = kTiltAddress; return true;
    case CLumPT::kUnitAll: address = kAllAddress; return true;
    default: return false;
    }
}

// The command text shown while nothing went out: one blank. Assigned as a count of blanks, since
// GCC 12's optimiser takes assigning the one-character literal for an overlapping copy (-Wrestrict).
void BlankText(std::string& text)
{
    text.assign(1, char(kBlank));
}

// Zero-pads the count to at least four characters, so a count of 45 becomes "0045".
std::string CountText(double degrees)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04d", AngleToCount(degrees));
    return text;
}

} // namespace

CLumPT::CLumPT()
{
    // SendCmd reads the transmit frame and can be called before any command was encoded, so the
    // frame starts out as blanks.
    m_name = "Q51";
    m_txFrame.fill(kBlank);
}

CLumPT::~CLumPT()
{
    ClosePort();
}

void CLumPT::ClosePort()
{
    // The flags fall and the generation rises before m_closing is set, so a thread woken from its
    // Nap already sees that it has to end.
    m_readerRun.store(false);
    m_pollerRun.store(false);
    m_moving.store(false);
    ++m_stopGen;
    m_closing.Set();
    m_mover.Join();
    m_poller.Join();
    m_reader.Join();
    // With the threads joined, the write lock still keeps out a frame being sent from a caller's
    // own thread.
    CMutexLock lock(m_writeMx);
    m_serial.Close();
}

void CLumPT::InitComPort()
{
    ClosePort();
    if (m_portNum > 0 && OpenUnitPort(m_serial, m_portNum)) {
        // ClosePort left this event set, which makes every Nap return at once; the poller would
        // spin without the reset.
        m_closing.Reset();
        m_watch.Heard();
        m_watch.Set(PanTilt::LineWatch::kAnswering);
        // Set before the thread starts, because the loop runs only while the flag is true. It also
        // serves as the port-open mark that Encode and Stopped test.
        m_readerRun.store(true);
        // The reader gets the number the port was opened on: the operator may choose another while it runs.
        m_reader.Start("Q51Reader", ThreadPriority::Normal, [this, portNum = m_portNum] { ReaderLoop(portNum); });
        m_pollerRun.store(true);
        m_poller.Start("Q51Poller", ThreadPriority::Normal, [this] { PollerLoop(); });
    }
    // ClosePort cleared the flag, so it is still false here if the port number was not positive or
    // the opening failed.
    if (!m_readerRun.load())
        Oru::Alarm(Kel4Alarm::kQ51Unit, AlarmState::kSoundOnce, "Q51: COM Port not available");
}

bool CLumPT::WriteFrame(const Frame& frame)
{
    CMutexLock lock(m_writeMx);
    if (!m_serial.IsOpen())
        return false;
    uint32_t written = 0;
    m_serial.Write(frame.data(), uint32_t(frame.size()), &written, nullptr, kWriteTimeoutMs);
    // A partly written frame counts as a failure and is not reported to the line watch.
    const bool whole = written == frame.size();
    if (whole)
        m_watch.Sent(Sys::MonotonicSeconds());
    return whole;
}

std::string CLumPT::TxText()
{
    // Encode holds this lock through all its attempts, so a caller may wait here until a command
    // in progress is finished.
    CMutexLock lock(m_txMx);
    return m_txText;
}

bool CLumPT::EncodeCmd(int unit, const std::string& command, const std::string& argument)
{
    return Encode(unit, command, argument, kNoGeneration);
}

bool CLumPT::Encode(int unit, const std::string& command, const std::string& argument, uint64_t generation)
{
    if (!m_readerRun.load()) {
        CMutexLock lock(m_txMx);
        BlankText(m_txText);
        Oru::Status(Kel4Status::kQ51Command, StatusState::kVerbose, "Q51 - TX Command: %s", m_txText.c_str());
        return false;
    }
    // Requests leave before the transmit lock is taken, so positions keep coming in while another
    // command waits for its echo.
    if (command == kCmdPosition)
        return SendMRLCmd(unit);

    const bool isStop = command == kCmdStop;
    // Held until the send is over: the frame, m_lastCmd and m_ack serve one command at a time.
    // SendCmd takes the same lock again, so the mutex must be recursive.
    CMutexLock lock(m_txMx);
    // A stop waiting for the line goes first; a move of a stopped survey never goes out.
    if (!isStop && (m_stopsPending.load() > 0 || Stopped(generation)))
        return false;
    char address = 0;
    if (!UnitAddress(unit, address))
        return false;
    bool known = false;
    for (const char* c : kSendableCommands)
        known = known || command.compare(0, kCommandLength, c) == 0;
    if (!known || command.size() < size_t(kCommandLength) || argument.size() < size_t(kArgumentLength))
        return false;
    // Stored before the frame goes out, since the echo can arrive as soon as the frame is written.
    m_lastCmd.store(PackCommand(command.substr(0, kCommandLength)));
    m_txFrame = MakeFrame(address, command, argument);
    const bool ok = SendCmd();
    if (!ok)
        BlankText(m_txText);
    Oru::Status(Kel4Status::kQ51Command, StatusState::kVerbose, "Q51 - TX Command: %s", m_txText.c_str());
    return ok;
}

bool CLumPT::SendCmd()
{
    CMutexLock lock(m_txMx);
    // Read from the frame itself, because WaitArrival calls this directly to repeat a command.
    const bool isStop = FrameCommand(m_txFrame.data()) == kCmdStop;
    for (int attempt = 0; attempt < kSendAttempts; ++attempt) {
        // Tested before each attempt, so a move that is retrying gives up the transmit lock to a
        // waiting stop instead of using all three attempts.
        if (!m_readerRun.load() || (!isStop && m_stopsPending.load() > 0))
            return false;
        m_txText = FrameText(m_txFrame);
        // An echo left over from an earlier frame must not confirm this one.
        m_ack.Reset();
        // A failed write uses up an attempt without waiting for an echo.
        if (!WriteFrame(m_txFrame))
            continue;
        if (m_ack.Wait(kAckWaitMs))
            return true;
        Oru::Alarm(Kel4Alarm::kQ51Unit, AlarmState::kNote, "%s Command not received by Q51 unit", m_txText.c_str());
    }
    return false;
}

bool CLumPT::SendMRLCmd(int unit)
{
    // A request addresses one axis, so kUnitAll is refused. True means only that the request was
    // written; the answer arrives later through DecodeMRL.
    if (unit != kUnitPan && unit != kUnitTilt)
        return false;
    return WriteFrame(MakeFrame(unit == kUnitPan ? kPanAddress : kTiltAddress, kCmdPosition, kNoArgument, kReadAccess));
}

void CLumPT::AddByteToBuffer(unsigned char byte)
{
    CMutexLock lock(m_rxMx);
    PanTilt::Frame frame;
    if (m_rxFramer.Add(byte, frame))
        Decode(frame.data());
}

bool CLumPT::Decode(const uint8_t* frame)
{
    const std::string command = FrameCommand(frame);
    if (command == kCmdPosition)
        DecodeMRL(frame[kFieldAddress], FrameArgument(frame));
    else if (PackCommand(command) == m_lastCmd.load())
        m_ack.Set();
    return true;
}

bool CLumPT::DecodeMRL(int unitChar, const std::string& argument)
{
    const double angle = CountToAngle(ArgumentNumber(argument));
    if (unitChar == kPanAddress) {
        // The angle is stored before the answer is counted, so whoever sees the new count also
        // sees its position. The count rises even when the angle is unchanged, which lets
        // WaitArrival tell a standing axis from one not asked again.
        m_pan.store(angle);
        ++m_panAnswers;
    } else if (unitChar == kTiltAddress) {
        m_tilt.store(angle);
        ++m_tiltAnswers;
    }
    Oru::Status(Kel4Status::kQ51Position, StatusState::kVerbose, "Q51 - Pan Position: %.2lf°, Tilt Position: %.2lf°",
                m_pan.load(), m_tilt.load());
    return true;
}

void CLumPT::ReaderLoop(int portNum)
{
    const PanTilt::UnitLine line{m_serial, m_writeMx, portNum, Kel4Alarm::kQ51Unit, "Q51", m_watch};
    PanTilt::ReadUnitLine(line, m_readerRun, kRxBufferSize, [this](const uint8_t* bytes, uint32_t n) {
        // Taken once for the whole chunk; AddByteToBuffer locks it again for each byte, so this
        // mutex must be recursive too.
        CMutexLock lock(m_rxMx);
        for (uint32_t i = 0; i < n; ++i)
            AddByteToBuffer(bytes[i]);
    });
}

void CLumPT::GetMotorPos(int unit)
{
    EncodeCmd(unit, kCmdPosition, kNoArgument);
}

void CLumPT::TimerTick400mS()
{
    EncodeCmd(kUnitPan, kCmdPosition, kNoArgument);
    Nap(kPollGapMs);
    EncodeCmd(kUnitTilt, kCmdPosition, kNoArgument);
}

void CLumPT::PollerLoop()
{
    while (m_pollerRun.load()) {
        Nap(kPollPauseMs);
        // Closing cuts the pause short, and this test prevents one more round of requests.
        if (!m_pollerRun.load())
            break;
        TimerTick400mS();
    }
}

bool CLumPT::GoToPos(int axis, double degrees)
{
    // Takes the generation at the call, so a stop from this moment on cancels the move, even
    // before its frame is sent.
    return MoveTo(axis, degrees, m_stopGen.load());
}

bool CLumPT::MoveTo(int axis, double degrees, uint64_t generation)
{
    if (axis != kAxisPan && axis != kAxisTilt)
        return false;
    if (!Encode(axis == kAxisPan ? kUnitPan : kUnitTilt, kCmdMove, CountText(degrees), generation))
        return false;
    return WaitArrival(axis, degrees, generation);
}

bool CLumPT::PosFeedbackControl(int axis, double target)
{
    return WaitArrival(axis, target, m_stopGen.load());
}

bool CLumPT::WaitArrival(int axis, double target, uint64_t generation)
{
    std::atomic<double>& position = Position(axis);
    // The direction comes from the last polled position. The threshold lies one count short of the
    // target on the approach side, so an axis already at its target has arrived at once.
    const bool upward = target > position.load();
    const double threshold = upward ? target - kDegPerCount : target + kDegPerCount;
    auto arrived = [&] { return upward ? position.load() >= threshold : position.load() <= threshold; };
    // A unit that stopped answering, or was stopped half way, would otherwise keep us here for ever.
    const double allowS = 2.0 * std::fabs(target - position.load()) / std::max(m_unitDegPerSec, 0.1) + kArrivalSlackS;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(allowS);
    std::atomic<uint32_t>& answers = Answers(axis);
    uint32_t answersSeen = answers.load();
    int stalls = 0;
    while (!arrived()) {
        if (Stopped(generation))
            return false;
        if (std::chrono::steady_clock::now() >= deadline) {
            Oru::Status(Kel4Status::kQ51Command, StatusState::kBothFilters, "Q51 - move to %.2lf° timed out", target);
            return false;
        }
        const double before = position.load();
        Nap(kArrivalPollMs);
        // Only upward moves are sent again after a stall; a downward one just waits for arrival, a
        // stop or the deadline.
        if (!upward)
            continue;
        if (position.load() != before) {
            stalls = 0;
            // Ten unmoved polls and two answers since the last movement are both needed. The
            // unsigned difference stays right when the counter wraps.
            answersSeen = answers.load();
        } else if (++stalls >= kStallPolls && answers.load() - answersSeen >= kStallAnswers) {
            stalls = 0;
            answersSeen = answers.load();
            SendCmd();
        }
    }
    return true;
}

void CLumPT::Step(int unit, const char* command)
{
    // Runs the axis for kStepRunMs between an acknowledged start and a stop; the step is timed,
    // not measured in degrees.
    if (EncodeCmd(unit, command, kStepArgument)) {
        Nap(kStepRunMs);
        EncodeCmd(unit, kCmdStop, kStepArgument);
    }
}

void CLumPT::StepRight(double)
{
    Step(kUnitPan, kCmdForward);
}
void CLumPT::StepLeft(int)
{
    Step(kUnitPan, kCmdBackward);
}
void CLumPT::StepUp(int)
{
    Step(kUnitTilt, kCmdForward);
}
void CLumPT::StepDown(int)
{
    Step(kUnitTilt, kCmdBackward);
}

void CLumPT::ResetPos()
{
    // One generation covers both moves, so a stop during the pan move also keeps the tilt move
    // from going out.
    const uint64_t generation = m_stopGen.load();
    MoveTo(kAxisPan, 0.0, generation);
    Nap(kAxisPauseMs);
    MoveTo(kAxisTilt, 0.0, generation);
}

void CLumPT::Sweep360()
{
    if (!m_readerRun.load() || m_mover.IsRunning())
        return;
    // Collects a mover thread that has already finished, so that m_mover can be started again.
    m_mover.Join();
    // Set here and not in the thread, where it could overwrite the false that an EStop stored in
    // between.
    m_moving.store(true);
    const uint64_t generation = m_stopGen.load();
    // The survey keeps the step it started with: the page may set another for the next one meanwhile.
    const double step = m_sweepStep;
    m_mover.Start("Q51Survey", ThreadPriority::Normal, [this, generation, step] { SurveyLoop(generation, step); });
}

void CLumPT::Reset()
{
    if (!m_readerRun.load() || m_mover.IsRunning())
        return;
    m_mover.Join();
    m_moving.store(true);
    const uint64_t generation = m_stopGen.load();
    m_mover.Start("Q51Reset", ThreadPriority::Normal, [this, generation] { ResetLoop(generation); });
}

void CLumPT::SurveyLoop(uint64_t generation, double step)
{
    // A move whose echoes went missing, or that never arrived, costs the survey that one angle: a busy
    // machine or a noisy line drops an echo now and then, and the rest of the turn is still worth having.
    // Only a stop or a closing port ends it.
    MoveTo(kAxisPan, 0.0, generation);
    if (!Stopped(generation)) {
        Nap(kAxisPauseMs);
        MoveTo(kAxisTilt, 0.0, generation);
    }
    // A step of 5 visits 0, 5 and so on to 355, which is 72 angles; 360 is left out as the same
    // direction as 0. A step of zero or less skips the loop, which would otherwise never end.
    for (double angle = 0.0; step > 0.0 && m_moving.load() && !Stopped(generation) && angle < kFullTurn; angle += step)
        MoveTo(kAxisPan, angle, generation);
    m_moving.store(false);
}

void CLumPT::ResetLoop(uint64_t generation)
{
    // Unlike the survey, a reset moves the tilt axis only once pan has arrived.
    if (MoveTo(kAxisPan, 0.0, generation)) {
        Nap(kAxisPauseMs);
        MoveTo(kAxisTilt, 0.0, generation);
    }
    m_moving.store(false);
}

void CLumPT::EStop()
{
    m_moving.store(false);
    // Raised before the transmit lock is sought, so a command in progress stops retrying and new
    // ones are refused. It is a count, so overlapping stops each hold moves back until their own
    // two frames are done.
    ++m_stopsPending;
    ++m_stopGen;
    EncodeCmd(kUnitPan, kCmdStop, kNoArgument);
    Nap(kAxisPauseMs);
    EncodeCmd(kUnitTilt, kCmdStop, kNoArgument);
    --m_stopsPending;
}

void CLumPT::ExportXYZ(const std::string& path)
{
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f)
        return;
    std::fprintf(f, "X (x%lg), Y (x%lg), Z (x%lg)\n", 0.0, 0.0, 0.0);
    std::fclose(f);
}
