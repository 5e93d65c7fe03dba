// CPanTiltSidusSS109HT: the Sidus SS109HT pan-and-tilt head's driver (coalescing command queue, sender thread, reply parser).
#pragma once

#include "platform/sys/Sync.h"
#include "platform/sys/Thread.h"
#include "sequencer/pantilt/PanTiltDevice.h"
#include "sequencer/pantilt/PanTiltFrame.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

class CSerial;

struct SidusCommand {
    PanTilt::Frame bytes;
    int length = PanTilt::kFrameLength;
    // Tells one queued command from the next, so the sender knows whether it is sending the same again.
    uint64_t serial = 0;
};

// The queue holds at most one command per address and command: a newer one takes the waiting one's
// place. The first command is written every 500 ms until the head answers it; after ten unanswered
// resends the head counts as not answering and only the stop commands stay queued.
class CPanTiltSidusSS109HT : public IPanTiltDevice {
public:
    enum Axis { kAxisPan = 0, kAxisTilt = 1 };
    static constexpr uint32_t kResendMs = 500;
    static constexpr uint32_t kIdleWaitMs = 10;
    static constexpr uint32_t kAllStopPauseMs = 10;
    static constexpr uint32_t kWriteTimeoutMs = 200;
    static constexpr int kRetryCountdown = 3;
    static constexpr int kGiveUpResends = 10;
    static constexpr int kRxBufferSize = 100;
    static constexpr int kRxUsed = 16;
    // A reply shorter than this is noise.
    static constexpr int kMinReply = 8;
    static constexpr int kMinCount = 905;
    static constexpr int kMaxCount = 9095;

    // port belongs to the controller, which opens and closes it under portLock (when given); every frame
    // written is stamped on watch (when given), for the reader to tell when the head goes quiet.
    explicit CPanTiltSidusSS109HT(CSerial* port, CMutex* portLock = nullptr, PanTilt::LineWatch* watch = nullptr);
    ~CPanTiltSidusSS109HT() override;

    std::string GetName() override { return "Sidus SS109HT"; }
    void Start() override;
    void Stop() override;
    void PanForward() override;
    void PanBackward() override;
    void PanStop() override;
    void SetPanAngle(double degrees) override;
    void TiltForward() override;
    void TiltBackward() override;
    void TiltStop() override;
    void SetTiltAngle(double degrees) override;
    void AllStop() override;
    void SetDriveCurrent(int axis, int percent) override;
    void SetSpeed(int axis, int speed) override;
    void SetBrake(int axis, bool on) override;
    void SetBrakePower(int axis, int percent) override;
    void SetMinLimit(int axis, double degrees) override;
    void SetMaxLimit(int axis, double degrees) override;
    double GetPanAngle() override;
    double GetTiltAngle() override;
    void ProcessData(const unsigned char* bytes, unsigned int count) override;

    // The frames waiting, oldest first, as text.
    std::vector<std::string> QueuedFrames();
    bool SenderRunning() const { return m_sender.IsRunning(); }

    static int LimitCount(double degrees);

private:
    void QueueCommand(const SidusCommand& cmd);
    void Queue(char address, const char* command, const std::string& argument, char access = PanTilt::kWriteAccess);
    // Queues a command whose value goes out as "%04d", only when that is four characters.
    void QueueValue(int axis, const char* command, int value);
    void SendThreadProc();
    void ParseReply();
    bool Write(const SidusCommand& cmd);
    bool Running();
    static char AxisAddress(int axis);

    CSerial* m_port;
    CMutex m_ownPortLock;
    CMutex* m_portLock;
    PanTilt::LineWatch* m_watch;
    CMutex m_stateMx;
    int m_running = 0;
    // Set by a matching reply, by AllStop and by Stop: the sender looks at its queue again at once.
    CEvent m_replyEvent{false, false};
    CMutex m_queueMx;
    std::deque<SidusCommand> m_queue;
    uint64_t m_nextSerial = 1;
    int m_retryCountdown = kRetryCountdown;
    uint8_t m_rx[kRxBufferSize] = {};
    int m_rxCount = 0;
    CMutex m_panMx;
    double m_panAngle = 0.0;
    CMutex m_tiltMx;
    double m_tiltAngle = 0.0;
    CThread m_sender;
};
