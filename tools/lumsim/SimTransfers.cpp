// SimTransfers: the simulated head's side of the table transfers: acknowledgements of gain tables, coefficient pieces and rescale curves, and the switch toggles.
#include "tools/lumsim/SimTransfers.h"

namespace {
SimTransfers::Bytes Reply(uint8_t type, uint16_t id, uint8_t version, uint8_t unit, uint8_t value)
{
    SimTransfers::Bytes r(9, 0);
    r[0] = type;
    r[1] = version;
    r[2] = uint8_t(id);
    r[3] = uint8_t(id >> 8);
    r[6] = 2;
    r[7] = unit;
    r[8] = value;
    return r;
}
} // namespace

std::vector<SimTransfers::Bytes> SimTransfers::OnReceive(const uint8_t* b, int n, uint16_t id, uint8_t version, bool answer)
{
    std::vector<Bytes> out;
    if (!b || n < 9)
        return out;
    switch (b[0]) {
    case 0x21:
        // A ping configuration asking for the switch (bit 12 of the main gain word): the head
        // takes the tables loaded since the last switch and shows it with toggle A. With
        // nothing new loaded there is nothing to switch to.
        if (n >= 68 && (b[33] & 0x10) && m_loaded.exchange(false)) {
            m_a = !m_a;
            ++switches;
        }
        break;
    case 0xCC:
        m_loaded = true;
        break;
    case 0x3C:
        m_loaded = true;
        // The last beamformer block is taken at once, shown with toggle B.
        if (n >= 10 && (b[9] & 0x80))
            m_b = !m_b;
        break;
    case 0xC0: case 0xC1: case 0xC4: {
        m_loaded = true;
        if (!answer)
            break;
        // Each addressed sub-unit acknowledges the piece (or table block) with its own bit.
        const uint8_t type = b[0] == 0xC0 ? 'W' : b[0] == 0xC1 ? 'X' : '[';
        for (uint8_t unit : {2, 4, 8, 16})
            if ((b[6] & unit) && !(silentUnits & unit))
                out.push_back(Reply(type, id, version, unit, b[8]));
        break;
    }
    case 0xCB:
        m_loaded = true;
        if (answer && n >= 521)
            out.push_back(Reply(0xD9, id, version, 1, b[8]));
        break;
    default:
        break;
    }
    return out;
}

uint16_t SimTransfers::HeadToggles() const
{
    return uint16_t((m_a ? 0x4000 : 0) | (m_b ? 0x2000 : 0));
}

uint32_t SimTransfers::ImageToggles() const
{
    return (m_a ? 2u : 0u) | (m_b ? 4u : 0u);
}
