// Tests of CArchive: byte layout, both string forms, end of data and the file buffer.
#include "platform/sys/Archive.h"

#include "platform/sys/tests/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <fcntl.h>
#include <thread>
#include <unistd.h>

using Bytes = std::vector<uint8_t>;

// Takes a plain function pointer, so a lambda passed here must capture nothing. A failed archive
// is reported as a non-fatal expectation, and the bytes stored so far are still returned for the
// caller to compare.
static Bytes Stored(void (*fill)(CArchive&))
{
    Bytes b;
    CArchive ar(b, CArchive::store);
    fill(ar);
    EXPECT_FALSE(ar.Failed());
    return b;
}

TEST(CArchive, NumbersAreLittleEndian)
{
    // The casts pick the overload and with it the width: 1+1+2+2+4+4+8+8 bytes for the integers, 4
    // and 8 for the floating-point values and 1 for the bool, 43 in all.
    const Bytes b = Stored([](CArchive& ar) {
        ar << uint8_t(0xAB) << int8_t(-1) << uint16_t(0x1234) << int16_t(-2) << uint32_t(0x01020304) << int32_t(-3)
           << uint64_t(0x0102030405060708ull) << int64_t(-4) << 1.0f << 1.0 << true;
    });
    // The low byte comes first throughout: 0x1234 gives 34 12, -2 as a 16-bit value gives FE FF,
    // and 1.0f, whose bits are 0x3F800000, gives 00 00 80 3F.
    const Bytes want = {0xAB, 0xFF, 0x34, 0x12, 0xFE, 0xFF, 0x04, 0x03, 0x02, 0x01, 0xFD, 0xFF, 0xFF, 0xFF, 0x08,
                        0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, 0xFC, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                        0x00, 0x00, 0x80, 0x3F, 0,    0,    0,    0,    0,    0,    0xF0, 0x3F, 0x01};
    EXPECT_EQ(b, want);

    CArchive ar(b.data(), b.size());
    uint8_t u8;
    int8_t i8;
    uint16_t u16;
    int16_t i16;
    uint32_t u32;
    int32_t i32;
    uint64_t u64;
    int64_t i64;
    float f;
    double d;
    bool flag;
    // The types must be read back in the order they were written, because the data holds no type
    // marks.
    ar >> u8 >> i8 >> u16 >> i16 >> u32 >> i32 >> u64 >> i64 >> f >> d >> flag;
    EXPECT_FALSE(ar.Failed());
    EXPECT_EQ(u8, 0xAB);
    EXPECT_EQ(i8, -1);
    EXPECT_EQ(u16, 0x1234);
    EXPECT_EQ(i16, -2);
    EXPECT_EQ(u32, 0x01020304u);
    EXPECT_EQ(i32, -3);
    EXPECT_EQ(u64, 0x0102030405060708ull);
    EXPECT_EQ(i64, -4);
    EXPECT_EQ(f, 1.0f);
    EXPECT_EQ(d, 1.0);
    EXPECT_TRUE(flag);
    EXPECT_EQ(ar.GetPosition(), b.size());
    // Consuming exactly the last byte left the archive unfailed; it is the read beyond it that
    // yields 0 and raises the end flag.
    EXPECT_EQ(ar.ReadU8(), 0); // one past the end
    EXPECT_TRUE(ar.IsEof());
}

static Bytes WideBytes(const std::string& s)
{
    Bytes b;
    CArchive ar(b, CArchive::store);
    ar << s;
    return b;
}

// The clamp to the real size makes a result that is too short compare unequal instead of running
// past its end.
static Bytes Prefix(const Bytes& b, size_t n)
{
    return Bytes(b.begin(), b.begin() + long(std::min(n, b.size())));
}

TEST(CArchive, WideStringLayout)
{
    // The wide form is the marker FF FE FF, a count, then the UTF-16 units with the low byte
    // first. The count is in units, not bytes: "Ab" has count 2 and four bytes of text.
    EXPECT_EQ(WideBytes(""), (Bytes{0xFF, 0xFE, 0xFF, 0x00}));
    EXPECT_EQ(WideBytes("Ab"), (Bytes{0xFF, 0xFE, 0xFF, 0x02, 'A', 0, 'b', 0}));
    // é, €, and U+1F600 as a surrogate pair: four units.
    EXPECT_EQ(WideBytes("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"),
              (Bytes{0xFF, 0xFE, 0xFF, 0x04, 0xE9, 0x00, 0xAC, 0x20, 0x3D, 0xD8, 0x00, 0xDE}));

    struct Case {
        size_t units;
        Bytes head;
    };
    // The count grows in steps. Up to 254 it is one byte; FF announces a 16-bit count, so 255
    // itself already needs the longer form. From 0xFFFE on, a 16-bit FFFF announces a 32-bit
    // count, since FF followed by the word 0xFFFE is the wide-form marker itself. 70000 is
    // 0x00011170, stored as 70 11 01 00.
    const Case cases[] = {
        {254, {0xFF, 0xFE, 0xFF, 0xFE}},
        {255, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0x00}},
        {300, {0xFF, 0xFE, 0xFF, 0xFF, 0x2C, 0x01}},
        {0xFFFD, {0xFF, 0xFE, 0xFF, 0xFF, 0xFD, 0xFF}},
        {0xFFFE, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
        {70000, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}},
    };
    for (const Case& c : cases) {
        const std::string s(c.units, 'x');
        const Bytes b = WideBytes(s);
        // Each 'x' is one unit of two bytes, so 300 units take 6 + 600 = 606 bytes.
        EXPECT_EQ(b.size(), c.head.size() + 2 * c.units) << c.units;
        EXPECT_EQ(Prefix(b, c.head.size()), c.head) << c.units;
        CArchive ar(b.data(), b.size());
        EXPECT_EQ(ar.ReadString(), s) << c.units;
        EXPECT_FALSE(ar.Failed());
        EXPECT_EQ(ar.GetPosition(), b.size());
    }
}

TEST(CArchive, ReadsTheEightBitForm)
{
    struct Case {
        Bytes bytes;
        std::string text;
    };
    // Without the marker the count comes first and each byte after it is one character. An FF
    // behind the count is text, not an announcement of a longer count.
    std::vector<Case> cases = {
        {{0x00}, ""}, {{0x03, 'a', 'b', 'c'}, "abc"}, {{0x02, 0xE9, 0xFF}, "\xC3\xA9\xC3\xBF"}, // Latin-1 é and ÿ
    };
    // FF announces the 16-bit count 0x012C, which is 300.
    Bytes longForm = {0xFF, 0x2C, 0x01};
    longForm.insert(longForm.end(), 300, 'y');
    cases.push_back({longForm, std::string(300, 'y')});
    // The 16-bit FFFF leads on to the 32-bit count 0x00010000, the first value that 16 bits cannot
    // hold.
    Bytes hugeForm = {0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00};
    hugeForm.insert(hugeForm.end(), 0x10000, 'z');
    cases.push_back({hugeForm, std::string(0x10000, 'z')});
    for (const Case& c : cases) {
        CArchive ar(c.bytes.data(), c.bytes.size());
        std::string s;
        EXPECT_TRUE(ar.ReadString(s));
        EXPECT_EQ(s, c.text);
        EXPECT_FALSE(ar.Failed());
    }

    // The 8-bit writer produces what the reader takes, and says '?' for what Latin-1 lacks.
    Bytes b;
    {
        CArchive ar(b, CArchive::store);
        ar.WriteString8("\xC3\xA9\xE2\x82\xAC");
    }
    // The count is that of the converted characters, two, not of the five UTF-8 bytes passed in.
    EXPECT_EQ(b, (Bytes{0x02, 0xE9, '?'}));
}

TEST(CArchive, PastTheEndGivesZerosAndStaysFailed)
{
    const Bytes b = {0x01, 0x02, 0x03};
    CArchive ar(b.data(), b.size());
    EXPECT_EQ(ar.Remaining(), 3);
    // A read that is cut short gives 0 rather than a partly filled value, and it uses up the three
    // bytes that were there.
    EXPECT_EQ(ar.ReadU32(), 0u); // three bytes are not enough
    EXPECT_EQ(ar.Remaining(), 0);
    EXPECT_TRUE(ar.IsEof());
    EXPECT_TRUE(ar.Failed());
    EXPECT_EQ(ar.ReadU8(), 0); // sticky, even though a byte would be there
    EXPECT_EQ(ar.ReadString(), "");
    EXPECT_EQ(ar.ReadDouble(), 0.0);
}

TEST(CArchive, FalseStringLengthsFailWithoutAllocating)
{
    // Lengths far beyond the data: would take gigabytes if trusted (the sanitizer aborts on
    // such an allocation).
    const Bytes cases[] = {
        {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xF0, 0xFF, 0xFF, 0x7F, 'a', 0},
        {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F},
        {0xFF, 0xFE, 0xFF, 0x05, 'a', 0}, // short by four units
        {0xFF, 0xFE},                     // cut inside the prefix
        {0xFF, 0xFE, 0xFF},               // no length
    };
    // The first case claims 0x7FFFFFF0 units, nearly 4 GiB of text, with a single unit behind it.
    // The string starts non-empty to show that a failed read clears it.
    for (const Bytes& c : cases) {
        CArchive ar(c.data(), c.size());
        std::string s = "unchanged";
        EXPECT_FALSE(ar.ReadString(s));
        EXPECT_TRUE(s.empty());
        EXPECT_TRUE(ar.Failed());
    }

    // The same over a pipe, where nothing tells how many bytes remain.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // The writer must close its end: otherwise the reader would wait for more bytes instead of
    // meeting the end of the data.
    std::thread writer([&] {
        const uint8_t bytes[] = {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xF0, 0xFF, 0xFF, 0x7F, 'a', 0, 'b', 0};
        (void)!write(fds[1], bytes, sizeof bytes);
        close(fds[1]);
    });
    {
        CArchive ar(fds[0], CArchive::load, true);
        // -1 stands for an unknown remainder, so here the false length can only come to light when
        // the data runs out.
        EXPECT_EQ(ar.Remaining(), -1);
        std::string s;
        EXPECT_FALSE(ar.ReadString(s));
        EXPECT_TRUE(ar.IsEof());
    }
    writer.join();
}

TEST(CArchive, FileRoundTripAcrossTheBuffer)
{
    TempDir t;
    const std::string p = t / "rec.bin";
    const std::string text(3000, 'w'); // 6000 bytes: straddles the 4096-byte buffer
    {
        CArchive ar(p, CArchive::store);
        ASSERT_TRUE(ar.IsOpen());
        EXPECT_TRUE(ar.IsStoring());
        // 2000 numbers of four bytes make 8000 bytes, so the numbers alone already cross a buffer
        // boundary.
        for (uint32_t i = 0; i < 2000; ++i)
            ar << i;
        ar << text << 2.5;
        EXPECT_TRUE(ar.Close());
    }
    // In order: the numbers, the wide marker, the FF that announces a 16-bit count, the count
    // 3000, two bytes per character, and the double.
    EXPECT_EQ(t.Read("rec.bin").size(), 8000u + 3 + 1 + 2 + 6000 + 8);

    const int64_t total = 8000 + 3 + 1 + 2 + 6000 + 8;
    // Shared by the three ways to open the file: by path, by stdio stream and by descriptor. The
    // loop stops at the first wrong number so that one slip does not report 2000 failures.
    auto check = [&](CArchive& ar) {
        EXPECT_TRUE(ar.IsLoading());
        EXPECT_EQ(ar.Remaining(), total);
        for (uint32_t i = 0; i < 2000; ++i)
            if (ar.ReadU32() != i) {
                ADD_FAILURE() << "at " << i;
                break;
            }
        EXPECT_EQ(ar.Remaining(), total - 8000); // what is left lies partly in the buffer
        EXPECT_EQ(ar.ReadString(), text);
        EXPECT_EQ(ar.ReadDouble(), 2.5);
        EXPECT_FALSE(ar.Failed());
        EXPECT_EQ(ar.Remaining(), 0);
        ar.ReadU16();
        EXPECT_TRUE(ar.IsEof());
    };
    {
        CArchive ar(p, CArchive::load);
        check(ar);
    }
    {
        FILE* fp = std::fopen(p.c_str(), "rb");
        ASSERT_NE(fp, nullptr);
        CArchive ar(fp, CArchive::load, true);
        check(ar);
    }
    {
        const int fd = open(p.c_str(), O_RDONLY);
        // No third argument here, so the descriptor stays with the test, which closes it itself.
        CArchive ar(fd, CArchive::load);
        check(ar);
        close(fd);
    }
}

// A reader that found a record damaged goes back and reads on: within the buffer, before it, past it,
// and after a read that ran past the end; in memory the same. A pipe cannot go back.
TEST(CArchive, SeekReadsOnFromAnyPositionAndClearsTheDataFailure)
{
    TempDir t;
    const std::string p = t / "words.bin";
    Bytes words;
    {
        CArchive ar(words, CArchive::store);
        // Each word holds its own index, so a read from a wrong offset shows up as a wrong value.
        for (uint32_t i = 0; i < 5000; ++i) // 20000 bytes: several buffers
            ar << i;
    }
    t.Write("words.bin", std::string(words.begin(), words.end()));
    // A failed ASSERT inside the lambda leaves only the lambda; the caller goes on with the next
    // kind of archive.
    auto check = [](CArchive& ar, const char* what) {
        // 1500 words bring the position to byte 6000, inside the second 4096-byte stretch of the
        // file.
        for (uint32_t i = 0; i < 1500; ++i)
            ar.ReadU32();
        // From there the steps go slightly back (byte 5960), to near the start (12), far ahead
        // (19600), back again (8000) and to exactly one buffer length (4096). The second read
        // after each seek shows that reading carries on from the new place.
        struct Step {
            uint32_t word; // read from word * 4 on
        } steps[] = {{1490}, {3}, {4900}, {2000}, {1024}};
        for (const Step& s : steps) {
            ASSERT_TRUE(ar.Seek(uint64_t(s.word) * 4)) << what << s.word;
            EXPECT_EQ(ar.GetPosition(), uint64_t(s.word) * 4) << what;
            EXPECT_EQ(ar.ReadU32(), s.word) << what;
            EXPECT_EQ(ar.ReadU32(), s.word + 1) << what;
        }
        // A word cut by the end fails the archive; going back clears it.
        ASSERT_TRUE(ar.Seek(19998)) << what;
        ar.ReadU32();
        EXPECT_TRUE(ar.Failed()) << what;
        // Positions are bytes and need no alignment: word 1 occupies bytes 4 to 7, so two bytes
        // from 6 on finish it and the next read gives word 2.
        ASSERT_TRUE(ar.Seek(6)) << what;
        EXPECT_FALSE(ar.Failed()) << what;
        EXPECT_EQ(ar.ReadU16(), 0u) << what; // the high half of word 1
        EXPECT_EQ(ar.ReadU32(), 2u) << what;
    };
    {
        CArchive ar(p, CArchive::load);
        check(ar, "file: ");
    }
    {
        FILE* fp = std::fopen(p.c_str(), "rb");
        ASSERT_NE(fp, nullptr);
        CArchive ar(fp, CArchive::load, true);
        check(ar, "stream: ");
    }
    {
        CArchive ar(words.data(), words.size());
        check(ar, "memory: ");
        EXPECT_FALSE(ar.Seek(words.size() + 1));
    }
    {
        Bytes out;
        CArchive ar(out, CArchive::store);
        // A storing archive refuses to seek, even to the position it is already at.
        EXPECT_FALSE(ar.Seek(0));
    }
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Eight bytes fit into the pipe's own buffer, so this write finishes before anything reads.
    ASSERT_EQ(write(fds[1], bytes, sizeof bytes), 8);
    close(fds[1]);
    CArchive ar(fds[0], CArchive::load, true);
    EXPECT_EQ(ar.ReadU16(), 0x0201);
    EXPECT_TRUE(ar.Seek(1)) << "inside what was read";
    EXPECT_EQ(ar.ReadU8(), 2);
    // Six bytes are left after position 2, too few for eight, so this read runs into the end.
    ar.ReadU64();
    EXPECT_TRUE(ar.IsEof());
    EXPECT_FALSE(ar.Seek(20)) << "a pipe cannot be moved on";
}

TEST(CArchive, FileErrorsAreReportedNotThrown)
{
    {
        CArchive ar("/nonexistent-folder/x.bin", CArchive::load);
        EXPECT_FALSE(ar.IsOpen());
        EXPECT_TRUE(ar.Failed());
        EXPECT_EQ(ar.ErrorNumber(), ENOENT);
        EXPECT_EQ(ar.ReadU32(), 0u);
    }
    {
        CArchive ar("/dev/zero", CArchive::load); // a device is no archive file
        EXPECT_FALSE(ar.IsOpen());
        EXPECT_TRUE(ar.Failed());
    }
    {
        // The device that is always full: the failure shows at the flush.
        CArchive ar("/dev/full", CArchive::store);
        ASSERT_TRUE(ar.IsOpen());
        // The number only goes into the buffer, so nothing can be checked until the flush. The
        // failure then lasts, and Close reports it as well.
        ar << uint32_t(1);
        EXPECT_FALSE(ar.Flush());
        EXPECT_TRUE(ar.Failed());
        EXPECT_EQ(ar.ErrorNumber(), ENOSPC);
        EXPECT_FALSE(ar.Close());
    }
    {
        // A block larger than the buffer goes straight to the file and fails there at once.
        CArchive ar("/dev/full", CArchive::store);
        const Bytes big(3 * CArchive::kBufferSize, 7);
        ar.Write(big.data(), big.size());
        EXPECT_TRUE(ar.Failed());
        EXPECT_EQ(ar.ErrorNumber(), ENOSPC);
        // Bytes that could not be written do not count towards the position.
        EXPECT_EQ(ar.GetPosition(), 0u);
    }
    {
        Bytes b = {1, 2};
        CArchive ar(b, CArchive::load);
        // The refused write leaves the vector as it was and marks the archive as failed.
        ar << uint8_t(3); // writing a loading archive
        EXPECT_TRUE(ar.Failed());
        EXPECT_EQ(b.size(), 2u);
    }
    {
        Bytes b;
        CArchive ar(b, CArchive::store);
        ar << uint8_t(3);
        ar.Close();
        ar << uint8_t(4); // after Close
        EXPECT_EQ(b, Bytes{3});
        EXPECT_TRUE(ar.Failed());
    }
}

TEST(CArchive, DestructorFlushesIntoAStdioStream)
{
    TempDir t;
    FILE* fp = std::fopen((t / "s.bin").c_str(), "wb");
    ASSERT_NE(fp, nullptr);
    {
        // The archive is given no ownership of the stream, so its end writes out the buffer but
        // leaves the stream open. The block must end before fclose.
        CArchive ar(fp, CArchive::store);
        ar << int16_t(0x0102) << std::string("x");
    }
    std::fclose(fp);
    // The length is given because the text ends in a zero byte, the high half of 'x', at which a
    // plain C string would stop.
    EXPECT_EQ(t.Read("s.bin"), std::string("\x02\x01\xFF\xFE\xFF\x01x\0", 8));
}
