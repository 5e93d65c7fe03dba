// Test helpers of the hub comms: a hub network that records every call the hub side makes, and hub packets built field by field.
#pragma once

#include "comms/hub/HubLink.h"
#include "sonarnet/LumBytes.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace HubTest {

using Bytes = std::vector<uint8_t>;

// One port configuration as the hub would receive it.
struct Config {
    // Same order as ConfigPort's arguments after the hub id, which goes to configHubs instead.
    int port, baud, dataBits, parity, stopBits, mode;
    bool operator==(const Config&) const = default;
};

// Each recorded call is copied into its list under mx, so a test can read through Copy while
// another thread is still sending.
class Recorder : public CLumHubNet {
public:
    void SetHandlerFunction(HandlerFn fn) override { handler = fn; }
    void SetTimeSyncFunction(TimeSyncFn fn) override { timeSync = fn; }
    void SendHubStayAlive(uint16_t id) override { Add(stayAlives, id); }
    void ConfigPort(uint16_t id, int port, int baud, int data, int parity, int stop, int mode) override
    {
        // The config and its hub id share an index but are added under separate locks, so a copy
        // taken in between can hold one config more than ids.
        Add(configs, Config{port, baud, data, parity, stop, mode});
        Add(configHubs, id);
    }
    void SendSerialCommand(uint16_t, int port, uint16_t length, const char* data) override
    {
        // Built from pointer and length, so zero bytes in the data are kept and no terminator is
        // needed.
        Add(sends, std::make_pair(port, std::string(data, length)));
    }
    void RequestRetry(uint16_t id, int kind, uint16_t sequence) override
    {
        Add(retries, std::vector<int>{id, kind, sequence});
    }
    void SetSurveyNetworkEnable(uint16_t, uint16_t mode) override { Add(survey, int(mode)); }
    void UseAltDeviceIPAddress(uint16_t, const uint8_t a[4], const uint8_t m[4]) override
    {
        Add(alt, std::vector<int>{a[0], a[1], a[2], a[3], m[0], m[1], m[2], m[3]});
    }
    void TxToAltIPAddress(uint16_t, int use) override { Add(txToAlt, use); }
    void DeleteDeviceID(uint16_t id) override { Add(deleted, id); }

    void Clear()
    {
        std::lock_guard<std::mutex> l(mx);
        configs.clear();
        configHubs.clear();
        stayAlives.clear();
        sends.clear();
        retries.clear();
        survey.clear();
        alt.clear();
        txToAlt.clear();
        deleted.clear();
    }
    // Pass one of this object's lists. The result is made before the lock is released. Don't call
    // it while holding mx, which is not recursive.
    template <class T> std::vector<T> Copy(const std::vector<T>& v)
    {
        std::lock_guard<std::mutex> l(mx);
        return v;
    }

    HandlerFn handler = nullptr;
    TimeSyncFn timeSync = nullptr;
    std::mutex mx;
    std::vector<Config> configs;
    std::vector<uint16_t> configHubs;
    std::vector<uint16_t> stayAlives;
    std::vector<std::pair<int, std::string>> sends;
    std::vector<std::vector<int>> retries;
    std::vector<int> survey;
    std::vector<std::vector<int>> alt;
    std::vector<int> txToAlt;
    std::vector<uint16_t> deleted;

private:
    // The value arrives as the recorder's own copy, so the caller's buffers may be reused once the
    // call returns.
    template <class V, class T> void Add(V& v, T x)
    {
        std::lock_guard<std::mutex> l(mx);
        v.push_back(std::move(x));
    }
};

// A hub status packet of 78 bytes: address and mask first octet in the top byte.
struct Status {
    uint16_t id = 100;
    uint16_t firmware = 0x0102;
    uint32_t fixedIp = 0xC0A80264; // 192.168.2.100
    uint32_t ip = 0x7F000002;
    uint16_t supply = 4812;
    uint16_t psuCount = 600;
    uint16_t internalWord = 0x8064;
    uint64_t timeUs = 5000000;
    uint32_t mask = 0xFFFFFF00u;
    uint16_t links[3] = {0x900, 0x800, 0xB00};
    // The last word, 0x0064, is 100 like the default id, but it doesn't follow when a test changes
    // id.
    uint16_t mac[3] = {0x0200, 0x0300, 0x0064};

    Bytes Packet() const
    {
        // Bytes that no field below covers stay zero.
        Bytes p(78, 0);
        p[0] = 0xA0;
        p[1] = 2;
        LumBytes::Put16(p.data(), 2, id);
        LumBytes::Put16(p.data(), 8, firmware);
        // The id stands twice, at offsets 2 and 10, and both come from the same field.
        LumBytes::Put16(p.data(), 10, id);
        LumBytes::Put32(p.data(), 12, fixedIp);
        LumBytes::Put32(p.data(), 16, ip);
        LumBytes::Put16(p.data(), 26, supply);
        LumBytes::Put16(p.data(), 32, psuCount);
        LumBytes::Put16(p.data(), 36, internalWord);
        LumBytes::Put64(p.data(), 38, timeUs);
        LumBytes::Put32(p.data(), 48, mask);
        // Links land at 62, 64 and 66, the address words at 72, 74 and 76, so the last one ends
        // exactly at the packet's 78 bytes.
        for (int i = 0; i < 3; ++i) {
            LumBytes::Put16(p.data(), 62 + 2 * i, links[i]);
            LumBytes::Put16(p.data(), 72 + 2 * i, mac[i]);
        }
        return p;
    }
};

// Serial data of a hub: (port code, byte) records stamped from t0 on, 1 ms apart; count overrides
// the record count written in the packet.
inline Bytes Data(uint16_t id, const std::vector<std::pair<uint8_t, uint8_t>>& records, uint64_t t0, int count = -1)
{
    // A 16-byte header, then 8 bytes a record: three records make 40 bytes.
    Bytes p(16 + 8 * records.size(), 0);
    p[0] = 0xA1;
    p[1] = 2;
    LumBytes::Put16(p.data(), 2, id);
    // Any negative count means the real number of records. Another value, zero included, changes
    // just this field and not the packet's length, which lets a test make the two disagree.
    LumBytes::Put16(p.data(), 10, uint16_t(count < 0 ? int(records.size()) : count));
    for (size_t i = 0; i < records.size(); ++i) {
        uint8_t* e = p.data() + 16 + 8 * i;
        e[0] = records[i].first;
        e[1] = records[i].second;
        // Stamps are in microseconds, so 1000 is the 1 ms step.
        const uint64_t t = t0 + 1000 * i;
        LumBytes::Put32(e, 2, uint32_t(t));
        // The stamp takes 48 bits, the low 32 at offset 2 and the next 16 here: 0x100000005 is
        // stored as 5 and 1. Higher bits are dropped.
        LumBytes::Put16(e, 6, uint16_t(t >> 32));
    }
    return p;
}

// Makes one record per character, all on the same port: "GP" from t0 = 5000 is stamped 5000 and
// 6000. Empty text gives a bare header with count 0.
inline Bytes Text(uint16_t id, uint8_t port, const std::string& text, uint64_t t0)
{
    std::vector<std::pair<uint8_t, uint8_t>> r;
    for (char c : text)
        r.emplace_back(port, uint8_t(c));
    return Data(id, r, t0);
}

inline Bytes Ack(uint16_t id, uint16_t sequence, uint16_t result)
{
    // Byte 1 stays zero here, whereas status and data packets write 2 there.
    Bytes p(14, 0);
    p[0] = 0xA2;
    LumBytes::Put16(p.data(), 2, id);
    LumBytes::Put16(p.data(), 10, sequence);
    LumBytes::Put16(p.data(), 12, result);
    return p;
}

// The packet through the library's callback as the library hands it: status and acknowledgement
// without a length.
inline void Deliver(int code, Bytes p)
{
    // Calls the link's handler directly, not the one a Recorder stored. The packet is this
    // function's own copy, so its bytes last only until the call returns.
    CLumHubLink::HubHandler(code, code == CLumHubLink::kHubData ? int(p.size()) : -1, p.data());
}

} // namespace HubTest
