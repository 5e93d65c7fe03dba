// libFuzzer target: bytes from a pan-and-tilt head's line through the Sidus SS109HT driver's reply parser, with commands waiting.
#include "core/base/OruReport.h"
#include "sequencer/pantilt/PanTiltSidus.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

// Byte 0 chooses which commands wait for replies; the rest arrives in reads of 1 to 16 bytes, as a
// serial reader hands them in.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = (Oru::SetReportHook([](const Oru::Report&) {}), true);
    (void)quiet;
    if (size < 1)
        return 0;
    CPanTiltSidusSS109HT dev(nullptr);
    const uint8_t pick = data[0];
    if (pick & 0x01)
        dev.SetPanAngle(pick);
    if (pick & 0x02)
        dev.TiltStop();
    if (pick & 0x04)
        dev.GetPanAngle();
    if (pick & 0x08)
        dev.SetMinLimit(1, -pick);
    size_t at = 1;
    while (at < size) {
        const size_t n = std::min<size_t>(size - at, 1 + (data[at] & 0x0F));
        dev.ProcessData(data + at, unsigned(n));
        at += n;
    }
    const double pan = dev.GetPanAngle();
    const double tilt = dev.GetTiltAngle();
    // Stored angles come only from counts 905 to 9095.
    if (pan < -360.0 || pan > 360.0 || tilt < -360.0 || tilt > 360.0)
        __builtin_trap();
    return 0;
}
