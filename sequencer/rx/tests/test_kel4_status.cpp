// Decoding of head status packets: temperature words and texts, the die temperature, link rates, and where each field of the beamformer and acquisition-board status lands.
#include <gtest/gtest.h>

#include <cmath>

#include <cstring>
#include <string>

#include "sequencer/rx/LumStatusDecode.h"
#include "sonarnet/LumBytes.h"
#include "sonarnet/LumaroRecords.h"
#include "task/framework/LumStatus.h"

#include "sequencer/rx/tests/Kel4TestRecords.h"

using namespace LumStatusDecode;
using Kel4Test::Bytes;
using S = CLumStatusPacket;

TEST(Kel4Status, TemperatureWordsReadAsPresentReadingsOrNotPresent)
{
    struct Case {
        uint16_t word;
        const char* text;
        double ten;    // the 10-bit reading
        double twelve; // the same word read as a 12-bit reading
    };
    // Each word is read in both formats. 0x83FF is -1 quarter degree in 10 bits, but 1023
    // sixteenths (63.9375) in 12 bits, where bit 15 is ignored. 0x8200 is the lowest 10-bit
    // reading, -512 quarters. The words without bit 15 give no 10-bit reading whatever their low
    // bits hold, while the 12-bit reader still takes them.
    const Case cases[] = {
        {0x83FF, "-0.25", -0.25, 63.9375}, {0x8000 | 100, "25.00", 25.0, 6.25}, {0x8200, "-128.00", -128.0, 32.0},
        {0x0100, " N/P ", 0.0, 16.0},      {0x0000, " N/P ", 0.0, 0.0},         {0x0FFF, " N/P ", 0.0, -0.0625},
        {0x0800, " N/P ", 0.0, -128.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(TempText(c.word), c.text);
        // Quarters and sixteenths of a degree are exact in binary floating point, so no wider
        // tolerance is needed.
        EXPECT_DOUBLE_EQ(Temp10(c.word), c.ten);
        EXPECT_DOUBLE_EQ(Temp12(c.word), c.twelve);
    }
}

TEST(Kel4Status, DieTemperatureIsAPercentOfItsLimitInDegrees)
{
    // In degrees this is about 46.76 of 71.36. Equal words, as in the next check, must give 100 %
    // whatever the scale and offset are.
    EXPECT_NEAR(DiePercent(650, 700), 65.52, 0.01);
    EXPECT_NEAR(DiePercent(700, 700), 100.0, 1e-9);
}

TEST(Kel4Status, LinkRatesComeFromTheEthernetBitsOrTheVdslFactors)
{
    struct Case {
        uint16_t flags;
        uint8_t a[4]; // bytes 96 to 99
        uint8_t b[4]; // bytes 106 to 109
        double first, second;
    };
    // The first four rows step through the Ethernet speed bits. The fifth sets those bits to 1000
    // Mbit/s along with the VDSL bit, and VDSL wins: first is 10 * 20 * 0.0675 = 13.5 from b,
    // second 40 * 100 * 0.0675 = 270 from a. The last row uses the largest b factors, whose sum of
    // products, 130050, does not fit in 16 bits.
    const Case cases[] = {
        {0x0000, {}, {}, 10.0, 10.0},
        {0x0100, {}, {}, 100.0, 100.0},
        {0x0200, {}, {}, 1000.0, 1000.0},
        {0x0300, {}, {}, 0.0, 0.0},
        {0x0201, {40, 100, 0, 0}, {0, 0, 10, 20}, 13.5, 270.0},
        {0x0001, {1, 2, 3, 4}, {255, 255, 255, 255}, 2 * 255 * 255 * 0.0675, 14 * 0.0675},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        Bytes p(S::kSize, 0);
        std::memcpy(p.data() + S::kRateA, c.a, 4);
        std::memcpy(p.data() + S::kRateB, c.b, 4);
        // No row expects -1, so a rate that LinkRates failed to set would show.
        double first = -1, second = -1;
        LinkRates(p.data(), c.flags, first, second);
        EXPECT_NEAR(first, c.first, 1e-9);
        EXPECT_NEAR(second, c.second, 1e-9);
    }
}

TEST(Kel4Status, BeamformerStatusFieldsLandInTheRecord)
{
    Bytes p = Kel4Test::Status(5, 0);
    using LumBytes::Put16;
    using LumBytes::Put32;
    Put16(p.data(), S::kFirmware, 0x0203);
    // The low byte holds the variant and the high byte the type, as the checks on SonarType and
    // Variant below expect.
    Put16(p.data(), S::kConditionByte, 0x0302); // variant 2, type 3
    Put32(p.data(), S::kIpAddress, 0x7F000002); // 127.0.0.2
    Put32(p.data(), S::kHostAddress, 0x7F000001);
    Put32(p.data(), S::kSubnetMask, 0xFF000000);
    Put16(p.data(), S::kMac, 0x1122);
    Put16(p.data(), S::kMac + 4, 0x5566);
    Put32(p.data(), S::kOperational, 0x105);
    Put16(p.data(), S::kCondition, CLumStatus::WARN_OVER_TEMP);
    Put16(p.data(), S::kLinkWord, 0x0200);
    // Amplifier 2 at half its limit, PSU at a quarter, TX absent, amplifier 1 read against a zero limit.
    Put16(p.data(), S::kTemps, 0x8000 | 100);
    // 200 quarter degrees are 50 degrees, against a limit of 400 quarters or 100 degrees. A 10-bit
    // word takes at most 511 before its sign bit is set, so 400 still reads as positive.
    Put16(p.data(), S::kTemps + 2, 0x8000 | 200);
    Put16(p.data(), S::kTempLimits + 2, 0x8000 | 400);
    Put16(p.data(), S::kPsuTemp0, 0x8000 | 100);
    Put16(p.data(), S::kTempLimits + 10, 0x8000 | 400);
    // Only the TX limit is set. The TX reading stays a zero word without bit 15, which has to
    // count as not read.
    Put16(p.data(), S::kTxTempLimits, 0x8000 | 400);
    CLumStatus st(5);
    TakeBeamformer(p.data(), st, 1234);
    EXPECT_EQ(st.BfVersion, 0x0203);
    EXPECT_EQ(st.SonarType, 3);
    EXPECT_EQ(st.Variant, 2);
    EXPECT_EQ(st.IpAddress, 0x7F000002u);
    EXPECT_EQ(st.ConnectedIp, 0x7F000001u);
    EXPECT_EQ(st.SubnetMask, 0xFF000000u);
    EXPECT_EQ(st.Mac[0], 0x1122);
    EXPECT_EQ(st.Mac[2], 0x5566);
    EXPECT_EQ(st.StatusFlags, 0x105u);
    EXPECT_EQ(st.Warnings, CLumStatus::WARN_OVER_TEMP);
    EXPECT_EQ(st.LastStatusTick, 1234u);
    EXPECT_EQ(st.StatusPackets, 1u);
    EXPECT_DOUBLE_EQ(st.LinkSpeeds[0], 1000.0);
    EXPECT_DOUBLE_EQ(st.Temps[T_AMP2], 50.0);
    EXPECT_DOUBLE_EQ(st.Temps[T_PSU], 25.0);
    // A missing percentage is NaN, which compares unequal even to itself, so only isnan can check
    // for it.
    EXPECT_TRUE(std::isnan(st.Temps[T_TX])) << "a sensor not read has no percentage, not 0";
    EXPECT_TRUE(std::isnan(st.Temps[T_AMP1])) << "nor has one with a zero limit";
    EXPECT_TRUE(std::isnan(st.Temps[T_DIE])) << "a zero die limit is none, not absolute zero";

    // The second format reads 12-bit words: second FPGA, HSC, TX at 40 and PSU at 44.
    Bytes q = Kel4Test::Status(5, 2);
    // Twelve-bit words count sixteenths of a degree: 40 * 16 is 40 degrees, half of the 80-degree
    // limit.
    Put16(q.data(), S::kTemps + 4, 40 * 16);
    Put16(q.data(), S::kTempLimits + 4, 80 * 16);
    Put16(q.data(), S::kPsuTemp4, 0xFFF0); // -1 degree
    Put16(q.data(), S::kTempLimits + 8, 100 * 16);
    // The same record is used again, so the TX slot must go from NaN to a value and the packet
    // count must go on from 1 to 2.
    TakeBeamformer(q.data(), st, 1300);
    EXPECT_DOUBLE_EQ(st.Temps[T_TX], 50.0);
    EXPECT_DOUBLE_EQ(st.Temps[T_PSU], -1.0);
    EXPECT_EQ(st.StatusPackets, 2u);
}

TEST(Kel4Status, AcquisitionBoardStatusFillsTheFrontEndsAndItsVersion)
{
    Bytes p = Kel4Test::Status(5, 1);
    using LumBytes::Put16;
    Put16(p.data(), S::kFirmware, 0x0304);
    // Plain byte offsets instead of the named constants: a constant that moved would make the
    // front-end checks fail. The readings are not in one run; they jump from 46 to 62 after the
    // fifth front end.
    const int afe[8] = {38, 40, 42, 44, 46, 62, 64, 66};
    const int limits[8] = {78, 80, 82, 84, 86, 88, 90, 92};
    // Front end i reads 10 + i degrees against 100, so its percentage is also 10 + i. Each differs
    // from the others, and a swapped pair of table rows would be caught.
    for (int i = 0; i < 8; ++i) {
        Put16(p.data(), afe[i], uint16_t((10 + i) * 16));
        Put16(p.data(), limits[i], 100 * 16);
    }
    Put16(p.data(), S::kTemps, 30 * 16);
    Put16(p.data(), S::kTempLimits, 60 * 16);
    LumBytes::Put32(p.data(), S::kOperational, 0x77);
    CLumStatus st(5);
    // A value set beforehand shows whether the packet touched the field: kind 1 must leave the 9
    // in place although the packet carries 0x77 there.
    st.StatusFlags2 = 9;
    EXPECT_TRUE(TakeAcquisition(p.data(), st, 42));
    EXPECT_EQ(st.StatusFlags2, 9u) << "only kind 4 carries the board's boot state";
    EXPECT_EQ(st.DaVersion, 0x0304);
    EXPECT_EQ(st.LastTempTick, 42u);
    EXPECT_DOUBLE_EQ(st.Temps[T_AMP_FPGA], 50.0);
    for (int i = 0; i < T_AFE_COUNT; ++i)
        EXPECT_DOUBLE_EQ(st.Temps[T_AFE_FIRST + i], 10.0 + i) << i;
    // The same version a second time is no change, even with a new tick.
    EXPECT_FALSE(TakeAcquisition(p.data(), st, 43));
    // Only the kind changes; the version is still the same, so the result stays false while the
    // 0x77 is now taken.
    p[S::kFormat] = 4;
    EXPECT_FALSE(TakeAcquisition(p.data(), st, 44));
    EXPECT_EQ(st.StatusFlags2, 0x77u);
}
