// CLumPingConfig: the ping configuration record, its rules and its send path.
#include "sonarnet/LumPingConfig.h"

#include "sonarnet/LumBeamTable.h"
#include "sonarnet/LumBytes.h"
#include "sonarnet/LumDevice.h"
#include "sonarnet/LumGain.h"
#include "sonarnet/LumRecords.h"
#include "sonarnet/LumSonarPart.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace PC = LumRec::PingCfg;

using namespace LumBytes;

namespace {
// Longest wait for the record's lock in Send; when it runs out, that configuration is not sent at
// all.
constexpr uint32_t kCfgLockMs = 1000;
} // namespace

CLumPingConfig::CLumPingConfig(ILumSonarPart& sonar) : m_sonar(sonar)
{
    std::memset(rec, 0, sizeof rec);
    rec[LumRec::kType] = LumRec::kPingConfig;
    rec[LumRec::kLinkVersion] = 1;
    rec[LumRec::kOutOne] = 1;
    // The header bytes above must already be set or be left alone by this call: SetDefaults clears
    // from kOutHeaderSize onwards, so they survive it, here and on later resets.
    SetDefaults();
    std::memset(gates, 0, sizeof gates);
    gates[LumRec::kType] = LumRec::kGates;
    gates[LumRec::kOutOne] = 1;
}

bool CLumPingConfig::Mk2() const
{
    return CLumDevice::IsMk2Type(m_sonar.PartHeadType());
}
bool CLumPingConfig::IsProfilerType(int t)
{
    return LumRec::HeadFamily::Profiler(t);
}
bool CLumPingConfig::Profiler() const
{
    return IsProfilerType(m_sonar.PartHeadType());
}

// W, SetW, D and SetD take no lock. A setter that reads a word, changes some bits and writes it
// back must hold mutex throughout, or a concurrent setter's bits are lost.
uint16_t CLumPingConfig::W(int off) const
{
    return U16(rec, off);
}
void CLumPingConfig::SetW(int off, uint16_t v)
{
    Put16(rec, off, v);
}
uint32_t CLumPingConfig::D(int off) const
{
    return U32(rec, off);
}
void CLumPingConfig::SetD(int off, uint32_t v)
{
    Put32(rec, off, v);
}

void CLumPingConfig::SetDefaults()
{
    CMutexLock l(mutex);
    std::memset(rec + LumRec::kOutHeaderSize, 0, kSize - LumRec::kOutHeaderSize);
    SetW(PC::kExtMode, PC::kExtEightBit);
    SetW(PC::kEndRange, 33);
    SetD(PC::kInterPingPeriod, 200000);
    SetW(PC::kTxWord, 4);
    SetW(PC::kMainGain, 1000);
    SetD(PC::kSoftGain, 0xFF00);
    SetW(PC::kSpreadGain, 250);
    SetW(PC::kShadeBank, 1);
    // Tenths of a metre per second: 15000 is 1500.0 m/s.
    SetW(PC::kSpeedOfSound, 15000);
    SetW(PC::kVeloWord, PC::kVeloMode);
    rec[PC::kVeloTxLength] = 1;
    rec[PC::kTxPulseCode] = PC::kPulseTransmitting;
    rec[PC::kPowerManagement] = 1;
    rec[PC::kVeloTxPeriod] = PC::kVeloPeriodDefault;
    rec[PC::kVeloTxMark] = PC::kVeloMarkDefault;
}

// Replaces the whole run word: bits other than the run flag and the ping mode are cleared.
void CLumPingConfig::SetRunMode(int run, int mode)
{
    CMutexLock l(mutex);
    SetW(PC::kRunWord, uint16_t((run ? PC::kRunFlag : 0) | (mode & PC::kPingModeBits)));
}

// Old bits survive where keepMask has them and bits is then ORed in, so a bit inside keepMask can
// be set here but not cleared.
void CLumPingConfig::SetRunModeBits(uint16_t keepMask, uint16_t bits)
{
    CMutexLock l(mutex);
    SetW(PC::kRunWord, uint16_t(bits | (keepMask & W(PC::kRunWord))));
}

// Unlike SetRunModeBits this keeps nothing of the old word; whatever lies outside kPingModeBits
// becomes 0.
void CLumPingConfig::SetPingMode(uint16_t mode)
{
    CMutexLock l(mutex);
    SetW(PC::kRunWord, uint16_t(mode & PC::kPingModeBits));
}

void CLumPingConfig::SetExtBits(uint16_t mask, bool on)
{
    CMutexLock l(mutex);
    SetW(PC::kExtMode, uint16_t(on ? (W(PC::kExtMode) | mask) : (W(PC::kExtMode) & ~mask)));
}

void CLumPingConfig::SetExtDataType(int v)
{
    CMutexLock l(mutex);
    SetW(PC::kExtMode, uint16_t((W(PC::kExtMode) & ~unsigned(PC::kExtDataTypeBits)) | (v & PC::kExtDataTypeBits)));
}

// Values other than 1, 2 and 3 leave both focus bits clear.
void CLumPingConfig::SetExtFocusMode(int v)
{
    CMutexLock l(mutex);
    uint16_t w = uint16_t(W(PC::kExtMode) & ~unsigned(PC::kExtFocusBits));
    if (v == 1)
        w |= PC::kExtFocus1;
    else if (v == 2)
        w |= PC::kExtFocus2;
    else if (v == 3)
        w |= PC::kExtFocusBits;
    SetW(PC::kExtMode, w);
}

// Codes 1 to 4 compress by 2, 4, 8 and 16 (code 3: 1 << 3 = 8); any other code is stored as 0 with
// factor 1. SetEndRange calls this with mutex already held, so the mutex must let its owner enter
// again. Returns the word stored.
uint16_t CLumPingConfig::SetRangeCompression(int code, int flag)
{
    CMutexLock l(mutex);
    uint16_t w = flag ? PC::kCompressionFlag : 0;
    if (code >= 1 && code <= 4) {
        compressionFactor = uint16_t(1u << code);
        w = uint16_t(w | code);
    } else {
        compressionFactor = 1;
    }
    SetW(PC::kRangeCompression, w);
    return w;
}

// Stores the end range between minEndRange and a cap set by the data type, and in two modes picks
// the range compression to match. The result is the cap, not the value stored, so a caller can
// learn the limit that applies.
uint16_t CLumPingConfig::SetEndRange(uint16_t n)
{
    CMutexLock l(mutex);
    SetW(PC::kEndRange, std::max(n, minEndRange));
    const uint16_t mode = m_sonar.PartMode();
    if (mode == LumRec::kModeWendroC) {
        // The code follows the range asked for, before the cap below: n = 4000 gives code 2, a
        // compression factor of 4.
        int code = n < 1500 ? 0 : n < 3000 ? 1 : n <= 5999 ? 2 : n <= 11999 ? 3 : 4;
        if (n > 23999)
            SetW(PC::kEndRange, 24000);
        SetRangeCompression(code, 0);
    } else if (mode == LumRec::kModeOruC) {
        // The mask keeps the table index within 0 to 7. Thresholds double from q lines: n = 3q
        // gives code 2, factor 4, and from 4q on the code stays at 3.
        const uint16_t q = linesPerQuality[quality & 7];
        int code = n < q ? 0 : n < 2 * q ? 1 : n < 4 * q ? 2 : 3;
        SetRangeCompression(code, 0);
    }
    const uint16_t ext = W(PC::kExtMode);
    uint16_t cap;
    // The cap depends on the extended mode word as it stands, so the data type and the eight-bit
    // flag must be set before the end range. Eight-bit samples of type 0 are allowed twice the
    // lines of wider ones.
    switch (ext & PC::kExtDataTypeBits) {
    case 0: cap = (ext & PC::kExtEightBit) ? 20000 : 10000; break;
    case 3: cap = 8000; break;
    default: cap = 5000; break;
    }
    if (cap < n)
        SetW(PC::kEndRange, cap);
    return cap;
}

// A length of 0 turns transmission off, and so does a head reporting itself out of water, except
// in kModeProd. Either way the whole transmit word is cleared, including its attenuation and
// override bits.
void CLumPingConfig::SetTXLength(uint16_t t)
{
    CMutexLock l(mutex);
    const bool outOfWater = (m_sonar.PartStatusWord() & CLumStatusPacket::kConditionOutOfWater) != 0 &&
                            m_sonar.PartMode() != LumRec::kModeProd;
    if (t == 0 || outOfWater) {
        rec[PC::kTxPulseCode] = 0;
        SetW(PC::kTxWord, 0);
    } else {
        rec[PC::kTxPulseCode] = PC::kPulseTransmitting;
        // On Mk2 heads the word also carries other settings, so just the length bits change; on
        // other heads the word is the length itself.
        SetW(PC::kTxWord,
             Mk2() ? uint16_t((W(PC::kTxWord) & ~unsigned(PC::kTxLengthBits)) | (t & PC::kTxLengthBits)) : t);
    }
    // The velocity pulse fields follow t alone, not the out-of-water condition.
    rec[PC::kVeloTxPeriod] = t ? PC::kVeloPeriodDefault : 0;
    rec[PC::kVeloTxMark] = t ? PC::kVeloMarkDefault : 0;
}

// Picks a pulse length for range r by head type, stores it through SetTXLength and returns it. It
// reads compressionFactor and the end range, so SetEndRange has to run first, as ExtCommon does.
uint16_t CLumPingConfig::AutoTXLength(float r)
{
    CMutexLock l(mutex);
    const int t = m_sonar.PartHeadType();
    const int factor = compressionFactor;
    int len = 0;
    switch (t) {
    case 0:
    case 1:
    case 2:
    case 4:
    case 7:
        // Linear ramps that meet at 10, 50 and 100: r = 30 gives 4 + int(20 / 40 * 28) = 18, r =
        // 75 gives 32 + int(25 / 50 * 96) = 80.
        if (r < 10.0f)
            len = 4;
        else if (r < 50.0f)
            len = 4 + int((r - 10.0) / 40.0 * 28.0);
        else if (r < 100.0f)
            len = 32 + int((r - 50.0) / 50.0 * 96.0);
        else
            len = 128;
        break;
    case 3:
    case 5:
    case 6:
    case 208: len = std::min(factor * 16, 128); break;
    case 30:
    case 33:
    case 37:
    case 38: {
        // With compression the length is 16 times the factor, up to 128: factor 4 gives 64.
        // Without it the length scales with the end range, 16 at the full line count of the
        // quality in use, and is never below 4.
        if (factor > 1)
            len = std::min(factor * 16, 128);
        else
            len = W(PC::kEndRange) * 16 / linesPerQuality[quality & 7];
        if (len < 5)
            len = 4;
        // A source level of -6, -12, -18 or -24 fixes the attenuation, and other values up to 0
        // mean none. A positive level selects it by range, stronger when closer: r = 8 gives 12
        // dB.
        const int s = m_sonar.PartGain().TXSourceLevel();
        int db;
        if (s <= 0)
            db = s == -6 ? 6 : s == -12 ? 12 : s == -18 ? 18 : s == -24 ? 24 : 0;
        else
            db = r > 14.0f ? 0 : r > 10.0f ? 6 : r > 7.2f ? 12 : r > 5.1f ? 18 : 24;
        // One more bit for each 6 dB: 12 dB takes entry 2, 0x300.
        static const uint16_t bits[5] = {0, 0x100, 0x300, 0x700, 0xF00};
        SetW(PC::kTxWord, uint16_t((W(PC::kTxWord) & ~unsigned(PC::kTxAttenuationBits)) | bits[db / 6]));
        m_sonar.PartGain().OnAttenuationDb(db);
        break;
    }
    // A head type not listed gets length 0, which makes SetTXLength switch transmission off.
    default: len = 0; break;
    }
    SetTXLength(uint16_t(len));
    return uint16_t(len);
}

// Packs a gain code g and a gain range k into one word; a k outside 1 to 3 leaves the range at 0.
// In kModeProd on Mk2 heads a changed word is also passed on in dB and the worker woken; an
// unchanged one causes neither.
void CLumPingConfig::SetMainGain(int k, int g)
{
    CMutexLock l(mutex);
    g &= PC::kGainCodeBits;
    const uint16_t w = uint16_t((k >= 1 && k <= 3) ? g + (k << PC::kGainRangeShift) : g);
    const uint16_t old = W(PC::kMainGain);
    SetW(PC::kMainGain, w);
    if (Mk2() && m_sonar.PartMode() == LumRec::kModeProd && old != w) {
        const double x = g;
        // Fitted curve from the code without its range bits to dB, each gain range adding 5.5:
        // code 1000 gives about 9.77 dB, and 15.27 with k = 1.
        double db = -3.24209225e-19 * std::pow(x, 6) + 3.70457701e-15 * std::pow(x, 5) -
                    1.5679171e-11 * std::pow(x, 4) + 2.85180404e-8 * std::pow(x, 3) - 1.48535538e-5 * x * x +
                    0.0018670589 * x + 6.5332319;
        db += k == 1 ? 5.5 : k == 2 ? 11.0 : k == 3 ? 16.5 : 0.0;
        m_sonar.PartGain().OnMainGainDb(db);
        m_sonar.PartWakeWorker();
    }
}

// Maps units 80 to 665 to a range and a code from 1000 to 3700. Above 499 each range takes over 55
// units: 520 becomes b = 465, k = 1 and code 385 * 2700 / 420 + 1000 = 3475. Lower units count as
// 80.
void CLumPingConfig::SetMainGainUnits(int u)
{
    int b, k;
    if (u < 80) {
        b = 80;
        k = 0;
    } else if (u < 500) {
        b = u;
        k = 0;
    } else if (u < 555) {
        b = u - 55;
        k = 1;
    } else if (u < 610) {
        b = u - 110;
        k = 2;
    } else if (u <= 665) {
        b = u - 165;
        k = 3;
    } else {
        // Beyond the scale: the top of it rather than a code from a base the formula does not cover.
        b = 500;
        k = 3;
    }
    SetMainGain(k, (b - 80) * 2700 / 420 + 1000);
}

// The inverse of SetMainGainUnits, but both divisions truncate, so a value may read back one
// lower: 300 is stored as code 2414 and returns 299.
int CLumPingConfig::GetMainGainUnits() const
{
    const uint16_t w = W(PC::kMainGain);
    const int k = (w >> PC::kGainRangeShift) * 55; // 55 units a gain range
    const int g = w & PC::kGainCodeBits;
    // Codes up to 1000, such as the 0 the automatic configurations store, read as the bottom of
    // their range instead of going below it.
    if (g <= 1000)
        return k + 80;
    return k + 80 + (g * 420 - 420000) / 2700;
}

// s is in tenths of a metre per second and is clamped to the head's limits. The upper limit is
// returned, not the value stored.
uint16_t CLumPingConfig::SetSpeedOfSound(uint16_t s)
{
    CMutexLock l(mutex);
    const CLumAcoustics ac = m_sonar.PartAcoustics();
    const int lo = int(std::lround(ac.sosMin * 10.0));
    const int hi = int(std::lround(ac.sosMax * 10.0));
    SetW(PC::kSpeedOfSound, uint16_t(std::clamp<int>(s, lo, hi)));
    return uint16_t(hi);
}

void CLumPingConfig::SosLimits(short& lo, short& hi) const
{
    const CLumAcoustics ac = m_sonar.PartAcoustics();
    lo = short(std::lround(ac.sosMin * 10.0));
    hi = short(std::lround(ac.sosMax * 10.0));
}

// Outside kModeProd the call changes nothing.
void CLumPingConfig::SetMultiBeamTransmitOverride(bool on)
{
    if (m_sonar.PartMode() != LumRec::kModeProd)
        return;
    CMutexLock l(mutex);
    SetW(PC::kTxWord, uint16_t(on ? (W(PC::kTxWord) | PC::kTxMultibeamOverride)
                                  : (W(PC::kTxWord) & ~unsigned(PC::kTxMultibeamOverride))));
}

// Steps 1 to 6 of both automatic configurations, absorption aside.
void CLumPingConfig::ExtCommon(float& r, float c)
{
    // The caller must hold mutex. r is a reference, so the callers go on with the limited range
    // too.
    r = std::min(r, 150.0f);
    const uint16_t fb = r < 10 ? 7 : r < 15 ? 6 : r < 20 ? 5 : r < 25 ? 4 : r < 30 ? 3 : r < 40 ? 2 : r < 50 ? 1 : 0;
    SetW(PC::kFilterBank, uint16_t((W(PC::kFilterBank) & PC::kFilterBankKept) | fb));
    SetW(PC::kShadeBank, 1);
    SetW(PC::kStartRange, 0);
    // Eight-bit must be in the word before SetEndRange below, which takes its cap from it.
    SetW(PC::kExtMode, uint16_t((W(PC::kExtMode) & PC::kExtAutoKeep) | PC::kExtEightBit));
    SetW(PC::kSpeedOfSound, uint16_t(int(c * 10.0f)));
    // Metres of range per line, halved for the way out and back: c = 1500 and 30000 lines a second
    // give 0.025 m, so r = 100 needs 4000 lines.
    const double perLine = c * 0.5 / m_sonar.PartAcoustics().modFrequency;
    // A speed of 0 or less gives 0 lines, which SetEndRange raises to minEndRange. The clamp on
    // the next line keeps large counts from wrapping in 16 bits.
    const double n = perLine > 0.0 ? std::round(r / perLine) : 0.0;
    SetEndRange(uint16_t(std::clamp(n, 0.0, 65535.0)));
    AutoTXLength(r);
}

// Configures a ping from range r, gain g and speed of sound c. Mk2 heads have their gain fields
// neutralised and g handed to the gain part as a percentage; for other heads g is turned into the
// spreading gain.
void CLumPingConfig::AutoPingConfig(float r, int g, float c)
{
    CMutexLock l(mutex);
    ExtCommon(r, c);
    SetW(PC::kAbsorbGain, 0);
    if (Mk2()) {
        // Written directly rather than through SetMainGain, so no dB value is reported to the gain
        // part beside the percentage.
        SetW(PC::kMainGain, 0);
        SetW(PC::kSpreadGain, 0);
        SetD(PC::kSoftGain, 255);
        rec[PC::kSoftwareGainRamp] = 0;
        m_sonar.PartGain().OnPercentGain(g);
        percentGain = g;
    } else {
        const double x = g;
        // Cubic from g to the spreading gain, kept to 10 bits: g = 50 gives 25 - 141.5 + 329.6,
        // stored as 213.
        SetW(PC::kSpreadGain, uint16_t(int(0.0002 * x * x * x - 0.0566 * x * x + 6.5927 * x) & 0x3FF));
        SetMainGain(r < 5.0f ? 2 : 3, 1000);
        SetD(PC::kSoftGain, 7680);
        rec[PC::kSoftwareGainRamp] = 18;
    }
    SetW(PC::kExtMode, uint16_t(W(PC::kExtMode) | PC::kExtOutOfWater));
}

// Like AutoPingConfig, but the software gain is given outright, and the spreading and absorption
// gains stay as they were.
void CLumPingConfig::AutoPingConfig2(float r, int softGain, float c)
{
    CMutexLock l(mutex);
    ExtCommon(r, c);
    SetW(PC::kExtMode, uint16_t(W(PC::kExtMode) | PC::kExtOutOfWater));
    SetD(PC::kSoftGain, uint32_t(softGain));
    rec[PC::kSoftwareGainRamp] = 0;
    SetW(PC::kMainGain, 0);
}

// Writes the list twice and closes it with two end words: n = 3 fills six words, with the ends 12
// and 14 bytes past kEntries. A null list counts as empty. out must hold kInhibitSize bytes.
void CLumPingConfig::BuildInhibitChannels(int n, const int* a, uint8_t* out)
{
    namespace IC = LumRec::InhibitChannels;
    constexpr int kWord = 2;
    static_assert(IC::kEntries + kWord * (2 * kMaxInhibit + 2) <= kInhibitSize, "the list twice and its end fit");
    std::memset(out, 0, kInhibitSize);
    out[LumRec::kType] = IC::kType;
    out[LumRec::kOutOne] = 1;
    n = std::clamp(n, 0, kMaxInhibit);
    if (!a)
        n = 0;
    int off = IC::kEntries;
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < n; ++i, off += kWord)
            Put16(out, off, a[i] ? IC::kInhibit : 0);
    Put16(out, off, IC::kEnd);
    Put16(out, off + kWord, IC::kEnd);
}

// g holds a start and an end for each beam in force, up to 256 beams. Gates of beams past that
// count keep their earlier values in the record.
void CLumPingConfig::SetDigitisationGates(const uint16_t* g)
{
    if (!g)
        return;
    // Starting values that any gate replaces; with no beams lo stays above hi and the gain part is
    // not told.
    uint16_t lo = 0xFFFF, hi = 0;
    {
        CMutexLock l(gatesMutex, 1000);
        if (!l.IsLocked())
            return;
        // Waited for as long as the gates themselves: a worker computing tables holds the beam
        // lock for a while, and the client's gates must not be dropped meanwhile.
        const int n = std::min(m_sonar.PartBeams().BeamCountInForce(1000), 256);
        for (int i = 0; i < n; ++i) {
            uint8_t* pair = gates + LumRec::Gates::kPairs + LumRec::Gates::kPairSize * i;
            Put16(pair, LumRec::Gates::kStart, g[2 * i]);
            Put16(pair, LumRec::Gates::kEnd, g[2 * i + 1]);
            lo = std::min(lo, g[2 * i]);
            hi = std::max(hi, g[2 * i + 1]);
        }
        // The send path writes a header into the bytes it is given, so a copy goes out and the
        // stored record stays as built.
        uint8_t p[kGatesSize];
        std::memcpy(p, gates, sizeof p);
        m_sonar.PartSend(p, sizeof p, LumRec::kFlagOrdinary);
        gatesOwner = m_sonar.PartId();
    }
    // Called after gatesMutex is released, so the gain part does its work without holding up other
    // users of the gates.
    if (lo <= hi)
        m_sonar.PartGain().OnGates(lo, hi);
}

// Repeats the stored gates while the sonar still has the id they were set under; after a change of
// id nothing goes until SetDigitisationGates has run again.
void CLumPingConfig::SendGatesIfOwned()
{
    CMutexLock l(gatesMutex, 1000);
    if (!l.IsLocked() || gatesOwner != m_sonar.PartId())
        return;
    uint8_t p[kGatesSize];
    std::memcpy(p, gates, sizeof p);
    m_sonar.PartSend(p, sizeof p, LumRec::kFlagOrdinary);
}

// Sends the record with what has to be decided at this moment: table switches, beam flag, ping
// timer and zoom. The lock is held to the end, so no setter can come between the copy, the send
// and the follow-up steps.
void CLumPingConfig::Send()
{
    CMutexLock l(mutex, kCfgLockMs);
    if (!l.IsLocked())
        return;
    COTFMutex& bf = m_sonar.PartBeams();
    bool wake = false;
    int flag = LumRec::kFlagOrdinary;
    // What leaves is a copy: the gain fields the head holds and the bits decided at sending go into
    // it, while the record keeps what the client set, so a setting is never read back as the head's.
    uint8_t p[kSize];
    std::memcpy(p, rec, sizeof p);
    auto setBits = [&p](int off, uint16_t bits, bool on) {
        const uint16_t v = LumBytes::U16(p, off);
        LumBytes::Put16(p, off, uint16_t(on ? (v | bits) : (v & ~bits)));
    };
    if (Profiler()) {
        m_sonar.PartGain().SyncProfiler(p);
        const int bstate = bf.state;
        const bool gainIdle = m_sonar.PartGain().GainTablesIdle();
        // One bit switches both beam and gain tables, so it waits until at least one is loaded and
        // neither kind is still being transferred.
        const bool switchNow = (bstate == LumRec::kTransferLoaded || m_sonar.PartGain().GainTablesLoaded()) &&
                               bstate != LumRec::kTransferToSend && bstate != LumRec::kTransferSending && gainIdle;
        if (switchNow) {
            setBits(PC::kMainGain, PC::kGainSwitchTables, true);
            switchAsked = true;
        }
        bool nonDefault;
        {
            CMutexLock bl(bf.mutex, COTFMutex::kLockMs);
            // Tells whether the beams will be non-default once this configuration applies: by the
            // request if that is non-default, else by the pending table when it is switched in
            // now, else by the one applied.
            if (bf.requested.mode != CLumaroModifierVars::kHeadDefault)
                nonDefault = true;
            else if (switchNow && bstate == LumRec::kTransferLoaded)
                nonDefault = bf.pending.mode != CLumaroModifierVars::kHeadDefault;
            else
                nonDefault = bf.applied.mode != CLumaroModifierVars::kHeadDefault;
        }
        setBits(PC::kVeloWord, PC::kVeloNonDefaultBeams, nonDefault);
        uint16_t timer = 0;
        if ((LumBytes::U16(p, PC::kExtMode) & PC::kExtDataTypeBits) == 0) {
            const uint16_t run = LumBytes::U16(p, PC::kRunWord);
            if ((run & PC::kPingModeBits) == 0) {
                const double rate = m_sonar.PartAcoustics().modFrequency;
                // Listening time plus 0.25 ms, in whole milliseconds, and a margin of 20: 4000
                // lines at 30000 a second give 133 + 20 = 153. In other ping modes or data types
                // the timer is set to 0.
                timer = uint16_t(int((LumBytes::U16(p, PC::kEndRange) / rate + 0.00025) * 1000.0) + 20);
            }
            setBits(PC::kRunWord, PC::kRunProfiler, true);
            setBits(PC::kRunWord, PC::kRunImageWanted, !inhibitImageData && !m_sonar.PartLineWaiting());
        }
        m_sonar.PartSetPingTimer(timer);
    } else if (Mk2()) {
        flag = LumRec::kFlagMk2;
        // The exchange consumes the flag, so a loaded angle table asks for one switch and not
        // again with the next configuration.
        const bool angles = bf.angleLoaded.exchange(false);
        if (angles) {
            CMutexLock bl(bf.mutex, COTFMutex::kLockMs);
            if (bl.IsLocked()) {
                bf.pending = bf.angleSent;
                bf.state = LumRec::kTransferLoaded;
            }
        }
        if (angles || m_sonar.PartGain().Mk2SwitchWanted()) {
            setBits(PC::kMainGain, PC::kGainSwitchTables, true);
            switchAsked = true;
            wake = true;
        }
    }
    // An active zoom window goes ahead of every configuration, fitted to its range.
    if (m_sonar.PartZoomActive())
        m_sonar.PartZoomSend(p);
    m_sonar.PartSend(p, kSize, flag);
    // Keep the header the send path wrote, so that readers of the record see what left.
    std::memcpy(rec, p, LumRec::kOutHeaderSize);
    // Runs after the send, so a newly promoted request cannot alter the beam state this
    // configuration was decided on. The call stands before || so that it runs even when wake is
    // already true; the same holds for StartTransfers.
    if (Profiler())
        wake = bf.PromoteRequested(W(PC::kSpeedOfSound), m_sonar.PartGain().GainTablesIdle()) || wake;
    // Gets the bytes as sent, with the switch bits that the record itself does not keep.
    m_sonar.PartGain().OnSent(p);
    wake = m_sonar.PartGain().StartTransfers() || wake;
    if (wake)
        m_sonar.PartWakeWorker();
}
