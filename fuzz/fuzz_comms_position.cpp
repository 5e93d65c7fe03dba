// libFuzzer target: the position and time decoders (GGA, GGA + ZDA, ZDA, Navi-Pack, PPS, Annotate) behind a port.
#include "fuzz/comms_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::vector<std::string> family = {"GPGGA", "GPGGA + ZDA", "ZDA", "Navi-Pack", "PPS", "Annotate"};
    CommsFuzz::Run(family, data, size);
    return 0;
}
