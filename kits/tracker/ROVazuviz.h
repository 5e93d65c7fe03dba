// The tracker kit's C interface: its twelve entry points, the records that cross it, and the table that binds them.
//
// The detect-and-track engine never links the kit: it loads it at run time and finds the entry points by
// name, so these declarations are its only contract with the kit. The records are the kit's binary
// interface and keep their layout, padding included (x86-64 and every other target with 4-byte floats and
// natural alignment); the assertions below hold the layout to it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>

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
    float MinBearing = -180.0f; // degrees
    float MaxBearing = 180.0f;  // degrees
    float DetectProb = 0.1f;    // 0 to 1
    uint16_t Reserved = 0;      // always sent as 0
};
static_assert(sizeof(ROVazuvizParameters) == 64, "the kit reads a 64-byte parameter record");
// Each 16-bit field is followed by two bytes of padding.
static_assert(offsetof(ROVazuvizParameters, TargetHeight) == 0 && offsetof(ROVazuvizParameters, TargetWidth) == 4 &&
                  offsetof(ROVazuvizParameters, MinWidth) == 8 && offsetof(ROVazuvizParameters, MinHeight) == 12 &&
                  offsetof(ROVazuvizParameters, MaxWidth) == 16 && offsetof(ROVazuvizParameters, MaxHeight) == 20 &&
                  offsetof(ROVazuvizParameters, MinWorkRange) == 24 &&
                  offsetof(ROVazuvizParameters, MaxWorkRange) == 28 &&
                  offsetof(ROVazuvizParameters, TrackerError) == 32 &&
                  offsetof(ROVazuvizParameters, MaxDetections) == 36 &&
                  offsetof(ROVazuvizParameters, Sensitivity) == 40 &&
                  offsetof(ROVazuvizParameters, DetectionFrames) == 44 &&
                  offsetof(ROVazuvizParameters, MinBearing) == 48 && offsetof(ROVazuvizParameters, MaxBearing) == 52 &&
                  offsetof(ROVazuvizParameters, DetectProb) == 56 && offsetof(ROVazuvizParameters, Reserved) == 60,
              "parameter fields sit at the kit's offsets");

// One track of one frame. The engine reads the id, the place and the size; the fields named Aux are the
// kit's own and are carried without being read.
struct SBDetection {
    uint32_t ID = 0;      // track id; 0 marks an empty entry
    float Range = 0.0f;   // m
    float Bearing = 0.0f; // degrees, linear across the aperture handed to Process
    float Aux4 = 0.0f;
    float Aux5 = 0.0f;
    float Width = 0.0f;  // m across beams
    float Height = 0.0f; // m along range
    int32_t Aux8 = 0;
    float Aux9 = 0.0f;
    float Aux10 = 0.0f;

    // The ten fields in order on one line of standard output; a debugging aid for the kit's side.
    void Print() const
    {
        std::printf("%u %g %g %g %g %g %g %d %g %g\n", static_cast<unsigned>(ID), double(Range), double(Bearing),
                    double(Aux4), double(Aux5), double(Width), double(Height), static_cast<int>(Aux8), double(Aux9),
                    double(Aux10));
    }
};
static_assert(sizeof(SBDetection) == 40, "the kit writes 40-byte detections");
static_assert(offsetof(SBDetection, ID) == 0 && offsetof(SBDetection, Range) == 4 &&
                  offsetof(SBDetection, Bearing) == 8 && offsetof(SBDetection, Aux4) == 12 &&
                  offsetof(SBDetection, Aux5) == 16 && offsetof(SBDetection, Width) == 20 &&
                  offsetof(SBDetection, Height) == 24 && offsetof(SBDetection, Aux8) == 28 &&
                  offsetof(SBDetection, Aux9) == 32 && offsetof(SBDetection, Aux10) == 36,
              "detection fields sit at the kit's offsets");

// The detections of one frame: a table of entries from index 0, the first zero id (or the table's end)
// ending them, and an all-zero entry standing in for any index past the table. The engine asks the kit
// for these (DetectionArray_Create, DetectionArray_Destroy) so that each side frees what it allocated.
class SBDetectionArray {
public:
    SBDetectionArray() = default;
    explicit SBDetectionArray(unsigned short capacity) { Resize(capacity); }
    SBDetectionArray(const SBDetectionArray& other) { *this = other; }
    SBDetectionArray& operator=(const SBDetectionArray& other)
    {
        if (this == &other)
            return *this;
        Resize(other.m_capacity);
        std::copy(other.m_table, other.m_table + other.m_capacity, m_table);
        return *this;
    }
    virtual ~SBDetectionArray() { delete[] m_table; }

    // A new table of n zeroed entries; 0, or the present capacity, leaves the table as it is.
    void Resize(unsigned short n)
    {
        if (n == m_capacity || n == 0)
            return;
        delete[] m_table;
        m_table = new SBDetection[n];
        m_capacity = n;
    }

    void Reset() { std::fill(m_table, m_table + m_capacity, SBDetection{}); }

    // The leading detections, at most max of them when max is not 0, into destination, which is sized to
    // them first (a resize to 0 keeps its table, so it is then only reset).
    void CopyTo(SBDetectionArray& destination, unsigned short max) const
    {
        if (&destination == this)
            return;
        const unsigned short count = getTotalDetections();
        const unsigned short copied = max != 0 && max < count ? max : count;
        destination.Resize(copied);
        destination.Reset();
        std::copy(m_table, m_table + copied, destination.m_table);
    }

    const SBDetection& getByID(uint32_t id) const
    {
        const SBDetection* found =
            std::find_if(m_table, m_table + m_capacity, [id](const SBDetection& d) { return d.ID == id; });
        return found != m_table + m_capacity ? *found : m_default;
    }

    unsigned short getTotalDetections() const
    {
        const SBDetection* end =
            std::find_if(m_table, m_table + m_capacity, [](const SBDetection& d) { return d.ID == 0; });
        return static_cast<unsigned short>(end - m_table);
    }

    unsigned short Size() const { return m_capacity; }

    void Set(unsigned short i, const SBDetection& detection)
    {
        if (i < m_capacity)
            m_table[i] = detection;
    }

    const SBDetection& operator[](unsigned short i) const { return i < m_capacity ? m_table[i] : m_default; }

protected:
    SBDetection* m_table = nullptr;
    unsigned short m_capacity = 0;
    SBDetection m_default;
};
static_assert(sizeof(void*) != 8 || sizeof(SBDetectionArray) == 64,
              "a detection array is its dispatch pointer, table, capacity and default entry");

// The kit's tracker class. The engine never makes one: it holds the kit's tracker only through the handle.
class CROVazuviz {
public:
    CROVazuviz() = default;
    CROVazuviz(const CROVazuviz&) = default;
    CROVazuviz& operator=(const CROVazuviz&) = default;
    virtual ~CROVazuviz() = default;

protected:
    ROVazuvizParameters m_parameters;
};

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
    bool m_bAvailable = false; // all twelve found
    void* m_hModule = nullptr; // the loaded kit, or null
};
