// Volume buffer: slots by transmit angle, the .buf file read whole or not at all, the XYZI export, normalisation and slices.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sys/Archive.h"
#include "task/framework/BufFile.h"
#include "task/framework/TaskReportCodes.h"
#include "task/framework/tests/TaskRig.h"
#include "task/kinds/TskVol.h"
#include "task/kinds/TskVolBuf.h"
#include "task/kinds/tests/VolRig.h"

namespace {

using VolRig::Img;

// A buffer of slots from -10 to +10 degrees, one image per slot, each filled with 10 + its slot
// number (above the packing threshold, which zeroes weaker pixels).
void Fill(CTskVolBuf& buf, unsigned slots, unsigned lines = 6, unsigned beams = 5)
{
    // The step is chosen so the 20 degrees divide evenly: 20 slots are 1 degree wide, 4 slots are
    // 5 degrees.
    buf.SetBuffer(-10.0, 10.0, 20.0 / slots, 1);
    for (unsigned k = 0; k < slots; ++k) {
        // Each image sits in the middle of its slot, so rounding in the division cannot push it
        // into a neighbour.
        auto img = Img(-10.0 + (k + 0.5) * 20.0 / slots, lines, beams, uint8_t(k + 10));
        // Runs of zeros, so packing pays and the packed form is chosen.
        std::memset(img->m_pData, 0, img->m_nDataSize / 2);
        buf.AddImg(img.get(), 0);
    }
}

// One row of 16-bit samples at the given gain, held high byte first as a head sends them.
void SetHeadRow(CTgtImg& img, const std::vector<uint16_t>& words, int gain)
{
    // The second argument is the row length in bytes, hence two per sample.
    img.AllocQI(1, unsigned(words.size() * 2));
    for (size_t b = 0; b < words.size(); ++b) {
        // For example 1000 is 0x03E8 and is stored as 03 then E8.
        img.m_pQI[2 * b] = uint8_t(words[b] >> 8);
        img.m_pQI[2 * b + 1] = uint8_t(words[b]);
    }
    img.Ping()->bfGain = int16_t(gain);
}

std::vector<uint8_t> Data(const CTgtImg& img)
{
    return std::vector<uint8_t>(img.m_pData, img.m_pData + img.m_nDataSize);
}

} // namespace

TEST(VolBuf, SlotsFollowTheTransmitAngle)
{
    CTskVolBuf buf;
    EXPECT_EQ(buf.SlotOf(0.0), -1) << "an empty buffer has no slot";
    buf.SetBuffer(-10.0, 10.0, 1.0, 0);
    ASSERT_EQ(buf.GetSize(), 20u);
    struct Case {
        double angle;
        int slot;
    };
    // The offset from the start is divided by the step and cut toward zero. 0.4 gives 10.4 and
    // slot 10; -10.5 gives -0.5 and so still lands in slot 0, while -11.5 gives -1.5 and is
    // refused. The end angle itself is outside, since 20.0 is one past slot 19.
    for (const Case& c : {Case{0.4, 10}, Case{-10.5, 0}, Case{-11.5, -1}, Case{-10.0, 0}, Case{9.99, 19},
                          Case{10.0, -1}, Case{std::nan(""), -1}})
        EXPECT_EQ(buf.SlotOf(c.angle), c.slot) << c.angle;

    struct Size {
        double start, end, step;
        unsigned slots;
    };
    // The slot count is the span over the step, cut to a whole number: 20 / 1.5 is 13.3, so 13. A
    // falling range works when the step is negative too. A zero step, or one so small that it
    // would ask for 2e13 slots, leaves the buffer empty.
    for (const Size& s : {Size{-10, 10, 1.5, 13}, Size{10, -10, -1, 20}, Size{-22, 22, 0.25, 176},
                          Size{-10, 10, 0.0, 0}, Size{-10, 10, 1e-12, 0}}) {
        buf.SetBuffer(s.start, s.end, s.step, 0);
        EXPECT_EQ(buf.GetSize(), s.slots) << s.start << " " << s.end << " " << s.step;
    }
}

TEST(VolBuf, AddImgStoresAnEightBitCopyInItsSlot)
{
    CTskVolBuf buf;
    auto img = Img(0.4, 4, 3, 77);
    // Gives the source 16-bit samples, so the check below can tell that the stored copy leaves
    // them out.
    img->AllocQI(4, 6);
    buf.AddImg(img.get(), 0); // an empty buffer takes nothing
    EXPECT_EQ(buf.m_lastSlot, -1);

    buf.SetBuffer(-10.0, 10.0, 1.0, 0);
    buf.AddImg(img.get(), 0);
    EXPECT_EQ(buf.m_lastSlot, 10);
    CTgtImg& slot = *buf[10];
    EXPECT_EQ(Data(slot), Data(*img));
    EXPECT_EQ(slot.m_pQI, nullptr) << "stored slots keep only 8-bit samples";
    EXPECT_NE(img->m_pQI, nullptr) << "the source keeps its own";
    img->m_pData[0] = 1;
    EXPECT_EQ(slot.m_pData[0], 77) << "a deep copy";

    // One and a half steps before the start, so no slot takes it. The last slot stays at 10 and
    // the other slots must remain without data.
    auto outside = Img(-11.5, 4, 3, 9);
    buf.AddImg(outside.get(), 0);
    EXPECT_EQ(buf.m_lastSlot, 10);
    for (unsigned k = 0; k < buf.GetSize(); ++k)
        if (k != 10) {
            EXPECT_EQ(buf[k]->m_pData, nullptr) << k;
        }
}

TEST(VolBuf, FileRoundTripKeepsHeaderOrderAndRecordFlags)
{
    VolRig::TempDir tmp;
    // Runs once unpacked and once packed; both forms must read back to the same samples.
    for (int compress : {0, 6}) {
        CTskVolBuf buf;
        buf.m_compress = compress;
        Fill(buf, 20);
        const std::string path = tmp / ("v" + std::to_string(compress) + ".buf");
        ASSERT_EQ(buf.Save(path), 1);

        const std::vector<uint8_t> bytes = VolRig::Bytes(path);
        ASSERT_GE(bytes.size(), 20u);
        int32_t n;
        double first, second;
        // The header is 20 bytes: a 4-byte count, then the end angle, then the start angle. The
        // order matters to Load, which must put them back into m_end and m_start.
        std::memcpy(&n, &bytes[0], 4);
        std::memcpy(&first, &bytes[4], 8);
        std::memcpy(&second, &bytes[12], 8);
        EXPECT_EQ(n, 20);
        EXPECT_EQ(first, 10.0) << "end angle first";
        EXPECT_EQ(second, -10.0);

        CTskVolBuf back;
        ASSERT_EQ(back.Load(path), 1);
        ASSERT_EQ(back.GetSize(), 20u);
        EXPECT_EQ(back.m_start, -10.0);
        EXPECT_EQ(back.m_end, 10.0);
        // The two values differ by 8, the bit that is set when the records were packed.
        const unsigned flags = compress ? 76u : 68u;
        for (unsigned k = 0; k < 20; ++k) {
            EXPECT_EQ(back[k]->m_nState, flags) << "slot " << k;
            EXPECT_EQ(Data(*back[k]), Data(*buf[k])) << "slot " << k;
            EXPECT_EQ(back[k]->m_nearPts.size(), buf[k]->m_nearPts.size());
        }
    }
}

TEST(VolBuf, DamagedFileLeavesTheBufferAsItWasAndSaysSo)
{
    VolRig::TempDir tmp;
    CTskVolBuf source;
    Fill(source, 4);
    const std::string good = tmp / "good.buf";
    ASSERT_EQ(source.Save(good), 1);
    const std::vector<uint8_t> bytes = VolRig::Bytes(good);

    // Changes only the count and leaves the four records intact, so the count alone makes the file
    // bad.
    auto withCount = [&](int32_t n) {
        std::vector<uint8_t> b = bytes;
        std::memcpy(b.data(), &n, 4);
        return b;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // The cuts fall on different read steps: 3 bytes is short of the count, 19 is one short of the
    // header, and 60 is 40 bytes into the first record.
    const Case cases[] = {
        {"cut inside the count", {bytes.begin(), bytes.begin() + 3}},
        {"cut inside the header", {bytes.begin(), bytes.begin() + 19}},
        {"cut inside the first record", {bytes.begin(), bytes.begin() + 60}},
        {"cut inside the last record", {bytes.begin(), bytes.end() - 5}},
        {"negative count", withCount(-1)},
        {"count far beyond the bytes", withCount(INT32_MAX)},
        {"one record more than present", withCount(5)},
    };
    TaskRig::ReportTap tap;
    for (const Case& c : cases) {
        CTskVolBuf buf;
        // Three small slots, unlike the four in the file, so a load that had replaced even part of
        // the buffer would show in the size or the samples.
        Fill(buf, 3, 2, 2);
        // Neither the file nor SetBuffer uses -7, so this catches a Load that takes over the
        // header angles before it has read all the records.
        buf.m_start = -7.0;
        const std::vector<uint8_t> before = Data(*buf[1]);
        const std::string path = tmp / "bad.buf";
        VolRig::WriteBytes(path, c.bytes);
        tap.Clear();
        EXPECT_EQ(buf.Load(path), 0) << c.what;
        EXPECT_EQ(buf.GetSize(), 3u) << c.what;
        EXPECT_EQ(Data(*buf[1]), before) << c.what;
        EXPECT_EQ(buf.m_start, -7.0) << c.what;
        const std::vector<std::string> texts = tap.Texts(TaskAlarm::kBufferLoad);
        ASSERT_EQ(texts.size(), 1u) << c.what;
        EXPECT_NE(texts[0].find("damaged"), std::string::npos) << texts[0];
        EXPECT_TRUE(tap.Texts(0).empty()) << c.what << ": no \"Loaded\"";
    }

    tap.Clear();
    CTskVolBuf buf;
    EXPECT_EQ(buf.Load(tmp / "missing.buf"), 0);
    EXPECT_EQ(tap.Texts(TaskAlarm::kBufferLoad),
              std::vector<std::string>{"Task Volume <Load>:Unable to open file " + tmp / "missing.buf"});
}

TEST(VolBuf, EmptyVolumeFileStillLoads)
{
    VolRig::TempDir tmp;
    CTskVolBuf empty;
    empty.SetBuffer(-3.0, 3.0, 1.0, 0);
    // Drops the slots but keeps the angles, which is how a header with no records can still carry
    // a range.
    empty.SetSize(0);
    const std::string path = tmp / "empty.buf";
    ASSERT_EQ(empty.Save(path), 1);
    EXPECT_EQ(VolRig::Bytes(path).size(), 20u);

    CTskVolBuf buf;
    Fill(buf, 2);
    TaskRig::ReportTap tap;
    // Zero records is a valid volume: the two slots are replaced by none and the start angle comes
    // from the file.
    EXPECT_EQ(buf.Load(path), 1);
    EXPECT_EQ(buf.GetSize(), 0u);
    EXPECT_EQ(buf.m_start, -3.0);
    EXPECT_EQ(tap.Texts(0), std::vector<std::string>{"Loaded: " + path});
}

TEST(VolBuf, DevicesAndSpecialFilesAreRefusedWithoutWaiting)
{
    VolRig::TempDir tmp;
    const std::string fifo = tmp / "pipe.buf";
    // Opening a pipe normally waits for the other end, and nothing here opens it. Without a check
    // of the file type, this test would hang instead of failing.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    CTskVolBuf buf;
    Fill(buf, 2);
    TaskRig::ReportTap tap;
    // Three kinds of path that are not regular files: a device, a pipe and a directory. Opening
    // /dev/null for writing would succeed and lose the data, so the refusal has to come from the
    // file type.
    for (const std::string& path : {std::string("/dev/null"), fifo, tmp.root}) {
        tap.Clear();
        EXPECT_EQ(buf.Save(path), 0) << path;
        EXPECT_EQ(buf.SaveXYZ(path, 0), 0) << path;
        EXPECT_EQ(buf.Load(path), 0) << path;
        EXPECT_EQ(tap.Count(Oru::ReportKind::Alarm, TaskAlarm::kBufferSave), 1) << path;
        EXPECT_EQ(tap.Count(Oru::ReportKind::Alarm, TaskAlarm::kSaveXyz), 1) << path;
        EXPECT_EQ(tap.Count(Oru::ReportKind::Alarm, TaskAlarm::kBufferLoad), 1) << path;
    }
    EXPECT_EQ(buf.GetSize(), 2u);
}

TEST(VolBuf, PointCloudWritesSamplesAboveTheThreshold)
{
    VolRig::TempDir tmp;
    CMat rx;
    // Moves the receiver away from the origin with three different values, so that swapped axes or
    // a missing sign on z would show.
    rx.Translate(1.0, 2.0, 3.0);
    auto img = Img(0.0, 2, 2, 0, rx, rx);
    const uint8_t samples[] = {255, 12, 0, 13}; // row 0: beams 0 and 1; row 1: beams 0 and 1
    std::memcpy(img->m_pData, samples, 4);
    CTskVolBuf buf;
    // A range of 2 degrees with a step of 2 gives a single slot, so the image at 0 degrees is
    // buf[0].
    buf.SetBuffer(-1.0, 1.0, 2.0, 0);
    buf.AddImg(img.get(), 0);

    const std::string path = tmp / "cloud.csv";
    ASSERT_EQ(buf.SaveXYZ(path, 255), 1);
    const std::vector<uint8_t> header = VolRig::Bytes(path);
    EXPECT_EQ(std::string(header.begin(), header.end()), "dX, dY, dZ, I\r\n");

    // Writes to the same path again; the expected text has one header, so the earlier file is
    // replaced, not extended.
    ASSERT_EQ(buf.SaveXYZ(path, 12), 1);
    const std::vector<uint8_t> b = VolRig::Bytes(path);
    const CTgtImg& s = *buf[0];
    // Range of row 1: one sample period times the speed of sound, halved because the sound travels
    // out and back.
    const double range = 1 * s.Ping()->SamplePeriod * s.m_tgtRec.m_sos / 2.0;
    const CV3 p = s.m_nearPts[1] + s.m_beamDirs[1] * range;
    char far[128];
    std::snprintf(far, sizeof far, "%1.3lf, %1.3lf, %1.3lf, 5.1\r\n", p.x, p.y, -p.z);
    EXPECT_EQ(std::string(b.begin(), b.end()), std::string("dX, dY, dZ, I\r\n1.000, 2.000, -3.000, 100.0\r\n") + far)
        << "12 is not above the threshold; z negated; 13 is 5.1 percent";
}

TEST(VolBuf, PointCloudKeepsEveryLineWholeHoweverFarThePoint)
{
    VolRig::TempDir tmp;
    CMat rx;
    // At this size a coordinate prints as 201 digits, a point and three decimals, so three of them
    // pass 600 characters. A line built in a short fixed buffer would lose its intensity and line
    // end.
    rx.Translate(1e200, -1e200, 1e200);
    auto img = Img(0.0, 1, 1, 255, rx, rx);
    CTskVolBuf buf;
    buf.SetBuffer(-1.0, 1.0, 2.0, 0);
    buf.AddImg(img.get(), 0);

    const std::string path = tmp / "far.csv";
    ASSERT_EQ(buf.SaveXYZ(path, 0), 1);
    const std::vector<uint8_t> bytes = VolRig::Bytes(path);
    const std::string text(bytes.begin(), bytes.end());
    const std::string header = "dX, dY, dZ, I\r\n";
    ASSERT_EQ(text.compare(0, header.size(), header), 0);
    const std::string line = text.substr(header.size());
    // Each coordinate has over 200 digits; the line still ends as a line and carries the intensity.
    EXPECT_GT(line.size(), 600u);
    EXPECT_EQ(line.substr(line.size() - 9), ", 100.0\r\n");
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
}

TEST(VolBuf, NormaliseScalesAgainstRunningMaxima)
{
    // Two images of one row and two beams; 16-bit words (1000, 500) and (2000, 100) at gain 100.
    auto make = [](CTskVolBuf& buf) {
        buf.SetBuffer(0.0, 2.0, 1.0, 1);
        const std::vector<uint16_t> words[2] = {{1000, 500}, {2000, 100}};
        for (int k = 0; k < 2; ++k) {
            auto img = Img(k + 0.5, 1, 2, 0);
            buf.AddImg(img.get(), 0);
            // The 16-bit row goes into the stored slot after AddImg, because AddImg does not keep
            // 16-bit samples from its source.
            SetHeadRow(*buf[k], words[k], 100);
        }
    };
    struct Case {
        int byRow, byColumn, byVolume;
        uint8_t expect[2][2];
    };
    // By row, 500 against 1000 gives 127.5, cut to 127, and 100 against 2000 gives 12. By volume,
    // each beam is measured against its largest word in both images, 2000 and 500, so 1000 gives
    // 127 and 100 gives 51. A maximum is never below 255, which is why 100 stays 100 by column.
    const Case cases[] = {
        {1, 0, 0, {{255, 127}, {255, 12}}},
        {0, 0, 1, {{127, 255}, {255, 51}}},
        {0, 1, 0, {{255, 255}, {255, 100}}}, // columns of one row: each word is its own maximum
        {0, 0, 0, {{255, 255}, {255, 100}}}, // against 255 alone: taken into a byte, not wrapped
    };
    for (const Case& c : cases) {
        CTskVolBuf buf;
        make(buf);
        TaskRig::ReportTap tap;
        buf.Normalise(c.byRow, c.byColumn, c.byVolume);
        for (int k = 0; k < 2; ++k)
            for (int b = 0; b < 2; ++b)
                EXPECT_EQ(buf[k]->m_pData[b], c.expect[k][b]) << c.byRow << c.byColumn << c.byVolume << " image " << k;
        // Only the start of the text is compared, since the measured time after it changes from
        // run to run.
        const std::vector<std::string> st = tap.Texts(TaskStatus::kVolumeNormalise);
        ASSERT_EQ(st.size(), 1u);
        EXPECT_EQ(st[0].rfind("Normalisation time for 2x1x2 = ", 0), 0u) << st[0];
    }

    CTskVolBuf without16;
    make(without16);
    // Takes the 16-bit samples from the second image only. The first still has its own, yet no run
    // is reported.
    without16[1]->AllocQI(1, 0);
    TaskRig::ReportTap tap;
    without16.Normalise(1, 1, 1);
    EXPECT_TRUE(tap.Texts(TaskStatus::kVolumeNormalise).empty()) << "an image without 16-bit samples stops it";
}

TEST(VolBuf, NormaliseReadsTheHeadsRowsHighByteFirst)
{
    // Samples rising across the beams; read low byte first they would come out as a sawtooth.
    CTskVolBuf buf;
    buf.SetBuffer(0.0, 2.0, 1.0, 1);
    // Both rows have the same ratios, so one expected row serves for both: 200 / 500 and 400 /
    // 1000 each give 102. With the bytes swapped, 200 would read as 51200 and 300 as 11265, and
    // the rise would be lost.
    const std::vector<uint16_t> words[2] = {{200, 300, 400, 500}, {400, 600, 800, 1000}};
    for (int k = 0; k < 2; ++k) {
        auto img = Img(k + 0.5, 1, 4, 0);
        buf.AddImg(img.get(), 0);
        SetHeadRow(*buf[k], words[k], 100);
    }
    buf.Normalise(1, 0, 0);
    const std::vector<uint8_t> rising = {102, 153, 204, 255};
    for (int k = 0; k < 2; ++k)
        EXPECT_EQ(std::vector<uint8_t>(buf[k]->m_pData, buf[k]->m_pData + 4), rising) << "image " << k;
}

TEST(VolBuf, SlicesPaintOneRangeRowOfEveryImage)
{
    CTskVol owner;
    // Each table entry carries its own index as red, so a painted cell tells which sample it came
    // from.
    for (int v = 0; v < 256; ++v)
        owner.m_colTbl.entries[v] = CRgb(uint8_t(v), 0, 0);
    // The buffer is the one inside a volume task because the slices are coloured from that task's
    // table.
    CTskVolBuf& buf = owner.m_bufA;
    buf.SetBuffer(0.0, 2.0, 1.0, 1);
    for (int k = 0; k < 2; ++k) {
        auto img = Img(k + 0.5, 2, 3, 0);
        for (int i = 0; i < 6; ++i)
            img->m_pData[i] = uint8_t(10 * k + i);
        buf.AddImg(img.get(), 0);
    }
    // Each slice holds one range row: 3 beams wide with one line per image. Slice 1, image 1, beam
    // 2 must therefore show 10 + 3 + 2 = 15.
    buf.GenImgs(3, 2, 2);
    ASSERT_EQ(buf.m_slices.GetSize(), 2u);
    for (unsigned row = 0; row < 2; ++row) {
        const CTskImg& s = *buf.m_slices[row];
        ASSERT_EQ(s.width, 3u);
        ASSERT_EQ(s.height, 2u);
        for (unsigned k = 0; k < 2; ++k)
            for (unsigned b = 0; b < 3; ++b)
                EXPECT_EQ(s.cells[k * 3 + b], CRgb(uint8_t(10 * k + row * 3 + b), 0, 0).Value())
                    << "slice " << row << " image " << k << " beam " << b;
    }
    buf.Normalise(0, 0, 0); // without 16-bit samples nothing changes, slices included
    EXPECT_EQ(buf.m_slices.GetSize(), 2u);
}

TEST(TskImg, SizeFollowsBothDimensions)
{
    CTskImg img;
    img.SetSize(4, 3);
    ASSERT_NE(img.cells, nullptr);
    // Index 11 is 4 * 3 - 1.
    img.cells[11] = 7; // the last cell is there
    // With one dimension zero there are no cells, so the old ones must go and the pointer becomes
    // null, while the width asked for is still kept.
    img.SetSize(4, 0);
    EXPECT_EQ(img.cells, nullptr);
    EXPECT_EQ(img.width, 4u);
    EXPECT_EQ(img.height, 0u);
}
