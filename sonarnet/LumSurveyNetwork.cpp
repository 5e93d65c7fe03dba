// CSurveyNetwork: re-broadcasts finished pings and hub serial data to a survey computer over UDP in three formats.
#include "sonarnet/LumSurveyNetwork.h"

#include "sonarnet/LumBytes.h"
#include "sonarnet/LumRecords.h"
#include "sonarnet/LumGainModel.h"
#include "sonarnet/LumHub.h"
#include "sonarnet/LumMessage.h"
#include "sonarnet/LumRollCompensation.h"
#include "sonarnet/LumSonar.h"
#include "sonarnet/LumaroRecords.h"

#include "platform/sys/NetIf.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>

namespace PC = LumRec::PingCfg;

using namespace LumBytes;

namespace {
constexpr double kDeg = 57.29577951308232;
// Hub serial-data packets: entry count at 10, entries of 8 bytes from 16 (port, byte, 48-bit time).
constexpr int kHubCount = 10, kHubEntries = 16, kHubEntrySize = 8;

// The whole part of x + 0.5, kept to the field's low bits.
uint32_t Round(double x) { return uint32_t(int64_t(std::floor(x + 0.5))); }

void Be16(uint8_t* p, int off, uint32_t v)
{
    p[off] = uint8_t(v >> 8);
    p[off + 1] = uint8_t(v);
}
void Be32(uint8_t* p, int off, uint32_t v)
{
    Be16(p, off, v >> 16);
    Be16(p, off + 2, v);
}
const uint8_t* Entry(const uint8_t* image, int b) { return image + 44 + 8 * b; }
} // namespace

CSurveyPingFacts CSurveyPingFacts::FromSonar(CLumSonar& s)
{
    CSurveyPingFacts f;
    const CLumAcoustics ac = s.Acoustics();
    f.frequency = ac.frequency;
    f.modFrequency = ac.modFrequency;
    f.aperture = int(std::lround(ac.aperture));
    {
        CMutexLock l(s.ping.mutex);
        f.mainGainUnits = s.ping.GetMainGainUnits();
        f.txAngle = s.ping.W(PC::kTxAngle);
        f.pingPeriodUs = U32(s.ping.rec, 24);
    }
    // The gain the head ran the ping with, not what the client has set since.
    CLumGainInForce g;
    CLumGainModel::Of(s).InForce(g);
    f.txLength = g.txLength;
    f.spreadGain = g.spread;
    f.absorbGain = g.absorption;
    f.sonarAddress = s.txToAlt ? s.altAddress.load() : ILumNetHost::kDefaultDevice;
    s.GetDeviceName(f.name, sizeof f.name);
    COTFMutex& bf = s.beamForming;
    if (bf.mutex.Lock(COTFMutex::kLockMs)) {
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

CSurveyNetwork::CSurveyNetwork(const std::atomic<LUM_TimeSyncFn>* timeSync) : m_timeSync(timeSync) { m_pingRateStats.SetSize(50); }

CSurveyNetwork::~CSurveyNetwork() { m_socket.Close(); }

void CSurveyNetwork::SetMode(const char* host, int port, int format, int sampleRate)
{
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
        if (m_running)
            notice = Reopen();
    }
    m_configMutex.Unlock();
    if (!notice.empty())
        LumMessage::Show(notice.c_str(), "LumaroComms");
}

void CSurveyNetwork::OnNetworkStart()
{
    if (!m_configMutex.Lock(1000))
        return;
    m_running = true;
    const std::string notice = Reopen();
    m_configMutex.Unlock();
    if (!notice.empty())
        LumMessage::Show(notice.c_str(), "LumaroComms");
}

void CSurveyNetwork::OnNetworkStop()
{
    CMutexLock config(m_configMutex);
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
    const bool known = m_format != kFormatNone && Sys::ResolveIPv4(m_host.c_str(), address);
    CMutexLock l(m_mutex, 1000);
    if (!l.IsLocked())
        return {};
    m_socket.Close();
    m_hostAddress = address;
    m_hostKnown = known;
    if (!known || m_port <= 0 || m_port > 0xFFFF || !m_socket.Open())
        return {};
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
    LUM_TimeSyncFn fn = m_timeSync ? m_timeSync->load() : nullptr;
    unsigned a = 0, b = 0;
    if (!fn || !fn(unsigned(timeUs), unsigned(timeUs >> 32), &a, &b))
        return false;
    w1 = a;
    w2 = b;
    return true;
}

void CSurveyNetwork::SendBuffer(const std::vector<uint8_t>& b)
{
    m_socket.SendTo(b.data(), int(b.size()), m_hostAddress, uint16_t(m_port));
}

void CSurveyNetwork::BuildRangeRecord(std::vector<uint8_t>& out, bool intensities, const uint8_t* image, int n,
                                      const CSurveyPingFacts& f, uint32_t sampleRate, uint32_t w1, uint32_t w2)
{
    const size_t size = 74 + size_t(intensities ? 4 : 2) * size_t(n) + size_t(n / 2);
    out.assign(size, 0);
    uint8_t* r = out.data();
    const double s = U16(image, CLumDMGData::kSpeedOfSound) & CLumDMGData::kSpeedBits;
    const double F = f.modFrequency;
    const double m = F > 0 ? (s / 10.0) * 0.5 / F : 0.0;
    const uint16_t b = U16(image, CLumDMGData::kStartRange), e = U16(image, CLumDMGData::kEndRange);
    r[4] = 0xFF;
    r[5] = 0xFF;
    r[8] = intensities ? 24 : 23;
    Be32(r, 12, w1);
    Be32(r, 16, w2 / 1000);
    Be32(r, 20, CLumDMGData::Ping(image));
    for (int i = 0; i < 4; ++i)
        r[24 + i] = Sys::IPv4Octet(f.sonarAddress, 3 - i);
    Be16(r, 28, 8125);
    Be16(r, 30, Round(double(Round(f.frequency)) / 1000.0));
    Be16(r, 32, Round(s / 10.0));
    Be16(r, 34, sampleRate);
    Be16(r, 36, 10);
    Be16(r, 38, Round(e * m));
    Be16(r, 40, 1);
    Be16(r, 42, Round(f.mainGainUnits / 10.0));
    Be16(r, 44, f.txLength);
    r[46] = uint8_t(f.spreadGain * 240u / 500u);
    r[47] = uint8_t(f.absorbGain);
    r[48] = 64;
    r[49] = 10;
    Be16(r, 50, uint32_t(f.aperture));
    Be16(r, 52, f.beamCount);
    Be16(r, 54, f.txAngle);
    Be16(r, 56, Round(b * m));
    Be16(r, 58, Round(e * m));
    Be16(r, 62, 120);
    Be16(r, 70, f.beamCount);
    uint8_t* ranges = r + 72;
    uint8_t* quality = ranges + 2 * n;
    uint8_t* inten = quality + n / 2;
    for (int i = 0; i < n; ++i) {
        const uint32_t range = U32(Entry(image, i), 0) & 0xFFFFFF;
        if (range) {
            Be16(ranges, 2 * i, F > 0 ? Round(range * 0.5 * sampleRate / F) : 0);
            // An odd last beam has no quality byte of its own.
            if (i / 2 < n / 2)
                quality[i / 2] |= uint8_t(i % 2 ? 0x70 : 0x07);
        }
        if (intensities)
            Be16(inten, 2 * i, U16(Entry(image, i), 4));
    }
    uint32_t sum = 0;
    for (size_t i = 4; i + 2 < size; ++i)
        sum += r[i];
    Be16(r, int(size - 2), sum & 0xFFFF);
}

void CSurveyNetwork::BuildPingRecord(std::vector<uint8_t>& out, const uint8_t* image, int n, const CSurveyPingFacts& f,
                                     uint16_t sonarId, uint32_t pingRateMilliHz, uint32_t w1, uint32_t w2, bool syncFailed)
{
    const size_t size = 112 + 12 * size_t(n);
    out.assign(size, 0);
    uint8_t* r = out.data();
    Put16(r, 0, 0x0100);
    Put16(r, 2, uint16_t(size - 4));
    Put16(r, 4, sonarId);
    Put16(r, 6, uint16_t(n));
    Put32(r, 8, w1);
    Put32(r, 12, w2);
    std::memcpy(r + 16, f.name, 32);
    const uint32_t fr = Round(f.frequency), mf = Round(f.modFrequency);
    Put32(r, 48, fr);
    Put32(r, 52, mf ? 1000000000u / mf : 0);
    Put32(r, 56, pingRateMilliHz);
    Put32(r, 60, U32(image, 12));
    Put16(r, 64, U16(image, 28));
    Put16(r, 66, U16(image, 30));
    Put16(r, 68, uint16_t(Round(f.mainGainUnits * 100.0 / 665.0)));
    Put16(r, 70, f.spreadGain);
    Put16(r, 72, f.absorbGain);
    Put16(r, 74, uint16_t(fr ? uint64_t(f.txLength) * 1000000u / fr : 0));
    Put16(r, 76, U16(image, 36));
    if (f.haveTable) {
        Put16(r, 78, uint16_t(Round((f.tableEnd - f.tableStart) * kDeg * 100.0)));
        Put16(r, 80, uint16_t(Round((f.tableStart + f.tableEnd) / 2.0 * kDeg * 100.0)));
        r[82] = f.tableMode < 0 ? 0 : uint8_t(f.tableMode);
    }
    r[83] = syncFailed ? 1 : 0;
    for (int i = 0; i < n; ++i) {
        uint8_t* o = r + 112 + 12 * i;
        const uint8_t* e = Entry(image, i);
        if (size_t(i) < f.angles.size())
            Put16(o, 0, uint16_t(Round(f.angles[size_t(i)] * kDeg * 100.0)));
        Put16(o, 2, U16(e, 4));
        Put32(o, 4, U32(e, 0));
        Put32(o, 8, e[6]);
    }
}

void CSurveyNetwork::OnPing(uint8_t* image, CLumSonar& sonar, int n)
{
    if (!image)
        return;
    const CSurveyPingFacts f = CSurveyPingFacts::FromSonar(sonar);
    uint16_t gainWord;
    {
        CMutexLock l(sonar.ping.mutex);
        gainWord = sonar.ping.W(PC::kMainGain);
    }
    const double s = U16(image, CLumDMGData::kSpeedOfSound) & CLumDMGData::kSpeedBits;
    const double perLine = f.modFrequency > 0 ? (s / 10.0) * 0.5 / f.modFrequency : 0.0;
    OnPing(image, f, sonar.id, n, CNonSaturationPointCalculationVariables(222.0, gainWord, 0.0178, 1024, perLine, f.spreadGain));
}

void CSurveyNetwork::OnPing(uint8_t* image, const CSurveyPingFacts& facts, uint16_t sonarId, int n,
                            const CNonSaturationPointCalculationVariables& vars)
{
    if (!image || n < 0 || !m_mutex.Lock(5))
        return;
    const double t = double(CLumDMGData::Time(image)) / 1000000.0;
    if (m_lastPingTime > 0 && t > m_lastPingTime)
        m_pingRateStats.SetValue(1.0 / (t - m_lastPingTime));
    m_lastPingTime = t;

    CCalculateNonSaturationPoint calc(vars);
    CIntensitySaturationDetector detector(&calc);
    CIntensitySaturationIndicationStrategy marking(&detector);
    marking.UpdateIntensityData(image, n);

    if (m_socket.IsOpen() && m_format >= 1 && m_format <= 3) {
        uint32_t w1 = 0, w2 = 0;
        const bool synced = TimeWords(CLumDMGData::Time(image), w1, w2);
        if (m_format == kFormatOwn) {
            uint32_t rate = 0;
            const uint32_t p = facts.pingPeriodUs;
            if ((image[16] & 3) == 1 && p != 0 && std::fabs(1000000.0 / p - m_pingRateStats.GetAvg()) < 0.2)
                rate = 1000000000u / p;
            BuildPingRecord(m_pingBuffer, image, n, facts, sonarId, rate, w1, w2, !synced);
        } else {
            BuildRangeRecord(m_pingBuffer, m_format == kFormatRangeIntensityBearing, image, n, facts, m_sampleRate, w1, w2);
        }
        SendBuffer(m_pingBuffer);
    }
    m_mutex.Unlock();
}

void CSurveyNetwork::OnHubSerialPacket(CLumHub& hub, const uint8_t* packet, int len)
{
    if (!packet || len < kHubEntries || !m_mutex.Lock(5))
        return;
    if (m_socket.IsOpen() && m_format == kFormatOwn) {
        // A count larger than the datagram holds reads no further than its end.
        const int k = std::min<int>(U16(packet, kHubCount), (len - kHubEntries) / kHubEntrySize);
        m_serialPacketBuffer.assign(16 + 12 * size_t(k), 0);
        uint8_t* r = m_serialPacketBuffer.data();
        Put16(r, 0, 0x0101);
        Put16(r, 2, uint16_t(12 * k + 12));
        Put16(r, 4, U16(packet, 2));
        Put16(r, 6, uint16_t(k));
        for (int i = 0; i < k; ++i) {
            const uint8_t* e = packet + kHubEntries + kHubEntrySize * i;
            uint64_t time = (uint64_t(U16(e, 6)) << 32) | U32(e, 2);
            if (e[0] < CLumHub::kPorts)
                time -= uint64_t(hub.ByteTime(e[0]) * 1000000.0);
            uint32_t w1, w2;
            const bool synced = TimeWords(time, w1, w2);
            uint8_t* o = r + 16 + 12 * i;
            o[0] = e[0];
            o[1] = e[1];
            Put16(o, 2, synced ? 0 : 1);
            Put32(o, 4, w1);
            Put32(o, 8, w2);
        }
        SendBuffer(m_serialPacketBuffer);
    }
    m_mutex.Unlock();
}

void CSurveyNetwork::OnHubSerialLine(CLumHub& hub, int port, const uint8_t* line, int length, uint64_t timeUs)
{
    if (!line || length < 0 || length > 0xFFFF - 12 || !m_mutex.Lock(5))
        return;
    if (m_socket.IsOpen() && m_format == kFormatOwn) {
        if (port >= 0 && port < CLumHub::kPorts)
            timeUs -= uint64_t(hub.ByteTime(port) * 1000000.0);
        uint32_t w1, w2;
        const bool synced = TimeWords(timeUs, w1, w2);
        m_serialLineBuffer.assign(16 + size_t(length), 0);
        uint8_t* r = m_serialLineBuffer.data();
        Put16(r, 0, 0x0102);
        Put16(r, 2, uint16_t(length + 12));
        Put16(r, 4, hub.id);
        r[6] = uint8_t(port);
        r[7] = synced ? 0 : 1;
        Put32(r, 8, w1);
        Put32(r, 12, w2);
        std::memcpy(r + 16, line, size_t(length));
        SendBuffer(m_serialLineBuffer);
    }
    m_mutex.Unlock();
}
