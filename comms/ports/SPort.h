// CSPort: one serial (COM) port of the PC with its worker thread, time-stamped receive ring and encoder output.
#pragma once

#include "comms/ports/LineErrors.h"
#include "comms/ports/Port.h"
#include "core/base/OruList.h"
#include "platform/sys/SerialPort.h"
#include "platform/sys/Sync.h"
#include "platform/sys/Thread.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CECtrl;
class CEList;
class CELEnt;
class CESetObj;

class CSPort;

// A COM port's line settings as the settings dialog edits them. An empty path stands for the
// number's default device.
struct CComLineSettings {
    uint32_t baud = 9600;
    uint8_t byteSize = 8;
    uint8_t parity = 0;
    uint8_t stopBits = 0;
    std::string path;
};

// What a port asks of the window that owns it. The serial comms window answers; tests stand in.
class CSPortHost {
public:
    virtual ~CSPortHost() = default;
    // Received bytes are delivered only while this holds.
    virtual bool CommsEnabled() const = 0;
    // Whether another port of this program holds COM n: its combo offers the number no more.
    virtual bool HeldByOther(int, const CSPort*) const { return false; }
    // Shows the line settings dialog of COM comPort, starting from line; true, with line holding the
    // edited values, only when the user confirmed. A port knows no dialog: the window opens it.
    virtual bool EditLine(int, CComLineSettings&) { return false; }
};

class CSPort : public CObject {
public:
    enum EHandshake { kHandshakeNone = 0, kHandshakeHardware = 1, kHandshakeSoftware = 2 };
    enum EReadTimeout { kReadReturnAtOnce = 0, kReadNoIntervalLimit = 1 };

    static constexpr int kMinRing = 1000;
    // Seconds of the line the receive ring holds: a main loop held up by a busy window (a sanitizer
    // build draws several times slower) must not cost the line's bytes.
    static constexpr int kRingSeconds = 4;
    static constexpr uint32_t kReadChunk = 500;
    static constexpr uint32_t kSilenceMs = 1000;
    // How often a waiting reader looks at the running flag: bounds how long a close takes.
    static constexpr uint32_t kWakeMs = 50;
    static constexpr uint32_t kTriggerLockMs = 10;
    static constexpr uint32_t kQueueLockMs = 50;
    // Texts an encoder port keeps waiting behind a slow line, as many as the engine keeps unsent; the
    // oldest go first.
    static constexpr size_t kMaxQueued = 1000;
    // How old a queued text may grow before it is of no use to whoever reads the line ("MaxSendAge").
    static constexpr double kDefaultMaxSendAge = 5.0;
    // A spell of dropped output is said when the writer has caught up, or after this long on a line
    // that stays behind.
    static constexpr double kDropSpellSeconds = 10.0;
    // How often a line that failed under the port (the device gone, an adapter pulled) is opened
    // again, until it opens.
    static constexpr double kReopenSeconds = 2.0;
    // What the row and the alarms tell the operator to do about a line lost, a ring full or output
    // dropped.
    static std::string ReopenSaid();
    static constexpr const char* kRingLostAdvice =
        "The program fell behind the line: close work it need not do, or lower the instrument's output rate";
    static constexpr const char* kSendLostAdvice =
        "The line is slower than the sentences sent to it: raise the baud rate of the port and its receiver";

    CSPort();
    ~CSPort() override;
    CSPort(const CSPort&) = delete;
    CSPort& operator=(const CSPort&) = delete;

    void SetDefaults();
    virtual void Settings(CESetObj& obj);
    void SetupComm() { SetComm(m_commPort); }
    // Closes the port and, for n above 0, opens COM n and starts its thread.
    void SetComm(int n);
    // Lets the line go and keeps the COM number chosen: at the program's close the settings are saved
    // after the lines are let go, and the next start opens the same port.
    void Close();
    // Once per trigger on the main thread; 1 when a message completed, data went out or the age state changed.
    int OnTrigger(double t, double dt);
    // One received byte with its read's time (reader thread).
    void NewByte(double t, unsigned char b);
    void SendData(char* text);
    void SendData(TX_MSG* msg);
    // Queue texts for the encoder's writer; 0, with nothing queued, when no writer runs to take them.
    // Beyond kMaxQueued the oldest waiting text is dropped and counted.
    int SendEncodeData(const std::string& text);
    int SendEncodeData(const std::list<std::string>& texts);
    // The decoder and encoder combos' callbacks: the port's decoder or encoder follows its index, and
    // an open line's thread follows the choice (a reader while a decoder is chosen, else a writer while
    // an encoder is), since a row offers its decoder or encoder only once its port was opened.
    void SetDecode();
    void SetEncode();

    // The choices of the COM port combo: "Off" (0), then "COM<n>" for every port from 1 to
    // kMaxComPort whose device exists or whose device the machine settings map (a mapped device that
    // is not there now, a pty gone with its session, can be mapped again), this port's own number
    // always among them (it holds the device), and the first number with neither device nor mapping:
    // there the "..." box maps a new device. Probing never opens a device.
    static constexpr int kMaxComPort = 128;
    std::vector<std::pair<std::string, int>> ComPortChoices() const;
    // The COM combo's list callback: the choices above, minus numbers another port of this program
    // holds; the entry of the current number.
    CELEnt* PopulateCOMPortList(CEList& list, void*);
    // The line settings of the chosen COM port (baud, data bits, parity, stop bits and the number's
    // device path), edited through the host's dialog; the port closes while it is open, its trigger
    // leaves it alone, and it opens again with what the dialog shows.
    void CfgPrt();

    bool SetupPortForHandshaking(bool);
    long SetupHandshaking(EHandshake mode);
    long SetupReadTimeouts(EReadTimeout mode);
    bool SetRTS(bool on);
    bool SetDTR();
    bool ClearDTR();
    bool GetCTS();

    // (start + data + parity + stop bits) / baud: the time one character takes on the line.
    static double CharTime(uint32_t baud, int byteSize, int parity, int stopBitsCode);

    bool IsOpen() const { return m_serial.IsOpen(); }
    bool ThreadRunning() const { return m_thread.IsRunning(); }
    // Bytes dropped because the ring was full, since the port opened.
    uint64_t Dropped() const { return m_dropped.load(); }
    // Texts queued for the writer that were dropped (the queue full, or older than MaxSendAge).
    uint64_t SendDropped() const { return m_sendDropped.load(); }
    bool WriterRunning() const { return m_writer.load(); }
    bool ReaderRunning() const { return m_threadKind == EThread::kReader && m_thread.IsRunning(); }
    // Whether the line failed under the open port and is being opened again.
    bool LineLost() const { return m_lineLost; }
    size_t RingCapacity() const { return m_ringBytes.size(); }
    CSerial& Serial() { return m_serial; }

    long m_lastError = 0;
    CPort m_port;
    CSPortHost* m_host = nullptr;
    int m_commPort = 0;
    std::string m_name;
    std::string m_path; // the device of the open (or last tried) COM number; set before a thread starts
    uint32_t m_baudRate = 9600;
    uint8_t m_byteSize = 8;
    uint8_t m_parity = CSerial::kNoParity;
    uint8_t m_stopBits = CSerial::kOneStopBit;
    uint8_t m_eventChar = 0;
    double m_maxSendAge = kDefaultMaxSendAge;
    // Controls shown only while a COM port is chosen; filled by the owning window, not owned.
    CList_Ptr<CECtrl> m_ctrls[2];

private:
    enum class EThread { kNone, kReader, kWriter };
    // The thread the choices ask for: a reader for a decoder, else a writer for an encoder.
    EThread WantedThread() const;
    // Starts the thread the choices ask for on the open line; stops the one running first when it is
    // another.
    void FollowChoice();
    void StopThread();
    // Bytes that waited on the line before a reader started were sent at times nobody took: read now,
    // they would all be stamped with one time, raise the rate, and overflow the ring as if the program
    // had fallen behind. They are dropped before the reader starts, and said.
    void SetAsideBacklog();
    // A reopen after a line failure leaves the row's lamp and text showing the failure until it opens.
    void OpenComm(int n, bool reopen = false);
    // The row as a port with nothing said yet shows it.
    void ClearRow();
    // "Comms Error [COM<n> (<device path>): <what the system says>]".
    std::string LineFailure(uint32_t error) const;
    // The reader or writer found the line failed: the thread ends and the main thread says so once.
    void LineFailed(uint32_t error);
    // Main thread: shows a line failure once, then opens the line again every kReopenSeconds. True
    // while the line is lost (the trigger has nothing else to do) or when the row changed.
    bool WatchLine(bool& changed);
    void ReaderLoop();
    void WriterLoop();
    void StartWriter();
    // Writes one queued text whole, waiting for a slow line as long as the port runs: a part of a
    // sentence is of no use to the reader.
    bool WriteWhole(const std::string& text);
    // Says a spell of dropped output once, on the main thread.
    void ReportSendDrops();
    // The row says when what it sends is not the sentence its encoder is named for; main thread.
    void NoteSent(const std::string& text);
    void Deliver(const uint8_t* bytes, uint32_t n, double t);
    // Main thread: hands the ring's bytes up to end to the port; the messages they completed.
    int Drain(size_t end);
    bool WriteBytes(const char* data, uint32_t n);

    std::atomic<int> m_running{0};
    EThread m_threadKind = EThread::kNone; // main thread: the thread last started on the line
    std::atomic<uint32_t> m_lineError{0};
    // Main thread only: the failure shown, and when (monotonic seconds) the next reopen is due.
    bool m_lineLost = false;
    double m_reopenAt = 0.0;
    // Main thread only: the line's settings box is up.
    bool m_editing = false;
    // Main thread only: the port's open failure is raised and not yet cleared by an open that worked.
    bool m_openSaid = false;
    CSerial m_serial;
    CThread m_thread;
    CMutex m_ringMx;
    std::vector<double> m_ringTimes;
    std::vector<uint8_t> m_ringBytes;
    std::atomic<size_t> m_read{0};
    std::atomic<size_t> m_write{0};
    std::atomic<uint64_t> m_dropped{0};
    uint64_t m_droppedReported = 0;
    CEvent m_sendEvent{true, false};
    CMutex m_sendMx; // one writer on the line at a time
    std::atomic<int> m_sent{0};

    // The writer's queue: each text with the time it was queued, so a late one is dropped, not sent.
    struct CQueued {
        double time = 0.0;
        std::string text;
    };
    CMutex m_queueMx; // guards m_queue
    std::deque<CQueued> m_queue;
    std::atomic<size_t> m_queued{0};
    std::atomic<bool> m_writer{false};
    std::atomic<double> m_sendAgeLimit{kDefaultMaxSendAge};
    std::atomic<uint64_t> m_sendDropped{0};
    // Main thread only: what was said, and when (monotonic seconds) the spell being counted began (0: none).
    uint64_t m_sendDroppedReported = 0;
    std::string m_sentAddress; // the address of the sentences the row last spoke of
    double m_dropSpellStart = 0.0;
};
