// Reading the hub packets the hub handler receives: status, serial byte records and serial acknowledgements.
#pragma once

#include "sonarnet/LumaroRecords.h"

#include <cstddef>
#include <cstdint>

// What a hub status packet says, field by field.
struct CHubStatusFields {
    uint16_t hubId = 0;
    uint16_t firmware = 0;
    uint16_t secondWord = 0;
    uint16_t supply = 0;       // volts x 100
    uint16_t psuCount = 0;     // PSU/FPGA temperature count
    uint16_t internalWord = 0; // bit 15 present, low 10 bits a signed count of 0.25 degrees
    uint16_t psuLimitCount = 0;
    uint16_t internalLimitWord = 0;
    uint32_t fixedIp = 0; // first octet in the top byte, as every address here
    uint32_t ip = 0;
    uint32_t connected = 0;
    uint32_t mask = 0;
    uint32_t operational = 0;
    uint16_t links[3] = {};
    uint16_t mac[3] = {};
    uint64_t timeUs = 0; // the hub's clock
};

namespace HubPacket {

// The status packet through its MAC address. The library hands status and acknowledgements on
// with length -1: it has checked them, and a status always comes as the whole record, what an
// older hub's shorter status did not carry (the MAC address) as zeros.
constexpr int kStatusSize = CLumHubStatusPacket::kSize;
// Every packet starts with its type, link version and hub id.
constexpr int kIdEnd = CLumNetMsg::kSize;
constexpr int kAckSize = CLumHubSerialAckPacket::kSize;
constexpr int kDataHeader = CLumHubDataPacket::kEntries;

uint16_t Id(const uint8_t* packet);
// The fields held within length (-1: the whole status); those past it read as zero.
CHubStatusFields ReadStatus(const uint8_t* packet, int length);
// The serial byte records the packet holds: its count, but never past its end.
int DataCount(const uint8_t* packet, int length);
// Record i of a data packet: port code, byte and 48-bit time.
void ReadRecord(const uint8_t* packet, int i, uint8_t& port, uint8_t& byte, uint64_t& timeUs);
// Sequence and result of an acknowledgement; false when it is too short.
bool ReadAck(const uint8_t* packet, int length, uint16_t& sequence, uint16_t& result);

} // namespace HubPacket

namespace HubPacket {
// The 64-bit microsecond time of a ping head or of a range profile; false when the record is too short.
bool PingHeadTime(const uint8_t* head, size_t length, uint64_t& us);
bool ProfileTime(const uint8_t* profile, size_t length, uint64_t& us);
} // namespace HubPacket
