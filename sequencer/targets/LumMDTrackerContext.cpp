// CLumMDTrackerContext: what the engine shares with its tracker's processing thread.
#include "sequencer/targets/LumMDTrackerContext.h"

CLumMDTrackerContext::~CLumMDTrackerContext()
{
    if (m_tracker && m_kit.Tracker_Destroy)
        m_kit.Tracker_Destroy(m_tracker);
    delete[] m_image;
}
