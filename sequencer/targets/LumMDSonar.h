// CLumMDSonar: the per-sonar record the engine hands its classification.
#pragma once

#include <cstdint>

class CTgtImg;

// What the engine keeps of one sonar between its images. The record owns its two images: they go with it.
class CLumMDSonar {
public:
    CLumMDSonar() = default;
    virtual ~CLumMDSonar();
    CLumMDSonar(const CLumMDSonar&) = delete;
    CLumMDSonar& operator=(const CLumMDSonar&) = delete;

    int32_t m_nSettle = 0;          // images still to pass before results are trusted after a change
    int32_t m_nRngs = 0;            // range lines of this sonar's last image (0: not yet known)
    int32_t m_nBrgs = 0;            // beams of this sonar's last image (0: not yet known)
    float m_fSpdSnd = 0.0f;         // speed of sound of the last image, m/s (0: not yet known)
    CTgtImg* m_pAvgImg = nullptr;   // running average image, made from the first image
    CTgtImg* m_pFloodImg = nullptr; // flood image of the previous frame, made on first use
    int32_t m_nLinkLife = 0;        // polls left before the sonar counts as newly connected again
    bool m_bListsCleared = false;   // the lists were cleared since this sonar's last image: its average is rebuilt
    double m_dLastImageTime = 0.0;  // the time of this sonar's last image detection looked at (0: none yet)
};
