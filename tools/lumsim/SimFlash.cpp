// SimFlash: the simulated head's flash memory: block writes acknowledged and read back, block reads, and injected faults.
#include "tools/lumsim/SimFlash.h"

#include "sonarnet/LumBytes.h"
#include "sonarnet/LumPingBuild.h"
#include "sonarnet/LumRecords.h"
#include "tools/lumsim/SimFaultCount.h"

#include <cstring>

namespace {
namespace W = LumRec::FlashWrite;
using R = CLumFlashReply;
static_assert(W::kDataSize == SimFlash::kBlock && R::kDataSize == SimFlash::kBlock);
// A flash read asks for the block at an address, as a write gives it.
constexpr int kReadAddress = W::kAddress;
constexpr int kReadSize = kReadAddress + 4;
// Where an injected fault alters the read-back, well inside the block.
constexpr int kCorruptFrom = 200;
} // namespace

SimFlash::Bytes SimFlash::ReadBack(uint16_t id, uint8_t version, uint32_t address)
{
    Bytes e = LumPingBuild::Start(LumRecordType::FlashData, id, R::kDataRecordSize, version);
    if (!SimTakeFault(bareReadBacks))
        LumBytes::Put32(e.data(), R::kAddress, address);
    return e;
}

std::vector<SimFlash::Bytes> SimFlash::OnReceive(const uint8_t* b, int n, uint16_t id, uint8_t version, bool answer)
{
    std::vector<Bytes> out;
    if (n >= W::kSize && b[CLumNetMsg::kType] == LumRec::kFlashWrite) {
        ++writes;
        const uint32_t address = LumBytes::U32(b, W::kAddress) & ~uint32_t(kBlock - 1);
        std::lock_guard<std::mutex> l(m_mx);
        // A write with no read-back before it has nothing to replay and is taken as usual.
        const bool replay = !m_lastReadBack.empty() && SimTakeFault(replayWrites);
        if (!replay) {
            m_blocks[address].assign(b + W::kData, b + W::kData + kBlock);
            if (SimTakeFault(silentWrites))
                return out;
        }
        if (!answer)
            return out;
        Bytes d = LumPingBuild::Start(LumRecordType::FlashAck, id, R::kAckSize, version);
        LumBytes::Put32(d.data(), R::kAddress, address);
        LumBytes::Put16(d.data(), R::kStatus, ackStatus);
        out.push_back(d);
        if (replay) {
            out.push_back(m_lastReadBack);
            return out;
        }
        Bytes e = ReadBack(id, version, address);
        std::memcpy(e.data() + R::kDataHeader, b + W::kData, kBlock);
        for (int i = 0; i < corruptBytes && i < kBlock; ++i)
            e[size_t(R::kDataHeader + kCorruptFrom + i) % e.size()] ^= 0x3C;
        out.push_back(e);
        m_lastReadBack = e;
    } else if (n >= kReadSize && b[CLumNetMsg::kType] == LumRec::kFlashRead && answer) {
        const uint32_t address = LumBytes::U32(b, kReadAddress) & ~uint32_t(kBlock - 1);
        Bytes e = ReadBack(id, version, address);
        std::lock_guard<std::mutex> l(m_mx);
        auto it = m_blocks.find(address);
        if (it != m_blocks.end())
            std::memcpy(e.data() + R::kDataHeader, it->second.data(), kBlock);
        else
            std::memset(e.data() + R::kDataHeader, 0xFF, kBlock);
        out.push_back(e);
    }
    return out;
}

uint32_t SimFlash::Sum(uint32_t start, uint32_t length)
{
    std::lock_guard<std::mutex> l(m_mx);
    CFlashSum sum;
    for (uint64_t a = start; a < uint64_t(start) + length; ++a) {
        auto it = m_blocks.find(uint32_t(a) & ~uint32_t(kBlock - 1));
        sum.Add(it == m_blocks.end() ? 0xFF : it->second[a % kBlock]);
    }
    return sum.value;
}
