// The record-level image assembly: stored ping heads, lines, profiles and zoom heads of a receive buffer into an image, without the sequencer's library calls, clocks or tasks.
#pragma once

#include <cstdint>
#include <vector>

#include "sequencer/rx/LumRxBuffer.h"

class CTgtImg;

namespace Kel4Asm {

// Line counters of the ping (or zoom ping) being assembled; the sequencer keeps them.
struct Counters {
    int& linesReceived;
    int& zoomLinesReceived;
    int& pingNumber; // 8-bit ping number of the head, -1 before any
};

// Seconds of a head's or profile's sonar clock.
double HeadSeconds(const CLumPingHead& head);
double ProfileSeconds(const CLumDMGData::Header& profile);
// The sound speed (m/s) a head or profile reports for the sequencer.
float HeadSoundSpeed(const CLumPingHead& head);
float ProfileSoundSpeed(const CLumDMGData::Header& profile);

// Geometry, line rate (baseMF: the library's; 0 keeps the image's) and buffers from the head at
// the buffer's head read index; false for another sonar's head, the image untouched.
bool Head(CTgtImg& img, CLumRxBuffer& buf, int baseMF, Counters& c);
// One stored line record into its row; the LX pair too when withLx.
void Line(CTgtImg& img, const CLumRxBuffer::StoredLine& line, Counters& c, bool withLx);
// Geometry and buffers from the profile header at the profile read index (a profile without head);
// beams is the library's beam count of the sonar.
bool ProfileGeometry(CTgtImg& img, CLumRxBuffer& buf, int baseMF, int beams, Counters& c);
// One target per beam the profile holds, with that roll. With ranges (profiling mode) also the
// ranges in metres, the marked beams and the image's roll.
void ProfileTargets(CTgtImg& img, CLumRxBuffer& buf, float roll, std::vector<double>* ranges);
// The zoom window and image from the zoom head at the zoom read index; xyScale converts its angles.
bool ZoomHead(CTgtImg& img, CLumRxBuffer& buf, double xyScale, Counters& c);
void ZoomLine(CTgtImg& img, const CLumRxBuffer::StoredLine& line, Counters& c, bool withLx);

} // namespace Kel4Asm
