// SimTruth: what the simulated head's last live pings were drawn from, so that a test can learn where the scene's objects stood in a ping it received; SceneClock: the live scene's time, which a test may hold.
#pragma once

#include "tools/scene/SimScene.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// One live line ping as the head drew it: the number its head carried, the scene's time and fan,
// and the scene itself (shared, so a ping drawn before a new seed remade the scene keeps its own).
struct DrawnPing {
    uint8_t wireId = 0;
    double seconds = 0.0;
    SceneFan fan;
    std::shared_ptr<const CSimScene> scene;
};

// The live scene's time: seconds since the head started, standing still while held, and going on from
// where it stood when let go, so that a test can hold the objects where it measures them.
class SceneClock {
public:
    double Seconds() const;
    void Hold(bool hold);

private:
    mutable std::mutex m_mx;
    std::chrono::steady_clock::time_point m_since = std::chrono::steady_clock::now();
    double m_before = 0.0; // seconds run up to m_since
    bool m_held = false;
};

class SimTruth {
public:
    // Fewer pings than the 256 numbers a line ping's head can carry: within the ring a number names
    // one ping, as pings go out numbered one after another.
    static constexpr size_t kKept = 200;

    // The pinging thread's, as it draws each ping; the oldest kept ping makes way.
    void Note(DrawnPing ping);
    // The kept ping that went out with this number, if any; the command loop's.
    std::optional<DrawnPing> Find(uint8_t wireId) const;
    // The last ping drawn, if any.
    std::optional<DrawnPing> Newest() const;
    // A restarted head numbers its pings anew: the kept ones would answer for the wrong pings.
    void Clear();

    // The "truth" answer for a drawn ping: a line per scene object,
    // "obj INDEX KIND RANGE_M BEARING_DEG LINE BEAM RADIUS_M IN_FAN", each ending in a newline.
    static std::string Lines(const DrawnPing& ping);

private:
    mutable std::mutex m_mx;
    std::vector<DrawnPing> m_ring; // grows to kKept, then m_next is overwritten
    size_t m_next = 0;
};
