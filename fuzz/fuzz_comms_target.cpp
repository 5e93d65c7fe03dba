// libFuzzer target: the target-data and stall-ping decoders (sentences, whole numbers, flow bytes, datagrams) and the target encoders.
#include "comms/decoders/TargetDecoders.h"
#include "fuzz/comms_fuzz.h"

#include <list>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::vector<std::string> family = {"QVX DTS", "SP HW", "SP SW", "SP String"};
    CommsFuzz::Run(family, data, size);

    // The encoders copy one queued text into a buffer sized for it.
    std::list<std::string> texts = {std::string(reinterpret_cast<const char*>(data), size)};
    std::vector<char> buf(size + 1);
    CEncodeTargetData1 encoder;
    encoder.Encode(0.0, buf.data(), texts, 0);
    return 0;
}
