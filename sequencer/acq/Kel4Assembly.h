// The record-level image assembly: stored ping heads, lines, profiles and zoom heads of a receive buffer into an image, without the sequencer's library calls, clocks or tasks.
#pragma once

#include <cstdint>
#include <vector>

class CLumRxBuffer;
class CTgtImg;

namespace Kel4Asm {

// Line counters of the ping (or zoom ping) being assembled; the sequencer keeps them.
struct Counters {
    int& linesReceived;
    int& zoomLinesReceived;
    int& pingNumber; // 8-bit ping number of the head, -1 before any
};

// Seconds of a head's or profile's sonar clock.
double HeadSeconds(const uint8_t* head);
double ProfileSeconds(const uint8_t* profile);
// The sound speed (m/s) a head or profile reports for the sequencer.
float HeadSoundSpeed(const uint8_t* head);
float ProfileSoundSpeed(const uint8_t* profile);
uint16_t SonarId(const uint8_t* record);

// Geometry, line rate (baseMF: the library's; 0 keeps the image's) and buffers from the head at
// the buffer's head read index; false for another sonar's head, the image untouched.
bool Head(CTgtImg& img, CLumRxBuffer& buf, int baseMF, Counters& c);
// One stored line record into its row; the LX pair too when withLx.
void Line(CTgtImg& img, const uint8_t* line, Counters& c, bool withLx);
// Geometry and buffers from the profile header at the profile read index (a profile without head);
// beams is the library's beam count of the sonar.
bool ProfileGeometry(CTgtImg& img, CLumRxBuffer& buf, int baseMF, int beams, Counters& c);
// One target per beam the profile holds, with that roll. With ranges (profiling mode) also the
// ranges in metres, the marked beams and the image's roll.
void ProfileTargets(CTgtImg& img, CLumRxBuffer& buf, float roll, std::vector<double>* ranges);
uint32_t ProfileFlags(const uint8_t* profile);
// Profile flags: the head reports its roll-correction state, and whether it corrected.
constexpr uint32_t kRollStatePresent = 0x08;
constexpr uint32_t kRollCorrected = 0x10;
// The zoom window and image from the zoom head at the zoom read index; xyScale converts its angles.
bool ZoomHead(CTgtImg& img, CLumRxBuffer& buf, double xyScale, Counters& c);
void ZoomLine(CTgtImg& img, const uint8_t* line, Counters& c, bool withLx);

} // namespace Kel4Asm
