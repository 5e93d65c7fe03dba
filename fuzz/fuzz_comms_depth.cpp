// libFuzzer target: the depth, sound speed, altitude and pressure decoders, with the pressure poll, behind a port.
#include "fuzz/comms_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::vector<std::string> family = {
        "SonDepth",        "Digi",         "AML Smart SVP", "Speed of Sound", "TSS Altimeter 1",
        "Ulvertech Bathy", "Vosk Sensors", "Vosk Pressure"};
    CommsFuzz::Run(family, data, size);
    return 0;
}
