// CSynthScene: seeded sequences of sonar images of a simulated scene (the busy one, alone or with the live road's objects), one to four sonars of their own geometry, with each object's truth, and their hand-over to a task's ping slots.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "data/Ping.h"
#include "tools/scene/SimScene.h"

class CTask;
class CTgtImg;

// The geometry of one synthetic sonar's images. Its beams run at equal angle steps from +A/2 at
// beam 0 to -A/2 at the last (bearings in the ping's sense: radians, positive to port), its lines at
// the spacing its line rate gives, which is the one nearest to rangeM over lines that a whole line
// rate in hertz allows.
struct SynthSonar {
    int lines = 400;
    int beams = 128;
    double rangeM = 10.0;
    double apertureDeg = 120.0;
    float soundSpeed = 1500.0f;
    int16_t headId = 0; // the ping's sonar ids; 0: 100 + the sonar's index
};

class CSynthScene {
public:
    // A moving blob: lines by beams cells, peaking at kBlobLevel.
    static constexpr int kBlobLines = 6;
    static constexpr int kBlobBeams = 4;
    static constexpr double kBlobLevel = 200.0;
    // Noon of 1 June 2026 UTC, in seconds since 1 January 1980.
    static constexpr double kStartTime = 1464782400.0;

    struct Options {
        double frameSeconds = 0.1;     // between two images of one sonar
        double startTime = kStartTime; // image time of frame 0
        int16_t taskId = 1;
        bool noise = true;  // speckle and a noise floor: without it the images of a still scene repeat
        bool seabed = true; // the bottom's return beyond the scene's altitude
    };

    // A scene without objects, imaged by the sonars given (1 to 4; beyond four are left out, none
    // gives one of the default geometry). Sonar n has index n: the ping id and slot of its images.
    CSynthScene(uint32_t seed, const Options& options, const std::vector<SynthSonar>& sonars);
    // The seed's busy scene, laid out over the first sonar's range: the simulator's live scene with
    // its targets as moving blobs, each running straight in or out at one line of the first sonar an
    // image, beside its static clutter, its pipe arc and its objects on the last line and on beam 0.
    static CSynthScene Busy(uint32_t seed, const Options& options, const std::vector<SynthSonar>& sonars);
    // The busy scene with the live scene's two road objects after its own, as lumsim draws them: a
    // swimmer the movement classifier takes as probable and one that comes in close to the head and goes
    // out again, each of its own size and speed rather than a blob.
    static CSynthScene Living(uint32_t seed, const Options& options, const std::vector<SynthSonar>& sonars);

    // Every sonar images every object; returns the object's index.
    size_t Add(const SceneObject& object);
    // A blob centred on a cell of a sonar's fan at frame 0, moving straight out from the head by
    // linesPerImage of that sonar's lines an image (towards it when negative), until the scene's
    // bounds turn it, as they turn every moving target: at 0.15 and 1 of the first sonar's range
    // ahead and 0.7 of it to each side, or where the blob starts when that lies beyond.
    size_t AddBlob(int sonar, int line, int beam, double linesPerImage = 1.0);
    const std::vector<SceneObject>& Objects() const { return m_heads.front().scene.Objects(); }

    int Sonars() const { return int(m_heads.size()); }
    const SynthSonar& Sonar(int index) const { return HeadOf(index).sonar; }
    const SceneFan& Fan(int index) const { return HeadOf(index).fan; }
    // The ping record every image of the sonar carries: geometry, bearing table, ids, sound speed.
    const CPing& Ping(int index) const { return HeadOf(index).ping; }
    double Time(int frame) const { return m_options.startTime + frame * m_options.frameSeconds; }

    // The image of a sonar at a frame, into img (whatever it held before is dropped): the same seed,
    // sonar and frame give the same bytes.
    void Image(int sonar, int frame, CTgtImg& img);
    // The same into an image of the pool; the caller returns it with CTgtImg::DelImg.
    CTgtImg* NewImage(int sonar, int frame);
    // Where each object stands in a sonar's image at a frame, by object index.
    std::vector<SceneTruth> Truths(int sonar, int frame) const;

    // Sets a task up for the scene's images: its task id, one slot in use per sonar, each with the
    // sonar's ids, bearing table and aperture.
    void Fit(CTask& task) const;
    // Hands an image to the task as replay does: into its slot (CTask::Slot of the image's slot),
    // digitised, then broadcast as ORUMSG_IMAGE. The image stays the caller's.
    static void Feed(CTask& task, CTgtImg& img);
    // Every sonar's image of a frame, in sonar order, through Feed.
    void Feed(CTask& task, int frame);

private:
    // A sonar with its fan and its own copy of the scene: the scene keeps the seabed of the last fan
    // it drew, so each fan keeps its own rather than have it worked out again for every image.
    struct Head {
        SynthSonar sonar;
        SceneFan fan;
        CPing ping;
        CSimScene scene;
    };
    // sonar: of a geometry an image can hold, its ids set.
    static Head MakeHead(uint32_t seed, const CSimScene::Options& options, const SynthSonar& sonar, int index);
    const Head& HeadOf(int index) const;
    Head& HeadOf(int index);

    Options m_options;
    std::vector<Head> m_heads;
    std::vector<uint8_t> m_picture;
};
