// SimPinger: the simulated head's pings: runs and triggered pings of line pings (with their zoom pings)
// or digitised pings, their loss, reordering and duplication, and the resends asked of them.
#pragma once

#include "sonarnet/LumaroRecords.h"
#include "tools/lumsim/SimHeldUp.h"
#include "tools/lumsim/SimPingRooms.h"
#include "tools/lumsim/SimTransfers.h"
#include "tools/lumsim/SimTruth.h"
#include "tools/scene/SimScene.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <vector>

// The acoustic-zoom window the last zoom configuration (0xC9) asked for, in range lines and beams.
struct SimZoomWindow {
    bool active = false;
    uint16_t startRange = 0, endRange = 0, startBeam = 0, endBeam = 0;
    uint8_t code = 0;           // range compression code, 1 to 4 merging 2 to 16 range lines
    uint16_t magnification = 0; // as the configuration carries it, 1/1638

    static SimZoomWindow Read(const uint8_t* b);

    static constexpr uint16_t kCodeBits = 0xF;
    static constexpr uint16_t kMaxCode = 4;
};

// What and how the simulated head pings; guarded by SimPinger::mx.
struct SimPingShape {
    // Range lines per second the simulated head samples, as the heads of the 120 degree family do
    // (125 MHz / 2.4 / 72 / 8): a line spans half the way sound travels in that time.
    static constexpr double kLineRateHz = 125e6 / 2.4 / 72.0 / 8.0;
    static constexpr double kDefaultSoundSpeed = 1500.0;
    static constexpr int kMaxLines = 24000;

    bool dmg = false;
    int beams = 256;
    int lines = 100;
    bool eight = true;
    bool rle = false;
    int code = 0;
    bool buffered = true;
    int tails = 0;
    double rate = 10.0;
    int spread = 80; // percent of the period the lines of a ping are spread over
    uint32_t loss = 0, reorder = 0, dup = 0;
    uint32_t limit = 0;
    int64_t skip = -1;
    uint32_t first = 1; // number of a run's first ping: a run can start just before the 8-bit ping id wraps
    // A head held up after each line ping's lines, before its final tail: the resend requests that
    // come from its last line on are read only once that tail has gone, and each is answered then,
    // in the order they came, as a head off its CPU does.
    bool holdRequests = false;
    // Datagrams handed to the kernel per call; 0 sends them one by one, paced over the period. A
    // head with bursts answers each ping configuration with the run bit by one ping at once.
    int burst = 0;
    SimZoomWindow zoom;
    // What line pings show: the fixed pattern, or the live scene of the seed (with or without its
    // noise) at the spacing of range lines the last configuration's speed of sound gives.
    bool live = false;
    bool noise = true;
    uint32_t seed = 1;
    double lineMetres = kDefaultSoundSpeed / 2.0 / kLineRateHz;
};

class SimPinger {
public:
    using Bytes = std::vector<uint8_t>;
    // How long a head that holds requests is held up before each final tail: long enough for a
    // receiver that asks for the tail every 5 ms once the lines stop to ask a dozen times, short
    // enough to leave a ping at 4 Hz room for the answers.
    static constexpr int kHeldUpMs = 80;
    // The pinger's way out for a batch of datagrams, all to the same peer.
    using SendMany = std::function<void(const std::vector<const std::vector<uint8_t>*>&)>;

    SimPinger(uint16_t& id, std::function<void(const Bytes&)> send, SendMany sendMany);
    ~SimPinger() { Stop(); }

    std::mutex mx;
    SimPingShape shape;
    // The switch toggles the pings carry.
    const SimTransfers* transfers = nullptr;
    // The head's own microsecond clock, read as each ping goes out: a ping is stamped with when it
    // was sent, whatever the rate, on the clock its statuses and serial bytes carry. Set before
    // the first ping.
    std::function<uint64_t()> clockUs;
    std::mt19937 rng{1};

    // A run of pings, at the shape's rate; triggered, one ping per Trigger instead.
    void Start(bool triggered = false);
    void Stop();
    // One ping now (after the one under way). A trigger while another waits adds nothing: the
    // head pings as fast as it is asked, never ahead of the asking.
    void Trigger();
    bool Running() const { return m_run; }
    // What the kept live ping whose head carried this number was drawn from.
    std::optional<DrawnPing> Drawn(uint8_t wireId) const { return m_truth.Find(wireId); }
    std::optional<DrawnPing> NewestDrawn() const { return m_truth.Newest(); }
    void HoldScene(bool hold) { m_sceneClock.Hold(hold); }

    // A datagram from the library: ping configurations start and stop, requests are answered.
    // arrivedUs is when it reached the machine (SimMonotonicUs); 0 for now.
    void OnReceive(const uint8_t* b, int n, int64_t arrivedUs = 0);

    // What went out and what was asked for. resent and requests hold every kind; the others split
    // them: lines and tails (of pings and zoom pings) sent again, and the requests for each.
    std::atomic<uint64_t> pings{0}, lines{0}, resent{0}, requests{0};
    std::atomic<uint64_t> zooms{0}, resentLines{0}, resentTails{0}, lineRequests{0}, tailRequests{0};
    // Batches of lines sent late, and (from the reading thread) requests read late.
    SimHeldUp heldUp;
    // The room each line ping left for its resends.
    SimPingRooms rooms;

private:
    // What a line ping (or zoom ping) leaves for resend requests: its lines, its final tail, and
    // whether that tail has gone out. Guarded by m_histMx; the lines change only on the pinging
    // thread, once the batches that point into them have gone.
    struct Sent {
        std::vector<Bytes> lines;
        Bytes tail;
        bool tailOut = true;
    };

    // A resend request 0x30 as it came.
    struct Retry {
        uint16_t kind = 0, first = 0, count = 0;
        int64_t arrivedUs = 0;
    };

    // Requests and configurations.
    void OnRetry(const Retry& r);
    // What answers a request, marked as sent again; under m_histMx.
    std::vector<Bytes> AnswersTo(const Retry& r, bool withLines = false);
    void Answered(const Retry& r, size_t sent);
    void HoldRequests();
    void HoldUp();
    void AnswerHeld();
    void TakeRange(const uint8_t* cfg);
    void Resend(Bytes d);
    void MarkResent(Bytes& d);

    // The way out of the ping under way.
    bool Chance(uint32_t ppm) { return ppm && std::uniform_int_distribution<uint32_t>(0, 999999)(rng) < ppm; }
    void Out(const Bytes& d, bool stable);
    void Ship();
    bool Emit(const Bytes& d, const SimPingShape& sp, bool stable);
    void Flush();

    // The pinging thread and its pings.
    void Loop(bool triggered);
    void Digitised(const SimPingShape& sp, uint32_t ping);
    uint16_t PictureSample(const SimPingShape& sp, int row, int beam) const;
    void Repaint(std::vector<Bytes>& lines, const SimPingShape& sp) const;
    bool CacheLines(const SimPingShape& sp);
    Bytes BuildLine(LumRecordType type, int n, int row, int firstBeam, int beams, const SimPingShape& sp) const;
    // What a ping's lines met on their way out.
    struct LinesOut {
        uint32_t dropped = 0; // first transmissions lost or skipped
        int64_t heldUpUs = 0; // the most the pace was late
    };
    LinesOut SendLines(const std::vector<Bytes>& all, const SimPingShape& sp,
                       std::chrono::steady_clock::time_point start, std::chrono::nanoseconds span,
                       const Bytes* midTail);
    void EndLines(Sent& s);
    void LinePing(const SimPingShape& sp, uint32_t ping, std::chrono::steady_clock::time_point start,
                  std::chrono::nanoseconds period);
    void ZoomPing(const SimPingShape& sp, uint32_t ping, std::chrono::steady_clock::time_point start,
                  std::chrono::nanoseconds span);
    void Picture(const SimPingShape& sp, uint32_t ping, uint8_t wireId);

    uint16_t& m_id;
    std::function<void(const Bytes&)> m_send;
    SendMany m_sendMany;
    // Bursts of the ping under way (its shape's, taken as it starts) and its datagrams waiting
    // for their batch; only the pinging thread touches them.
    int m_burst = 0;
    std::vector<const Bytes*> m_batch;
    std::deque<Bytes> m_owned;
    std::mutex m_triggerMx;
    std::condition_variable m_triggerCv;
    bool m_triggerDue = false;
    std::mutex m_runMx;
    std::atomic<bool> m_run{false};
    std::atomic<bool> m_triggeredRun{false}; // of the run under way
    std::thread m_thread;
    Bytes m_held;
    std::mutex m_histMx;
    Sent m_ping, m_zoom;
    // While the head is held up (holdRequests), the resend requests that came, in order; guarded
    // by m_histMx.
    bool m_holding = false;
    int64_t m_holdFromUs = 0; // SimMonotonicUs() as the hold began: requests that came from then on wait
    std::vector<Retry> m_heldRequests;
    // The shape the ping's lines were built for.
    int m_cacheBeams = -1, m_cacheLines = -1;
    bool m_cacheEight = false, m_cacheRle = false, m_cacheLive = false;
    uint16_t m_cacheId = 0;
    std::map<uint32_t, std::vector<Bytes>> m_images;
    // The live scene and this ping's picture of it; only the pinging thread touches them.
    std::optional<CSimScene> m_scene;
    std::shared_ptr<const CSimScene> m_truthScene; // m_scene's objects, for the pings drawn from it
    uint32_t m_sceneSeed = 0;
    bool m_sceneNoise = true;
    uint16_t m_sceneId = 0;
    SceneClock m_sceneClock;
    std::vector<uint8_t> m_picture;
    SimTruth m_truth;
};
