// Arbitrary records through the sequencer's packet handler, as the network library hands them: any code, length and bytes, with and without acquisition.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "sequencer/rx/Kel4Packets.h"
#include "sequencer/rx/LumRxBuffer.h"
#include "task/framework/LumStatus.h"
#include "task/framework/Task.h"

// The sonar status list is built in here: its file also defines two members of CTask, whose
// sanitizer type checks would want CTask's type information, which comes only with the whole task
// framework. Nothing here calls those two.
#pragma clang attribute push(__attribute__((no_sanitize("vptr"))), apply_to = function)
#include "task/framework/LumStatus.cpp"
#pragma clang attribute pop

namespace {

// The sequencer as the handler sees it, with one buffer for every sonar id; nothing reaches a
// library or a window.
class FuzzHost : public IKel4PacketHost {
public:
    bool acquiring = true;
    CLumRxBuffer buf{5};
    bool Acquiring() override { return acquiring; }
    CLumRxBuffer* FindRxBuf(uint16_t) override { return &buf; }
    void ReleaseRxBuf() override {}
};

// The codes the library hands on, and a few it never does.
constexpr int kCodes[] = {0, 1, 2, 3, 5, 10, 12, 16, 20, 22, 23, 28, 29, 30, 31, 4, 7, 11, 100, -1};

} // namespace

// Input: records one after another, each a code selector, the handler's length as a signed 16-bit
// value, an acquisition flag and the record's size (16 bits), then the record. A record is padded
// with zeros to what the handler may read of its code, as the library's own buffers are at least
// that long. Each input starts with an empty status list.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzHost host;
    constexpr size_t kHeader = 6;
    std::vector<uint8_t> record;
    while (size >= kHeader) {
        const int code = kCodes[data[0] % (sizeof kCodes / sizeof kCodes[0])];
        const int length = int16_t(uint16_t(data[1] | (data[2] << 8)));
        host.acquiring = (data[3] & 1) != 0;
        const size_t bytes = std::min<size_t>(size_t(data[4] | (data[5] << 8)), size - kHeader);
        record.assign(data + kHeader, data + kHeader + bytes);
        data += kHeader + bytes;
        size -= kHeader + bytes;
        const size_t need = size_t(CKel4PacketHandler::PacketBytes(code));
        if (record.size() < need)
            record.resize(need, 0);
        CKel4PacketHandler::Handle(host, code, length, record.empty() ? nullptr : record.data());
    }
    CTask::ClearLumStatus();
    return 0;
}
