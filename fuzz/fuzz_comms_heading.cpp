// libFuzzer target: the heading and motion decoders (HEHDT, TSS1, Octans, CDL, and the EM3000 datagram framing) behind a port.
#include "fuzz/comms_fuzz.h"

// Lets the input choose one heading or motion decoder by name, then runs the remaining bytes
// through it in the shared driver.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Order matters: the low seven bits of byte 0, modulo these 15 names, give the index, so 0x10
    // selects 16 % 15 = 1, "TSS Std 1". Reordering or inserting names makes saved inputs reach
    // other decoders.
    static const std::vector<std::string> family = {"HEHDT",
                                                    "TSS Std 1",
                                                    "TSS 1 (No Heave)",
                                                    "TSS Std 1 + HEHDT",
                                                    "TSS 1(No Heave) + HEHDT",
                                                    "Octans Std 2",
                                                    "OctansAll",
                                                    "OctansGHPR",
                                                    "OctansHead",
                                                    "OctansHPR",
                                                    "OctansPR",
                                                    "OctansLinear",
                                                    "CDL 1",
                                                    "CDL Mini Tilt",
                                                    "Simrad EM3000"};
    // Inputs shorter than two bytes return from here with nothing decoded.
    CommsFuzz::Run(family, data, size);
    return 0;
}
