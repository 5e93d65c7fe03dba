// The receive path allocates nothing per datagram once a ping shape has been seen: line pings, digitised pings, tails and adaption.
#include "sonarnet/LumPingBuild.h"
#include "sonarnet/LumSonar.h"
#include "sonarnet/LumaroNetwork.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<bool> g_counting{false};
std::atomic<long> g_allocs{0};
} // namespace

// Every allocation of this test program passes here (malloc underneath, so free is its match).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n)
{
    if (g_counting)
        ++g_allocs;
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void* operator new[](std::size_t n)
{
    return operator new(n);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace {
namespace PB = LumPingBuild;
constexpr uint32_t kFrom = Sys::MakeIPv4(127, 0, 0, 2);
volatile int g_sink;
void Handler(int code, int length, void*)
{
    g_sink = code + length;
}
} // namespace

TEST(LumAlloc, SteadyStatePingsAllocateNothing)
{
    CLumaroNetwork net; // not started: nothing leaves
    net.handler = &Handler;
    CLumSonar* s = net.FindOrCreateSonar(5);
    s->altAddress = kFrom;
    s->txToAlt = true;
    s->image.tailWait = false;
    PB::Bytes status(CLumStatusPacket::kSize, 0);
    CLumNetMsg{uint8_t(LumRecordType::Status), 0, 5}.Write(status.data());
    net.HandleSonarDatagram(status.data(), int(status.size()), kFrom);

    // Recorded pings: RLE lines with a gap and a resend, and a buffered digitised ping.
    std::vector<std::vector<PB::Bytes>> pings;
    std::vector<uint16_t> samples(256, 7);
    // Slots of the ring take their buffers on first use: a whole ring of pings first, then as many again.
    constexpr int kPings = 16;
    for (int p = 0; p < kPings; ++p) {
        std::vector<PB::Bytes> rec;
        PB::HeadShape h;
        h.pingId = uint8_t(p);
        h.end = 300;
        h.rle = true;
        h.code = 1;
        rec.push_back(PB::Head(h));
        for (uint16_t n = 0; n < 150; ++n)
            if (n != 40)
                rec.push_back(PB::Line(5, h.pingId, n, samples.data(), 256, true, true));
        rec.push_back(PB::Line(5, h.pingId, 40, samples.data(), 256, true, true, true));
        rec.push_back(PB::Tail(5, h.pingId, true));
        PB::ImageShape is;
        is.ping = uint32_t(p + 1);
        rec.push_back(PB::P(is));
        rec.push_back(PB::R(is));
        pings.push_back(rec);
    }
    auto feed = [&](const std::vector<PB::Bytes>& rec) {
        for (const PB::Bytes& d : rec)
            net.HandleSonarDatagram(d.data(), int(d.size()), kFrom);
    };
    for (int p = 0; p < kPings / 2; ++p)
        feed(pings[size_t(p)]);
    g_allocs = 0;
    g_counting = true;
    for (int p = kPings / 2; p < kPings; ++p)
        feed(pings[size_t(p)]);
    g_counting = false;
    EXPECT_EQ(g_allocs, 0);
    EXPECT_EQ(s->image.imagesDelivered, uint32_t(kPings));
    EXPECT_EQ(s->image.linesDelivered, uint32_t(kPings) * 150 * 2);
}
