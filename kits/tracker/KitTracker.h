// CKitTracker: our multi-target tracker behind the kit's C interface: regions of each frame turned into candidates, candidates associated with tracks, tracks confirmed, followed and dropped.
//
// How it works, frame by frame (Process):
// - Regions: cells above a threshold of 255 x (1 - Sensitivity / 100) (Sensitivity 0 to 100: higher detects
//   more easily), joined with their eight neighbours.
// - Candidates: a region's centre, weighted by each cell's excess over the threshold, gives its range (row 0
//   is the farthest; line n = rows - 1 - row spans minRange + n to n + 1 line steps, its centre halfway) and
//   its bearing (linear from minBearing at the left edge of column 0 to maxBearing at the right edge of the
//   last column); its width across beams and height along range are its cells' extent in metres at that
//   range. A candidate outside MinWidth..MaxWidth, MinHeight..MaxHeight, MinWorkRange..MaxWorkRange or
//   MinBearing..MaxBearing is ignored, and so is one narrower than a twentieth of TargetWidth or shorter than
//   a twentieth of TargetHeight (speckle); of the rest the heaviest kMaxCandidates are kept.
// - Association, on positions across and ahead in metres: each track is moved on by its velocity over the
//   time since the last frame. Actively followed tracks choose first: the nearest candidate within their
//   own windows (range window metres and bearing window degrees, each centred on the track; a window not
//   above 0 falls back to TrackerError). Then the nearest pairs of confirmed tracks and candidates within
//   TrackerError, then the same for tracks not yet confirmed; in clutter a track weighs only its four
//   nearest candidates within the gate.
// - Tracks: a track's position is its latest candidate's; its velocity follows the moves between
//   candidates. Its probability of existence starts at 0.5, rises by 0.3 of the way to 1 with each frame
//   that has its candidate and falls to 0.7 of itself with each that has none; a confirmed track is dropped
//   when that falls below DetectProb (or below 0.001, so none coasts for ever). A new track gets its id
//   after candidates in DetectionFrames frames in a row (1 when 0) and is forgotten at its first miss
//   before that. Ids count up from 1 and are never given again by the same tracker; a candidate no track
//   takes starts a new track, up to kMaxTracks.
// - Process returns kActiveLost when a frame dropped an actively followed track, else SBTrackerOk.
// - GetTracks reports at most MaxDetections confirmed tracks (all when 0): the actively followed first,
//   then by probability; a track without a candidate this frame is reported where its velocity puts it.
//   Of the fields the engine does not read, Aux4 carries the track's probability and Aux8 is 1 when this
//   frame had its candidate, else 0.
// - A frame without cells, image or range extent, or larger than 2^26 cells, is skipped.
// TargetWidth and TargetHeight set only that speckle floor: the size limits decide which regions count.
// The frame number is not used either: the image times give the motion. Each Process does one pass over
// the frame's cells and work bounded by kMaxCandidates and kMaxTracks beyond it, and never waits.
#pragma once

#include <cstdint>
#include <vector>

#include "kits/tracker/KitRegions.h"
#include "kits/tracker/ROVazuviz.h"

class CKitTracker : public CROVazuviz {
public:
    static constexpr SBTrackerState kActiveLost = SBTrackerState(1);
    static constexpr size_t kMaxCandidates = 256;
    static constexpr size_t kMaxTracks = 256;

    // The geometry Process hands over with a frame.
    struct Frame {
        const unsigned short* image = nullptr;
        double time = 0.0;
        uint64_t rows = 0, cols = 0;
        float minRange = 0.0f, maxRange = 0.0f, minBearing = 0.0f, maxBearing = 0.0f;
    };

    void Configure(const ROVazuvizParameters& parameters);
    SBTrackerState Process(const Frame& frame);
    void GetTracks(SBDetectionArray& tracks) const;
    bool GetTrack(uint32_t id, SBDetection& track) const;
    bool EnableActive(uint32_t id, double rangeWindowM, double bearingWindowDeg);
    void DisableActive();
    bool DisableActive(uint32_t id);
    void Clear();

private:
    struct Candidate {
        float range, bearing, width, height;
        double x, y, mass;
        bool taken;
    };
    struct Track {
        uint32_t id = 0;                             // 0 until confirmed
        double x = 0.0, y = 0.0, vx = 0.0, vy = 0.0; // m and m/s, across and ahead
        double seen = 0.0, seenX = 0.0, seenY = 0.0; // time and place of its last candidate
        bool moved = false;                          // the velocity has been measured
        float range = 0.0f, bearing = 0.0f, width = 0.0f, height = 0.0f;
        float probability = 0.5f;
        uint32_t hits = 0; // frames in a row with a candidate, while not confirmed
        bool hit = false;  // a candidate this frame
        bool active = false;
        double rangeWindowM = 0.0, bearingWindowDeg = 0.0;
    };

    struct Pair {
        double distance;
        uint32_t track, candidate;
    };

    static bool Usable(const Frame& frame);
    static double Distance(const Candidate& candidate, const Track& track);
    static bool Nearer(const Pair& a, const Pair& b);
    void FindCandidates(const Frame& frame);
    void Predict(double time);
    void AssociateActive();
    void AssociateNearest(bool confirmed);
    void Take(Track& track, Candidate& candidate);
    // The track stands where the candidate was seen, now, with its measured place and size.
    void PlaceAt(Track& track, const Candidate& candidate) const;
    bool Age();
    void StartTracks();
    void Confirm(Track& track);
    void Rank();
    static SBDetection Report(const Track& track);
    const Track* Find(uint32_t id) const;
    Track* Find(uint32_t id);

    CKitRegions m_regions;
    std::vector<Candidate> m_candidates; // sorted by y, ahead
    std::vector<Pair> m_pairs;           // the association's track and candidate pairs within the gate
    std::vector<Track> m_tracks;
    std::vector<uint32_t> m_reported; // indices into m_tracks, in the order GetTracks reports them
    uint32_t m_lastId = 0;
    double m_lastTime = 0.0;
    bool m_timed = false; // m_lastTime holds a frame's time
};
