// CSimScene: the seabed, its speckle and range loss, the objects' motion and truth, and the pictures drawn from them.
#include "tools/scene/SimScene.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180.0;

uint32_t Mix(uint32_t h)
{
    h ^= h >> 16;
    h *= 0x7feb352dU;
    h ^= h >> 15;
    h *= 0x846ca68bU;
    h ^= h >> 16;
    return h;
}

// A number in [0, 1) drawn from the seed and a key: each object's draws stay the same whatever
// other objects draw, so a scene changes only where its code does.
double Draw01(uint32_t seed, uint32_t key)
{
    return Mix(Mix(seed) + key * 0x9E3779B9U) / 4294967296.0;
}
double DrawIn(uint32_t seed, uint32_t key, double lo, double hi)
{
    return lo + (hi - lo) * Draw01(seed, key);
}

// Speckle factors of mean about 1, spread as the Rayleigh amplitude of many scatterers is, by
// their 256 quantiles: a table read costs nothing beside a logarithm per sample.
struct Speckle {
    float factor[256];
    Speckle()
    {
        for (int i = 0; i < 256; ++i)
            factor[i] = float(std::sqrt(-2.0 * std::log((i + 0.5) / 256.0)) / std::sqrt(kPi / 2.0));
    }
};
const Speckle kSpeckle;

// Smooth noise in [0, 1] over the plane, one value per unit square corner, blended between them.
double ValueNoise(uint32_t seed, double x, double y)
{
    const double fx = std::floor(x), fy = std::floor(y);
    const auto corner = [seed](double cx, double cy) {
        return Mix(seed ^ Mix(uint32_t(int32_t(cx)) * 0x27d4eb2dU + uint32_t(int32_t(cy)))) / 4294967295.0;
    };
    const double tx = x - fx, ty = y - fy;
    const double sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
    const double top = corner(fx, fy) + (corner(fx + 1, fy) - corner(fx, fy)) * sx;
    const double bottom = corner(fx, fy + 1) + (corner(fx + 1, fy + 1) - corner(fx, fy + 1)) * sx;
    return top + (bottom - top) * sy;
}

// A coordinate moving at v from p0, turned back at lo and hi: where it is after t, and its speed then.
double Bounce(double p0, double v, double t, double lo, double hi, double& vNow)
{
    const double span = hi - lo;
    if (span <= 0.0) {
        vNow = 0.0;
        return lo;
    }
    double u = std::fmod(p0 - lo + v * t, 2.0 * span);
    if (u < 0.0)
        u += 2.0 * span;
    vNow = u <= span ? v : -v;
    return u <= span ? lo + u : hi - (u - span);
}

// The arc point of a pipe at a bearing from its centre.
void ArcPoint(const SceneObject& o, double x, double y, double deg, double& px, double& py)
{
    px = x + o.arcRadius * std::sin(deg * kDeg);
    py = y + o.arcRadius * std::cos(deg * kDeg);
}

uint8_t Clamp8(double v)
{
    return uint8_t(std::clamp(std::lround(v), 0L, 255L));
}

} // namespace

double SceneFan::BearingDeg(int beam) const
{
    if (edgeBeams)
        return beams > 1 ? apertureDeg * (double(beam) / (beams - 1) - 0.5) : 0.0;
    const double halfAperture = apertureDeg / 2.0 * kDeg;
    return std::asin((2.0 * beam + 1.0 - beams) / beams * std::sin(halfAperture)) / kDeg;
}

double SceneFan::BeamAt(double bearingDeg) const
{
    if (edgeBeams)
        return apertureDeg > 0.0 ? (bearingDeg / apertureDeg + 0.5) * (beams - 1) : 0.0;
    const double s = std::sin(bearingDeg * kDeg) / std::sin(apertureDeg / 2.0 * kDeg);
    return (s * beams + beams - 1.0) / 2.0;
}

CSimScene::CSimScene(uint32_t seed, const Options& options) : m_seed(seed), m_options(options) {}

CSimScene CSimScene::Live(uint32_t seed, const Options& options)
{
    CSimScene scene(seed, options);
    const double e = options.extentM;
    uint32_t key = 0;
    const auto draw = [&](double lo, double hi) { return DrawIn(seed, ++key, lo, hi); };
    // Somewhere in the fan's middle, at a range between near and far parts of the extent.
    const auto place = [&](SceneObject& o, double nearPart, double farPart, double halfSpanDeg) {
        const double r = draw(nearPart, farPart) * e, b = draw(-halfSpanDeg, halfSpanDeg) * kDeg;
        o.x = r * std::sin(b);
        o.y = r * std::cos(b);
    };
    const auto target = [&](double radius, double level, double speedLo, double speedHi) {
        SceneObject o;
        place(o, 0.3, 0.8, 40.0);
        o.radius = radius;
        o.level = level;
        o.speed = draw(speedLo, speedHi);
        o.headingDeg = draw(0.0, 360.0);
        scene.Add(o);
    };
    target(0.5, 250.0, 0.2, 0.4); // a slow large one, as a diver or a vehicle
    for (int i = 0; i < 3; ++i)
        target(draw(0.12, 0.2), draw(220.0, 255.0), 0.8, 2.0); // small quick ones, as fish
    for (int i = 0; i < 4; ++i) {
        SceneObject rock;
        rock.kind = SceneObject::Kind::Clutter;
        place(rock, 0.25, 0.95, 50.0);
        rock.radius = draw(0.1, 0.3);
        rock.level = draw(150.0, 220.0);
        scene.Add(rock);
    }
    SceneObject pipe;
    pipe.kind = SceneObject::Kind::Pipe;
    pipe.x = draw(-0.4, 0.4) * e;
    pipe.y = draw(0.1, 0.3) * e;
    pipe.arcRadius = draw(0.35, 0.55) * e;
    pipe.arcFromDeg = draw(-40.0, -10.0);
    pipe.arcToDeg = pipe.arcFromDeg + draw(30.0, 60.0);
    pipe.radius = 0.12;
    pipe.level = 210.0;
    scene.Add(pipe);
    for (SceneObject::Pin pin : {SceneObject::Pin::LastLine, SceneObject::Pin::FirstBeam}) {
        SceneObject edge;
        edge.kind = SceneObject::Kind::Clutter;
        edge.pin = pin;
        place(edge, 0.3, 0.7, 30.0);
        edge.radius = 0.15;
        edge.level = 240.0;
        scene.Add(edge);
    }
    return scene;
}

CSimScene::Place CSimScene::Where(const SceneObject& o, const SceneFan& fan, double seconds) const
{
    Place p{o.x, o.y, 0.0, 0.0};
    if (o.pin == SceneObject::Pin::LastLine) {
        const double r = fan.RangeOf(fan.lines - 1), b = std::atan2(o.x, o.y);
        p.x = r * std::sin(b);
        p.y = r * std::cos(b);
    } else if (o.pin == SceneObject::Pin::FirstBeam) {
        const double r = std::hypot(o.x, o.y), b = fan.BearingDeg(0) * kDeg;
        p.x = r * std::sin(b);
        p.y = r * std::cos(b);
    } else if (o.kind == SceneObject::Kind::Target && o.speed > 0.0) {
        const double e = m_options.extentM;
        const double vx = o.speed * std::sin(o.headingDeg * kDeg), vy = o.speed * std::cos(o.headingDeg * kDeg);
        // A target set outside the bounds has them reach out to where it starts, rather than be
        // put somewhere else at time 0.
        p.x = Bounce(o.x, vx, seconds, std::min(-0.7 * e, o.x), std::max(0.7 * e, o.x), p.vx);
        p.y = Bounce(o.y, vy, seconds, std::min(0.15 * e, o.y), std::max(e, o.y), p.vy);
    }
    return p;
}

SceneTruth CSimScene::Truth(size_t index, const SceneFan& fan, double seconds) const
{
    const SceneObject& o = m_objects.at(index);
    const Place p = Where(o, fan, seconds);
    SceneTruth t;
    t.kind = o.kind;
    t.x = p.x;
    t.y = p.y;
    if (o.kind == SceneObject::Kind::Pipe)
        ArcPoint(o, p.x, p.y, (o.arcFromDeg + o.arcToDeg) / 2.0, t.x, t.y);
    t.vx = p.vx;
    t.vy = p.vy;
    t.rangeM = std::hypot(t.x, t.y);
    t.bearingDeg = std::atan2(t.x, t.y) / kDeg;
    t.line = fan.LineAt(t.rangeM);
    t.beam = fan.BeamAt(t.bearingDeg);
    const long line = std::lround(t.line), beam = std::lround(t.beam);
    // An object on the edge beam of a fan whose beams reach the edges lies on the aperture's edge:
    // the round trip through its position must not push it out.
    constexpr double kEdgeSlackDeg = 1e-9;
    t.inFan = t.y > 0.0 && std::abs(t.bearingDeg) <= fan.apertureDeg / 2.0 + kEdgeSlackDeg && line >= 0 &&
              line < fan.lines && beam >= 0 && beam < fan.beams;
    return t;
}

std::vector<SceneTruth> CSimScene::Truths(const SceneFan& fan, double seconds) const
{
    std::vector<SceneTruth> all;
    for (size_t i = 0; i < m_objects.size(); ++i)
        all.push_back(Truth(i, fan, seconds));
    return all;
}

void CSimScene::Render(const SceneFan& fan, double seconds, uint32_t ping, std::vector<uint8_t>& picture)
{
    Seabed(fan);
    Background(fan, ping, picture);
    for (const SceneObject& o : m_objects)
        Draw(fan, o, seconds, picture);
}

void CSimScene::Seabed(const SceneFan& fan)
{
    if (fan.beams == m_bedFan.beams && fan.lines == m_bedFan.lines && fan.lineMetres == m_bedFan.lineMetres &&
        fan.apertureDeg == m_bedFan.apertureDeg)
        return;
    m_bedFan = fan;
    m_bed.assign(size_t(std::max(0, fan.lines)) * size_t(std::max(0, fan.beams)), 0.0f);
    if (!m_options.seabed)
        return;
    constexpr double kBedLevel = 40.0, kPatchM = 0.5;
    const double alt = m_options.altitudeM;
    for (int b = 0; b < fan.beams; ++b) {
        const double bearing = fan.BearingDeg(b) * kDeg;
        for (int n = 0; n < fan.lines; ++n) {
            const double r = fan.RangeOf(n);
            if (r <= alt)
                continue;
            // The first return off the bottom is the brightest; beyond it the bed's patches of mud,
            // sand and stone, which stay where they are in the world whatever the range.
            const double edge = 1.0 + 1.5 * std::exp(-(r - alt) / 0.25);
            const double texture =
                0.4 + 1.2 * ValueNoise(m_seed, r * std::sin(bearing) / kPatchM, r * std::cos(bearing) / kPatchM);
            m_bed[size_t(n) * size_t(fan.beams) + size_t(b)] = float(kBedLevel * edge * texture * Loss(r));
        }
    }
}

void CSimScene::Background(const SceneFan& fan, uint32_t ping, std::vector<uint8_t>& picture) const
{
    constexpr double kFloor = 10.0;
    picture.resize(m_bed.size());
    for (int n = 0; n < fan.lines; ++n) {
        const size_t row = size_t(n) * size_t(fan.beams);
        // The speckle is the bed's own: the echoes of its grains add up the same way ping after ping while
        // neither head nor bed moves, so it stays with the cell. Only the noise floor is drawn anew per ping.
        const uint32_t lineKey = Mix(m_seed ^ Mix(ping * 0x85ebca6bU + uint32_t(n)));
        const uint32_t bedKey = Mix(~m_seed ^ Mix(uint32_t(n) * 0x85ebca6bU));
        for (int b = 0; b < fan.beams; ++b) {
            const double bed = m_bed[row + size_t(b)];
            if (!m_options.noise) {
                picture[row + size_t(b)] = Clamp8(bed);
                continue;
            }
            const uint32_t grain = Mix(bedKey + uint32_t(b) * 0x9E3779B9U);
            const uint32_t h = Mix(lineKey + uint32_t(b) * 0x9E3779B9U);
            picture[row + size_t(b)] = Clamp8(bed * kSpeckle.factor[grain & 0xFF] + kFloor * ((h >> 8) & 0xFF) / 255.0);
        }
    }
}

void CSimScene::Draw(const SceneFan& fan, const SceneObject& o, double seconds, std::vector<uint8_t>& picture) const
{
    if (fan.lines <= 0 || fan.beams <= 0)
        return;
    if (o.cellLines > 0 && o.cellBeams > 0 && o.kind != SceneObject::Kind::Pipe) {
        DrawCells(fan, o, seconds, picture);
        return;
    }
    const Place p = Where(o, fan, seconds);
    const bool pipe = o.kind == SceneObject::Kind::Pipe;
    // The object's extent in range and bearing: a blob's disc, or the points along a pipe's arc.
    double rLo = 1e30, rHi = 0.0, bLo = 1e30, bHi = -1e30;
    const int points = pipe ? 32 : 0;
    for (int i = 0; i <= points; ++i) {
        double x = p.x, y = p.y;
        if (pipe)
            ArcPoint(o, p.x, p.y, o.arcFromDeg + (o.arcToDeg - o.arcFromDeg) * i / points, x, y);
        const double r = std::hypot(x, y), b = std::atan2(x, y) / kDeg;
        rLo = std::min(rLo, r);
        rHi = std::max(rHi, r);
        bLo = std::min(bLo, b);
        bHi = std::max(bHi, b);
    }
    // An object smaller than a cell still lights the cell nearest it: its reach is at least most of
    // a cell, across the beams (widest at its far end and off to the side) as along the lines.
    const double bMax = std::max(std::abs(bLo), std::abs(bHi));
    const double beamM = rHi * 2.0 * std::sin(fan.apertureDeg / 2.0 * kDeg) / fan.beams /
                         std::max(0.05, std::cos(std::min(bMax, 89.0) * kDeg));
    const double reach = std::max(o.radius, 0.75 * std::max(fan.lineMetres, beamM));
    const double spread = rLo > reach ? std::asin(reach / rLo) / kDeg : 180.0;
    const int n0 = std::max(0, int(std::floor(fan.LineAt(rLo - reach))));
    const int n1 = std::min(fan.lines - 1, int(std::ceil(fan.LineAt(rHi + reach))));
    const int b0 = spread >= 90.0 ? 0 : std::max(0, int(std::floor(fan.BeamAt(std::max(-90.0, bLo - spread)))));
    const int b1 = spread >= 90.0 ? fan.beams - 1
                                  : std::min(fan.beams - 1, int(std::ceil(fan.BeamAt(std::min(90.0, bHi + spread)))));
    // A blob's echo is its own, as strong all over as its range makes it, so it peaks at its centre;
    // a pipe's falls along its length.
    const double blobLoss = Loss(std::hypot(p.x, p.y));
    double ex = 0.0, ey = 0.0, fx = 0.0, fy = 0.0; // a pipe's ends
    ArcPoint(o, p.x, p.y, o.arcFromDeg, ex, ey);
    ArcPoint(o, p.x, p.y, o.arcToDeg, fx, fy);
    for (int b = b0; b <= b1; ++b) {
        const double bearing = fan.BearingDeg(b) * kDeg, sb = std::sin(bearing), cb = std::cos(bearing);
        for (int n = n0; n <= n1; ++n) {
            const double r = fan.RangeOf(n), x = r * sb, y = r * cb;
            double d;
            if (pipe) {
                const double a = std::atan2(x - p.x, y - p.y) / kDeg;
                d = a >= o.arcFromDeg && a <= o.arcToDeg
                        ? std::abs(std::hypot(x - p.x, y - p.y) - o.arcRadius)
                        : std::min(std::hypot(x - ex, y - ey), std::hypot(x - fx, y - fy));
            } else {
                d = std::hypot(x - p.x, y - p.y);
            }
            if (d >= reach)
                continue;
            // A cone, not a dome: cells near the centre then differ by more than a rounding.
            const double shape = 1.0 - d / reach;
            const double echo = o.level * (pipe ? Loss(r) : blobLoss) * (0.4 + 0.6 * shape);
            uint8_t& cell = picture[size_t(n) * size_t(fan.beams) + size_t(b)];
            cell = std::max(cell, Clamp8(echo));
        }
    }
}

void CSimScene::DrawCells(const SceneFan& fan, const SceneObject& o, double seconds,
                          std::vector<uint8_t>& picture) const
{
    const Place p = Where(o, fan, seconds);
    if (p.y <= 0.0)
        return;
    const double line = fan.LineAt(std::hypot(p.x, p.y)), beam = fan.BeamAt(std::atan2(p.x, p.y) / kDeg);
    // Far off the fan the cell numbers would not fit: nothing of the box could show anyway.
    const double reach = double(fan.lines) + fan.beams + o.cellLines + o.cellBeams;
    if (std::abs(line) > reach || std::abs(beam) > reach)
        return;
    // The box about the centre, its peak in the cell nearest the centre; a cone falling to 0.4 of the
    // level at the box's edge, so that the peak stands out of its neighbours by more than a rounding.
    const long peakLine = std::lround(line), peakBeam = std::lround(beam);
    const long line0 = std::lround(line - (o.cellLines - 1) / 2.0), beam0 = std::lround(beam - (o.cellBeams - 1) / 2.0);
    const double halfLines = o.cellLines / 2.0, halfBeams = o.cellBeams / 2.0;
    for (long n = std::max(0L, line0); n < std::min<long>(fan.lines, line0 + o.cellLines); ++n) {
        for (long b = std::max(0L, beam0); b < std::min<long>(fan.beams, beam0 + o.cellBeams); ++b) {
            const double d = std::max(std::abs(n - peakLine) / halfLines, std::abs(b - peakBeam) / halfBeams);
            const double echo = o.level * (0.4 + 0.6 * std::max(0.0, 1.0 - d));
            uint8_t& cell = picture[size_t(n) * size_t(fan.beams) + size_t(b)];
            cell = std::max(cell, Clamp8(echo));
        }
    }
}
