// The sequencer's image assembly on records stored in a real receive buffer: head geometry and buffers, line copies and their interleave, stale and oversize lines, profiles to targets, zoom heads and a zoom ping's rows around a gap, the sound-speed mean of the task's heads, the bottom detection a profile starts and the calibration fed by finished images.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>

#include "core/base/Oru.h"
#include "core/base/OruMode.h"
#include "core/base/OruMsg.h"
#include "data/SpdSnd.h"
#include "data/TgtImg.h"
#include "sequencer/acq/Kel4Assembly.h"
#include "sequencer/acq/Kel4Seq.h"
#include "sequencer/acq/XDCalibration.h"
#include "sequencer/rx/LumRxBuffer.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "sonarnet/LumBytes.h"
#include "sonarnet/LumaroComms.h"
#include "task/framework/LumStatus.h"
#include "task/framework/Task.h"

namespace {

constexpr uint16_t kId = 5;
constexpr uint16_t kOther = 6;
constexpr uint8_t kPingNumber = 77;

constexpr uint16_t kEightBit = CLumPingHead::kEightBit;
constexpr uint16_t kMeasured = CLumPingHead::kSoundSpeedFlag;

class Assembly : public ::testing::Test {
protected:
    void SetUp() override
    {
        CTask::ClearLumStatus();
        img = NewImage();
    }
    void TearDown() override
    {
        delete img;
        seq.OnInfoMsg(ORUMSG_CLOSING, nullptr);
        CTask::ClearLumStatus();
    }

    // An image of the test's own, never the pool's: a pooled image keeps the buffers and beam
    // tables of whichever test used it last, so the outcome would hang on the order of tests.
    static CTgtImg* NewImage()
    {
        auto* fresh = new CTgtImg;
        fresh->Ping()->RX1_ID = kId;
        // 0.01 m per sample at the task's line rate.
        fresh->Ping()->BaseMF = 75000;
        fresh->Ping()->SosAtXd = 1500.0f;
        return fresh;
    }
    void RenewImage()
    {
        delete img;
        img = NewImage();
    }

    // The ping head the handler stored, at the head read index.
    CLumPingHead& StoreHead(uint16_t dataFlags, uint16_t first, uint16_t last, uint16_t beams, uint8_t exponent = 0)
    {
        CLumPingHead& h = buf.Head(buf.headRead);
        h = {};
        h.header.id = kId;
        h.pingId = kPingNumber;
        h.dataFlags = dataFlags;
        h.firstLine = first;
        h.endLine = last;
        h.beams = beams;
        h.soundSpeed = 14950;
        h.pingSoundSpeed = 15000;
        h.compressionExponent = exponent;
        return h;
    }
    // A line stored at its index in the head ring's read slot, its data bytes counting up from fill.
    CLumRxBuffer::StoredLine* StoreLine(uint16_t index, uint8_t pingNumber = kPingNumber, uint16_t order = 0,
                                        uint8_t fill = 1)
    {
        return FillLine(buf.Line(buf.headRead, index), index, pingNumber, order, fill);
    }
    // The same in the zoom ring's read slot.
    CLumRxBuffer::StoredLine* StoreZoomLine(uint16_t index, uint8_t pingNumber, uint8_t fill)
    {
        return FillLine(buf.ZoomLine(buf.zoomRead, index), index, pingNumber, 0, fill);
    }
    static CLumRxBuffer::StoredLine* FillLine(CLumRxBuffer::StoredLine& l, uint16_t index, uint8_t pingNumber,
                                              uint16_t order, uint8_t fill)
    {
        l.header = {};
        l.header.header.id = kId;
        l.header.pingId = pingNumber;
        l.header.line = index;
        l.header.word12 = 0x1234;
        l.header.word14 = uint16_t(0x5600 | order);
        for (int i = 0; i < CLumRxBuffer::kLineData; ++i)
            l.data[i] = uint8_t(fill + i);
        return &l;
    }
    // The 8-bit zoom head the handler stored, at the zoom read index.
    CLumZoomPingHead& StoreZoomHead(uint16_t first, uint16_t end, uint16_t firstBeam, uint16_t lastBeam)
    {
        CLumZoomPingHead& z = buf.ZoomHead(buf.zoomRead);
        z = {};
        z.ping.header.id = kId;
        z.ping.pingId = kPingNumber;
        z.ping.dataFlags = kEightBit;
        z.ping.firstLine = first;
        z.ping.endLine = end;
        z.firstBeam = firstBeam;
        z.lastBeam = lastBeam;
        z.ping.beams = uint16_t(lastBeam - firstBeam + 1);
        return z;
    }
    // The profile header the handler stored, at the profile read index.
    CLumDMGData::Header& StoreProfile()
    {
        CLumDMGData::Header& h = buf.Profile(buf.profileRead);
        h = {};
        h.sonarId = kId;
        return h;
    }

    CKel4Seq seq;
    CLumRxBuffer buf{kId};
    CTgtImg* img = nullptr;
};

} // namespace

TEST_F(Assembly, HeadSetsLinesAndBuffersByItsKindOfData)
{
    struct Case {
        const char* what;
        uint16_t dataWord;
        uint16_t elements;
        unsigned format;   // the image's data format (state word)
        uint32_t qiCols;   // 0: no QI image
        uint32_t dataBrgs; // beams of the main image, 0: none allocated here
        int16_t bfBits;
        int16_t dataType;
    };
    const Case cases[] = {
        {"16-bit image", 0, 0, IMG_QI, 2 * 64, 0, 1, 0},
        {"8-bit image", kEightBit, 0, IMG_DATA, 0, 64, 0, 0},
        {"raw channels", 1, 0, IMG_QI, 4 * 64, 0, 1, 1},
        {"element data", 2, 48, IMG_QI, 2 * 48, 0, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RenewImage();
        StoreHead(c.dataWord, 0, 1000, 64, 2).elements = c.elements;
        ASSERT_TRUE(seq.ProcessPingHead(img, &buf));
        EXPECT_EQ(img->Ping()->RangeCompression, 4);
        EXPECT_EQ(img->m_nStartRng, 0u);
        EXPECT_EQ(img->m_nEndRng, 250u);
        EXPECT_EQ(img->Ping()->EndRngL, 250);
        EXPECT_EQ(img->m_nState, c.format);
        EXPECT_EQ(img->m_nQICols, c.qiCols);
        EXPECT_EQ(img->m_nQISize, 250u * c.qiCols);
        if (c.dataBrgs) {
            EXPECT_EQ(img->m_nBrgs, c.dataBrgs);
            EXPECT_EQ(img->m_nDataSize, 250u * c.dataBrgs);
            EXPECT_EQ(img->m_nLXSize, 250u * 4);
        }
        EXPECT_EQ(img->Ping()->bfBits, c.bfBits);
        EXPECT_EQ(img->Ping()->DataType, c.dataType);
    }
}

TEST_F(Assembly, HeadCarriesSoundSpeedsAndLeavesAnotherSonarsImageAlone)
{
    CLumPingHead& h = StoreHead(0, 100, 500, 32);
    ASSERT_TRUE(seq.ProcessPingHead(img, &buf));
    EXPECT_FLOAT_EQ(img->Ping()->SosAtXd, 1500.0f);
    EXPECT_EQ(img->Ping()->PingFlags, 1) << "a speed the velocimeter did not measure is flagged";
    EXPECT_FLOAT_EQ(seq.m_soundSpeed, 1495.0f);
    EXPECT_EQ(img->m_nStartRng, 100u);

    RenewImage();
    img->Ping()->PingFlags = 0;
    h.pingSoundSpeed = uint16_t(15000 | kMeasured);
    ASSERT_TRUE(seq.ProcessPingHead(img, &buf));
    EXPECT_EQ(img->Ping()->PingFlags, 0);
    EXPECT_FLOAT_EQ(img->Ping()->SosAtXd, 1500.0f);

    // A head that reports no speed leaves the task's in the image.
    RenewImage();
    img->Ping()->SosAtXd = 1490.0f;
    h.pingSoundSpeed = 0;
    ASSERT_TRUE(seq.ProcessPingHead(img, &buf));
    EXPECT_FLOAT_EQ(img->Ping()->SosAtXd, 1490.0f);

    img->Ping()->RX1_ID = kOther;
    img->Ping()->EndRngL = 9;
    EXPECT_FALSE(seq.ProcessPingHead(img, &buf));
    EXPECT_EQ(img->Ping()->EndRngL, 9);
}

// The image may come from the pool with the buffers of a 16-bit ping before it.
TEST_F(Assembly, ScopeDataGivesTheImageNoRowsAndLeavesTheReceiveBufferAlone)
{
    StoreHead(0, 0, 100, 32);
    ASSERT_TRUE(seq.ProcessPingHead(img, &buf));
    ASSERT_EQ(img->m_nQISize, 100u * 2 * 32);

    StoreHead(3, 0, 100, 32);
    StoreLine(0);
    ASSERT_TRUE(seq.ProcessPingHead(img, &buf));
    EXPECT_FALSE(buf.ScopeMode()) << "the handler decides scope data from the head it opens";
    EXPECT_EQ(img->m_nEndRng, img->m_nStartRng);
    seq.m_linesReceived = 0;
    seq.ProcessPingLineInt(img, &buf.Line(buf.headRead, 0));
    EXPECT_EQ(seq.m_linesReceived, 0) << "a line went into the buffer an earlier ping left";
}

TEST_F(Assembly, LinesAreCopiedPlainOrInterleavedBySampleOrder)
{
    // 8 beams of 16-bit samples: 16 bytes a line, words w0..w7. The interleaved orders put the
    // second half beside the first, odd word first: w1 w5 w0 w4 w3 w7 w2 w6.
    StoreHead(0, 0, 8, 8);
    ASSERT_TRUE(seq.ProcessPingHead(img, &buf));
    ASSERT_EQ(img->m_nQICols, 16u);
    const uint16_t plainOrders[] = {0, 3}, swappedOrders[] = {1, 2};
    uint16_t index = 0;
    for (uint16_t order : plainOrders) {
        seq.ProcessPingLineInt(img, StoreLine(index, kPingNumber, order));
        for (int b = 0; b < 16; ++b)
            EXPECT_EQ(img->m_pQI[index * 16 + b], uint8_t(1 + b)) << "order " << order << " byte " << b;
        ++index;
    }
    const int expectedWords[] = {1, 5, 0, 4, 3, 7, 2, 6};
    for (uint16_t order : swappedOrders) {
        seq.ProcessPingLineInt(img, StoreLine(index, kPingNumber, order));
        for (int w = 0; w < 8; ++w) {
            const int src = expectedWords[w];
            EXPECT_EQ(img->m_pQI[index * 16 + 2 * w], uint8_t(1 + 2 * src)) << "order " << order << " word " << w;
            EXPECT_EQ(img->m_pQI[index * 16 + 2 * w + 1], uint8_t(2 + 2 * src)) << "order " << order << " word " << w;
        }
        ++index;
    }
    EXPECT_EQ(seq.m_linesReceived, 4);
    // The line's two header words are kept with it.
    EXPECT_EQ(LumBytes::U16(img->m_pLX, 3 * 4), 0x1234);
    EXPECT_EQ(LumBytes::U16(img->m_pLX, 3 * 4 + 2), 0x5602);
}

TEST_F(Assembly, ALineLeftFromAnOlderPingIsNotCopiedAndIsBookedLost)
{
    StoreHead(0, 0, 4, 8);
    ASSERT_TRUE(seq.ProcessPingHead(img, &buf));
    for (uint16_t i = 0; i < 4; ++i)
        seq.ProcessPingLineInt(img, StoreLine(i, i == 2 ? uint8_t(kPingNumber - 10) : kPingNumber, 0, 0x40));
    EXPECT_EQ(img->m_pQI[2 * 16], 0) << "the older ping's echoes stay out of the picture";
    EXPECT_EQ(img->m_pQI[1 * 16], 0x40);
    EXPECT_EQ(seq.m_linesReceived, 3);
    seq.ProcessPingTail(img);
    EXPECT_EQ(seq.m_linesLostPing, 1);
}

TEST_F(Assembly, CopiesStayInsideTheLineRecordAndTheImage)
{
    // 2000 beams of 8-bit samples: a row is wider than the 1024 data bytes a line record holds.
    StoreHead(kEightBit, 0, 3, 2000);
    ASSERT_TRUE(seq.ProcessPingHead(img, &buf));
    ASSERT_EQ(img->m_nBrgs, 2000u);
    seq.ProcessPingLineInt(img, StoreLine(1, kPingNumber, 0, 7));
    EXPECT_EQ(img->m_pData[2000 + 1023], uint8_t(7 + 1023));
    EXPECT_EQ(img->m_pData[2000 + 1024], 0) << "nothing past the record's data is copied";
    // Beyond the end line, another sonar's: skipped.
    seq.ProcessPingLineInt(img, StoreLine(3));
    CLumRxBuffer::StoredLine* other = StoreLine(2);
    other->header.header.id = kOther;
    seq.ProcessPingLineInt(img, other);
    EXPECT_EQ(img->m_pData[2 * 2000], 0);
    EXPECT_EQ(seq.m_linesReceived, 1);
    seq.ProcessPingLineInt(nullptr, other);
    seq.ProcessPingLineInt(img, nullptr);
}

TEST_F(Assembly, TailBooksTheLinesThatNeverCame)
{
    StoreHead(0, 0, 250, 8);
    ASSERT_TRUE(seq.ProcessPingHead(img, &buf));
    for (uint16_t i = 0; i < 240; ++i)
        seq.ProcessPingLineInt(img, StoreLine(i));
    const int before = seq.m_linesLostTotal;
    seq.ProcessPingTail(img);
    EXPECT_EQ(seq.m_linesLostPing, 10);
    EXPECT_EQ(seq.m_linesLostTotal, before + 10);
}

TEST_F(Assembly, ProfileBecomesOneTargetPerReceivedBeam)
{
    const OruMode saved = Oru::oruMode;
    Oru::oruMode = OruMode::kProfiling;
    img->m_nEndBrg = 4;
    StoreProfile();
    CLumDMGData::BeamEntry* e = buf.ProfileEntries(buf.profileRead);
    std::fill_n(e, CLumRxBuffer::kProfileEntries,
                CLumDMGData::BeamEntry{0xEEEEEE, 0xEEEE, 0xEE, 0xEE}); // an older profile
    const uint32_t ranges[] = {800, 400, 1600};
    for (int i = 0; i < 3; ++i)
        e[i] = {ranges[i], uint16_t(100 + i), uint8_t(0x40 + i),
                uint8_t(i == 1   ? CLumDMGData::kMarkFirst
                        : i == 2 ? CLumDMGData::kMarkLast
                                 : 0)};
    buf.profileCount[buf.profileRead] = 3;
    seq.m_dmgRanges.clear();

    ASSERT_TRUE(seq.ProcessDMGData(img, &buf, 0));
    ASSERT_EQ(img->m_tgtRec.GetCount(), 3) << "only the entries the head sent";
    const CTgt* first = static_cast<const CTgt*>(img->m_tgtRec.head->data);
    EXPECT_DOUBLE_EQ(first->m_range, 1.0);
    EXPECT_EQ(first->m_nRng, 100000);
    EXPECT_EQ(first->m_nBrg, 0);
    EXPECT_EQ(first->m_level, 100);
    EXPECT_EQ(first->m_state, 1);
    EXPECT_FLOAT_EQ(first->m_value, 0.0f) << "no roll source: roll 0";
    EXPECT_EQ(seq.m_dmgRanges, (std::vector<double>{1.0, 0.5, 2.0}));
    EXPECT_EQ(img->m_rollTgt1, 1);
    EXPECT_EQ(img->m_rollTgt2, 2);
    // The view reads each point's sector flags from its mark: the beam's sector marker, not its quality.
    std::vector<int> marks, flags;
    for (COruPtr* pos = img->m_tgtRec.head; pos; pos = pos->next) {
        marks.push_back(static_cast<const CTgt*>(pos->data)->m_mark);
        flags.push_back(static_cast<const CTgt*>(pos->data)->m_flag);
    }
    EXPECT_EQ(marks, (std::vector<int>{0, CLumDMGData::kMarkFirst, CLumDMGData::kMarkLast}));
    EXPECT_EQ(flags, marks) << "the recorded code byte stays the marker, as recordings hold it";

    img->Ping()->RX1_ID = kOther;
    EXPECT_FALSE(seq.ProcessDMGData(img, &buf, 0));
    Oru::oruMode = saved;
}

TEST_F(Assembly, ProfileWithoutHeadSetsTheGeometryFromItsHeader)
{
    CLumDMGData::Header& header = StoreProfile();
    header.dataWord = 1;
    header.firstLine = 40;
    header.lastLine = 440;
    header.compression = 1;
    header.soundSpeed = 14900;
    header.speedOfSound = 14800 | kMeasured;
    img->Ping()->SetNumBeams(16);
    buf.profileCount[buf.profileRead] = 0;
    ASSERT_TRUE(seq.ProcessDMGData(img, &buf, 1));
    EXPECT_EQ(img->Ping()->StartRngL, 20);
    EXPECT_EQ(img->Ping()->EndRngL, 220);
    EXPECT_EQ(img->Ping()->ModFreq, LUMX_GetLumaroModFrequency(kId) / 2);
    EXPECT_EQ(img->m_nQISize, 200u * 4 * 16);
    EXPECT_FLOAT_EQ(img->Ping()->SosAtXd, 1480.0f);
    EXPECT_FLOAT_EQ(seq.m_soundSpeed, 1490.0f);
    EXPECT_EQ(img->m_tgtRec.GetCount(), 0);
}

TEST_F(Assembly, ZoomHeadSetsItsWindowAndImage)
{
    CLumZoomPingHead& z = StoreZoomHead(10, 19, 100, 163);
    z.ping.compressionExponent = 2;
    z.startAngle = 1920;
    z.endAngle = -640;
    z.scale = 3276;
    ASSERT_TRUE(seq.ProcessAZPingHead(img, &buf));
    const CAcousticZoom& zoom = img->Ping()->AcousticZoom;
    EXPECT_EQ(zoom.RangeCompression, 4);
    EXPECT_EQ(img->m_nAZStartRng, 2u);
    EXPECT_EQ(img->m_nAZEndRng, 3u) << "lines 10 to 18 make two whole groups of 4";
    EXPECT_DOUBLE_EQ(zoom.MinRangeOrStartAngle, 30.0);
    EXPECT_DOUBLE_EQ(zoom.MaxRangeOrEndAngle, -10.0);
    EXPECT_DOUBLE_EQ(zoom.UpperBearingOrScale, 2.0);
    EXPECT_EQ(zoom.CompressionAux, 64);
    EXPECT_EQ(img->m_nAZRngs, 2u);
    EXPECT_EQ(img->m_nAZBrgs, 64u);

    // Zoom lines land in their rows; one past the zoom image is skipped, and line 0 never came.
    seq.ProcessAZPingLineInt(img, StoreLine(1));
    EXPECT_EQ(img->m_pAZ[64], 1);
    EXPECT_EQ(img->m_pAZLX[1], 0x56001234u);
    seq.ProcessAZPingLineInt(img, StoreLine(2));
    seq.ProcessAZPingTail(img);
    EXPECT_EQ(seq.m_zoomLinesLost, 1);

    img->Ping()->RX1_ID = kOther;
    EXPECT_FALSE(seq.ProcessAZPingHead(img, &buf));
}

// The loop copies a zoom ping's lines from the slot where each is stored at its index. A line that
// never came leaves there whatever the slot held before: an earlier zoom ping's line, or nothing yet.
// Neither is shown as this ping's, and the lines after the gap still are.
TEST_F(Assembly, AZoomPingsRowsAreItsOwnLinesOnEitherSideOfAGap)
{
    constexpr int kRows = 4, kBeams = 8;
    StoreZoomHead(0, kRows, 0, kBeams - 1);
    StoreZoomLine(0, kPingNumber, 10);
    StoreZoomLine(1, uint8_t(kPingNumber - 10), 99); // the slot's previous zoom ping
    // Line 2 never came, in this ping or any before it.
    StoreZoomLine(3, kPingNumber, 13);

    img->m_nState = 0x4; // the main image, as the loop copies zoom rows into
    CKel4Seq::Choice only;
    only.zoom = true;
    double prevHead = -1.0, prevProfile = -1.0, prevZoom = -1.0, rate = 0.0;
    seq.ProcessRecords(img, &buf, only, prevHead, prevProfile, prevZoom, rate);
    ASSERT_EQ(img->m_nAZRngs, unsigned(kRows));
    ASSERT_EQ(img->m_nAZBrgs, unsigned(kBeams));
    const auto row = [&](int k) {
        return std::vector<uint8_t>(img->m_pAZ + k * kBeams, img->m_pAZ + (k + 1) * kBeams);
    };
    const auto countingFrom = [](uint8_t fill) {
        std::vector<uint8_t> v(kBeams);
        std::iota(v.begin(), v.end(), fill);
        return v;
    };
    EXPECT_EQ(row(0), countingFrom(10));
    EXPECT_EQ(row(1), std::vector<uint8_t>(kBeams, 0)) << "an earlier ping's echoes";
    EXPECT_EQ(row(2), std::vector<uint8_t>(kBeams, 0));
    EXPECT_EQ(row(3), countingFrom(13)) << "a line after the gap";
    EXPECT_EQ(seq.m_zoomLinesReceived, 2);
    EXPECT_EQ(seq.m_zoomLinesLost, 2);
}

TEST_F(Assembly, SoundSpeedIsTheMeanOfTheTasksReportingHeads)
{
    CSpdSnd spdSnd;
    CTskLumaro task;
    task.m_spdSnd = &spdSnd;
    task.NPings = 2;
    task.m_pings[0].sonarId[CTskPing::TX1] = 5;
    task.m_pings[1].sonarId[CTskPing::TX1] = 6;
    seq.m_task = &task;
    {
        CLumStatusLock a(5, 1);
    }
    {
        CLumStatusLock b(6, 1);
    }

    seq.UpdatePingAvgSOS(1500.0, 1, 10.0);
    EXPECT_DOUBLE_EQ(spdSnd.m_sosXd, 1500.0) << "one head alone";
    seq.UpdatePingAvgSOS(1490.0, 2, 11.0);
    EXPECT_DOUBLE_EQ(spdSnd.m_sosXd, 1495.0);
    EXPECT_DOUBLE_EQ(spdSnd.GetTmSos(), 11.0);

    CTask::ClearLumStatus();
    {
        CLumStatusLock a(5, 1);
    }
    seq.UpdatePingAvgSOS(1500.0, 1, 12.0);
    EXPECT_DOUBLE_EQ(spdSnd.m_sosXd, 1500.0) << "the head that went is dropped from the mean";
    EXPECT_EQ(seq.m_slotSoundSpeed[1], 0.0);
    seq.m_task = nullptr;
}

TEST_F(Assembly, ALineRateOfZeroKeepsTheImagesOwn)
{
    // A sonar the library has no line rate for: ranges stay finite at the task's rate.
    StoreHead(0, 0, 400, 16, 1);
    int received = 0, zoomReceived = 0, pingNumber = -1;
    Kel4Asm::Counters c{received, zoomReceived, pingNumber};
    ASSERT_TRUE(Kel4Asm::Head(*img, buf, 0, c));
    EXPECT_EQ(img->Ping()->BaseMF, 75000);
    EXPECT_EQ(img->Ping()->ModFreq, 37500);
    EXPECT_DOUBLE_EQ(img->Ping()->SamplePeriod, 1.0 / 37500);
    EXPECT_EQ(pingNumber, kPingNumber);
    EXPECT_EQ(img->m_nEndRng, 200u);
}

// A profile that the loop takes alone, without its head: in profiling mode the sonar task's
// bottom follows it at once; in any other mode the task's bottom is left as it was.
TEST_F(Assembly, AProfileInProfilingModeMovesTheTasksBottom)
{
    const OruMode saved = Oru::oruMode;
    constexpr int kBeams = 64;
    constexpr uint32_t kFlatRange = 16000; // eighths of a sample, the same on every beam
    struct Case {
        OruMode mode;
        bool detects;
    } cases[] = {{OruMode::kProfiling, true}, {OruMode::kImaging, false}};
    CTskLumaro task;
    task.m_ping.EndRngM = 80.0f;
    seq.m_task = &task;
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        Oru::oruMode = c.mode;
        task.ResetAutoBottomVars();
        const double farBefore = task.DetectedFar, nearBefore = task.DetectedNear;
        CTgtImg* profile = NewImage();
        profile->Ping()->SetNumBeams(kBeams);
        CLumDMGData::Header& header = StoreProfile();
        header.dataWord = kEightBit;
        header.firstLine = 0;
        header.lastLine = 1000;
        header.soundSpeed = 15000;
        header.speedOfSound = 15000 | kMeasured;
        std::fill_n(buf.ProfileEntries(buf.profileRead), kBeams, CLumDMGData::BeamEntry{kFlatRange, 0, 0, 0});
        buf.profileCount[buf.profileRead] = kBeams;
        const int read = buf.profileRead;
        CKel4Seq::Choice only;
        only.dmg = true;
        double prevHead = -1.0, prevProfile = -1.0, prevZoom = -1.0, rate = 0.0;
        seq.ProcessRecords(profile, &buf, only, prevHead, prevProfile, prevZoom, rate);
        EXPECT_NE(buf.profileRead, read) << "the profile is used up";
        ASSERT_EQ(profile->m_tgtRec.GetCount(), kBeams);
        const double range = static_cast<const CTgt*>(profile->m_tgtRec.head->data)->m_range;
        ASSERT_GT(range, 0.0);
        ASSERT_LT(range, task.m_ping.EndRngM);
        if (c.detects) {
            EXPECT_DOUBLE_EQ(task.DetectedEndRange, range);
            EXPECT_DOUBLE_EQ(task.DetectedNear, range * (1 - task.StartGatePercentile / 100.0));
            EXPECT_DOUBLE_EQ(task.DetectedFar, range * (1 + task.StopGatePercentile / 100.0));
        } else {
            EXPECT_DOUBLE_EQ(task.DetectedEndRange, task.m_ping.EndRngM);
            EXPECT_EQ(task.DetectedFar, farBefore);
            EXPECT_EQ(task.DetectedNear, nearBefore);
        }
        EXPECT_TRUE(seq.m_dmgRanges.empty()) << "each profile's ranges serve one detection";
        delete profile;
    }
    seq.m_task = nullptr;
    Oru::oruMode = saved;
}

// While calibration is asked for, every finished image reaches the transducer calibration.
TEST_F(Assembly, AFinishedImageFeedsTheCalibrationOnlyWhileAskedFor)
{
    constexpr int kN = CXDCalibration::kElements;
    constexpr unsigned kLine = 1;
    img->AllocQI(3, 2 * kN);
    ASSERT_NE(img->m_pQI, nullptr);
    std::fill(img->m_pQI, img->m_pQI + img->m_nQISize, uint8_t(0));
    uint8_t* row = img->m_pQI + kLine * 2 * kN;
    row[CXDCalibration::ElementByte(0)] = 40;      // element 0, first sample
    row[kN + CXDCalibration::ElementByte(0)] = 30; // element 0, second sample
    img->m_nStartRng = 0;
    img->m_nEndRng = 2;
    img->Ping()->SamChannel = kLine;

    CXDCalibration& cal = g_xdCalibration;
    const int savedAsk = CKel4Seq::m_doCalOnNextData;
    cal.m_first[0].SetSize(CXDCalibration::kAverageOf);
    cal.m_second[0].SetSize(CXDCalibration::kAverageOf);

    CKel4Seq::m_doCalOnNextData = 0;
    seq.FinishImage(img, false);
    EXPECT_EQ(cal.m_first[0].Count(), 0u);

    CKel4Seq::m_doCalOnNextData = 1;
    seq.FinishImage(img, false);
    seq.FinishImage(img, false);
    EXPECT_EQ(cal.m_first[0].Count(), 2u);
    EXPECT_EQ(cal.m_first[0].Average(), 40.0);
    EXPECT_EQ(cal.m_second[0].Average(), 30.0);
    EXPECT_DOUBLE_EQ(cal.m_magnitude[0], 50.0 / 127.0 / std::sqrt(2.0));
    CKel4Seq::m_doCalOnNextData = savedAsk;
}

// A head's 16-bit image is finished as the 8-bit image the tasks show and record, spread over its overall
// range; a profile that came without its head has no lines to convert and stays as it came.
TEST_F(Assembly, AFinished16BitImageBecomesTheMainImage)
{
    {
        SCOPED_TRACE("a head's 16-bit image");
        StoreHead(0, 0, 4, 8); // 4 lines of 8 beams
        ASSERT_TRUE(seq.ProcessPingHead(img, &buf));
        for (uint16_t i = 0; i < 4; ++i) {
            // The head's samples come high byte first: beam b's is 256 b + 7 - b, rising across the beams,
            // where the bytes read the other way round would fall.
            CLumRxBuffer::StoredLine* line = StoreLine(i);
            for (int b = 0; b < 8; ++b) {
                line->data[2 * b] = uint8_t(b);
                line->data[2 * b + 1] = uint8_t(7 - b);
            }
            seq.ProcessPingLineInt(img, line);
        }
        img->Ping()->bfGain = 0;
        seq.FinishImage(img, false);
        EXPECT_EQ(img->m_nState, unsigned(IMG_QI | IMG_DATA));
        ASSERT_NE(img->m_pData, nullptr);
        ASSERT_EQ(img->m_nBrgs, 8u);
        ASSERT_GE(img->m_nDataSize, 4u * 8);
        // Every line carries the same samples, rising across the beams; the last is the brightest. The rows
        // keep the head's bytes.
        EXPECT_EQ(img->m_pQI[2], 1);
        EXPECT_EQ(img->m_pQI[3], 6);
        for (uint32_t l = 0; l < 4; ++l) {
            const uint8_t* row = img->m_pData + l * 8;
            EXPECT_EQ(row[7], 255) << "line " << l;
            for (int b = 1; b < 8; ++b)
                EXPECT_GT(row[b], row[b - 1]) << "line " << l << " beam " << b;
        }
    }
    {
        SCOPED_TRACE("a profile without its head");
        RenewImage();
        CLumDMGData::Header& header = StoreProfile();
        header.dataWord = 0;
        header.firstLine = 40;
        header.lastLine = 440;
        header.compression = 1;
        img->Ping()->SetNumBeams(16);
        buf.profileCount[buf.profileRead] = 0;
        ASSERT_TRUE(seq.ProcessDMGData(img, &buf, 1));
        const unsigned state = img->m_nState;
        seq.FinishImage(img, false);
        EXPECT_EQ(img->m_nState, state);
        EXPECT_EQ(img->m_pData, nullptr);
    }
}
