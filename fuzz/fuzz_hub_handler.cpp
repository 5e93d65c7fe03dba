// libFuzzer target: hub packets through the hub handler (status list, byte queue, acknowledgements), then the trigger, poll and time-sync work of the hub link.
#include "fuzz/comms_fuzz.h"

#include "comms/hub/HubLink.h"
#include "comms/hub/HubPacket.h"

#include <algorithm>

namespace {

// The library stands still: the link's calls go nowhere.
struct NoNet : CLumHubNet {
    void SetHandlerFunction(HandlerFn) override {}
    void SetTimeSyncFunction(TimeSyncFn) override {}
    void SendHubStayAlive(uint16_t) override {}
    void ConfigPort(uint16_t, int, int, int, int, int, int) override {}
    void SendSerialCommand(uint16_t, int, uint16_t, const char*) override {}
    void RequestRetry(uint16_t, int, uint16_t) override {}
    void SetSurveyNetworkEnable(uint16_t, uint16_t) override {}
    void UseAltDeviceIPAddress(uint16_t, const uint8_t*, const uint8_t*) override {}
    void TxToAltIPAddress(uint16_t, int) override {}
    void DeleteDeviceID(uint16_t) override {}
};

} // namespace

// Byte 0: the ports' decoders and the pulse edge. Then records of [code][length low][length high]
// and that many bytes (cut at the input's end): codes 100 to 103 and any other, with the length as
// given, or -1 (as the library hands status and acknowledgements) when the bytes hold a whole status.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = (Oru::SetReportHook([](const Oru::Report&) {}), true);
    (void)quiet;
    if (size < 1)
        return 0;
    static const std::vector<std::string> decoders = {"GPGGA", "GPGGA + ZDA", "ZDA", "PPS", "HEHDT", "<none>"};
    static NoNet net;
    CLumHubLink link(net);
    link.m_hubId = 100;
    for (int i = 0; i < CLumHubLink::kPorts; ++i) {
        link.m_ports[i].m_decode = CCommsRegistry::DecodeIndexOf(decoders[size_t(data[0] + i) % decoders.size()]);
        link.m_ports[i].SetDecode();
        link.m_ports[i].m_mode = (data[0] >> 4) == i ? CLumHubPort::kModeEcho : i % 2;
    }
    link.m_pps.m_sync = data[0] % 3;
    link.Register();
    bool started = false;
    size_t pos = 1;
    while (pos + 3 <= size) {
        const int code = data[pos];
        const size_t want = size_t(data[pos + 1]) | (size_t(data[pos + 2]) << 8);
        pos += 3;
        const size_t n = std::min(want, size - pos);
        std::vector<uint8_t> packet(data + pos, data + pos + n);
        pos += n;
        const int handlerCode = code % 8 == 7 ? code : CLumHubLink::kHubStatus + code % 4;
        const bool whole = n >= size_t(HubPacket::kStatusSize);
        const int length = handlerCode != CLumHubLink::kHubData && whole && (code & 0x80) ? -1 : int(n);
        CLumHubLink::HubHandler(handlerCode, length, packet.empty() ? nullptr : packet.data());
        if (!started)
            started = link.StartHub();
        link.TakeQueue(0.05);
        link.PollHubs();
        unsigned s = 0, us = 0;
        CLumHubLink::TimeSyncCallback(uint32_t(pos), 0, &s, &us);
    }
    link.Unregister();
    return 0;
}
