// CLumRxBuffer: the receive buffer of one sonar id, where the packet handler stores ping heads, lines, profiles and acoustic-zoom data for the acquisition thread.
#pragma once

#include <atomic>
#include <bitset>
#include <cstddef>
#include <cstdint>

#include "data/Ping.h"
#include "platform/sys/Sync.h"
#include "sequencer/rx/LockedValue.h"
#include "sonarnet/LumaroRecords.h"
#include "statbuf/StatBuf.h"

// Three rings of kRing slots (pings, profiles, zoom pings). Each holds the records as the packet
// handler read them, by name: the ping head, the zoom head, the profile's header and its beams, and
// per line its header and the data bytes it carried. A datagram is read once, when it comes; the
// acquisition thread and the image assembly only take fields. The handler fills the slot at a
// ring's write index and moves the index on at the tail (or after the profile); the acquisition thread
// reads from its own read index up to the write index after the ping event. The handler's methods
// run under the sequencer's receive-list mutex; the write indices have their own locks because the
// acquisition thread reads them without that mutex.
//
// The write index never moves onto the read index: that slot may be half way through the image
// assembly, and a reader that saw read == write would take a full ring for an empty one. When the
// acquisition thread is a ring behind, the record just filled is kept out and counted (an overrun),
// and the next one refills the same slot. So a ring hands over at most kRing - 1 records, and the
// acquisition thread moves a read index on (release) only once it is done with the slot.
//
// The network library closes a ping without a tail when the next head comes; such a ping never
// reaches the acquisition thread, so the handler books the lines it lacked itself (see
// TakeSuperseded) instead of handing over a half-empty image.
//
// Nothing outside the stores is ever written: a line index at or past kLines, a line longer than a
// line record's data and a profile of more than kProfileEntries entries are dropped or cut, and
// each such case is counted.
class CLumRxBuffer {
public:
    static constexpr int kRing = 10;
    static constexpr int kLines = 2500;    // line records per ping slot
    static constexpr int kLineData = 1024; // data bytes a line record keeps
    static constexpr int kProfileEntries = 512;

    // One line as stored: its header by name and the first kLineData bytes of its data (a line
    // carries its data length in its header; the rest of the array holds whatever came before).
    struct StoredLine {
        CLumPingLine header;
        uint8_t data[kLineData];
    };
    static constexpr size_t kStoreBytes = size_t(kRing) * kLines * sizeof(StoredLine);
    static constexpr unsigned kQualitySamples = 25;
    static constexpr unsigned kGpiSamples = 10;

    // Where a ping (or zoom ping) stands.
    enum PingState : int { PING_IDLE = 0, PING_HEAD_SEEN = 1, PING_LINE_SEEN = 2, PING_TAIL_SEEN = 3 };

    // Pings a new head closed before their tail came, and the lines they lacked.
    struct Superseded {
        int pings = 0;
        int lines = 0;     // lacked by all of them
        int lastLines = 0; // lacked by the last of them
    };

    // Counts of records that did not fit and were dropped or cut.
    struct Rejects {
        int strayLines = 0;   // a line of another ping id
        int lineIndexOut = 0; // a line index at or past kLines
        int cutLines = 0;     // a line with more than kLineData bytes of data
        int strayTails = 0;   // a tail of another ping id
        int cutProfiles = 0;  // a profile of more than kProfileEntries entries
        int overruns = 0;     // a whole ping, profile or zoom ping kept out of its full ring
    };

    // Records kept out of a full ring, and the image rows of those that were pings or zoom pings.
    struct Overruns {
        int records = 0;
        int lines = 0;
    };

    explicit CLumRxBuffer(uint16_t sonarId);
    virtual ~CLumRxBuffer();
    CLumRxBuffer(const CLumRxBuffer&) = delete;
    CLumRxBuffer& operator=(const CLumRxBuffer&) = delete;

    // The next index of a ring: 0 to 8 go up by one, 9 goes back to 0.
    static int NextIndex(int i) { return i >= kRing - 1 ? 0 : i + 1; }
    // A received line into a line record: its header, then the data length its header gives, at
    // most kLineData bytes. True when the line's data had to be cut.
    static bool CopyLine(StoredLine& record, const CLumPingLine& line, const uint8_t* data);
    // Scope data: lines meant for the A-scan scope, which make no image rows. The handler keeps
    // them out of the line store and the image assembly gives such a ping no rows, both from here.
    static bool IsScopeData(int16_t dataType) { return dataType == PingDataType::kScope; }

    // The image rows of a ping, worked out here once for the image assembly and for the lines a
    // ping closed without its tail lacked, so that both count the same rows.
    struct RowSpan {
        int first = 0, last = 0;
    };
    // Range lines merged per row, from a head's or profile's compression exponent.
    static int LineCompression(uint8_t exponent);
    // The rows from a head's or profile's first and last range line.
    static RowSpan Rows(int firstLine, int lastLine, int compression);
    // A zoom head's first and last row, the rows the library hands over: its end line is the first
    // range line past the window, and a last group of lines the compression does not fill makes no row.
    static RowSpan ZoomRowSpan(const CLumZoomPingHead& zoomHead);
    // The rows of a ping head's (or zoom head's) image, at most kLines.
    static int HeadRows(const CLumPingHead& head);
    static int ZoomRows(const CLumZoomPingHead& zoomHead);

    // ---- the handler's side; acquiring: the sequencer's active flag read just before ----
    void OnHead(const CLumPingHead& head, bool acquiring);
    // data: the line's samples, as many bytes as its header gives.
    void OnLine(const CLumPingLine& line, const uint8_t* data, bool acquiring);
    void OnTail(uint8_t pingId, bool acquiring);
    // True when the extended tail belonged to this ping; its retries are then summed and the line
    // count for the link quality is the ping's end line.
    bool OnTailEx(const CLumPingTailEx& tail, bool acquiring, int& lineCount);
    void OnZoomHead(const CLumZoomPingHead& head, bool acquiring);
    void OnZoomLine(const CLumPingLine& line, const uint8_t* data, bool acquiring);
    void OnZoomTail(uint8_t pingId, bool acquiring);
    bool OnZoomTailEx(const CLumPingTailEx& tail, bool acquiring, int& lineCount);
    // A profile into the slot at the profile write index: its header and count beams, whose
    // entries start at entries (at most kProfileEntries are kept).
    void StoreProfile(const CLumDMGData::Header& header, const uint8_t* entries, int count);
    // The profile is complete: the write index moves on and the ping event is set.
    void FinishProfile();
    void OnSonarTime(uint64_t microseconds);
    // One GPI phase length (ms) into the high or low statistics; the error count grows when it lies
    // more than 10 % from the new mean.
    void OnGpiTiming(bool high, double ms);
    // One link-quality sample (percent); the new mean.
    double AddQuality(double percent);
    // The pings (or zoom pings) superseded since the last call, then none: for the acquisition
    // thread's lost-line figures, under the receive list's lock.
    Superseded TakeSuperseded(bool zoom);
    // The overruns since the last call, then none: for the same figures, under the same lock.
    Overruns TakeOverruns();
    // Whether the ping opened last carries scope data (from its own head): its lines are kept out
    // of the line store, and its slot is handed over at its tail like any other, without rows.
    bool ScopeMode() const { return m_scopeMode; }

    // ---- what the handler keeps ----
    uint16_t SonarId() const { return m_sonarId; }
    int headType = 0;           // byte 25 of the last status packet
    uint8_t pingId = 0;         // of the last ping head
    uint16_t endLine = 0;       // of the last ping head
    uint16_t lastImageWord = 0; // kept by the acquisition thread
    CEvent pingEvent{false, false};
    // Set with pingEvent when given (by the owner, before the first record): one event that every
    // head's completed ping sets, for a loop that waits on one head while serving the others.
    CEvent* anyPingEvent = nullptr;
    // Sys::Counter() when the handler closed each slot of the ping, profile and zoom rings (0:
    // never): a backlog drained in one wake-up dates each ping by its own; written before the slot's
    // write index moves on, read under the same mutex.
    int64_t headClosedAt[kRing] = {}, profileClosedAt[kRing] = {}, zoomClosedAt[kRing] = {};
    int heads = 0, lines = 0, tails = 0;
    // Image rows the pings closed so far lacked, at their tail or when the next head cut them short:
    // the lines lost for good, which lines still on their way at any moment are not.
    int lackedLines = 0;
    int lagCounter = 0; // the acquisition thread's
    int firstPassRetries = 0, secondPassRetries = 0, tailRetries = 0;
    int extendedTails = 0;
    uint16_t lastTailImageWord = 0; // word 18 of the last extended tail
    int lastRetries = 0;
    CLockedValue<int> headWrite;
    std::atomic<int> headRead{0};
    CLockedValue<int> profileWrite;
    std::atomic<int> profileRead{0};
    int profileCount[kRing] = {}; // entries stored in each profile slot
    // Seconds, from the last time record. It and the zoom index below are the handler's, which the
    // image assembly reads on the acquisition thread outside the receive list's lock: atomics.
    std::atomic<double> sonarClock{0.0};
    uint8_t flags[2] = {};    // the acquisition thread's
    int lastTrigger = 0;      // the acquisition thread's: the Trigger last pinged with
    bool opModeKnown = false; // the acquisition thread's: the operating-mode bit seen ...
    uint8_t opMode = 0;       // ... and its last value
    CStatBuf quality;
    CStatBuf gpiHigh, gpiLow;
    int gpiHighErrors = 0, gpiLowErrors = 0;
    std::atomic<uint16_t> zoomIndex{0}; // of the last zoom head
    uint8_t zoomPingId = 0;
    uint16_t zoomLineCount = 0;
    int zoomHeads = 0, zoomLines = 0, zoomTails = 0, zoomExtendedTails = 0;
    CLockedValue<int> zoomWrite;
    std::atomic<int> zoomRead{0};
    // Where the ping and zoom ping stand, moved only by the records taken while acquiring: a line
    // or tail of another ping id is no step of the one under way.
    int headState = PING_IDLE;
    int zoomState = PING_IDLE;
    Rejects rejects;

    // ---- the stores, by slot ----
    CLumPingHead& Head(int slot) { return m_headRing[slot]; }
    StoredLine& Line(int slot, int index) { return m_lines[size_t(slot) * kLines + size_t(index)]; }
    CLumDMGData::Header& Profile(int slot) { return m_profileHeaders[slot]; }
    CLumDMGData::BeamEntry* ProfileEntries(int slot) { return m_profileEntries[slot]; }
    CLumZoomPingHead& ZoomHead(int slot) { return m_zoomHeadRing[slot]; }
    StoredLine& ZoomLine(int slot, int index) { return m_zoomLines[size_t(slot) * kLines + size_t(index)]; }

private:
    // A ping being filled while acquiring: the lines its head announced and those stored.
    struct OpenPing {
        bool open = false;
        int expected = 0;
        int stored = 0;
        std::bitset<kLines> seen;

        void Open(int lines);
        void Stored(int index);
        // Closes it; the lines it still lacked (0 when it was not open).
        int Close();
    };
    // A new head came: the ping still open is over, and the lines it lacked are added to into and
    // returned.
    static int Supersede(OpenPing& ping, Superseded& into);

    // Sets the ping event, and the owner's event for every head when it gave one.
    void SignalPing();
    // Signals the ping event when the ping is complete and no zoom ping is half way; both states
    // then go back to idle.
    void Complete();
    // A ping's tail came: its head slot is dated and handed on, and the ping completed.
    void CloseHeadSlot();
    // Hands the slot at write over to the reader, dated now, unless the ring is full up to the
    // reader's slot: the record is then an overrun of rows lines and the slot stays for the next.
    bool HandOver(CLockedValue<int>& write, const std::atomic<int>& read, int64_t (&closedAt)[kRing], int64_t now,
                  int rows);
    // False when the line was dropped.
    bool StoreLine(StoredLine* store, int slot, const CLumPingLine& line, const uint8_t* data);
    void SumRetries(const CLumPingTailEx& tail);

    const uint16_t m_sonarId;
    // The handler's alone: each head sets it for the ping it opens. The acquisition thread
    // assembles older pings and so must never decide it.
    bool m_scopeMode = false;
    OpenPing m_open, m_zoomOpen;
    Superseded m_superseded, m_zoomSuperseded;
    Overruns m_overruns;
    CLumPingHead m_headRing[kRing] = {};
    CLumDMGData::Header m_profileHeaders[kRing] = {};
    CLumDMGData::BeamEntry m_profileEntries[kRing][kProfileEntries] = {};
    CLumZoomPingHead m_zoomHeadRing[kRing] = {};
    StoredLine* m_lines = nullptr;
    StoredLine* m_zoomLines = nullptr;
};
