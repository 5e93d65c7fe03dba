// Image post-processing into a ping slot by mode (copy, accumulate, persist, persist minus accumulate), hand-back of the picture, cleared record data, and sharpening patterns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "task/framework/TaskReportCodes.h"
#include "task/framework/tests/TaskRig.h"

using namespace TaskRig;

namespace {

constexpr uint8_t kShortArrayRow = 4; // 128 elements
constexpr uint8_t kLongArrayRow = 23; // 96 elements

std::vector<uint8_t> Pixels(const CTgtImg& img)
{
    return std::vector<uint8_t>(img.m_pData, img.m_pData + img.m_nDataSize);
}

// Two records with different pictures.
struct Records {
    Records()
    {
        Fill(&a, 1.0, 8, 16, 20);
        Fill(&b, 2.0, 8, 16, 90);
    }
    CTgtImg a, b;
};

// What the slot's current picture must be after a then b, worked out with the image operations.
std::vector<uint8_t> Expected(int mode, const CTask& t, const Records& r)
{
    CTgtImg cur, acc, pst;
    switch (mode) {
    case 1:
        cur = r.a;
        cur.AccImg(const_cast<CTgtImg&>(r.b), t.AccVal);
        return Pixels(cur);
    case 2:
        cur = r.a;
        cur.PstImg(const_cast<CTgtImg&>(r.b), t.PstVal);
        return Pixels(cur);
    case 3:
        // The second record starts both products from itself.
        acc = r.b;
        pst = r.b;
        cur = pst;
        cur.SubImg(acc, t.SctVal);
        return Pixels(cur);
    default: return Pixels(r.b);
    }
}

} // namespace

TEST(PostProcess, ModesBuildTheSlotPicture)
{
    struct Case {
        int mode;
        const char* status; // the second record's status line; empty: none
    } cases[] = {
        {0, ""},
        {1, "PP: Accumulating image:0.50"},
        {2, "PP: Persisting image:0.94"},
        {3, "PP: Persist - Accumulate image:0.75"},
        {7, ""},
    };
    for (const Case& c : cases) {
        RecTask t;
        t.COruWnd::m_name = "PP";
        t.TaskID = 1;
        t.AccImg = c.mode;
        Records r;
        ReportTap tap;
        CTskPing& slot = t.m_pings[0];
        t.AddImgToTsk(&r.a, &slot);
        ASSERT_NE(slot.m_pCurImg, nullptr) << c.mode;
        // A slot without a picture takes the first record as it is, whatever the mode.
        EXPECT_EQ(Pixels(*slot.m_pCurImg), Pixels(r.a)) << c.mode;
        EXPECT_EQ(slot.m_pAccImg, nullptr) << c.mode;
        tap.Clear();
        t.AddImgToTsk(&r.b, &slot);
        EXPECT_EQ(Pixels(*slot.m_pCurImg), Expected(c.mode, t, r)) << c.mode;
        EXPECT_EQ(slot.m_pAccImg != nullptr, c.mode == 3) << "only mode 3 keeps products";
        const std::vector<std::string> lines = tap.Texts(TaskStatus::kPostProcessing + 1);
        EXPECT_EQ(lines, *c.status ? std::vector<std::string>{c.status} : std::vector<std::string>{}) << c.mode;
        EXPECT_EQ(Pixels(r.b), Pixels(Records().b)) << "without UsePP the record keeps its picture";
        EXPECT_NE(slot.m_pCurImg->m_pTex, nullptr) << "rendered";
    }
}

TEST(PostProcess, PersistMinusAccumulateKeepsBothProducts)
{
    for (int use16 : {0, 1}) {
        RecTask t;
        t.AccImg = 3;
        t.Use16 = use16;
        Records r;
        CTgtImg c;
        Fill(&c, 3.0, 8, 16, 150);
        CTskPing& slot = t.m_pings[0];
        for (CTgtImg* img : {&r.a, &r.b, &c})
            t.AddImgToTsk(img, &slot);
        CTgtImg acc, pst;
        acc = r.b;
        pst = r.b;
        acc.AccImg(c, t.AccVal);
        pst.PstImg(c, t.PstVal);
        EXPECT_EQ(Pixels(*slot.m_pAccImg), Pixels(acc)) << use16;
        EXPECT_EQ(Pixels(*slot.m_pPstImg), Pixels(pst)) << use16;
        // Records without 16-bit samples (an 8-bit head's) take the 8-bit path whatever the switch says.
        CTgtImg cur;
        cur = pst;
        cur.SubImg(acc, t.SctVal);
        EXPECT_EQ(Pixels(*slot.m_pCurImg), Pixels(cur)) << use16;
    }
}

namespace {

// A 16-bit head's record as its acquisition hands it over: the samples in its 16-bit words, high byte first,
// and the 8-bit picture Norm16to8 makes of them. Every record's largest sample is full scale, as a head's
// scene with a strong echo gives, so the records' pictures share their span.
CTgtImg HeadRecord(int ping, unsigned lines = 8, unsigned beams = 16)
{
    std::vector<uint16_t> samples(size_t(lines) * beams);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = uint16_t((i * 3001 + size_t(ping) * 7919) % 60000);
    samples.back() = 65535;
    CTgtImg img;
    img.AllocQI(lines, 2 * beams);
    for (size_t i = 0; i < samples.size(); ++i) {
        img.m_pQI[2 * i] = uint8_t(samples[i] >> 8);
        img.m_pQI[2 * i + 1] = uint8_t(samples[i]);
    }
    img.Norm16to8(0, CTgtImg::kHeadWordOrder);
    img.m_tgtRec.m_tm = ping;
    img.m_nState = IMG_DATA | IMG_QI;
    return img;
}

// Tasks post-processing as "Pst - Acc Image", the first with "Use 16 bit" as given.
void PstMinusAcc(RecTask& first, int use16, RecTask& second)
{
    for (RecTask* t : {&first, &second})
        t->AccImg = 3;
    first.Use16 = use16;
}

} // namespace

TEST(PostProcess, SixteenBitPersistMinusAccumulateShowsTheEightBitPathsPicture)
{
    // The same records into two tasks, "Use 16 bit" on in one: a 16-bit head's records, then the head's
    // records once it is restarted in 8 bits.
    RecTask wide, narrow;
    PstMinusAcc(wide, 1, narrow);
    for (int ping = 0; ping < 8; ++ping) {
        CTgtImg img = HeadRecord(ping);
        for (RecTask* t : {&wide, &narrow})
            t->AddImgToTsk(&img, &t->m_pings[0]);
        const std::vector<uint8_t> shown = Pixels(*wide.m_pings[0].m_pCurImg);
        const std::vector<uint8_t> want = Pixels(*narrow.m_pings[0].m_pCurImg);
        ASSERT_EQ(shown.size(), want.size());
        // The 8-bit products round down at every ping, the accumulated one at each blend and the persisted one at
        // each step of an echo's decay; the 16-bit ones barely round.
        int most = 0;
        for (size_t i = 0; i < want.size(); ++i)
            most = std::max(most, std::abs(int(shown[i]) - int(want[i])));
        EXPECT_LE(most, 3) << "ping " << ping;
        EXPECT_GT(*std::max_element(shown.begin(), shown.end()), 40) << "ping " << ping << ": no echo shown";
    }
    for (int ping = 8; ping < 10; ++ping) {
        CTgtImg img;
        Fill(&img, ping, 8, 16, uint8_t(40 * ping));
        for (RecTask* t : {&wide, &narrow})
            t->AddImgToTsk(&img, &t->m_pings[0]);
        EXPECT_EQ(Pixels(*wide.m_pings[0].m_pCurImg), Pixels(*narrow.m_pings[0].m_pCurImg)) << "ping " << ping;
    }
}

TEST(PostProcess, TickingUseSixteenBitStartsTheRunningImagesAfresh)
{
    // The running images' 16-bit words went unkept while the switch was off: once it is on, the slot shows what
    // a slot whose switch was on from that record shows, no echo of the records before.
    RecTask onFromThere, ticked;
    PstMinusAcc(onFromThere, 1, ticked);
    for (int ping = 0; ping < 8; ++ping) {
        CTgtImg img = HeadRecord(ping);
        ticked.Use16 = ping >= 4;
        ticked.AddImgToTsk(&img, &ticked.m_pings[0]);
        if (ping >= 3)
            onFromThere.AddImgToTsk(&img, &onFromThere.m_pings[0]);
        if (ping >= 4) {
            EXPECT_EQ(Pixels(*ticked.m_pings[0].m_pCurImg), Pixels(*onFromThere.m_pings[0].m_pCurImg)) << ping;
        }
    }
}

TEST(PostProcess, AClearedSlotStartsPersistMinusAccumulateAfresh)
{
    // A replay's jump back clears the slot of its later pictures: the pictures after it blend nothing of them.
    RecTask jumped, fresh;
    PstMinusAcc(jumped, 0, fresh);
    CTgtImg later[3], earlier[3];
    for (int i = 0; i < 3; ++i) {
        Fill(&later[i], 10.0 + i, 8, 16, uint8_t(200 + 10 * i));
        Fill(&earlier[i], 1.0 + i, 8, 16, uint8_t(5 * i));
    }
    for (CTgtImg& img : later)
        jumped.AddImgToTsk(&img, &jumped.m_pings[0]);
    CTskPing& slot = jumped.m_pings[0];
    slot.ClearCurrentImg();
    EXPECT_EQ(slot.m_pCurImg, nullptr);
    EXPECT_EQ(slot.m_pAccImg, nullptr);
    EXPECT_EQ(slot.m_pPstImg, nullptr);
    for (CTgtImg& img : earlier) {
        jumped.AddImgToTsk(&img, &slot);
        fresh.AddImgToTsk(&img, &fresh.m_pings[0]);
        EXPECT_EQ(Pixels(*slot.m_pCurImg), Pixels(*fresh.m_pings[0].m_pCurImg)) << img.m_tgtRec.m_tm;
    }
}

TEST(PostProcess, UsePPHandsTheProcessedPictureBack)
{
    for (int mode : {0, 2}) {
        RecTask t;
        t.AccImg = mode;
        t.UsePP = 1;
        Records r;
        t.AddImgToTsk(&r.a, &t.m_pings[0]);
        t.AddImgToTsk(&r.b, &t.m_pings[0]);
        if (mode == 0)
            EXPECT_EQ(Pixels(r.b), Pixels(Records().b)) << "a plain copy has nothing to hand back";
        else
            EXPECT_EQ(Pixels(r.b), Expected(2, t, Records())) << "the record shows the persisted picture";
    }
}

TEST(PostProcess, WithoutGetImgTheRecordDataAreCleared)
{
    RecTask t;
    t.GetImgData = 0;
    Records r;
    t.AddImgToTsk(&r.a, &t.m_pings[0]);
    EXPECT_EQ(Pixels(r.a), std::vector<uint8_t>(r.a.m_nDataSize, 0));
    EXPECT_EQ(Pixels(*t.m_pings[0].m_pCurImg), Pixels(r.a)) << "the slot takes the cleared picture";
}

TEST(PostProcess, UpdateImgsRendersEverySlotInUse)
{
    RecTask t;
    t.NPings = 2;
    Records r;
    t.AddImgToTsk(&r.a, &t.m_pings[0]);
    t.AddImgToTsk(&r.b, &t.m_pings[2]); // beyond the slots in use
    for (CTskPing& s : t.m_pings)
        if (s.m_pCurImg)
            s.m_pCurImg->m_bTexDirty = 0;
    t.UpdateImgs();
    EXPECT_EQ(t.m_pings[0].m_pCurImg->m_bTexDirty, 1u);
    EXPECT_EQ(t.m_pings[2].m_pCurImg->m_bTexDirty, 0u);
}

TEST(Sharpen, PatternByArrayForThatCallOnly)
{
    struct Case {
        uint8_t row;
        std::vector<double> pattern;
    } cases[] = {
        {kShortArrayRow, {0.34f, 0.74f, 1.0, 0.74f, 0.34f}},
        {kLongArrayRow, {0.16f, 0.54f, 0.77f, 0.92f, 1.0, 0.92f, 0.77f, 0.54f, 0.16f}},
    };
    for (const Case& c : cases) {
        RecTask t;
        // The pattern the settings hold stays as loaded.
        t.m_flt.SetPatSize(3);
        t.m_flt.m_pPat = {0.5, 1.0, 0.5};
        CTgtImg img;
        Fill(&img, 1.0, 12, 32, 0);
        img.Ping()->Rx1 = c.row;
        CTgtImg ref;
        ref = img;
        CTgtImgFlt flt;
        flt.SetPatSize(int(c.pattern.size()));
        flt.m_pPat = c.pattern;
        flt.Filter(&ref);

        t.Sharpen(&img);
        EXPECT_EQ(Pixels(img), Pixels(ref)) << int(c.row);
        EXPECT_EQ(t.m_flt.m_nPat, 3);
        EXPECT_EQ(t.m_flt.m_pPat, (std::vector<double>{0.5, 1.0, 0.5}));
    }
    EXPECT_EQ(0.34f, float(0.3400000035762787)) << "single-precision constants";
}

TEST(Sharpen, HandOverSharpensOnlyUnflaggedImagesWithData)
{
    struct Case {
        int active;
        unsigned state;
        bool sharpened;
    } cases[] = {
        {1, IMG_DATA, true},
        {1, IMG_DATA | CTask::IMG_SHARP, false},
        {1, IMG_QI, false},
        {0, IMG_DATA, false},
    };
    for (const Case& c : cases) {
        RecTask t;
        t.m_flt.m_bActive = c.active;
        ReportTap tap;
        CTgtImg* img = MakeImg(0, 1, 1.0, c.state);
        img->Ping()->Rx1 = kLongArrayRow;
        const std::vector<uint8_t> before = Pixels(*img);
        t.PreBufferImg(img);
        EXPECT_EQ(Pixels(*img) != before, c.sharpened) << c.state << " " << c.active;
        EXPECT_EQ(bool(img->m_nState & CTask::IMG_SHARP), c.sharpened || (c.state & CTask::IMG_SHARP));
        const std::vector<std::string> lines = tap.Texts(TaskStatus::kFilterTime);
        EXPECT_EQ(!lines.empty() && lines.back().rfind("Filter Time (CPU) ", 0) == 0, c.sharpened);
    }

    // With a CUDA device counted the CPU filter stays out of it.
    const int saved = CTask::s_nCuDev;
    CTask::s_nCuDev = 1;
    RecTask t;
    CTgtImg img;
    Fill(&img, 1.0);
    const std::vector<uint8_t> before = Pixels(img);
    t.Sharpen(&img);
    EXPECT_EQ(Pixels(img), before);
    CTask::s_nCuDev = saved;
}
