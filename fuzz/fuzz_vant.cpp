// libFuzzer target: arbitrary datagrams through the receive path in VANT mode, transfer bookkeeping and the silence tick.
#include "sonarnet/LumVant.h"
#include "sonarnet/LumaroNetwork.h"

#include <cstddef>
#include <cstdint>

namespace {

volatile uint8_t g_sink;

void Handler(int /*code*/, int length, void* packet)
{
    const auto* p = static_cast<const uint8_t*>(packet);
    for (int i = 0; p && i < length; ++i)
        g_sink = g_sink ^ p[i];
}

CLumaroNetwork* Net()
{
    // Never started; resend requests go only to the loopback senders below.
    static CLumaroNetwork* net = [] {
        auto* n = new CLumaroNetwork;
        n->handler = &Handler;
        n->vantMode = true;
        n->FindOrCreateVANT(0x0203);
        n->FindOrCreateVANT(1);
        return n;
    }();
    return net;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks the sender (which sets the resend kind) and how many silence ticks follow.
    static const uint8_t octets[4] = {202, 203, 9, 2};
    const uint32_t from = Sys::MakeIPv4(127, 0, 0, octets[data[0] & 3]);
    Net()->HandleSonarDatagram(data + 1, int(size - 1), from);
    for (int i = 0; i < (data[0] >> 2) % 24; ++i) {
        Net()->FindOrCreateVANT(0x0203)->Tick5ms();
        Net()->FindOrCreateVANT(1)->Tick5ms();
    }
    return 0;
}
