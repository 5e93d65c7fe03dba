// Sensor records: the factory by type code and the stored bytes of every class, against hand-written fixtures.
#include "data/SnsrInf.h"

#include "platform/sys/Archive.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Reads two digits per byte and skips spaces between pairs, so a fixture may be grouped freely by
// field: "0A  FF" gives 10 and 255. A space inside a pair would shift every later byte.
std::vector<uint8_t> Hex(const std::string& text)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        out.push_back(uint8_t(std::strtoul(text.substr(i, 2).c_str(), nullptr, 16)));
        i += 2;
    }
    return out;
}

// Runs Serialize on a storing archive and returns what it wrote. A failed archive is reported
// without stopping, so the caller still gets the bytes for its own comparison.
std::vector<uint8_t> Store(CSnsrInf& r)
{
    std::vector<uint8_t> bytes;
    CArchive ar(bytes, CArchive::store);
    r.Serialize(ar);
    EXPECT_FALSE(ar.Failed());
    return bytes;
}

// type, sensorId 7, text "ab" (wide form), status 0x0102, time 1.5
std::string Base(const char* type)
{
    // The common 20-byte prefix, little-endian: type and sensorId take one byte each, FF FE FF
    // marks a wide string, 02 is its length in characters, two bytes per character follow, then
    // two bytes of status and a double for the time.
    return std::string(type) + " 07 FF FE FF 02 61 00 62 00 02 01 00 00 00 00 00 00 F8 3F ";
}

// One record class: hex is the whole stored record, prefix included, while fill sets just the
// fields the class adds. A null fill means that the class adds no stored field or that its default
// already matches the bytes.
struct Fixture {
    int type;
    std::string hex;
    std::function<void(CSnsrInf&)> fill;
};

// Wraps a function on a concrete class so that the table can hold it as one on the base. The cast
// to a reference throws std::bad_cast if the factory made another class. T has to be spelled out
// at the call because it cannot be deduced from a lambda.
template <class T> std::function<void(CSnsrInf&)> Fill(std::function<void(T&)> f)
{
    return [f](CSnsrInf& r) { f(dynamic_cast<T&>(r)); };
}

// One entry per code the factory knows; 12 and 13 are left out because Create returns null for
// them.
std::vector<Fixture> Fixtures()
{
    return {
        {0, Base("00"), nullptr},
        {1,
         Base("01") + "00 00 00 00 00 00 F0 3F  00 00 00 00 00 00 00 40  00 00 00 00 00 00 08 C0 "
                      "00 00 00 00 00 00 E0 3F  00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00 "
                      "00 00 80 3F  00 00 00 40  00 00 00 3F  09 00",
         Fill<CSnsrPos>([](CSnsrPos& r) {
             // Each vector is stored as three doubles, the next three fields as floats and
             // satellites in two bytes, hence the closing 09 00.
             r.geo = CV3(1, 2, -3);
             r.local = CV3(0.5, 0, 0);
             r.spare1 = 1;
             r.spare2 = 2;
             r.hdop = 0.5f;
             r.satellites = 9;
         })},
        {2, Base("02") + "00 00 80 3F 00 00 00 40", Fill<CSnsrGyro>([](CSnsrGyro& r) {
             r.heading = 1;
             r.spare = 2;
         })},
        // spare2 is stored before spare1.
        {3, Base("03") + "00 00 00 3F  00 00 40 40  00 00 80 40  00 00 00 40  00 00 80 3F",
         Fill<CSnsrMru>([](CSnsrMru& r) {
             r.pitch = 0.5f;
             r.roll = 3;
             r.heave = 4;
             r.spare1 = 1;
             r.spare2 = 2;
         })},
        {4, Base("04") + "00 00 00 40  00 00 80 3F  01 00", Fill<CSnsrZ>([](CSnsrZ& r) {
             r.depth = 2;
             // The fixture has a float of 1 between depth and this two-byte flag: that is scale,
             // which keeps its default here.
             r.plain = 1;
         })},
        {5, Base("05") + "02 00 00 00  00 00 80 3F  00 00 80 BF  00 00 00 40", Fill<CSnsrArt>([](CSnsrArt& r) {
             r.axis = 2;
             r.angle = 1;
             r.minAngle = -1;
             r.maxAngle = 2;
         })},
        {6, Base("06") + "00 80 BB 44", nullptr}, // default speed of sound 1500
        {7, Base("07") + "00 00 00 00 00 00 F8 3F  02 1E", Fill<CSnsrTime>([](CSnsrTime& r) {
             r.utc = 1.5;
             // The zone parts take one byte each, so 30 minutes is the single byte 1E.
             r.zoneHours = 2;
             r.zoneMinutes = 30;
         })},
        {8, Base("08") + "00 00 00 3F", Fill<CSnsrAlt>([](CSnsrAlt& r) { r.altitude = 0.5f; })},
        {9,
         Base("09") + "02 00 00 00  FF FE FF 01 61 00  00 00 00 00 00 00 F8 3F  FF FE FF 01 62 00  "
                      "00 00 00 00 00 00 00 40",
         Fill<CSnsrClt>([](CSnsrClt& r) {
             // The elements must exist before they are filled. The stored form is a four-byte
             // count, then name and value for each pair in turn.
             r.values.SetSize(2);
             r.values[0]->name = "a";
             r.values[0]->value = 1.5;
             r.values[1]->name = "b";
             r.values[1]->value = 2;
         })},
        {10, Base("0A") + "00 00 80 3F  00 00 00 40  00 00 40 40  00 00 80 40", Fill<CSnsrVTG>([](CSnsrVTG& r) {
             r.courseTrue = 1;
             r.courseMagnetic = 2;
             r.speedKnots = 3;
             r.speedKmh = 4;
         })},
        {11, Base("0B"), nullptr},
        {14, Base("0E") + "00 00 00 40", Fill<CSnsrMarker>([](CSnsrMarker& r) { r.distance = 2; })},
        {15, Base("0F"), nullptr},
        {16, Base("10"), nullptr},
        {17, Base("11") + "00 00 80 BF", Fill<CSnsrTmp>([](CSnsrTmp& r) { r.temperature = -1; })},
        {18, Base("12") + "00 00 00 40  FF FE FF 03 62 00 61 00 72 00  00 00 80 40  FF FE FF 01 4B 00",
         Fill<CSnsrPressure>([](CSnsrPressure& r) {
             r.pressure = 2;
             r.pressureUnit = "bar";
             r.temperature = 4;
             r.temperatureUnit = "K";
         })},
        {19, Base("13") + "03 00 00 00  AA BB CC", Fill<CSensorClientBinaryData>([](CSensorClientBinaryData& r) {
             // length must agree with the block allocated below, since it decides how many bytes
             // follow the four-byte length in the stored record.
             r.length = 3;
             r.data = static_cast<uint8_t*>(std::malloc(3));
             r.data[0] = 0xAA;
             r.data[1] = 0xBB;
             r.data[2] = 0xCC;
         })},
    };
}

// Checks both directions: a filled record must store exactly the fixture, and a fresh record
// loaded from the fixture must store it again. The second pass would show a field that is written
// but not read back.
TEST(SnsrArchive, EveryClassStoresAndLoadsItsFixtureByteForByte)
{
    for (const Fixture& f : Fixtures()) {
        SCOPED_TRACE("type " + std::to_string(f.type));
        const std::vector<uint8_t> want = Hex(f.hex);

        std::unique_ptr<CSnsrInf> made(CSnsrInf::Create(f.type));
        ASSERT_TRUE(made);
        made->type = uint8_t(f.type); // plain records of 15 and 16 are made as type 0
        made->sensorId = 7;
        made->text = "ab";
        made->status = 0x0102;
        made->time = 1.5;
        if (f.fill)
            f.fill(*made);
        EXPECT_EQ(Store(*made), want);

        // Loading overwrites every stored field: storing what was loaded gives the fixture back.
        std::unique_ptr<CSnsrInf> loaded(CSnsrInf::Create(f.type));
        CArchive in(want.data(), want.size());
        loaded->Serialize(in);
        EXPECT_FALSE(in.Failed());
        // Ending exactly at the last byte shows that the loader took the whole record; one that
        // stopped early would not set the failure flag.
        EXPECT_EQ(in.GetPosition(), want.size());
        EXPECT_EQ(loaded->type, f.type);
        EXPECT_EQ(loaded->text, "ab");
        EXPECT_EQ(Store(*loaded), want);
    }
}

// Not even the base fields are written: text is set on the first record and its output is still
// empty.
TEST(SnsrArchive, StreamRecordsStoreNothingAtAll)
{
    CSnsStreamSCADA scada;
    scada.b1 = 1;
    scada.text = "not stored";
    CSnsStreamStallPing stall;
    stall.stall = 1;
    EXPECT_TRUE(Store(scada).empty());
    EXPECT_TRUE(Store(stall).empty());
}

TEST(SnsrArchive, EightBitStringsAreAcceptedOnLoad)
{
    // Heading record with its text "ab" in the 8-bit form: a bare length byte and Latin-1 bytes.
    const std::vector<uint8_t> bytes = Hex("02 07 02 61 E9 02 01 00 00 00 00 00 00 F8 3F 00 00 80 3F 00 00 00 40");
    // Apart from the string form the layout is the usual one: type 02, sensor 07, length 02, two
    // characters, status, time, then heading and spare as floats.
    CSnsrGyro g;
    CArchive in(bytes.data(), bytes.size());
    g.Serialize(in);
    EXPECT_FALSE(in.Failed());
    EXPECT_EQ(g.text, "a\u00E9");
    EXPECT_EQ(g.status, 0x0102);
    EXPECT_EQ(g.heading, 1.0f);
    EXPECT_EQ(g.spare, 2.0f);
}

TEST(SnsrFactory, CreateByTypeCode)
{
    // 12 and 13 are gaps among the known codes, 20 is one past the last, and -1 and 255 lie well
    // outside. Each must give null, so callers have to check the result.
    for (int t : {12, 13, 20, -1, 255})
        EXPECT_EQ(CSnsrInf::Create(t), nullptr) << t;
    std::unique_ptr<CSnsrInf> bin(CSnsrInf::Create(19));
    ASSERT_TRUE(bin);
    EXPECT_EQ(bin->type, 19);
    EXPECT_EQ(static_cast<CSensorClientBinaryData*>(bin.get())->length, 0u);
    // Plain records are type 0 until loading reads the stored code.
    std::unique_ptr<CSnsrInf> pps(CSnsrInf::Create(15));
    EXPECT_EQ(pps->type, 0);
    // The temporary unique_ptr owns the record until the whole comparison has been evaluated, so
    // the field is read before the record is deleted.
    EXPECT_EQ(std::unique_ptr<CSnsrSOS>(static_cast<CSnsrSOS*>(CSnsrInf::Create(6)))->sos, 1500.0f);
    EXPECT_EQ(std::unique_ptr<CSnsrZ>(static_cast<CSnsrZ*>(CSnsrInf::Create(4)))->scale, 1.0f);
    EXPECT_EQ(CSnsrInf::s_types[1], "Geo Position");
    // The name table is indexed by type code, so the gap at 12 holds an empty name and 19 stays in
    // its place.
    EXPECT_EQ(CSnsrInf::s_types[12], "");
    EXPECT_EQ(CSnsrInf::s_types[19], "Client Binary");
}

TEST(SnsrFactory, CreateCopyKeepsClassAndFields)
{
    CSnsrPos pos;
    pos.geo = CV3(-3, 50, 1);
    pos.satellites = 7;
    pos.sensorId = 4;
    std::unique_ptr<CSnsrInf> copy(CSnsrInf::CreateCopy(&pos));
    // The dynamic cast proves that the copy is a real CSnsrPos and not a base record carrying its
    // code.
    auto* p = dynamic_cast<CSnsrPos*>(copy.get());
    ASSERT_TRUE(p);
    EXPECT_EQ(p->geo, pos.geo);
    EXPECT_EQ(p->satellites, 7);
    EXPECT_EQ(p->sensorId, 4);

    CSnsrInf plain;
    plain.type = SNSR_PPS;
    std::unique_ptr<CSnsrInf> pc(CSnsrInf::CreateCopy(&plain));
    ASSERT_TRUE(pc);
    // A copy keeps the code of a plain record, whereas Create(15) hands out type 0.
    EXPECT_EQ(pc->type, SNSR_PPS);

    CSensorClientBinaryData bin;
    // Binary and stream records are not copied at all; the result is null.
    EXPECT_EQ(CSnsrInf::CreateCopy(&bin), nullptr);
    CSnsStreamStallPing stall;
    EXPECT_EQ(CSnsrInf::CreateCopy(&stall), nullptr);
}

// Counts and lengths come from outside bytes: a record that claims more than it carries fails
// without allocating what it claims (AddressSanitizer would stop a 4 GB request).
TEST(SnsrArchive, FalseCountsAndLengthsFailWithoutAllocatingThem)
{
    {
        // The count claims 4294967295 pairs, but the bytes hold one complete pair and the first
        // three bytes of a second name.
        const std::vector<uint8_t> bytes =
            Hex(Base("09") + "FF FF FF FF  FF FE FF 01 61 00  00 00 00 00 00 00 F8 3F  FF FE FF");
        CSnsrClt c;
        CArchive in(bytes.data(), bytes.size());
        c.Serialize(in);
        EXPECT_TRUE(in.Failed());
        ASSERT_EQ(c.values.GetSize(), 1u); // the one complete pair
        EXPECT_EQ(c.values[0]->name, "a");
    }
    {
        // The length reads as 0xFFFFFF00, almost 4 GB, with three bytes behind it. After the
        // failure length and data must still agree: zero and null.
        const std::vector<uint8_t> bytes = Hex(Base("13") + "00 FF FF FF  AA BB CC");
        CSensorClientBinaryData b;
        CArchive in(bytes.data(), bytes.size());
        b.Serialize(in);
        EXPECT_TRUE(in.Failed());
        EXPECT_EQ(b.length, 0u);
        EXPECT_EQ(b.data, nullptr);
    }
    {
        // A binary record loaded over one that held data replaces it.
        const std::vector<uint8_t> bytes = Hex(Base("13") + "01 00 00 00  5A");
        CSensorClientBinaryData b;
        // The old block is longer than the new one, so a load that kept the old length would show
        // 2 instead of 1.
        b.length = 2;
        b.data = static_cast<uint8_t*>(std::malloc(2));
        CArchive in(bytes.data(), bytes.size());
        b.Serialize(in);
        ASSERT_EQ(b.length, 1u);
        EXPECT_EQ(b.data[0], 0x5A);
    }
}

} // namespace

namespace {

// A stored code that names another class must not let a reader cast the record into that class.
TEST(SnsrArchive, StoredCodeOfAnotherClassIsRefused)
{
    // The bytes after the prefix are a valid heading and spare, so the code 07 is the only thing
    // that does not fit a CSnsrGyro.
    const std::vector<uint8_t> bytes = Hex(Base("07") + "00 00 80 3F 00 00 00 40");
    CSnsrGyro g;
    CArchive in(bytes.data(), bytes.size());
    g.Serialize(in);
    EXPECT_TRUE(in.Failed());
    // The refused code must not stay in the object, or later code that trusts type would cast it
    // wrongly.
    EXPECT_EQ(g.type, SNSR_GYRO);

    // CreateCopy goes by the real class as well as the code. A gyro record labelled as time and a
    // base record labelled as position both give null, since copying by the code alone would read
    // fields the object does not have.
    g.type = SNSR_TIME;
    EXPECT_EQ(CSnsrInf::CreateCopy(&g), nullptr);
    CSnsrInf plain;
    plain.type = SNSR_POS;
    EXPECT_EQ(CSnsrInf::CreateCopy(&plain), nullptr);
}

} // namespace
