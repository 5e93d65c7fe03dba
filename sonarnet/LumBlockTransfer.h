// CLumBlockTransfer: the pace of a table sent to a head block by block, each block acknowledged: the outstanding block, the head's latest acknowledgement, and when a block goes again or the transfer gives up.
#pragma once

#include <atomic>
#include <cstdint>

// The owner keeps what it sends and its transfer state under its own lock, and calls Begin and Next
// with that lock held. The receive thread leaves acknowledgements here without it: had it to wait
// for the owner's lock, it would drop one whenever the lock was busy, and since only an
// acknowledgement or a time-out moves a transfer on, a dropped one would cost a whole wait.
class CLumBlockTransfer {
public:
    // Resends of one transfer, for acknowledgements of other blocks and time-outs together, and
    // time-outs in a row, after which the head counts as not taking the table.
    static constexpr int kMaxResends = 200;
    static constexpr int kMaxTimeouts = 5;
    // How long a block waits for its acknowledgement before it goes again.
    static constexpr uint32_t kAckWaitMs = 1000;

    // What the owner does after a step; it sends Block() at once for kSendNext, kSendAgain and
    // kTimedOut, since the block's wait starts with the step.
    enum class Step {
        kWait,      // the outstanding block's acknowledgement may still come
        kSendNext,  // the head took the block: the next one is outstanding
        kSendAgain, // the head acknowledged another block: the outstanding one goes again
        kTimedOut,  // nothing came in time, the block or its acknowledgement lost on the way: it goes again
        kDone,      // the head took the last block
        kGiveUp,    // resends or time-outs used up
    };

    // A transfer of blocks blocks starts with block 0 outstanding; acknowledgements that came before
    // belong to an earlier one.
    void Begin(int blocks);
    // Takes the acknowledgement that came since the last step, if any, and says what follows.
    Step Next(uint32_t ackWaitMs);
    // The receive thread: the head's acknowledgement of a block.
    void OnAck(int block);

    int Block() const { return m_block; }
    int Blocks() const { return m_blocks; }

    // Whether what went at sentAt (Sys::MonotonicSeconds) has waited waitMs for its answer.
    static bool Overdue(double sentAt, uint32_t waitMs);

private:
    int m_block = 0, m_blocks = 0, m_resends = 0, m_timeouts = 0;
    double m_sentAt = 0.0; // monotonic seconds
    // The value before the flag: a step that takes the flag finds this acknowledgement or a later one.
    std::atomic<int> m_ack{-1};
    std::atomic<bool> m_ackSeen{false};
};
