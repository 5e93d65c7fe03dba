// CSurveyNetwork: re-broadcasts finished pings and hub serial data to a survey computer over UDP in three formats.
#include "sonarnet/LumSurveyNetwork.h"

#include "sonarnet/LumAngles.h"
#include "sonarnet/LumBytes.h"
#include "sonarnet/LumGainModel.h"
#include "sonarnet/LumHub.h"
#include "sonarnet/LumMessage.h"
#include "sonarnet/LumRecords.h"
#include "sonarnet/LumRollCompensation.h"
#include "sonarnet/LumSonar.h"
#include "sonarnet/LumaroRecords.h"

#include "platform/sys/NetIf.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace PC = LumRec::PingCfg;

using namespace LumBytes;
using LumAngles::kDegPerRad;

namespace {
// The whole part of x + 0.5, kept to the field's low bits.
uint32_t Round(double x)
{
    // Halves go up, so 2.5 gives 3 and -2.5 gives -2. The step through int64_t keeps negative
    // values defined: -45 degrees sent in hundredths is -4500, and a 16-bit field then holds its
    // two's complement, 0xEE6C.
    return uint32_t(int64_t(std::floor(x + 0.5)));
}

// Range records keep the low 16 bits of each value, as the ping record does.
void Be16(uint8_t* p, int off, uint32_t v)
{
    Put16BE(p, off, uint16_t(v));
}
} // namespace

CSurveyPingFacts CSurveyPingFacts::FromSonar(CLumSonar& s)
{
    CSurveyPingFacts f;
    const CLumAcoustics ac = s.Acoustics();
    f.frequency = ac.frequency;
    f.modFrequency = ac.modFrequency;
    f.aperture = int(std::lround(ac.aperture));
    {
        // The scope releases the ping lock before the gain model and the beam tables are asked, so
        // it is not held while waiting for theirs.
        CMutexLock l(s.ping.mutex);
        f.mainGainUnits = s.ping.GetMainGainUnits();
        f.txAngle = s.ping.W(PC::kTxAngle);
        f.pingPeriodUs = U32(s.ping.rec, PC::kInterPingPeriod);
    }
    // The gain the head ran the ping with, not what the client has set since.
    CLumGainInForce g;
    CLumGainModel::Of(s).InForce(g);
    f.txLength = g.txLength;
    f.spreadGain = g.spread;
    f.absorbGain = g.absorption;
    f.sonarAddress = s.Destination();
    s.GetDeviceName(f.name, sizeof f.name);
    COTFMutex& bf = s.beamForming;
    // If the lock is not had in time, haveTable stays false with no beams and no angles, and the
    // records go out with those fields zero.
    if (bf.mutex.Lock(COTFMutex::kLockMs)) {
        // The requested table stands in until an applied one has angles. A table without angles
        // counts as 0 beams, whatever its count says.
        const auto& t = !bf.applied.angles.empty() ? bf.applied : bf.requested;
        f.beamCount = uint16_t(t.angles.empty() ? 0 : t.count);
        f.haveTable = true;
        f.tableStart = t.start;
        f.tableEnd = t.end;
        f.tableMode = t.mode;
        f.angles = t.angles;
        bf.mutex.Unlock();
    }
    return f;
}

CSurveyNetwork::CSurveyNetwork(const std::atomic<LUM_TimeSyncFn>* timeSync) : m_timeSync(timeSync)
{
    m_pingRateStats.SetSize(50);
}

CSurveyNetwork::~CSurveyNetwork()
{
    m_socket.Close();
}

void CSurveyNetwork::SetMode(const char* host, int port, int format, int sampleRate)
{
    // The configuration lock is taken before m_mutex here and in the stop, and the two must stay
    // in that order. If either cannot be had in time, the old settings remain.
    if (!m_configMutex.Lock(1000))
        return;
    std::string notice;
    if (m_mutex.Lock(1000)) {
        m_socket.Close();
        m_host = host ? host : "";
        m_port = port;
        m_format = uint16_t(format);
        m_sampleRate = uint32_t(sampleRate);
        m_hostKnown = false;
        m_mutex.Unlock();
        // m_mutex is already released here because Reopen looks the host up without it and then
        // takes it itself. While the network is stopped the settings are just stored, and
        // OnNetworkStart opens the socket from them.
        if (m_running)
            notice = Reopen();
    }
    m_configMutex.Unlock();
    // Shown after both locks are released, so a slow message hook holds up neither the receive
    // threads nor another settings change.
    if (!notice.empty())
        LumMessage::Show(notice.c_str(), "LumaroComms");
}

void CSurveyNetwork::OnNetworkStart()
{
    if (!m_configMutex.Lock(1000))
        return;
    // Set before the socket is tried, so that after a failed look-up or bind a later SetMode still
    // reopens it.
    m_running = true;
    const std::string notice = Reopen();
    m_configMutex.Unlock();
    if (!notice.empty())
        LumMessage::Show(notice.c_str(), "LumaroComms");
}

void CSurveyNetwork::OnNetworkStop()
{
    CMutexLock config(m_configMutex);
    // Cleared under the configuration lock: a SetMode that follows stores its settings without
    // opening a socket.
    m_running = false;
    CMutexLock l(m_mutex);
    m_socket.Close();
}

std::string CSurveyNetwork::Reopen()
{
    // Only this thread changes the settings while m_configMutex is held, so they are read
    // without m_mutex; the look-up, which may wait seconds for a name server, holds no lock that
    // the receive threads take.
    uint32_t address = 0;
    // With no format chosen the look-up is skipped, and known stays false, which leaves the socket
    // closed below.
    const bool known = m_format != kFormatNone && Sys::ResolveIPv4(m_host.c_str(), address);
    CMutexLock l(m_mutex, 1000);
    if (!l.IsLocked())
        return {};
    m_socket.Close();
    m_hostAddress = address;
    m_hostKnown = known;
    // The port range is checked here because the port is later narrowed to 16 bits for binding and
    // sending. With no socket open, the senders skip their output.
    if (!known || m_port <= 0 || m_port > 0xFFFF || !m_socket.Open())
        return {};
    // Port 1000 binds 999. Port 1 gives 0, which lets the system choose a free port.
    const uint16_t wanted = uint16_t(m_port - 1);
    if (m_socket.Bind(0, wanted))
        return {};
    // Taken by another program, or below 1024 without the privilege: any port still carries the
    // records, and the survey computer is told nothing but the sender's port.
    if (!m_socket.Bind(0, 0)) {
        m_socket.Close();
        return {};
    }
    uint32_t any = 0;
    uint16_t got = 0;
    // Reads back the port the system picked, for the message.
    m_socket.GetBoundAddress(any, got);
    char text[160];
    std::snprintf(text, sizeof text, "Survey output: local port %u could not be bound; sending from port %u instead.",
                  unsigned(wanted), unsigned(got));
    return text;
}

uint16_t CSurveyNetwork::LocalPort() const
{
    uint32_t any = 0;
    uint16_t port = 0;
    return m_socket.GetBoundAddress(any, port) ? port : 0;
}

bool CSurveyNetwork::TimeWords(uint64_t timeUs, uint32_t& w1, uint32_t& w2)
{
    w1 = w2 = 0;
    // The hook is loaded once, so the pointer tested is the pointer called even if the client
    // replaces it meanwhile.
    LUM_TimeSyncFn fn = m_timeSync ? m_timeSync->load() : nullptr;
    unsigned a = 0, b = 0;
    // The time goes in as its low and high 32 bits. On failure both output words stay 0 whatever
    // the hook wrote, and the caller still sends its record with the failure flag where the format
    // has one.
    if (!fn || !fn(unsigned(timeUs), unsigned(timeUs >> 32), &a, &b))
        return false;
    w1 = a;
    w2 = b;
    return true;
}

void CSurveyNetwork::SendBuffer(const std::vector<uint8_t>& b)
{
    // Called with m_mutex held, which guards the socket, the address and the port. An open socket
    // means Reopen accepted the port, so the cast loses nothing.
    m_socket.SendTo(b.data(), int(b.size()), m_hostAddress, uint16_t(m_port));
}

void CSurveyNetwork::BuildRangeRecord(std::vector<uint8_t>& out, bool intensities, const uint8_t* image, int n,
                                      const CSurveyPingFacts& f, uint32_t sampleRate, uint32_t w1, uint32_t w2)
{
    namespace SR = LumRec::SurveyRange;
    // Two bytes of range per beam, one quality byte per pair of beams, two more bytes per beam
    // with intensities, then the checksum. Five beams with intensities take 10 + 2 + 10 = 22 bytes
    // between header and checksum.
    const size_t size = SR::kRanges + size_t(intensities ? 4 : 2) * size_t(n) + size_t(n / 2) + SR::kChecksumSize;
    // The zero fill matters: quality bits are OR-ed in below, and beams without a range are left
    // untouched.
    out.assign(size, 0);
    uint8_t* r = out.data();
    const double s = U16(image, CLumDMGData::kSpeedOfSound) & CLumDMGData::kSpeedBits;
    const double F = f.modFrequency;
    // Metres per range line, halved for the way out and back. The speed is in tenths of a metre
    // per second: 15000 at 30000 lines per second gives 1500 * 0.5 / 30000 = 0.025 m, so an end
    // range of 1000 lines is sent as 25.
    const double m = F > 0 ? (s / 10.0) * 0.5 / F : 0.0;
    const uint16_t b = U16(image, CLumDMGData::kStartRange), e = U16(image, CLumDMGData::kEndRange);
    r[SR::kMarkA] = SR::kMark;
    r[SR::kMarkB] = SR::kMark;
    r[SR::kType] = intensities ? SR::kTypeRangesIntensities : SR::kTypeRanges;
    Put32BE(r, SR::kTimeW1, w1);
    // This format takes the second time word divided by 1000; the own-format ping record carries
    // it whole.
    Put32BE(r, SR::kTimeW2, w2 / 1000);
    Put32BE(r, SR::kPing, CLumDMGData::Ping(image));
    for (int i = 0; i < 4; ++i)
        r[SR::kSonarAddress + i] = Sys::IPv4Octet(f.sonarAddress, 3 - i);
    for (const SR::Fixed& fixed : SR::kFixed) {
        if (fixed.byte)
            r[fixed.at] = uint8_t(fixed.value);
        else
            Put16BE(r, fixed.at, fixed.value);
    }
    // Rounded to whole hertz first, then to kilohertz. The order shows at the edge: 200499.6
    // becomes 200500 and then 201, where a single rounding would give 200.
    Be16(r, SR::kFrequency, Round(double(Round(f.frequency)) / 1000.0));
    Be16(r, SR::kSpeedOfSound, Round(s / 10.0));
    Be16(r, SR::kSampleRate, sampleRate);
    Be16(r, SR::kEndRangeA, Round(e * m));
    Be16(r, SR::kGain, Round(f.mainGainUnits / 10.0));
    Be16(r, SR::kTxLength, f.txLength);
    // Rescales so that 500 becomes 240, dropping the fraction; 250 gives 120.
    r[SR::kSpreadGain] = uint8_t(f.spreadGain * 240u / 500u);
    r[SR::kAbsorbGain] = uint8_t(f.absorbGain);
    Be16(r, SR::kAperture, uint32_t(f.aperture));
    Be16(r, SR::kBeamCount, f.beamCount);
    Be16(r, SR::kTxAngle, f.txAngle);
    Be16(r, SR::kStartRange, Round(b * m));
    Be16(r, SR::kEndRange, Round(e * m));
    Be16(r, SR::kBeamCountB, f.beamCount);
    uint8_t* ranges = r + SR::kRanges;
    uint8_t* quality = ranges + 2 * n;
    uint8_t* inten = quality + n / 2;
    for (int i = 0; i < n; ++i) {
        const uint32_t range = CLumDMGData::Range(image, i);
        // A beam with range 0 keeps a zero range and no quality bits, but its intensity is still
        // written below.
        if (range) {
            // Converts range lines to samples at the configured rate, with the same halving: 3000
            // lines at 30000 per second and a sample rate of 15000 give 750.
            Be16(ranges, 2 * i, F > 0 ? Round(range * 0.5 * sampleRate / F) : 0);
            // An odd last beam has no quality byte of its own.
            if (i / 2 < n / 2)
                quality[i / 2] |= i % 2 ? SR::kQualityOdd : SR::kQualityEven;
        }
        if (intensities)
            Be16(inten, 2 * i, CLumDMGData::Intensity(image, i));
    }
    uint32_t sum = 0;
    // Sums the bytes from kChecksumFrom up to the checksum field itself, so this must run after
    // every other field is filled.
    for (size_t i = SR::kChecksumFrom; i + SR::kChecksumSize < size; ++i)
        sum += r[i];
    Be16(r, int(size - SR::kChecksumSize), sum & 0xFFFF);
}

void CSurveyNetwork::BuildPingRecord(std::vector<uint8_t>& out, const uint8_t* image, int n, const CSurveyPingFacts& f,
                                     uint16_t sonarId, uint32_t pingRateMilliHz, uint32_t w1, uint32_t w2,
                                     bool syncFailed)
{
    namespace SP = LumRec::SurveyPing;
    static_assert(sizeof f.name == SP::kNameSize, "the name fills its field");
    const size_t size = SP::kHeaderSize + SP::kEntrySize * size_t(n);
    out.assign(size, 0);
    uint8_t* r = out.data();
    Put16(r, SP::kKind, SP::kKindValue);
    // The length leaves out the first kLengthNotCounted bytes of the record, as the serial records
    // do.
    Put16(r, SP::kLength, uint16_t(size - SP::kLengthNotCounted));
    Put16(r, SP::kSonarId, sonarId);
    Put16(r, SP::kCount, uint16_t(n));
    Put32(r, SP::kTimeW1, w1);
    Put32(r, SP::kTimeW2, w2);
    std::memcpy(r + SP::kName, f.name, SP::kNameSize);
    const uint32_t fr = Round(f.frequency), mf = Round(f.modFrequency);
    Put32(r, SP::kFrequency, fr);
    // The line period in nanoseconds: 30000 lines per second give 33333. A rate that rounds to 0
    // is sent as 0 instead of dividing by it.
    Put32(r, SP::kLinePeriod, mf ? 1000000000u / mf : 0);
    Put32(r, SP::kPingRate, pingRateMilliHz);
    Put32(r, SP::kPing, CLumDMGData::Ping(image));
    Put16(r, SP::kStartRange, U16(image, CLumDMGData::kStartRange));
    Put16(r, SP::kEndRange, U16(image, CLumDMGData::kEndRange));
    // Scaled so that 665 gain units read as 100; 399 give 60.
    Put16(r, SP::kMainGain, uint16_t(Round(f.mainGainUnits * 100.0 / 665.0)));
    Put16(r, SP::kSpreadGain, f.spreadGain);
    Put16(r, SP::kAbsorbGain, f.absorbGain);
    // Turns a length in carrier cycles into microseconds: 40 cycles at 400000 Hz give 100. The
    // product is 64-bit because a 16-bit length times a million can exceed 32 bits.
    Put16(r, SP::kTxLength, uint16_t(fr ? uint64_t(f.txLength) * 1000000u / fr : 0));
    Put16(r, SP::kSpeedOfSound, U16(image, CLumDMGData::kSpeedOfSound));
    if (f.haveTable) {
        // Radians to hundredths of a degree: a table from -60 to 60 degrees gives a width of 12000
        // and a centre of 0.
        Put16(r, SP::kSectorWidth, uint16_t(Round((f.tableEnd - f.tableStart) * kDegPerRad * 100.0)));
        Put16(r, SP::kSectorCentre, uint16_t(Round((f.tableStart + f.tableEnd) / 2.0 * kDegPerRad * 100.0)));
        // A negative mode, such as the default -1, is sent as 0.
        r[SP::kSpacingMode] = f.tableMode < 0 ? 0 : uint8_t(f.tableMode);
    }
    r[SP::kSyncFailed] = syncFailed ? 1 : 0;
    for (int i = 0; i < n; ++i) {
        uint8_t* o = r + SP::kHeaderSize + SP::kEntrySize * i;
        const uint8_t* e = CLumDMGData::Entry(image, i);
        // The table may have fewer angles than the ping has beams, or none; the beams beyond it
        // keep angle 0.
        if (size_t(i) < f.angles.size())
            Put16(o, SP::kAngle, uint16_t(Round(f.angles[size_t(i)] * kDegPerRad * 100.0)));
        Put16(o, SP::kIntensity, U16(e, CLumDMGData::kIntensity));
        Put32(o, SP::kRange, U32(e, CLumDMGData::kRange));
        Put32(o, SP::kQuality, e[CLumDMGData::kQuality]);
    }
}

void CSurveyNetwork::OnPing(uint8_t* image, CLumSonar& sonar, int n)
{
    if (!image)
        return;
    // The sonar is read before the other overload takes m_mutex, so the sonar's locks are not
    // waited for while holding the output lock.
    const CSurveyPingFacts f = CSurveyPingFacts::FromSonar(sonar);
    uint16_t gainWord;
    {
        CMutexLock l(sonar.ping.mutex);
        gainWord = sonar.ping.W(PC::kMainGain);
    }
    const double s = U16(image, CLumDMGData::kSpeedOfSound) & CLumDMGData::kSpeedBits;
    const double perLine = f.modFrequency > 0 ? (s / 10.0) * 0.5 / f.modFrequency : 0.0;
    OnPing(image, f, sonar.id, n,
           CNonSaturationPointCalculationVariables(222.0, gainWord, 0.0178, 1024, perLine, f.spreadGain));
}

void CSurveyNetwork::OnPing(uint8_t* image, const CSurveyPingFacts& facts, uint16_t sonarId, int n,
                            const CNonSaturationPointCalculationVariables& vars)
{
    // The lock is tried briefly. If a settings change holds it longer, this ping is neither marked
    // nor sent, and the receive thread moves on.
    if (!image || n < 0 || !m_mutex.Lock(5))
        return;
    const double t = double(CLumDMGData::Time(image)) / 1000000.0;
    // The first ping, and one whose time does not advance, adds no rate, which also avoids
    // dividing by zero. Pings at 10.0 s and 10.1 s add 10 Hz.
    if (m_lastPingTime > 0 && t > m_lastPingTime)
        m_pingRateStats.SetValue(1.0 / (t - m_lastPingTime));
    m_lastPingTime = t;

    CCalculateNonSaturationPoint calc(vars);
    CIntensitySaturationDetector detector(&calc);
    CIntensitySaturationIndicationStrategy marking(&detector);
    // Runs before the records are built, so they carry the marked intensities, and runs without an
    // open socket too, because the caller's image is changed in place.
    marking.UpdateIntensityData(image, n);

    if (m_socket.IsOpen() && m_format >= 1 && m_format <= 3) {
        uint32_t w1 = 0, w2 = 0;
        const bool synced = TimeWords(CLumDMGData::Time(image), w1, w2);
        if (m_format == kFormatOwn) {
            uint32_t rate = 0;
            const uint32_t p = facts.pingPeriodUs;
            // The configured rate is reported only when the measured mean lies within 0.2 Hz of
            // it; otherwise the field is 0. A period of 100000 us is 10 Hz: a mean of 10.1 sends
            // 10000 mHz, a mean of 10.3 sends 0.
            if ((image[CLumImageRecord::kBuffering] & CLumImageRecord::kBufferedBits) == 1 && p != 0 &&
                std::fabs(1000000.0 / p - m_pingRateStats.GetAvg()) < 0.2)
                rate = 1000000000u / p;
            BuildPingRecord(m_pingBuffer, image, n, facts, sonarId, rate, w1, w2, !synced);
        } else {
            BuildRangeRecord(m_pingBuffer, m_format == kFormatRangeIntensityBearing, image, n, facts, m_sampleRate, w1,
                             w2);
        }
        SendBuffer(m_pingBuffer);
    }
    m_mutex.Unlock();
}

void CSurveyNetwork::OnHubSerialPacket(CLumHub& hub, const uint8_t* packet, int len)
{
    if (!packet || len < CLumHubDataPacket::kEntries || !m_mutex.Lock(5))
        return;
    if (m_socket.IsOpen() && m_format == kFormatOwn) {
        const int k = CLumHubDataPacket::Count(packet, len);
        namespace SS = LumRec::SurveySerial;
        const size_t size = SS::kHeaderSize + SS::kEntrySize * size_t(k);
        // The buffer is a member reused under m_mutex. A packet with no entries still gives a
        // record, just the header with count 0.
        m_serialPacketBuffer.assign(size, 0);
        uint8_t* r = m_serialPacketBuffer.data();
        Put16(r, SS::kKind, SS::kKindValue);
        Put16(r, SS::kLength, uint16_t(size - LumRec::SurveyPing::kLengthNotCounted));
        Put16(r, SS::kHubId, CLumNetMsg::Id(packet));
        Put16(r, SS::kCount, uint16_t(k));
        for (int i = 0; i < k; ++i) {
            const uint8_t* e = CLumHubDataPacket::Entry(packet, i);
            const uint8_t port = e[CLumHubDataPacket::kPort];
            uint64_t time = CLumHubDataPacket::Time(e);
            // The port number comes from the packet, so it is checked before the hub is asked. The
            // byte time, in seconds, is taken off in microseconds; a port out of range keeps the
            // time as received.
            if (port < CLumHub::kPorts)
                time -= uint64_t(hub.ByteTime(port) * 1000000.0);
            uint32_t w1, w2;
            // Each entry is converted on its own, so one record can mix synchronised and failed
            // times.
            const bool synced = TimeWords(time, w1, w2);
            uint8_t* o = r + SS::kHeaderSize + SS::kEntrySize * i;
            o[SS::kPort] = port;
            o[SS::kByte] = e[CLumHubDataPacket::kByte];
            Put16(o, SS::kSyncFailed, synced ? 0 : 1);
            Put32(o, SS::kTimeW1, w1);
            Put32(o, SS::kTimeW2, w2);
        }
        SendBuffer(m_serialPacketBuffer);
    }
    m_mutex.Unlock();
}

void CSurveyNetwork::OnHubSerialLine(CLumHub& hub, int port, const uint8_t* line, int length, uint64_t timeUs)
{
    namespace SL = LumRec::SurveyLine;
    constexpr int kLonger = SL::kData - LumRec::SurveyPing::kLengthNotCounted;
    // The length field counts kLonger bytes besides the text, so the text is limited to what keeps
    // the sum within 16 bits. A longer line is dropped whole; an empty one is still sent.
    if (!line || length < 0 || length > 0xFFFF - kLonger || !m_mutex.Lock(5))
        return;
    if (m_socket.IsOpen() && m_format == kFormatOwn) {
        // The port is signed here, so negative values are excluded too. Such a line is still sent,
        // with its time uncorrected.
        if (port >= 0 && port < CLumHub::kPorts)
            timeUs -= uint64_t(hub.ByteTime(port) * 1000000.0);
        uint32_t w1, w2;
        const bool synced = TimeWords(timeUs, w1, w2);
        m_serialLineBuffer.assign(SL::kData + size_t(length), 0);
        uint8_t* r = m_serialLineBuffer.data();
        Put16(r, SL::kKind, SL::kKindValue);
        Put16(r, SL::kLength, uint16_t(length + kLonger));
        Put16(r, SL::kHubId, hub.id);
        r[SL::kPort] = uint8_t(port);
        r[SL::kSyncFailed] = synced ? 0 : 1;
        Put32(r, SL::kTimeW1, w1);
        Put32(r, SL::kTimeW2, w2);
        std::memcpy(r + SL::kData, line, size_t(length));
        SendBuffer(m_serialLineBuffer);
    }
    m_mutex.Unlock();
}
