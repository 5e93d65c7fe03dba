// SimHead: the simulated head's state as its status packets tell it, and what it does with the
// requests it answers at once.
#include "tools/lumsim/SimHead.h"

#include "sonarnet/LumBytes.h"
#include "sonarnet/LumPingBuild.h"
#include "sonarnet/LumRecords.h"
#include "sonarnet/LumaroRecords.h"
#include "tools/lumsim/SimHub.h"

#include <iterator>

using LumBytes::Put16;
using LumBytes::Put32;

namespace {
constexpr uint64_t kClockOriginUs = 1000000000;
constexpr int kStatusClock = 48;     // u64, the head's clock in microseconds
constexpr uint8_t kStampsSerial = 1; // condition byte: the head stamps its serial bytes with that clock

std::vector<uint8_t> StatusPacket(SimState& s, uint32_t listenAddr)
{
    using S = CLumStatusPacket;
    std::vector<uint8_t> p(S::kSize, 0);
    CLumNetMsg{uint8_t(LumRecordType::Status), s.version, s.id}.Write(p.data());
    p[S::kFormat] = s.format;
    Put16(p.data(), S::kFirmware, s.firmware);
    Put32(p.data(), S::kIpAddress, SimHead::FirstOctetHigh(s.ip != 0 ? s.ip : listenAddr));
    Put32(p.data(), S::kSubnetMask, SimHead::FirstOctetHigh(s.netmask));
    for (const auto& [off, value] : s.temps)
        Put16(p.data(), off, value);
    p[S::kHeadType] = s.type;
    Put32(p.data(), S::kOperational, s.ready);
    Put16(p.data(), S::kCondition, s.cond);
    Put16(p.data(), S::kLinkWord, s.link);
    // The rates of both directions, four bytes each.
    for (int i = 0; i < 4; ++i) {
        p[S::kRateA + i] = s.rates[i];
        p[S::kRateB + i] = s.rates[4 + i];
    }
    p[S::kConditionByte] |= kStampsSerial;
    PutClock48(p.data(), kStatusClock, SimHead::ClockUs(s));
    return p;
}

// The acquisition board's status, sent beside the beamformer's: the library leaves its format to
// clients, which read its firmware word as the board's version and its ready word as its boot state.
std::vector<uint8_t> AcquisitionStatus(const SimState& s, uint16_t firmware)
{
    using S = CLumStatusPacket;
    std::vector<uint8_t> p(S::kSize, 0);
    CLumNetMsg{uint8_t(LumRecordType::Status), s.version, s.id}.Write(p.data());
    p[S::kFormat] = S::kFormatWithBootState;
    Put16(p.data(), S::kFirmware, firmware);
    Put32(p.data(), S::kOperational, s.ready2);
    return p;
}

// Requests the head answers at once with a short reply of its own: the request's type and the
// shortest one read, the reply's type and length, and what goes behind the reply's header.
struct ShortAnswer {
    uint8_t request;
    int requestLength;
    LumRecordType reply;
    int replyLength;
    void (*fill)(uint8_t* reply, const uint8_t* request, const SimState& s);
};

const ShortAnswer kShortAnswers[] = {
    // A block of beam angles: acknowledged with its block byte.
    {LumRec::AngleBlock::kType, LumRec::AngleBlock::kBlock + 1, LumRecordType::AngleBlockAck,
     CLumShortReply::kByteReplySize,
     [](uint8_t* r, const uint8_t* q, const SimState&) { r[CLumShortReply::kValue] = q[LumRec::AngleBlock::kBlock]; }},
    // A block of beamformer data: acknowledged with its block number, without the last-block mark.
    {LumRec::BeamBlock::kType, LumRec::BeamBlock::kData, LumRecordType::BeamTableAck, CLumShortReply::kWordReplySize,
     [](uint8_t* r, const uint8_t* q, const SimState&) {
         Put16(r, CLumShortReply::kValue,
               uint16_t(LumBytes::U16(q, LumRec::BeamBlock::kBlock) & ~LumRec::BeamBlock::kLast));
     }},
    // Diagnostic information: the six words the "info" command set, in the order of their offsets.
    {LumRec::kDiagRequest, LumRec::kOutHeaderSize, LumRecordType::DiagnosticInfo, CLumDiagnosticInfo::kSize,
     [](uint8_t* r, const uint8_t*, const SimState& s) {
         for (size_t i = 0; i < std::size(s.info); ++i)
             Put16(r, CLumShortReply::kValue + 2 * int(i), s.info[i]);
     }},
};

} // namespace

uint64_t SimHead::ClockUs(const SimState& s)
{
    return kClockOriginUs + uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(
                                         std::chrono::steady_clock::now() - s.clockStart)
                                         .count());
}

uint32_t SimHead::FirstOctetHigh(uint32_t addr)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v = (v << 8) | Sys::IPv4Octet(addr, i);
    return v;
}

bool SimHead::IsTempWord(int off)
{
    using S = CLumStatusPacket;
    const auto in = [off](int first, int count) {
        return off >= first && off < first + 2 * count && (off - first) % 2 == 0;
    };
    return off == S::kInternalTemp || in(S::kTemps, 4) || off == S::kPsuTemp4 || off == S::kPsuTemp0 ||
           in(S::kTxTemps, 3) || off == S::kInternalLimit || in(S::kTempLimits, 6) || in(S::kTxTempLimits, 3);
}

std::vector<SimHead::Bytes> SimHead::Statuses(SimState& s, uint32_t listenAddr)
{
    std::vector<std::vector<uint8_t>> out{StatusPacket(s, listenAddr)};
    if (s.firmware2)
        out.push_back(AcquisitionStatus(s, *s.firmware2));
    return out;
}

bool SimHead::TakeReboot(SimState& s, const uint8_t* b, int n)
{
    if (n < LumRec::Command::kSize || b[CLumNetMsg::kType] != LumRec::kReboot)
        return false;
    const uint32_t how = LumBytes::U32(b, LumRec::Command::kValue);
    if (how == LumRec::Reboot::kRestart)
        ++s.reboots;
    else if (how == LumRec::Reboot::kIntoBootloader)
        ++s.bootReboots;
    else
        return false; // a hold-off, or a word no head knows
    s.silentUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(s.rebootMs);
    return true;
}

bool SimHead::Silent(const SimState& s)
{
    return std::chrono::steady_clock::now() < s.silentUntil;
}

void SimHead::TakeAddressWrite(SimState& s, const uint8_t* b, int n)
{
    namespace CW = LumRec::ConfigWrite;
    if (n < CW::kAddressSize || b[CLumNetMsg::kType] != LumRec::kConfigWrite ||
        LumBytes::U32(b, CW::kArea) != CW::kAreaAddress)
        return;
    ++s.addressWrites;
    s.newAddress = LumBytes::U32(b, CW::kAddress);
    s.newMask = LumBytes::U32(b, CW::kMask);
    s.newFlags = LumBytes::U32(b, CW::kFlags);
}

SimHead::Bytes SimHead::ShortReplyTo(const SimState& s, const uint8_t* b, int n)
{
    for (const ShortAnswer& r : kShortAnswers)
        if (b[CLumNetMsg::kType] == r.request && n >= r.requestLength) {
            Bytes reply = LumPingBuild::Start(r.reply, s.id, size_t(r.replyLength), s.version);
            r.fill(reply.data(), b, s);
            return reply;
        }
    return {};
}

std::vector<uint8_t> SimHead::SerialMessage(SimState& s, int port, int version, bool stamped, const std::string& text)
{
    using D = CLumSerialData;
    const int first = version == 1 ? D::kDataV1 : D::kData;
    const int size = version == 1 || stamped ? D::kStampedEntry : D::kPlainEntryV2;
    std::vector<uint8_t> p(size_t(first) + size_t(size) * text.size(), 0);
    const LumRecordType type = port == 0 ? LumRecordType::SerialData0 : LumRecordType::SerialData1;
    CLumNetMsg{uint8_t(type), uint8_t(version), s.id}.Write(p.data());
    if (version == 2) {
        p[D::kFlags] = stamped ? D::kStamped : 0;
        p[D::kSequence] = s.serialSequence++;
    }
    const uint64_t clock = SimHead::ClockUs(s);
    for (size_t i = 0; i < text.size(); ++i) {
        uint8_t* e = p.data() + first + size * int(i);
        if (size == D::kStampedEntry) {
            PutClock48(e, 0, clock);
            e[D::kStampedByte] = uint8_t(text[i]);
        } else {
            e[0] = uint8_t(text[i]);
        }
    }
    return p;
}
