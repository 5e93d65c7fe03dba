// SimTruth: the ring of the last live pings drawn and the "truth" answer worked out from one of them; the scene's clock.
#include "tools/lumsim/SimTruth.h"

#include <cstdio>
#include <utility>

namespace {

const char* KindName(SceneObject::Kind kind)
{
    switch (kind) {
    case SceneObject::Kind::Target: return "target";
    case SceneObject::Kind::Clutter: return "clutter";
    case SceneObject::Kind::Pipe: return "pipe";
    }
    return "unknown";
}

} // namespace

void SimTruth::Note(DrawnPing ping)
{
    std::lock_guard<std::mutex> l(m_mx);
    if (m_ring.size() < kKept) {
        m_ring.push_back(std::move(ping));
        return;
    }
    m_ring[m_next] = std::move(ping);
    m_next = (m_next + 1) % kKept;
}

std::optional<DrawnPing> SimTruth::Find(uint8_t wireId) const
{
    // Newest first: pings drawn with pattern pings between them can span more numbers than the
    // ring holds, and of two with one number the later is the one a receiver has just seen.
    std::lock_guard<std::mutex> l(m_mx);
    const size_t n = m_ring.size();
    for (size_t back = 1; back <= n; ++back) {
        const DrawnPing& p = m_ring[(m_next + n - back) % n];
        if (p.wireId == wireId)
            return p;
    }
    return std::nullopt;
}

std::optional<DrawnPing> SimTruth::Newest() const
{
    std::lock_guard<std::mutex> l(m_mx);
    if (m_ring.empty())
        return std::nullopt;
    return m_ring[(m_next + m_ring.size() - 1) % m_ring.size()];
}

void SimTruth::Clear()
{
    std::lock_guard<std::mutex> l(m_mx);
    m_ring.clear();
    m_next = 0;
}

std::string SimTruth::Lines(const DrawnPing& ping)
{
    std::string out;
    if (!ping.scene)
        return out;
    const std::vector<SceneObject>& objects = ping.scene->Objects();
    const std::vector<SceneTruth> truths = ping.scene->Truths(ping.fan, ping.seconds);
    for (size_t i = 0; i < truths.size(); ++i) {
        const SceneTruth& t = truths[i];
        char line[256];
        std::snprintf(line, sizeof line, "obj %zu %s %.6f %.6f %.6f %.6f %.6f %d\n", i, KindName(t.kind), t.rangeM,
                      t.bearingDeg, t.line, t.beam, objects[i].radius, t.inFan ? 1 : 0);
        out += line;
    }
    return out;
}

double SceneClock::Seconds() const
{
    std::lock_guard<std::mutex> l(m_mx);
    if (m_held)
        return m_before;
    return m_before + std::chrono::duration<double>(std::chrono::steady_clock::now() - m_since).count();
}

void SceneClock::Hold(bool hold)
{
    std::lock_guard<std::mutex> l(m_mx);
    if (hold == m_held)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (hold)
        m_before += std::chrono::duration<double>(now - m_since).count();
    m_since = now;
    m_held = hold;
}
