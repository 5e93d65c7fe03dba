// Record layouts clients read, and the run-length expander of ping lines against a plain decoder.
#include "sonarnet/LumImageAssembly.h"
#include "sonarnet/LumPingBuild.h"
#include "sonarnet/LumaroRecords.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The coding as written out: one step per coded byte.
int PlainExpand(const Bytes& in, Bytes& out, int beams)
{
    out.assign(size_t(beams), 0xEE);
    int k = 0;
    for (size_t i = 0; i < in.size() && k < beams; ++i) {
        const uint8_t v = in[i];
        if (v == 0) {
            if (++i >= in.size())
                break;
            for (int r = 0; r < in[i] && k < beams; ++r)
                out[size_t(k++)] = 0;
        } else {
            out[size_t(k++)] = v == 1 ? 0 : v;
        }
    }
    return k;
}

} // namespace

// The expander copies eight plain samples at a time; codes at every place in and across those
// words, runs cut by the beam count, a zero without its count at the end and coded bytes that run
// out early must all decode as the plain coding does.
TEST(LumRecords, RunLengthExpansionMatchesThePlainCodingAtEveryBoundary)
{
    struct Row {
        const char* what;
        Bytes in;
        int beams;
    } rows[] = {
        {"plain only, longer than beams", Bytes(40, 7), 33},
        {"code in each byte of a word", {9, 9, 9, 9, 9, 9, 9, 1, 9, 9, 9, 9, 9, 9, 0, 3, 9, 9, 9, 9, 9, 9, 9, 9, 9}, 40},
        {"run cut at the beam count", {5, 5, 5, 0, 200, 5}, 20},
        {"zero without its count", {5, 5, 5, 5, 5, 5, 5, 5, 5, 0}, 30},
        {"empty run", {0, 0, 6, 6}, 4},
        {"bytes run out first", {2, 3, 4}, 64},
        {"leading ones", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 8}, 16},
        {"runs either side of two words, then past the end", {9, 0, 16, 9, 0, 17, 9, 0, 255}, 60},
    };
    for (const Row& r : rows) {
        Bytes want, got(size_t(r.beams) + CLumImageAssembly::kRunSlack, 0xEE);
        const int n = PlainExpand(r.in, want, r.beams);
        EXPECT_EQ(CLumImageAssembly::ExpandRunLength(r.in.data(), int(r.in.size()), got.data(), r.beams), n) << r.what;
        EXPECT_TRUE(std::equal(got.begin(), got.begin() + n, want.begin())) << r.what;
    }
    // Coded lines of every shape the encoder makes, and streams of arbitrary bytes.
    std::mt19937 rng(1234);
    for (int trial = 0; trial < 3000; ++trial) {
        const int beams = 1 + int(rng() % 600);
        Bytes in;
        if (trial % 2) {
            Bytes samples(static_cast<size_t>(beams), 0);
            for (uint8_t& s : samples)
                s = rng() % 4 == 0 ? 0 : uint8_t(2 + rng() % 254);
            LumPingBuild::AppendRle(in, samples.data(), beams);
        } else {
            in.resize(rng() % 700);
            for (uint8_t& b : in)
                b = uint8_t(rng() % 3 == 0 ? rng() % 2 : rng());
        }
        Bytes want, got(size_t(beams) + CLumImageAssembly::kRunSlack, 0xEE);
        const int n = PlainExpand(in, want, beams);
        ASSERT_EQ(CLumImageAssembly::ExpandRunLength(in.data(), int(in.size()), got.data(), beams), n) << "trial " << trial;
        ASSERT_TRUE(std::equal(got.begin(), got.begin() + n, want.begin())) << "trial " << trial;
    }
}

// Fields by name land on the bytes clients have always read.
TEST(LumRecords, FieldsSitWhereClientsReadThem)
{
    // A zoom head carries four more bytes at 24: its beams, run-length flag and compression move.
    LumPingBuild::HeadShape h;
    h.beams = 300;
    h.rle = true;
    h.code = 3;
    h.pingId = 77;
    h.toggles = CLumPingHead::kToggleA;
    Bytes head = LumPingBuild::Head(h);
    const CLumPingHead a = CLumPingHead::Read(head.data(), false);
    EXPECT_EQ(a.beams, 300);
    EXPECT_EQ(a.pingId, 77);
    EXPECT_TRUE(a.toggleA);
    EXPECT_FALSE(a.toggleB);
    EXPECT_EQ(a.compression, 3);
    EXPECT_EQ(a.rle, 1);
    Bytes zoom(CLumPingHead::kZoomSize, 0);
    std::copy(head.begin(), head.begin() + 24, zoom.begin());
    std::copy(head.begin() + 24, head.end(), zoom.begin() + 28);
    const CLumPingHead z = CLumPingHead::Read(zoom.data(), true);
    EXPECT_EQ(z.beams, 300);
    EXPECT_EQ(z.compression, 3);
    EXPECT_EQ(z.rle, 1);

    // The extended tail keeps the tail's words and adds the counts at their offsets.
    Bytes tail = LumPingBuild::Tail(5, 77, true);
    CLumPingTailEx e;
    e.tail = CLumPingTail::Read(tail.data());
    EXPECT_TRUE(e.tail.last);
    e.gapResends = 3;
    e.tailLineResends = 4;
    e.tailResends = 5;
    e.interPacketGap = 15;
    e.rxCount = 0x01020304;
    e.lost = 9;
    Bytes ext(CLumPingTailEx::kSize, 0xAA);
    e.Write(ext.data());
    EXPECT_EQ(ext[0], 0x61);
    EXPECT_EQ(LumBytes::U16(ext.data(), 2), 5);
    EXPECT_EQ(ext[8], 77);
    EXPECT_EQ(ext[9], 0); // reserved
    EXPECT_EQ(LumBytes::U16(ext.data(), 12), 3);
    EXPECT_EQ(LumBytes::U16(ext.data(), 18), 15);
    EXPECT_EQ(LumBytes::U32(ext.data(), 20), 0x01020304u);
    EXPECT_EQ(LumBytes::U32(ext.data(), 28), 9u);
    const CLumPingTailEx back = CLumPingTailEx::Read(ext.data());
    EXPECT_EQ(back.tailResends, 5);
    EXPECT_EQ(back.tail.pingId, 77);

    // Status: readiness under the format's mask, and both VDSL rates.
    Bytes st(CLumStatusPacket::kSize, 0);
    st[0] = '@';
    st[CLumStatusPacket::kFormat] = 2;
    LumBytes::Put32(st.data(), 68, 0x005); // ready under format 2's eight bits, not under nine
    st[96] = 10, st[97] = 20, st[98] = 3, st[99] = 4;
    st[106] = 1, st[107] = 1, st[108] = 1, st[109] = 1;
    CLumStatusPacket s = CLumStatusPacket::Read(st.data());
    EXPECT_TRUE(s.Ready());
    EXPECT_DOUBLE_EQ(s.RateA(), (3 * 4 + 10 * 20) * 67500.0 / 1000000.0);
    EXPECT_DOUBLE_EQ(s.RateB(), 2 * 67500.0 / 1000000.0);
    st[CLumStatusPacket::kFormat] = 0;
    EXPECT_FALSE(CLumStatusPacket::Read(st.data()).Ready());
}
