// Beamformer modifiers: constants, zones, coefficients, calibration files, packing, the modifiers file and the flash jobs against the simulated head.
#include "sonarnet/tests/LumTestUtil.h"

#include "sonarnet/LumFirmware.h"
#include "sonarnet/LumModifierJobs.h"
#include "sonarnet/LumSonar.h"
#include "sonarnet/LumaroNetwork.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/inotify.h>

using namespace LumTest;

namespace {
// A temporary directory that lives as long as the object. The destructor removes it with all its
// content, so paths returned by Write are usable only while the Scratch is in scope.
struct Scratch {
    std::string dir;
    Scratch()
    {
        // mkdtemp replaces the six X characters in place, so the template has to be a writable
        // array and not a pointer to a literal.
        char tmpl[] = "/tmp/lummodXXXXXX";
        dir = ::mkdtemp(tmpl);
        // The trailing slash lets callers join dir and a file name with a plain +.
        dir += "/";
    }
    ~Scratch() { std::system(("rm -rf '" + dir + "'").c_str()); }
    std::string Write(const std::string& name, const std::string& text) const
    {
        // The stream is a temporary, destroyed at the end of the statement. That flushes and
        // closes the file before its path is handed to the code under test.
        std::ofstream(dir + name, std::ios::binary) << text;
        return dir + name;
    }
    std::string Read(const std::string& name) const
    {
        std::ifstream f(dir + name, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
};

// The messages the library shows, under their own lock.
std::mutex g_mx;
// Waits for a code.
bool WaitCode(int code, int ms)
{
    // The list is checked before the first sleep, so a code that is already recorded is found at
    // once. ms counts the sleeps alone; the real wait can be somewhat longer.
    for (int t = 0; t < ms; t += 10) {
        for (int c : Codes())
            if (c == code)
                return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}
// Waits for one of the end codes of the jobs.
bool WaitEnd(int ms = 10000)
{
    // Failure codes end the wait as well as success codes, so true says merely that a job ended.
    // Callers compare Codes() afterwards to see how: 3 closes a good programming run, 42 a check
    // that matched and 47 one that did not.
    for (int t = 0; t < ms; t += 10) {
        for (int c : Codes())
            if (c == 3 || c == 4 || c == 8 || c == 9 || c == 10 || c == 11 || c == 42 || c == 47 || c == 48)
                return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Pairs of text and title in the order shown. Hold g_mx to read or clear them.
std::vector<std::pair<std::string, std::string>> g_messages;
// Copies both strings at once, so the pointers need not outlive the call. It takes g_mx itself, so
// a caller must not hold that lock while calling into the library.
void OnMessage(const char* text, const char* title)
{
    std::lock_guard<std::mutex> l(g_mx);
    g_messages.emplace_back(text, title);
}

// Small tables with the real geometry (the same aperture over fewer elements), so that jobs
// over the network take a moment: 16 channels, 16 beams, 4 zones, 4160-byte tables.
void SmallDims(CLumaroModifiers& m)
{
    // 16 elements at 0.0066 m span the same 0.1056 m as 96 elements at 0.0011 m. The block size is
    // a header of one 4-byte word per channel, 64 bytes, plus 4 zones * 16 channels * 16 beams * 4
    // bytes = 4096, together 4160. The second table then starts at 0x820000. For a sonar reachable
    // by other threads, callers hold modifiers.lock around this.
    m.channels = 16;
    m.beams = 16;
    m.elementSpacing = 0.0066;
    m.zonesRequested = 4;
    m.blockSize = 16 * 4 + 4 * 16 * 16 * 4;
    m.speedCount = 2;
    m.baseAddress = 0x800000;
    m.addressStep = 0x20000;
}

// Builds the input of Coefficient for one speed of sound. The speed is set before
// PrepareCalibration, and callers set the channel and beam counts of m before coming here. Tests
// read the wavelength back from the result instead of working it out again.
CLumaroModifierCalc UnitCalc(const CLumaroModifiers& m, std::vector<double> angles)
{
    CLumaroModifierCalc v;
    v.angles = std::move(angles);
    v.sos = 1500.0;
    m.PrepareCalibration(v);
    return v;
}
} // namespace

// One full table takes 21 zones * 96 channels * 256 beams * 4 bytes plus a 384-byte header,
// 2064768 bytes, which fits in the address step of 0x200000 (2097152).
TEST(LumModifiers, ConstantsFollowTheHeadType)
{
    struct Row {
        int type;
        int zones, speeds;
        uint32_t blockSize, base, step;
        double baseSpeed;
    } rows[] = {
        {0, 21, 60, 21 * 98304 + 384, 0x800000, 0x200000, 1400.0},
        {5, 21, 56, 21 * 98304 + 384, 0x1000000, 0x200000, 1406.4},
        // Second-generation heads take their modifiers over the network only.
        {33, 21, 0, 21 * 98304 + 384, 0x2000000, 0, 1400.0},
    };
    for (const Row& r : rows) {
        CLumAcoustics ac;
        ASSERT_TRUE(ac.Set(r.type));
        CLumaroModifiers m;
        m.SetConstants(ac);
        EXPECT_EQ(m.beams, 256) << r.type;
        EXPECT_EQ(m.channels, 96) << r.type;
        EXPECT_EQ(m.zonesRequested, r.zones) << r.type;
        EXPECT_EQ(m.speedCount, r.speeds) << r.type;
        EXPECT_EQ(m.blockSize, r.blockSize) << r.type;
        EXPECT_EQ(m.baseAddress, r.base) << r.type;
        EXPECT_EQ(m.addressStep, r.step) << r.type;
        EXPECT_NEAR(m.baseSpeed, r.baseSpeed, 1e-9) << r.type;
        // The last speed table is the head's highest speed of sound.
        if (r.speeds) {
            // Neighbouring tables lie 3.2 apart, and n tables span n - 1 steps: 1400.0 + 3.2 * 59
            // = 1588.8 for type 0 and 1406.4 + 3.2 * 55 = 1582.4 for type 5.
            EXPECT_NEAR(m.baseSpeed + 3.2 * (r.speeds - 1), ac.sosMax, 1e-9) << r.type;
        }
    }
}

TEST(LumModifiers, ZonesEndAtTheFarFieldAndPackIntoTheHeader)
{
    CLumAcoustics ac;
    ac.Set(0);
    CLumaroModifiers m;
    m.SetConstants(ac);
    m.ComputeZones();
    ASSERT_EQ(m.zoneCount, 21);
    EXPECT_EQ(m.zoneStart[0], 27u);
    // The range is the centre of the zone's first cell: 27.5 cells of 0.008294 m give about 0.2281
    // m.
    EXPECT_NEAR(m.zoneRange[0], 0.008294 / 2 + 0.008294 * 27, 1e-4);
    // 1e9 stands for the far field; the coefficient tests pass the same value as a range.
    EXPECT_EQ(m.zoneRange[20], 1e9);
    // Starts must rise strictly, since two equal starts would describe a zone without cells.
    for (int z = 1; z < 21; ++z)
        EXPECT_GT(m.zoneStart[z], m.zoneStart[z - 1]);
    // Entries past zoneCount stay 0, and the header check on word 21 below relies on the same
    // rule.
    for (int z = 21; z < CLumaroModifiers::kMaxZones; ++z)
        EXPECT_EQ(m.zoneStart[z], 0u);

    // The outer index is the zone, the inner one a flat array over 96 channels and 256 beams. With
    // zeros throughout, the nonzero bytes in the output can come from the header alone.
    std::vector<std::vector<uint16_t>> first(21, std::vector<uint16_t>(96 * 256, 0)), second = first;
    std::vector<uint8_t> out;
    m.Pack(first, second, out, m.blockSize);
    ASSERT_EQ(out.size(), m.blockSize);
    // Word i holds the next zone's first cell big-endian in its upper half; the last zone's word 0xFFFF.
    EXPECT_EQ(out[2] << 8 | out[3], int(m.zoneStart[1]));
    EXPECT_EQ(out[0] | out[1], 0);
    // Word 20 belongs to the last of the 21 zones and starts at byte 80. No zone follows it, so it
    // carries the end mark in place of a first cell.
    EXPECT_EQ(out[20 * 4 + 2], 0xFF);
    EXPECT_EQ(out[20 * 4 + 3], 0xFF);
    EXPECT_EQ(out[21 * 4 + 2] | out[21 * 4 + 3], 0);
}

// Recomputes the phase from plain geometry and compares it with Coefficient bit for bit. With unit
// calibration the first value is the sine and the second the cosine, both scaled by 16383.
TEST(LumModifiers, UnitCalibrationCoefficients)
{
    CLumAcoustics ac;
    ac.Set(0);
    CLumaroModifiers m;
    m.SetConstants(ac);
    m.channels = 9; // an odd count puts channel 4 at the array centre
    m.beams = 3;
    const std::vector<double> angles = {-0.9, 0.0, 0.4};
    const CLumaroModifierCalc v = UnitCalc(m, angles);
    struct Row {
        int c, b;
        double x;
    } rows[] = {{4, 1, 0.5}, {4, 1, 1e9}, {0, 0, 0.3}, {8, 2, 0.25}, {1, 2, 2.0}, {7, 0, 1e9}, {3, 0, 0.0}};
    for (const Row& r : rows) {
        // Element position along the array, measured from its centre: channel 0 lies four spacings
        // to the negative side, channel 8 four to the positive side.
        const double y = (r.c - 4.0) * m.elementSpacing;
        const double th = angles[size_t(r.b)];
        // Distance from the element to the point at range x in beam direction th. Since dist^2 -
        // x^2 = y^2 - 2xy sin(th), the path difference can also be written as that expression over
        // dist + x. The far-field rows need this form: near 1e9 a double resolves about 1.2e-7 m,
        // too coarse for a phase that is compared after truncation.
        const double dist = std::hypot(r.x * std::sin(th) - y, r.x * std::cos(th));
        // The reference takes dist - x directly, which is exact enough below 1e9 m.
        const double phi =
            (r.x >= 1e9 ? (y * y - 2 * r.x * y * std::sin(th)) / (dist + r.x) : dist - r.x) * 2 * M_PI / v.wavelength;
        uint16_t f = 0, s = 0;
        m.Coefficient(v, r.c, r.b, r.x, f, s);
        // Truncation goes toward zero, and the mask keeps 15 bits of two's complement: -1 becomes
        // 0x7FFF. Bit 15 stays clear here; in a finished table it holds the delay mark.
        EXPECT_EQ(f, uint16_t(int(std::trunc(16383 * std::sin(phi))) & 0x7FFF)) << r.c << "," << r.b << " at " << r.x;
        EXPECT_EQ(s, uint16_t(int(std::trunc(16383 * std::cos(phi))) & 0x7FFF)) << r.c << "," << r.b << " at " << r.x;
    }
    // Beam angle 0 at the array centre: no phase at any range.
    for (double x : {0.1, 3.0, 1e9}) {
        // Both start at 1, a value neither may end with, so an output that Coefficient left
        // untouched would be noticed.
        uint16_t f = 1, s = 1;
        m.Coefficient(v, 4, 1, x, f, s);
        EXPECT_EQ(f, 0);
        EXPECT_EQ(s, 16383);
    }
}

// Checks three things in turn: how the two files are laid out in memory, how their values enter a
// coefficient, and that a calculation over several speeds does not reopen them.
TEST(LumModifiers, CalibrationFilesFillEveryBeamOfAChannelAndAreReadOncePerCalculation)
{
    Scratch dir;
    CLumaroModifiers m;
    SmallDims(m);
    m.frequency = 723379.63;
    m.modulationFrequency = m.frequency / 8;
    std::string tx, rx;
    // The transmitter file has one gain per line and beam, from 0.50 for beam 0 to 0.65 for beam
    // 15.
    for (int b = 0; b < 16; ++b)
        tx += std::to_string(0.5 + b * 0.01) + "\n";
    // The receiver file has one "re,im" pair per line and channel; channel 5 gets 0.5,0.75.
    // to_string writes six decimals, hence the tolerance of 1e-6 further down.
    for (int c = 0; c < 16; ++c)
        rx += std::to_string(c * 0.1) + "," + std::to_string(1.0 - c * 0.05) + "\n";
    m.calibrationMode = 1;
    m.transmitterFile = dir.Write("tx.txt", tx);
    m.receiverFile = dir.Write("rx.txt", rx);

    std::vector<double> angles(16);
    // Sixteen angles placed evenly around broadside, from -0.375 to 0.375.
    for (int b = 0; b < 16; ++b)
        angles[size_t(b)] = (b - 7.5) * 0.05;
    CLumaroModifierCalc v = UnitCalc(m, angles);
    const char* failure = nullptr;
    ASSERT_TRUE(m.LoadCalibration(v, &failure));
    for (int c : {0, 5, 15})
        for (int b : {0, 9, 15}) {
            // The array runs over beams within channels: channel 5, beam 9 is entry 5 * 16 + 9 =
            // 89. A channel's pair is repeated for its 16 beams.
            EXPECT_NEAR(v.calibration[size_t(c * 16 + b)].re, c * 0.1, 1e-6) << c << "," << b;
            EXPECT_NEAR(v.calibration[size_t(c * 16 + b)].im, 1.0 - c * 0.05, 1e-6) << c << "," << b;
        }
    EXPECT_NEAR(v.txGain[15], 0.65, 1e-6);
    // The pair reaches the coefficient: channel 0 is (0, 1), so first = -cos and second = sin, times the gain.
    uint16_t f = 0, s = 0;
    // Coefficient hands back the path difference it used, in the unit of the wavelength. Deriving
    // phi from it keeps this check on calibration apart from the check on geometry above.
    double pd = 0;
    m.Coefficient(v, 0, 3, 0.7, f, s, &pd);
    const double phi = pd * 2 * M_PI / v.wavelength;
    // Beam 3 has the gain 0.50 + 3 * 0.01 = 0.53. It passes through float because the comparison
    // is exact after truncation, where a tiny difference in the gain can change the last count.
    const double g = double(0.53f);
    EXPECT_EQ(f, uint16_t(int(std::trunc(16383 * g * -std::cos(phi))) & 0x7FFF));
    EXPECT_EQ(s, uint16_t(int(std::trunc(16383 * g * std::sin(phi))) & 0x7FFF));

    // Two speed tables of four zones each open each file once.
    int in = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(in, 0);
    // The watches are set after the direct LoadCalibration call above, so its opens do not count.
    inotify_add_watch(in, m.transmitterFile.c_str(), IN_OPEN);
    inotify_add_watch(in, m.receiverFile.c_str(), IN_OPEN);
    ASSERT_TRUE(m.CalculateTables(angles));
    EXPECT_EQ(m.zoneCount, 4);
    alignas(inotify_event) char buf[4096];
    // The descriptor is non-blocking: if no file was opened, read returns -1 and the comparison
    // fails instead of hanging.
    const ssize_t n = ::read(in, buf, sizeof buf);
    ::close(in);
    // An event for a watched file, unlike one for a watched directory, carries no name, so one
    // open takes exactly sizeof(inotify_event) bytes.
    EXPECT_EQ(n, ssize_t(2 * sizeof(inotify_event)));
}

// Calculates one real-size table and walks its bytes in packing order, looking at bit 15 of the
// packed values. It shows the layout: a 384-byte header, then 384 bytes per beam and zone.
TEST(LumModifiers, DelayMarksSetTheSecondValueAndTheFirstOnlyAcrossHalves)
{
    CLumAcoustics ac;
    ac.Set(0);
    CLumaroModifiers m;
    m.SetConstants(ac);
    // With a single speed just tables[0] is filled; tables[1] has to remain empty.
    m.speedCount = 1;
    COTFMutex bf;
    // The reset supplies the 256 beam angles that CalculateTables works on.
    bf.Reset(0, ac);
    ASSERT_TRUE(m.CalculateTables(bf.requested.angles));
    const CLumaroModifierTable& t = m.tables[0];
    ASSERT_EQ(t.data.size(), m.blockSize);
    EXPECT_EQ(t.address, 0x800000u);
    EXPECT_TRUE(m.tables[1].data.empty());
    // Walk the packed zones: for each beam in packing order, 48 words of first values, then 48 of second.
    int crossMarks = 0;
    // Skips the header of 96 words of 4 bytes.
    size_t pos = 384;
    for (int z = 0; z < m.zoneCount; ++z)
        for (int k = 0; k < 256; ++k) {
            // Beams are packed from the middle outwards, one half after the other: k = 0 is beam
            // 127, k = 127 is beam 0, then k = 128 to 255 are the beams of the same number.
            const int b = k < 128 ? 127 - k : k;
            for (int e = 0; e < 48; ++e) {
                const size_t fw = pos + size_t(e) * 4, sw = pos + 192 + size_t(e) * 4;
                for (int half = 0; half < 2; ++half) {
                    // One 4-byte word holds two channels with the odd one first: word 0 holds
                    // channels 1 and 0, word 47 channels 95 and 94.
                    const int c = 2 * e + (half == 0 ? 1 : 0);
                    // Values are stored high byte first, so 0x80 in the first of the two bytes is
                    // bit 15, the one a coefficient leaves clear.
                    const bool firstMarked = t.data[fw + size_t(half) * 2] & 0x80;
                    const bool secondMarked = t.data[sw + size_t(half) * 2] & 0x80;
                    if (firstMarked) {
                        // Only channels and beams from opposite halves carry the first value's mark.
                        EXPECT_NE(c >= 48, b >= 128) << z << "," << c << "," << b;
                        EXPECT_TRUE(secondMarked);
                        ++crossMarks;
                    }
                }
            }
            pos += 384;
        }
    // Without this the loop would also pass on a table that has no marks at all.
    EXPECT_GT(crossMarks, 0);
    // The walk ends exactly at the block size: 384 + 21 * 256 * 384 = 2064768.
    EXPECT_EQ(pos, size_t(m.blockSize));
}

// The single-speed image holds the packed table at its start and a block of per-zone channel
// offsets at its end, with zeros between. The offsets are checked against the arrays that the
// calculation leaves in m.
TEST(LumModifiers, SingleSpeedImageCarriesTheTableAndTheOffsets)
{
    CLumAcoustics ac;
    ac.Set(3);
    CLumaroModifiers m;
    m.SetConstants(ac);
    // A sector steered off broadside, so that the reference beams of the halves lie whole
    // delay steps apart across the array.
    CLumaroModifierVars table;
    table.count = 256;
    table.mode = 0;
    table.start = 0.17;
    table.end = 1.05;
    // The angles are rebuilt from count, mode, start and end, so those four are set first.
    table.Rebuild(3);
    table.sos = 1480.0;
    std::vector<uint8_t> image;
    ASSERT_TRUE(m.SingleSpeedImage(table, image));
    ASSERT_EQ(image.size(), 0x200000u);
    ASSERT_EQ(m.zoneCount, 21);
    EXPECT_EQ(m.transfer.length, 0x200000u);
    EXPECT_EQ(image[20 * 4 + 2], 0xFF);
    bool anyOffset = false;
    for (int z = 0; z < 32; ++z) {
        // The offsets fill the last 0x2000 bytes: 32 zones of 256 bytes from 0x1FE000 to 0x200000.
        const uint8_t* p = image.data() + 0x1FE000 + z * 256;
        for (int i = 0; i < 32; ++i) {
            for (int half = 0; half < 2; ++half) {
                // Within a zone the first 128 bytes belong to the negative beam half and the next
                // 128 to the positive one.
                const auto& offs = half ? m.zoneOffsetsPos : m.zoneOffsetsNeg;
                const uint8_t* w = p + half * 128 + i * 4;
                EXPECT_EQ(w[0], 0);
                // A word packs three channels that lie 32 apart, the lowest in the last byte: word
                // 5 is 0, then channels 69, 37 and 5. Thirty-two such words cover the 96 channels.
                // The casts compare negative offsets as bytes, so -1 matches 0xFF.
                EXPECT_EQ(w[1], uint8_t(offs[z][64 + i])) << z << "," << i;
                EXPECT_EQ(w[2], uint8_t(offs[z][32 + i])) << z << "," << i;
                EXPECT_EQ(w[3], uint8_t(offs[z][i])) << z << "," << i;
                // Remembers whether some offset was nonzero; otherwise an image full of zeros
                // would pass the comparisons.
                anyOffset = anyOffset || w[3] || w[2] || w[1];
            }
        }
        // The block has room for 32 zones while 21 are in use, and the slots of the others must be
        // zero.
        if (z >= 21) {
            EXPECT_EQ(std::count(p, p + 256, 0), 256) << z;
        }
    }
    EXPECT_TRUE(anyOffset);
    // Offsets are negative exactly where the channel half and the beam half differ.
    for (int z = 0; z < 21; ++z)
        for (int c = 0; c < 96; ++c) {
            // The product tests the sign without asking for a nonzero value: an offset of 0 is
            // allowed in both halves.
            EXPECT_GE(m.zoneOffsetsPos[z][c] * (c >= 48 ? 1 : -1), 0) << z << "," << c;
            EXPECT_GE(m.zoneOffsetsNeg[z][c] * (c >= 48 ? -1 : 1), 0) << z << "," << c;
        }
    // Between the table and the offsets the image stays zero.
    EXPECT_EQ(std::count(image.begin() + long(m.blockSize), image.begin() + 0x1FE000, 0), long(0x1FE000 - m.blockSize));
}

// A file holds, per table, the address in hexadecimal, the size in decimal and then one raw byte
// per line. Data bytes may look like line ends, so the reader must take a byte by its position and
// not by splitting lines.
TEST(LumModifiers, FileRoundTripsEveryByteValue)
{
    Scratch dir;
    CLumaroModifiers m;
    m.tables[0].address = 0x800000;
    // Chosen to confuse a text reader: LF, CR, space, 0x1A, 0xFF, zero and tab, with CR and LF
    // also next to each other in both orders.
    m.tables[0].data = {0x0A, 0x0D, 0x20, 0x1A, 0xFF, 0x00, 0x09, '\r', '\n', 0x0D, 0x0A};
    m.tables[1].address = 0x1FE0000;
    for (int i = 0; i < 256; ++i)
        m.tables[1].data.push_back(uint8_t(i));
    // The size is a field of its own beside the data, so tables filled by hand must have it set
    // before WriteFile.
    for (auto& t : m.tables)
        t.size = int32_t(t.data.size());
    const std::string file = dir.dir + "mods.txt";
    ASSERT_EQ(m.WriteFile(file.c_str()), 1);
    const std::string text = dir.Read("mods.txt");
    // The first 21 characters are the address line (8), the size line (4) and three byte lines of
    // 3 each. The LF and CR that come before a line's own CR LF are data.
    EXPECT_EQ(text.substr(0, 21), std::string("800000\r\n11\r\n\n\r\n\r\r\n \r\n"));

    CLumaroModifiers back;
    ASSERT_EQ(back.ReadFile(file.c_str()), 1);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(back.tables[i].address, m.tables[i].address);
        EXPECT_EQ(back.tables[i].data, m.tables[i].data);
    }
    EXPECT_EQ(back.TableCount(), 2);

    // Files with LF line ends read the same.
    const std::string lf = dir.Write("lf.txt", std::string("800000\n3\n\n\n\r\n\xFF\n", 15));
    ASSERT_EQ(back.ReadFile(lf.c_str()), 1);
    // After the size line, "\n\n" is the byte 0x0A with its line end and "\r\n" is the byte 0x0D
    // with a bare LF, not a CR LF pair around nothing.
    EXPECT_EQ(back.tables[0].data, (std::vector<uint8_t>{0x0A, 0x0D, 0xFF}));
    // The object held two tables from the previous read; a new read replaces them instead of
    // adding to them.
    EXPECT_EQ(back.TableCount(), 1);
}

// Runs the parser on small texts held in memory. 4 is the result for a bad format and 1 for
// success, and the limits are tried from both sides: 100 tables pass and 101 do not.
TEST(LumModifiers, MalformedFilesAreFormatErrors)
{
    std::string hundredOne;
    // One record is 11 characters long, so cutting the last 11 leaves 100 tables. They share one
    // address, which the parser accepts.
    for (int i = 0; i < 101; ++i)
        hundredOne += "800000\n1\nA\n";
    struct Row {
        const char* what;
        std::string text;
        int rc;
    } rows[] = {
        {"no table", "", 4},
        {"only blank lines", "\r\n\n", 4},
        {"address not hexadecimal", "GG\n1\nA\n", 4},
        {"address over 32 bits", "100000000\n1\nA\n", 4},
        {"negative size", "800000\n-5\nA\n", 4},
        {"size over 4 MiB", "800000\n4194305\n", 4},
        {"size 0", "800000\n0\n", 4},
        {"bytes cut short", "800000\n3\nA\nB\n", 4},
        {"byte line too long", "800000\n1\nAB\n", 4},
        {"101 tables", hundredOne, 4},
        {"one table", "800000\n1\nA\n", 1},
        {"100 tables", hundredOne.substr(0, hundredOne.size() - 11), 1},
    };
    for (const Row& r : rows) {
        // fmemopen may refuse a buffer of size zero, so the empty text is read from /dev/null. The
        // const_cast does no harm because the stream is opened for reading.
        FILE* f = r.text.empty() ? std::fopen("/dev/null", "rb")
                                 : fmemopen(const_cast<char*>(r.text.data()), r.text.size(), "rb");
        ASSERT_TRUE(f) << r.what;
        std::vector<CLumaroModifierTable> out;
        EXPECT_EQ(CLumaroModifiers::ParseFile(f, out), r.rc) << r.what;
        std::fclose(f);
    }
}

// Exercises the file and calculation calls on sonar 7 of the library's own instance. The same
// object is reached directly through s, so flags and tables can be compared with the return codes.
TEST(LumModifiers, CInterfaceReadsWritesAndReportsMissingCalibration)
{
    Scratch dir;
    LUM_SetMessageHook(OnMessage);
    // The same id is used in the LUMX_ calls below, which is what ties them to this object.
    CLumSonar* s = CLumaroNetwork::Instance().FindOrCreateSonar(7);
    ASSERT_TRUE(s);
    {
        std::lock_guard<std::mutex> l(s->modifiers.lock);
        SmallDims(s->modifiers);
    }
    // A file without tables gives 4 and clears the valid flag; a missing file gives 2.
    s->modifiersValid = true;
    EXPECT_EQ(LUMX_ReadModifiersFromFile(7, dir.Write("empty.txt", "").c_str()), 4);
    EXPECT_FALSE(s->modifiersValid);
    EXPECT_EQ(LUMX_ReadModifiersFromFile(7, (dir.dir + "none.txt").c_str()), 2);
    // A directory in place of a file also gives 2, the code of a file that is not there.
    EXPECT_EQ(LUMX_ReadModifiersFromFile(7, dir.dir.c_str()), 2);

    // Writing calculates first; what is written reads back and is valid.
    EXPECT_EQ(LUMX_WriteModifiersToFile(7, (dir.dir + "no/such/dir.txt").c_str()), 2);
    // The write failed on its path, but the calculation before it had already succeeded, so the
    // tables count as valid.
    EXPECT_TRUE(s->modifiersValid);
    EXPECT_EQ(LUMX_WriteModifiersToFile(7, (dir.dir + "out.txt").c_str()), 1);
    const std::vector<uint8_t> first = s->modifiers.tables[0].data;
    // Emptied so that the comparison below can succeed only with bytes that came from the file.
    s->modifiers.tables[0].data.clear();
    EXPECT_EQ(LUMX_ReadModifiersFromFile(7, (dir.dir + "out.txt").c_str()), 1);
    EXPECT_TRUE(s->modifiersValid);
    EXPECT_EQ(s->modifiers.tables[0].data, first);
    EXPECT_EQ(s->modifiers.TableCount(), 2);

    // Two gains and one pair are fewer than the 16 beams and 16 channels, yet the calculation
    // further down accepts both files.
    const std::string tx = dir.Write("tx.txt", "1\n1\n");
    const std::string rx = dir.Write("rx.txt", "1,0\n");
    struct Row {
        std::string tx, rx;
        const char* message;
    } rows[] = {
        {dir.dir + "missing-tx.txt", rx, "Error opening transmitter calibration file"},
        {tx, dir.dir + "missing-rx.txt", "Error opening receiver calibration file"},
    };
    // Each row names one missing file. The message list is cleared in its own scope so that g_mx
    // is free again before the library calls, whose hook takes the same lock.
    for (const Row& r : rows) {
        {
            std::lock_guard<std::mutex> l(g_mx);
            g_messages.clear();
        }
        LUMX_InitCalibrationValues(7, 1, r.tx.c_str(), r.rx.c_str());
        EXPECT_EQ(LUMX_CalculateModifiers(7), 0) << r.message;
        EXPECT_FALSE(s->modifiersValid);
        // Writing calculates again, fails for the same reason and returns 5, not the 2 of a bad
        // path.
        EXPECT_EQ(LUMX_WriteModifiersToFile(7, (dir.dir + "out2.txt").c_str()), 5) << r.message;
        std::lock_guard<std::mutex> l(g_mx);
        // Two messages, one from the calculation and one from the attempt to write.
        ASSERT_EQ(g_messages.size(), 2u) << r.message;
        EXPECT_EQ(g_messages[0].first, r.message);
        EXPECT_EQ(g_messages[0].second, "Lumaro Production Tool");
    }
    LUMX_InitCalibrationValues(7, 1, tx.c_str(), rx.c_str());
    EXPECT_EQ(LUMX_CalculateModifiers(7), 1);
    // Mode 0 goes without files, so empty names are accepted.
    LUMX_InitCalibrationValues(7, 0, "", "");
    EXPECT_EQ(LUMX_CalculateModifiers(7), 1);

    // Programming and checking need the production mode.
    CLumaroNetwork::Instance().progress = OnProgress;
    ClearReports();
    LUM_SetLumaroSoftwareMode("Oru");
    LUMX_ProgramModifiers(7);
    LUMX_CheckModifiers(7);
    // Gives a job started by mistake time to report before the list is found empty.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(Codes().empty());
    EXPECT_FALSE(s->programming);
    // The instance outlives this test, so the callbacks are taken out before the network stops.
    CLumaroNetwork::Instance().progress = nullptr;
    LUM_SetMessageHook(nullptr);
    LUM_StopLumaroNetwork();
}

namespace {
// A sonar of the library's own network facing the simulated head, with small tables.
struct SimRig {
    CLumaroNetwork net;
    CLumSonar* sonar = nullptr;
    std::unique_ptr<CLumSim> sim;
    SimRig()
    {
        // Reports are shared by the tests of this program, so old ones are dropped before the
        // network can add new ones.
        ClearReports();
        EXPECT_TRUE(net.Start());
        net.mode = 3;
        net.progress = OnProgress;
        sonar = net.FindOrCreateSonar(5);
        // The address comes before the switch, so sending to the alternative address starts with
        // the right target.
        sonar->altAddress = kHead;
        sonar->txToAlt = true;
        sonar->SetHeadType(3);
        {
            std::lock_guard<std::mutex> l(sonar->modifiers.lock);
            // Done after SetHeadType, so these dimensions are the ones in place when a job starts.
            SmallDims(sonar->modifiers);
        }
        sim = std::make_unique<CLumSim>(std::vector<std::string>{"--id", "5", "--period", "50"});
        EXPECT_TRUE(sim->Ready());
        // Waits up to 5 s for the simulated head's status to raise the link version to 2, so that
        // the jobs start with a sonar that has been heard from.
        for (int t = 0; t < 500 && sonar->linkVersion != 2; ++t)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Short waits keep the failing cases quick. These are static members, not settings of this
        // rig, so a test that needs other values sets them after building it.
        CLumFirmware::ackWaitMs = 300;
        CLumFirmware::readWaitMs = 300;
        LumModifierJobs::readWaitMs = 300;
    }
    // The simulated head goes first, then the network that listens to it.
    ~SimRig()
    {
        sim.reset();
        net.Stop();
    }
    // Flash is written in blocks of 1024 bytes, so the compared length is rounded up: 4160 bytes
    // become 5 blocks, 5120 bytes.
    bool Flash(uint32_t address, const std::vector<uint8_t>& data)
    {
        const size_t length = (data.size() + 1023) / 1024 * 1024;
        return sim->FlashHolds(address, data, length);
    }
};
} // namespace

// Programs two small tables, checks them against the flash, then changes the speeds and checks
// again to see the mismatch reported.
TEST(LumModifiers, ProgrammingAndCheckingAgainstTheSimulatedFlash)
{
    RunIsolated([] {
        SimRig rig;
        CLumSonar& s = *rig.sonar;
        ASSERT_TRUE(LumModifierJobs::StartProgramming(s));
        ASSERT_TRUE(WaitEnd());
        // Calculated first, then five verified blocks for each of the two tables.
        EXPECT_EQ(Codes(), (std::vector<int>{7, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 3}));
        // Index 0 is the calculation, 1 the start, 2 to 6 the blocks of table 0, 7 to 11 those of
        // table 1 and 12 the end. v4 of the start is the number of tables; in a block report v2 is
        // the block and v3 the table, both counted from 0.
        const auto r = Reports();
        EXPECT_EQ(r[1].v4, 2);
        EXPECT_EQ(r[7].v2, 0);
        EXPECT_EQ(r[7].v3, 1);
        EXPECT_EQ(r[11].v2, 4);
        EXPECT_TRUE(s.modifiersValid);
        EXPECT_FALSE(s.modifiersProgramming);
        EXPECT_FALSE(s.programming);
        for (int i = 0; i < 2; ++i)
            EXPECT_TRUE(rig.Flash(0x800000 + 0x20000 * uint32_t(i), s.modifiers.tables[i].data)) << i;

        ClearReports();
        ASSERT_TRUE(LumModifierJobs::StartCheck(s));
        ASSERT_TRUE(WaitEnd());
        // One 41 per matching table stands between the start and the end of the check.
        EXPECT_EQ(Codes(), (std::vector<int>{40, 41, 41, 42}));
        EXPECT_EQ(Reports()[1].v2, 4); // the last block of the table
        EXPECT_EQ(Reports().back().v2, 2);

        // Tables for other speeds do not match what the flash holds.
        {
            std::lock_guard<std::mutex> l(s.modifiers.lock);
            s.modifiers.baseSpeed = 1500.0;
        }
        // Clearing the flag makes the check calculate first, which adds the 45 at the front. With
        // the flag set it would compare the old tables, which still match.
        s.modifiersValid = false;
        ClearReports();
        ASSERT_TRUE(LumModifierJobs::StartCheck(s));
        ASSERT_TRUE(WaitEnd());
        // A mismatch in the first table does not stop the check: both tables report 43 before the
        // closing 47.
        EXPECT_EQ(Codes(), (std::vector<int>{45, 40, 43, 43, 47}));
        EXPECT_GT(Reports()[2].v5, 0);
        EXPECT_EQ(Reports().back().v3, 1);
    });
}

// The first row fails at table 0. The second passes table 0 at 0x800000 and fails at table 1, at
// 0x800000 + 0x10000 = 0x810000; the report carries both the table and its address.
TEST(LumModifiers, BadAddressesStopProgrammingBeforeAnythingIsSent)
{
    RunIsolated([] {
        SimRig rig;
        CLumSonar& s = *rig.sonar;
        struct Row {
            uint32_t base, step;
            int code;
            int table;
        } rows[] = {{0x7E0000, 0x20000, 9, 0}, {0x800000, 0x10000, 4, 1}};
        for (const Row& r : rows) {
            {
                std::lock_guard<std::mutex> l(s.modifiers.lock);
                s.modifiers.baseAddress = r.base;
                s.modifiers.addressStep = r.step;
            }
            // Calculating here gives the tables their new addresses and leaves them valid, so the
            // job does not calculate again and its first code is 0.
            ASSERT_TRUE(LumModifierJobs::Calculate(s));
            ClearReports();
            ASSERT_TRUE(LumModifierJobs::StartProgramming(s));
            ASSERT_TRUE(WaitEnd());
            EXPECT_EQ(Codes(), (std::vector<int>{0, r.code})) << r.code;
            EXPECT_EQ(Reports().back().v3, r.table);
            EXPECT_EQ(Reports().back().v5, int(r.base + r.step * uint32_t(r.table)));
        }
        // The range 0x7E0000 to 0x840000 covers the addresses of both rows. It must still read
        // 0xFF, even for table 0 of the second row, whose address was acceptable.
        EXPECT_TRUE(rig.Flash(0x7E0000, std::vector<uint8_t>(0x60000, 0xFF)));
    });
}

// Keeps one programming job waiting on a head that does not answer, tries three other starts
// against it and then aborts it.
TEST(LumModifiers, OneFlashJobAtATimeAndAbortEndsProgramming)
{
    RunIsolated([] {
        SimRig rig;
        CLumSonar& s = *rig.sonar;
        ASSERT_TRUE(rig.sim->Cmd("flashfault silent -1"));
        // Raised from the rig's 300 ms so that the job is still waiting for its answer while the
        // other starts are refused.
        CLumFirmware::ackWaitMs = 3000;
        ASSERT_TRUE(LumModifierJobs::Calculate(s));
        ASSERT_TRUE(LumModifierJobs::StartProgramming(s));
        for (int t = 0; t < 200 && !s.modifiersProgramming; ++t)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // The job says it started on its own thread; the refusals below must come after that, or
        // a loaded machine puts them first.
        ASSERT_TRUE(WaitCode(0, 1000));
        EXPECT_FALSE(LumModifierJobs::StartCheck(s));
        EXPECT_FALSE(LumModifierJobs::StartProgramming(s));
        EXPECT_EQ(CLumFirmware::Start(s, "/nonexistent.bit", "MAIN", 0, false), -1);
        s.abortModifiers = true;
        // WaitEnd would not do here, since the refusals have already left end codes in the list.
        // The limit of 1 s is below the 3 s wait for an answer, so the abort has to cut that wait
        // short.
        ASSERT_TRUE(WaitCode(8, 1000));
        const auto c = Codes();
        EXPECT_EQ(c.front(), 0);
        EXPECT_EQ(c.back(), 8);
        // The refused starts report too, between the running job's 0 and its final 8.
        EXPECT_EQ(std::count(c.begin(), c.end(), 47), 1);
        EXPECT_EQ(std::count(c.begin(), c.end(), 10), 1);
        // The flag may drop a moment after the last code is reported, so it gets up to 500 ms.
        for (int t = 0; t < 100 && s.programming; ++t)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_FALSE(s.programming);
    });
}
