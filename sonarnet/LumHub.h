// CLumHub: a hub that powers heads and carries eight serial ports; CHubSerialPort, the line assembly of one port.
#pragma once

#include "sonarnet/LumCodes.h"
#include "sonarnet/LumDevice.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

// Assembles the bytes of one hub serial port into CR LF terminated lines.
class CHubSerialPort {
public:
    static constexpr int kLineSize = 1024;

    CHubSerialPort();
    virtual ~CHubSerialPort();
    CHubSerialPort(const CHubSerialPort&) = delete;
    CHubSerialPort& operator=(const CHubSerialPort&) = delete;

    // Takes one byte received at time; true when it completes a line (Line(), Length()), which
    // the caller hands on and then clears with Restart().
    bool Add(uint8_t byte, uint64_t time);
    void Restart() { m_pos = 0; }
    const uint8_t* Line() const { return m_line.data(); }
    int Length() const { return int(m_pos); }
    uint64_t LineTime() const { return m_time; }

private:
    std::vector<uint8_t> m_line;
    uint32_t m_pos = 0;
    uint8_t m_lineSeen = 0;
    uint64_t m_time = 0;
};

class CLumHub : public CLumDevice {
public:
    static constexpr int kPorts = 8;
    static constexpr int kPortConfigSize = LumRec::HubPortConfig::kSize;
    static constexpr int kSerialHeaderSize = LumRec::HubSerialSend::kData;
    static constexpr int kMaxSerialData = 1022;
    // Result of a serial send refused for its length, from the library's table of codes.
    static constexpr int kSerialTooLong = LumCodes::kHubSerialTooLong;
    // Hub records: status, serial data, serial acknowledgement, serial status.
    static constexpr uint8_t kStatus = uint8_t(LumRecordType::HubStatus);
    static constexpr uint8_t kSerialData = uint8_t(LumRecordType::HubSerialData);
    static constexpr uint8_t kSerialAck = uint8_t(LumRecordType::HubSerialAck);
    static constexpr uint8_t kSerialStatus = uint8_t(LumRecordType::HubSerialStatus);
    static constexpr uint8_t kPortConfig = 0xB0;
    static constexpr uint8_t kSerialSend = 0xB1;

    // How long a serial send waits for its acknowledgement, and how often it sends.
    struct SendTiming {
        uint32_t ackWaitMs = 20;
        int attempts = 50;
    };

    CLumHub(ILumNetHost* net, uint16_t id);
    ~CLumHub() override;

    void GetDeviceName(char* buffer, int length) override;
    void Send(uint8_t* packet, int length, int flag) override;
    void Notify(int code, int length, void* packet) override;
    // One datagram of len bytes from the hub port addressed to this hub (or any, for id 1).
    void Dispatch(const uint8_t* buf, int len);

    // Head type 128 (hub) or 129 (VANT hub); 129 turns the network's VANT mode on.
    void SetHubType(int type);
    // Stores a port's configuration and byte time and sends it; ports above 7 change nothing.
    void ConfigPort(int port, int baudIndex, int dataBitsCode, int parityCode, int stopBitsCode, int mode);
    double ByteTime(int port) const
    {
        if (port < 0 || port >= kPorts)
            return 0.0;
        CMutexLock l(m_portMutex);
        return m_byteTime[port];
    }
    const uint8_t* PortConfig(int port) const { return m_portConfig[port]; }
    // Sends serial data and waits for the hub's acknowledgement of this very send. 1 when the
    // hub accepted it, 0 when it refused it or never answered, kSerialTooLong for over-long data.
    int SendSerial(int port, uint16_t length, const char* data);
    int SendSerial(int port, uint16_t length, const char* data, const SendTiming& timing);
    // The offline-configuration check and the eight port configurations, twice.
    void ResendConfiguration();
    // Marks the hub deleted and ends a serial send that waits for its acknowledgement.
    void Abandon();

    // Survey-network output (mode 1: whole serial data packets; mode 2: lines) goes here: the
    // network points them at its survey sender when it makes the hub.
    std::function<void(CLumHub*, const uint8_t*, int)> surveyPacket;
    std::function<void(CLumHub*, int port, const uint8_t* line, int length, uint64_t time)> surveyLine;

private:
    void OnStatus(const uint8_t* buf, int len);
    void OnSerialData(const uint8_t* buf, int len);
    void OnAck(const uint8_t* buf, int len);
    void Line(int port, const uint8_t* line, int length, uint64_t time);

    // The client configures ports while the receive thread resends them after a link comes back.
    mutable CMutex m_portMutex;
    uint8_t m_portConfig[kPorts][kPortConfigSize];
    double m_byteTime[kPorts] = {};
    std::vector<uint8_t> m_serialSend;
    CEvent m_ackEvent{true, false};
    // The sequence number the current send waits for (-1: none) and the result its
    // acknowledgement carried.
    std::atomic<int32_t> m_waitSeq{-1};
    std::atomic<int32_t> m_ackResult{0};
    CLumGuard m_dataGuard;
    CHubSerialPort m_ports[kPorts];
    CLumGuard m_ackGuard, m_statusGuard, m_guardUnknown;
};
