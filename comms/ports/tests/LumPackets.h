// Test helpers of OruComms: sonar-head status packets as the network library hands them on.
#pragma once

#include "comms/ports/LumHeadPorts.h"
#include "sonarnet/LumaroRecords.h"

#include <cstdint>
#include <vector>

namespace CommsTest {

// A status packet of sonar id with its clock; trainPorts sets the flag that lets it train the head ports.
inline std::vector<uint8_t> LumStatus(uint16_t id, uint64_t clockUs, bool trainPorts, uint8_t format = 2,
                                      uint8_t type = 7)
{
    std::vector<uint8_t> p(CLumStatusPacket::kSize, 0);
    CLumNetMsg{uint8_t(LumRecordType::Status), 2, id}.Write(p.data());
    p[CLumStatusPacket::kFormat] = format;
    p[CLumStatusPacket::kConditionByte] = trainPorts ? CLumHeadPorts::kTrainHeadPorts : 0;
    p[CLumStatusPacket::kHeadType] = type;
    LumBytes::Put64(p.data(), CLumHeadPorts::kStatusClock, clockUs);
    return p;
}

} // namespace CommsTest
