// CSurveyNetwork: re-broadcasts finished pings and hub serial data to a survey computer over UDP in three formats.
#pragma once

#include "sonarnet/LumaroComms.h"

#include "platform/sys/Sync.h"
#include "platform/sys/UdpSocket.h"

#include "statbuf/StatBuf.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class CLumSonar;
class CLumHub;
class CNonSaturationPointCalculationVariables;

// What a ping record needs from its sonar besides the image, read once per ping.
struct CSurveyPingFacts {
    double frequency = 0.0;    // acoustic frequency, Hz
    double modFrequency = 0.0; // range-line rate, Hz
    int mainGainUnits = 0;
    uint16_t txLength = 0;
    uint16_t spreadGain = 0;
    uint16_t absorbGain = 0;
    int aperture = 0;
    uint16_t beamCount = 0;    // of the table in force
    uint16_t txAngle = 0;      // ping configuration offset 30
    uint32_t pingPeriodUs = 0; // ping configuration offset 24
    uint32_t sonarAddress = 0; // network byte order
    char name[32] = {};
    bool haveTable = false; // the beam-table fields below were read under the lock
    double tableStart = 0.0, tableEnd = 0.0;
    int16_t tableMode = -1;
    std::vector<double> angles; // of the table in force; empty: none

    static CSurveyPingFacts FromSonar(CLumSonar& s);
};

class CSurveyNetwork {
public:
    static constexpr uint16_t kFormatNone = 0, kFormatRangeBearing = 1, kFormatRangeIntensityBearing = 2,
                              kFormatOwn = 3;

    // timeSync: the client's time-sync hook, read for every record sent.
    explicit CSurveyNetwork(const std::atomic<LUM_TimeSyncFn>* timeSync);
    virtual ~CSurveyNetwork();
    CSurveyNetwork(const CSurveyNetwork&) = delete;
    CSurveyNetwork& operator=(const CSurveyNetwork&) = delete;

    // Stores the settings and, while the network runs, closes the socket and opens one for them.
    // The host is resolved here, once, outside the output lock.
    void SetMode(const char* host, int port, int format, int sampleRate);
    // The network's start and stop: the socket is made from the settings then in force and
    // closed again, so a later start takes settings made while the network was stopped. The
    // socket binds the local port port - 1; when that is refused (taken, privileged) it falls back
    // to an ephemeral port and says so through the message hook.
    void OnNetworkStart();
    void OnNetworkStop();

    // A finished ping of n beams of sonar (the image, header and entries, is changed in place by
    // the saturation marking, with the sonar's gain word and spread in force).
    void OnPing(uint8_t* image, CLumSonar& sonar, int n);
    // The same with the sonar's facts already read.
    void OnPing(uint8_t* image, const CSurveyPingFacts& facts, uint16_t sonarId, int n,
                const CNonSaturationPointCalculationVariables& vars);
    // A hub serial-data packet (len bytes) and an assembled line of a hub serial port.
    void OnHubSerialPacket(CLumHub& hub, const uint8_t* packet, int len);
    void OnHubSerialLine(CLumHub& hub, int port, const uint8_t* line, int length, uint64_t timeUs);

    // The record builders, for the sender and its tests. Each fills out completely.
    static void BuildRangeRecord(std::vector<uint8_t>& out, bool intensities, const uint8_t* image, int n,
                                 const CSurveyPingFacts& f, uint32_t sampleRate, uint32_t w1, uint32_t w2);
    static void BuildPingRecord(std::vector<uint8_t>& out, const uint8_t* image, int n, const CSurveyPingFacts& f,
                                uint16_t sonarId, uint32_t pingRateMilliHz, uint32_t w1, uint32_t w2, bool syncFailed);

    // Read by tests.
    double LastPingTime() const { return m_lastPingTime; }
    unsigned RateCount() const { return m_pingRateStats.GetCount(); }
    double RateMean() const { return m_pingRateStats.GetAvg(); }
    bool SocketOpen() const { return m_socket.IsOpen(); }
    // The local port the socket is bound to; 0 without a socket.
    uint16_t LocalPort() const;
    uint16_t Format() const { return m_format; }

private:
    // Asks the client's time-sync callback for the words of a time; false when it failed.
    bool TimeWords(uint64_t timeUs, uint32_t& w1, uint32_t& w2);
    void SendBuffer(const std::vector<uint8_t>& b);
    // Resolves the stored host (with m_configMutex held, m_mutex not) and reopens the socket
    // under m_mutex; returns what the operator should be told, or an empty text.
    std::string Reopen();

    const std::atomic<LUM_TimeSyncFn>* m_timeSync;
    // Serialises SetMode, start and stop, so that a look-up never runs under m_mutex, which the
    // receive threads wait for.
    CMutex m_configMutex;
    CMutex m_mutex;
    bool m_running = false;
    std::string m_host = "localhost";
    int m_port = 1000;
    uint16_t m_format = 0;
    uint32_t m_sampleRate = 30000;
    uint32_t m_hostAddress = 0;
    bool m_hostKnown = false;
    std::vector<uint8_t> m_pingBuffer, m_serialPacketBuffer, m_serialLineBuffer;
    CUdpSocket m_socket;
    CStatBuf m_pingRateStats;
    double m_lastPingTime = -1.0;
};
