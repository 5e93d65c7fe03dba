// CLumBlockTransfer: the outstanding block of a table transfer, the head's acknowledgements, resends after a wait and the give-up.
#include "sonarnet/LumBlockTransfer.h"

#include "platform/sys/Clock.h"

void CLumBlockTransfer::Begin(int blocks)
{
    m_ackSeen.store(false);
    m_block = 0;
    m_blocks = blocks;
    m_resends = 0;
    m_timeouts = 0;
    m_sentAt = Sys::MonotonicSeconds();
}

CLumBlockTransfer::Step CLumBlockTransfer::Next(uint32_t ackWaitMs)
{
    const bool acked = m_ackSeen.exchange(false);
    if (!acked) {
        // Nothing else would ever move the transfer on: the block goes again once its wait is out,
        // a few times before the head counts as deaf.
        if (!Overdue(m_sentAt, ackWaitMs))
            return Step::kWait;
        if (++m_timeouts > kMaxTimeouts || ++m_resends > kMaxResends)
            return Step::kGiveUp;
        m_sentAt = Sys::MonotonicSeconds();
        return Step::kTimedOut;
    }
    m_timeouts = 0;
    if (m_ack.load() == m_block) {
        if (++m_block >= m_blocks)
            return Step::kDone;
        m_sentAt = Sys::MonotonicSeconds();
        return Step::kSendNext;
    }
    if (++m_resends > kMaxResends)
        return Step::kGiveUp;
    m_sentAt = Sys::MonotonicSeconds();
    return Step::kSendAgain;
}

void CLumBlockTransfer::OnAck(int block)
{
    m_ack.store(block);
    m_ackSeen.store(true);
}

bool CLumBlockTransfer::Overdue(double sentAt, uint32_t waitMs)
{
    return Sys::MonotonicSeconds() - sentAt >= waitMs / 1000.0;
}
