// SimFlash: the simulated head's flash memory: block writes acknowledged and read back, block reads, and injected faults.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// The sum "flashcheck" compares, 32-bit FNV-1a, taken one byte at a time: tests work out the sum
// they expect with the same steps.
struct CFlashSum {
    uint32_t value = 2166136261u;
    void Add(uint8_t byte) { value = (value ^ byte) * 16777619u; }
};

class SimFlash {
public:
    using Bytes = std::vector<uint8_t>;
    static constexpr int kBlock = 1024;

    // Looks at one datagram the head received: a flash write (0x22) is stored and answered with
    // 'D' and then 'E' (the block as written); a flash read (0x23) is answered with 'E'. Both
    // replies carry the block's address (the 'E' unless bareReadBacks strikes).
    std::vector<Bytes> OnReceive(const uint8_t* b, int n, uint16_t id, uint8_t version, bool answer);

    // The sum (CFlashSum) over the written blocks from start, length bytes (unwritten bytes read
    // 0xFF), so that tests compare the whole flash without dumping it.
    uint32_t Sum(uint32_t start, uint32_t length);

    // Faults: the status word the acknowledgement carries, bytes altered in each read-back, writes
    // left unanswered, writes acknowledged but not taken, whose read-back is the last one sent
    // again, as a late or repeated 'E' would come (a write with no read-back before it is taken as
    // usual), and 'E' replies whose address field is left 0, as from a head that does not name the
    // block it read (the last three counted down; -1 for all).
    std::atomic<uint16_t> ackStatus{0};
    std::atomic<int> corruptBytes{0};
    std::atomic<int> silentWrites{0};
    std::atomic<int> replayWrites{0};
    std::atomic<int> bareReadBacks{0};
    std::atomic<uint32_t> writes{0};

private:
    // An 'E' reply of a block, its data still to be filled in.
    Bytes ReadBack(uint16_t id, uint8_t version, uint32_t address);

    std::mutex m_mx;
    std::map<uint32_t, Bytes> m_blocks;
    // The read-back ('E') of the last write answered, for replayWrites.
    Bytes m_lastReadBack;
};
