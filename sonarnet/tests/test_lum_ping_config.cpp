// The ping configuration record: defaults, the end-range, transmitter, gain and speed-of-sound rules, automatic configuration, channel inhibit.
#include "sonarnet/LumBytes.h"
#include "sonarnet/LumSonar.h"
#include "sonarnet/LumaroNetwork.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {
// Checks the ping configuration by calling its setters and reading back the packed bytes of its
// record, mostly through W and D at fixed offsets. A fresh Fixture builds a network, a sonar bound
// to it and a reference to that sonar's configuration, so no case inherits another's record. The
// network must be declared before the sonar that takes its address, and the mode and head type are
// set before a test calls a setter, because the expected limits depend on both. The tables give
// the inputs first and the expected words after them.
struct Fixture {
    CLumaroNetwork net;
    CLumSonar sonar{&net, 5};
    CLumPingConfig& cfg = sonar.ping;
    explicit Fixture(int type = 0, uint16_t mode = 1)
    {
        net.mode = mode;
        sonar.SetHeadType(type);
    }
};
} // namespace

TEST(LumPingConfig, DefaultsAsSent)
{
    Fixture f;
    const uint8_t* r = f.cfg.rec;
    struct Row {
        int off, width;
        uint32_t value;
    } rows[] = {{0, 1, 0x21}, {7, 1, 1},     {16, 2, 0},      {18, 2, 4},   {22, 2, 33}, {24, 4, 200000},
                {28, 2, 4},   {32, 2, 1000}, {36, 4, 0xFF00}, {40, 2, 250}, {46, 2, 1},  {48, 2, 15000},
                {50, 2, 1},   {60, 1, 1},    {61, 1, 29},     {64, 1, 1},   {66, 1, 30}, {67, 1, 17}};
    // The width picks the reader, so a row checks a whole 1-, 2- or 4-byte field. A wrong high
    // byte fails here as well as a wrong low one.
    for (const Row& row : rows) {
        const uint32_t v = row.width == 1   ? r[row.off]
                           : row.width == 2 ? LumBytes::U16(r, row.off)
                                            : LumBytes::U32(r, row.off);
        EXPECT_EQ(v, row.value) << "offset " << row.off;
    }
    // Overwriting the end range first shows that SetDefaults restores the field: it must fall from
    // 900 back to 33, not merely hold its value from construction.
    f.cfg.SetW(22, 900);
    f.cfg.SetDefaults();
    EXPECT_EQ(f.cfg.W(22), 33);
}

TEST(LumPingConfig, EndRangeMinimumCapsAndCompression)
{
    // The rows show the floor (128 for type 3, 32 for type 0), then the caps: 10000 without the
    // eight flag, 20000 with it, and 8000 or 5000 for data types 3 and 1. The mode 4 and 5 rows
    // follow the compression factor as the range grows. In mode 4, 11999 gives 8 and 12000 gives
    // 16; in mode 5, 2047 gives 1 and 2048 gives 2.
    struct Row {
        int type;
        uint16_t mode;
        bool eight;
        int dataType;
        uint16_t n;
        uint16_t stored;
        uint16_t factor;
    } rows[] = {
        {3, 1, false, 0, 10, 128, 1},     {0, 1, false, 0, 10, 32, 1},       {0, 1, false, 0, 30000, 10000, 1},
        {0, 1, true, 0, 30000, 20000, 1}, {0, 1, true, 3, 9000, 8000, 1},    {0, 1, true, 1, 9000, 5000, 1},
        {0, 4, true, 0, 1499, 1499, 1},   {0, 4, true, 0, 2999, 2999, 2},    {0, 4, true, 0, 5999, 5999, 4},
        {0, 4, true, 0, 11999, 11999, 8}, {0, 4, true, 0, 12000, 12000, 16}, {0, 4, true, 0, 30000, 20000, 16},
        {0, 5, true, 0, 2047, 2047, 1},   {0, 5, true, 0, 2048, 2048, 2},    {0, 5, true, 0, 9000, 9000, 8},
    };
    for (const Row& r : rows) {
        Fixture f(r.type, r.mode);
        // Sample width and data type go in before the end range, since the cap expected of
        // SetEndRange depends on them: 9000 lines become 8000 with data type 3 but 5000 with data
        // type 1.
        f.cfg.SetExtBits(4, r.eight);
        f.cfg.SetExtDataType(r.dataType);
        f.cfg.SetEndRange(r.n);
        EXPECT_EQ(f.cfg.W(22), r.stored) << "type " << r.type << " mode " << r.mode << " n " << r.n;
        EXPECT_EQ(f.cfg.compressionFactor, r.factor) << "mode " << r.mode << " n " << r.n;
    }
}

TEST(LumPingConfig, TransmitterRules)
{
    Fixture f;
    // A length of 0 also clears bytes 61, 66 and 67. The next non-zero length must bring back
    // their default values 29, 30 and 17, so switching the transmitter off loses nothing.
    f.cfg.SetTXLength(0);
    EXPECT_EQ(f.cfg.W(28), 0);
    EXPECT_EQ(f.cfg.rec[61], 0);
    EXPECT_EQ(f.cfg.rec[66], 0);
    EXPECT_EQ(f.cfg.rec[67], 0);
    f.cfg.SetTXLength(40);
    EXPECT_EQ(f.cfg.W(28), 40);
    EXPECT_EQ(f.cfg.rec[61], 29);
    EXPECT_EQ(f.cfg.rec[66], 30);
    EXPECT_EQ(f.cfg.rec[67], 17);

    // Out of water: the transmitter stays off, except in production mode.
    for (uint16_t mode : {1, 3}) {
        Fixture w(0, mode);
        w.sonar.statusWord = 4;
        w.cfg.SetTXLength(40);
        EXPECT_EQ(w.cfg.W(28), mode == 3 ? 40 : 0) << mode;
        EXPECT_EQ(w.cfg.rec[61], mode == 3 ? 29 : 0) << mode;
    }

    // Second-generation heads keep the attenuation bits.
    Fixture mk2(33);
    // Only the low byte is replaced: 0x0700 with a length of 16 (0x10) gives 0x0710.
    mk2.cfg.SetW(28, 0x0700);
    mk2.cfg.SetTXLength(16);
    EXPECT_EQ(mk2.cfg.W(28), 0x0710);
}

TEST(LumPingConfig, AutomaticTransmitLength)
{
    struct Row {
        int type;
        float range;
        int factor; // compression code
        uint16_t length;
        uint16_t atten; // bits 8-11
    } rows[] = {
        {0, 5.0f, 0, 4, 0},       {0, 30.0f, 0, 18, 0},  {0, 75.0f, 0, 80, 0},  {0, 100.0f, 0, 128, 0},
        {3, 20.0f, 2, 64, 0},     {3, 20.0f, 4, 128, 0}, {33, 20.0f, 1, 32, 0}, {33, 6.0f, 0, 4, 0x700},
        {33, 12.0f, 0, 4, 0x100}, {9, 20.0f, 0, 0, 0},
    };
    for (const Row& r : rows) {
        Fixture f(r.type);
        f.cfg.SetRangeCompression(r.factor, 0);
        // The length is both returned and stored in the low byte of word 28, with the attenuation
        // in bits 8-11 of the same word. Type 33 at 6 m therefore reads 0x704 under the two masks:
        // length 4, attenuation 0x700.
        EXPECT_EQ(f.cfg.AutoTXLength(r.range), r.length) << r.type << " " << r.range;
        EXPECT_EQ(f.cfg.W(28) & 0xFF, r.length) << r.type << " " << r.range;
        EXPECT_EQ(f.cfg.W(28) & 0xF00, r.atten) << r.type << " " << r.range;
    }
    // A source level of 0 or less sets the attenuation by itself, whatever the range.
    struct Level {
        int level;
        uint16_t atten;
    } levels[] = {{-6, 0x100}, {-12, 0x300}, {-18, 0x700}, {-24, 0xF00}, {-7, 0}, {0, 0}};
    // Each 6 below zero sets one more bit from bit 8 upwards, so -18 gives 0x700. A level between
    // the steps, such as -7, gives no attenuation.
    for (const Level& l : levels) {
        Fixture f(38);
        f.sonar.gain->OnTXSourceLevel(l.level);
        f.cfg.AutoTXLength(5.0f);
        EXPECT_EQ(f.cfg.W(28) & 0xF00, l.atten) << l.level;
    }
}

TEST(LumPingConfig, GainUnitsAndCodes)
{
    Fixture f;
    // Word 32 packs the gain range into bits 14-15 and a 12-bit code below it. 665 units is the
    // top of the scale: range 3, code 3700.
    f.cfg.SetMainGainUnits(100 * 665 / 100);
    EXPECT_EQ(f.cfg.W(32) >> 14, 3);
    EXPECT_EQ(f.cfg.W(32) & 0xFFF, 3700);
    EXPECT_EQ(f.cfg.GetMainGainUnits(), 665);
    struct Row {
        int units, range, code, back;
    } rows[] = {{0, 0, 1000, 80},    {80, 0, 1000, 80},   {499, 0, 3693, 498}, {500, 1, 3346, 499},
                {554, 1, 3693, 553}, {555, 2, 3346, 554}, {610, 3, 3346, 609}, {900, 3, 3700, 665}};
    // Units below 80 are raised to 80 and those above 665 cut to 665. Between them the
    // whole-number code can lose a unit on the way back: 499 is stored as code 3693 and reads 498.
    // The range moves up at 500 and 555, where the code drops back to 3346.
    for (const Row& r : rows) {
        f.cfg.SetMainGainUnits(r.units);
        EXPECT_EQ(f.cfg.W(32) >> 14, r.range) << r.units;
        EXPECT_EQ(f.cfg.W(32) & 0xFFF, r.code) << r.units;
        EXPECT_EQ(f.cfg.GetMainGainUnits(), r.back) << r.units;
    }
    // A bad range becomes 0 rather than being masked: 7 cut to two bits would be 3 and would set
    // 0xC000. The code 0x1234 loses its top digit and leaves 0x234.
    f.cfg.SetMainGain(7, 0x1234); // range outside 1-3, code cut to 12 bits
    EXPECT_EQ(f.cfg.W(32), 0x234);
}

TEST(LumPingConfig, SpeedOfSoundClampedToTheHead)
{
    Fixture f(3);
    f.cfg.SetSpeedOfSound(10000);
    EXPECT_EQ(f.cfg.W(48), 14064);
    f.cfg.SetSpeedOfSound(20000);
    EXPECT_EQ(f.cfg.W(48), 15824);
    // Both limits start at 0, so the checks below pass only if SosLimits fills in each of them.
    short lo = 0, hi = 0;
    f.cfg.SosLimits(lo, hi);
    EXPECT_EQ(lo, 14064);
    EXPECT_EQ(hi, 15824);
}

TEST(LumPingConfig, AutomaticConfigurationCapsTheRange)
{
    Fixture a, b;
    // 200 m and 150 m must give identical records, byte for byte, which pins the cap at 150 m for
    // every field derived from the range.
    a.cfg.AutoPingConfig(200.0f, 50, 1500.0f);
    b.cfg.AutoPingConfig(150.0f, 50, 1500.0f);
    EXPECT_EQ(0, std::memcmp(a.cfg.rec, b.cfg.rec, CLumPingConfig::kSize));
    // 150 m at 1500 m/s and 90422 lines/s: 18084 lines; 8-bit type 0 allows 20000.
    EXPECT_EQ(a.cfg.W(22), 18084);
    EXPECT_EQ(a.cfg.W(44), 0);
    EXPECT_EQ(a.cfg.W(18), 0x0204);
    EXPECT_EQ(a.cfg.W(32), 0xC000 | 1000);
    EXPECT_EQ(a.cfg.D(36), 7680u);
    EXPECT_EQ(a.cfg.rec[65], 18);
    // A cubic in the gain, with 125000 and 2500 as the cube and square of 50: 25 - 141.5 + 329.635
    // = 213.135, cut to 213.
    EXPECT_EQ(a.cfg.W(40), int(0.0002 * 125000 - 0.0566 * 2500 + 6.5927 * 50));

    Fixture c;
    // Bits are set beforehand to show which ones survive. Word 44 keeps 0x8000 and gains its low
    // three bits; word 18 loses bits 0, 1, 3, 4 and 13 and ends as 0xDFE4.
    c.cfg.SetW(44, 0x8000);
    c.cfg.SetW(18, 0xFFFF);
    c.cfg.AutoPingConfig2(4.0f, 99, 1480.0f);
    EXPECT_EQ(c.cfg.W(44), 0x8007);
    EXPECT_EQ(c.cfg.W(18), (0xFFFF & 0xDFE4) | 4 | 0x200);
    EXPECT_EQ(c.cfg.W(48), 14800);
    EXPECT_EQ(c.cfg.D(36), 99u);
    EXPECT_EQ(c.cfg.W(32), 0);

    Fixture mk2(33);
    mk2.cfg.AutoPingConfig(30.0f, 70, 1500.0f);
    // For this head the requested gain of 70 is kept in percentGain, while the main gain word
    // stays 0 and the field at 36 is 255.
    EXPECT_EQ(mk2.cfg.W(32), 0);
    EXPECT_EQ(mk2.cfg.D(36), 255u);
    EXPECT_EQ(mk2.cfg.percentGain, 70);
}

TEST(LumPingConfig, ChannelInhibitCommand)
{
    // The flags sit in an array longer than the 126 channels a copy holds, so the entry at 126
    // must not spill into the next one. Any non-zero flag, such as the 7, becomes 0xFFFF.
    std::vector<int> on(200, 0);
    on[0] = 1;
    on[125] = 7;
    on[126] = 1; // beyond what the command holds
    uint8_t p[CLumPingConfig::kInhibitSize];
    CLumPingConfig::BuildInhibitChannels(200, on.data(), p);
    EXPECT_EQ(p[0], 0x27);
    EXPECT_EQ(p[7], 1);
    EXPECT_EQ(LumBytes::U16(p, 8), 0xFFFF);
    EXPECT_EQ(LumBytes::U16(p, 10), 0);
    EXPECT_EQ(LumBytes::U16(p, 8 + 2 * 125), 0xFFFF);
    EXPECT_EQ(LumBytes::U16(p, 8 + 2 * 126), 0xFFFF); // the second copy starts here
    // The two copies take 252 bytes each after the 8-byte header, so they end at 512. The words
    // there are 0xFFFF although channel 1 is off, so they are not a third copy.
    EXPECT_EQ(LumBytes::U16(p, 8 + 4 * 126), 0xFFFF);
    EXPECT_EQ(LumBytes::U16(p, 8 + 4 * 126 + 2), 0xFFFF);
    EXPECT_EQ(LumBytes::U16(p, 8 + 4 * 126 - 4), 0);
    CLumPingConfig::BuildInhibitChannels(-5, on.data(), p);
    EXPECT_EQ(LumBytes::U16(p, 8), 0xFFFF);
    EXPECT_EQ(LumBytes::U16(p, 12), 0);
}
