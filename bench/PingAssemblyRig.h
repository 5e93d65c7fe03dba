// The in-process ping assembly of the sonar network library, shared by the benchmarks that time it: one recorded line ping and a never-started network that takes it.
#pragma once

#include "sonarnet/LumPingBuild.h"
#include "sonarnet/LumSonar.h"
#include "sonarnet/LumaroNetwork.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace PingAssembly {

namespace PB = LumPingBuild;
constexpr uint32_t kFrom = Sys::MakeIPv4(127, 0, 0, 2);
constexpr uint16_t kId = 5;

// One ping as a head sends it: head, lines, final tail.
inline std::vector<PB::Bytes> Recording(int beams, int lines, bool eight, bool rle)
{
    std::vector<PB::Bytes> out;
    PB::HeadShape h;
    h.beams = uint16_t(beams);
    h.end = uint16_t(lines);
    h.eight = eight;
    h.rle = rle;
    out.push_back(PB::Head(h));
    std::vector<uint16_t> s(static_cast<size_t>(beams));
    for (int n = 0; n < lines; ++n) {
        // Sonar-like lines: quiet stretches of zeros between returns.
        for (int b = 0; b < beams; ++b)
            s[size_t(b)] = uint16_t(((b * 7 + n * 3) % 97 < 20) ? 0 : eight ? (b + n) & 0xFF : (b * 131 + n) & 0xFFFF);
        out.push_back(PB::Line(kId, 0, uint16_t(n), s.data(), beams, eight, rle));
    }
    out.push_back(PB::Tail(kId, 0, true));
    return out;
}

// A network that is never started (requests it would send go nowhere) with one head whose link is
// up, handing what it assembles to handler.
struct Rig {
    CLumaroNetwork net;
    explicit Rig(LUM_HandlerFn handler)
    {
        net.handler = handler;
        CLumSonar* s = net.FindOrCreateSonar(kId);
        s->operatingState = LumRec::kLinkUp;
        s->image.tailWait = false;
        PB::Bytes status(CLumStatusPacket::kSize, 0);
        CLumNetMsg{uint8_t(LumRecordType::Status), 0, kId}.Write(status.data());
        net.HandleSonarDatagram(status.data(), int(status.size()), kFrom);
    }
};

// A recording as the receive thread hands datagrams on: step at a time under one hold of the list
// lock (kReceiveBurst at full rate, 1 for one at a time).
class Feed {
public:
    explicit Feed(std::vector<PB::Bytes> rec) : m_rec(std::move(rec))
    {
        for (const auto& d : m_rec) {
            m_bytes += d.size();
            m_all.push_back({d.data(), int(d.size()), kFrom});
        }
    }
    void Into(CLumaroNetwork& net, int step)
    {
        for (size_t i = 0; i < m_all.size(); i += size_t(step))
            net.HandleSonarDatagrams(&m_all[i], int(std::min(m_all.size() - i, size_t(step))));
    }
    size_t Bytes() const { return m_bytes; }

private:
    std::vector<PB::Bytes> m_rec; // the datagrams point into it
    std::vector<CLumaroNetwork::CDatagram> m_all;
    size_t m_bytes = 0;
};

} // namespace PingAssembly
