// TransferCoefficients: the acknowledged transfer of one coefficient table to the sub-units of a second-generation head; CGainCoefficientsPacket.
#include "sonarnet/LumCoeffTransfer.h"

#include "sonarnet/LumBytes.h"
#include "sonarnet/LumRecords.h"

#include <algorithm>
#include <cstring>

void CGainCoefficientsPacket::Prepare(uint8_t type, uint16_t deviceId, uint8_t mask)
{
    // Clearing the packet also starts the sequence number at 0.
    std::memset(bytes, 0, sizeof bytes);
    bytes[LumRec::kType] = type;
    bytes[LumRec::kLinkVersion] = kLinkVersion;
    LumBytes::Put16(bytes, LumRec::kId, deviceId);
    bytes[LumRec::kOutFlag] = mask;
    bytes[LumRec::kOutOne] = 1;
}

namespace {
// A piece that keeps failing is given up; silent receivers drop out after three waits, so
// this only ends pathological exchanges.
constexpr int kMaxPieceWaits = 10;
} // namespace

TransferCoefficients::TransferCoefficients(SendFn send, uint8_t type, uint16_t deviceId, uint8_t mask, uint32_t waitMs,
                                           const std::atomic<bool>* stop)
    : m_send(std::move(send)), m_mask(mask), m_waitMs(waitMs), m_stop(stop)
{
    m_packet.Prepare(type, deviceId, mask);
    for (int i = 0; i < kReceivers; ++i) {
        m_rx[i].bit = uint8_t(2u << i);
        m_rx[i].index = i;
    }
}

// The bits of the receivers still to answer: sub-units 0 and 2 give 2 | 8 = 10. The caller holds
// m_mutex.
uint8_t TransferCoefficients::WaitingMask() const
{
    uint8_t m = 0;
    for (const Receiver& r : m_rx)
        if (r.waiting)
            m = uint8_t(m | r.bit);
    return m;
}

bool TransferCoefficients::WaitAcks()
{
    constexpr uint32_t kSliceMs = 50;
    // Waits in slices so that a stop request is noticed within about 50 ms; 120 ms are waited as
    // 50, 50 and 20. The mutex must not be held here, or OnAck could not get in to signal.
    for (uint32_t waited = 0; waited < m_waitMs && !Stopped(); waited += kSliceMs) {
        if (m_allAcked.Wait(std::min(kSliceMs, m_waitMs - waited)))
            return true;
    }
    return false;
}

void TransferCoefficients::Abort()
{
    // The flag goes first, so that a Run woken by the event sees it. Nothing clears it again:
    // later runs of this object fail too.
    m_abort = true;
    m_allAcked.Set();
}

bool TransferCoefficients::Run(const uint8_t* table, int n)
{
    if (!table || n <= 0 || !m_send)
        return false;
    bool allGood = true;
    {
        CMutexLock l(m_mutex);
        for (Receiver& r : m_rx)
            r.active = (m_mask & r.bit) != 0;
    }
    // 2500 bytes go out as pieces of 1024, 1024 and 452.
    for (int off = 0; off < n; off += CGainCoefficientsPacket::kData) {
        const int len = std::min(CGainCoefficientsPacket::kData, n - off);
        uint8_t flag = 0;
        {
            CMutexLock l(m_mutex);
            std::memcpy(m_packet.bytes + CGainCoefficientsPacket::kHeader, table + off, size_t(len));
            bool any = false;
            // Only receivers still active are waited for; one dropped during an earlier piece
            // stays out for the rest of the table.
            for (Receiver& r : m_rx) {
                r.waiting = r.active;
                r.acked = r.ackedSeq = false;
                r.sentSeq = m_packet.bytes[CGainCoefficientsPacket::kSequence];
                any = any || r.active;
            }
            if (!any)
                return false;
            flag = WaitingMask();
            m_packet.bytes[LumRec::kOutFlag] = flag;
        }
        if (Stopped())
            return false;
        // Sent with the mutex released, so an acknowledgement can be taken while the send is still
        // running.
        m_send(m_packet.bytes, CGainCoefficientsPacket::kHeader + len, flag);
        ++m_sends;
        for (int waits = 0;;) {
            const bool signalled = WaitAcks();
            if (Stopped())
                return false;
            CMutexLock l(m_mutex);
            if (WaitingMask() == 0)
                break;
            if (signalled)
                continue; // a late signal of an earlier piece
            // Time-out: who acknowledged leaves the list; the silent count a miss.
            for (Receiver& r : m_rx) {
                if (!r.waiting)
                    continue;
                // Still waiting although it answered means that the sequence was not this piece's.
                // The receiver stays active for the next piece, but the run can no longer succeed.
                if (r.acked) {
                    r.waiting = false;
                    allGood = allGood && r.ackedSeq;
                } else if (++r.misses >= kMaxMisses) {
                    r.waiting = r.active = false;
                    allGood = false;
                }
            }
            flag = WaitingMask();
            if (flag == 0)
                break;
            if (++waits >= kMaxPieceWaits)
                return false;
            // The resend names only the receivers that are still silent.
            m_packet.bytes[LumRec::kOutFlag] = flag;
            m_send(m_packet.bytes, CGainCoefficientsPacket::kHeader + len, flag);
            ++m_sends;
        }
        CMutexLock l(m_mutex);
        uint8_t& sequence = m_packet.bytes[CGainCoefficientsPacket::kSequence];
        // A new number for each piece lets OnAck tell a late answer to the previous one; after 255
        // it wraps to 0.
        sequence = uint8_t(sequence + 1);
    }
    CMutexLock l(m_mutex);
    bool anyActive = false;
    for (const Receiver& r : m_rx)
        anyActive = anyActive || r.active;
    // Receivers dropped on the last piece are caught here, as no further piece checks for active
    // ones.
    return allGood && anyActive && !Stopped();
}

void TransferCoefficients::OnAck(const uint8_t* reply, int len)
{
    if (!reply || len < CGainCoefficientsPacket::kAckSize)
        return;
    CMutexLock l(m_mutex);
    for (Receiver& r : m_rx) {
        if (r.bit != reply[CGainCoefficientsPacket::kAckReceiver])
            continue;
        // Any answer shows that the receiver is alive, so this happens before the sequence is
        // looked at.
        r.misses = 0;
        r.acked = true;
        // Only the sequence of the current piece completes it, and the event is set once the last
        // waiting receiver has answered, so Run wakes once for all of them.
        if (r.waiting && reply[CGainCoefficientsPacket::kAckSequence] == r.sentSeq) {
            r.ackedSeq = true;
            r.waiting = false;
            if (WaitingMask() == 0)
                m_allAcked.Set();
        }
        return;
    }
}
