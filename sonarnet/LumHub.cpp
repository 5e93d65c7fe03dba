// CLumHub: device replies and sends of a hub.
#include "sonarnet/LumHub.h"

#include "sonarnet/LumBytes.h"
#include "sonarnet/LumaroNetwork.h"

using namespace LumBytes;

void CLumHub::Send(uint8_t* packet, int length, int flag)
{
    if (!packet || length < LumRec::kOutHeaderSize)
        return;
    uint16_t myId = id;
    if ((myId == 0 || myId == 1) && network->mode != 3)
        return;
    packet[LumRec::kLinkVersion] = linkVersion;
    Put16(packet, LumRec::kId, myId);
    packet[LumRec::kOutFlag] = uint8_t(flag);
    network->SendToHub(packet, length, txToAlt ? altAddress.load() : CLumaroNetwork::kDefaultDevice);
}

void CLumHub::Notify(int code, int length, void* packet)
{
    if (network->DeviceNotificationsOn())
        network->CallHubHandler(code, length, packet);
}

void CLumHub::Dispatch(const uint8_t* buf, int len)
{
    if (!buf || len < LumRec::kHeaderSize)
        return;
    switch (buf[0]) {
    case 'D':
        if (len >= LumRec::Reply::kDSize) OnReplyD(buf, len); else ++network->rxMalformed;
        break;
    case 'E':
        if (len >= LumRec::Reply::kESize) OnReplyE(buf, len); else ++network->rxMalformed;
        break;
    case 'I': case 'J': case 'K':
        OnReplyNotify(char(buf[0]), buf, len);
        break;
    case 'M':
        if (len >= LumRec::Reply::kMSize) OnReplyM(buf, len); else ++network->rxMalformed;
        break;
    case 'F':
        break;
    case 0xA0: case 0xA1: case 0xA2: case 0xA3:
        // Hub status, serial data and acknowledgements belong to the hub's serial ports.
        break;
    default:
        m_guardUnknown.Run([&] { Notify(UNKNOWN_MSG, -1, const_cast<uint8_t*>(buf)); });
        break;
    }
}
