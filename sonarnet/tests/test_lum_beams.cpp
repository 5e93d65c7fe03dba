// Acoustic constants by head type, beam-table rebuilds and limits, the switch toggles and the two table transfers.
#include "sonarnet/LumAcoustics.h"
#include "sonarnet/LumBeamTable.h"
#include "sonarnet/LumBytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace {
// Spacings are passed to the table in degrees, but the beam angles come back in radians, so
// expected angles are multiplied by this.
constexpr double kDeg = M_PI / 180.0;

// Keeps a copy of each packet, because the pointer is only known to be good during the call. The
// sender holds this object's address, so the sink must outlive it.
struct Sink {
    std::vector<std::vector<uint8_t>> sent;
    COTFMutex::Sender Fn()
    {
        return [this](uint8_t* p, int n) { sent.emplace_back(p, p + n); };
    }
};
} // namespace

TEST(LumAcoustics, ConstantsByHeadType)
{
    struct Row {
        int type;
        // Both are compared after rounding to whole numbers. The second is an eighth of the first,
        // for example 620040 / 8 = 77505.
        long freq, mod;
        double sosMin, sosMax, aperture, ies;
    } rows[] = {
        {0, 723380, 90422, 1400.0, 1588.8, 120, 0.0011},  {1, 723380, 90422, 1400.0, 1588.8, 120, 0.0011},
        {3, 620040, 77505, 1406.4, 1582.4, 130, 0.0012},  {208, 723380, 90422, 1406.4, 1582.4, 130, 0.0011},
        {33, 723380, 90422, 1400.0, 1588.8, 120, 0.0011}, {37, 620040, 77505, 1400.0, 1588.8, 120, 0.0011},
    };
    for (const Row& r : rows) {
        // A fresh object for each row, since a refused type leaves the old constants in place and
        // could hide a missing one.
        CLumAcoustics a;
        ASSERT_TRUE(a.Set(r.type));
        EXPECT_EQ(std::lround(a.frequency), r.freq) << r.type;
        EXPECT_EQ(std::lround(a.modFrequency), r.mod) << r.type;
        EXPECT_NEAR(a.sosMin, r.sosMin, 1e-9) << r.type;
        EXPECT_NEAR(a.sosMax, r.sosMax, 1e-9) << r.type;
        EXPECT_EQ(a.aperture, r.aperture) << r.type;
        EXPECT_EQ(a.elementSpacing, r.ies) << r.type;
    }
    CLumAcoustics a;
    a.Set(3);
    EXPECT_FALSE(a.Set(32)); // no constants: the previous ones stay
    EXPECT_EQ(a.headType, 3);
    EXPECT_EQ(a.steps, 56);

    const float* roll = LumRollBeamAngles();
    EXPECT_NEAR(roll[0], -65.0 * kDeg, 1e-6);
    EXPECT_NEAR(roll[255], 65.0 * kDeg, 1e-6);
    // With an even count no beam points at zero: the middle pair, 127 and 128, lies on either side
    // of it.
    EXPECT_LT(roll[127], 0.0f);
    EXPECT_GT(roll[128], 0.0f);
}

TEST(LumBeamTable, EqualSineEdgesDependOnTheHeadsStepRule)
{
    // Type 30 divides the sector into n - 1 steps and so reaches both edges. Type 0 divides it
    // into n and puts each beam in the middle of its step.
    for (int type : {30, 0}) {
        CLumAcoustics ac;
        ac.Set(type);
        COTFMutex bf;
        bf.Reset(type, ac);
        ASSERT_TRUE(bf.SetBeamSpacing(0, -60.0f, 60.0f, ac.aperture));
        std::vector<float> b(256);
        ASSERT_EQ(bf.GetLumaroBeams(b.data()), 256);
        if (type == 30) {
            EXPECT_NEAR(b[0], -60.0 * kDeg, 1e-6);
            EXPECT_NEAR(b[255], 60.0 * kDeg, 1e-6);
        } else {
            // Half a step inside: l = -255/256 of the sine of the half sector.
            EXPECT_NEAR(b[0], std::asin(-255.0 / 256.0 * std::sin(60.0 * kDeg)), 1e-6);
            EXPECT_GT(b[0], -60.0 * kDeg);
            EXPECT_NEAR(b[255], -b[0], 1e-6);
        }
    }
    // Tangent and linear steps reach both edges on a type that steps by n - 1.
    CLumAcoustics ac;
    ac.Set(33);
    for (int mode : {1, 2}) {
        COTFMutex bf;
        bf.Reset(33, ac);
        // Unequal edges, so that a swapped or mirrored sector would show. Both lie inside the
        // 120-degree aperture and are not clamped.
        bf.SetBeamSpacing(mode, -30.0f, 45.0f, ac.aperture);
        std::vector<float> b(256);
        bf.GetLumaroBeams(b.data());
        EXPECT_NEAR(b[0], -30.0 * kDeg, 1e-6) << mode;
        EXPECT_NEAR(b[255], 45.0 * kDeg, 1e-6) << mode;
    }
}

TEST(LumBeamTable, SpacingIsOrderedAndClampedToTheAperture)
{
    CLumAcoustics ac;
    ac.Set(0);
    COTFMutex bf;
    bf.Reset(0, ac);
    // Values the table would not return, so the checks prove that the getter writes them. Mode -1
    // is what it reports before a spacing has been set.
    int16_t mode = 9;
    float s = 0, e = 0;
    bf.GetBeamSpacing(&mode, &s, &e);
    EXPECT_EQ(mode, -1);
    EXPECT_FLOAT_EQ(s, -60.0f);
    // The edges are first put in order, -80 to 70, and then limited to half the 120-degree
    // aperture on each side, -60 to 60.
    bf.SetBeamSpacing(0, 70.0f, -80.0f, ac.aperture);
    bf.GetBeamSpacing(&mode, &s, &e);
    EXPECT_EQ(mode, 0);
    EXPECT_FLOAT_EQ(s, -60.0f);
    EXPECT_FLOAT_EQ(e, 60.0f);
    EXPECT_FALSE(bf.SetBeamSpacing(0, 70.0f, -80.0f, ac.aperture)) << "the same spacing changes nothing";

    // Beam counts change only on the heads that take angle tables.
    EXPECT_FALSE(bf.SetLumaroBeams(128));
    // A null pointer asks for the count alone.
    EXPECT_EQ(bf.GetLumaroBeams(nullptr), 256);
    ac.Set(33);
    bf.Reset(33, ac);
    EXPECT_TRUE(bf.SetLumaroBeams(128));
    EXPECT_EQ(bf.GetLumaroBeams(nullptr), 128);
    EXPECT_TRUE(bf.angleRequest);
}

TEST(LumBeamTable, ProfilerTableIsPromotedLoadedAndCommittedByToggleA)
{
    CLumAcoustics ac;
    ac.Set(3);
    COTFMutex bf;
    bf.Reset(3, ac);
    std::atomic<bool> asked{false};
    // This call gives later ones a value to compare with; a toggle counts by its change, not its
    // level.
    bf.OnToggles(false, false, asked); // first values are only stored
    bf.SetBeamSpacing(1, -50.0f, 50.0f, ac.aperture);
    ASSERT_TRUE(bf.PromoteRequested(15000, true));
    EXPECT_EQ(bf.state, 1);
    EXPECT_FALSE(bf.PromoteRequested(15000, true)) << "nothing changed since";

    // Block transfer: 2500 bytes in three blocks, the last padded with 0xFF.
    Sink sink;
    auto source = [](const CLumaroModifierVars& v, std::vector<uint8_t>& out) {
        // Fills the table with the mode number, 1 here, which the payload checks below look for.
        out.assign(2500, uint8_t(v.mode));
        return true;
    };
    // A wait this long keeps timeouts out of the test, so only acknowledgements move the transfer
    // on.
    bf.blockAckWaitMs = 60000;
    ASSERT_TRUE(bf.BlockTransferStep(sink.Fn(), source));
    EXPECT_EQ(bf.state, 2);
    EXPECT_FALSE(bf.BlockTransferStep(sink.Fn(), source))
        << "a wake-up without an acknowledgement sends nothing while the block's wait runs";
    bf.OnBlockAck(0);
    ASSERT_TRUE(bf.BlockTransferStep(sink.Fn(), source));
    bf.OnBlockAck(0); // another block than the outstanding one: block 1 again
    ASSERT_TRUE(bf.BlockTransferStep(sink.Fn(), source));
    bf.OnBlockAck(1);
    ASSERT_TRUE(bf.BlockTransferStep(sink.Fn(), source));
    bf.OnBlockAck(2);
    EXPECT_FALSE(bf.BlockTransferStep(sink.Fn(), source));
    EXPECT_EQ(bf.state, 3);
    // The four sends are blocks 0, 1, 1 and 2; the last acknowledgement sends nothing and only
    // moves the state to 3.
    ASSERT_EQ(sink.sent.size(), 4u);
    for (const auto& p : sink.sent) {
        // Ten bytes of header and 1024 of data, also for the short last block.
        EXPECT_EQ(p.size(), 1034u);
        EXPECT_EQ(p[0], 0x3C);
    }
    EXPECT_EQ(LumBytes::U16(sink.sent[2].data(), 8), 1);
    // The top bit marks the last block, yet its acknowledgement above carried the plain number 2.
    EXPECT_EQ(LumBytes::U16(sink.sent[3].data(), 8), 0x8002);
    // The last block holds 2500 - 2048 = 452 table bytes, so index 461 is data and 462 is the
    // first padding byte.
    EXPECT_EQ(sink.sent[3][10 + 2500 - 2048 - 1], 1);
    EXPECT_EQ(sink.sent[3][10 + 2500 - 2048], 0xFF);

    // Toggle A commits only after a configuration asked for the switch.
    bf.OnToggles(true, false, asked);
    EXPECT_TRUE(bf.applied.angles.empty());
    asked = true;
    // Going back to false is a change too, and commits now that the flag is set. The commit also
    // clears the flag, so one request allows one switch.
    bf.OnToggles(false, false, asked);
    EXPECT_EQ(bf.applied.mode, 1);
    EXPECT_EQ(bf.state, 0);
    EXPECT_FALSE(asked);
}

TEST(LumBeamTable, BlockResendsAreCappedAndEndInFailure)
{
    CLumAcoustics ac;
    ac.Set(3);
    COTFMutex bf;
    bf.Reset(3, ac);
    bf.SetBeamSpacing(0, -40.0f, 40.0f, ac.aperture);
    bf.PromoteRequested(15000, true);
    Sink sink;
    auto source = [](const CLumaroModifierVars&, std::vector<uint8_t>& out) {
        out.assign(3000, 0);
        return true;
    };
    bf.BlockTransferStep(sink.Fn(), source);
    int sends = 0;
    for (int i = 0; i < 500 && bf.state == 2; ++i) {
        // 3000 bytes make blocks 0 to 2, so 7 never matches and each pass repeats the outstanding
        // block until the cap. The first send, before the loop, is not counted.
        bf.OnBlockAck(7);
        sends += bf.BlockTransferStep(sink.Fn(), source);
    }
    EXPECT_EQ(sends, CLumBlockTransfer::kMaxResends);
    EXPECT_EQ(bf.state, 0);
    EXPECT_EQ(bf.gaveUp, 1u) << "the worker tells the operator the head kept its old beams";
}

TEST(LumBeamTable, AngleTransferSendsBlocksUntilAcknowledgedAndGivesUpAfterTenTimeouts)
{
    CLumAcoustics ac;
    ac.Set(33);
    COTFMutex bf;
    bf.Reset(33, ac);
    bf.angleAckWaitMs = 20;
    bf.SetLumaroBeams(300); // two blocks
    std::atomic<bool> stop{false};
    std::vector<std::vector<uint8_t>> sent;
    std::mutex mx;
    auto acking = [&](uint8_t* p, int n) {
        {
            std::lock_guard<std::mutex> l(mx);
            sent.emplace_back(p, p + n);
        }
        // The acknowledgement arrives inside the send, before the wait begins, and must still
        // count; otherwise a timeout would add a third packet. It returns byte 8 whole, including
        // the last-block bit.
        bf.OnAngleAck(p[8]);
    };
    ASSERT_TRUE(bf.AngleTransfer(acking, stop));
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].size(), 1035u);
    EXPECT_EQ(sent[0][0], 0xCC);
    EXPECT_EQ(sent[0][8], 0);
    EXPECT_EQ(sent[1][8], 0x81);
    EXPECT_EQ(LumBytes::U16(sent[0].data(), 9), 300);
    // The first angle as 26-bit two's complement with 23 fraction bits.
    std::vector<float> b(300);
    bf.GetLumaroBeams(b.data());
    const double first = bf.requested.angles[0];
    // The cast goes through a signed integer because converting a negative double straight to
    // unsigned is undefined. The mask keeps 26 bits: -1.0 would become 0x3800000.
    EXPECT_EQ(LumBytes::U32(sent[0].data(), 11), uint32_t(int32_t(std::trunc(first * 8388608.0))) & 0x3FFFFFFu);
    EXPECT_TRUE(bf.angleLoaded);
    EXPECT_FALSE(bf.angleRequest);

    // Nobody answers: ten sends of the first block, then the request is dropped.
    bf.angleLoaded = false;
    bf.SetLumaroBeams(256);
    int sends = 0;
    // The result is true even though the transfer fails; the failure shows in angleLoaded and
    // gaveUp.
    ASSERT_TRUE(bf.AngleTransfer([&](uint8_t*, int) { ++sends; }, stop));
    EXPECT_EQ(sends, COTFMutex::kMaxAngleTimeouts);
    EXPECT_FALSE(bf.angleLoaded);
    EXPECT_FALSE(bf.angleRequest);
    EXPECT_EQ(bf.gaveUp, 1u);

    // A table asked for while another is on its way: the finished transfer records the table it
    // sent, and the new request stays for the next pass.
    bf.SetLumaroBeams(300);
    bool asked = false;
    auto askingAgain = [&](uint8_t* p, int) {
        // Asks once only, during the first block, so the second pass can finish without raising
        // another request.
        if (!asked) {
            asked = true;
            bf.SetLumaroBeams(200);
        }
        bf.OnAngleAck(p[8]);
    };
    ASSERT_TRUE(bf.AngleTransfer(askingAgain, stop));
    EXPECT_TRUE(bf.angleLoaded);
    EXPECT_EQ(bf.angleSent.count, 300);
    EXPECT_TRUE(bf.angleRequest) << "the 200-beam table goes next";
    ASSERT_TRUE(bf.AngleTransfer(askingAgain, stop));
    EXPECT_EQ(bf.angleSent.count, 200);
    EXPECT_FALSE(bf.angleRequest);
}
