// CLumDevice and CLumaroFlashBlock.
#include "sonarnet/LumDevice.h"

#include "sonarnet/LumBytes.h"
#include "sonarnet/LumaroComms.h"

#include "platform/sys/Clock.h"

#include <cstring>

using namespace LumBytes;

CLumaroFlashBlock::~CLumaroFlashBlock() { Free(); }

void CLumaroFlashBlock::Free()
{
    delete[] data;
    data = nullptr;
    length = 0;
}

CLumDevice::CLumDevice(ILumNetHost* net, uint16_t devId) : network(net), id(devId)
{
    InitNetworkConfig();
    std::memset(offlineConfig, 0, sizeof offlineConfig);
    InitHeader(offlineConfig, LumRec::kOfflineConfig);
    MDIOInit();
    std::memset(lastD, 0, sizeof lastD);
    lastD[0] = 'D';
    std::memset(lastE, 0, sizeof lastE);
    lastE[0] = 'E';
}

CLumDevice::~CLumDevice() { EndProgramming(); }

void CLumDevice::EndProgramming()
{
    // A programming job uses this device: ask it to end and wait until it has, rather than
    // free what it works on. Jobs check the abort request between blocks.
    if (programming) {
        abortProgramming = true;
        while (programming)
            Sys::SleepMs(10);
    }
}

void CLumDevice::InitHeader(uint8_t* p, uint8_t type)
{
    std::memset(p, 0, LumRec::kOutHeaderSize);
    p[LumRec::kType] = type;
    p[LumRec::kOutOne] = 1;
}

void CLumDevice::InitNetworkConfig()
{
    std::memset(networkConfig, 0, sizeof networkConfig);
    InitHeader(networkConfig, LumRec::kNetworkConfig);
    networkConfig[LumRec::NetCfg::kGap1] = 15;
    networkConfig[LumRec::NetCfg::kGap2] = 15;
    Put16(networkConfig, 12, 1302);
    Put16(networkConfig, 14, 50000);
    Put16(networkConfig, 16, 0);
    Put16(networkConfig, 18, 256);
    Put16(networkConfig, 20, 10000);
}

void CLumDevice::GetDeviceName(char* buffer, int length)
{
    if (!buffer || length <= 0)
        return;
    std::memset(buffer, 0, size_t(length));
    const char* name = length > 9 ? "Unknown Lumaro Device" : "Unknown";
    std::strncpy(buffer, name, size_t(length - 1));
}

void CLumDevice::Send(uint8_t* packet, int length, int flag)
{
    if (!packet || length < LumRec::kOutHeaderSize)
        return;
    uint16_t myId = id;
    if ((myId == 0 || myId == 1) && network->Mode() != LumRec::kModeProd)
        return;
    packet[LumRec::kLinkVersion] = linkVersion;
    Put16(packet, LumRec::kId, myId);
    packet[LumRec::kOutFlag] = uint8_t(flag);
    uint32_t dest = txToAlt ? altAddress.load() : ILumNetHost::kDefaultDevice;
    if (operatingState != LumRec::kLinkUp && (packet[0] == LumRec::kPingConfig || packet[0] == LumRec::kZoomConfig))
        return;
    network->SendToSonar(packet, length, dest);
}

void CLumDevice::Notify(int code, int length, void* packet)
{
    if (network->DeviceNotificationsOn())
        network->CallHandler(code, length, packet);
}

// 'D' flash acknowledgement: kept for the waiting programming job. Only the device the reply
// names takes it, so one head's reply never moves another head's job on.
void CLumDevice::OnReplyD(const uint8_t* buf, int len)
{
    if (len < LumRec::Reply::kDSize || U16(buf, LumRec::kId) != id)
        return;
    guardD.Run([&] {
        std::memcpy(lastD, buf, LumRec::Reply::kDSize);
        dEvent.Set();
        Notify(FLASH_ACK, -1, const_cast<uint8_t*>(buf));
    });
}

void CLumDevice::OnReplyE(const uint8_t* buf, int len)
{
    if (len < LumRec::Reply::kESize || U16(buf, LumRec::kId) != id)
        return;
    guardE.Run([&] {
        std::memcpy(lastE, buf, LumRec::Reply::kESize);
        eEvent.Set();
        Notify(FLASH_DATA, -1, const_cast<uint8_t*>(buf));
    });
}

void CLumDevice::OnReplyNotify(char type, const uint8_t* buf, int /*len*/)
{
    CLumGuard* g = nullptr;
    int code = 0;
    switch (type) {
    case 'I': g = &guardI; code = HEAD_MSG_I; break;
    case 'J': g = &guardJ; code = HEAD_MSG_J; break;
    case 'K': g = &guardK; code = HEAD_MSG_K; break;
    default: return;
    }
    g->Run([&] { Notify(code, -1, const_cast<uint8_t*>(buf)); });
}

void CLumDevice::OnReplyM(const uint8_t* buf, int len)
{
    if (len < LumRec::Reply::kMSize)
        return;
    guardM.Run([&] {
        if (U16(buf, LumRec::kId) == id) {
            {
                CMutexLock l(linkStateMutex);
                for (int i = 0; i < 6; ++i)
                    info[i] = U16(buf, LumRec::Reply::kMOffsets[i]);
            }
            if (!infoSeen.exchange(true))
                OfflineConfigCheck();
        }
        Notify(DIAGNOSTIC_INFO, -1, const_cast<uint8_t*>(buf));
    });
}

void CLumDevice::OfflineConfigCheck()
{
    if (!infoSeen)
        return;
    uint16_t words[6];
    InfoWords(words);
    uint8_t bits = uint8_t((words[2] >= 1632 ? 1 : 0) | (words[3] >= 1120 ? 2 : 0));
    if (!bits)
        return;
    offlineConfig[8] = bits;
    uint8_t pkt[9];
    std::memcpy(pkt, offlineConfig, sizeof pkt);
    Send(pkt, sizeof pkt, LumRec::kFlagOrdinary);
}

uint8_t CLumDevice::Mk2Flag() const { return IsMk2Type(headType) ? LumRec::kFlagMk2 : LumRec::kFlagOrdinary; }

void CLumDevice::SendStayAlive()
{
    uint8_t p[8];
    InitHeader(p, LumRec::kStayAlive);
    Send(p, sizeof p, LumRec::kFlagOrdinary);
}

void CLumDevice::SendCommand32(uint8_t type, uint32_t value, bool mk2Flag)
{
    uint8_t p[12];
    InitHeader(p, type);
    Put32(p, 8, value);
    Send(p, sizeof p, mk2Flag ? Mk2Flag() : LumRec::kFlagOrdinary);
}

void CLumDevice::SendCommand16(uint8_t type, uint16_t value)
{
    uint8_t p[12];
    InitHeader(p, type);
    Put16(p, 8, value);
    Put16(p, 10, 0);
    Send(p, sizeof p, LumRec::kFlagOrdinary);
}

void CLumDevice::SendRetry(uint16_t kind, uint16_t index, uint16_t count)
{
    uint8_t p[16];
    InitHeader(p, LumRec::kRetry);
    Put16(p, 8, kind);
    Put16(p, 10, index);
    Put16(p, 12, count);
    Put16(p, 14, 0);
    Send(p, sizeof p, LumRec::kFlagOrdinary);
}

void CLumDevice::SendResetMaxTemps()
{
    uint8_t p[10];
    InitHeader(p, LumRec::kResetMaxTemps);
    Put16(p, 8, 0xFFFF);
    Send(p, sizeof p, LumRec::kFlagOrdinary);
}

void CLumDevice::SendProductionTest(int run, uint32_t first, uint32_t second)
{
    uint8_t p[24];
    std::memset(p, 0, sizeof p);
    InitHeader(p, LumRec::kProductionTest);
    if (first || second) {
        Put32(p, 8, first);
        Put32(p, 12, second | 0x80000000u);
    }
    p[16] = uint8_t(run);
    Send(p, sizeof p, Mk2Flag());
}

void CLumDevice::SendFlashLed()
{
    uint8_t p[8];
    InitHeader(p, LumRec::kFlashLed);
    Send(p, sizeof p, LumRec::kFlagMk2);
}

void CLumDevice::SendWriteFlash(uint32_t address, const uint8_t* data, bool last)
{
    address &= ~1023u;
    // These blocks hold what the head needs to start; a stray write there bricks it.
    if (address == 0x3E0000 || address == 0x7C0000 || address == 0x7E0000)
        return;
    uint8_t p[1040];
    InitHeader(p, LumRec::kFlashWrite);
    Put32(p, 8, address);
    Put16(p, 12, last ? 1 : 0);
    Put16(p, 14, 0);
    if (data)
        std::memcpy(p + 16, data, 1024);
    else
        std::memset(p + 16, 0xFF, 1024);
    Send(p, sizeof p, LumRec::kFlagOrdinary);
}

void CLumDevice::SendNetworkConfig()
{
    uint8_t p[LumRec::kNetworkConfigSize];
    networkConfig[LumRec::NetCfg::kRateAdaption] = uint8_t((networkOptions[0] ? 1 : 0) | (networkOptions[1] ? 2 : 0) |
                                (networkOptions[2] ? 4 : 0) | (networkOptions[3] ? 8 : 0));
    std::memcpy(p, networkConfig, sizeof p);
    Send(p, sizeof p, LumRec::kFlagOrdinary);
    networkOptions[0] = 0;
}

namespace {
// An MDIO message in rec (header, byte count at 8 that counts itself, then 16-bit words).
constexpr int kMDIORecordSize = LumRec::kOutHeaderSize + 2 + LumRec::kMDIOMaxEntries;

// Clears the words; the caller writes the header.
void MDIOStart(uint8_t* rec)
{
    std::memset(rec, 0, kMDIORecordSize);
    Put16(rec, 8, 2);
}

void MDIOWord(uint8_t* rec, uint16_t w)
{
    const uint16_t count = U16(rec, 8);
    // The message holds at most its buffer; further entries are not stored.
    if (count + 2 > 2 + LumRec::kMDIOMaxEntries)
        return;
    Put16(rec, 8 + count, w);
    Put16(rec, 8, uint16_t(count + 2));
}

void MDIOReg(uint8_t* rec, uint16_t reg, uint16_t valueWord)
{
    if (U16(rec, 8) + 12 > 2 + LumRec::kMDIOMaxEntries)
        return;
    const uint16_t words[6] = {0x53, 0x10, reg, 0x53, 0x11, valueWord};
    for (uint16_t w : words)
        MDIOWord(rec, w);
}
} // namespace

void CLumDevice::MDIOInit()
{
    static_assert(sizeof mdio == kMDIORecordSize, "the MDIO record and its builder agree");
    CMutexLock l(linkStateMutex);
    MDIOStart(mdio);
    InitHeader(mdio, LumRec::kMDIO);
}

uint16_t CLumDevice::MDIOCount() const
{
    CMutexLock l(linkStateMutex);
    return U16(mdio, 8);
}

void CLumDevice::MDIOAddWord(uint16_t w)
{
    CMutexLock l(linkStateMutex);
    MDIOWord(mdio, w);
}

void CLumDevice::MDIOAddReg(uint16_t reg, uint16_t valueWord)
{
    CMutexLock l(linkStateMutex);
    MDIOReg(mdio, reg, valueWord);
}

void CLumDevice::MDIOSend()
{
    uint8_t p[sizeof mdio];
    int len;
    {
        CMutexLock l(linkStateMutex);
        len = U16(mdio, 8) + LumRec::kOutHeaderSize;
        std::memcpy(p, mdio, size_t(len));
    }
    Send(p, len, LumRec::kFlagOrdinary);
}

void CLumDevice::SendMDIOWrites(uint16_t lead, const uint16_t (*writes)[2], int count)
{
    uint8_t p[kMDIORecordSize];
    MDIOStart(p);
    InitHeader(p, LumRec::kMDIO);
    MDIOWord(p, lead);
    for (int i = 0; i < count; ++i)
        MDIOReg(p, writes[i][0], writes[i][1]);
    Send(p, U16(p, 8) + LumRec::kOutHeaderSize, LumRec::kFlagOrdinary);
}

uint16_t CLumDevice::VDSLSetting() const
{
    CMutexLock l(linkStateMutex);
    return vdslSetting;
}

void CLumDevice::InfoWords(uint16_t out[6]) const
{
    CMutexLock l(linkStateMutex);
    std::memcpy(out, info, sizeof info);
}

void CLumDevice::LinkRates(double out[2]) const
{
    CMutexLock l(linkStateMutex);
    out[0] = linkRates[0];
    out[1] = linkRates[1];
}

void CLumDevice::SendAltAddress(uint32_t packedAddress, uint32_t packedMask, uint32_t flagWord)
{
    uint8_t p[152];
    std::memset(p, 0, sizeof p);
    InitHeader(p, LumRec::kConfigWrite);
    Put32(p, 8, 2);
    Put32(p, 16, packedAddress);
    Put32(p, 20, packedMask & 0xFFFFFF00u);
    Put32(p, 24, flagWord);
    Send(p, sizeof p, LumRec::kFlagOrdinary);
}

void CLumDevice::SendProgramId(uint16_t newId, bool notKept)
{
    uint8_t p[28];
    std::memset(p, 0, sizeof p);
    InitHeader(p, LumRec::kConfigWrite);
    Put32(p, 16, newId);
    Put32(p, 20, notKept ? 1 : 0);
    Send(p, sizeof p, LumRec::kFlagOrdinary);
}

void CLumDevice::SendLEDTest(bool on)
{
    uint8_t p[10];
    InitHeader(p, LumRec::kLEDTest);
    p[8] = 0;
    p[9] = on ? 1 : 0;
    Send(p, sizeof p, LumRec::kFlagOrdinary);
}
