// CLumZoom: a sonar's 28-byte acoustic-zoom configuration, its setters and the send that fits it into the ping's range.
#pragma once

#include "platform/sys/Sync.h"

#include <cstdint>

class ILumSonarPart;

class CLumZoom {
public:
    static constexpr int kSize = 28;
    static constexpr int kActive = 8, kStartRange = 10, kEndRange = 12, kStartBeam = 14, kEndBeam = 16;
    static constexpr int kCompression = 18, kRLEThreshold = 20, kX = 22, kY = 24, kMagnification = 26;

    CLumZoom();

    uint16_t W(int off);
    void SetW(int off, uint16_t v);
    bool Active() { return W(kActive) != 0; }
    // A factor of 2, 4, 8 or 16 becomes code 1 to 4, any other 0; flag sets bit 8. Returns the stored word.
    uint16_t SetRangeCompression(int factor, int flag);

    // Makes the record that leaves against the ping's end range (lines): the end is lowered to
    // it and the start to the end, and a window that became empty switches the zoom off. The
    // lowered start and the switch-off stay; the stored end keeps the client's value.
    void Prepare(uint16_t pingEndRange, uint8_t* out);
    // Sends the configuration (flag byte 2). standalone: also runs the profiler gain steps that
    // surround a ping configuration's send. pingConfig: the ping configuration about to leave, whose
    // end range the window is fitted to (null: the sonar's, as the head holds it).
    void Send(ILumSonarPart& sonar, bool standalone, const uint8_t* pingConfig = nullptr);

    CMutex mutex;
    uint8_t rec[kSize];
};
