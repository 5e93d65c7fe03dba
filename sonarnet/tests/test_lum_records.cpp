// Record layouts clients read, and the run-length expander of ping lines against a plain decoder.
#include "sonarnet/LumImageAssembly.h"
#include "sonarnet/LumPingBuild.h"
#include "sonarnet/LumaroRecords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <random>
#include <string>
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

namespace {

// A line of n plain samples with the given bytes written from position at on.
Bytes PlainWith(int n, int at, std::initializer_list<uint8_t> bytes)
{
    Bytes in(size_t(n), 7);
    in.resize(std::max(in.size(), size_t(at) + bytes.size()), 7);
    std::copy(bytes.begin(), bytes.end(), in.begin() + at);
    return in;
}

// Expands in exactly as long as it is (so a read past its end is a fault the sanitizer sees) into
// beams + kRunSlack bytes, and compares with the plain coding.
void ExpectLikePlain(const Bytes& in, int beams, const std::string& what)
{
    Bytes want, got(size_t(beams) + CLumImageAssembly::kRunSlack, 0xEE);
    const int n = PlainExpand(in, want, beams);
    ASSERT_EQ(CLumImageAssembly::ExpandRunLength(in.data(), int(in.size()), got.data(), beams), n) << what;
    ASSERT_TRUE(std::equal(got.begin(), got.begin() + n, want.begin())) << what;
}

} // namespace

// The expander finds the codes 64 bytes at a time, tells count bytes from codes by the zeros
// before them, and copies spans and fills runs in whole 16- and 32-byte stores; codes at every
// place in and across those blocks, count bytes of 0 and 1 in chains of zeros, runs cut by the
// beam count, a zero without its count at the end and coded bytes that run out early must all
// decode as the plain coding does.
TEST(LumRecords, RunLengthExpansionMatchesThePlainCodingAtEveryBoundary)
{
    struct Row {
        std::string what;
        Bytes in;
        int beams;
    };
    std::vector<Row> rows = {
        {"plain only, longer than beams", Bytes(40, 7), 33},
        {"code in each byte of a word",
         {9, 9, 9, 9, 9, 9, 9, 1, 9, 9, 9, 9, 9, 9, 0, 3, 9, 9, 9, 9, 9, 9, 9, 9, 9},
         40},
        {"run cut at the beam count", {5, 5, 5, 0, 200, 5}, 20},
        {"zero without its count", {5, 5, 5, 5, 5, 5, 5, 5, 5, 0}, 30},
        {"empty run", {0, 0, 6, 6}, 4},
        {"bytes run out first", {2, 3, 4}, 64},
        {"leading ones", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 8}, 16},
        {"runs either side of two words, then past the end", {9, 0, 16, 9, 0, 17, 9, 0, 255}, 60},
        {"counts of 0 and 1 in a chain of codes", {0, 1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 5, 0, 2}, 20},
        {"a zero as a count, then a zero without its count", {4, 0, 0, 0}, 10},
        {"a one as a count, then a zero without its count", {4, 0, 1, 0}, 10},
        {"maximal runs up to the beam count", {0, 255, 0, 255, 0, 255, 0, 255, 9}, 1000},
        {"maximal runs past the beam count", {0, 255, 0, 255, 0, 255, 0, 255, 9}, 700},
        {"a long plain span between long runs", PlainWith(300, 100, {0, 40}), 400},
        // Far from the end of the input: a long span, then a long run, cut by the beam count.
        {"a long run past the beam count mid-line", PlainWith(200, 40, {0, 200}), 100},
        {"a long span past the beam count mid-line", PlainWith(200, 90, {0, 5}), 100},
        {"a long span up to just short of the beam count", PlainWith(200, 70, {0, 30, 1, 1}), 86},
        {"a whole datagram of plain samples", Bytes(2032, 200), 2032},
        {"longer than any datagram", PlainWith(3000, 2990, {0, 9, 1}), 3100},
    };
    // Around the 64-byte blocks: a zero code as the last byte of a block with its count the first
    // of the next; a chain of zeros across the boundary (its parity decides which are counts); a
    // zero without its count as the last byte of a whole block; each cut one byte short too.
    for (int at : {15, 16, 31, 32, 62, 63, 64, 126, 127, 191}) {
        const std::string where = " at " + std::to_string(at);
        rows.push_back({"zero and count across a block" + where, PlainWith(at + 40, at, {0, 3}), 250});
        rows.push_back({"chain of five zeros" + where, PlainWith(at + 40, at, {0, 0, 0, 0, 0, 6}), 250});
        rows.push_back({"chain of zeros and ones" + where, PlainWith(at + 40, at, {0, 1, 1, 0, 0, 0, 1}), 250});
        Bytes cut = PlainWith(at + 1, at, {0});
        rows.push_back({"zero without its count" + where, cut, 250});
        cut.insert(cut.end() - 1, 0);
        rows.push_back({"zero count and a zero without its count" + where, cut, 250});
        rows.push_back({"beam count inside the last span" + where, PlainWith(at + 40, at, {0, 5}), at + 9});
    }
    for (const Row& r : rows)
        ExpectLikePlain(r.in, r.beams, r.what);

    // Coded lines of every shape the encoder makes, up to a whole datagram, and streams of
    // arbitrary bytes, some made mostly of 0 and 1 so that count bytes and codes chain.
    std::mt19937 rng(1234);
    for (int trial = 0; trial < 4000; ++trial) {
        const int beams = 1 + int(rng() % (trial % 4 == 3 ? 2100 : 600));
        Bytes in;
        if (trial % 2) {
            // Quiet stretches and returns of random lengths, as a sonar line has.
            Bytes samples(static_cast<size_t>(beams), 0);
            for (size_t b = 0; b < samples.size();) {
                const size_t quiet = rng() % (trial % 3 == 0 ? 300 : 6), loud = 1 + rng() % 40;
                for (size_t j = 0; j < quiet && b < samples.size(); ++j)
                    samples[b++] = 0;
                for (size_t j = 0; j < loud && b < samples.size(); ++j)
                    samples[b++] = uint8_t(1 + rng() % 255);
            }
            LumPingBuild::AppendRle(in, samples.data(), beams);
            if (trial % 5 == 0 && !in.empty())
                in.resize(rng() % in.size());
        } else {
            in.resize(rng() % (trial % 4 == 2 ? 2100 : 700));
            const bool codes = trial % 8 == 0;
            for (uint8_t& b : in)
                b = uint8_t(codes ? (rng() % 5 ? rng() % 2 : rng()) : rng() % 3 == 0 ? rng() % 2 : rng());
        }
        ExpectLikePlain(in, beams, "trial " + std::to_string(trial));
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
    const CLumPingHead a = CLumPingHead::Read(head.data());
    EXPECT_EQ(a.beams, 300);
    EXPECT_EQ(a.pingId, 77);
    EXPECT_TRUE(a.toggleA);
    EXPECT_FALSE(a.toggleB);
    EXPECT_EQ(a.compression, 3);
    EXPECT_EQ(a.rle, 1);
    Bytes zoom(CLumZoomPingHead::kSize, 0);
    std::copy(head.begin(), head.begin() + 24, zoom.begin());
    std::copy(head.begin() + 24, head.end(), zoom.begin() + 28);
    LumBytes::Put16(zoom.data(), CLumZoomPingHead::kFirstBeam, 40);
    LumBytes::Put16(zoom.data(), CLumZoomPingHead::kLastBeam, 90);
    LumBytes::Put16(zoom.data(), CLumZoomPingHead::kStartAngle, uint16_t(-640));
    LumBytes::Put16(zoom.data(), CLumZoomPingHead::kEndAngle, 1280);
    LumBytes::Put16(zoom.data(), CLumZoomPingHead::kScale, 3276);
    zoom[CLumZoomPingHead::kZoomIndexByte] |= 5;
    const CLumZoomPingHead z = CLumZoomPingHead::Read(zoom.data());
    EXPECT_EQ(z.ping.beams, 300);
    EXPECT_EQ(z.ping.compression, 3);
    EXPECT_EQ(z.ping.rle, 1);
    EXPECT_EQ(z.ping.pingId, 77);
    EXPECT_TRUE(z.ping.toggleA);
    EXPECT_EQ(z.zoomIndex, 5);
    EXPECT_EQ(z.firstBeam, 40);
    EXPECT_EQ(z.lastBeam, 90);
    EXPECT_DOUBLE_EQ(z.StartAngleDeg(), -10.0);
    EXPECT_DOUBLE_EQ(z.EndAngleDeg(), 20.0);
    EXPECT_DOUBLE_EQ(z.Scale(), 2.0);
    // What the zoom head's writer puts down reads back the same, and its ping-head form is the
    // ping head the zoom head was made from (through its fields: the reserved bytes take the angle).
    Bytes again(CLumZoomPingHead::kSize, 0xEE);
    z.Write(again.data());
    EXPECT_EQ(again, zoom);
    Bytes form(CLumPingHead::kSize, 0);
    CLumZoomPingHead::ToPingHead(zoom.data(), form.data());
    EXPECT_EQ(CLumPingHead::Read(form.data()).beams, 300);
    EXPECT_EQ(Bytes(form.begin() + 24, form.begin() + 46), Bytes(head.begin() + 24, head.begin() + 46));

    // The extended tail keeps the tail's words and adds the counts at their offsets.
    Bytes tail = LumPingBuild::Tail(5, 77, true);
    const int carried[] = {4, 5, 6, 7, 10, 11}; // the bytes the library carries unread
    for (int at : carried)
        tail[size_t(at)] = uint8_t(0x10 + at);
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
    for (int at : carried)
        EXPECT_EQ(ext[size_t(at)], 0x10 + at) << "carried byte " << at;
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

// Each field a head's records carry is held to what a head can send as the record is read: sizes no
// head sends refuse the head whole, a value that only describes the ping is read as none.
TEST(LumRecords, HeadFieldsNoHeadSendsAreRefusedOrHeld)
{
    using H = CLumPingHead;
    struct Case {
        const char* what;
        void (*spoil)(Bytes& head); // on a 48-byte ping head of 256 8-bit beams, lines 0 to 100
        bool fits;
    };
    const Case cases[] = {
        {"a head as it comes", [](Bytes&) {}, true},
        {"no beams", [](Bytes& p) { LumBytes::Put16(p.data(), H::kBeams, 0); }, false},
        {"the most 8-bit beams a line holds", [](Bytes& p) { LumBytes::Put16(p.data(), H::kBeams, H::kMostBeams8); },
         true},
        {"one more", [](Bytes& p) { LumBytes::Put16(p.data(), H::kBeams, H::kMostBeams8 + 1); }, false},
        {"as many 16-bit beams",
         [](Bytes& p) {
             LumBytes::Put16(p.data(), H::kDataFlags, 0);
             LumBytes::Put16(p.data(), H::kBeams, H::kMostBeams8);
         },
         false},
        {"ends before it starts", [](Bytes& p) { LumBytes::Put16(p.data(), H::kFirstLine, 101); }, false},
        {"ends at the largest end range", [](Bytes& p) { LumBytes::Put16(p.data(), H::kEndLine, H::kMostLine); }, true},
        {"ends past it, with no lines",
         [](Bytes& p) {
             LumBytes::Put16(p.data(), H::kFirstLine, 65535);
             LumBytes::Put16(p.data(), H::kEndLine, 65535);
         },
         false},
        {"more elements than an array has",
         [](Bytes& p) { LumBytes::Put16(p.data(), H::kElements, H::kMostElements + 1); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes head = LumPingBuild::Head({});
        c.spoil(head);
        EXPECT_EQ(H::Read(head.data()).Fits(), c.fits);
    }

    // Sound speeds (0.1 m/s) outside water's read as none reported; the measured flag stays.
    const struct {
        uint16_t word, read;
    } speeds[] = {
        {15000, 15000},
        {H::kLeastSoundSpeed, H::kLeastSoundSpeed},
        {H::kMostSoundSpeed, H::kMostSoundSpeed},
        {1, 0},
        {H::kLeastSoundSpeed - 1, 0},
        {H::kMostSoundSpeed + 1, 0},
        {0x7FFF, 0},
        {0x8001, 0x8000},
        {0x8000 | 15000, 0x8000 | 15000},
    };
    for (const auto& s : speeds) {
        SCOPED_TRACE(s.word);
        Bytes head = LumPingBuild::Head({});
        LumBytes::Put16(head.data(), H::kPingSoundSpeed, s.word);
        LumBytes::Put16(head.data(), H::kSoundSpeed, s.word);
        const H h = H::Read(head.data());
        EXPECT_EQ(h.pingSoundSpeed, s.read);
        EXPECT_EQ(h.soundSpeed, s.read & H::kSoundSpeedBits);
        Bytes profile(CLumDMGData::kHeaderSize, 0);
        LumBytes::Put16(profile.data(), CLumDMGData::kSpeedOfSound, s.word);
        EXPECT_EQ(CLumDMGData::ReadHeader(profile.data()).speedOfSound, s.read);
    }

    // A compression byte: up to 16 range lines into one, read alike by the library's code and the
    // sequencer's exponent; a byte naming more is none for both.
    const struct {
        uint8_t byte, code, exponent;
    } compressions[] = {{0, 0, 0}, {3, 3, 3}, {4, 4, 4}, {0x13, 3, 3}, {5, 0, 0}, {9, 0, 0}, {0x0F, 0, 0}};
    for (const auto& c : compressions) {
        SCOPED_TRACE(int(c.byte));
        Bytes head = LumPingBuild::Head({});
        head[H::kCompression] = c.byte;
        const H h = H::Read(head.data());
        EXPECT_EQ(h.compression, c.code);
        EXPECT_EQ(h.compressionExponent, c.exponent);
        Bytes profile(CLumDMGData::kHeaderSize, 0);
        profile[CLumDMGData::kCompression] = c.byte;
        EXPECT_EQ(CLumDMGData::ReadHeader(profile.data()).compression & H::kCompressionExponentBits, c.exponent);
    }

    // A profile's lines end at the largest end range.
    Bytes profile(CLumDMGData::kHeaderSize, 0);
    LumBytes::Put16(profile.data(), CLumDMGData::kStartRange, 65535);
    LumBytes::Put16(profile.data(), CLumDMGData::kEndRange, 30000);
    EXPECT_EQ(CLumDMGData::ReadHeader(profile.data()).firstLine, H::kMostLine);
    EXPECT_EQ(CLumDMGData::ReadHeader(profile.data()).lastLine, H::kMostLine);

    // A zoom head's window lies within the beams a line holds, first to last.
    const struct {
        uint16_t first, last;
        bool fits;
    } windows[] = {
        {40, 90, true},   {90, 90, true}, {91, 90, false}, {0, H::kMostBeams8 - 1, true}, {0, H::kMostBeams8, false},
        {0, 65535, false}};
    for (const auto& w : windows) {
        SCOPED_TRACE(testing::Message() << w.first << " to " << w.last);
        CLumZoomPingHead z;
        z.ping = H::Read(LumPingBuild::Head({}).data());
        z.firstBeam = w.first;
        z.lastBeam = w.last;
        Bytes zoom(CLumZoomPingHead::kSize, 0);
        z.Write(zoom.data());
        EXPECT_EQ(CLumZoomPingHead::Read(zoom.data()).Fits(), w.fits);
    }
}
