// SimTransfers: the simulated head's side of the table transfers: acknowledgements of gain tables, coefficient pieces and rescale curves, and the switch toggles.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

class SimTransfers {
public:
    using Bytes = std::vector<uint8_t>;

    // Looks at one datagram the head received; returns the acknowledgements it sends.
    // answer false keeps the head silent (the toggles still follow).
    std::vector<Bytes> OnReceive(const uint8_t* b, int n, uint16_t id, uint8_t version, bool answer);

    // Whether the datagram is a gain-table block, coefficient piece or rescale curve (lostTables
    // counts them down; -1: every one), or a beam-table block (lostBeamBlocks), that is to be lost on
    // the way, so the head never sees it.
    bool Lose(const uint8_t* b, int n);
    // Whether a reply of the head is a beam-table block's acknowledgement that is to be lost on the
    // way back (lostBeamAcks): the head took the block, the library never hears of it.
    bool LoseReply(const std::vector<uint8_t>& reply);

    // Toggle bits as the ping records carry them: the word at 8 of line-ping heads (A bit 14,
    // B bit 13) and the flags of image records (A bit 1, B bit 2).
    uint16_t HeadToggles() const;
    uint32_t ImageToggles() const;

    // Sub-units that stay silent to coefficient pieces (bits 2, 4, 8, 16).
    std::atomic<uint8_t> silentUnits{0};
    std::atomic<int> lostTables{0};
    std::atomic<int> lostBeamBlocks{0};
    std::atomic<int> lostBeamAcks{0};
    std::atomic<uint32_t> switches{0};

private:
    std::atomic<bool> m_a{false}, m_b{false};
    // Some table arrived since the last switch.
    std::atomic<bool> m_loaded{false};
};
