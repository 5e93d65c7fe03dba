// CLumPT: the pan-and-tilt mechanics of the Q51 sonar unit on a PC serial port (positions, moves, steps, survey, reset, stop).
#pragma once

#include "core/controls/OruWnd.h"
#include "platform/sys/SerialPort.h"
#include "platform/sys/Sync.h"
#include "platform/sys/Thread.h"
#include "sequencer/pantilt/PanTiltFrame.h"

#include <atomic>
#include <cstdint>
#include <string>

// Every command but the position request is confirmed by the unit's echo. The reader and the poller
// run while the port is open; a survey or a reset runs on a thread of its own. Every thread is
// stopped and joined before the port closes, and every wait ends on close, so a silent unit never
// holds the program.
class CLumPT : public COruWnd {
    ORU_DECLARE_DYNCREATE(CLumPT)

public:
    enum Unit { kUnitPan = 0, kUnitTilt = 1, kUnitAll = 3 };
    enum Axis { kAxisPan = 0, kAxisTilt = 1 };

    static constexpr int kSendAttempts = 3;
    static constexpr uint32_t kAckWaitMs = 100;
    static constexpr uint32_t kPollPauseMs = 400;
    static constexpr uint32_t kPollGapMs = 100;
    static constexpr uint32_t kAxisPauseMs = 200;
    static constexpr uint32_t kStepRunMs = 200;
    static constexpr uint32_t kArrivalPollMs = 100;
    // Polls without movement before an upward move's frame goes out again (one second).
    static constexpr int kStallPolls = 10;
    // Fresh position answers that must agree on no movement before a move counts as stalled: on a busy
    // machine the poller can be late, and a position nobody has asked about again says nothing of the unit.
    static constexpr uint32_t kStallAnswers = 2;
    static constexpr int kRxBufferSize = 100;
    static constexpr uint32_t kWriteTimeoutMs = 200;
    // The arrival wait allows twice the travel time at the unit's speed, plus this much.
    static constexpr double kArrivalSlackS = 3.0;
    static constexpr double kDefaultUnitDegPerSec = 10.0;
    static constexpr double kFullTurn = 360.0;

    CLumPT();
    ~CLumPT() override;

    // Closes an open port (joining its threads) and opens the configured one with a reader and a poller.
    void InitComPort();
    // Stops and joins every thread of the unit and closes its port.
    void ClosePort();
    bool EncodeCmd(int unit, const std::string& command, const std::string& argument);
    // Sends the transmit frame (up to three attempts) and waits for its echo.
    bool SendCmd();
    bool SendMRLCmd(int unit);
    void AddByteToBuffer(unsigned char byte);
    // One whole received frame (12 bytes from its unit character).
    bool Decode(const uint8_t* frame);
    bool DecodeMRL(int unitChar, const std::string& argument);
    void GetMotorPos(int unit);
    void TimerTick400mS();
    // Moves the axis and waits until it has arrived; false when the move was not acknowledged, was
    // stopped, the port closed, or the unit did not get there in time.
    bool GoToPos(int axis, double degrees);
    bool PosFeedbackControl(int axis, double target);
    void StepRight(double);
    void StepLeft(int);
    void StepUp(int);
    void StepDown(int);
    void ResetPos();
    void Sweep360();
    void Reset();
    void EStop();
    void ExportXYZ(const std::string& path);

    double PanPosition() const { return m_pan.load(); }
    double TiltPosition() const { return m_tilt.load(); }
    bool IsPortOpen() const { return m_readerRun.load(); }
    // The unit's line as its reader last found it: answering, quiet or lost.
    PanTilt::LineWatch::State LineState() const { return m_watch.Get(); }
    bool IsMoving() const { return m_moving.load(); }
    bool ReaderAlive() const { return m_reader.IsRunning(); }
    bool PollerAlive() const { return m_poller.IsRunning(); }
    // A survey or a reset thread runs.
    bool MoverAlive() const { return m_mover.IsRunning(); }
    std::string TxText();

    int m_portNum = 0;
    // The pan step of the next survey: the configuration page sets it to the stepping angle it shows.
    double m_sweepStep = 5.0;
    // Used only to bound the arrival wait.
    double m_unitDegPerSec = kDefaultUnitDegPerSec;

private:
    // A generation that is never current: the command is not part of a stoppable move.
    static constexpr uint64_t kNoGeneration = ~uint64_t(0);

    bool Encode(int unit, const std::string& command, const std::string& argument, uint64_t generation);
    bool MoveTo(int axis, double degrees, uint64_t generation);
    bool WaitArrival(int axis, double target, uint64_t generation);
    bool WriteFrame(const PanTilt::Frame& frame);
    void Step(int unit, const char* command);
    // Sleeps up to ms; returns at once when the port is being closed.
    void Nap(uint32_t ms) { m_closing.Wait(ms); }
    bool Stopped(uint64_t generation) const
    {
        return !m_readerRun.load() || (generation != kNoGeneration && generation != m_stopGen.load());
    }
    void ReaderLoop(int portNum);
    void PollerLoop();
    void SurveyLoop(uint64_t generation, double step);
    void ResetLoop(uint64_t generation);
    std::atomic<double>& Position(int axis) { return axis == kAxisTilt ? m_tilt : m_pan; }
    std::atomic<uint32_t>& Answers(int axis) { return axis == kAxisTilt ? m_tiltAnswers : m_panAnswers; }

    std::atomic<bool> m_readerRun{false};
    std::atomic<bool> m_pollerRun{false};
    std::atomic<bool> m_moving{false};
    // Every EStop and close starts a new generation; a move begun in an older one ends.
    std::atomic<uint64_t> m_stopGen{0};
    // Stops waiting for the transmit lock: moves give way to them.
    std::atomic<int> m_stopsPending{0};
    CEvent m_ack{false, false};
    CEvent m_closing{true, false};
    CSerial m_serial;
    // Keeps 12-byte frames whole on the wire: the poller writes beside the senders.
    CMutex m_writeMx;
    PanTilt::ReplyFramer m_rxFramer;
    // Frames written and bytes heard: the reader says when the unit goes quiet.
    PanTilt::LineWatch m_watch;
    CMutex m_rxMx;
    PanTilt::Frame m_txFrame;
    CMutex m_txMx;
    std::string m_txText = " ";
    // The last command's three letters, packed, for the reader's echo check.
    std::atomic<uint32_t> m_lastCmd{0};
    std::atomic<double> m_pan{0.0};
    std::atomic<double> m_tilt{0.0};
    std::atomic<uint32_t> m_panAnswers{0};
    std::atomic<uint32_t> m_tiltAnswers{0};
    CThread m_reader;
    CThread m_poller;
    CThread m_mover;
};
