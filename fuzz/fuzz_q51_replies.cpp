// libFuzzer target: bytes from the Q51 unit's line, cut into frames as its reader cuts them, and each
// frame read as the reader reads it: command, argument and the position's angle.
#include "sequencer/pantilt/PanTiltFrame.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PanTilt::ReplyFramer framer;
    PanTilt::Frame frame;
    for (size_t i = 0; i < size; ++i) {
        if (!framer.Add(data[i], frame))
            continue;
        // A frame is handed on only whole: from an address character to the line feed that ended it.
        if (!PanTilt::IsAddress(frame[PanTilt::kFieldAddress]) || frame[PanTilt::kFieldLf] != '\n')
            __builtin_trap();
        if (PanTilt::FrameCommand(frame.data()).size() != size_t(PanTilt::kCommandLength))
            __builtin_trap();
        // Four characters hold no number beyond -999 to 9999, whatever they are.
        const int count = PanTilt::ArgumentNumber(PanTilt::FrameArgument(frame.data()));
        if (count < -999 || count > 9999 || !std::isfinite(PanTilt::CountToAngle(count)))
            __builtin_trap();
    }
    return 0;
}
