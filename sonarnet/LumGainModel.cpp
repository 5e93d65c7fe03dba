// CLumGainModel: a sonar's gain model joined to its ping configuration, receive dispatch and worker: gain coefficients and the rescale curve.
#include "sonarnet/LumGainModel.h"

#include "sonarnet/LumBeamTable.h"
#include "sonarnet/LumBytes.h"
#include "sonarnet/LumCoeffTransfer.h"
#include "sonarnet/LumDevice.h"
#include "sonarnet/LumGain.h"
#include "sonarnet/LumMessage.h"
#include "sonarnet/LumRecords.h"
#include "sonarnet/LumSonarPart.h"
#include "sonarnet/LumaroRecords.h"

#include "platform/sys/Clock.h"

#include <cstring>

namespace PC = LumRec::PingCfg;

CLumGainModel::CLumGainModel(ILumSonarPart& sonar) : m_sonar(sonar)
{
    LumGain::BuildRescaleRecord(0, m_rescaleRec);
}

bool CLumGainModel::Profiler() const
{
    if (!profilerTables)
        return false;
    return LumRec::HeadFamily::Profiler(m_sonar.PartHeadType());
}

CLumGainModel::~CLumGainModel() = default;

bool CLumGainModel::Mk2() const
{
    return CLumDevice::IsMk2Type(m_sonar.PartHeadType());
}

void CLumGainModel::OnMainGainDb(double db)
{
    if (Mk2())
        coeffs.SetFixedGain(db);
}

void CLumGainModel::OnPercentGain(int percent)
{
    if (!Mk2())
        return;
    coeffs.SetPercentGain(percent);
    SetRescalePercent(percent);
}

void CLumGainModel::OnAttenuationDb(int db)
{
    coeffs.SetAttenuation(db);
}

bool CLumGainModel::SetRescalePercent(int percent)
{
    CMutexLock l(m_rescaleMutex, kLockMs);
    if (!l.IsLocked())
        return false;
    if (percent != m_percent) {
        m_percent = percent;
        m_rescaleChanged = true;
    }
    return true;
}

bool CLumGainModel::CopyRescaleCurve(uint8_t* curve)
{
    CMutexLock l(m_rescaleMutex, kLockMs);
    if (!l.IsLocked())
        return false;
    std::memcpy(curve, m_rescaleRec + 9, 256);
    return true;
}

int CLumGainModel::RescaleState()
{
    CMutexLock l(m_rescaleMutex, kLockMs);
    return l.IsLocked() ? m_rescaleState : -1;
}

CLumGainModel& CLumGainModel::Of(ILumSonarPart& sonar)
{
    return static_cast<CLumGainModel&>(sonar.PartGain());
}

bool CLumGainModel::InForce(CLumGainInForce& out)
{
    uint16_t txWord;
    {
        CMutexLock l(m_sonar.PartPing().mutex);
        out.endRange = m_sonar.PartPing().W(PC::kEndRange);
        out.absorption = m_sonar.PartPing().W(PC::kAbsorbGain);
        out.spread = m_sonar.PartPing().W(PC::kSpreadGain);
        out.sos10 = m_sonar.PartPing().W(PC::kSpeedOfSound);
        txWord = m_sonar.PartPing().W(PC::kTxWord);
        out.rangeCompression = m_sonar.PartPing().W(PC::kRangeCompression);
    }
    out.txLength = uint16_t(txWord & 0xFF);
    if (Mk2()) {
        // The curves the head holds were computed from these.
        out.endRange = coeffs.EndRange();
        out.absorption = coeffs.Absorption();
        out.spread = coeffs.Spreading();
        out.sos10 = coeffs.SpeedOfSound10();
        out.txLength = txWord;
        return true;
    }
    if (!Profiler())
        return true;
    CMutexLock l(m_sonar.PartBeams().mutex, kLockMs);
    if (!l.IsLocked()) {
        out = CLumGainInForce{};
        return false;
    }
    // A copy that was never synchronised has no end range; the record then carried none of it.
    const CLumaroGainVars& c = applied.endRange ? applied : requested;
    out.endRange = c.endRange;
    out.absorption = c.absorption;
    out.spread = c.spread;
    out.sos10 = c.sosU16;
    out.txLength = uint16_t(c.txLength & 0xFF);
    out.rangeCompression = c.rangeCompression;
    return true;
}

bool CLumGainModel::Mk2SwitchWanted()
{
    if (!Mk2())
        return false;
    int rescale = 0;
    {
        CMutexLock l(m_rescaleMutex, kLockMs);
        if (l.IsLocked())
            rescale = m_rescaleState;
    }
    // A switch while the other is still on its way would leave the head with half its gain.
    const int curves = coeffs.GetState();
    const auto inFlight = [](int state) {
        return state == LumRec::kTransferToSend || state == LumRec::kTransferSending;
    };
    const bool sending = inFlight(rescale) || inFlight(curves);
    return (rescale == LumRec::kTransferLoaded || curves == LumRec::kTransferLoaded) && !sending;
}

void CLumGainModel::OnSent(const uint8_t* record)
{
    if (Mk2())
        coeffs.TakePingConfig(record);
}

bool CLumGainModel::StartTransfers()
{
    if (Profiler()) {
        CMutexLock l(m_sonar.PartBeams().mutex, kLockMs);
        if (!l.IsLocked() || !requested.changed || !GainTablesIdle())
            return false;
        pending = requested;
        pending.tablesComputed = false;
        pending.tableA.clear();
        pending.tableB.clear();
        requested.changed = 0;
        tableState[0] = tableState[1] = LumRec::kTransferToSend;
        return true;
    }
    if (!Mk2())
        return false;
    bool wake = coeffs.StartTransferIfChanged();
    CMutexLock l(m_rescaleMutex, kLockMs);
    // A new percent gain supersedes one still on its way: the acknowledgement of the old curve no
    // longer matches and makes the new one go again.
    if (l.IsLocked() && m_rescaleChanged) {
        m_rescaleChanged = false;
        m_rescaleState = LumRec::kTransferToSend;
        wake = true;
    }
    return wake;
}

void CLumGainModel::OnToggleA(bool a)
{
    if (Profiler()) {
        // The toggle we compare with is this thread's own, so the first one seen becomes it even
        // when the lock is busy: missing it would leave the next switch unnoticed for good. Only
        // taking the new tables into force needs the lock; a flip seen while it is busy stays a
        // flip for the next ping.
        if (!m_profToggleSeen) {
            m_profToggleSeen = true;
            m_profToggle = a;
            return;
        }
        if (a == m_profToggle)
            return;
        CMutexLock l(m_sonar.PartBeams().mutex, kLockMs);
        if (!l.IsLocked())
            return;
        // The head switched to the tables it was sent: they are in force.
        if (tableState[0] == LumRec::kTransferLoaded && tableState[1] == LumRec::kTransferLoaded) {
            applied = pending;
            tableState[0] = tableState[1] = LumRec::kTransferIdle;
        }
        m_profToggle = a;
        return;
    }
    if (!Mk2())
        return;
    coeffs.ToggleA(a ? 1 : 0);
    CMutexLock l(m_rescaleMutex, kLockMs);
    if (!l.IsLocked())
        return;
    if (m_toggleSeen && a != m_toggle && m_rescaleState == LumRec::kTransferLoaded)
        m_rescaleState = LumRec::kTransferIdle;
    m_toggleSeen = true;
    m_toggle = a;
}

bool CLumGainModel::OnReply(const uint8_t* buf, int len)
{
    if (!buf || len < CLumShortReply::kByteReplySize)
        return false;
    const uint8_t type = buf[CLumNetMsg::kType];
    if (Profiler()) {
        if (type != uint8_t(LumRecordType::GainAckW) && type != uint8_t(LumRecordType::GainAckX))
            return false;
        m_tables[type == uint8_t(LumRecordType::GainAckW) ? 0 : 1].OnAck(buf[CLumShortReply::kValue]);
        return true;
    }
    if (type == uint8_t(LumRecordType::RescaleAck)) {
        m_rescaleAck.store(buf[CLumShortReply::kValue]);
        m_rescaleAckSeen.store(true);
        return true;
    }
    CMutexLock l(m_transferMutex);
    if (m_transfer)
        m_transfer->OnAck(buf, len);
    return false;
}

bool CLumGainModel::WorkerStep(const std::function<void(uint8_t*, int, int)>& send, const std::atomic<bool>& stop)
{
    const uint32_t failedBefore = failures, unansweredBefore = unanswered;
    // Each step runs only when the one before sent nothing: two transfers never share the wire.
    bool sent = false;
    const std::function<void(uint8_t*, int, int)> counted = [&](uint8_t* p, int n, int flag) {
        sent = true;
        send(p, n, flag);
    };
    if (Profiler()) {
        TableStep(0, counted);
        if (!sent)
            TableStep(1, counted);
    } else if (Mk2()) {
        RescaleStep(counted);
        if (!sent && !stop)
            CoefficientStep(counted, stop);
    }
    // Said here, with no lock held, since the client's hook may call back into the library. An
    // operator otherwise sees only that the gain did not change.
    if (failures != failedBefore && !stop)
        LumMessage::ShowFormatted("Lumaro",
                                  "Sonar %u: the gain settings could not be loaded into the head; it keeps its "
                                  "previous gain. Check the speed of sound, range and gains.",
                                  unsigned(m_sonar.PartId()));
    if (unanswered != unansweredBefore && !stop)
        LumMessage::ShowFormatted("Lumaro",
                                  "Sonar %u did not acknowledge its new gain tables; it keeps its previous gain. "
                                  "Check the link to the head, then set the gain again.",
                                  unsigned(m_sonar.PartId()));
    return sent;
}

void CLumGainModel::RescaleStep(const std::function<void(uint8_t*, int, int)>& send)
{
    CMutexLock l(m_rescaleMutex, kLockMs);
    if (!l.IsLocked())
        return;
    // Taken only with the lock had: a pass that finds it busy leaves the acknowledgement for the next.
    const bool acked = m_rescaleAckSeen.exchange(false);
    uint8_t p[LumGain::kRescaleSize];
    if (m_rescaleState == LumRec::kTransferToSend) {
        LumGain::BuildRescaleRecord(m_percent, m_rescaleRec);
        std::memcpy(p, m_rescaleRec, sizeof p);
        send(p, int(sizeof p), 2);
        m_rescaleState = LumRec::kTransferSending;
        m_rescaleResends = 0;
        m_rescaleSentAt = Sys::MonotonicSeconds();
        return;
    }
    if (m_rescaleState != LumRec::kTransferSending)
        return;
    if (acked && m_rescaleAck.load() == m_rescaleRec[LumRec::Transfer::kSelector]) {
        m_rescaleState = LumRec::kTransferLoaded;
        return;
    }
    // Another value goes again at once. Nothing at all is a curve or acknowledgement lost on the
    // way, which nothing else would ever follow: the curve goes again once its wait is out.
    if (!acked && !CLumBlockTransfer::Overdue(m_rescaleSentAt, ackWaitMs))
        return;
    if (m_rescaleResends >= kMaxRescaleResends) {
        m_rescaleState = LumRec::kTransferIdle;
        ++unanswered;
        return;
    }
    ++m_rescaleResends;
    if (!acked)
        ++timedOutResends;
    std::memcpy(p, m_rescaleRec, sizeof p);
    send(p, int(sizeof p), 2);
    m_rescaleSentAt = Sys::MonotonicSeconds();
}

void CLumGainModel::CoefficientStep(const std::function<void(uint8_t*, int, int)>& send, const std::atomic<bool>& stop)
{
    if (coeffs.GetState() != LumRec::kTransferToSend)
        return;
    coeffs.SetState(LumRec::kTransferSending);
    // A fixed gain just set is sent as it is; otherwise the curves follow the ping configuration.
    bool ready = coeffs.TakeFixedGain() || coeffs.ComputeCurves(m_sonar.PartAcoustics().frequency);
    struct Curve {
        int index;
        uint8_t type, mask;
    } const order[] = {{0, LumRec::Transfer::kGainTableB, 2},
                       {2, LumRec::Transfer::kGainCoefficients, 4},
                       {1, LumRec::Transfer::kGainTableA, 4}};
    uint8_t table[LumGain::kPackedSize];
    for (const Curve& c : order) {
        if (!ready || stop)
            break;
        coeffs.CopyPacked(c.index, table);
        TransferCoefficients t(send, c.type, m_sonar.PartId(), c.mask, coeffWaitMs, &stop);
        {
            CMutexLock l(m_transferMutex);
            m_transfer = &t;
        }
        ready = t.Run(table, int(sizeof table));
        CMutexLock l(m_transferMutex);
        m_transfer = nullptr;
    }
    if (ready && !stop) {
        coeffs.SetState(LumRec::kTransferLoaded);
    } else {
        // Tables that did not all arrive are not switched to.
        ++failures;
        coeffs.SetState(LumRec::kTransferIdle);
    }
}

// ---- profilers ----

void CLumGainModel::OnTXSourceLevel(int level)
{
    CLumGainSeam::OnTXSourceLevel(level);
    if (!Profiler())
        return;
    CMutexLock l(m_sonar.PartBeams().mutex, kLockMs);
    if (!l.IsLocked())
        return;
    requested.sourceLevel = int16_t(level);
    RecomputePulse();
}

void CLumGainModel::OnGates(uint16_t lowest, uint16_t highest)
{
    if (!Profiler())
        return;
    CMutexLock l(m_sonar.PartBeams().mutex, kLockMs);
    if (!l.IsLocked())
        return;
    requested.gateStart = lowest;
    requested.gateEnd = highest;
    RecomputePulse();
}

// Called with the beam-forming lock held.
void CLumGainModel::RecomputePulse()
{
    if (!(requested.lineRate > 0.0))
        return;
    const double m = requested.sos * 0.5 / requested.lineRate;
    const uint8_t code = LumGain::PulseCode(requested.sourceLevel, (requested.gainWord >> 14) & 3,
                                            m * requested.gateStart, m * requested.gateEnd);
    if (code != requested.pulseCode) {
        requested.pulseCode = code;
        requested.changed = 1;
    }
}

void CLumGainModel::OnHeadRestarted()
{
    if (Profiler()) {
        CMutexLock l(m_sonar.PartBeams().mutex, kLockMs);
        if (!l.IsLocked())
            return;
        // Tables loaded or on their way went to a head that no longer holds them; the requested
        // variables go again with the next ping configuration.
        tableState[0] = tableState[1] = LumRec::kTransferIdle;
        requested.changed = 1;
        return;
    }
    if (!Mk2())
        return;
    {
        CMutexLock l(m_rescaleMutex, kLockMs);
        if (l.IsLocked()) {
            m_rescaleState = LumRec::kTransferToSend;
            m_rescaleResends = 0;
        }
    }
    coeffs.MarkChanged();
}

bool CLumGainModel::GainTablesIdle()
{
    if (!Profiler())
        return true;
    CMutexLock l(m_sonar.PartBeams().mutex, kLockMs);
    if (!l.IsLocked())
        return false;
    for (int s : tableState)
        if (s == LumRec::kTransferToSend || s == LumRec::kTransferSending)
            return false;
    return true;
}

bool CLumGainModel::GainTablesLoaded()
{
    if (!Profiler())
        return false;
    CMutexLock l(m_sonar.PartBeams().mutex, kLockMs);
    return l.IsLocked() && tableState[0] == LumRec::kTransferLoaded && tableState[1] == LumRec::kTransferLoaded;
}

void CLumGainModel::SyncProfiler(uint8_t* rec)
{
    if (!Profiler() || !rec)
        return;
    CMutexLock l(m_sonar.PartBeams().mutex, kLockMs);
    if (!l.IsLocked())
        return;
    using namespace LumBytes;
    CLumaroGainVars& q = requested;
    q.sosU16 = U16(rec, PC::kSpeedOfSound);
    q.sos = q.sosU16 / 10.0;
    q.absorption = U16(rec, PC::kAbsorbGain);
    q.spread = U16(rec, PC::kSpreadGain);
    q.endRange = U16(rec, PC::kEndRange);
    q.txLength = U16(rec, PC::kTxWord);
    q.filterBank = U16(rec, PC::kFilterBank);
    q.rangeCompression = U16(rec, PC::kRangeCompression);
    q.lineRate = m_sonar.PartAcoustics().modFrequency;
    if (q.absorption || q.spread || q.txLength) {
        if (q.lineRate > 0.0) {
            const int band = LumGain::RangeBand(q.sos * 0.5 / q.lineRate * q.endRange);
            if (band != (q.gainWord >> PC::kGainRangeShift)) {
                q.gainWord = uint16_t(band << PC::kGainRangeShift);
                q.changed = 1;
                RecomputePulse();
            }
        }
    } else {
        q.gainWord = U16(rec, PC::kMainGain);
    }
    if (!q.SameInputs(pending))
        q.changed = 1;

    // The record carries what the head holds, or what it is asked to switch to.
    const bool switching = tableState[0] == LumRec::kTransferLoaded && tableState[1] == LumRec::kTransferLoaded;
    const CLumaroGainVars& c = switching ? pending : applied;
    if (c.sosU16)
        Put16(rec, PC::kSpeedOfSound, c.sosU16);
    if (c.absorption)
        Put16(rec, PC::kAbsorbGain, c.absorption);
    if (c.spread)
        Put16(rec, PC::kSpreadGain, c.spread);
    if (c.endRange) {
        Put16(rec, PC::kEndRange, c.endRange);
        Put16(rec, PC::kMainGain, c.gainWord);
        if (rec[PC::kTxPulseCode])
            rec[PC::kTxPulseCode] = c.pulseCode;
        if (U16(rec, PC::kTxWord))
            Put16(rec, PC::kTxWord, c.txLength);
        Put16(rec, PC::kFilterBank, c.filterBank);
        Put16(rec, PC::kRangeCompression, c.rangeCompression);
    }
}

// Called with the beam-forming lock held.
void CLumGainModel::SendTableBlock(int t, const std::function<void(uint8_t*, int, int)>& send)
{
    const int block = m_tables[t].Block();
    uint8_t p[kTablePacket] = {};
    p[LumRec::kType] = t == 0 ? LumRec::Transfer::kGainTableA : LumRec::Transfer::kGainTableB;
    p[LumRec::kOutOne] = 1;
    p[LumRec::Transfer::kSelector] = uint8_t(block);
    LumGain::PackBlock(t == 0 ? pending.tableA : pending.tableB, block, t == 0, p + LumRec::Transfer::kData);
    send(p, kTablePacket, LumRec::kFlagOrdinary);
}

// Called with the beam-forming lock held.
void CLumGainModel::GiveUpTables()
{
    // Half a pair of tables is never switched to; the other one stops too.
    tableState[0] = tableState[1] = LumRec::kTransferIdle;
    ++unanswered;
}

void CLumGainModel::TableStep(int t, const std::function<void(uint8_t*, int, int)>& send)
{
    CMutexLock l(m_sonar.PartBeams().mutex, kLockMs);
    if (!l.IsLocked())
        return;
    if (tableState[t] == LumRec::kTransferToSend) {
        if (!pending.tablesComputed && !pending.ComputeTables()) {
            // Tables that cannot be encoded are not loaded; the head keeps what it has.
            ++failures;
            tableState[0] = tableState[1] = LumRec::kTransferIdle;
            return;
        }
        m_tables[t].Begin(kTableBlocks);
        tableState[t] = LumRec::kTransferSending;
        SendTableBlock(t, send);
        return;
    }
    if (tableState[t] != LumRec::kTransferSending)
        return;
    using Step = CLumBlockTransfer::Step;
    switch (m_tables[t].Next(ackWaitMs)) {
    case Step::kWait: return;
    case Step::kDone: tableState[t] = LumRec::kTransferLoaded; return;
    case Step::kGiveUp: GiveUpTables(); return;
    case Step::kTimedOut: ++timedOutResends; [[fallthrough]];
    case Step::kSendNext:
    case Step::kSendAgain: SendTableBlock(t, send); return;
    }
}
