// CKitTracker: candidates from each frame's regions, their association with tracks, and the tracks' confirmation, ageing and report.
#include "kits/tracker/KitTracker.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180.0;
// How a track's probability of existence moves with each frame that has its candidate or lacks it.
constexpr float kHitGain = 0.3f;
constexpr float kMissFactor = 0.7f;
constexpr float kFloorProbability = 0.001f;
// A frame long after the one before says nothing about speed: the prediction stops at this gap.
constexpr double kMaxGapS = 10.0;
// Frames larger than any sonar image are refused rather than scanned.
constexpr uint64_t kMaxCells = uint64_t(1) << 26;
// The candidates within the gate that one track weighs: its nearest.
constexpr size_t kChoices = 4;
// A region less than this part of the target's size across or along range is a speckle of the picture, not a
// target: a sonar picture's speckle lights single cells and thin streaks above any threshold (the seabed's
// first return most), and they would take every reported place from the targets while they last.
constexpr float kSpecklePart = 1.0f / 20.0f;

float Finite(float value, float fallback)
{
    return std::isfinite(value) ? value : fallback;
}

bool Within(float value, float low, float high)
{
    return value >= low && value <= high;
}

} // namespace

void CKitTracker::Configure(const ROVazuvizParameters& parameters)
{
    // A field that is not a number takes the kit's default, so one bad value cannot blind the tracker.
    const ROVazuvizParameters d;
    ROVazuvizParameters& p = m_parameters;
    p = parameters;
    for (auto [field, fallback] : {std::tuple{&p.TargetHeight, d.TargetHeight},
                                   {&p.TargetWidth, d.TargetWidth},
                                   {&p.MinWidth, d.MinWidth},
                                   {&p.MinHeight, d.MinHeight},
                                   {&p.MaxWidth, d.MaxWidth},
                                   {&p.MaxHeight, d.MaxHeight},
                                   {&p.MinWorkRange, d.MinWorkRange},
                                   {&p.MaxWorkRange, d.MaxWorkRange},
                                   {&p.TrackerError, d.TrackerError},
                                   {&p.Sensitivity, d.Sensitivity},
                                   {&p.MinBearing, d.MinBearing},
                                   {&p.MaxBearing, d.MaxBearing},
                                   {&p.DetectProb, d.DetectProb}})
        *field = Finite(*field, fallback);
    p.Sensitivity = std::clamp(p.Sensitivity, 0.0f, 100.0f);
}

SBTrackerState CKitTracker::Process(const Frame& frame)
{
    if (!Usable(frame))
        return SBTrackerOk;
    FindCandidates(frame);
    Predict(frame.time);
    AssociateActive();
    AssociateNearest(true);
    AssociateNearest(false);
    const bool lost = Age();
    StartTracks();
    Rank();
    return lost ? kActiveLost : SBTrackerOk;
}

bool CKitTracker::Usable(const Frame& f)
{
    return f.image && f.rows > 0 && f.cols > 0 && f.rows <= kMaxCells && f.cols <= kMaxCells &&
           f.rows * f.cols <= kMaxCells && std::isfinite(f.time) && std::isfinite(f.minRange) &&
           std::isfinite(f.maxRange) && f.maxRange > f.minRange && std::isfinite(f.minBearing) &&
           std::isfinite(f.maxBearing);
}

void CKitTracker::FindCandidates(const Frame& f)
{
    const ROVazuvizParameters& p = m_parameters;
    const auto threshold = static_cast<unsigned short>(std::lround(255.0f * (1.0f - p.Sensitivity / 100.0f)));
    m_regions.Find(f.image, uint32_t(f.rows), uint32_t(f.cols), threshold);
    const double lineM = double(f.maxRange - f.minRange) / double(f.rows);
    const double colDeg = double(f.maxBearing - f.minBearing) / double(f.cols);
    m_candidates.clear();
    for (const SKitRegion& region : m_regions.Regions()) {
        const double line = double(f.rows - 1) - region.row;
        const double range = f.minRange + (line + 0.5) * lineM, bearing = f.minBearing + (region.col + 0.5) * colDeg;
        Candidate c{float(range),
                    float(bearing),
                    float((region.lastCol - region.firstCol + 1) * std::abs(colDeg) * kDeg * range),
                    float((region.lastRow - region.firstRow + 1) * lineM),
                    range * std::sin(bearing * kDeg),
                    range * std::cos(bearing * kDeg),
                    region.mass,
                    false};
        const bool speckle = c.width < kSpecklePart * p.TargetWidth || c.height < kSpecklePart * p.TargetHeight;
        if (!speckle && Within(c.width, p.MinWidth, p.MaxWidth) && Within(c.height, p.MinHeight, p.MaxHeight) &&
            Within(c.range, p.MinWorkRange, p.MaxWorkRange) && Within(c.bearing, p.MinBearing, p.MaxBearing))
            m_candidates.push_back(c);
    }
    if (m_candidates.size() > kMaxCandidates) {
        std::nth_element(m_candidates.begin(), m_candidates.begin() + kMaxCandidates, m_candidates.end(),
                         [](const Candidate& a, const Candidate& b) { return a.mass > b.mass; });
        m_candidates.resize(kMaxCandidates);
    }
    std::sort(m_candidates.begin(), m_candidates.end(),
              [](const Candidate& a, const Candidate& b) { return a.y < b.y; });
}

void CKitTracker::Predict(double time)
{
    const double dt = m_timed ? std::clamp(time - m_lastTime, 0.0, kMaxGapS) : 0.0;
    m_lastTime = time;
    m_timed = true;
    for (Track& t : m_tracks) {
        t.x += t.vx * dt;
        t.y += t.vy * dt;
        t.range = float(std::hypot(t.x, t.y));
        t.bearing = float(std::atan2(t.x, t.y) / kDeg);
        t.hit = false;
    }
}

void CKitTracker::AssociateActive()
{
    const float gate = m_parameters.TrackerError;
    for (Track& t : m_tracks) {
        if (!t.active)
            continue;
        Candidate* best = nullptr;
        double bestDistance = 0.0;
        for (Candidate& c : m_candidates) {
            if (c.taken)
                continue;
            const double distance = Distance(c, t);
            const bool inRange =
                t.rangeWindowM > 0.0 ? std::abs(c.range - t.range) <= t.rangeWindowM / 2.0 : distance <= gate;
            const bool inBearing = t.bearingWindowDeg > 0.0
                                       ? std::abs(c.bearing - t.bearing) <= t.bearingWindowDeg / 2.0
                                       : distance <= gate;
            if (inRange && inBearing && (!best || distance < bestDistance)) {
                best = &c;
                bestDistance = distance;
            }
        }
        if (best)
            Take(t, *best);
    }
}

void CKitTracker::AssociateNearest(bool confirmed)
{
    // Candidates are sorted by how far ahead they lie, so each track looks only at the band of them
    // within the gate ahead and behind it rather than at every one.
    const double gate = m_parameters.TrackerError;
    m_pairs.clear();
    for (uint32_t ti = 0; ti < m_tracks.size(); ++ti) {
        const Track& t = m_tracks[ti];
        if (t.hit || t.active || (t.id != 0) != confirmed)
            continue;
        const size_t first = m_pairs.size();
        auto c = std::lower_bound(m_candidates.begin(), m_candidates.end(), t.y - gate,
                                  [](const Candidate& a, double y) { return a.y < y; });
        for (; c != m_candidates.end() && c->y <= t.y + gate; ++c) {
            const double distance = Distance(*c, t);
            if (!c->taken && distance <= gate)
                m_pairs.push_back(Pair{distance, ti, uint32_t(c - m_candidates.begin())});
        }
        // In clutter (the seabed's first return is a crowd of small regions) a track keeps only its nearest
        // few, which bounds the pairs to sort.
        if (m_pairs.size() - first > kChoices) {
            std::nth_element(m_pairs.begin() + long(first), m_pairs.begin() + long(first + kChoices), m_pairs.end(),
                             Nearer);
            m_pairs.resize(first + kChoices);
        }
    }
    std::sort(m_pairs.begin(), m_pairs.end(), Nearer);
    for (const Pair& pair : m_pairs) {
        Track& t = m_tracks[pair.track];
        Candidate& c = m_candidates[pair.candidate];
        if (!t.hit && !c.taken)
            Take(t, c);
    }
}

bool CKitTracker::Nearer(const Pair& a, const Pair& b)
{
    return a.distance < b.distance;
}

double CKitTracker::Distance(const Candidate& c, const Track& t)
{
    const double dx = c.x - t.x, dy = c.y - t.y;
    return std::sqrt(dx * dx + dy * dy);
}

void CKitTracker::Take(Track& t, Candidate& c)
{
    // The velocity follows the move since the track's last candidate, halfway each frame, so one
    // uneven centre does not throw the prediction.
    const double since = m_lastTime - t.seen;
    if (since > 0.0 && since <= kMaxGapS) {
        const double vx = (c.x - t.seenX) / since, vy = (c.y - t.seenY) / since;
        t.vx = t.moved ? t.vx + 0.5 * (vx - t.vx) : vx;
        t.vy = t.moved ? t.vy + 0.5 * (vy - t.vy) : vy;
        t.moved = true;
    }
    PlaceAt(t, c);
    t.probability += kHitGain * (1.0f - t.probability);
    t.hit = true;
    c.taken = true;
    if (t.id == 0)
        ++t.hits;
}

void CKitTracker::PlaceAt(Track& t, const Candidate& c) const
{
    t.x = t.seenX = c.x;
    t.y = t.seenY = c.y;
    t.seen = m_lastTime;
    t.range = c.range;
    t.bearing = c.bearing;
    t.width = c.width;
    t.height = c.height;
}

bool CKitTracker::Age()
{
    const float drop = std::max(m_parameters.DetectProb, kFloorProbability);
    bool lost = false;
    for (Track& t : m_tracks) {
        if (t.hit) {
            Confirm(t);
            continue;
        }
        t.probability *= kMissFactor;
        if (t.id != 0 && t.probability >= drop)
            continue;
        lost = lost || t.active;
        t.id = 0; // a track missed without an id goes below
    }
    std::erase_if(m_tracks, [](const Track& t) { return !t.hit && t.id == 0; });
    return lost;
}

void CKitTracker::StartTracks()
{
    for (const Candidate& c : m_candidates) {
        if (c.taken || m_tracks.size() >= kMaxTracks)
            continue;
        Track t;
        PlaceAt(t, c);
        t.hits = 1;
        t.hit = true;
        Confirm(t);
        m_tracks.push_back(t);
    }
}

void CKitTracker::Confirm(Track& t)
{
    if (t.id != 0 || t.hits < std::max<uint32_t>(1, m_parameters.DetectionFrames))
        return;
    if (++m_lastId == 0)
        ++m_lastId;
    t.id = m_lastId;
}

void CKitTracker::Rank()
{
    m_reported.clear();
    for (uint32_t i = 0; i < m_tracks.size(); ++i)
        if (m_tracks[i].id != 0)
            m_reported.push_back(i);
    std::sort(m_reported.begin(), m_reported.end(), [this](uint32_t a, uint32_t b) {
        const Track &x = m_tracks[a], &y = m_tracks[b];
        return std::tuple(!x.active, -x.probability, x.id) < std::tuple(!y.active, -y.probability, y.id);
    });
    const size_t most = m_parameters.MaxDetections;
    if (most != 0 && m_reported.size() > most)
        m_reported.resize(most);
}

SBDetection CKitTracker::Report(const Track& t)
{
    SBDetection d;
    d.ID = t.id;
    d.Range = t.range;
    d.Bearing = t.bearing;
    d.Width = t.width;
    d.Height = t.height;
    d.Aux4 = t.probability;
    d.Aux8 = t.hit ? 1 : 0;
    return d;
}

void CKitTracker::GetTracks(SBDetectionArray& tracks) const
{
    const auto count = static_cast<unsigned short>(std::min<size_t>(m_reported.size(), 65535));
    if (count > tracks.Size())
        tracks.Resize(count);
    tracks.Reset();
    for (unsigned short i = 0; i < count; ++i)
        tracks.Set(i, Report(m_tracks[m_reported[i]]));
}

bool CKitTracker::GetTrack(uint32_t id, SBDetection& track) const
{
    const Track* t = Find(id);
    if (t)
        track = Report(*t);
    return t != nullptr;
}

bool CKitTracker::EnableActive(uint32_t id, double rangeWindowM, double bearingWindowDeg)
{
    Track* t = Find(id);
    if (!t || !std::isfinite(rangeWindowM) || !std::isfinite(bearingWindowDeg))
        return false;
    t->active = true;
    t->rangeWindowM = rangeWindowM;
    t->bearingWindowDeg = bearingWindowDeg;
    Rank();
    return true;
}

void CKitTracker::DisableActive()
{
    for (Track& t : m_tracks)
        t.active = false;
    Rank();
}

bool CKitTracker::DisableActive(uint32_t id)
{
    Track* t = Find(id);
    if (t)
        t->active = false;
    Rank();
    return t != nullptr;
}

void CKitTracker::Clear()
{
    m_tracks.clear();
    m_reported.clear();
}

const CKitTracker::Track* CKitTracker::Find(uint32_t id) const
{
    if (id == 0)
        return nullptr;
    auto t = std::find_if(m_tracks.begin(), m_tracks.end(), [id](const Track& x) { return x.id == id; });
    return t != m_tracks.end() ? &*t : nullptr;
}

CKitTracker::Track* CKitTracker::Find(uint32_t id)
{
    return const_cast<Track*>(std::as_const(*this).Find(id));
}
