// libFuzzer target: datagrams of the UDP controller's receive socket through the framer, and any bytes framed as a text through the ping-sentence checks.
#include "comms/decoders/CommsBus.h"
#include "comms/udp/FramedSerialPacket.h"
#include "comms/udp/UDPLink.h"
#include "core/base/OruMsg.h"
#include "core/base/OruReport.h"
#include "data/SnsrInf.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

// No windows here: the broadcasts only touch the record, as a receiver would.
namespace CommsBus {
void Sensor(CSnsrInf& rec)
{
    (void)rec.GetString();
}
bool SensorHeard()
{
    return true;
}
void Info(int id, void* payload)
{
    if (id == ORUMSG_STALL_PING)
        (void)static_cast<CSnsStreamStallPing*>(payload)->GetString();
}
} // namespace CommsBus

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Alarms are formatted but not printed: printing would drown the run.
    static const bool quiet = (Oru::SetReportHook([](const Oru::Report&) {}), true);
    (void)quiet;
    // The link opens no socket until asked; its framer keeps the last text there.
    static CUDPLink link;
    CFramedSerialPacketManager& framer = link.Framer();

    // The datagram as the receive thread hands it on.
    framer.ReceivePacket(data, int(std::min<size_t>(size, 1 << 20)));

    // The same bytes as the text of a whole packet, so the sentence checks see arbitrary text.
    const size_t text = std::min<size_t>(size, CFramedSerialPacketManager::kRxPayloadCap - 1);
    std::vector<uint8_t> packet(SFramedHeader::kSize + text + 1, 0);
    SFramedHeader h;
    h.first = SFramedHeader::kFirstSent;
    h.length = uint16_t(text + 1 + SFramedHeader::kLengthBase);
    h.kind = SFramedHeader::kKindText;
    h.Write(packet.data());
    if (text)
        std::memcpy(packet.data() + SFramedHeader::kSize, data, text);
    framer.ReceivePacket(packet.data(), int(packet.size()));
    return 0;
}
