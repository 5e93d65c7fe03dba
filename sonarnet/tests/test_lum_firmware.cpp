// Firmware programming: region choice, image reading (descrambling, header skip, patch, bit order) and the job against a simulated flash.
#include "sonarnet/tests/FirmwareImage.h"
#include "sonarnet/tests/LumTestUtil.h"

#include "sonarnet/LumFirmware.h"
#include "sonarnet/LumHub.h"
#include "sonarnet/LumSonar.h"
#include "sonarnet/LumaroNetwork.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

using namespace LumTest;

namespace {
using FirmwareImage::Flashed;
using FirmwareImage::Rev;

CLumFirmware::Key TestKey()
{
    CLumFirmware::Key k{};
    for (int i = 0; i < CLumFirmware::kKeySize; ++i)
        k[size_t(i)] = uint8_t('!' + (i * 7) % 90);
    return k;
}

// A bitstream file, after a nine-byte header where it is to be shipped scrambled.
Bytes BitFile(const Bytes& data, bool gbfHeader = false)
{
    return FirmwareImage::Bitstream(gbfHeader ? Bytes(9, 0x47) : Bytes(), data);
}

using FirmwareImage::Scramble;

using FirmwareImage::Pattern;

const Bytes kSync = {0xFF, 0xFF, 0xFF, 0xFF, 0xAA, 0x99, 0x55, 0x66, 0x20, 0x00, 0x00, 0x00};

// A scratch folder that also serves as the machine settings folder, holding the test's own key.
struct Scratch {
    std::string dir;
    Scratch()
    {
        char tmpl[] = "/tmp/lumfwXXXXXX";
        dir = ::mkdtemp(tmpl);
        dir += "/";
        ::setenv("LUMARO_MACHINE_CONFIG", dir.c_str(), 1);
        FirmwareImage::WriteKey(dir, TestKey());
    }
    ~Scratch() { std::system(("rm -rf '" + dir + "'").c_str()); }
    std::string Write(const std::string& name, const Bytes& b) const { return FirmwareImage::WriteFile(dir + name, b); }
};

bool WaitEnd(int ms = 5000)
{
    for (int t = 0; t < ms; t += 10) {
        for (int c : Codes())
            if (c == 23 || c == 24 || c == 27 || c == 31)
                return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// A job's rig: head 5 of a type, played by the simulated head, whose flash takes the blocks the
// job writes and answers them (with faults on its "flashfault" command). The link is up once the
// head's first status is in.
struct JobRig {
    CLumaroNetwork net;
    CLumSonar* sonar = nullptr;
    std::unique_ptr<CLumSim> sim;
    explicit JobRig(int headType = 3, std::vector<std::string> simArgs = {})
    {
        ClearReports();
        EXPECT_TRUE(net.Start());
        net.mode = 3;
        net.progress = OnProgress;
        sonar = net.FindOrCreateSonar(5);
        sonar->altAddress = kHead;
        sonar->txToAlt = true;
        sonar->SetHeadType(headType);
        simArgs.insert(simArgs.begin(), {"--id", "5", "--period", "50"});
        sim = std::make_unique<CLumSim>(simArgs);
        for (int t = 0; t < 500 && sonar->linkVersion != 2; ++t)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(sonar->linkVersion, 2) << "the simulated head's status did not arrive";
        sonar->operatingState = LumRec::kLinkUp;
        CLumFirmware::ackWaitMs = 300;
        CLumFirmware::readWaitMs = 300;
        CLumFirmware::readyPollMs = 10;
    }
    ~JobRig()
    {
        sim.reset();
        net.Stop();
    }
};
} // namespace

TEST(LumFirmware, RegionByNameHeadTypeAndProgrammingType)
{
    struct Row {
        const char* name;
        int head, prog;
        bool raw;
        uint32_t start, size;
        bool records, patch;
    } rows[] = {
        {"MAIN", 5, 0, true, 0x800000, 0x800000, true, false},
        {"MAIN", 1, 0, true, 0x400000, 0x400000, true, false},
        {"MAIN", 33, 8, true, 0xC00000, 0xC00000, true, false},
        {"MAIN", 33, 3, true, 0, 0, true, false},
        {"BOOT", 33, 3, true, 0, 0, true, false},
        {"BOOT", 33, 2, true, 0, 0xBC0000, true, true},
        {"BOOT", 30, 16, true, 0x20000, 0xBE0000, true, false},
        {"BOOT", 208, 0, true, 0, 0x800000, true, false},
        {"BOOTHEADER", 38, 2, true, 0xBE0000, 0x20000, false, false},
        {"BOOTHEADER", 5, 2, true, 0, 0, true, false},
        {"main", 5, 0, true, 0, 0, true, false},
        {"1000,2000", 5, 0, true, 0x1000, 0x2000, true, false},
        {"1000,2000", 5, 0, false, 0, 0, true, false},
        {"1000", 5, 0, true, 0, 0, true, false},
    };
    for (const Row& r : rows) {
        LumFlashRegion g = CLumFirmware::ChooseRegion(r.name, r.head, r.prog, r.raw);
        EXPECT_EQ(g.start, r.start) << r.name << " " << r.head << " " << r.prog;
        EXPECT_EQ(g.size, r.size) << r.name << " " << r.head << " " << r.prog;
        if (g.size) {
            EXPECT_EQ(g.headerRecords, r.records) << r.name;
            EXPECT_EQ(g.patch, r.patch) << r.name;
            EXPECT_EQ(g.firstRegionWord, r.patch ? 0x5F0000u : 0u) << r.name;
        }
    }
}

TEST(LumFirmware, ScrambledImageIsDescrambledSkippedAndBitReversed)
{
    const auto key = TestKey();
    const Bytes data = Pattern(2500);
    const LumFlashRegion main = CLumFirmware::ChooseRegion("MAIN", 5, 0, false);
    Bytes file = Scramble(BitFile(data, true), key);
    Bytes out;
    uint32_t blocks = 0;
    ASSERT_EQ(CLumFirmware::ParseImage(file, true, main, &key, out, blocks), 0);
    EXPECT_EQ(blocks, 3u);
    ASSERT_EQ(out.size(), data.size());
    for (size_t i = 0; i < data.size(); ++i)
        ASSERT_EQ(out[i], Rev(data[i])) << i;

    // Without header records the whole file is data.
    const LumFlashRegion header = CLumFirmware::ChooseRegion("BOOTHEADER", 33, 4, false);
    Bytes plain = data;
    ASSERT_EQ(CLumFirmware::ParseImage(plain, false, header, nullptr, out, blocks), 0);
    EXPECT_EQ(out.size(), data.size());
    EXPECT_EQ(out[0], Rev(data[0]));
}

TEST(LumFirmware, UnusableImagesAreRefused)
{
    const auto key = TestKey();
    const LumFlashRegion main = CLumFirmware::ChooseRegion("MAIN", 5, 0, false);
    const LumFlashRegion small = CLumFirmware::ChooseRegion("1000,800", 5, 0, true);
    const Bytes whole = BitFile(Pattern(100));
    struct Row {
        const char* what;
        Bytes file;
        bool scrambled;
        const CLumFirmware::Key* key;
        LumFlashRegion region;
    } rows[] = {
        {"truncated in the records", Bytes(whole.begin(), whole.begin() + 30), false, nullptr, main},
        {"record longer than the file", Bytes(whole.begin(), whole.begin() + 17), false, nullptr, main},
        {"shorter than the 9-byte header", Bytes(5, 0), true, &key, main},
        {"scrambled without a key", Scramble(BitFile(Pattern(100), true), key), true, nullptr, main},
        {"data larger than the region", BitFile(Pattern(0x801)), false, nullptr, small},
    };
    for (Row& r : rows) {
        Bytes out;
        uint32_t blocks = 7;
        EXPECT_EQ(CLumFirmware::ParseImage(r.file, r.scrambled, r.region, r.key, out, blocks), 29) << r.what;
        EXPECT_EQ(blocks, 0u) << r.what;
    }
    // Exactly the region's size is fine.
    Bytes fits = BitFile(Pattern(0x800));
    Bytes out;
    uint32_t blocks = 0;
    EXPECT_EQ(CLumFirmware::ParseImage(fits, false, small, nullptr, out, blocks), 0);
    EXPECT_EQ(blocks, 2u);
}

TEST(LumFirmware, PatchFindsSyncInFirstPieceOnly)
{
    const LumFlashRegion boot = CLumFirmware::ChooseRegion("BOOT", 33, 2, false);
    Bytes data = Pattern(3000);
    std::copy(kSync.begin(), kSync.end(), data.begin() + 40);
    Bytes file = BitFile(data), out;
    uint32_t blocks = 0;
    ASSERT_EQ(CLumFirmware::ParseImage(file, false, boot, nullptr, out, blocks), 0);
    const Bytes patch = {0x30, 0x02, 0x00, 0x01, 0x00, 0x5F, 0x00, 0x00,
                         0x30, 0x00, 0x80, 0x01, 0x00, 0x00, 0x00, 0x0F};
    for (size_t i = 0; i < 16; ++i)
        EXPECT_EQ(out[40 + 12 + i], Rev(patch[i])) << i;
    EXPECT_EQ(out[40], Rev(0xFF));
    EXPECT_EQ(out[40 + 28], Rev(data[40 + 28]));

    // The sequence past the first 1024 bytes does not count.
    Bytes late = Pattern(3000);
    std::copy(kSync.begin(), kSync.end(), late.begin() + 1100);
    file = BitFile(late);
    EXPECT_EQ(CLumFirmware::ParseImage(file, false, boot, nullptr, out, blocks), 33);
    // Nor one whose patched words would lie beyond the data.
    Bytes tail(30, 0);
    std::copy(kSync.begin(), kSync.end(), tail.begin() + 10);
    file = BitFile(tail);
    EXPECT_EQ(CLumFirmware::ParseImage(file, false, boot, nullptr, out, blocks), 33);
}

TEST(LumFirmware, ScrambledImagesAreKnownByTheirExtensionInAnyCase)
{
    Scratch s;
    const auto key = TestKey();
    const Bytes data = Pattern(1500);
    const LumFlashRegion main = CLumFirmware::ChooseRegion("MAIN", 5, 0, false);
    std::filesystem::create_directory(s.dir + "old.gbf");
    struct Row {
        const char* name;
        bool scrambled;
    } rows[] = {
        {"head.gbf", true},
        {"head.GBF", true},
        {"head.Gbf", true},
        {"head.bit", false},
        // Only the name's own extension counts, not a folder's name or a name that goes on.
        {"old.gbf/head.bit", false},
        {"head.gbf.bit", false},
    };
    for (const Row& r : rows) {
        const std::string file = s.Write(r.name, r.scrambled ? Scramble(BitFile(data, true), key) : BitFile(data));
        Bytes out;
        uint32_t blocks = 0;
        ASSERT_EQ(CLumFirmware::ReadImage(file, main, &key, out, blocks), 0) << r.name;
        EXPECT_EQ(out, Flashed(data)) << r.name;
    }

    // The job reads the key for an upper-case name too, and the head's flash gets the plain image.
    RunIsolated([&] {
        JobRig rig;
        ASSERT_EQ(CLumFirmware::Start(*rig.sonar, (s.dir + "head.GBF").c_str(), "MAIN", 0, false), 0);
        ASSERT_TRUE(WaitEnd());
        EXPECT_EQ(Codes().back(), 23);
        EXPECT_TRUE(rig.sim->FlashHolds(main.start, Flashed(data), 2 * 1024));
    });
}

TEST(LumFirmware, KeyFileMustHoldEightyPrintableCharacters)
{
    Scratch s;
    CLumFirmware::Key k{};
    EXPECT_TRUE(CLumFirmware::LoadKey(CLumFirmware::KeyPath(), k));
    EXPECT_EQ(k, TestKey());
    struct Row {
        const char* what;
        std::string text;
    } rows[] = {{"short", std::string(79, 'k')},
                {"long", std::string(81, 'k')},
                {"control character", std::string(79, 'k') + "\t"}};
    for (const Row& r : rows) {
        std::ofstream(s.dir + "bad.key") << r.text;
        EXPECT_FALSE(CLumFirmware::LoadKey(s.dir + "bad.key", k)) << r.what;
    }
    EXPECT_FALSE(CLumFirmware::LoadKey(s.dir + "missing.key", k));
}

TEST(LumFirmware, CleanJobWritesEveryBlockAndFlashHoldsTheImage)
{
    RunIsolated([] {
        Scratch s;
        JobRig rig(33);
        Bytes data = Pattern(2600);
        std::copy(kSync.begin(), kSync.end(), data.begin() + 16);
        const std::string file = s.Write("head.gbf", Scramble(BitFile(data, true), TestKey()));
        ASSERT_EQ(CLumFirmware::Start(*rig.sonar, file.c_str(), "BOOT", 2, false), 0);
        ASSERT_TRUE(WaitEnd());
        EXPECT_EQ(Codes(), (std::vector<int>{32, 20, 21, 21, 21, 23}));
        const auto reps = Reports();
        EXPECT_EQ(reps[0].v4, 3);
        EXPECT_EQ(reps[3].v2, 1);
        EXPECT_EQ(reps.back().v2, 3);
        EXPECT_FALSE(rig.sonar->programming);

        // The flash holds the patched, bit-reversed data, padded with 0xFF, in three blocks.
        Bytes expect = data;
        const Bytes patch = {0x30, 0x02, 0x00, 0x01, 0x00, 0x5F, 0x00, 0x00,
                             0x30, 0x00, 0x80, 0x01, 0x00, 0x00, 0x00, 0x0F};
        std::copy(patch.begin(), patch.end(), expect.begin() + 16 + 12);
        EXPECT_EQ(rig.sim->FlashWrites(), 3);
        EXPECT_TRUE(rig.sim->FlashHolds(0, Flashed(expect), 3 * 1024));
    });
}

TEST(LumFirmware, FaultsEndTheJobWithTheirCodes)
{
    RunIsolated([] {
        Scratch s;
        const std::string file = s.Write("head.bit", BitFile(Pattern(1500)));
        {
            // Read-back differing in 3 bytes: reported, written once more, then the job fails.
            JobRig rig;
            ASSERT_TRUE(rig.sim->Cmd("flashfault corrupt 3"));
            ASSERT_EQ(CLumFirmware::Start(*rig.sonar, file.c_str(), "MAIN", 0, false), 0);
            ASSERT_TRUE(WaitEnd());
            EXPECT_EQ(Codes(), (std::vector<int>{32, 20, 25, 25, 31}));
            const auto r = Reports();
            EXPECT_EQ(r[2].v5, 3);
            EXPECT_EQ(r[3].v1, 2);
            EXPECT_EQ(rig.sim->FlashWrites(), 2);
        }
        {
            // An acknowledgement with an error status is reported; the read-back still decides.
            JobRig rig;
            ASSERT_TRUE(rig.sim->Cmd("flashfault status 0x8004"));
            ASSERT_EQ(CLumFirmware::Start(*rig.sonar, file.c_str(), "MAIN", 0, false), 0);
            ASSERT_TRUE(WaitEnd());
            EXPECT_EQ(Codes(), (std::vector<int>{32, 20, 22, 21, 22, 21, 23}));
            EXPECT_EQ(Reports()[2].v5, 0x8004);
        }
        {
            // A silent head: a time-out per attempt, then failure.
            JobRig rig;
            ASSERT_TRUE(rig.sim->Cmd("flashfault silent -1"));
            ASSERT_EQ(CLumFirmware::Start(*rig.sonar, file.c_str(), "MAIN", 0, false), 0);
            ASSERT_TRUE(WaitEnd());
            EXPECT_EQ(Codes(), (std::vector<int>{32, 20, 26, 26, 31}));
        }
        {
            // A head that never gets ready.
            JobRig rig;
            rig.sonar->operatingState = LumRec::kLinkTraining;
            ASSERT_EQ(CLumFirmware::Start(*rig.sonar, file.c_str(), "MAIN", 0, false), 0);
            ASSERT_TRUE(WaitEnd());
            auto c = Codes();
            EXPECT_EQ(std::count(c.begin(), c.end(), 34), 29);
            EXPECT_EQ(c.back(), 31);
            EXPECT_EQ(rig.sim->FlashWrites(), 0);
        }
        {
            // A start off the erase-block grid.
            JobRig rig;
            ASSERT_EQ(CLumFirmware::Start(*rig.sonar, file.c_str(), "1000,2000", 0, false), 0);
            ASSERT_TRUE(WaitEnd());
            EXPECT_EQ(Codes(), (std::vector<int>{32, 20, 24}));
            EXPECT_EQ(Reports().back().v5, 0x1000);
            EXPECT_EQ(rig.sim->FlashWrites(), 0);
        }
    });
}

TEST(LumFirmware, RefusedJobsSendNothing)
{
    RunIsolated([] {
        Scratch s;
        JobRig rig(33);
        const std::string plain = s.Write("head.bit", BitFile(Pattern(1500)));
        Bytes bigData = Pattern(0x20400);
        const std::string big = s.Write("big.bit", BitFile(bigData));
        Bytes truncated = BitFile(Pattern(10));
        truncated.resize(20);
        const std::string cut = s.Write("cut.bit", truncated);
        struct Row {
            const char* what;
            std::string file;
            const char* region;
            int prog;
            int code;
        } rows[] = {
            {"no region", plain, "BOOT", 3, 30},
            {"missing file", s.dir + "none.bit", "MAIN", 8, 29},
            {"truncated file", cut, "MAIN", 8, 29},
            {"oversize file", big, "10000,20000", 8, 29},
            {"patched image without sync", plain, "BOOT", 2, 33},
        };
        for (const Row& r : rows) {
            ClearReports();
            EXPECT_EQ(CLumFirmware::Start(*rig.sonar, r.file.c_str(), r.region, r.prog, false), r.code) << r.what;
            EXPECT_EQ(Codes(), std::vector<int>{r.code}) << r.what;
            EXPECT_FALSE(rig.sonar->programming) << r.what;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(rig.sim->FlashWrites(), 0);
    });
}

TEST(LumFirmware, SecondJobIsRefusedAndAbortEndsTheFirst)
{
    RunIsolated([] {
        Scratch s;
        JobRig rig;
        ASSERT_TRUE(rig.sim->Cmd("flashfault silent -1"));
        CLumFirmware::ackWaitMs = 2000;
        const std::string file = s.Write("head.bit", BitFile(Pattern(5000)));
        ASSERT_EQ(CLumFirmware::Start(*rig.sonar, file.c_str(), "MAIN", 0, false), 0);
        EXPECT_EQ(CLumFirmware::Start(*rig.sonar, file.c_str(), "MAIN", 0, false), -1);
        for (int t = 0; t < 200 && rig.sim->FlashWrites() == 0; ++t)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Aborting while the job waits for an acknowledgement ends it promptly.
        rig.sonar->abortProgramming = true;
        ASSERT_TRUE(WaitEnd(1000));
        EXPECT_EQ(Codes().back(), 27);
        EXPECT_EQ(rig.sim->FlashWrites(), 1);
    });
}

// A hub deleted while its job waits for an acknowledgement: the job ends before the hub is gone,
// so nothing more leaves for either port, the hub's own or a head's.
TEST(LumFirmware, HubDeletedDuringItsJobSendsNothingMore)
{
    RunIsolated([] {
        Scratch s;
        CLumaroNetwork net;
        ASSERT_TRUE(net.Start());
        net.mode = 3;
        CUdpSocket hubPort, headPort;
        ASSERT_TRUE(hubPort.Open() && hubPort.Bind(kHead, 52903));
        ASSERT_TRUE(headPort.Open() && headPort.Bind(kHead, 52901));
        CLumHub* hub = net.FindOrCreateHub(7);
        hub->altAddress = kHead;
        hub->txToAlt = true;
        hub->infoSeen = true;
        hub->SetHubType(128);
        CLumFirmware::ackWaitMs = 3000;
        const std::string file = s.Write("hub.bit", BitFile(Pattern(5000)));
        ASSERT_EQ(CLumFirmware::Start(*hub, file.c_str(), "MAIN", 0, true), 0);
        uint8_t buf[2048];
        ASSERT_EQ(hubPort.Receive(buf, sizeof buf, 2000), 1040) << "the first block goes to the hub's port";
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(net.DeleteHubs(7), 1);
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1000)) << "the wait is aborted";
        EXPECT_LT(hubPort.Receive(buf, sizeof buf, 300), 0);
        EXPECT_LT(headPort.Receive(buf, sizeof buf, 50), 0);
        net.Stop();
    });
}

TEST(LumFirmware, SimulatedHeadFlashHoldsTheImageAndReportsReadBackFaults)
{
    RunIsolated([] {
        Scratch s;
        JobRig rig(33);
        CLumSim& sim = *rig.sim;
        // A scrambled boot image that the job patches with its warm-boot words.
        Bytes data = Pattern(1500, 9);
        std::copy(kSync.begin(), kSync.end(), data.begin() + 30);
        const std::string file = s.Write("boot.gbf", Scramble(BitFile(data, true), TestKey()));
        ASSERT_EQ(CLumFirmware::Start(*rig.sonar, file.c_str(), "BOOT", 2, false), 0);
        ASSERT_TRUE(WaitEnd());
        EXPECT_EQ(Codes(), (std::vector<int>{32, 20, 21, 21, 23}));
        Bytes expect = data;
        const Bytes patch = {0x30, 0x02, 0x00, 0x01, 0x00, 0x5F, 0x00, 0x00,
                             0x30, 0x00, 0x80, 0x01, 0x00, 0x00, 0x00, 0x0F};
        std::copy(patch.begin(), patch.end(), expect.begin() + 30 + 12);
        EXPECT_TRUE(sim.FlashHolds(0, Flashed(expect), 2 * 1024))
            << "the head's flash holds the patched, bit-reversed image";

        struct Row {
            const char* fault; // lumsim's "flashfault" arguments, undone with 0 afterwards
            std::vector<int> codes;
            size_t at; // the report whose values are checked
            int v1, v5;
        } rows[] = {
            // The read-back differs: reported with the count, written once more, then the job fails.
            {"corrupt 3", {32, 20, 25, 25, 31}, 2, 1, 3},
            // An error status is reported; the read-back still decides.
            {"status 0x8004", {32, 20, 22, 21, 22, 21, 23}, 2, 1, 0x8004},
            // Bit 15 alone is no error.
            {"status 0x8000", {32, 20, 21, 21, 23}, 2, 1, 0},
            // No acknowledgement: a time-out per attempt, then failure.
            {"silent -1", {32, 20, 26, 26, 31}, 3, 2, 0},
            // One write unanswered: the second attempt goes through.
            {"silent 1", {32, 20, 26, 21, 21, 23}, 3, 2, 0},
        };
        for (const Row& r : rows) {
            ClearReports();
            ASSERT_TRUE(sim.Cmd(std::string("flashfault ") + r.fault)) << r.fault;
            ASSERT_EQ(CLumFirmware::Start(*rig.sonar, file.c_str(), "BOOT", 2, false), 0) << r.fault;
            ASSERT_TRUE(WaitEnd()) << r.fault;
            const auto reps = Reports();
            std::vector<int> codes;
            for (const Report& x : reps)
                codes.push_back(x.code);
            EXPECT_EQ(codes, r.codes) << r.fault;
            ASSERT_GT(reps.size(), r.at) << r.fault;
            EXPECT_EQ(reps[r.at].v1, r.v1) << r.fault;
            EXPECT_EQ(reps[r.at].v2, 0) << r.fault;
            EXPECT_EQ(reps[r.at].v4, 1) << r.fault;
            EXPECT_EQ(reps[r.at].v5, r.v5) << r.fault;
            const std::string what = std::string(r.fault).substr(0, std::string(r.fault).find(' '));
            ASSERT_TRUE(sim.Cmd("flashfault " + what + " 0"));
        }
    });
}

// A reply that comes again, late or replayed, answers the block it was sent for and no other: with two
// blocks alike, the first block's read-back would match the second's data. The head that acknowledges
// the second write and sends the first one's read-back again has not written it; the job waits for the
// second block's own read-back, writes it again and the flash holds the whole image.
TEST(LumFirmware, AnEarlierBlocksReplyDoesNotVerifyTheBlockWritten)
{
    RunIsolated([] {
        Scratch s;
        JobRig rig;
        Bytes data = Pattern(1024);
        data.insert(data.end(), data.begin(), data.end());
        const std::string file = s.Write("head.bit", BitFile(data));
        ASSERT_TRUE(rig.sim->Cmd("flashfault replay 1"));
        // Generous: only the second block's first attempt is to run out on a busy machine.
        CLumFirmware::ackWaitMs = CLumFirmware::readWaitMs = 2000;
        ASSERT_EQ(CLumFirmware::Start(*rig.sonar, file.c_str(), "MAIN", 0, false), 0);
        ASSERT_TRUE(WaitEnd(30000));
        EXPECT_EQ(Codes(), (std::vector<int>{32, 20, 21, 26, 21, 23}));
        const auto reps = Reports();
        ASSERT_EQ(reps.size(), 6u);
        EXPECT_EQ(reps[3].v2, 1) << "the second block waited for its own read-back";
        EXPECT_EQ(reps[4].v1, 2) << "and was verified at its second attempt";
        EXPECT_EQ(rig.sim->FlashWrites(), 3);
        EXPECT_TRUE(rig.sim->FlashHolds(0x800000, Flashed(data), 2 * 1024));
    });
}

// A head whose read-backs name no block: every 'E' fails the job's match, so each attempt times out;
// the job fails and says why in words, which the time-outs alone do not tell.
TEST(LumFirmware, AHeadWhoseReadBacksCarryNoAddressFailsInWords)
{
    RunIsolated([] {
        Scratch s;
        JobRig rig;
        const std::string file = s.Write("head.bit", BitFile(Pattern(1500)));
        ASSERT_TRUE(rig.sim->Cmd("flashfault bare -1"));
        // Long enough that each attempt's read-back comes within its wait on a busy machine.
        CLumFirmware::readWaitMs = 1000;
        CMessageTap tap;
        ASSERT_EQ(CLumFirmware::Start(*rig.sonar, file.c_str(), "MAIN", 0, false), 0);
        ASSERT_TRUE(WaitEnd(30000));
        EXPECT_EQ(Codes(), (std::vector<int>{32, 20, 26, 26, 31}));
        const std::vector<std::string> said = tap.Said();
        ASSERT_EQ(said.size(), 1u);
        EXPECT_EQ(said[0].rfind("Lumaro: Device 5's flash read-backs carry no block address", 0), 0u) << said[0];

        // A head that names its blocks again says nothing of it.
        ASSERT_TRUE(rig.sim->Cmd("flashfault bare 0"));
        ClearReports();
        ASSERT_EQ(CLumFirmware::Start(*rig.sonar, file.c_str(), "MAIN", 0, false), 0);
        ASSERT_TRUE(WaitEnd(30000));
        EXPECT_EQ(Codes().back(), 23);
        EXPECT_EQ(tap.Said().size(), 1u);
    });
}

// A full boot image covers the blocks that single client writes may never reach; the job
// writes them like any other, or the head would keep a stale boot block.
TEST(LumFirmware, BootImageOverTheProtectedBlockIsWrittenWhole)
{
    RunIsolated([] {
        Scratch s;
        JobRig rig(1, {"--type", "1"});
        CLumSim& sim = *rig.sim;
        constexpr uint32_t kProtected = 0x3E0000;
        const Bytes data = Pattern(kProtected + 2 * 1024 + 100, 3);
        const std::string file = s.Write("boot.bit", BitFile(data));
        ASSERT_EQ(CLumFirmware::Start(*rig.sonar, file.c_str(), "BOOT", 0, false), 0);
        ASSERT_TRUE(WaitEnd(120000));
        const uint32_t blocks = (uint32_t(data.size()) + 1023) / 1024;
        ASSERT_EQ(Codes().back(), 23);
        EXPECT_EQ(Reports().back().v2, int(blocks));
        // What the head holds, read back from its flash: every block, the protected one and its
        // neighbours included.
        const Bytes image = Flashed(data);
        EXPECT_TRUE(
            sim.FlashHolds(kProtected, Bytes(image.begin() + kProtected, image.begin() + kProtected + 1024), 1024));
        EXPECT_TRUE(sim.FlashHolds(0, image, blocks * 1024));
    });
}

TEST(LumFirmware, ExportedStartNeedsTheProductionMode)
{
    Scratch s;
    const std::string file = s.Write("head.bit", BitFile(Pattern(100)));
    CLumaroNetwork& net = CLumaroNetwork::Instance();
    net.progress = OnProgress;
    ClearReports();
    LUM_SetLumaroSoftwareMode("Oru");
    EXPECT_EQ(LUMX_ProgramFPGA(6, file.c_str(), "BOOT", 3), 0);
    EXPECT_TRUE(Codes().empty());
    LUM_SetLumaroSoftwareMode("Prod");
    LUMX_SetHeadType(6, 33);
    EXPECT_EQ(LUMX_ProgramFPGA(6, file.c_str(), "BOOT", 3), 30);
    EXPECT_EQ(LUMHUB_ProgramFPGA(6, (s.dir + "none.bit").c_str(), "2000000,20000"), 29);
    // No device answers to id 0: refused at once, as the other calls refuse it, with no job to wait for.
    EXPECT_EQ(LUMX_ProgramFPGA(0, file.c_str(), "BOOT", 3), LumCodes::ConfigArea::kBadArguments);
    EXPECT_EQ(LUMHUB_ProgramFPGA(0, file.c_str(), "BOOT"), LumCodes::ConfigArea::kBadArguments);
    EXPECT_EQ(Codes(), (std::vector<int>{30, 29}));
    net.progress = nullptr;
    LUM_StopLumaroNetwork();
}
