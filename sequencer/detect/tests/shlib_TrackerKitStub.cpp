// A stand-in tracker kit for the binding tests: the twelve entry points doing nothing, GetTrack left out on request, and a mark left on loading.
#include "kits/tracker/ROVazuviz.h"

#include <cstdio>
#include <cstdlib>

namespace {

int g_tracker; // the one tracker's handle points here

// Writes a mark into the file $LUMARO_KIT_STUB_MARK names, so a test in another process can tell this file
// was loaded at all: a stand-in found on the search path must be seen even when nothing calls it.
__attribute__((constructor)) void MarkLoaded()
{
    const char* mark = std::getenv("LUMARO_KIT_STUB_MARK");
    if (!mark || !*mark)
        return;
    if (std::FILE* f = std::fopen(mark, "a")) {
        std::fputs("loaded\n", f);
        std::fclose(f);
    }
}

} // namespace

extern "C" {
SBTrackerHandle Tracker_Create(void)
{
    return &g_tracker;
}
void Tracker_Destroy(SBTrackerHandle) {}
SBDetectionArray* DetectionArray_Create(unsigned short capacity)
{
    return new SBDetectionArray(capacity);
}
void DetectionArray_Destroy(SBDetectionArray* array)
{
    delete array;
}
int32_t Configure(SBTrackerHandle, const ROVazuvizParameters*)
{
    return 0;
}
SBTrackerState Process(SBTrackerHandle, const unsigned short*, double, uint64_t, uint64_t, uint64_t, float, float,
                       float, float)
{
    return SBTrackerOk;
}
int32_t GetTracks(SBTrackerHandle, SBDetectionArray*)
{
    return 0;
}
#ifndef KIT_STUB_WITHOUT_GET_TRACK
int32_t GetTrack(SBTrackerHandle, uint32_t, SBDetection*)
{
    return 0;
}
#endif
int32_t EnableActiveTracking(SBTrackerHandle, uint32_t, double, double)
{
    return 1;
}
int32_t DisableActiveTracking(SBTrackerHandle)
{
    return 0;
}
int32_t DisableActiveTrackingID(SBTrackerHandle, uint32_t)
{
    return 0;
}
int32_t ClearTracks(SBTrackerHandle)
{
    return 0;
}
}
