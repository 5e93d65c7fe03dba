// CLumMDSonar: the per-sonar record the engine hands its classification.
#include "sequencer/targets/LumMDSonar.h"

#include "data/TgtImg.h"

CLumMDSonar::~CLumMDSonar()
{
    delete m_pAvgImg;
    delete m_pFloodImg;
}
