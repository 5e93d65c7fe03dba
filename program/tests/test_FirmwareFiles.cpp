// The firmware file table from image files written with the tests' own key, the file name rule, and the needs-update rule.
#include <gtest/gtest.h>

#include "platform/sys/Thread.h"
#include "platform/sys/tests/TempDir.h"
#include "program/firmware/FirmwareFiles.h"
#include "program/tests/FirmwareTestFiles.h"
#include "task/framework/LumStatus.h"

#include <atomic>
#include <sys/stat.h>

using namespace FirmwareTest;

namespace {

std::atomic<int> s_keyNotices{0};
void CountKeyNotice(const char* text)
{
    if (std::string(text).find("firmware key") != std::string::npos)
        ++s_keyNotices;
}

FirmwareTable::Key TableKey()
{
    FirmwareTable::Key k{};
    const CLumFirmware::Key src = Key();
    std::copy(src.begin(), src.end(), k.begin());
    return k;
}

// A data folder holding files the scan must take, skip or ignore; products 6 to 9 must get no entry.
struct DataFolder {
    TempDir dir;
    DataFolder()
    {
        auto put = [&](const char* name, uint8_t product, uint16_t version, uint8_t kind) {
            WriteFile(dir / name, Scramble(Image(product, version, kind, Bytes(64, 0x5A))));
        };
        put("lum_5_main.gbf", 5, 0x0102, 2);
        put("lum_5_first.gbf", 5, 0x0300, 2); // equal versions: the first listed stays
        put("lum_5_second.gbf", 5, 0x0300, 2);
        put("lum_5_acq.GBF", 5, 0x0201, 4); // the extension in any case
        put("lum_5_acq_old.gbf", 5, 0x0200, 4);
        put("a_b.gbf", 7, 0x0900, 2);         // two name parts
        put("a__b.gbf", 7, 0x0900, 2);        // still two non-empty parts
        put("lum_6_kind3.gbf", 6, 0x0900, 3); // a kind no head takes
        put("lum_8_zero.gbf", 8, 0, 2);       // version 0 is never taken
        put("lum_5_main.gbf.bak", 5, 0x0900, 2);
        const Bytes header = Scramble(Header(9, 0x0900, 2));
        WriteFile(dir / "lum_9_short.gbf", Bytes(header.begin(), header.begin() + 3)); // no kind
        std::filesystem::create_directories(dir / "lum_5_dir.gbf");
        ::mkfifo((dir / "lum_5_fifo.gbf").c_str(), 0600); // opening it for reading would block
    }
};

void ExpectTheTable(const FirmwareTable& t, const DataFolder& d)
{
    ASSERT_TRUE(t.HasEntry(5));
    const FirmwareEntry& e = *t.Find(5);
    EXPECT_EQ(e.version2, 0x0300);
    EXPECT_EQ(e.path2, d.dir / "lum_5_first.gbf");
    EXPECT_EQ(e.kind2, 2);
    EXPECT_EQ(e.version4, 0x0201);
    EXPECT_EQ(e.path4, d.dir / "lum_5_acq.GBF");
    EXPECT_EQ(e.kind4, 4);
    for (uint8_t product : {6, 7, 8, 9}) {
        EXPECT_FALSE(t.HasEntry(product)) << int(product);
        EXPECT_EQ(t.Version2(product), 0) << int(product);
    }
    EXPECT_EQ(t.Size(), 1u);
}

} // namespace

TEST(FirmwareTable, NewestOfEachKindPerProductFromTheDataFolder)
{
    DataFolder d;
    FirmwareTable t;
    t.ScanFiles(d.dir.path(), TableKey());
    ExpectTheTable(t, d);

    // Scanning again starts from an empty table: a file removed is gone.
    std::filesystem::remove(d.dir / "lum_5_acq.GBF");
    t.ScanFiles(d.dir.path(), TableKey());
    EXPECT_EQ(t.Version4(5), 0x0200);
}

TEST(FirmwareTable, TheLibrarysKeyFileOrNothingOfferedSaidOnce)
{
    DataFolder d;
    TempDir machine;
    ScopedEnv env("LUMARO_MACHINE_CONFIG", machine.path().c_str());
    Sys::SetNoticeHook(&CountKeyNotice);
    FirmwareTable t;
    t.ScanFiles(d.dir.path());
    t.ScanFiles(d.dir.path());
    Sys::SetNoticeHook(nullptr);
    EXPECT_EQ(t.Size(), 0u);
    EXPECT_EQ(s_keyNotices.load(), 1);

    WriteKey(machine.path());
    t.ScanFiles(d.dir.path());
    ExpectTheTable(t, d);
}

TEST(FirmwareTable, FileNamesTheScanReads)
{
    const std::pair<const char*, bool> cases[] = {
        {"a_b_c.gbf", true}, {"_a_b_c_.GbF", true}, {"a_b.gbf", false},  {"a__b.gbf", false}, {"a_b__.gbf", false},
        {".gbf", false},     {"a_b_c.gbfx", false}, {"a_b_c.gb", false}, {"a_b_c", false},    {"gbf", false},
    };
    for (const auto& [name, want] : cases)
        EXPECT_EQ(FirmwareTable::IsImageName(name), want) << name;
}

TEST(FirmwareTable, HeadersInTheClearAndShort)
{
    const FirmwareTable::Key key = TableKey();
    const Bytes full = Header(5, 0x0102, 4);
    struct Case {
        Bytes plain;
        bool taken;
        uint8_t product;
        uint16_t version;
    } cases[] = {
        {Header(5, 0x0102, 2), true, 5, 0x0102},
        {Header(5, 0xFF01, 4), true, 5, 0xFF01}, // the high byte comes first
        {Header(5, 0x0102, 3), false, 5, 0x0102},
        {Bytes(full.begin(), full.begin() + 5), true, 5, 0x0102},  // nothing after the kind is needed
        {Bytes(full.begin(), full.begin() + 3), false, 5, 0x0100}, // the rest reads 0
        {Bytes{}, false, 0, 0},
    };
    for (const Case& c : cases) {
        Bytes scrambled = c.plain;
        for (size_t i = 0; i < scrambled.size(); ++i)
            scrambled[i] ^= key[i];
        FirmwareHeader h;
        EXPECT_EQ(FirmwareTable::ParseHeader(scrambled.data(), scrambled.size(), key, h), c.taken) << c.plain.size();
        EXPECT_EQ(h.product, c.product);
        EXPECT_EQ(h.version, c.version);
    }
}

TEST(FirmwareTable, WhichHeadsNeedAnUpdate)
{
    FirmwareTable t;
    t.Take({5, 0x0200, 2}, "/data/lum_5_bf.gbf");
    t.Take({5, 0x0300, 4}, "/data/lum_5_da.gbf");
    t.Take({7, 0x0010, 2}, "/data/lum_7_bf.gbf");
    struct Case {
        uint8_t type;
        uint16_t bf, da;
        uint32_t flags, flags2;
        bool want;
    } cases[] = {
        {5, 0x0200, 0x0300, 0, 0, false}, // up to date
        {5, 0x0100, 0x0300, 0, 0, true},  // older beamformer
        {5, 0x0200, 0x02FF, 0, 0, true},  // older acquisition
        {5, 0x0300, 0x0400, 0, 0, false}, // newer than the files
        {5, 0, 0, 0, 0, false},           // versions not known yet
        {5, 0, 0x0100, 0, 0, true},
        {5, 0x0200, 0x0300, 0x2, 0, true},    // fallen back to the bootloader
        {5, 0x0200, 0x0300, 0, 0x2, true},    // ... as the second status word says
        {5, 0x0200, 0x0300, 0x1, 0x4, false}, // other bits
        {6, 0x0001, 0x0001, 0x2, 0, false},   // no file for the product
        {7, 0x0010, 0x0001, 0, 0, false},     // no acquisition file: its version does not count
        {7, 0x000F, 0, 0, 0, true},
    };
    for (const Case& c : cases) {
        CLumStatus st(3);
        st.SonarType = c.type;
        st.BfVersion = c.bf;
        st.DaVersion = c.da;
        st.StatusFlags = c.flags;
        st.StatusFlags2 = c.flags2;
        EXPECT_EQ(NeedsUpdate(st, t), c.want)
            << "type " << int(c.type) << " bf " << c.bf << " da " << c.da << " flags " << c.flags << "/" << c.flags2;
    }
}
