// libFuzzer target: arbitrary datagrams through the sonar and hub receive dispatch and the ping assembly, with a client that reads what each code promises.
#include "sonarnet/LumHub.h"
#include "sonarnet/LumSonar.h"
#include "sonarnet/LumaroNetwork.h"
#include "sonarnet/LumaroRecords.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

volatile uint8_t g_sink;

// Reads every byte that a client may read of the record a code carries.
void Touch(const void* packet, int n)
{
    const auto* p = static_cast<const uint8_t*>(packet);
    for (int i = 0; i < n; ++i)
        g_sink = g_sink ^ p[i];
}

void Handler(int code, int length, void* packet)
{
    if (!packet)
        return;
    switch (code) {
    case PING_HEAD: Touch(packet, 48); break;
    case AZ_PING_HEAD: Touch(packet, 52); break;
    case PING_LINE:
    case AZ_PING_LINE: Touch(packet, 16 + length); break;
    case PING_TAIL:
    case AZ_PING_TAIL: Touch(packet, 12); break;
    case PING_TAIL_EX:
    case AZ_PING_TAIL_EX: Touch(packet, 36); break;
    case LUM_DMG_DATA: Touch(packet, 44 + 8 * length); break;
    case BEAM_DATA:
    case AZ_BEAM_DATA: {
        const uint8_t* samples = nullptr;
        Touch(packet, 12 + int(sizeof samples));
        std::memcpy(&samples, static_cast<const uint8_t*>(packet) + 12, sizeof samples);
        Touch(samples, length);
        break;
    }
    case LUM_STATUS: Touch(packet, 112); break;
    case FLASH_ACK: Touch(packet, 16); break;
    case FLASH_DATA: Touch(packet, 1040); break;
    case GPI_STATUS: Touch(packet, 9); break;
    case GPI_TIMING:
    case SERIAL_ACK: Touch(packet, 10); break;
    case SONAR_TIME: Touch(packet, 16); break;
    case DIAGNOSTIC_INFO: Touch(packet, 20); break;
    case HUB_STATUS: Touch(packet, CLumHubStatusPacket::kSize); break;
    default: Touch(packet, length > 0 ? length : 4); break;
    }
}

int Roll(double, int, float* roll)
{
    *roll = 4.0f;
    return 0;
}

int Sector(int, float* a, float* b)
{
    *a = -30.0f;
    *b = 40.0f;
    return 0;
}

CLumaroNetwork* Net()
{
    // Never started: no socket is open, so whatever the input provokes stays unsent. The
    // sonars and hubs that could send in this mode send only to loopback addresses.
    static CLumaroNetwork* net = [] {
        auto* n = new CLumaroNetwork;
        n->handler = &Handler;
        n->hubHandler = &Handler;
        n->rollSync = &Roll;
        n->sectorAngleSync = &Sector;
        for (uint16_t id : {5, 1}) {
            CLumSonar* s = n->FindOrCreateSonar(id);
            s->altAddress = Sys::MakeIPv4(127, 0, 0, 2);
            s->txToAlt = true;
        }
        n->FindOrCreateHub(1);
        return n;
    }();
    return net;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks the port, one of two senders, the software mode (which decides how
    // lines are gathered) and whether finished images are roll compensated.
    const uint32_t from = Sys::MakeIPv4(127, 0, 0, (data[0] & 1) ? 2 : 3);
    Net()->mode = uint16_t(1 + ((data[0] >> 2) & 7) % 5);
    Net()->activeRollCorrection = (data[0] & 0x20) != 0;
    if (data[0] & 2)
        Net()->HandleHubDatagram(data + 1, int(size - 1), from);
    else
        Net()->HandleSonarDatagram(data + 1, int(size - 1), from);
    return 0;
}
