// CLiveFeed: the live demo's link to the sonar network library: starts it for the heads, keeps them pinging, and keeps each head's counts and latest ping image.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// One head as the main thread sees it: a copy taken under the feed's lock.
struct CLiveHead {
    uint16_t id = 0;
    uint32_t address = 0; // the address the head is reached at, a | b << 8 | c << 16 | d << 24
    int statuses = 0;     // status packets received
    int headType = -1;    // from the latest status; -1 before the first
    uint32_t statusAddress = 0;
    int begun = 0, ended = 0; // pings
    int lines = 0;            // lines handed over
    int lost = 0, resent = 0; // lines
    int pictureSerial = 0;    // grows with every new picture
};

// The latest complete ping of a head: lines x beams samples as 0-255, nearest range first. 16-bit
// pings are scaled by their strongest sample, since their levels span far more than a picture shows.
struct CLivePicture {
    int beams = 0, lines = 0;
    std::vector<uint8_t> samples;
    int serial = 0;
};

class CLiveFeed {
public:
    // Range lines each ping asks for.
    static constexpr int kPingLines = 200;
    // Beyond these the picture keeps the first rows and beams only: it is a view, not a record.
    static constexpr int kMaxBeams = 2032;
    static constexpr int kMaxLines = 4096;

    // The heads by id and their dotted addresses; the library runs while the feed is started.
    explicit CLiveFeed(std::vector<CLiveHead> heads);
    ~CLiveFeed();
    CLiveFeed(const CLiveFeed&) = delete;
    CLiveFeed& operator=(const CLiveFeed&) = delete;

    // Starts the network (false when it could not bind its ports); only one feed runs at a time.
    bool Start();
    // Asks the heads to stop pinging and stops the network; the handler is gone when it returns.
    void Stop();
    // From the main loop: asks every head that has spoken but does not ping (yet, or again) to ping.
    void Tend(double now);

    // A copy of the heads' state for showing.
    std::vector<CLiveHead> Snapshot() const;
    // Copies head n's latest picture into out when it is newer than out's; false when it is not.
    bool TakePicture(size_t n, CLivePicture& out) const;

    // "A.B.C.D" into the form CLiveHead::address holds; false when it is not a dotted IPv4 address.
    static bool ParseAddress(const std::string& text, uint32_t& out);

private:
    struct Work {
        int pingBeams = 0;
        bool eight = true;
        bool open = false;
        int rows = 0;                  // highest line seen + 1
        std::vector<uint16_t> samples; // rows x pingBeams as they came, grown as lines come
        double lastConfig = -1e9;      // when a ping configuration last went out
        int seenBegun = 0;             // pings begun when Tend last looked
        double begunChanged = -1e9;    // when that count last grew
    };
    static void OnPacket(int code, int length, void* packet);
    void Handle(int code, int length, const uint8_t* p);
    int Index(uint16_t id) const;
    void SendRun(uint16_t id, bool run);

    static std::atomic<CLiveFeed*> s_running;
    mutable std::mutex m_mx;
    std::vector<CLiveHead> m_heads;
    std::vector<Work> m_work;
    std::vector<CLivePicture> m_pictures;
    bool m_started = false;
};
