// Tests of the waterfall tasks: the trail moved by the vehicle's travel, trimming, the image count after clearing and loading, volume files, snapshots, point clouds and numbered stepping.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "core/settings/ESet.h"
#include "core/tests/FileDialogStub.h"
#include "platform/gui/Dialogs.h"
#include "platform/sys/Paths.h"
#include "task/framework/TaskReportCodes.h"
#include "task/framework/tests/TaskRig.h"
#include "task/kinds/TskWF.h"
#include "task/kinds/tests/VolRig.h"

namespace {

using TaskRig::ReportTap;

// An image at time tm with a fan of beams; the last beam has no far edge (it stays where it is).
std::unique_ptr<CTgtImg> At(double tm, uint8_t fill = 50)
{
    auto img = VolRig::Img(0.0, 8, 6, fill);
    img->m_tgtRec.m_tm = tm;
    img->m_farPts.back() = CV3(std::numeric_limits<double>::quiet_NaN(), 0.0, 0.0);
    return img;
}

// Walks from head to tail, which is oldest to newest, because new images are added at the tail.
// GetNext returns the current image and advances pos, which becomes null after the last one.
std::vector<double> Times(const CTskWF& wf)
{
    std::vector<double> t;
    for (COruPtr* pos = wf.Imgs().GetHeadPos(); pos;)
        t.push_back(wf.Imgs().GetNext(pos)->m_tgtRec.m_tm);
    return t;
}

// How far a trail image's first beam moved along y from where a fresh image has it.
double Moved(const CTgtImg& img)
{
    // The reference is a new image with the same geometry, so only shifts applied inside the trail
    // show up, and they add up over several calls.
    return img.m_nearPts[0].y - At(0.0)->m_nearPts[0].y;
}

struct WF : testing::Test {
    // The task keeps its own image count beside the list. Checking both after every test in this
    // fixture catches any path that changes one without the other.
    void TearDown() override { EXPECT_EQ(wf.ImgCount(), wf.Imgs().GetCount()); }
    CTskWF wf;
    ReportTap tap;
};

TEST_F(WF, TravelMovesTheWholeTrailBackAndAnEarlierTimeMovesNothing)
{
    // Shift is travel per unit of image time: 1.5 later at 0.2 gives 0.3, applied as -0.3 in y.
    wf.Shift = 0.2;
    wf.Digitise(At(1000.0).get());
    // The first image has nothing to measure from.
    EXPECT_DOUBLE_EQ(Moved(*wf.Imgs().GetHead()), 0.0);
    // The new image joins the trail before the move, so head and tail both end at -0.3.
    wf.Digitise(At(1001.5).get());
    EXPECT_NEAR(Moved(*wf.Imgs().GetHead()), -0.3, 1e-9);
    EXPECT_NEAR(Moved(*wf.Imgs().GetTail()), -0.3, 1e-9);
    // The beam without a far edge stays.
    const CTgtImg& newest = *wf.Imgs().GetTail();
    // An exact comparison is right here: the beam must be skipped altogether, not moved by a very
    // small amount.
    EXPECT_EQ(newest.m_nearPts.back().y, At(0.0)->m_nearPts.back().y);

    // Not later: nothing moves, but the time becomes the reference.
    wf.Digitise(At(1001.0).get());
    EXPECT_NEAR(Moved(*wf.Imgs().GetHead()), -0.3, 1e-9);
    EXPECT_DOUBLE_EQ(Moved(*wf.Imgs().GetTail()), 0.0);
    // Measured from 1001.0 the step is 1.0 * 0.2 = 0.2, taking the head from -0.3 to -0.5. Had
    // 1001.5 stayed the reference, the step would be 0.1 and the head would stop at -0.4.
    wf.Digitise(At(1002.0).get());
    EXPECT_NEAR(Moved(*wf.Imgs().GetHead()), -0.5, 1e-9);
    EXPECT_NEAR(Moved(*wf.Imgs().GetTail()), -0.2, 1e-9);
}

TEST_F(WF, TrimKeepsTheNewestAndCountFollowsClearingAndLoading)
{
    // With a limit of zero even the image just added is trimmed, and the count has to come back to
    // 0 with it.
    wf.MaxImgs = 0;
    wf.Digitise(At(1.0).get());
    EXPECT_EQ(wf.ImgCount(), 0);
    EXPECT_TRUE(wf.Imgs().IsEmpty());

    wf.MaxImgs = 2;
    for (double t : {2.0, 3.0, 4.0})
        wf.Digitise(At(t).get());
    EXPECT_EQ(Times(wf), (std::vector<double>{3.0, 4.0}));
    wf.ClearImgs();
    EXPECT_EQ(wf.ImgCount(), 0);
    wf.Digitise(At(5.0).get());
    wf.Digitise(At(6.0).get());
    EXPECT_EQ(Times(wf), (std::vector<double>{5.0, 6.0})) << "a stale count would trim the newest";

    VolRig::TempDir dir;
    CTskWF three;
    three.MaxImgs = 3;
    for (double t : {7.0, 8.0, 9.0})
        three.Digitise(At(t).get());
    ASSERT_EQ(three.Save(dir / "three.buf"), 1);
    // Loading replaces the trail, so 5.0 and 6.0 are gone, and the count must be taken from the
    // file for the next trim to work.
    ASSERT_EQ(wf.Load(dir / "three.buf"), 1);
    EXPECT_EQ(Times(wf), (std::vector<double>{7.0, 8.0, 9.0})) << "loading ignores MaxImgs";
    // Three loaded images plus this one make four against a limit of 2, so a single call has to
    // drop two of them, 7.0 and 8.0.
    wf.Digitise(At(10.0).get());
    EXPECT_EQ(Times(wf), (std::vector<double>{9.0, 10.0}));
}

TEST_F(WF, FilesCarryTheRangeValuesAndABadFileLeavesTheTrail)
{
    VolRig::TempDir dir;
    wf.MaxImgs = 5;
    for (double t : {1.0, 2.0})
        wf.Digitise(At(t, 90).get());
    ASSERT_EQ(wf.Save(dir / "a.buf"), 1);
    // The file starts with a 4-byte count and two 8-byte doubles, at offsets 4 and 12, so records
    // begin at byte 20. The doubles are copied out with memcpy because those offsets need not be
    // aligned for a double.
    const std::vector<uint8_t> bytes = VolRig::Bytes(dir / "a.buf");
    ASSERT_GT(bytes.size(), 20u);
    double first = -1.0, second = -1.0;
    std::memcpy(&first, &bytes[4], 8);
    std::memcpy(&second, &bytes[12], 8);
    EXPECT_EQ(first, 0.0);
    EXPECT_EQ(second, 0.0);

    // Other range values come back out of a file that had them.
    std::vector<uint8_t> other = bytes;
    // Two different nonzero values, so that swapping them or writing zeros on the next save would
    // show in the byte comparison.
    const double a = 4.5, b = -2.0;
    std::memcpy(&other[4], &a, 8);
    std::memcpy(&other[12], &b, 8);
    VolRig::WriteBytes(dir / "b.buf", other);
    CTskWF back;
    ASSERT_EQ(back.Load(dir / "b.buf"), 1);
    ASSERT_EQ(back.ImgCount(), 2);
    EXPECT_EQ(back.Imgs().GetHead()->m_pData[0], 90);
    // Loading and saving again must reproduce the file byte for byte, which covers the header
    // values as well as the records.
    ASSERT_EQ(back.Save(dir / "c.buf"), 1);
    EXPECT_EQ(VolRig::Bytes(dir / "c.buf"), other);

    struct Bad {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* text;
    } bad[] = {
        {"cut.buf", std::vector<uint8_t>(bytes.begin(), bytes.end() - 7), "is damaged"},
        {"count.buf", bytes, "is damaged"},
        {"missing.buf", {}, "Unable to open file"},
    };
    // Only the first byte changes, which on a little-endian machine turns the count of 2 into 255,
    // more records than the file holds.
    bad[1].bytes[0] = 0xFF; // a count of -1
    for (const Bad& f : bad) {
        SCOPED_TRACE(f.name);
        // The case without bytes is never written, so its Load meets a path that does not exist
        // and reports a different text from the damaged ones.
        if (!f.bytes.empty())
            VolRig::WriteBytes(dir / f.name, f.bytes);
        tap.Clear();
        EXPECT_EQ(back.Load(dir / f.name), 0);
        const auto texts = tap.Texts(TaskAlarm::kBufferLoad);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_NE(texts[0].find(f.text), std::string::npos) << texts[0];
        // These are still the two images loaded from b.buf: a failed load must not clear or partly
        // replace the trail.
        EXPECT_EQ(back.ImgCount(), 2);
    }
    // A file with no images still loads.
    std::vector<uint8_t> empty(bytes.begin(), bytes.begin() + 20);
    std::memset(empty.data(), 0, 4);
    VolRig::WriteBytes(dir / "empty.buf", empty);
    EXPECT_EQ(back.Load(dir / "empty.buf"), 1);
    EXPECT_EQ(back.ImgCount(), 0);
}

TEST_F(WF, LoadSharpensWhenTheFilterIsOn)
{
    VolRig::TempDir dir;
    // Beam 3 of the 6 is bright in each row, 200 against 20. That contrast across beams gives the
    // filter something to change; a flat image might pass through it unaltered.
    auto img = At(1.0, 0);
    for (unsigned i = 0; i < img->m_nDataSize; ++i)
        img->m_pData[i] = uint8_t(i % 6 == 3 ? 200 : 20);
    wf.Digitise(img.get());
    ASSERT_EQ(wf.Save(dir / "s.buf"), 1);
    // Both tasks read the same file and differ only in the filter switch, so any difference in
    // samples comes from filtering during Load.
    CTskWF plain, sharp;
    sharp.m_flt.m_bActive = 1;
    ASSERT_EQ(plain.Load(dir / "s.buf"), 1);
    ASSERT_EQ(sharp.Load(dir / "s.buf"), 1);
    const CTgtImg& p = *plain.Imgs().GetHead();
    const CTgtImg& s = *sharp.Imgs().GetHead();
    // Without the filter the samples match the source exactly, which also shows that digitising
    // and saving left them alone.
    EXPECT_EQ(std::vector<uint8_t>(p.m_pData, p.m_pData + p.m_nDataSize),
              std::vector<uint8_t>(img->m_pData, img->m_pData + img->m_nDataSize));
    EXPECT_NE(std::vector<uint8_t>(s.m_pData, s.m_pData + s.m_nDataSize),
              std::vector<uint8_t>(p.m_pData, p.m_pData + p.m_nDataSize));
}

// The digits found are joined into one number and the other characters keep their order in front
// of it: in ab1c2 the letters give abc and the digits 12, so a step of 1 yields abc013. Three
// digits is the least width, not a limit, as 999 goes to 1000. An empty result means there is no
// neighbour: no digits, a number below zero, or fewer than five characters before the extension.
TEST(WFNames, StepByTheDigitsAmongTheFiveCharactersBeforeTheExtension)
{
    struct Case {
        const char* name;
        int step;
        const char* want;
    } cases[] = {
        {"vol007.buf", 1, "vol008.buf"},
        {"vol007.buf", -1, "vol006.buf"},
        {"vol000.buf", -1, ""},
        {"vol999.buf", 1, "vol1000.buf"},
        {"/data/Volumes/ab1c2.buf", 1, "/data/Volumes/abc013.buf"},
        {"/data/Volumes/ab1c2.buf", -1, "/data/Volumes/abc011.buf"},
        {"abcde.buf", 1, ""},
        {"a001.buf", 1, ""},
        {"", 1, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CTskWF::StepName(c.name, c.step), c.want) << c.name << " " << c.step;
}

TEST_F(WF, NextAndPrevLoadTheNeighbourAndStayOnNothing)
{
    VolRig::TempDir dir;
    wf.MaxImgs = 5;
    wf.Digitise(At(1.0).get());
    ASSERT_EQ(wf.Save(dir / "vol001.buf"), 1);
    // Stepping starts from m_lastFile. Going back from 000 has no name to offer, so Prev must
    // leave it as it is.
    wf.m_lastFile = dir / "vol000.buf";
    wf.Prev();
    EXPECT_EQ(wf.m_lastFile, dir / "vol000.buf");
    // Emptied first, so that the count of 1 below can only come from the file that Next loads.
    wf.ClearImgs();
    wf.Next();
    EXPECT_EQ(wf.m_lastFile, dir / "vol001.buf");
    EXPECT_EQ(wf.ImgCount(), 1);
    wf.m_lastFile = "x.buf";
    wf.Next();
    EXPECT_EQ(wf.m_lastFile, "x.buf");
}

TEST_F(WF, SnapshotsGoUnderTheDataFolderAndExportsRefuseSpecialFiles)
{
    VolRig::TempDir dir;
    const char* had = std::getenv("LUMARO_DATA");
    // Copied into a string because the pointer from getenv may no longer be valid once setenv
    // changes the variable.
    const std::string saved = had ? had : "";
    setenv("LUMARO_DATA", dir.root.c_str(), 1);
    wf.MaxImgs = 5;
    wf.Digitise(At(1.0).get());
    struct Case {
        std::string folder;
        std::string want;
    } cases[] = {
        {"c:\\volumes\\", Sys::JoinPath(Sys::DataDir(), "Volumes/001.buf")},
        {"", Sys::JoinPath(Sys::DataDir(), "Volumes/002.buf")},
        {"trail\\east", Sys::JoinPath(Sys::DataDir(), "trail/east/003.buf")},
        {dir / "abs", dir / "abs/004.buf"},
    };
    for (const Case& c : cases) {
        wf.m_snapDir = c.folder;
        // Asking for the path does not use up the number; AutoExportBuf does, after a save. That
        // is why the numbers run 001 to 004 across the four folders.
        EXPECT_EQ(wf.SnapshotPath(), c.want);
        wf.AutoExportBuf();
        EXPECT_FALSE(VolRig::Bytes(c.want).empty()) << c.want;
    }
    EXPECT_EQ(wf.m_snapNo, 5);
    // Directories cannot be created under /proc, so this fails whatever rights the test runs with.
    // The number stays at 5 for the next snapshot.
    wf.m_snapDir = "/proc/no/such/folder";
    wf.AutoExportBuf();
    EXPECT_EQ(wf.m_snapNo, 5) << "a folder that cannot be made: nothing saved";
    EXPECT_EQ(
        tap.Texts(TaskAlarm::kBufferSave),
        std::vector<std::string>{"Task Waterfall <Save>:Unable to make the folder of /proc/no/such/folder/005.buf: "
                                 "the snapshot is skipped"});
    // Drops the alarm from the skipped snapshot, as the last check expects exactly one save alarm,
    // the one for /dev/null.
    tap.Clear();
    // The environment belongs to the whole process, so later tests would see the temporary folder.
    // The checks above are all EXPECT, which do not return early, so this restore is reached even
    // when one fails.
    if (had)
        setenv("LUMARO_DATA", saved.c_str(), 1);
    else
        unsetenv("LUMARO_DATA");

    EXPECT_EQ(wf.SaveXYZ("/dev/null", 0), 0);
    EXPECT_EQ(tap.Texts(TaskAlarm::kSaveXyz),
              std::vector<std::string>{"Task Waterfall <SaveXYZ>:Unable to open file /dev/null"});
    EXPECT_EQ(wf.Save("/dev/null"), 0);
    EXPECT_EQ(tap.Count(Oru::ReportKind::Alarm, TaskAlarm::kBufferSave), 1);
}

TEST_F(WF, PointCloudTakesSamplesAboveTheThresholdWithCrLf)
{
    VolRig::TempDir dir;
    wf.MaxImgs = 5;
    auto img = At(1.0, 0);
    img->m_pData[3] = 255;     // row 0, beam 3
    img->m_pData[6 + 2] = 100; // row 1, beam 2
    wf.Digitise(img.get());
    ASSERT_EQ(wf.SaveXYZ(dir / "p.csv", 100), 1);
    const std::vector<uint8_t> b = VolRig::Bytes(dir / "p.csv");
    const std::string text(b.begin(), b.end());
    // Row 0 lies at range zero, so the point is the beam's near point. The source image can supply
    // it because the first image in a trail is not moved.
    const CV3 p = img->m_nearPts[3];
    char want[160];
    std::snprintf(want, sizeof want, "dX, dY, dZ, I\r\n%1.3lf, %1.3lf, %1.3lf, 100.0\r\n", p.x, p.y, -p.z);
    EXPECT_EQ(text, want);
    // No 8-bit sample exceeds 255, so the file is written with its header alone.
    ASSERT_EQ(wf.SaveXYZ(dir / "q.csv", 255), 1);
    EXPECT_EQ(VolRig::Bytes(dir / "q.csv").size(), std::string("dX, dY, dZ, I\r\n").size());
}

// The file dialogs answered by the shared stand-in while it lives.
struct DlgStub : TestGui::FileDialogStub {
    DlgStub()
    {
        // The answer, title and initial name are static, so values left by an earlier test must be
        // cleared first.
        Reset();
        CTskWF::s_openDlg = &Open;
        CTskWF::s_saveDlg = &Save;
    }
    ~DlgStub()
    {
        // The dialog pointers are static members shared by every waterfall task; left on the stub
        // they would affect later tests.
        CTskWF::s_openDlg = &Gui::OpenFileDialog;
        CTskWF::s_saveDlg = &Gui::SaveFileDialog;
    }
};

TEST_F(WF, DialogsStartAtTheLastFileAndACancelChangesNothing)
{
    DlgStub stub;
    VolRig::TempDir dir;
    wf.MaxImgs = 5;
    auto img = At(1.0, 0);
    img->m_pData[0] = 120; // 47 %
    wf.Digitise(img.get());

    DlgStub::answer = dir / "w.buf";
    wf.ExportBuf();
    EXPECT_EQ(DlgStub::initial, "*.buf");
    EXPECT_EQ(wf.m_lastFile, dir / "w.buf");
    // An empty answer stands for Cancel.
    DlgStub::answer.clear();
    wf.ImportBuf();
    EXPECT_EQ(DlgStub::title, "Select Buffer to Import");
    EXPECT_EQ(DlgStub::initial, dir / "w.buf");
    EXPECT_EQ(wf.m_lastFile, dir / "w.buf");

    // The point-cloud threshold is the percentage in samples, not capped; any size stays defined.
    struct Case {
        double percent;
        size_t lines;
    } cases[] = {{40.0, 2}, {50.0, 1}, {1e300, 1}, {-1e300, 1 + 8 * 6}};
    // The line counts include the header. 40 percent is 102, which 120 exceeds, giving 2 lines; 50
    // percent is 127.5, leaving only the header. The huge negative threshold lets all 48 samples
    // through, zeros included.
    for (const Case& c : cases) {
        wf.ExpThresh = c.percent;
        DlgStub::answer = dir / "p.csv";
        wf.ExportXYZ();
        const std::vector<uint8_t> b = VolRig::Bytes(dir / "p.csv");
        EXPECT_EQ(size_t(std::count(b.begin(), b.end(), '\n')), c.lines) << c.percent;
    }
    EXPECT_EQ(wf.m_lastXyz, dir / "p.csv");
}

TEST(WFSettings, KeysAndThePreRootSwitch)
{
    CTskWF wf;
    wf.Direction = 3;
    wf.MaxImgs = 25;
    wf.Shift = 1.25;
    // Set to 0 so that the forced 1 is visible. Settings switches it on both when writing here and
    // when reading below.
    wf.m_flt.m_bPreRoot = 0;
    CESet out(1);
    CESetObj* obj = out.AddCol("Tasks")->AddObj("WF", "CTskWF");
    wf.Settings(*obj);
    EXPECT_EQ(wf.m_flt.m_bPreRoot, 1);
    CESet in(0);
    CESetObj* copy = in.AddCol("Tasks")->AddObj("WF", "CTskWF");
    // The items are copied by key and value into a set opened for reading, so the values pass
    // through their stored form.
    for (COruPtr* pos = obj->GetHeadPos(); pos;) {
        const CESetItm* itm = obj->GetNext(pos);
        copy->AddTail(new CESetItm(itm->key, itm->value));
    }
    CTskDualWF back;
    EXPECT_EQ(back.NPings, 2);
    back.m_flt.m_bPreRoot = 0;
    back.Settings(*copy);
    EXPECT_EQ(back.Direction, 3);
    EXPECT_EQ(back.MaxImgs, 25);
    EXPECT_EQ(back.Shift, 1.25);
    EXPECT_EQ(back.m_flt.m_bPreRoot, 1);
}

TEST(WFRegistry, BothCreatedByClassName)
{
    for (const char* name : {"CTskWF", "CTskDualWF"}) {
        CObject* o = CRuntimeClass::CreateObject(name);
        ASSERT_NE(o, nullptr) << name;
        // The cast succeeds for both names, so the dual task can be used wherever a CTskWF is
        // expected.
        EXPECT_NE(dynamic_cast<CTskWF*>(o), nullptr);
        delete o;
    }
}

} // namespace
