// CLumImageAssembly: a sonar's ping assembly: line pings (CTgtImgMutex) and the reorder ring of digitised pings (CDMGBuf).
#pragma once

#include "sonarnet/LumImageHost.h"
#include "sonarnet/LumRollCompensation.h"
#include "sonarnet/LumaroRecords.h"

#include "platform/sys/Sync.h"

#include <atomic>
#include <cstdint>
#include <vector>

// The line ping in flight. The receive dispatch alone changes it, one record at a time; the tail
// wait and the send path read only its atomics.
struct CTgtImgMutex {
    std::atomic<bool> open{false};
    uint8_t pingId = 0;
    uint8_t rle = 0;
    uint8_t code = 0;
    uint8_t factor = 1;
    // Modes 2 and 4, as the mode stood at the head: the client may change the mode mid-ping, and
    // the rows are sized for what the head decided.
    bool gather = false;
    uint16_t dataFlags = 0;
    // What every line of the ping is read as, settled by its head: 8-bit samples, run-length
    // coded ones to decode, the length a line that is not coded must have, and whether a line
    // in order is handed to the client as it came.
    bool eight = false;
    bool decode = false;
    bool handOver = false;
    int lineLength = 0;
    uint16_t beams = 0;
    std::atomic<int> lines{0};
    // Per line: resends left (kLineResends at opening), kLineReceived, or kLineGivenUp. Capacity is
    // kept between pings.
    std::vector<int16_t> states;
    // Modes 2 and 4: rows of samples, lines x factor rows of beams.
    std::vector<uint16_t> samples;
    std::atomic<int> lastLine{-1};
    std::atomic<bool> waiting{false};
    std::atomic<int> waitTicks{0};
    std::atomic<bool> waitArmed{false};
    uint16_t gapResends = 0;
    uint16_t tailLineResends = 0;
    std::atomic<uint16_t> tailResends{0};
    // Which tail request a final tail answers. A head answers its requests in the order they came,
    // and the one it read while its lines were still going out with the tail that ends them; one
    // held up after its lines answers each request it read late with a final tail of its own. So
    // the first final tail is the head's own and each after it answers the next request made since
    // the latest line came in order (heardAsks: the tail requests made before it arrived, which a
    // receive thread behind the kernel handles well after). askMark: the tail requests made before
    // the latest request for lines; a final tail that answers one of those comes ahead of the lines
    // asked for.
    uint16_t finalTails = 0;
    uint16_t heardAsks = 0;
    uint16_t askMark = 0;
    // When the latest tail requests were made (Sys::Counter), request k at k % kAskTimes: enough for
    // every request the tail wait makes before it gives up.
    static constexpr int kAskTimes = 32;
    int64_t askedAt[kAskTimes] = {};
    // When its head came, when the tail that last asked for resends came and how far behind the
    // receive thread then was: read when the next head closes the ping before they came.
    int64_t headArrivalNs = 0;
    ILumImageHost::CAsk ask;
};

// One slot of the digitised-ping ring.
struct CDMGBuf {
    // A reserved or half-filled slot asks for its ping at most this often; a slot at the limit
    // has nothing to ask for.
    static constexpr int kMaxResends = 6;

    uint32_t ping = 0;
    int resendCount = kMaxResends;
    int beams = 0;
    bool haveP = false, haveR = false;
    bool delivered = false;
    bool hasData = false;
    // Fingerprints of the 'P' and 'R' records taken for this ping (0: none), kept after
    // delivery: a copy that arrives later is known as one.
    uint64_t tagP = 0, tagR = 0;
    std::vector<uint8_t> data; // CLumDMGData: 44 + 8 x beams bytes; capacity kept
};

class CLumImageAssembly {
public:
    static constexpr int kSlots = 8;
    static constexpr int kLineHeader = 16;
    // Beam counts that fit a datagram after the line header.
    static constexpr int kMaxBeams8 = CLumPingHead::kMostBeams8;
    // Modes 2 and 4 keep every sample of a ping; pings beyond this are refused.
    static constexpr size_t kMaxSamples = size_t(16) << 20;
    static constexpr int kDmgHeader = 44;
    // A line's state: resends it may still be asked for, received, or given up.
    static constexpr int16_t kLineResends = 6;
    static constexpr int16_t kLineReceived = -1;
    static constexpr int16_t kLineGivenUp = 0;
    // Kinds of the resend request 0x30: lines and the tail of a ping, of a zoom ping.
    static constexpr uint16_t kRetryLines = 1;
    static constexpr uint16_t kRetryTail = 2;
    static constexpr uint16_t kRetryZoomLines = 5;
    static constexpr uint16_t kRetryZoomTail = 6;
    // The tail wait asks for the tail once fewer lines than this are still to come in order, and
    // stops waiting after this many quiet ticks.
    static constexpr int kTailWaitLines = 25;
    static constexpr int kTailWaitTicks = 20;

    explicit CLumImageAssembly(ILumImageHost& host);

    // Run-length coded samples: byte 0 and a count stand for that many zeros, byte 1 for one
    // zero, any other byte is a sample as it stands. Decodes the n bytes of in until they end or
    // beams samples are out, and answers how many; out holds beams + kRunSlack bytes, and the
    // bytes past the answer are left undefined.
    static constexpr int kRunSlack = 16;
    static int ExpandRunLength(const uint8_t* in, int n, uint8_t* out, int beams);

    // Records addressed to this sonar, with the client as their burst found it; zoom selects the
    // acoustic-zoom buffer and codes. A zoom head reaches the client as it came (56 bytes).
    void OnHead(const uint8_t* buf, int len, bool zoom, const CLumClient& client);
    void OnLine(const uint8_t* buf, int len, bool zoom, const CLumClient& client);
    void OnTail(const uint8_t* buf, int len, bool zoom, const CLumClient& client);
    void OnImage(const uint8_t* buf, int len, const CLumClient& client);

    // 5 ms: the tail wait of the normal buffer. 10 ms: the ping timer.
    void TailWaitTick();
    void PingTimerTick();

    void SetPingTimer(uint16_t ms);
    uint16_t PingTimer();
    bool LineWaiting() const { return m_line.waiting; }
    // Whether the 5 ms tail wait and the 10 ms ping timer have anything to do.
    bool TailWaitDue() const { return tailWait && m_line.waiting; }
    bool PingTimerRunning() const { return m_pingTimerRunning.load(std::memory_order_relaxed); }

    // The 5 ms tail wait runs while set.
    std::atomic<bool> tailWait{true};
    // Records dropped because they belong to no open ping, or to a ping or slot they cannot fit.
    std::atomic<uint32_t> dropped{0};
    // Restarts of the head seen in its buffered digitised pings.
    std::atomic<uint32_t> restarts{0};
    // Pings delivered with code 22, and lines handed over.
    std::atomic<uint32_t> imagesDelivered{0};
    std::atomic<uint32_t> linesDelivered{0};
    // The head's pacing, adapted to the resends each ping needed and written into its network
    // configuration: the inter-packet gap (15 to 255) and the packet delay.
    std::atomic<int> interPacketGap{15};
    std::atomic<int> packetDelay{0};

    CTgtImgMutex& Line(bool zoom) { return zoom ? m_zoom : m_line; }

private:
    struct Stat {
        double resends = 0.0, percent = 0.0;
    };
    void Close(CTgtImgMutex& b);
    // What a ping closed before its tail had asked for and received, read off its line states when
    // its next head supersedes it: nothing is counted on the way for it.
    static LUM_SupersededPing Counts(const CTgtImgMutex& b);
    void SendRetry(uint16_t kind, uint16_t first, uint16_t count);
    void Adapt(CTgtImgMutex& b);
    void AskForGap(CTgtImgMutex& b, int from, int n, bool zoom);
    static bool AnyLeftToAsk(const CTgtImgMutex& b);
    bool AskForMissing(CTgtImgMutex& b, bool zoom);
    void AskForTail(CTgtImgMutex& b, bool zoom);
    // Every tail request goes through here, the tail wait's too.
    void SendTailRetry(CTgtImgMutex& b, uint16_t kind);
    // The tail requests made before the line in hand arrived.
    uint16_t AsksBeforeArrival(const CTgtImgMutex& b, uint16_t asks) const;
    static bool AheadOfAskedLines(const CTgtImgMutex& b);
    void WaitAgain(CTgtImgMutex& b);
    static bool TailWaitAsks(const CTgtImgMutex& b);
    void DeliverLine(CTgtImgMutex& b, const uint8_t* buf, int len, int line, bool zoom);
    void Complete(CTgtImgMutex& b, const uint8_t* buf, const CLumPingTail& tail, bool zoom);

    void StoreHalf(CDMGBuf& s, const uint8_t* buf, int len, int beams, uint32_t ping, bool isP);
    bool Completable(const CDMGBuf& s) const { return s.hasData && s.haveP && s.haveR && !s.delivered; }
    void CompleteSlot(CDMGBuf& s);
    void ResetSlot(CDMGBuf& s, uint32_t ping);
    void FlushWindowTo(uint32_t newExpected);
    void StartWindow(uint32_t ping);
    // A buffered record ('P' or 'R') whose header and beam count have been checked.
    void OnBuffered(const uint8_t* buf, int len, int beams, uint32_t ping, bool isP, bool resend);
    void Replay(const uint8_t* buf, int len, uint32_t ping);
    // A new record behind the window: held, or with the one held, taken as a restart. False
    // when it is a copy of the held one.
    bool TakeRestartRecord(const uint8_t* buf, int len, uint32_t ping);
    void StepDeliveries();
    void SendPingResend(uint32_t ping);

    ILumImageHost& m_host;
    // The client as the record in hand found it: set as each record comes in, read by whatever
    // that record completes.
    CLumClient m_client;
    CTgtImgMutex m_line, m_zoom;
    // Decoded or renumbered line handed to the client.
    uint8_t m_lineOut[kLineHeader + kMaxBeams8 + kRunSlack];
    std::vector<uint8_t> m_beamBytes;

    CMutex m_imageMutex;
    std::atomic<uint32_t> m_imageBusy{0};
    CDMGBuf m_slots[kSlots];
    CDMGBuf m_single;
    bool m_windowSet = false;
    uint32_t m_expected = 0; // next buffered ping to deliver
    bool m_lastSeenSet = false;
    uint32_t m_lastSeen = 0;
    // A record behind the window, held until the next one tells whether the head restarted.
    bool m_restartHeld = false;
    uint32_t m_restartPing = 0;
    std::vector<uint8_t> m_restartRecord, m_restartReplay;

    CMutex m_timerMutex;
    uint16_t m_pingTimer = 0;
    // m_pingTimer != 0, for the 10 ms service to ask without the lock.
    std::atomic<bool> m_pingTimerRunning{false};

    Stat m_stats[64];
    int m_statIndex = 0, m_statFill = 0;

    // Roll compensation of 256-beam pings, built once.
    CMapSectorHandleAngleToBeamIndex m_map;
    CActiveRollCompensationStrategy m_roll;
    CDMGDataRollCompensationStrategy m_dmgRoll;
};
