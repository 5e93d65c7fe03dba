// CLumDevice and CLumaroFlashBlock.
#include "sonarnet/LumDevice.h"

#include "sonarnet/LumBytes.h"
#include "sonarnet/LumaroComms.h"
#include "sonarnet/LumaroRecords.h"

#include "platform/sys/Clock.h"

#include <cstring>

using namespace LumBytes;

// Builds the records that go out to a sonar device and takes in the replies shared by all device
// kinds. Commands are put together in a local packet and passed to Send, which stamps the header,
// applies the gates and hands the packet to the network. Reply handlers run under one guard per
// record kind: they store what is needed later, wake a waiting flash job and then notify the
// client. Link state shared between threads is copied in or out under linkStateMutex, which is
// released before anything is sent.
void CLumaroFlashBlock::Free()
{
    data = {};
    // A job counts its blocks from length, not from data.size(), so the two must go to zero
    // together.
    length = 0;
}

CLumDevice::CLumDevice(ILumNetHost* net, uint16_t devId) : network(net), id(devId)
{
    // The record buffers have no initialisers in the class, so each is filled in this constructor
    // before it can be sent or read.
    InitNetworkConfig();
    std::memset(offlineConfig, 0, sizeof offlineConfig);
    InitHeader(offlineConfig, LumRec::kOfflineConfig);
    MDIOInit();
    std::memset(lastD, 0, sizeof lastD);
    lastD[LumRec::kType] = uint8_t(LumRecordType::FlashAck);
    std::memset(lastE, 0, sizeof lastE);
    lastE[LumRec::kType] = uint8_t(LumRecordType::FlashData);
}

CLumDevice::~CLumDevice()
{
    EndProgramming();
}

void CLumDevice::EndProgramming()
{
    // A programming job uses this device: ask it to end and wait until it has, rather than
    // free what it works on. Jobs check the abort request between blocks.
    if (programming) {
        abortProgramming = true;
        // The job clears programming as its last touch of the device, so the members may be freed
        // once this loop ends. While the job waits for the link it looks at the request only once
        // per readyPollMs, so this can take about a second.
        while (programming)
            Sys::SleepMs(10);
    }
}

void CLumDevice::InitHeader(uint8_t* p, uint8_t type)
{
    // Only the header is cleared. A caller with a payload must write every byte of it or clear the
    // packet first, or stack contents would go out.
    std::memset(p, 0, LumRec::kOutHeaderSize);
    p[LumRec::kType] = type;
    p[LumRec::kOutOne] = 1;
}

void CLumDevice::InitNetworkConfig()
{
    std::memset(networkConfig, 0, sizeof networkConfig);
    // Version, id and flag are left to StampHeader at each send, and the rate adaption byte to
    // SendNetworkConfig.
    InitHeader(networkConfig, LumRec::kNetworkConfig);
    namespace NC = LumRec::NetCfg;
    networkConfig[NC::kGap1] = LumRec::NetDefaults::kGap;
    networkConfig[NC::kGap2] = LumRec::NetDefaults::kGap;
    Put16(networkConfig, NC::kBaudDivisor, LumRec::NetDefaults::kBaudDivisor);
    Put16(networkConfig, NC::kBaudWord2, LumRec::NetDefaults::kBaudWord2);
    Put16(networkConfig, NC::kInterPacketGap, LumRec::NetDefaults::kInterPacketGap);
    Put16(networkConfig, NC::kRouting, NC::kRoutedToNetwork);
    Put16(networkConfig, NC::kTrailer, NC::kTrailerValue);
}

void CLumDevice::GetDeviceName(char* buffer, int length)
{
    if (!buffer || length <= 0)
        return;
    std::memset(buffer, 0, size_t(length));
    // The zero fill and the copy of at most length - 1 characters keep the text terminated: a
    // length of 10 gives "Unknown L", a length of 5 gives "Unkn".
    const char* name = length > 9 ? "Unknown Lumaro Device" : "Unknown";
    std::strncpy(buffer, name, size_t(length - 1));
}

bool CLumDevice::StampHeader(uint8_t* packet, int length, int flag)
{
    if (!packet || length < LumRec::kOutHeaderSize)
        return false;
    // Read once, so that the id checked by the gate is also the id stamped, even if another thread
    // changes it in between.
    const uint16_t myId = id;
    if ((myId == 0 || myId == 1) && network->Mode() != LumRec::kModeProd)
        return false;
    packet[LumRec::kLinkVersion] = linkVersion;
    Put16(packet, LumRec::kId, myId);
    packet[LumRec::kOutFlag] = uint8_t(flag);
    return true;
}

uint32_t CLumDevice::Destination() const
{
    return txToAlt ? altAddress.load() : ILumNetHost::kDefaultDevice;
}

void CLumDevice::Send(uint8_t* packet, int length, int flag)
{
    if (!StampHeader(packet, length, flag))
        return;
    const uint32_t dest = Destination();
    // Only ping and zoom configurations wait for the link; other types leave in any state. A
    // dropped packet is not reported to the caller, and it has already been stamped by then.
    if (operatingState != LumRec::kLinkUp &&
        (packet[LumRec::kType] == LumRec::kPingConfig || packet[LumRec::kType] == LumRec::kZoomConfig))
        return;
    network->SendToSonar(packet, length, dest);
}

void CLumDevice::Notify(int code, int length, void* packet)
{
    // The reply handlers call this inside their guard, so while the client is being served a
    // further record of the same kind is dropped.
    if (network->DeviceNotificationsOn())
        network->CallHandler(code, length, packet);
}

void CLumDevice::AwaitFlashReplies(uint32_t address)
{
    // The block is set before the events are reset. The other way round, a late reply for the
    // previous block could still match after the reset and set its event again.
    awaitedFlashBlock = address & LumRec::FlashWrite::kBlockMask;
    dEvent.Reset();
    eEvent.Reset();
}

namespace {
// Whether a 'D' or 'E' reply answers the flash block a job waits for.
bool Awaited(const uint8_t* reply, uint32_t awaited)
{
    // Both sides are masked, so a reply that names any address inside the block matches. Until the
    // first job names a block, every reply counts.
    return awaited == CLumDevice::kAnyFlashBlock ||
           (U32(reply, CLumFlashReply::kAddress) & LumRec::FlashWrite::kBlockMask) == awaited;
}
} // namespace

// 'D' flash acknowledgement: kept for the waiting programming job. Only the device the reply
// names takes it, so one head's reply never moves another head's job on.
void CLumDevice::OnReplyD(const uint8_t* buf, int len)
{
    // The length is checked first, because the id, the address and the copy below all read from
    // buf.
    if (len < CLumFlashReply::kAckSize || U16(buf, LumRec::kId) != id)
        return;
    guardD.Run([&] {
        if (Awaited(buf, awaitedFlashBlock)) {
            // Copied before the event is set, since the job reads lastD as soon as it wakes.
            std::memcpy(lastD, buf, CLumFlashReply::kAckSize);
            dEvent.Set();
        }
        Notify(FLASH_ACK, -1, const_cast<uint8_t*>(buf));
    });
}

void CLumDevice::OnReplyE(const uint8_t* buf, int len)
{
    if (len < CLumFlashReply::kDataRecordSize || U16(buf, LumRec::kId) != id)
        return;
    guardE.Run([&] {
        // Read once, so that the match and the counters below judge the same block even if the job
        // moves on meanwhile.
        const uint32_t awaited = awaitedFlashBlock;
        const bool answers = Awaited(buf, awaited);
        if (answers) {
            std::memcpy(lastE, buf, CLumFlashReply::kDataRecordSize);
            eEvent.Set();
        }
        // The last awaited block stays set after a job, so counting goes on until WriteBlocks
        // zeroes both counters for the next one.
        if (awaited != kAnyFlashBlock)
            ++(answers ? readBacksAwaited : readBacksOther);
        Notify(FLASH_DATA, -1, const_cast<uint8_t*>(buf));
    });
}

void CLumDevice::OnReplyNotify(char type, const uint8_t* buf, int /*len*/)
{
    CLumGuard* g = nullptr;
    int code = 0;
    switch (type) {
    case 'I':
        g = &guardI;
        code = HEAD_MSG_I;
        break;
    case 'J':
        g = &guardJ;
        code = HEAD_MSG_J;
        break;
    case 'K':
        g = &guardK;
        code = HEAD_MSG_K;
        break;
    default: return;
    }
    // Nothing is read from buf here, not even the id, so the client is told whichever device the
    // record names.
    g->Run([&] { Notify(code, -1, const_cast<uint8_t*>(buf)); });
}

void CLumDevice::OnReplyM(const uint8_t* buf, int len)
{
    if (len < CLumDiagnosticInfo::kSize)
        return;
    guardM.Run([&] {
        if (U16(buf, LumRec::kId) == id) {
            {
                // The lock ends before OfflineConfigCheck, which takes the same mutex again
                // through InfoWords.
                CMutexLock l(linkStateMutex);
                for (int i = 0; i < 6; ++i)
                    info[i] = U16(buf, CLumDiagnosticInfo::kWords[i]);
            }
            // Only the first info reply triggers the check from here; later ones just refresh the
            // words. The flag is raised first because the check returns at once while it is false.
            if (!infoSeen.exchange(true))
                OfflineConfigCheck();
        }
        Notify(DIAGNOSTIC_INFO, -1, const_cast<uint8_t*>(buf));
    });
}

namespace {
// Diagnostic words that decide the offline configuration, and the values from which they do:
// word 2 (offset 16 of the reply) for the velocimeter, word 3 (offset 12) for the VGA power-up.
constexpr int kInfoVelocimeter = 2;
constexpr int kInfoVga = 3;
constexpr uint16_t kVelocimeterFitted = 1632;
constexpr uint16_t kVgaPowerUp = 1120;
} // namespace

void CLumDevice::OfflineConfigCheck()
{
    if (!infoSeen)
        return;
    uint16_t words[6];
    InfoWords(words);
    // Each word adds its own bit: words of 1632 and 1119 set the velocimeter bit alone, 1631 and
    // 1119 set none, and then nothing is sent.
    const uint8_t bits = uint8_t((words[kInfoVelocimeter] >= kVelocimeterFitted ? LumRec::kOfflineVelocimeter : 0) |
                                 (words[kInfoVga] >= kVgaPowerUp ? LumRec::kOfflineVgaPowerUp : 0));
    if (!bits)
        return;
    offlineConfig[LumRec::kOfflineBits] = bits;
    // Sent from a copy, so that stamping leaves the kept record as it is.
    uint8_t pkt[LumRec::kOfflineConfigSent];
    std::memcpy(pkt, offlineConfig, sizeof pkt);
    Send(pkt, sizeof pkt, LumRec::kFlagOrdinary);
}

uint8_t CLumDevice::Mk2Flag() const
{
    return IsMk2Type(headType) ? LumRec::kFlagMk2 : LumRec::kFlagOrdinary;
}

void CLumDevice::SendStayAlive()
{
    uint8_t p[LumRec::kOutHeaderSize];
    InitHeader(p, LumRec::kStayAlive);
    Send(p, sizeof p, LumRec::kFlagOrdinary);
}

void CLumDevice::SendCommand32(uint8_t type, uint32_t value, bool mk2Flag)
{
    uint8_t p[LumRec::Command::kSize];
    InitHeader(p, type);
    Put32(p, LumRec::Command::kValue, value);
    Send(p, sizeof p, mk2Flag ? Mk2Flag() : LumRec::kFlagOrdinary);
}

void CLumDevice::SendCommand16(uint8_t type, uint16_t value)
{
    uint8_t p[LumRec::Command::kSize];
    InitHeader(p, type);
    Put16(p, LumRec::Command::kValue, value);
    // The packet is not zeroed past its header, so the unused half of the value is written
    // explicitly.
    Put16(p, LumRec::Command::kPad16, 0);
    Send(p, sizeof p, LumRec::kFlagOrdinary);
}

void CLumDevice::SendRetry(uint16_t kind, uint16_t index, uint16_t count)
{
    namespace R = LumRec::Retry;
    uint8_t p[R::kSize];
    InitHeader(p, LumRec::kRetry);
    Put16(p, R::kKind, kind);
    Put16(p, R::kIndex, index);
    Put16(p, R::kCount, count);
    Put16(p, R::kPad, 0);
    Send(p, sizeof p, LumRec::kFlagOrdinary);
}

void CLumDevice::SendResetMaxTemps()
{
    uint8_t p[LumRec::ResetMaxTemps::kSize];
    InitHeader(p, LumRec::kResetMaxTemps);
    Put16(p, LumRec::ResetMaxTemps::kWhich, LumRec::ResetMaxTemps::kAll);
    Send(p, sizeof p, LumRec::kFlagOrdinary);
}

void CLumDevice::SendProductionTest(int run, uint32_t first, uint32_t second)
{
    namespace PT = LumRec::ProductionTest;
    uint8_t p[PT::kSize];
    std::memset(p, 0, sizeof p);
    InitHeader(p, LumRec::kProductionTest);
    // Two zeros mean that no values are given, and the fields stay clear. With first 0 and second
    // 5, both are written and the second carries kGiven as well.
    if (first || second) {
        Put32(p, PT::kFirst, first);
        Put32(p, PT::kSecond, second | PT::kGiven);
    }
    p[PT::kRun] = uint8_t(run);
    Send(p, sizeof p, Mk2Flag());
}

void CLumDevice::SendFlashLed()
{
    uint8_t p[LumRec::kOutHeaderSize];
    InitHeader(p, LumRec::kFlashLed);
    // Sent with the Mk2 flag whatever the head type, unlike the commands that ask Mk2Flag().
    Send(p, sizeof p, LumRec::kFlagMk2);
}

void CLumDevice::SendWriteFlash(uint32_t address, const uint8_t* data, bool last)
{
    namespace FW = LumRec::FlashWrite;
    // Masked before the comparison, so an address anywhere inside a protected block is refused,
    // not just its first byte. The refusal is silent.
    address &= FW::kBlockMask;
    // These blocks hold what the head needs to start; a stray write there bricks it.
    for (uint32_t kept : FW::kProtected)
        if (address == kept)
            return;
    uint8_t p[FW::kSize];
    InitHeader(p, LumRec::kFlashWrite);
    Put32(p, FW::kAddress, address);
    Put16(p, FW::kMarker, last ? 1 : 0);
    Put16(p, FW::kPad, 0);
    // Null data writes a block of erased bytes; otherwise data must hold kDataSize bytes.
    if (data)
        std::memcpy(p + FW::kData, data, FW::kDataSize);
    else
        std::memset(p + FW::kData, FW::kErased, FW::kDataSize);
    Send(p, sizeof p, LumRec::kFlagOrdinary);
}

void CLumDevice::SendNetworkConfig()
{
    uint8_t p[LumRec::kNetworkConfigSize];
    namespace NC = LumRec::NetCfg;
    // Built afresh at each send: options {1, 0, 0, 1} give kRetriggerVDSL | kMonitoring.
    networkConfig[NC::kRateAdaption] =
        uint8_t((networkOptions[0] ? NC::kRetriggerVDSL : 0) | (networkOptions[1] ? NC::kInhibitRecommended : 0) |
                (networkOptions[2] ? NC::kEnableAll : 0) | (networkOptions[3] ? NC::kMonitoring : 0));
    std::memcpy(p, networkConfig, sizeof p);
    Send(p, sizeof p, LumRec::kFlagOrdinary);
    // The retrigger is a one-time request, cleared even when Send refuses the packet; the other
    // three options persist.
    networkOptions[0] = 0;
}

namespace {
namespace MD = LumRec::MDIO;
// An MDIO message in rec: header, then the byte count that counts itself, then 16-bit words.
constexpr int kMDIORecordSize = MD::kSize;
constexpr int kWordSize = 2;

// Clears the words; the caller writes the header.
void MDIOStart(uint8_t* rec)
{
    // This wipes the header area too, so InitHeader has to come after it.
    std::memset(rec, 0, kMDIORecordSize);
    Put16(rec, MD::kByteCount, MD::kCountSize);
}

void MDIOWord(uint8_t* rec, uint16_t w)
{
    const uint16_t count = U16(rec, MD::kByteCount);
    // The message holds at most its buffer; further entries are not stored.
    if (count + kWordSize > MD::kCountSize + LumRec::kMDIOMaxEntries)
        return;
    // As the count includes itself, kByteCount + count is the first free position. Three words
    // after a fresh start leave the count at kCountSize + 6.
    Put16(rec, MD::kByteCount + count, w);
    Put16(rec, MD::kByteCount, uint16_t(count + kWordSize));
}

void MDIOReg(uint8_t* rec, uint16_t reg, uint16_t valueWord)
{
    // Room for the whole register write is checked first. MDIOWord alone would store the leading
    // words and drop the rest, leaving half a write in the message.
    if (U16(rec, MD::kByteCount) + MD::kRegWriteWords * kWordSize > MD::kCountSize + LumRec::kMDIOMaxEntries)
        return;
    const uint16_t words[MD::kRegWriteWords] = {MD::kWriteOp, MD::kAddressReg, reg,
                                                MD::kWriteOp, MD::kDataReg,    valueWord};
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
    // A message without words reports kCountSize, not 0.
    return U16(mdio, MD::kByteCount);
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
        // The count starts right after the header, so the two sizes add up to the bytes in use.
        // The message is not cleared, and goes out again on the next call unless MDIOInit runs.
        len = U16(mdio, MD::kByteCount) + LumRec::kOutHeaderSize;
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
    // Writes that no longer fit are left out whole and the message still goes. A lead word and two
    // writes of six words make 13 words, 26 bytes after the count.
    for (int i = 0; i < count; ++i)
        MDIOReg(p, writes[i][0], writes[i][1]);
    Send(p, U16(p, MD::kByteCount) + LumRec::kOutHeaderSize, LumRec::kFlagOrdinary);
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
    // One lock covers both rates, so the pair comes from the same update.
    CMutexLock l(linkStateMutex);
    out[0] = linkRates[0];
    out[1] = linkRates[1];
}

void CLumDevice::SendAltAddress(uint32_t packedAddress, uint32_t packedMask, uint32_t flagWord)
{
    namespace CW = LumRec::ConfigWrite;
    uint8_t p[CW::kAddressSize];
    std::memset(p, 0, sizeof p);
    InitHeader(p, LumRec::kConfigWrite);
    Put32(p, CW::kArea, CW::kAreaAddress);
    Put32(p, CW::kAddress, packedAddress);
    Put32(p, CW::kMask, packedMask & CW::kMaskKept);
    Put32(p, CW::kFlags, flagWord);
    Send(p, sizeof p, LumRec::kFlagOrdinary);
}

void CLumDevice::SendProgramId(uint16_t newId, bool notKept)
{
    namespace CW = LumRec::ConfigWrite;
    uint8_t p[CW::kIdSize];
    std::memset(p, 0, sizeof p);
    InitHeader(p, LumRec::kConfigWrite);
    // Only the device is told. This object keeps its id, so this packet and later ones carry the
    // old one until the caller changes it.
    Put32(p, CW::kNewId, newId);
    Put32(p, CW::kNotKept, notKept ? 1 : 0);
    Send(p, sizeof p, LumRec::kFlagOrdinary);
}

void CLumDevice::SendLEDTest(bool on)
{
    uint8_t p[LumRec::LEDTest::kSize];
    InitHeader(p, LumRec::kLEDTest);
    p[LumRec::LEDTest::kZero] = 0;
    p[LumRec::LEDTest::kOn] = on ? 1 : 0;
    Send(p, sizeof p, LumRec::kFlagOrdinary);
}
