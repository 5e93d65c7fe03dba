// CKel4Seq: the sonar sequencer (the network binding, its broadcasts, polls and triggers, the packet handler and the per-sonar receive buffers) and CTmFnKel4, its clock model.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "core/base/OruList.h"
#include "core/controls/OruWnd.h"
#include "core/report/MsgBoxFlags.h"
#include "core/time/Tm80.h"
#include "core/time/TmSync.h"
#include "data/ShadeCoeffs.h"
#include "kits/bottom/BottomDetector.h"
#include "platform/sys/Sync.h"
#include "platform/sys/Thread.h"
#include "sequencer/rx/Kel4Packets.h"
#include "sequencer/rx/LockedValue.h"
#include "sequencer/rx/LumRxBuffer.h"
#include "statbuf/StatBuf.h"

class CDspScope;
class CESetObj;
class CKel4Seq;
class CSComm;
class CSerComm;
class CTgtImg;
class CTskLumaro;
class CTskInf;
class CPing;
class CAcousticZoom;

// "Kel4 Time": the PC clock, registered with the time synchronisation for as long as its sequencer lives.
class CTmFnKel4 : public CTmFnClock {
public:
    CTmFnKel4();
    CKel4Seq* m_seq = nullptr;
};

// Holds the sequencer's receive-list mutex for as long as it refers to a receive buffer, and gives
// it back when destroyed or released. Move-only; stays on the thread that made it.
class CLumRxBufLock {
public:
    CLumRxBufLock() = default;
    // The buffer of that sonar id (the first of the list for id 0), created when create is non-zero.
    CLumRxBufLock(CKel4Seq& seq, uint16_t sonarId, int create);
    CLumRxBufLock(CLumRxBufLock&& o) noexcept : m_mx(o.m_mx), m_buf(o.m_buf)
    {
        o.m_mx = nullptr;
        o.m_buf = nullptr;
    }
    CLumRxBufLock& operator=(CLumRxBufLock&& o) noexcept;
    CLumRxBufLock(const CLumRxBufLock&) = delete;
    CLumRxBufLock& operator=(const CLumRxBufLock&) = delete;
    ~CLumRxBufLock() { Release(); }

    void Release();
    explicit operator bool() const { return m_buf != nullptr; }
    CLumRxBuffer* Get() const { return m_buf; }
    CLumRxBuffer* operator->() const { return m_buf; }

private:
    CMutex* m_mx = nullptr;
    CLumRxBuffer* m_buf = nullptr;
};

class CKel4Seq : public COruWnd {
    ORU_DECLARE_DYNCREATE(CKel4Seq)

public:
    static constexpr unsigned kRateSamples = 50;
    static constexpr int kDefaultInterPingMs = 100;
    static constexpr float kDefaultSoundSpeed = 1499.2f;
    static constexpr int kXYScaleDivisor = 4;
    // A sonar status record silent for longer than this is dropped.
    static constexpr uint32_t kStatusExpiryMs = 5000;
    // Flags of the offline message: shown on the message bar.
    static constexpr int kOfflineMsgFlags = MB_OK_BTN | MB_HOLD | MB_ICON_INFO;
    static constexpr const char* kOfflineText =
        "This Lumaro Sonar Software is running offline\nand communications with the sonar is not\npossible. Another "
        "instance of the software\nmay be running already.";

    CKel4Seq();
    ~CKel4Seq() override;
    CKel4Seq(const CKel4Seq&) = delete;
    CKel4Seq& operator=(const CKel4Seq&) = delete;
    // The sonar network could not start when this sequencer was made: offline, said on the alarm console.
    bool NetworkRefused() const { return m_networkRefused; }

    // ---- window slots ----
    void SetOption(const std::string& key, const std::string& value) override;
    void OnTrigger(double t, double dt) override;
    void OnPoll(double t) override;
    void OnInfoMsg(int id, void* payload) override;
    // A linked comms window going: it is let go before any of it goes.
    void OnNfyWnd(COruWnd* wnd, int id, void* payload) override;
    void Settings(CESetObj& obj) override;

    // ---- operations ----
    // Starts (1) or stops (0) acquisition. The acquisition thread comes with the acquisition loop;
    // until then this sets the active flag alone.
    void SetActive(int on);
    // Sends the stay-alive to a sonar that one of the linked task's slots in use selects, while acquiring.
    void SendStayAlive(uint16_t sonarId);
    void GetBeamSpacing(uint16_t sonarId, short& mode, float& start, float& end);
    // Lets the user choose the folder of the transducer calibration record.
    void DoFileName();
    // Writes the transducer calibration record "cal.txt" into the calibration folder.
    void WriteCal();
    void ClearQI();
    double GetXYScale() const { return 256.0 / m_xyScale; }

    // ---- packet handler and receive buffers ----
    // The network library's client handler (registered by the constructor).
    static void PacketHandler(int code, int length, void* packet);
    static int RollSyncCallback(double sonarTime, int sonarId, float* roll);
    // The library's messages for the operator (its notices and alerts), as console lines.
    static void LibraryMessage(const char* text, const char* title);
    static int SectorAngleSyncCallback(int sonarId, float* start, float* end);
    // The buffer of that sonar id (the first of the list for id 0), created when create is
    // non-zero. Whenever it returns a buffer it returns with the receive-list mutex held, which the
    // caller gives back (UnlockRxList); null leaves it released. Our own code uses CLumRxBufLock.
    CLumRxBuffer* GetRxBuf(uint16_t sonarId, int create);
    void UnlockRxList() { m_rxLock.Unlock(); }
    // Deletes every receive buffer (the acquisition thread's end).
    void DeleteRxBufs();
    int RxBufCount();
    void SetGPIStatus(uint16_t sonarId, bool state);
    void CheckNewStatusWhileOnline(uint16_t sonarId);
    // The sequencer the library's callbacks reach, or null.
    static CKel4Seq* Current();

    // ---- image assembly: stored records of a receive buffer into the image (Kel4Assembly.cpp) ----
    // Each takes the slot at the buffer's read index of its ring; false for a record of another
    // sonar, which leaves the image untouched. A line is one stored line record.
    using StoredLine = CLumRxBuffer::StoredLine;
    bool ProcessPingHead(CTgtImg* img, CLumRxBuffer* buf);
    void ProcessPingLineInt(CTgtImg* img, const StoredLine* line);
    void ProcessPingLine(CTgtImg* img, const StoredLine* line);
    void ProcessPingTail(CTgtImg* img);
    bool ProcessDMGData(CTgtImg* img, CLumRxBuffer* buf, int full);
    bool ProcessAZPingHead(CTgtImg* img, CLumRxBuffer* buf);
    void ProcessAZPingLineInt(CTgtImg* img, const StoredLine* line);
    void ProcessAZPingLine(CTgtImg* img, const StoredLine* line);
    void ProcessAZPingTail(CTgtImg* img);
    void UpdatePingAvgSOS(double soundSpeed, uint8_t pingId, double time);
    // A head's or profile's stamp (microseconds of the head's clock) to system time into stamp: by
    // the hub's clock when the stamp lies near the head's last clock record (checking the hub's
    // time source too when asked), else by the head's serial time pairs; untouched when neither
    // converts it.
    void ConvertStamp(uint64_t sonarMicroseconds, uint16_t sonarId, double sonarClock, bool verifyHub, double& stamp);

    // ---- choice of the next image (Kel4NextImg.cpp) ----
    // The clock and sleep of the scheduled choice; tests give their own, null is TmSync and the
    // platform's sleep.
    struct ISchedClock {
        virtual ~ISchedClock() = default;
        virtual double Now() = 0; // seconds, TmSync time base
        virtual void SleepMs(uint32_t ms) = 0;
    };
    // The next ready ping slot in rotation (at most 2 x the XY scale divisor steps), its image
    // prepared; null when none is ready.
    CTgtImg* GetNextTgtImg();
    // A task slot an image goes to: its task id and its ping id (1-based).
    struct SlotRef {
        int16_t taskId = 0;
        int16_t pingId = 0;
        bool operator==(const SlotRef&) const = default;
    };
    // The image of the first enabled task slot that sonar serves, prepared as the rotation's; null
    // when no ready slot has it. Every further ready slot that sonar serves is added to further.
    CTgtImg* GetTgtImgFor(uint16_t sonarId, std::vector<SlotRef>& further);
    // The slot of the coming interval of the scheduler's cycle, after sleeping to its start; null
    // when it is not ready or the ping would leave too late.
    CTgtImg* GetNextScheduledTgtImg();
    ISchedClock* m_schedClock = nullptr;
    // The 8-bit ping number of the head last assembled (-1 none): lines of another ping are stale.
    int m_asmPingNumber = -1;
    // The profile's ranges (metres, beam order) in profiling mode, for the bottom detection.
    std::vector<double> m_dmgRanges;

    // ---- ping configuration (Kel4Trig.cpp) ----
    // Configures the ping's sonar from the ping and the sonar task and sends the configuration,
    // which makes the head ping; always 0.
    int TrigAq(CTgtImg* img, CPing& ping);
    // The task's other sonars that transmit with the pinging one get the same configuration.
    void TrigOthers(CTskLumaro* task, CPing& ping);
    // Brings the head's zoom in line with the block; sends it when anything changed or when forced.
    void TrigAcousticZoom(int sonarId, const CAcousticZoom& zoom, unsigned compression, bool force);
    void SendPingConfig(uint16_t id);
    void SendPingConfigAZ(uint16_t id, uint16_t index);
    // The 24-bit soft gain of a ping's bfGain under gain scheme 0 (linear), 1 or 2 (logarithmic).
    static uint32_t SoftGainValue(int16_t bfGain, int scheme);
    // log2 of a requested compression factor of 1 to 16; 0 for any other factor.
    static int CompressionCode(unsigned factor);
    // The head one ping configures and the task's choices it is configured by.
    struct TrigHead {
        CTskLumaro& task;
        int slot;      // the ping's slot, from 0
        int headType;  // the slot's head type
        uint16_t id;   // the pinging head
        bool advanced; // the task's engineering settings rather than the head's automatic ones
        int scheme;    // the ping's gain scheme (PingGain)
        uint8_t power; // the power-management byte
    };

    // ---- acquisition loop (Kel4Acq.cpp) ----
    static constexpr const char* kPingComplete = "$PQVXTRC,1";
    // The ping-complete sentence with its checksum, as sent over UDP.
    static std::string PingCompleteSentence();
    // Posts it for the UDP controller in the sonar task's outbox.
    void SendPingCompleteUDP();
    // The acquisition thread's loop: rounds of choosing an image, triggering its ping and draining
    // the records into it, paced by the inter-ping delay, until acquisition stops.
    void ControlLoop();
    CTskInf* GetTskInf(int taskId);
    // The linked sonar task, else the first of the registry.
    CTskLumaro* GetLumaroTask();
    CTskLumaro* FirstLumaroTask();
    void BfmImg(CTgtImg* img);
    void BfmLoop();
    void ProcQIPkt(const unsigned char* packet, unsigned int length);
    // Sends a sonar's configuration when it has a status record; a beam count that differs from
    // the head's maximum asks the main thread to identify the heads again. False when not sent.
    bool SendConfigIfPresent(uint16_t id);
    // Asks the main thread to run the sonar task's identification (once until it has run).
    void PostOnId();
    std::atomic<bool> m_onIdPosted{false};
    static constexpr const char* kAcqThreadName = "CKel4SeqActive";
    // What one wake-up of the loop processes.
    struct Choice {
        bool head = false, dmg = false, zoom = false;
        bool Any() const { return head || dmg || zoom; }
    };
    // Which of the buffer's new records to process now, by their 8-bit ping numbers.
    Choice ChooseRecords(CLumRxBuffer& buf);
    // The chosen records into the image; true when the operating-mode bit changed.
    bool ProcessRecords(CTgtImg* img, CLumRxBuffer* buf, const Choice& c, double& prevHeadTime, double& prevProfileTime,
                        double& prevZoomTime, double& rate);
    void FinishImage(CTgtImg* img, bool tableChanged);
    // Benchmarks and tests only: called on the acquisition thread just before an image goes to the
    // tasks, with the time its last record came in (Sys::Counter()). Set before acquisition starts.
    std::function<void(const CTgtImg&, int64_t closedAt)> m_handOverProbe;
    // Every receive buffer goes and every sonar is left quiet; the loop's last step.
    void EndAcquisition();
    // Waits for ev up to ms, or less when acquisition stops; true when ev was set.
    bool AcqWait(CEvent& ev, uint32_t ms);
    CThread m_acqWorker;
    CMutex m_acqStartLock;          // one start or stop at a time
    CEvent m_acqStop{true, false};  // set from a stop until the next start
    CEvent m_anyPing{false, false}; // set with each head's own ping event (its buffer holds it)
    CEvent m_qiEvent{false, false};
    CTgtImg* m_qiImg = nullptr; // the QI image being filled (nothing produces one)
    CLockedValue<int> m_qiLeft; // its bytes still to fill

    // ---- members ----
    CDspScope* m_scope = nullptr; // never set: no scope window is attached
    // Read by the packet handler with every record the library hands over: a lock there would cost
    // a round trip a line on the receive thread.
    std::atomic<int> m_active{0};
    CLockedValue<CStatBuf> m_imgRate, m_zoomRate, m_profileRate;
    CLockedValue<int> m_pingCount, m_qiCount, m_timeouts, m_noImage;
    CLockedValue<int> m_interPingMs{kDefaultInterPingMs};
    COruPtr* m_cursorTask = nullptr; // next task and slot to ping (acquisition loop)
    int m_cursorSlot = 0;
    const int m_xyScale = kXYScaleDivisor;
    CMutex m_ctrlLock;
    CMutex m_qiLock;
    CTmPrd m_stopwatch;
    CList_Ptr<CTgtImg> m_qiList;
    CShadeCoeffs m_shade;
    CTmFnKel4 m_clock;
    int m_linesLostPing = 0, m_linesLostTotal = 0, m_linesReceived = 0;
    // The records among m_linesLostTotal's losses that never became an image, by cause: a ping the
    // library closed at the next head (the receive side was late) or one kept out of a ring the
    // loop had not yet freed a slot of (the loop was late). Apart, since each points to another
    // thread. The acquisition thread's; read them once it has stopped.
    struct UnassembledTotals {
        long supersededPings = 0, supersededLines = 0;
        long overrunRecords = 0, overrunLines = 0;
    };
    UnassembledTotals m_unassembled;
    float m_soundSpeed = kDefaultSoundSpeed;
    // The comms windows linked by name; the sequencer is attached to each, which tells it as it goes.
    std::atomic<CSComm*> m_scomm{nullptr};
    std::atomic<CSerComm*> m_sercomm{nullptr};
    // Held shared by every delivery to those windows (status and serial data on the library's
    // receive thread, stamp conversions on the acquisition thread) and to the sonar task from the
    // library's and the UDP receive threads, and exclusively while one is let go, so no window is torn
    // down under a delivery. Shared, so that the threads never wait for each other.
    std::shared_mutex m_commLock;
    CList_Ptr<CLumRxBuffer> m_rxBufs; // under m_rxLock
    // The packet handler holds it for every record on the library's time-critical receive thread;
    // the acquisition and main threads hold it briefly. It lends them the receive thread's
    // priority, so a holder preempted on a busy machine does not stall the receive thread.
    CMutex m_rxLock;
    // The buffer of that sonar id (the first for id 0), or null; under m_rxLock.
    CLumRxBuffer* RxBufOf(uint16_t sonarId);
    // Lists a buffer made outside the lock, unless one of its id came first (then it goes); the
    // listed one. Under m_rxLock.
    CLumRxBuffer* ListRxBuf(CLumRxBuffer* fresh);
    CAutomaticBottomDetector m_bottom;
    double m_lastProfileRoll = 0.0, m_lastProfileTime = 0.0;
    int m_zoomLinesReceived = 0, m_zoomLinesLost = 0;
    std::atomic<uint8_t> m_stall{0};
    CLockedValue<int> m_pingOnDemand;
    CLockedValue<int> m_pendingTriggers;
    CEvent m_pingGate{true, false};
    std::atomic<COruWnd*> m_scheduler{nullptr};
    // The sonar task the sequencer works for (option "Task", or the first sonar task in the registry at a
    // start): the sequencer is attached to it, and its going stops acquisition and clears the link.
    std::atomic<CTskLumaro*> m_task{nullptr};
    // Links the sonar task (main thread).
    void LinkTask(CTskLumaro* task);
    CLockedValue<int> m_pendingSelection; // slot index + 1 to re-identify; 0 none
    CLockedValue<int> m_headChanged;
    double m_slotSoundSpeed[4] = {};

    static int m_doCalOnNextData;
    static std::string m_calFileName;

protected:
    int OnCreate() override;

private:
    // Says on the alarm console and standard error that the network did not start, why, and what to do.
    void SayOffline();
    // The sequencer as the packet handler sees it.
    class CPacketHost final : public IKel4PacketHost {
    public:
        explicit CPacketHost(CKel4Seq& seq) : m_seq(seq) {}
        bool Acquiring() override;
        CLumRxBuffer* FindRxBuf(uint16_t sonarId) override;
        void ReleaseRxBuf() override;
        void SerialData(int length, const uint8_t* packet) override;
        void StatusToPorts(const uint8_t* packet) override;
        void GpiStatus(uint16_t sonarId, bool state) override;
        void NewSonarWhileOnline(uint16_t sonarId) override;
        void HeadChanged() override;
        void HeadIdentified(uint16_t sonarId, int headType, int beams) override;
        void StayAlive(uint16_t sonarId) override;

    private:
        CKel4Seq& m_seq;
    };

    // Links wnd (a comms window, the scheduler, the sonar task) to the sequencer, letting go of the one it
    // replaces; the sequencer is attached to it, so it hears of it going (OnNfyWnd).
    template <class W> void LinkWnd(std::atomic<W*>& link, W* wnd);
    // The sequencer the callbacks reach; clearing it waits for callbacks still running.
    static void SetCurrent(CKel4Seq* seq);
    // ControlLoop's state and steps (Kel4Acq.cpp).
    struct AcqLoop;
    void StartLoop(AcqLoop& loop);
    // A change of the inter-ping delay empties the interval statistics measured under the old one.
    void ForgetIntervalsOnDelayChange(AcqLoop& loop);
    // Ping on demand: waits for a trigger and takes it; false when none came.
    bool WaitForTrigger();
    // The image to acquire: the scheduler's while it is on, else the next ready slot's (or none).
    // False when the scheduler has none this time, which ends the round at once.
    bool ChooseImage(AcqLoop& loop);
    // Triggers the round's image's ping and drains its records into images for the tasks; false when
    // the image's task stalls pinging, which drops the image and ends the round at once.
    bool CollectPing(AcqLoop& loop);
    // Configures and triggers the ping; the sonar's receive buffer.
    CLumRxBuffer& TriggerPing(AcqLoop& loop);
    // The sonar's receive buffer, made and listed first if it has none while the other heads'
    // pings are handed over.
    CLumRxBuffer& RxBufServing(AcqLoop& loop, uint16_t id);
    // Waits for the ping's data and hands over every image whose records are complete.
    void DrainPing(AcqLoop& loop, CLumRxBuffer& buf, uint16_t id);
    // False on a stop or a time-out (counted, alarmed and paused for).
    bool WaitForData(AcqLoop& loop, CLumRxBuffer& buf);
    // The round's data are there: its latency, and in ping-on-demand mode the ping-complete sentence.
    void DataArrived(AcqLoop& loop);
    // The images one head's drained pings go into (Kel4Acq.cpp).
    struct Take;
    // The image the chosen records go into; null when a further ping has no copy to go into.
    CTgtImg* NextTarget(Take& take, int64_t closedAt);
    // The chosen records into the target, which goes to the tasks.
    void Deliver(AcqLoop& loop, Take& take, CLumRxBuffer& buf, const Choice& c, CTgtImg* target, int64_t closedAt);
    // Waits for ev up to ms (or less when acquisition stops), meanwhile handing over every ping the
    // other heads complete; true when ev was set.
    bool ServingWait(AcqLoop& loop, CEvent& ev, uint32_t ms, const CLumRxBuffer* except);
    // The completed pings of every head but except go to the tasks now.
    void ServeCompleted(AcqLoop& loop, const CLumRxBuffer* except);
    void ServeHead(AcqLoop& loop, CLumRxBuffer& buf);
    // The lines of pings and records that never reached the ring go into the lost-line figures.
    void CountUnassembledLines(CLumRxBuffer& buf, uint16_t id, bool delivered);
    // Images left over go, the link-lost edge is reported, and a delivered ping's times are measured.
    void EndRound(AcqLoop& loop);
    // The pause before the next round.
    void Pace(AcqLoop& loop);
    // The loop's status line.
    void ReportLoop(const AcqLoop& loop);

    // TrigAq's steps, in the order it takes them (Kel4Trig.cpp).
    void ApplySpeedOfSound(const TrigHead& h, CPing& ping);
    // The gains of the task's scheme or its engineering settings; returns the range compression code.
    int ConfigureGains(const TrigHead& h, CPing& ping);
    // The loop's pause after this ping, in ms.
    int InterPingDelayMs(const TrigHead& h, const CPing& ping);
    void ConfigureProfiler(const TrigHead& h, CPing& ping);
    // How long the ping should take, in ms, for the status line.
    double ExpectedAcqMs(const TrigHead& h, const CPing& ping);
    // Every slot served by the pinging head brings the head's zoom in line with its own.
    void TrigZooms(const TrigHead& h, CPing& ping);

    // Stops acquisition and joins the acquisition thread (never from that thread itself); without
    // one, the buffers go at once.
    void StopActive();
    std::atomic<bool> m_acqThread{false}; // set while an acquisition thread runs
    bool m_networkRefused = false;
    CPacketHost m_host{*this};
};
