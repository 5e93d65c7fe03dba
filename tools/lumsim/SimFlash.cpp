// SimFlash: the simulated head's flash memory: block writes acknowledged and read back, block reads, and injected faults.
#include "tools/lumsim/SimFlash.h"

#include <cstring>

namespace {
void Put16(uint8_t* p, int off, uint32_t v)
{
    p[off] = uint8_t(v);
    p[off + 1] = uint8_t(v >> 8);
}
uint32_t U32(const uint8_t* p, int off)
{
    return uint32_t(p[off]) | uint32_t(p[off + 1]) << 8 | uint32_t(p[off + 2]) << 16 | uint32_t(p[off + 3]) << 24;
}
SimFlash::Bytes Reply(char type, int size, uint16_t id, uint8_t version)
{
    SimFlash::Bytes r(size_t(size), 0);
    r[0] = uint8_t(type);
    r[1] = version;
    Put16(r.data(), 2, id);
    return r;
}
} // namespace

std::vector<SimFlash::Bytes> SimFlash::OnReceive(const uint8_t* b, int n, uint16_t id, uint8_t version, bool answer)
{
    std::vector<Bytes> out;
    if (n >= 16 + kBlock && b[0] == 0x22) {
        ++writes;
        const uint32_t address = U32(b, 8) & ~uint32_t(kBlock - 1);
        std::lock_guard<std::mutex> l(m_mx);
        m_blocks[address].assign(b + 16, b + 16 + kBlock);
        int silent = silentWrites;
        if (silent != 0) {
            if (silent > 0)
                silentWrites = silent - 1;
            return out;
        }
        if (!answer)
            return out;
        Bytes d = Reply('D', 16, id, version);
        Put16(d.data(), 12, ackStatus);
        out.push_back(d);
        Bytes e = Reply('E', 16 + kBlock, id, version);
        std::memcpy(e.data() + 16, b + 16, kBlock);
        for (int i = 0; i < corruptBytes && i < kBlock; ++i)
            e[size_t(16 + 200 + i) % e.size()] ^= 0x3C;
        out.push_back(e);
    } else if (n >= 12 && b[0] == 0x23 && answer) {
        const uint32_t address = U32(b, 8) & ~uint32_t(kBlock - 1);
        Bytes e = Reply('E', 16 + kBlock, id, version);
        std::lock_guard<std::mutex> l(m_mx);
        auto it = m_blocks.find(address);
        if (it != m_blocks.end())
            std::memcpy(e.data() + 16, it->second.data(), kBlock);
        else
            std::memset(e.data() + 16, 0xFF, kBlock);
        out.push_back(e);
    }
    return out;
}

uint32_t SimFlash::Sum(uint32_t start, uint32_t length)
{
    std::lock_guard<std::mutex> l(m_mx);
    uint32_t h = 2166136261u;
    for (uint64_t a = start; a < uint64_t(start) + length; ++a) {
        auto it = m_blocks.find(uint32_t(a) & ~uint32_t(kBlock - 1));
        const uint8_t v = it == m_blocks.end() ? 0xFF : it->second[a % kBlock];
        h = (h ^ v) * 16777619u;
    }
    return h;
}
