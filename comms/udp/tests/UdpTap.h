// Test helpers of the UDP controller: a window keeping the ping broadcasts it receives on any thread, and framed packets built by hand.
#pragma once

#include "comms/udp/FramedSerialPacket.h"
#include "core/base/OruMsg.h"
#include "core/controls/OruWnd.h"
#include "data/SnsrInf.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace UdpTest {

// One ping broadcast as received.
struct Ping {
    int id = 0;
    int value = 0; // the integer payload (trigger, ping mode)
    uint8_t stallOn = 0, stall = 0, checksum = 0;
    std::thread::id thread;
};

class PingTap : public COruWnd {
public:
    PingTap() { s_infoRx.AddTail(this); }
    ~PingTap() override { Unlink(); }

    void OnInfoMsg(int id, void* p) override
    {
        if (id != ORUMSG_STALL_PING && id != ORUMSG_TRIGGER_PING && id != ORUMSG_PING_ON_DEMAND)
            return;
        Ping ping;
        ping.id = id;
        ping.thread = std::this_thread::get_id();
        if (id == ORUMSG_STALL_PING) {
            const auto* rec = static_cast<const CSnsStreamStallPing*>(p);
            ping.stallOn = rec->stallOn;
            ping.stall = rec->stall;
            ping.checksum = rec->checksum;
        } else {
            ping.value = PayloadInt(p);
        }
        std::lock_guard<std::mutex> l(m_mx);
        m_pings.push_back(ping);
        m_cv.notify_all();
    }

    std::vector<Ping> Of(int id) const
    {
        std::lock_guard<std::mutex> l(m_mx);
        std::vector<Ping> out;
        for (const Ping& p : m_pings)
            if (p.id == id)
                out.push_back(p);
        return out;
    }
    // Waits (up to 5 s, for a loaded machine) until n broadcasts of id have arrived.
    bool WaitFor(int id, size_t n) const
    {
        std::unique_lock<std::mutex> l(m_mx);
        return m_cv.wait_for(l, std::chrono::seconds(5), [&] {
            size_t k = 0;
            for (const Ping& p : m_pings)
                k += p.id == id;
            return k >= n;
        });
    }
    void Clear()
    {
        std::lock_guard<std::mutex> l(m_mx);
        m_pings.clear();
    }

private:
    mutable std::mutex m_mx;
    mutable std::condition_variable m_cv;
    std::vector<Ping> m_pings;
};

// A framed packet as a remote controller sends it: first byte 0 unless asked otherwise, the
// length field counting the text's NUL.
inline std::vector<uint8_t> Framed(const std::string& text, uint8_t first = SFramedHeader::kFirstSent)
{
    std::vector<uint8_t> p(SFramedHeader::kSize + text.size() + 1, 0);
    SFramedHeader h;
    h.first = first;
    h.length = uint16_t(text.size() + 1 + SFramedHeader::kLengthBase);
    h.kind = SFramedHeader::kKindText;
    h.Write(p.data());
    std::memcpy(p.data() + SFramedHeader::kSize, text.data(), text.size());
    return p;
}

} // namespace UdpTest
