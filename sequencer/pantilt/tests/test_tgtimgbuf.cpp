// Volume of the pan-and-tilt head: filing rules, oldest-first files, depth extents, shifting and normalisation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/math/ML.h"
#include "data/TgtImg.h"
#include "sequencer/pantilt/TgtImgBuf.h"
#include "sequencer/rx/Kel4ReportCodes.h"
#include "task/framework/TaskReportCodes.h"
#include "task/framework/tests/TaskRig.h"
#include "task/kinds/tests/VolRig.h"

namespace {

using VolRig::Img;

// An image of the head turned to heading deg (degrees clockwise).
std::unique_ptr<CTgtImg> AtHeading(double deg, uint8_t fill = 50)
{
    CMat pose;
    // The heading counts clockwise and RotateZ turns the other way, hence the minus sign.
    pose.RotateZ(-deg * ML::d2r);
    auto img = Img(0.0, 2, 3, fill);
    img->m_tgtRec.m_pose = pose;
    return img;
}

// Finds a slice by its first sample, so each image in a test needs a fill of its own. Slots not
// yet filled have no data and are passed over; with duplicates the lowest slot wins.
int Slot(const CTgtImgBuf& buf, uint8_t fill)
{
    for (unsigned k = 0; k < buf.GetSize(); ++k)
        if (buf[k]->m_pData && buf[k]->m_pData[0] == fill)
            return int(k);
    return -1;
}

// 16-bit samples of one line, held high byte first as a head sends them.
void SetQI(CTgtImg& img, const std::vector<uint16_t>& q, int gain)
{
    // The width is in bytes, two for each sample. A sample of 300 is stored as 1 and then 44.
    img.AllocQI(1, unsigned(q.size() * 2));
    for (size_t b = 0; b < q.size(); ++b) {
        img.m_pQI[2 * b] = uint8_t(q[b] >> 8);
        img.m_pQI[2 * b + 1] = uint8_t(q[b]);
    }
    img.Ping()->bfGain = int16_t(gain);
}

} // namespace

TEST(TgtImgBuf, SlotCountsFollowTheExtent)
{
    CTgtImgBuf buf;
    buf.SetBuffer(0.0, 360.0, 5.0, 1);
    EXPECT_EQ(buf.GetSize(), 72u);
    // 40 / 0.1 must come to 400 although 0.1 has no exact binary form; a plain cut after a
    // rounding error could lose the last slot.
    buf.SetBuffer(-20.0, 20.0, 0.1, 1);
    EXPECT_EQ(buf.GetSize(), 400u);
}

TEST(TgtImgBuf, HeadingsFileIntoTheirSlotAndTheTopOfTheTurnWrapsToSlotZero)
{
    // The heading is cut to whole degrees towards zero, brought into 0..360 and rounded to the
    // nearest slot. With 5-degree slots, 7.5 becomes 7, or 1.4 slots, and goes to slot 1, while
    // 8.5 becomes 8, or 1.6, and goes to slot 2. -2.5 becomes 358, or 71.6, which rounds to 72 and
    // wraps to 0. With 100 slots of 3.6 degrees the same heading is 99.4 and stays in slot 99.
    struct Case {
        unsigned slots;
        double heading;
        int slot;
    };
    // Headings come back from the pose in -180..180; -1.5 is 359 degrees whole.
    const Case cases[] = {
        {72, 0.5, 0},   {72, 2.5, 0},  {72, 3.5, 1},  {72, 7.5, 1},    {72, 8.5, 2},   {72, 90.5, 18},
        {72, -6.5, 71}, {72, -2.5, 0}, {72, -1.5, 0}, {72, 180.5, 36}, {100, -1.5, 0}, {100, -2.5, 99},
    };
    for (const Case& c : cases) {
        CTgtImgBuf buf;
        buf.SetBuffer(0.0, 360.0, 360.0 / c.slots, 1);
        auto img = AtHeading(c.heading, 77);
        // Gives the image 16-bit samples, so that their absence from the filed slice proves they
        // were left out of the copy.
        img->AllocQI(2, 6);
        buf.AddByTxBrg(img.get(), 0);
        EXPECT_EQ(Slot(buf, 77), c.slot) << c.slots << " slots, heading " << c.heading;
        // After filing by heading, head names the slot after the one just filled, and goes from
        // the last slot back to 0.
        EXPECT_EQ(buf.m_head, int((c.slot + 1) % int(c.slots))) << c.heading;
        EXPECT_EQ(buf[unsigned(c.slot)]->m_pQI, nullptr) << "slices keep 8-bit samples only";
    }
}

TEST(TgtImgBuf, TransmitAnglesRoundToTheNearestSlot)
{
    CTgtImgBuf buf;
    buf.SetBuffer(-10.0, 10.0, 1.0, 1);
    // Starts away from zero so that the later check shows filing by angle sets head to 0.
    buf.m_head = 7;
    struct Case {
        double angle;
        int slot; // -1: dropped
    };
    const Case cases[] = {{-10.0, 0}, {-9.6, 0}, {-9.4, 1},   {0.0, 10},
                          {9.4, 19},  {9.5, -1}, {-10.6, -1}, {std::nan(""), -1}};
    uint8_t fill = 20;
    for (const Case& c : cases) {
        auto img = Img(c.angle, 2, 2, ++fill);
        buf.AddByTxAng(img.get(), 0);
        EXPECT_EQ(Slot(buf, fill), c.slot) << c.angle;
        if (c.slot >= 0) {
            EXPECT_EQ(buf.m_head, 0);
        }
    }
    CTgtImgBuf flat; // no span: everything goes to slot 0
    flat.SetBuffer(3.0, 3.0, 1.0, 1);
    // Equal ends give no span to divide by, so the slots are made by hand. 40 lies far outside the
    // extent and is still kept.
    flat.SetSize(4);
    auto img = Img(40.0, 2, 2, 9);
    flat.AddByTxAng(img.get(), 0);
    EXPECT_EQ(Slot(flat, 9), 0);
}

TEST(TgtImgBuf, CyclicFillingWrapsAndReportsTheSlot)
{
    TaskRig::RecTask owner;
    owner.ImgQual = 5;
    CTgtImgBuf buf;
    buf.m_owner = &owner;
    auto img = Img(0.0, 2, 2, 1);
    // Without slots there is nothing to wrap around, so the call must return before using head as
    // an index.
    buf.AddCyclic(img.get(), 0); // no slots: nothing
    buf.SetBuffer(0.0, 3.0, 1.0, 1);
    TaskRig::ReportTap tap;
    for (uint8_t f = 1; f <= 4; ++f) {
        auto i = Img(0.0, 2, 2, f);
        buf.AddCyclic(i.get(), 0);
    }
    EXPECT_EQ(Slot(buf, 4), 0) << "the fourth image overwrites the oldest";
    EXPECT_EQ(Slot(buf, 2), 1);
    EXPECT_EQ(buf.m_head, 1);
    // The newest slice is the one before head. The report counts from one, so slot 0 reads as 1 of
    // 3.
    EXPECT_EQ(buf.Newest(), 0);
    const std::vector<std::string> texts = tap.Texts(Kel4Status::kVolumeSlot);
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts.back(), "Int 1 of 3 Q:5");

    buf.m_head = 9; // lost its slot: reset, and this image is not kept
    auto late = Img(0.0, 2, 2, 60);
    buf.AddCyclic(late.get(), 0);
    EXPECT_EQ(buf.m_head, 0);
    EXPECT_EQ(Slot(buf, 60), -1);
    // With head at 0, the slot before it wraps round to the last one, 2.
    EXPECT_EQ(buf.Newest(), 2);
}

TEST(TgtImgBuf, SavedOldestFirstAndLoadedBackInThatOrder)
{
    VolRig::TempDir tmp;
    CTgtImgBuf buf;
    buf.SetBuffer(0.0, 10.0, 1.0, 1);
    // Fills 110 to 114 end in slots 0 to 4 and 105 to 109 in slots 5 to 9. Saving starts at head,
    // so the file runs from 105 to 114.
    for (uint8_t f = 0; f < 15; ++f) { // ten slots, five overwritten: head ends at 5
        auto img = Img(0.0, 3, 4, uint8_t(100 + f));
        buf.AddCyclic(img.get(), 0);
    }
    ASSERT_EQ(buf.m_head, 5);
    // Plain and compressed files must both load back to the same volume.
    for (int compress : {0, CTgtImgBuf::kDefaultCompress}) {
        buf.m_compress = compress;
        const std::string path = tmp / ("v" + std::to_string(compress) + ".buf");
        ASSERT_EQ(buf.Save(path), 1);
        CTgtImgBuf back;
        back.m_head = 3;
        TaskRig::ReportTap tap;
        ASSERT_EQ(back.Load(path), 1);
        ASSERT_EQ(back.GetSize(), 10u);
        for (unsigned k = 0; k < 10; ++k)
            EXPECT_EQ(back[k]->m_pData[0], 105 + k) << "slot " << k << ": oldest (slot 5 before) first";
        EXPECT_EQ(back.m_start, 0.0);
        EXPECT_EQ(back.m_end, 10.0);
        EXPECT_EQ(back.m_head, 3) << "loading leaves head alone";
        EXPECT_EQ(tap.Texts(0), std::vector<std::string>{"Loaded: " + path});
    }

    // A truncated copy: alarm 2020, the loaded volume untouched.
    const std::vector<uint8_t> bytes = VolRig::Bytes(tmp / "v0.buf");
    // Without its last 7 bytes the plain file ends inside the data, so the failure comes only
    // after much of it has been read.
    VolRig::WriteBytes(tmp / "cut.buf", {bytes.begin(), bytes.end() - 7});
    TaskRig::ReportTap tap;
    EXPECT_EQ(buf.Load(tmp / "cut.buf"), 0);
    EXPECT_EQ(tap.Count(Oru::ReportKind::Alarm, TaskAlarm::kBufferLoad), 1);
    EXPECT_EQ(buf.GetSize(), 10u);
    // Slot 4 still has the fifteenth image, 100 + 14, so a failed load must not have replaced
    // slices along the way.
    EXPECT_EQ(buf[4]->m_pData[0], 114);

    // An empty volume still writes its header and loads as empty.
    CTgtImgBuf empty;
    // A step of 0 leaves no slots, so the file is its 20-byte header and nothing more.
    empty.SetBuffer(-4.0, 4.0, 0.0, 1);
    ASSERT_EQ(empty.Save(tmp / "empty.buf"), 1);
    EXPECT_EQ(VolRig::Bytes(tmp / "empty.buf").size(), 20u);
    tap.Clear();
    // Returns 1 and empties the volume: an empty file is a valid one, unlike the truncated copy.
    EXPECT_EQ(buf.Load(tmp / "empty.buf"), 1);
    EXPECT_EQ(buf.GetSize(), 0u);
    EXPECT_EQ(tap.Texts(0), std::vector<std::string>{"Loaded: " + tmp / "empty.buf"});
    EXPECT_EQ(buf.Save(tmp.root), 0) << "a folder is not a file";
}

// A depth bin counts once its sum passes 50000: twelve slices would reach 48000, thirteen reach
// 52000. Lines lie 0.25 m apart, so the last of 40 is at 39 x 0.25 = 9.75. When no bin passes, Z1
// comes out 0.25 below Z0.
TEST(TgtImgBuf, DepthExtentsComeFromTheStrongSamples)
{
    // Beams running straight down from 0 to 10 m over 40 lines: line l lies in bin 120 + l, and
    // each slice adds 20 beams x 200 = 4000 to every bin.
    auto slice = [](uint8_t fill, double spreadX) {
        auto img = Img(0.0, 40, 20, fill);
        for (unsigned b = 0; b < 20; ++b) {
            // The spacing sets the width across 20 beams: 19 m at 1.0, but 1900 m at 100.0, for
            // which the owner's depths are left alone.
            img->m_nearPts[b] = CV3(b * spreadX, 0.0, 0.0);
            img->m_farPts[b] = CV3(b * spreadX, 1.0, 10.0);
        }
        return img;
    };
    struct Case {
        const char* what;
        unsigned slices;
        uint8_t fill;
        double spreadX;
        double z0, z1;
    };
    const Case cases[] = {
        {"one slice: no bin above 50000", 1, 200, 1.0, 0.0, -0.25},
        {"thirteen slices: every bin above 50000", 13, 200, 1.0, 0.0, 9.75},
        {"samples of 12 count for nothing", 13, 12, 1.0, 120.0, 119.75},
        {"beams a kilometre apart: kept", 13, 200, 100.0, -1.0, -2.0},
    };
    for (const Case& c : cases) {
        TaskRig::RecTask owner;
        // Values no computed result in the table uses, so depths left unchanged can be told from
        // new ones.
        owner.Z0 = -1.0;
        owner.Z1 = -2.0;
        CTgtImgBuf buf;
        buf.m_owner = &owner;
        buf.SetBuffer(0.0, c.slices, 1.0, 1);
        for (unsigned k = 0; k < c.slices; ++k) {
            auto img = slice(c.fill, c.spreadX);
            buf.AddCyclic(img.get(), 0);
        }
        TaskRig::ReportTap tap;
        buf.CalcExt();
        EXPECT_DOUBLE_EQ(owner.Z0, c.z0) << c.what;
        EXPECT_DOUBLE_EQ(owner.Z1, c.z1) << c.what;
        if (c.z0 != -1.0) {
            // The reported corners keep z at 0.00; the depth result is in Z0 and Z1.
            EXPECT_EQ(tap.Texts(0).back(), "Extents (0.00, 0.00, 0.00), (19.00, 1.00, 0.00)") << c.what;
        }
    }
}

TEST(TgtImgBuf, ShiftMovesOnlyBeamsThatEndSomewhere)
{
    CTgtImgBuf buf;
    buf.SetBuffer(0.0, 2.0, 1.0, 1);
    for (int k = 0; k < 2; ++k) {
        auto img = Img(0.0, 2, 3, 9);
        buf.AddCyclic(img.get(), 0);
    }
    // One NaN coordinate at the far end is enough to leave the whole beam alone, its finite near
    // point included.
    buf[1]->m_farPts[2] = CV3(NAN, 0.0, 0.0);
    // Copied beforehand because Shift changes the points in place.
    const CV3 near0 = buf[0]->m_nearPts[0], far0 = buf[0]->m_farPts[0], near2 = buf[1]->m_nearPts[2];
    const CV3 dir0 = buf[0]->m_beamDirs[0];
    buf.Shift(CV3(1.0, -2.0, 3.0));
    EXPECT_EQ(buf[0]->m_nearPts[0].x, near0.x + 1.0);
    EXPECT_EQ(buf[0]->m_farPts[0].z, far0.z + 3.0);
    EXPECT_EQ(buf[0]->m_beamDirs[0].y, dir0.y) << "directions stay";
    EXPECT_EQ(buf[1]->m_nearPts[2].y, near2.y) << "a beam without a finite end stays";
}

TEST(TgtImgBuf, NormaliseRescalesFromTheSixteenBitSamples)
{
    // Slice 0 (gain 200) has 100 and 300, slice 1 (gain 100, the newest) has 50 and 510.
    auto build = [](CTgtImgBuf& buf) {
        buf.SetBuffer(0.0, 2.0, 1.0, 1);
        auto a = Img(0.0, 1, 2, 0);
        auto b = Img(0.0, 1, 2, 0);
        buf.AddCyclic(a.get(), 0);
        buf.AddCyclic(b.get(), 0);
        // Written straight into the stored slices after filing, because filing keeps 8-bit samples
        // only. Two additions bring head back to 0, which makes slot 1 the newest.
        SetQI(*buf[0], {100, 300}, 200);
        SetQI(*buf[1], {50, 510}, 100);
    };
    struct Case {
        const char* what;
        int byLine, byBeam, bySlice;
        std::vector<uint8_t> s0, s1;
    };
    // A sample counts as its value times gain / 100, giving 200 and 600 for slice 0 and 50 and 510
    // for slice 1. The result is that value x 255 / maximum, and a maximum is at least 255. By
    // line, slice 0 gives 200 x 255 / 600 = 85 and slice 1 gives 50 x 255 / 510 = 25.
    const Case cases[] = {
        // Cell maxima use the newest slice's gain: 255 and 510. Slice 0's second sample, 600 of
        // 510, stops at full scale rather than wrapping to a dark 44.
        {"by slice", 0, 0, 1, {200, 255}, {50, 255}},
        // Each slice against its own line: 600 for slice 0, 510 for slice 1.
        {"by line", 1, 0, 0, {85, 255}, {25, 255}},
        // Against the floor of 255 alone.
        {"none", 0, 0, 0, {200, 255}, {50, 255}},
    };
    for (const Case& c : cases) {
        CTgtImgBuf buf;
        // Built again for each case because Normalise overwrites the 8-bit samples.
        build(buf);
        TaskRig::ReportTap tap;
        buf.Normalise(c.byLine, c.byBeam, c.bySlice);
        EXPECT_EQ(std::vector<uint8_t>(buf[0]->m_pData, buf[0]->m_pData + 2), c.s0) << c.what;
        EXPECT_EQ(std::vector<uint8_t>(buf[1]->m_pData, buf[1]->m_pData + 2), c.s1) << c.what;
        const std::vector<std::string> st = tap.Texts(TaskStatus::kVolumeNormalise);
        ASSERT_EQ(st.size(), 1u) << c.what;
        // Compares the start of the text only, as the measured time differs from run to run.
        EXPECT_EQ(st[0].rfind("Normalisation time for 2x1x2 = ", 0), 0u) << st[0];
    }

    // Skipped without a word: one slice, or a slice without 16-bit samples.
    for (int variant = 0; variant < 2; ++variant) {
        CTgtImgBuf buf;
        build(buf);
        if (variant == 0)
            buf.SetSize(1);
        else
            buf[1]->AllocQI(1, 0);
        TaskRig::ReportTap tap;
        buf.Normalise(1, 1, 1);
        // Still the fill from build, so the slice was not rescaled.
        EXPECT_EQ(buf[0]->m_pData[0], 0) << variant;
        EXPECT_TRUE(tap.Texts(TaskStatus::kVolumeNormalise).empty()) << variant;
    }
}
