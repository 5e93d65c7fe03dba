// libFuzzer target: sonar-head serial data records and status packets, queued, drained through the head ports and converted.
#include "fuzz/comms_fuzz.h"

#include "comms/ports/LumHeadPorts.h"

namespace {

struct Slots : CLumSlotSource {
    bool SlotSonarId(int slot, uint32_t& id) const override
    {
        id = uint32_t(slot + 1);
        return true;
    }
    bool HasTwoSerialPorts(uint8_t type) const override { return type & 1; }
};

} // namespace

// Byte 0 chooses what the rest is (bit 0: status packet or serial data) and the ports' decoders;
// sonar ids 1 to 4 have slots, so short ids in the data reach the ports.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = (Oru::SetReportHook([](const Oru::Report&) {}), true);
    (void)quiet;
    if (size < 1)
        return 0;
    static const std::vector<std::string> decoders = {"GPGGA", "GPGGA + ZDA", "ZDA", "PPS", "HEHDT"};
    static Slots slots;
    CLumHeadPorts heads;
    heads.m_slots = &slots;
    heads.m_enabled = 1;
    for (int i = 0; i < CLumHeadPorts::kSlots; ++i)
        heads.SetSlotId(i, uint32_t(i + 1));
    for (int i = 0; i < CLumHeadPorts::kPorts; ++i) {
        heads.m_ports[i].m_decode =
            CCommsRegistry::DecodeIndexOf(decoders[size_t((data[0] >> 1) + i) % decoders.size()]);
        heads.m_ports[i].SetDecode();
        heads.m_ports[i].GetBaud();
    }
    const uint8_t* rec = data + 1;
    const size_t len = size - 1;
    if (data[0] & 1)
        heads.LumRxStatus(rec, len);
    else
        heads.LumRxData(int(len), rec);
    heads.UpdateLumaroIDs();
    heads.DrainQueue();
    double out = 0;
    heads.LumConvertPingHead(rec, len, out);
    heads.LumConvertProfile(rec, len, out);
    return 0;
}
