// One of a task's tracking switches set the way a test wants it, the other two kept.
#pragma once

#include "task/framework/Task.h"

inline void SetTrackingFlag(CTask& task, bool TrackingFlags::*flag, bool on)
{
    TrackingFlags flags = task.Tracking();
    flags.*flag = on;
    task.SetTracking(flags);
}
