// CLumMDProximityCommPortAlarm: the proximity alarm sentence and the RTS pulse for a lamp on a serial port.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/sys/RuntimeClass.h"
#include "platform/sys/SerialPort.h"
#include "platform/sys/Thread.h"

class CELed;
class CESetObj;

// One per engine, made on demand. The alarm sends a short sentence and raises RTS for 100 ms: a light or
// sounder wired to that line shows the alarm. RaiseAlarm, the handlers, Settings and the destructor run
// on the main thread; the pulse ends on a worker of its own, which reaches the lamp only through the
// main thread's queue and is joined before the object goes.
class CLumMDProximityCommPortAlarm : public CObject {
    ORU_DECLARE_DYNAMIC(CLumMDProximityCommPortAlarm)

public:
    // The lamp's values.
    enum { kInactive = 0, kActive = 1, kSending = 2 };
    static constexpr size_t kSentenceBytes = 29;
    static constexpr int kPulseMs = 100;
    // A cable pulled mid-sentence must not hold the image path: the write gives up after this long.
    static constexpr uint32_t kWriteTimeoutMs = 500;

    CLumMDProximityCommPortAlarm();
    ~CLumMDProximityCommPortAlarm() override;
    CLumMDProximityCommPortAlarm(const CLumMDProximityCommPortAlarm&) = delete;
    CLumMDProximityCommPortAlarm& operator=(const CLumMDProximityCommPortAlarm&) = delete;

    // "PA_Enabled", "PA_LED", "PA_CommID", "PA_BaudRate"; loading applies the switch as the panel's would.
    virtual void Settings(CESetObj& set);
    // One alarm: the sentence with RTS raised, RTS cleared 100 ms later. Dropped while disabled, while a
    // pulse runs, or when the port does not open.
    void RaiseAlarm();
    // The "Proximity Alarm" switch changed: the port opens or closes with it.
    void ApplyEnable();
    // The port number or baud rate changed: an enabled alarm opens its port again with them.
    void ReopenPort();

    // False only when our own last open was refused because someone else holds the device. The device is
    // never opened just to ask: an open moves RTS, the lamp's line.
    bool IsPortFree() const;
    // The text the lamp shows now.
    const std::string& StatusText() const { return m_sStatus; }
    // The port, for a panel listing its lines and for tests standing in modem lines of their own.
    CSerial& Port() { return *m_port; }

    int PA_LED = kInactive;  // the lamp's bound value
    CELed* m_pLed = nullptr; // the engine panel's lamp; not owned
    int PA_Enabled = 0;
    int PA_CommID = 0; // COM port number; 0 off
    int PA_BaudRate = 57600;
    uint8_t m_sentence[kSentenceBytes] = {}; // the last sentence as sent

private:
    // Opens (reopen: closes first) and sets up the port; true when it is open and set up.
    bool OpenPort(bool reopen);
    // 25 characters "%AL01YYYYMMDDhhmmss010000", the checksum of all after '%' as two lower-case hex digits,
    // CR LF; false when the PC clock gives no calendar time that fits.
    static bool FormatSentence(double unixTime, char (&out)[kSentenceBytes + 1]);
    // The lamp and its text after the port's state; main thread.
    void ShowStatus();
    void ShowOnLamp(int state, const char* text);
    void PulseThread();
    void EndPulse();
    // A safety output that fails in silence passes for one with nothing to show: the first failure of a
    // spell is said, and the spell ends, cleared, with the next alarm that goes out whole. Main thread.
    void SayOutputFailed(const std::string& why);
    void OutputWorked();

    std::unique_ptr<CSerial> m_port;
    // The worker clears RTS while the main thread may close or reopen the port.
    mutable std::mutex m_portLock;
    uint32_t m_lastOpenError = CSerial::kSuccess;
    std::atomic<bool> m_pulsing{false};
    CThread m_pulseThread;
    std::string m_sStatus;
    bool m_outputFailed = false; // main thread: a failure of the output is said and not yet cleared
    // Posted lamp jobs hold this weakly: a job that runs after the object went finds it expired.
    std::shared_ptr<CLumMDProximityCommPortAlarm*> m_self;
};
