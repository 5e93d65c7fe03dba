// The tracker kit's C interface: its twelve entry points, the records that cross it, and the table that binds them.
//
// The detect-and-track engine never links the kit: it loads it at run time and finds the entry points by
// name, so these declarations are its only contract with the kit. The records are the kit's binary
// interface and keep their layout, padding included (x86-64 and every other target with 4-byte floats and
// natural alignment); the assertions below hold the layout to it.
#pragma once

#include <cstddef>
#include <cstdint>

// The kit's tracker, known to callers only through this handle; null means no tracker.
typedef void* SBTrackerHandle;

// What Process says of the tracker: anything but SBTrackerOk means that a tracker following targets
// actively has lost its hold and must be made anew.
enum SBTrackerState : int32_t { SBTrackerOk = 0 };

// The parameters Configure applies; a record built here carries the kit's defaults.
struct ROVazuvizParameters {
    float TargetHeight = 1.0f;   // m
    float TargetWidth = 1.0f;    // m
    float MinWidth = 0.0f;       // m
    float MinHeight = 0.0f;      // m
    float MaxWidth = 2.0f;       // m
    float MaxHeight = 2.0f;      // m
    float MinWorkRange = 0.0f;   // m
    float MaxWorkRange = 100.0f; // m
    float TrackerError = 1.0f;   // m
    uint16_t MaxDetections = 5;
    float Sensitivity = 50.0f;
    uint16_t DetectionFrames = 2;
    float MinBearing = -180.0f;  // degrees
    float MaxBearing = 180.0f;   // degrees
    float DetectProb = 0.1f;     // 0 to 1
    uint16_t Reserved = 0;       // always sent as 0
};
static_assert(sizeof(ROVazuvizParameters) == 64, "the kit reads a 64-byte parameter record");
static_assert(offsetof(ROVazuvizParameters, MaxDetections) == 36 && offsetof(ROVazuvizParameters, Sensitivity) == 40
                  && offsetof(ROVazuvizParameters, DetectionFrames) == 44 && offsetof(ROVazuvizParameters, MinBearing) == 48
                  && offsetof(ROVazuvizParameters, Reserved) == 60,
              "each 16-bit field of the parameter record is followed by two bytes of padding");

// One track of one frame. The engine reads the id, the place and the size; the fields named Aux are the
// kit's own and are carried without being read.
struct SBDetection {
    uint32_t ID = 0;      // track id; 0 marks an empty entry
    float Range = 0.0f;   // m
    float Bearing = 0.0f; // degrees, linear across the aperture handed to Process
    float Aux4 = 0.0f;
    float Aux5 = 0.0f;
    float Width = 0.0f;   // m across beams
    float Height = 0.0f;  // m along range
    int32_t Aux8 = 0;
    float Aux9 = 0.0f;
    float Aux10 = 0.0f;
};
static_assert(sizeof(SBDetection) == 40, "the kit writes 40-byte detections");
static_assert(offsetof(SBDetection, Range) == 4 && offsetof(SBDetection, Bearing) == 8 && offsetof(SBDetection, Width) == 20
                  && offsetof(SBDetection, Height) == 24 && offsetof(SBDetection, Aux10) == 36,
              "detection fields sit at the kit's offsets");

// The detections of one frame: a table of entries from index 0, the first zero id (or the table's end)
// ending them, and an all-zero entry standing in for any index past the table. The kit makes and frees
// these (DetectionArray_Create, DetectionArray_Destroy), so the table is always the kit's allocation.
class SBDetectionArray {
public:
    SBDetectionArray() = default;
    SBDetectionArray(const SBDetectionArray&) = delete;
    SBDetectionArray& operator=(const SBDetectionArray&) = delete;
    virtual ~SBDetectionArray() { delete[] m_table; }

protected:
    SBDetection* m_table = nullptr;
    uint16_t m_capacity = 0;
    SBDetection m_default;
};
static_assert(sizeof(void*) != 8 || sizeof(SBDetectionArray) == 64,
              "a detection array is its dispatch pointer, table, capacity and default entry");

extern "C" {
SBTrackerHandle Tracker_Create(void);
void Tracker_Destroy(SBTrackerHandle tracker);
SBDetectionArray* DetectionArray_Create(unsigned short capacity);
void DetectionArray_Destroy(SBDetectionArray* array);
int32_t Configure(SBTrackerHandle tracker, const ROVazuvizParameters* parameters);
// The image row by row (rows = range lines, row 0 the farthest; columns = beams), one value 0 to 255 per cell;
// time in seconds since 1 January 1980; frames count from 1 for each tracker; ranges in m, bearings in degrees.
SBTrackerState Process(SBTrackerHandle tracker, const unsigned short* image, double time, uint64_t frame, uint64_t rows,
                       uint64_t cols, float minRange, float maxRange, float minBearing, float maxBearing);
// Fills the array from index 0 with the current tracks; may resize it.
int32_t GetTracks(SBTrackerHandle tracker, SBDetectionArray* tracks);
int32_t GetTrack(SBTrackerHandle tracker, uint32_t id, SBDetection* track);
// 0 when the track is now followed actively; anything else is a refusal.
int32_t EnableActiveTracking(SBTrackerHandle tracker, uint32_t id, double rangeWindowM, double bearingWindowDeg);
int32_t DisableActiveTracking(SBTrackerHandle tracker);
int32_t DisableActiveTrackingID(SBTrackerHandle tracker, uint32_t id);
int32_t ClearTracks(SBTrackerHandle tracker);
}

// The kit as the engine finds it: one pointer per entry point, in the order above, null where the kit
// lacks it. The kit is usable only when every pointer was found. One table serves the whole process;
// tests fill one of their own with stand-ins.
struct CRezIdorFunctions {
    CRezIdorFunctions() = default;
    CRezIdorFunctions(const CRezIdorFunctions&) = delete;
    CRezIdorFunctions& operator=(const CRezIdorFunctions&) = delete;

    decltype(&::Tracker_Create) Tracker_Create = nullptr;
    decltype(&::Tracker_Destroy) Tracker_Destroy = nullptr;
    decltype(&::DetectionArray_Create) DetectionArray_Create = nullptr;
    decltype(&::DetectionArray_Destroy) DetectionArray_Destroy = nullptr;
    decltype(&::Configure) Configure = nullptr;
    decltype(&::Process) Process = nullptr;
    decltype(&::GetTracks) GetTracks = nullptr;
    decltype(&::GetTrack) GetTrack = nullptr;
    decltype(&::EnableActiveTracking) EnableActiveTracking = nullptr;
    decltype(&::DisableActiveTracking) DisableActiveTracking = nullptr;
    decltype(&::DisableActiveTrackingID) DisableActiveTrackingID = nullptr;
    decltype(&::ClearTracks) ClearTracks = nullptr;
    bool m_bAvailable = false;   // all twelve found
    void* m_hModule = nullptr;   // the loaded kit, or null
};
