// CSimScene: a seabed scene a simulated head images, with moving and fixed objects, each object's truth and the pictures of its pings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The fan of a head: its beams at equal sine steps over the aperture, each in the middle of its
// share, as heads lay out their beams by default; its range lines at equal steps out from the head.
// Bearings in degrees, starboard positive; line n spans n to n + 1 steps, its centre halfway.
struct SceneFan {
    int beams = 256;
    int lines = 1450;
    double lineMetres = 12.0 / 1450.0;
    double apertureDeg = 120.0;
    // Beams at equal angle steps instead, the first and the last on the aperture's edges: the
    // layout of a bearing table that runs from one edge to the other.
    bool edgeBeams = false;

    double BearingDeg(int beam) const;
    // The beam, fractional, whose centre lies at a bearing (outside 0 to beams - 1 off the fan).
    double BeamAt(double bearingDeg) const;
    double RangeOf(double line) const { return (line + 0.5) * lineMetres; }
    double LineAt(double rangeM) const { return rangeM / lineMetres - 0.5; }
};

// One object of the scene. Positions in metres from the head: x to starboard, y ahead.
struct SceneObject {
    enum class Kind : uint8_t { Target, Clutter, Pipe };
    // An object pinned to an edge of whatever fan images it: its last range line (at the object's
    // bearing), or beam 0 (at the object's range). Pinned objects stand still.
    enum class Pin : uint8_t { None, LastLine, FirstBeam };
    Kind kind = Kind::Target;
    Pin pin = Pin::None;
    double x = 0.0, y = 5.0; // at time 0; a pipe's: the centre of its arc
    double speed = 0.0;      // metres per second; a target keeps within the scene's bounds
    double headingDeg = 0.0; // clockwise from ahead
    double radius = 0.1;     // a blob's; a pipe's half width
    double level = 200.0;    // echo near the head, 0-255
    // A blob sized in cells of whatever fan images it instead of by its radius: cellLines range
    // lines by cellBeams beams about its centre, at its full level in the cell nearest the centre
    // whatever its range, so that a test knows the cells and the peak it looks for.
    int cellLines = 0, cellBeams = 0;
    // A pipe: its arc about (x, y), from one bearing seen from there to a larger one, within -180 to 180.
    double arcRadius = 0.0, arcFromDeg = 0.0, arcToDeg = 0.0;
};

// Where an object stands at a time, in metres and in a fan's cells; a pipe by the middle of its arc.
struct SceneTruth {
    SceneObject::Kind kind = SceneObject::Kind::Target;
    double x = 0.0, y = 0.0;
    double vx = 0.0, vy = 0.0; // metres per second
    double rangeM = 0.0, bearingDeg = 0.0;
    double line = 0.0, beam = 0.0; // where its echo peaks, fractional
    bool inFan = false;            // line and beam round to a cell of the fan
};

class CSimScene {
public:
    struct Options {
        bool noise = true;  // the bed's speckle, a noise floor new each ping; without, pings of one time are alike
        bool seabed = true; // the seabed's return beyond the head's altitude
        double altitudeM = 2.0;
        double extentM = 12.0;   // targets keep from 0.15 to 1 of this ahead, and within 0.7 of it to each side,
                                 // or within as far as they start beyond that
        double halfLossM = 10.0; // range at which every echo has fallen to half
    };

    // A scene without objects.
    CSimScene(uint32_t seed, const Options& options);
    // The seed's scene: one large slow target, three small quick ones, static clutter, a pipe arc and
    // an object pinned to each of the fan's far edge and beam 0, placed and set moving by the seed.
    static CSimScene Live(uint32_t seed, const Options& options);

    void Add(const SceneObject& object) { m_objects.push_back(object); }
    const std::vector<SceneObject>& Objects() const { return m_objects; }

    SceneTruth Truth(size_t index, const SceneFan& fan, double seconds) const;
    std::vector<SceneTruth> Truths(const SceneFan& fan, double seconds) const;

    // The picture of ping number ping at a time: fan.lines rows of fan.beams samples, 0-255. The
    // ping number draws the speckle; the same seed, ping and time give the same picture. The
    // seabed of the last fan drawn is kept for the next picture.
    void Render(const SceneFan& fan, double seconds, uint32_t ping, std::vector<uint8_t>& picture);

private:
    struct Place {
        double x = 0.0, y = 0.0, vx = 0.0, vy = 0.0;
    };
    Place Where(const SceneObject& o, const SceneFan& fan, double seconds) const;
    double Loss(double rangeM) const { return m_options.halfLossM / (m_options.halfLossM + rangeM); }
    void Seabed(const SceneFan& fan);
    void Background(const SceneFan& fan, uint32_t ping, std::vector<uint8_t>& picture) const;
    void Draw(const SceneFan& fan, const SceneObject& o, double seconds, std::vector<uint8_t>& picture) const;
    void DrawCells(const SceneFan& fan, const SceneObject& o, double seconds, std::vector<uint8_t>& picture) const;

    uint32_t m_seed;
    Options m_options;
    std::vector<SceneObject> m_objects;
    // The seabed's return per cell of the fan it was worked out for, range loss included.
    SceneFan m_bedFan{0, 0, 0.0, 0.0};
    std::vector<float> m_bed;
};
