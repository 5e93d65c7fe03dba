// COTFMutex: beam-table rebuilds, the three copies, the block and beam-angle transfers and the switch toggles.
#include "sonarnet/LumBeamTable.h"

#include "sonarnet/LumAngles.h"
#include "sonarnet/LumBytes.h"
#include "sonarnet/LumRecords.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace LumBytes;
using LumAngles::kDegPerRad;
using LumAngles::kRadPerDeg;

namespace {
// Chooses the divisor of the beam steps in Rebuild: n for these types, n - 1 for the others. With
// four beams the relative positions are -0.75, -0.25, 0.25 and 0.75 for a type listed here, and
// -1, -1/3, 1/3 and 1 otherwise, so only the others put beams on the sector's edges in the linear
// and sine spacings.
bool FullStepType(int t)
{
    return t == 0 || t == 1 || t == 2 || t == 4 || t == 7;
}
} // namespace

void CLumaroModifierVars::Rebuild(int t)
{
    // Every angle starts at 0, and a count of 0 or less leaves the vector empty, which the readers
    // take as "no table".
    angles.assign(size_t(std::max(count, 0)), 0.0);
    const int n = count;
    if (n <= 0)
        return;
    const double g = FullStepType(t) ? n : n - 1;
    const double mid = (start + end) / 2.0, span = end - start;
    for (int i = 0; i < n; ++i) {
        // A one-beam table of a type that steps by n - 1 sits in the middle.
        const double l = g != 0.0 ? (2.0 * i + 1.0 - n) / g : 0.0;
        double a = 0.0;
        switch (mode) {
        case CLumaroModifierVars::kEqualTangent:
            // Equal steps between the tangents of the two ends, so both must lie inside ±90
            // degrees. Five beams from -60 to 60 degrees with g = 4 step the tangent by 0.866 and
            // land on -60, -40.9, 0, 40.9 and 60.
            a = g != 0.0 ? std::atan(std::tan(start) - i * (std::tan(start) - std::tan(end)) / g) : mid;
            break;
        case CLumaroModifierVars::kLinear: a = mid + l * span / 2.0; break;
        case CLumaroModifierVars::kHeadDefault:
        case CLumaroModifierVars::kEqualSine:
            // Equal steps of the sine around the middle: over a 120 degree sector, l = 0.5 gives
            // asin(0.5 * 0.866), about 25.7 degrees, where the linear spacing gives 30. The clamp
            // keeps rounding from pushing the argument out of asin's domain, which would give NaN.
            a = mid + std::asin(std::clamp(l * std::sin(span / 2.0), -1.0, 1.0));
            break;
        default: break;
        }
        angles[size_t(i)] = a;
    }
}

void COTFMutex::Reset(int type, const CLumAcoustics& ac)
{
    CMutexLock l(mutex);
    // Half the aperture, rounded to whole degrees first: 120 becomes 60 degrees, or about 1.047
    // rad, on either side.
    const double half = std::round(ac.aperture) / 2.0 * kRadPerDeg;
    for (CLumaroModifierVars* v : {&requested, &pending, &applied}) {
        v->count = ac.beams;
        v->mode = CLumaroModifierVars::kHeadDefault;
        v->start = -half;
        v->end = half;
        v->changed = false;
        v->angles.clear();
    }
    // Only the requested copy gets angles. The applied one stays empty, so the getters fall back
    // on the requested table until a toggle commits one.
    requested.Rebuild(type);
    headType = type;
    state = LumRec::kTransferIdle;
}

// Takes the sector's ends in either order and limits them to the aperture: with 120 degrees, a
// call with 70 and -40 stores -40 to 60. A busy lock returns false with nothing changed.
bool COTFMutex::SetBeamSpacing(int mode, float startDeg, float endDeg, double apertureDeg)
{
    const double d = std::round(apertureDeg) / 2.0 * kRadPerDeg;
    double lo = std::min(startDeg, endDeg) * kRadPerDeg, hi = std::max(startDeg, endDeg) * kRadPerDeg;
    lo = std::clamp(lo, -d, d);
    hi = std::clamp(hi, -d, d);
    CMutexLock l(mutex, kLockMs);
    if (!l.IsLocked())
        return false;
    bool wake = false;
    // The comparison is exact, which works because the same arguments produce the same doubles
    // again; a repeated request neither rebuilds the table nor marks it changed.
    if (requested.mode != mode || requested.start != lo || requested.end != hi) {
        requested.mode = int16_t(mode);
        requested.start = lo;
        requested.end = hi;
        requested.changed = true;
        requested.Rebuild(headType);
        wake = true;
    }
    // These types get their angles sent on every call, even when the spacing is the same as
    // before.
    if (LumRec::HeadFamily::TakesBeamAngles(headType)) {
        ++angleSerial;
        angleRequest = true;
        wake = true;
    }
    return wake;
}

// Changes the beam count of the types that take beam angles; mode and sector stay. A count of 0 is
// accepted and leaves an empty table, while the count already in force is turned down as no
// change.
bool COTFMutex::SetLumaroBeams(int count)
{
    if (!LumRec::HeadFamily::TakesBeamAngles(headType) || count < 0 || count > 1024)
        return false;
    CMutexLock l(mutex, kLockMs);
    if (!l.IsLocked())
        return false;
    const int inForce = applied.angles.empty() ? requested.count : applied.count;
    if (count == inForce)
        return false;
    requested.count = count;
    requested.Rebuild(headType);
    requested.changed = true;
    ++angleSerial;
    angleRequest = true;
    return true;
}

int COTFMutex::GetLumaroBeams(float* bearings)
{
    // Read under the lock: a setter may be rebuilding the table meanwhile.
    CMutexLock l(mutex, 1000);
    if (!l.IsLocked())
        return 0;
    const CLumaroModifierVars& v = applied.angles.empty() ? requested : applied;
    if (v.angles.empty())
        return 0;
    if (bearings)
        for (size_t i = 0; i < v.angles.size(); ++i)
            bearings[i] = float(v.angles[i]);
    return int(v.angles.size());
}

// Reports the applied spacing, else the requested one, in degrees. Each pointer may be null; when
// the lock stays busy the values given are 0.
void COTFMutex::GetBeamSpacing(int16_t* mode, float* startDeg, float* endDeg)
{
    int16_t m = 0;
    float s = 0.0f, e = 0.0f;
    CMutexLock l(mutex, kLockMs);
    if (l.IsLocked()) {
        const CLumaroModifierVars& v = applied.angles.empty() ? requested : applied;
        m = v.mode;
        s = float(v.start * kDegPerRad);
        e = float(v.end * kDegPerRad);
    }
    if (mode)
        *mode = m;
    if (startDeg)
        *startDeg = s;
    if (endDeg)
        *endDeg = e;
}

int COTFMutex::BeamCountInForce(uint32_t waitMs)
{
    CMutexLock l(mutex, waitMs);
    if (!l.IsLocked())
        return 0;
    return applied.angles.empty() ? requested.count : applied.count;
}

// False also stands for a lock that stayed busy.
bool COTFMutex::NonDefaultRequested()
{
    CMutexLock l(mutex, kLockMs);
    return l.IsLocked() && requested.mode != CLumaroModifierVars::kHeadDefault;
}

bool COTFMutex::PromoteRequested(uint16_t sosU16, bool gainIdle)
{
    CMutexLock l(mutex, kLockMs);
    if (!l.IsLocked())
        return false;
    // The data of a non-default table goes with a speed of sound, so a value other than the one
    // last promoted makes the table due again even if the client changed nothing.
    if (requested.mode != CLumaroModifierVars::kHeadDefault && sosU16 != pending.sosU16)
        requested.changed = true;
    requested.sosU16 = sosU16;
    // The integer counts tenths of a metre per second: 15000 is 1500.0.
    requested.sos = sosU16 / 10.0;
    // While a transfer runs or the gain tables are busy, the changed flag stays set, so a later
    // ping configuration promotes the table.
    if (state != LumRec::kTransferIdle || !gainIdle || !requested.changed)
        return false;
    pending = requested;
    pending.changed = false;
    requested.changed = false;
    // The default spacing needs no block transfer and counts as loaded at once; any other waits
    // for BlockTransferStep to send it.
    state = requested.mode == CLumaroModifierVars::kHeadDefault ? LumRec::kTransferLoaded : LumRec::kTransferToSend;
    return true;
}

void COTFMutex::OnToggles(bool a, bool b, std::atomic<bool>& switchAsked)
{
    CMutexLock l(mutex, kLockMs);
    if (!l.IsLocked())
        return;
    // Only a flip of a bit means something, so the first call just records both levels.
    if (!togglesSeen) {
        togglesSeen = true;
        lastA = a;
        lastB = b;
        return;
    }
    if (a != lastA) {
        lastA = a;
        // The request is used up by this flip whether or not a table was ready. The commit itself
        // needs a fully loaded, non-default pending table.
        if (switchAsked) {
            if (state == LumRec::kTransferLoaded && pending.mode != CLumaroModifierVars::kHeadDefault) {
                applied = pending;
                state = LumRec::kTransferIdle;
            }
            switchAsked = false;
        }
    }
    // Toggle B commits the pending table without looking at the state or at switchAsked; it is the
    // way a default table becomes the applied one.
    if (b != lastB) {
        lastB = b;
        applied = pending;
        state = LumRec::kTransferIdle;
    }
}

namespace {
void SendBlock(const COTFMutex::Sender& send, const std::vector<uint8_t>& data, int block, int count)
{
    namespace BB = LumRec::BeamBlock;
    static_assert(BB::kData + COTFMutex::kBlockBytes == COTFMutex::kBlockPacket, "a block fills its packet");
    uint8_t p[COTFMutex::kBlockPacket];
    // The fill covers the whole packet and the header is then zeroed, so a short last block ends
    // in fill bytes. For 2500 bytes of data, block 2 starts at 2048 and carries 452.
    std::memset(p, BB::kFill, sizeof p);
    std::memset(p, 0, LumRec::kOutHeaderSize);
    p[LumRec::kType] = BB::kType;
    p[LumRec::kOutOne] = 1;
    Put16(p, BB::kBlock, uint16_t(block | (block == count - 1 ? BB::kLast : 0)));
    const size_t off = size_t(block) * COTFMutex::kBlockBytes;
    const size_t n = std::min<size_t>(COTFMutex::kBlockBytes, data.size() - off);
    std::memcpy(p + BB::kData, data.data() + off, n);
    send(p, sizeof p);
}
} // namespace

// Moves the transfer on by at most one packet per call, with the lock held throughout, as the
// block pacing requires.
bool COTFMutex::BlockTransferStep(const Sender& send, const ModifierSource& source)
{
    CMutexLock l(mutex, kLockMs);
    if (!l.IsLocked())
        return false;
    if (state == LumRec::kTransferToSend) {
        // Without data the state stays as it is, so the next call asks the source again.
        if (!source || !source(pending, blockData) || blockData.empty())
            return false;
        // Rounds up: 2048 bytes make 2 blocks and 2049 make 3. The subtraction relies on the check
        // for empty data above.
        blocks.Begin(int((blockData.size() - 1) / kBlockBytes + 1));
        state = LumRec::kTransferSending;
        SendBlock(send, blockData, 0, blocks.Blocks());
        return true;
    }
    if (state != LumRec::kTransferSending)
        return false;
    using Step = CLumBlockTransfer::Step;
    switch (blocks.Next(blockAckWaitMs)) {
    case Step::kWait: return false;
    // Loaded means the head has the data; the table becomes the applied one only when OnToggles
    // sees a flip.
    case Step::kDone: state = LumRec::kTransferLoaded; return false;
    case Step::kGiveUp:
        // The head keeps the beams it has; the next change of the table goes out afresh.
        state = LumRec::kTransferIdle;
        ++gaveUp;
        return false;
    case Step::kSendNext:
    case Step::kSendAgain:
    case Step::kTimedOut: SendBlock(send, blockData, blocks.Block(), blocks.Blocks()); return true;
    }
    return false;
}

bool COTFMutex::AngleTransfer(const Sender& send, const std::atomic<bool>& stop)
{
    if (!angleRequest)
        return false;
    CLumaroModifierVars table;
    uint32_t serial = 0;
    {
        CMutexLock l(mutex, kLockMs);
        if (!l.IsLocked())
            return false;
        // Working on a copy lets the lock go during the waits for the head, so setters are not
        // held up. The serial tells afterwards whether one of them has asked again.
        table = requested;
        serial = angleSerial;
    }
    const std::vector<double>& angles = table.angles;
    const int total = int(angles.size());
    // At least one block, so an empty table is still sent, with a total of 0. 300 angles make 2
    // blocks, the second with 44.
    const int blocks = std::max(1, (total + kAngleBlock - 1) / kAngleBlock);
    bool done = false;
    for (int b = 0; b < blocks && !stop; ++b) {
        namespace AB = LumRec::AngleBlock;
        static_assert(AB::kAngles + AB::kAngleSize * kAngleBlock <= kAnglePacket, "a block of angles fits its packet");
        uint8_t p[kAnglePacket];
        std::memset(p, 0, sizeof p);
        p[LumRec::kType] = AB::kType;
        p[LumRec::kOutOne] = 1;
        const uint8_t blockByte = uint8_t(b | (b == blocks - 1 ? AB::kLast : 0));
        p[AB::kBlock] = blockByte;
        Put16(p, AB::kTotal, uint16_t(total));
        for (int i = 0; i < kAngleBlock && b * kAngleBlock + i < total; ++i) {
            // Scaled and truncated toward zero; going through int32_t gives negative angles their
            // two's complement bits before the mask cuts them to the field.
            const double a = angles[size_t(b * kAngleBlock + i)] * AB::kAngleScale;
            Put32(p, AB::kAngles + AB::kAngleSize * i, uint32_t(int32_t(std::trunc(a))) & AB::kAngleBits);
        }
        int timeouts = 0;
        bool acked = false;
        while (!acked && !stop && timeouts < kMaxAngleTimeouts) {
            // Both are cleared before sending: this discards an answer to an earlier send, and
            // clearing them afterwards could wipe out a quick answer to this one.
            angleAck = -1;
            angleAckEvent.Reset();
            send(p, sizeof p);
            // The answer must repeat the whole block byte, last-block mark included. Any other
            // answer uses up a try just as silence does.
            if (angleAckEvent.Wait(angleAckWaitMs) && angleAck == blockByte)
                acked = true;
            else
                ++timeouts;
        }
        if (!acked)
            break;
        if (blockByte & 0x80)
            done = true;
    }
    {
        // This lock has no time limit, since the outcome of the transfer must be recorded.
        CMutexLock l(mutex);
        if (done) {
            angleSent = table;
            angleLoaded = true;
        }
        // Given up, the request goes too: a later setter asks again. A request made meanwhile stays
        // and is sent next.
        if (angleSerial == serial)
            angleRequest = false;
    }
    // A transfer ended by the stop request is not the head's failure and is not counted.
    if (!done && !stop)
        ++gaveUp;
    return true;
}

void COTFMutex::OnAngleAck(uint8_t block)
{
    // The value is stored before the event is set, so the woken transfer finds it.
    angleAck = block;
    angleAckEvent.Set();
}
