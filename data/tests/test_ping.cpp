// Tests of the array table and the ping parameter block: defaults, archive records, settings and conversions.
#include "core/base/OruReport.h"
#include "core/settings/ESet.h"
#include "data/ArrType.h"
#include "data/Ping.h"
#include "platform/sys/Archive.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Takes a non-const reference because the same Serialize both writes and reads, and the direction
// comes from how the archive was built. Here it was built to store, so the ping's fields end up as
// raw bytes in the vector.
std::vector<uint8_t> Store(CPing& p)
{
    std::vector<uint8_t> bytes;
    CArchive ar(bytes, CArchive::store);
    p.Serialize(ar);
    return bytes;
}

// Building the archive from a pointer and a size makes Serialize read. The result is false both
// when the bytes run out and when Serialize rejects a value, so callers look at the ping's fields
// to tell what was kept.
bool Load(CPing& p, const std::vector<uint8_t>& bytes)
{
    CArchive ar(bytes.data(), bytes.size());
    p.Serialize(ar);
    return !ar.Failed();
}

} // namespace

TEST(ArrType, TableRowsThatOthersRelyOn)
{
    // Row 6 must be the one row with bit 0x1000 in its IdBit. The loop counts holders as well as
    // checking their index, so a table where no row has the bit fails too.
    int withBit = 0;
    for (int i = 0; i < CArrType::kCount; ++i)
        if (CArrType::s_types[i].IdBit & 0x1000) {
            ++withBit;
            EXPECT_EQ(i, 6);
        }
    EXPECT_EQ(withBit, 1);
    EXPECT_EQ(CArrType::s_types[0].IdBit, 1);
    EXPECT_EQ(CArrType::s_types[18].ClockPeriod, CArrType::s_types[17].ClockPeriod);
    EXPECT_EQ(CArrType::s_types[8].ClockPeriod, 3.1250000000000005e-08);
    // An exact comparison of doubles works here because the row holds the rounded product,
    // 3.1250000000000005e-08. A tidier 3.125e-08 in the table would fail both this line and the
    // one before it.
    EXPECT_EQ(CArrType::s_types[8].ClockPeriod, 3.0 * CArrType::s_types[0].ClockPeriod);
    EXPECT_EQ(CArrType::s_types[23].Bandwidth, 90422u);
    EXPECT_EQ(CArrType::s_types[24].Bandwidth, 90422u);
    for (int i : {17, 18}) {
        EXPECT_EQ(CArrType::s_types[i].Elements, 1);
        EXPECT_EQ(CArrType::s_types[i].Pitch, 0.0f);
    }
    for (const CArrType& row : CArrType::s_types)
        EXPECT_EQ(row.Bandwidth, row.Freq / 8) << row.Name;
    EXPECT_EQ(CArrType::s_types[26].Name, "TX");
    EXPECT_EQ(CArrType::s_types[26].RotZ, 90.0f);
    EXPECT_EQ(CArrType::s_types[1].Pos.z, -0.151);
}

// The record of a default ping, written out by hand from the record layout.
const std::vector<uint8_t> kDefaultRecord = {
    0x00, 0x00,             // lead word
    0x01,                   // PingID
    0x00, 0x00, 0x00, 0x00, // HalfArr
    0x04, 0x00,             // TxLength, ScanRate
    0x00, 0x80, 0xBB, 0x44, // SosAtXd 1500
    0x00, 0x00, 0xE8, 0x07, // Shading, MainGain 2024
    0x00, 0x00, 0x00, 0x00, // GainBlank, AdcInput
    0x05, 0x00, 0x32, 0x00, // SpreadGain 5, AbsorbGain 50
    0x02, 0x00, 0x00, 0x00, // bfFocus 2
    0x00, 0x00,             // bfGain
    0x00, 0x00, 0xF0, 0x42, // Aperture 120
    0x00, 0x00, 0x40, 0x00, // TxStart, TxLen 64
    0x00, 0x00, 0x00, 0x00, // TxRadius
    0x00, 0x00, 0x00, 0x00, // TxRng
    0x40, 0x9C, 0x00, 0x00, // ModFreq 40000
    0x00, 0x01,             // NumBeams 256
    0x00, 0x80, 0xBB, 0x44, // SosAtXd again
    0x00, 0x00, 0x00, 0x00, // RX1_ID, RX2_ID
    0x00, 0x00, 0x00, 0x00, // TX1_ID, PingFlags
    0x00, 0x00, 0x00, 0x00, // Rx1, Rx2, Tx1, Tx2
};

// Compares byte for byte, so a reordered field, a changed width or a changed default in CPing
// breaks this test even when storing and loading still agree with each other.
TEST(Ping, DefaultRecordMatchesLayout)
{
    CPing p;
    ASSERT_EQ(kDefaultRecord.size(), 69u);
    EXPECT_EQ(Store(p), kDefaultRecord);
    // Where the speed came from is not part of the record.
    p.SosSource = PingSosSource::kExternal;
    EXPECT_EQ(Store(p), kDefaultRecord);
}

TEST(Ping, ReaderSkipsLeadKeepsSecondSpeedAndLeavesUnrecordedFields)
{
    // The offsets below count from the start of the record: the speed sits at 9 and again at 53,
    // ModFreq at 47, NumBeams at 51 and the four row numbers at 65 to 68. Words are little-endian,
    // so 0x20, 0x4E reads as 0x4E20, which is 20000.
    std::vector<uint8_t> rec = kDefaultRecord;
    rec[0] = 0xAB; // lead word: ignored
    rec[1] = 0xCD;
    const float first = 1400.0f, second = 1480.5f;
    std::memcpy(&rec[9], &first, 4);
    std::memcpy(&rec[53], &second, 4);
    rec[47] = 0x20;
    rec[48] = 0x4E; // ModFreq 20000
    rec[51] = 0x00;
    rec[52] = 0x02; // NumBeams 512
    rec[65] = 6;    // Rx1 = row 6
    CPing p;
    // These fields get values that differ from what the record could supply, so a reader that
    // touched them would show up below. SosSource is the exception: loading resets it.
    p.TX2_ID = 77;
    p.AzVersion = 9;
    p.LeadWord = 5;
    p.SosSource = PingSosSource::kMeasured;
    ASSERT_TRUE(Load(p, rec));
    EXPECT_EQ(p.SosAtXd, second);
    EXPECT_EQ(p.SosSource, PingSosSource::kUnknown); // the record does not say where its speed came from
    EXPECT_EQ(p.TX2_ID, 77);
    EXPECT_EQ(p.AzVersion, 9);
    EXPECT_EQ(p.LeadWord, 5);
    EXPECT_EQ(p.NumBeams, 512);
    EXPECT_EQ(p.Rx1, 6);
    // BaseMF has no bytes of its own in the record and takes the loaded ModFreq. The sample period
    // follows from it as well, 1 / 20000 or 50 microseconds.
    EXPECT_EQ(p.BaseMF, 20000);
    EXPECT_DOUBLE_EQ(p.SamplePeriod, 1.0 / 20000);
    EXPECT_DOUBLE_EQ(p.CentreBeam, 256.0);
    const CArrType& rx = CArrType::s_types[6];
    // The step must be worked out after the whole record is in, since it needs the second speed,
    // the new beam count and the receiver row, which comes last.
    EXPECT_DOUBLE_EQ(p.BeamStep, second / (512.0 * rx.Freq * rx.Pitch));
    // Index 511 exists only if loading resized the per-beam arrays from the default 256 to the 512
    // beams in the record.
    EXPECT_EQ(p.GateStartL[511], 0);
}

// Nothing in the bytes announces the block: the reader must have HasFtSet set beforehand, as r
// does here. The block adds 100 bytes to the 69: nine 4-byte integers (36), 32 raw bytes and four
// doubles (32).
TEST(Ping, FtSetBlockFollowsWhenBothSidesHaveIt)
{
    CPing w;
    w.HasFtSet = 1;
    w.FtSet.Int[8] = -3;
    w.FtSet.Block[31] = 0x5A;
    w.FtSet.Dbl[0] = 1.0;
    w.FtSet.Dbl[1] = 2.0;
    w.FtSet.Dbl[2] = 3.0;
    w.FtSet.Dbl[3] = 4.0;
    std::vector<uint8_t> bytes = Store(w);
    ASSERT_EQ(bytes.size(), 169u);
    // Doubles travel in the order first, fourth, third, second.
    double d;
    // Skips the 69-byte base, the integers, the raw bytes and one double, which lands on the
    // second double stored. It holds Dbl[3], so 4.0 is expected.
    std::memcpy(&d, &bytes[69 + 36 + 32 + 8], 8);
    EXPECT_EQ(d, 4.0);
    CPing r;
    r.HasFtSet = 1;
    ASSERT_TRUE(Load(r, bytes));
    EXPECT_EQ(r.FtSet.Int[8], -3);
    EXPECT_EQ(r.FtSet.Block[31], 0x5A);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(r.FtSet.Dbl[i], i + 1.0);
}

TEST(Ping, DamagedRecordsFailOrFallBack)
{
    std::vector<Oru::Report> seen;
    // Reports are collected so they can be counted. The lambda refers to the local vector, so it
    // must not stay installed once the test body has ended.
    Oru::ReportHook old = Oru::SetReportHook([&](const Oru::Report& r) { seen.push_back(r); });
    {
        std::vector<uint8_t> rec = kDefaultRecord;
        // A bad row number is recoverable: each one is replaced by row 0 and reported, and the
        // load still succeeds. Two bad bytes therefore give two reports.
        rec[65] = 27; // Rx1 beyond the table
        rec[68] = 200;
        CPing p;
        ASSERT_TRUE(Load(p, rec));
        EXPECT_EQ(p.Rx1, 0);
        EXPECT_EQ(p.Tx2, 0);
        EXPECT_EQ(seen.size(), 2u);
    }
    {
        std::vector<uint8_t> rec = kDefaultRecord;
        // A beam count of -1 fails the load, and the ping keeps its earlier 256 instead of taking
        // the bad value. The zero ModFreq below is handled the same way.
        rec[51] = 0xFF;
        rec[52] = 0xFF; // NumBeams -1
        CPing p;
        EXPECT_FALSE(Load(p, rec));
        EXPECT_EQ(p.NumBeams, 256);
    }
    {
        std::vector<uint8_t> rec = kDefaultRecord;
        rec[47] = rec[48] = 0; // ModFreq 0
        CPing p;
        EXPECT_FALSE(Load(p, rec));
        EXPECT_EQ(p.ModFreq, 40000);
    }
    {
        // Forty bytes end one byte into TxRadius, so the archive runs out in the middle of a
        // field.
        std::vector<uint8_t> rec(kDefaultRecord.begin(), kDefaultRecord.begin() + 40);
        CPing p;
        EXPECT_FALSE(Load(p, rec));
    }
    Oru::SetReportHook(old);
}

TEST(Ping, SettingsRoundTripReadsDuplicateKeysInOrder)
{
    CESet out(1);
    CESetObj* o = out.AddCol("Pings")->AddObj("P", "CPing");
    CPing w;
    w.bfRng = 2.5f;
    w.AdcInput = 7;
    w.AutoXdGain = 1;
    w.RLELevel = 12;
    w.BaseMF = 123;
    w.SetNumBeams(128);
    w.PingID = 3;
    w.Settings(*o);
    // Settings appends one item per value, and the two repeated keys are counted once for each
    // appearance. Merging duplicates would change this total.
    EXPECT_EQ(o->GetCount(), 56);
    int bfRng = 0, autoXd = 0;
    for (COruPtr* n = o->GetHeadPos(); n;) {
        CESetItm* it = o->GetNext(n);
        bfRng += it->key == "bfRng";
        autoXd += it->key == "AutoXdGain";
    }
    EXPECT_EQ(bfRng, 2);
    EXPECT_EQ(autoXd, 2);

    CESet in(0);
    // The items are copied in their stored order, which matters because the second "bfRng" item
    // carries AdcInput. A lookup that stopped at the first match would hand AdcInput the value
    // meant for bfRng.
    CESetObj* i = in.AddCol("Pings")->AddObj("P", "CPing");
    for (COruPtr* n = o->GetHeadPos(); n;) {
        CESetItm* it = o->GetNext(n);
        i->AddTail(new CESetItm(it->key, it->value));
    }
    CPing r;
    r.Settings(*i);
    EXPECT_EQ(r.bfRng, 2.5f);
    EXPECT_EQ(r.AdcInput, 7);
    EXPECT_EQ(r.AutoXdGain, 1);
    EXPECT_EQ(r.RLELevel, 12);
    EXPECT_EQ(r.BaseMF, 123);
    EXPECT_EQ(r.NumBeams, 128);
    EXPECT_EQ(r.PingID, 3);

    // Every item carries its own value through a load and a store. The duplicated keys read the
    // same field twice, so the later reading of each field wins in both places.
    CESet crafted(0);
    CESetObj* c = crafted.AddCol("Pings")->AddObj("P", "CPing");
    std::vector<std::string> keys, values;
    for (COruPtr* n = o->GetHeadPos(); n;)
        keys.push_back(o->GetNext(n)->key);
    // The values run from 2 to 57 and are all different, so two fields swapped on load or store
    // would show up. The last item is NumBeams, hence the 57 expected below.
    for (size_t k = 0; k < keys.size(); ++k)
        values.push_back(std::to_string(k + 2));
    // Item 16 is read first and item 18 then overwrites the same field, so both are stored again
    // with the later value, 20. In the same way items 19 and 31 both come back as 33.
    values[16] = values[18]; // AutoXdGain, twice
    values[19] = values[31]; // AdcInput, then the second "bfRng"
    for (size_t k = 0; k < keys.size(); ++k)
        c->AddTail(new CESetItm(keys[k], values[k]));
    CPing all;
    all.Settings(*c);
    CESet again(1);
    CESetObj* a = again.AddCol("Pings")->AddObj("P", "CPing");
    all.Settings(*a);
    size_t at = 0;
    for (COruPtr* n = a->GetHeadPos(); n; ++at) {
        CESetItm* it = a->GetNext(n);
        ASSERT_LT(at, keys.size());
        EXPECT_EQ(it->key, keys[at]);
        EXPECT_EQ(it->value, values[at]) << it->key;
    }
    EXPECT_EQ(all.NumBeams, 57);

    // Without a "NumBeams" item the arrays stay as they are.
    CESet none(0);
    CESetObj* e = none.AddCol("Pings")->AddObj("P", "CPing");
    CPing k;
    k.SetNumBeams(64);
    k.Settings(*e);
    EXPECT_EQ(k.NumBeams, 64);
}

TEST(Ping, BeamCountAndSpeedOfSoundDerivedValues)
{
    CPing p;
    const double step = p.BeamStep;
    // Zero beams must not spoil later results: going back to 256 has to restore exactly the step
    // found before.
    p.SetNumBeams(0);
    p.SetNumBeams(256);
    EXPECT_EQ(p.BeamStep, step);
    EXPECT_EQ(p.CentreBeam, 128.0);
    p.SetSOSAtXd(1500.0f);
    // The centre depends on which setter ran last. With 256 beams SetNumBeams gives 128, while
    // SetSOSAtXd moves it to 127 until the count is set again.
    EXPECT_EQ(p.CentreBeam, 127.0);
    p.SetNumBeams(512);
    EXPECT_EQ(p.CentreBeam, 256.0);
    const CArrType& rx = CArrType::s_types[0];
    EXPECT_DOUBLE_EQ(p.BeamStep, 1500.0 / (512.0 * rx.Freq * rx.Pitch));

    const float bearings[3] = {0.1f, -0.2f, 0.3f};
    // The flag flips the sign of each bearing, and the table length becomes the beam count.
    // Expected values are widened from float because 0.1f and the double 0.1 differ.
    p.SetBearingTable(bearings, 3, true);
    EXPECT_EQ(p.NumBeams, 3);
    EXPECT_EQ(p.m_pBrg[0], -double(0.1f));
    EXPECT_EQ(p.m_pBrg[1], double(0.2f));
    // A null table clears the bearings to zero. The cast is needed to choose between the float and
    // double overloads.
    p.SetBearingTable(static_cast<const double*>(nullptr), 3);
    EXPECT_EQ(p.m_pBrg[2], 0.0);
}

TEST(Ping, CopyKeepsOwnArraysAndVersion)
{
    CPing a;
    a.SetNumBeams(4);
    a.GateStartL[3] = 9;
    a.m_pBrg[2] = 0.5;
    a.AzVersion = 1;
    a.ModFreq = 1234;
    a.SosSource = PingSosSource::kExternal;
    CPing b;
    b.AzVersion = 2;
    // Assignment copies the array contents into b's own storage, resized to 4 beams. AzVersion is
    // left out and stays at 2.
    b = a;
    EXPECT_EQ(b.SosSource, PingSosSource::kExternal);
    EXPECT_EQ(b.NumBeams, 4);
    EXPECT_NE(b.GateStartL, a.GateStartL);
    EXPECT_EQ(b.GateStartL[3], 9);
    EXPECT_EQ(b.m_pBrg[2], 0.5);
    EXPECT_EQ(b.AzVersion, 2);
    EXPECT_EQ(b.ModFreq, 1234);
}

TEST(Ping, HeadWordTables)
{
    struct {
        uint8_t code;
        // Codes 0 to 4 give 8 shifted left by the code. Any other code tried here falls back to
        // 16.
        unsigned div;
    } rates[] = {{0, 8}, {1, 16}, {2, 32}, {3, 64}, {4, 128}, {5, 16}, {255, 16}};
    CPing p;
    for (auto r : rates) {
        p.ScanRate = r.code;
        EXPECT_EQ(p.GetScanRate(), r.div) << int(r.code);
    }
    struct {
        int16_t absorb, spread;
        unsigned tvg;
    } tvgs[] = {
        {50, 5, (50u * 261600 / 240000) * 128 + 5},
        {0, 10, 11},
        {32767, 0, 511u * 128}, // the absorption part never passes 511
    };
    for (auto t : tvgs) {
        p.AbsorbGain = t.absorb;
        p.SpreadGain = t.spread;
        EXPECT_EQ(p.TVG(), t.tvg) << t.absorb;
    }
    p.GainBlank = 3;
    EXPECT_EQ(p.GetGainBlank(), unsigned(2 * 30000 * (3 / 1500.0)));

    CPing f;
    EXPECT_EQ(f.ExtModeFlags(), 0x40);
    f.Rx1 = 6;
    EXPECT_EQ(f.ExtModeFlags(), 0x00);
    f.AutoXdGain = 1;
    f.bfInXd = 1;
    f.bfFocus = 3;
    EXPECT_EQ(f.ExtModeFlags(), 0x81 | 0x1C | 0x20);
    f.bfBits = 0;
    EXPECT_EQ(f.ExtModeFlags(), 0x81 | 0x1C | 0x20 | 0x40);

    // The changes build up on one ping, so each expected width depends on the settings made before
    // it. The last step halves 128 to 64.
    CPing t;
    EXPECT_EQ(t.TransferWidth(), 512u);
    t.DataType = 1;
    EXPECT_EQ(t.TransferWidth(), 1024u);
    t.ExtDataMode = 0;
    EXPECT_EQ(t.TransferWidth(), 128u);
    t.HalfArr = 1;
    EXPECT_EQ(t.TransferWidth(), 64u);
    EXPECT_EQ(t.NElements(), 32u);
}

TEST(Ping, Conversions)
{
    CPing p;
    EXPECT_DOUBLE_EQ(p.GetImgRLM(400), 1500.0 * 0.5 * 400 / 40000);
    // The length 7.5 is exactly 400 samples, from 1500 * 0.5 * 400 / 40000. Anything slightly
    // longer counts as the next sample, so the conversion rounds up.
    EXPECT_EQ(p.GetImgRL(7.5), 400);
    EXPECT_EQ(p.GetImgRL(7.5001), 401);
    // GetTime and GetBrg take thousandths of a sample or beam, while GetRngL and GetBrgL return
    // whole ones: 2000 means sample 2, and 128000 means the centre beam, whose bearing is zero.
    EXPECT_DOUBLE_EQ(p.GetTime(2000), 2.0 / 40000);
    EXPECT_EQ(p.GetRngL(2.0 / 40000), 2);
    EXPECT_NEAR(p.GetBrg(128000), 0.0, 1e-12);
    EXPECT_EQ(p.GetBrgL(p.GetBrg(200000)), 200);
    // A pinger row as receiver has no pitch: the conversions stay defined.
    p.Rx1 = 17;
    p.SetNumBeams(100);
    (void)p.GetBrgL(0.3);
    EXPECT_EQ(p.Valid(), 0);
    p.RX1_ID = 1;
    p.TX1_ID = 2;
    EXPECT_EQ(p.Valid(), 1);
}

TEST(Ping, AcousticZoomRecords)
{
    CPing w;
    w.LongPulse = 1;
    std::vector<uint8_t> off;
    {
        CArchive ar(off, CArchive::store);
        // False here means that zoom is off, not that storing failed: the 11-byte head is still
        // written. An active zoom adds 28 bytes, made up of three doubles and two 16-bit words,
        // for 39 in all.
        EXPECT_FALSE(w.SerializeAcousticZoom(ar));
    }
    EXPECT_EQ(off.size(), 11u);
    w.AcousticZoom.Active = true;
    w.AcousticZoom.PosX = 1.5;
    w.AcousticZoom.PosY = -2.5;
    w.AcousticZoom.RangeCompression = 3;
    w.AcousticZoom.CompressionAux = 64;
    w.AcousticZoom.Magnification = 2.0;
    std::vector<uint8_t> on;
    {
        CArchive ar(on, CArchive::store);
        EXPECT_TRUE(w.SerializeAcousticZoom(ar));
    }
    ASSERT_EQ(on.size(), 39u);
    CPing r;
    {
        CArchive ar(on.data(), on.size());
        EXPECT_TRUE(r.SerializeAcousticZoom(ar));
        EXPECT_FALSE(ar.Failed());
    }
    EXPECT_EQ(r.LongPulse, 1);
    EXPECT_EQ(r.AcousticZoom.PosY, -2.5);
    EXPECT_EQ(r.AcousticZoom.CompressionAux, 64);

    // Version 1: two bytes before the compression words, a vector after; the position stays.
    std::vector<uint8_t> v1;
    {
        CArchive ar(v1, CArchive::store);
        ar.WriteU16(1);
        ar.WriteU16(0);
        ar.WriteU32(0);
        ar.WriteU16(7);
        ar.WriteU8(1);
        ar.WriteU8(0xEE);
        ar.WriteU8(0xEE);
        ar.WriteU16(4);
        ar.WriteU16(32);
        ar.WriteDouble(3.0);
        for (int i = 0; i < 3; ++i)
            ar.WriteDouble(9.0);
        ar.WriteU8(0x77); // the byte after the record
    }
    CPing r1;
    r1.AcousticZoom.PosX = 0.25;
    CArchive ar(v1.data(), v1.size());
    EXPECT_TRUE(r1.SerializeAcousticZoom(ar));
    EXPECT_EQ(r1.AzVersion, 1);
    EXPECT_EQ(r1.AcousticZoom.RangeCompression, 4);
    EXPECT_EQ(r1.AcousticZoom.Magnification, 3.0);
    EXPECT_EQ(r1.AcousticZoom.PosX, 0.25);
    // Reading 0x77 next proves that the version 1 branch consumed the two extra bytes and the
    // trailing vector. A reader that skipped either would leave the archive at the wrong place for
    // whatever follows.
    EXPECT_EQ(ar.ReadU8(), 0x77);
}
