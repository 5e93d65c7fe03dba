// Hub packets as the hub handler reads them; every read stays within the length the packet has.
#include "comms/hub/HubPacket.h"

#include "sonarnet/LumaroRecords.h"

#include <iterator>

using namespace LumBytes;

namespace {

// The status words and addresses the hub list keeps: {offset, field}.
struct Word16 {
    int offset;
    // A pointer to member, so one loop in ReadStatus can fill differently named fields from a
    // table.
    uint16_t CHubStatusFields::*field;
};
struct Word32 {
    int offset;
    uint32_t CHubStatusFields::*field;
};
using HS = CLumHubStatusPacket;
// A further 16-bit status field needs only a row here; ReadStatus does the bounds check for each
// row.
constexpr Word16 kWords[] = {
    {HS::kFirmware, &CHubStatusFields::firmware},
    {HS::kSecondWord, &CHubStatusFields::secondWord},
    {HS::kSupply, &CHubStatusFields::supply},
    {HS::kPsuTemp, &CHubStatusFields::psuCount},
    {HS::kInternalTemp, &CHubStatusFields::internalWord},
    {HS::kPsuLimit, &CHubStatusFields::psuLimitCount},
    {HS::kInternalLimit, &CHubStatusFields::internalLimitWord},
};
constexpr Word32 kAddresses[] = {
    {HS::kFixedIp, &CHubStatusFields::fixedIp},         {HS::kIpAddress, &CHubStatusFields::ip},
    {HS::kConnected, &CHubStatusFields::connected},     {HS::kSubnetMask, &CHubStatusFields::mask},
    {HS::kOperational, &CHubStatusFields::operational},
};

} // namespace

namespace HubPacket {

uint16_t Id(const uint8_t* packet)
{
    return CLumNetMsg::Id(packet);
}

CHubStatusFields ReadStatus(const uint8_t* packet, int length)
{
    CHubStatusFields f;
    // A negative length stands for a whole packet, so all fields up to kStatusSize may be read.
    const int held = length < 0 ? kStatusSize : length;
    // True when the field ends within the packet: a 2-byte field at offset 10 needs 12 bytes. A
    // field that does not fit is skipped and stays as f was constructed.
    const auto fits = [held](int offset, int size) { return offset + size <= held; };
    if (fits(CLumNetMsg::kId, 2))
        f.hubId = Id(packet);
    for (const Word16& w : kWords)
        if (fits(w.offset, 2))
            f.*w.field = U16(packet, w.offset);
    for (const Word32& w : kAddresses)
        if (fits(w.offset, 4))
            f.*w.field = U32(packet, w.offset);
    if (fits(HS::kTime, 8))
        f.timeUs = U64(packet, HS::kTime);
    // The loops below index links and mac by the packet's counts, so a change to either size must
    // stop the build and not overrun an array.
    static_assert(HS::kLinkCount == std::size(CHubStatusFields{}.links) &&
                  HS::kMacWords == std::size(CHubStatusFields{}.mac));
    for (int i = 0; i < HS::kLinkCount; ++i)
        if (fits(HS::kLinks + 2 * i, 2))
            f.links[i] = U16(packet, HS::kLinks + 2 * i);
    for (int i = 0; i < HS::kMacWords; ++i)
        if (fits(HS::kMac + 2 * i, 2))
            f.mac[i] = U16(packet, HS::kMac + 2 * i);
    return f;
}

int DataCount(const uint8_t* packet, int length)
{
    return CLumHubDataPacket::Count(packet, length);
}

// Takes no length and checks nothing: i must be from 0 to below the DataCount of the same packet,
// as in the loop of RxData.
void ReadRecord(const uint8_t* packet, int i, uint8_t& port, uint8_t& byte, uint64_t& timeUs)
{
    const uint8_t* e = CLumHubDataPacket::Entry(packet, i);
    port = e[CLumHubDataPacket::kPort];
    byte = e[CLumHubDataPacket::kByte];
    timeUs = CLumHubDataPacket::Time(e);
}

bool ReadAck(const uint8_t* packet, int length, uint16_t& sequence, uint16_t& result)
{
    // A negative length passes as a whole acknowledgement. On false, sequence and result are left
    // untouched.
    if (!packet || (length >= 0 && length < CLumHubSerialAckPacket::kSize))
        return false;
    sequence = U16(packet, CLumHubSerialAckPacket::kSequence);
    result = U16(packet, CLumHubSerialAckPacket::kResult);
    return true;
}

} // namespace HubPacket

namespace HubPacket {

bool PingHeadTime(const uint8_t* head, size_t length, uint64_t& us)
{
    // The stamp takes 8 bytes from kTime, so the head must reach kTime + 8. The length is unsigned
    // here, with no value that means a whole packet.
    if (!head || length < size_t(CLumPingHead::kTime + 8))
        return false;
    us = U64(head, CLumPingHead::kTime);
    return true;
}

bool ProfileTime(const uint8_t* profile, size_t length, uint64_t& us)
{
    // Same rule as PingHeadTime, with the offset of the profile's own stamp; us is not written on
    // false.
    if (!profile || length < size_t(CLumDMGData::kTime + 8))
        return false;
    us = CLumDMGData::Time(profile);
    return true;
}

} // namespace HubPacket
