// SimTransfers: the simulated head's side of the table transfers: acknowledgements of gain tables, coefficient pieces and rescale curves, and the switch toggles.
#include "tools/lumsim/SimTransfers.h"

#include "sonarnet/LumBytes.h"
#include "sonarnet/LumCoeffTransfer.h"
#include "sonarnet/LumGain.h"
#include "sonarnet/LumPingBuild.h"
#include "sonarnet/LumRecords.h"
#include "tools/lumsim/SimFaultCount.h"

namespace {
using Ack = CGainCoefficientsPacket;

// An acknowledgement of a table piece or rescale curve: the answering sub-unit and what it took.
SimTransfers::Bytes Reply(LumRecordType type, uint16_t id, uint8_t version, uint8_t unit, uint8_t value)
{
    SimTransfers::Bytes r = LumPingBuild::Start(type, id, Ack::kAckSize, version);
    r[LumRec::kOutFlag] = LumRec::kFlagOrdinary;
    r[Ack::kAckReceiver] = unit;
    r[Ack::kAckSequence] = value;
    return r;
}
} // namespace

std::vector<SimTransfers::Bytes> SimTransfers::OnReceive(const uint8_t* b, int n, uint16_t id, uint8_t version,
                                                         bool answer)
{
    std::vector<Bytes> out;
    if (!b || n < Ack::kAckSize)
        return out;
    namespace T = LumRec::Transfer;
    switch (b[CLumNetMsg::kType]) {
    case LumRec::kPingConfig:
        // A ping configuration asking for the switch (bit 12 of the main gain word): the head
        // takes the tables loaded since the last switch and shows it with toggle A. With
        // nothing new loaded there is nothing to switch to.
        if (n >= LumRec::PingCfg::kSize &&
            (LumBytes::U16(b, LumRec::PingCfg::kMainGain) & LumRec::PingCfg::kGainSwitchTables) &&
            m_loaded.exchange(false)) {
            m_a = !m_a;
            ++switches;
        }
        break;
    case LumRec::AngleBlock::kType: m_loaded = true; break;
    case LumRec::BeamBlock::kType:
        m_loaded = true;
        // The last beamformer block is taken at once, shown with toggle B.
        if (n >= LumRec::BeamBlock::kData && (LumBytes::U16(b, LumRec::BeamBlock::kBlock) & LumRec::BeamBlock::kLast))
            m_b = !m_b;
        break;
    case T::kGainTableA:
    case T::kGainTableB:
    case T::kGainCoefficients: {
        m_loaded = true;
        if (!answer)
            break;
        // Each addressed sub-unit acknowledges the piece (or table block) with its own bit.
        const uint8_t kind = b[CLumNetMsg::kType];
        const LumRecordType type = kind == T::kGainTableA   ? LumRecordType::GainAckW
                                   : kind == T::kGainTableB ? LumRecordType::GainAckX
                                                            : LumRecordType::GainCoefficients;
        for (uint8_t unit : {2, 4, 8, 16})
            if ((b[LumRec::kOutFlag] & unit) && !(silentUnits & unit))
                out.push_back(Reply(type, id, version, unit, b[Ack::kSequence]));
        break;
    }
    case LumGain::kRescaleType:
        m_loaded = true;
        if (answer && n >= LumGain::kRescaleSize)
            out.push_back(Reply(LumRecordType::RescaleAck, id, version, 1, b[T::kSelector]));
        break;
    default: break;
    }
    return out;
}

bool SimTransfers::Lose(const uint8_t* b, int n)
{
    if (!b || n <= CLumNetMsg::kType)
        return false;
    namespace T = LumRec::Transfer;
    const uint8_t type = b[CLumNetMsg::kType];
    if (type == LumRec::BeamBlock::kType)
        return SimTakeFault(lostBeamBlocks);
    if (type != T::kGainTableA && type != T::kGainTableB && type != T::kGainCoefficients &&
        type != LumGain::kRescaleType)
        return false;
    return SimTakeFault(lostTables);
}

bool SimTransfers::LoseReply(const std::vector<uint8_t>& reply)
{
    return reply.size() > size_t(CLumNetMsg::kType) &&
           reply[CLumNetMsg::kType] == uint8_t(LumRecordType::BeamTableAck) && SimTakeFault(lostBeamAcks);
}

uint16_t SimTransfers::HeadToggles() const
{
    return uint16_t((m_a ? 0x4000 : 0) | (m_b ? 0x2000 : 0));
}

uint32_t SimTransfers::ImageToggles() const
{
    return (m_a ? 2u : 0u) | (m_b ? 4u : 0u);
}
