// The tracker kit's twelve C entry points, the only symbols the library exports, over CKitTracker (whose header describes the method).
//
// Every entry point checks its handle and pointers and answers a null one with a refusal (or nothing), so a
// caller's slip cannot take the process down inside the kit. Nothing here is shared between trackers: each
// handle is one CKitTracker, and the caller serialises the calls on one handle.
#include "kits/tracker/KitTracker.h"
#include "kits/tracker/ROVazuviz.h"

#include <new>

#define KIT_EXPORT __attribute__((visibility("default")))

namespace {

constexpr int32_t kRefused = -1;

CKitTracker* TrackerOf(SBTrackerHandle handle)
{
    return static_cast<CKitTracker*>(handle);
}

} // namespace

extern "C" {

KIT_EXPORT SBTrackerHandle Tracker_Create(void)
{
    return new (std::nothrow) CKitTracker;
}

KIT_EXPORT void Tracker_Destroy(SBTrackerHandle tracker)
{
    delete TrackerOf(tracker);
}

KIT_EXPORT SBDetectionArray* DetectionArray_Create(unsigned short capacity)
{
    return new (std::nothrow) SBDetectionArray(capacity);
}

KIT_EXPORT void DetectionArray_Destroy(SBDetectionArray* array)
{
    delete array;
}

KIT_EXPORT int32_t Configure(SBTrackerHandle tracker, const ROVazuvizParameters* parameters)
{
    if (!tracker || !parameters)
        return kRefused;
    TrackerOf(tracker)->Configure(*parameters);
    return 0;
}

KIT_EXPORT SBTrackerState Process(SBTrackerHandle tracker, const unsigned short* image, double time, uint64_t frame,
                                  uint64_t rows, uint64_t cols, float minRange, float maxRange, float minBearing,
                                  float maxBearing)
{
    (void)frame; // the image times give the motion
    // Without a tracker there is nothing to keep: the caller must make one.
    if (!tracker)
        return CKitTracker::kActiveLost;
    return TrackerOf(tracker)->Process(
        CKitTracker::Frame{image, time, rows, cols, minRange, maxRange, minBearing, maxBearing});
}

KIT_EXPORT int32_t GetTracks(SBTrackerHandle tracker, SBDetectionArray* tracks)
{
    if (!tracker || !tracks)
        return kRefused;
    TrackerOf(tracker)->GetTracks(*tracks);
    return 0;
}

KIT_EXPORT int32_t GetTrack(SBTrackerHandle tracker, uint32_t id, SBDetection* track)
{
    if (!tracker || !track)
        return kRefused;
    return TrackerOf(tracker)->GetTrack(id, *track) ? 0 : kRefused;
}

KIT_EXPORT int32_t EnableActiveTracking(SBTrackerHandle tracker, uint32_t id, double rangeWindowM,
                                        double bearingWindowDeg)
{
    if (!tracker)
        return kRefused;
    return TrackerOf(tracker)->EnableActive(id, rangeWindowM, bearingWindowDeg) ? 0 : kRefused;
}

KIT_EXPORT int32_t DisableActiveTracking(SBTrackerHandle tracker)
{
    if (!tracker)
        return kRefused;
    TrackerOf(tracker)->DisableActive();
    return 0;
}

KIT_EXPORT int32_t DisableActiveTrackingID(SBTrackerHandle tracker, uint32_t id)
{
    if (!tracker)
        return kRefused;
    return TrackerOf(tracker)->DisableActive(id) ? 0 : kRefused;
}

KIT_EXPORT int32_t ClearTracks(SBTrackerHandle tracker)
{
    if (!tracker)
        return kRefused;
    TrackerOf(tracker)->Clear();
    return 0;
}

} // extern "C"
