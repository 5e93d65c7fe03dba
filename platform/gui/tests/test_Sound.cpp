// WAVE decoding of the interface sounds, with damaged files refused, and the player's entry points.
#include "platform/gui/Resources.h"
#include "platform/gui/Sound.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>

namespace {

// A file that can't be opened gives an empty vector, which the callers catch through the parser's
// result or a size check.
std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Writes the lowest byte first, as WAVE headers store numbers: 0x7FFFFFF0 becomes F0 FF FF 7F. The
// buffer must already hold four bytes from the given offset.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

TEST(Sound, DecodesTheResourceSounds)
{
    for (uint32_t id : {3048u, 3049u, 3050u, 3051u, 3052u}) {
        std::vector<uint8_t> file = ReadFile(Gui::ResourceFile("sounds", id, ".wav"));
        Gui::Wave w;
        ASSERT_TRUE(Gui::ParseWave(file, w)) << id;
        EXPECT_EQ(w.channels, 1);
        EXPECT_EQ(w.bits, 16);
        EXPECT_EQ(w.rate, 22050);
        // The header takes 12 bytes for RIFF, 24 for the format chunk and 8 for the data chunk's
        // head, 44 in all. The samples are therefore counted in bytes, not in 16-bit values.
        EXPECT_EQ(w.samples.size(), file.size() - 44) << id;
    }
}

TEST(Sound, RefusesDamagedFiles)
{
    const std::vector<uint8_t> good = ReadFile(Gui::ResourceFile("sounds", 3048, ".wav"));
    // The cases below write at fixed offsets up to byte 43, so the file must be longer than its
    // header.
    ASSERT_GT(good.size(), 44u);
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> spoil;
    } cases[] = {
        {"cut inside the header", [](std::vector<uint8_t>& b) { b.resize(20); }},
        {"data chunk longer than the file", [](std::vector<uint8_t>& b) { Put32(b, 40, 0x7FFFFFF0); }},
        {"format chunk longer than the file", [](std::vector<uint8_t>& b) { Put32(b, 16, 0xFFFFFFFF); }},
        {"not PCM", [](std::vector<uint8_t>& b) { b[20] = 3; }},
        {"24 bits", [](std::vector<uint8_t>& b) { b[34] = 24; }},
        {"no data chunk", [](std::vector<uint8_t>& b) { b[36] = 'x'; }},
        {"not RIFF", [](std::vector<uint8_t>& b) { b[0] = 'X'; }},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh copy, so one kind of damage can't hide behind another.
        std::vector<uint8_t> bad = good;
        c.spoil(bad);
        Gui::Wave w;
        // A marker no decoded rate would match by chance: it shows that a refused file writes
        // nothing here.
        w.rate = 1234;
        EXPECT_FALSE(Gui::ParseWave(bad, w)) << c.what;
        EXPECT_EQ(w.rate, 1234) << c.what; // left untouched
    }
}

TEST(Sound, PlaysKnownIdsOnly)
{
    // The result tells whether the id names a sound, not whether anything was heard.
    EXPECT_FALSE(Gui::PlaySound(1));
    // Handed to the player whether or not this machine has a sound device.
    EXPECT_TRUE(Gui::PlaySound(3052));
    EXPECT_TRUE(Gui::PlaySound(3048));
    Gui::StopSound();
}

} // namespace
