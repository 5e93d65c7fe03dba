// Volume task: sweep extents, the buffer swap at the turn of the sweep, peak targets, snapshots under the data folder, Next and Prev, broadcasts and dialogs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/display/Pal.h"
#include "core/settings/ESet.h"
#include "platform/gui/Dialogs.h"
#include "platform/sys/RuntimeClass.h"
#include "task/framework/TaskReportCodes.h"
#include "task/framework/tests/TaskRig.h"
#include "task/kinds/TskVol.h"
#include "task/kinds/tests/VolRig.h"

namespace {

using VolRig::Img;

using DataFolder = VolRig::DataFolder;
using DialogAnswer = VolRig::DialogAnswer<CTskVol>;

// A slot without an image has a null m_pData, so this counts the slots that hold samples.
int Filled(const CTskVolBuf& buf)
{
    int n = 0;
    for (unsigned k = 0; k < buf.GetSize(); ++k)
        n += buf[k]->m_pData != nullptr;
    return n;
}

} // namespace

TEST(TskVol, CreatedByClassName)
{
    CObject* o = CRuntimeClass::CreateObject("CTskVol");
    ASSERT_NE(o, nullptr);
    auto* vol = dynamic_cast<CTskVol*>(o);
    ASSERT_NE(vol, nullptr);
    EXPECT_EQ(vol->m_front->m_owner, vol);
    delete o;
}

TEST(TskVol, ExtentsComeFromTheAreaGrid)
{
    CTskVol t;
    t.GrdExtent = 4;
    t.GrdStep = 0;
    t.SetupExtents();
    EXPECT_EQ(t.TxMin, -22.0);
    EXPECT_EQ(t.TxMax, 22.0);
    EXPECT_EQ(t.TxSweep, 2);
    // 44 degrees in steps of 0.25 make 176 slots, and both buffers get the same size because they
    // change places.
    EXPECT_EQ(t.m_bufA.GetSize(), 176u);
    EXPECT_EQ(t.m_bufB.GetSize(), 176u);

    t.GrdExtent = 5; // out of the table: the sweep stays
    t.GrdStep = -1;
    t.SetupExtents();
    EXPECT_EQ(t.TxMax, 22.0);
    EXPECT_EQ(t.TxStep, 0.25f);

    // The view message only takes payloads 0 to 2.
    t.GrdExtent = 0;
    // GrdExtent was changed without a call to SetupExtents, so a TxMax still at 22 after payload 3
    // shows that the message set nothing up.
    int three = 3, one = 1;
    t.OnInfoMsg(ORUMSG_VOL_VIEW, &three);
    EXPECT_EQ(t.TxMax, 22.0);
    t.OnInfoMsg(ORUMSG_VOL_VIEW, &one);
    EXPECT_EQ(t.TxMax, 2.0);
    t.OnInfoMsg(ORUMSG_VOL_TOGGLE, nullptr);
    EXPECT_EQ(t.Grid, 1);
    t.OnInfoMsg(ORUMSG_VOL_TOGGLE, nullptr);
    EXPECT_EQ(t.Grid, 0);
}

TEST(TskVol, BufferedSweepSwapsOnceAtEachTurn)
{
    CTskVol t;
    t.Mode = 1;
    t.SetupExtents(); // -10 to +10 in 1-degree slots
    ASSERT_EQ(t.m_bufA.GetSize(), 20u);
    VolRig::DataTap tap(ORUMSG_VOL_DEBUG);
    auto feed = [&](double a) {
        auto img = Img(a, 4, 3, 50);
        t.Digitise(img.get());
    };
    // Kept now because m_back is a pointer that moves to the other buffer at the swap, and the
    // checks below need the buffer that was filled first.
    CTskVolBuf* filling = t.m_back;
    // Whole degrees from -10 to 9 hit each of the 20 slots once; 10 is the end of the sweep, not a
    // slot of its own.
    for (int a = -10; a <= 9; ++a)
        feed(a);
    EXPECT_TRUE(tap.payloads.empty()) << "no turn inside the first sweep";
    EXPECT_EQ(Filled(*filling), 20);

    feed(-10);
    ASSERT_EQ(tap.payloads.size(), 1u);
    EXPECT_EQ(tap.payloads[0], filling) << "the completed buffer is broadcast";
    EXPECT_EQ(t.m_front, filling) << "and becomes the front buffer";
    EXPECT_EQ(Filled(*t.m_front), 20);
    // The swap comes before the image is stored: the jump from 9 back to -10 belongs to the new
    // sweep, so the finished buffer goes out with its own 20 images.
    EXPECT_EQ(Filled(*t.m_back), 1) << "the new back buffer holds only the angle that turned the sweep";
    EXPECT_NE(t.m_back->m_lastSlot, -1);

    feed(-9); // right after a swap: never another one
    for (int a = -8; a <= 9; ++a)
        feed(a);
    EXPECT_EQ(tap.payloads.size(), 1u);
    feed(-10);
    ASSERT_EQ(tap.payloads.size(), 2u);
    EXPECT_EQ(t.m_front, &t.m_bufA == filling ? &t.m_bufB : &t.m_bufA);

    // Unbuffered, images go straight into the front buffer and nothing is broadcast.
    t.Mode = 0;
    t.ClearBuf();
    feed(0.4);
    EXPECT_EQ(Filled(*t.m_front), 1);
    // The slot is the distance from TxMin over the step: (0.4 + 10) / 1 = 10.4, which gives slot
    // 10.
    EXPECT_EQ(t.m_front->m_lastSlot, 10);
    EXPECT_EQ(tap.payloads.size(), 2u);
}

TEST(TskVol, PeaksBecomeTargetsStrictlyBetweenZ0AndZ1)
{
    CTskVol t;
    t.ExpThresh = 20;
    CMat rx;
    rx.Translate(0.0, 0.0, 2.0); // row 0 lies at the receiver: z 2
    struct Case {
        const char* what;
        uint8_t row0[4], row1[4];
        double z0, z1;
        int targets;
    };
    const Case cases[] = {
        {"a rise and a fall", {10, 40, 60, 50}, {60, 50, 0, 0}, 1.0, 3.0, 1},
        {"falling only: the first sample starts a rise", {60, 50, 0, 0}, {60, 50, 0, 0}, 1.0, 3.0, 0},
        {"z equal to Z0", {10, 40, 60, 50}, {0, 0, 0, 0}, 2.0, 3.0, 0},
        {"z equal to Z1", {10, 40, 60, 50}, {0, 0, 0, 0}, 1.0, 2.0, 0},
    };
    TaskRig::ReportTap reports;
    for (const Case& c : cases) {
        t.Z0 = c.z0;
        t.Z1 = c.z1;
        auto img = Img(0.0, 2, 4, 0, rx, rx);
        // The four beams of row 0 are written first, then those of row 1. In 10, 40, 60, 50 the
        // level climbs to beam 2 and then drops, which makes 60 the peak; 60, 50, 0, 0 only falls
        // and yields none.
        std::memcpy(img->m_pData, c.row0, 4);
        std::memcpy(img->m_pData + 4, c.row1, 4);
        // Digitise has to rebuild the list: if it appended, the counts below would be one too
        // high.
        img->m_tgtRec.AddTail(new CTgt); // a stale target goes
        reports.Clear();
        t.Digitise(img.get());
        ASSERT_EQ(img->m_tgtRec.GetCount(), c.targets) << c.what;
        EXPECT_EQ(reports.Texts(0), std::vector<std::string>{"NTgts:" + std::to_string(c.targets) + ", 6"});
        if (!c.targets)
            continue;
        const CTgt& tg = *img->m_tgtRec.GetHead();
        // Bearings are in thousandths of a beam, so beam 2 reads 2000.
        EXPECT_EQ(tg.m_nBrg, 2000) << "on the beam of the peak";
        EXPECT_EQ(tg.m_nRng, 0);
        EXPECT_EQ(tg.m_level, 60);
        EXPECT_EQ(tg.m_state, 1);
        EXPECT_DOUBLE_EQ(tg.m_pos.z, 2.0);
    }
}

TEST(TskVol, NextAndPrevStepTheFileNumber)
{
    struct Case {
        const char* name;
        int step;
        const char* expect; // empty: nothing happens
    };
    // The digits just before the extension are the number, and its width is kept by zero padding:
    // 007 gives 008, while 999 grows to 1000. In a1234567 the leading 1 stays part of the name and
    // 234567 becomes 234568. Backslashes come out as slashes.
    const Case cases[] = {
        {"C:\\v\\vol007.buf", +1, "C:/v/vol008.buf"},
        {"C:\\v\\vol007.buf", -1, "C:/v/vol006.buf"},
        {"C:\\v\\vol999.buf", +1, "C:/v/vol1000.buf"},
        {"/v/a1234567.buf", +1, "/v/a1234568.buf"}, // at most six digits are the number
        {"/v/vol.buf", +1, ""},
        {".buf", +1, ""},
        {"7.buf", +1, "8.buf"},
        {"", -1, ""},
        {"/v/vol000.buf", -1, ""}, // no number below zero
    };
    for (const Case& c : cases)
        EXPECT_EQ(CTskVol::StepName(c.name, c.step), c.expect) << c.name << " " << c.step;

    VolRig::TempDir tmp;
    CTskVol t;
    t.SetupExtents();
    auto img = Img(0.4, 3, 3, 99);
    t.m_front->AddImg(img.get(), 0);
    ASSERT_EQ(t.m_front->Save(tmp / "vol008.buf"), 1);
    t.ClearBuf();
    t.LastBuf = tmp / "vol007.buf";
    t.Next();
    EXPECT_EQ(t.LastBuf, tmp / "vol008.buf");
    ASSERT_EQ(t.m_front->GetSize(), 20u);
    EXPECT_EQ(t.m_front->GetAt(10)->m_pData[0], 99);

    TaskRig::ReportTap reports;
    t.Next(); // vol009 is missing: the load's alarm, the name moved on, the volume kept
    EXPECT_EQ(t.LastBuf, tmp / "vol009.buf");
    EXPECT_EQ(reports.Count(Oru::ReportKind::Alarm, TaskAlarm::kBufferLoad), 1);
    EXPECT_EQ(t.m_front->GetAt(10)->m_pData[0], 99);
}

TEST(TskVol, SnapshotsGoUnderTheDataFolder)
{
    DataFolder data;
    const std::string root = data.dir.root;
    struct Case {
        std::string volDir;
        int index;
        std::string expect;
    };
    // A folder on a Windows drive gives Volumes under the data root, a relative one is placed
    // below the root with its backslashes turned, and an absolute one that starts with a slash is
    // used as it is. The file name is Index padded to three digits.
    const Case cases[] = {
        {"D:\\data", 5, root + "/Volumes/005.buf"}, {"c:\\volumes\\", 1, root + "/Volumes/001.buf"},
        {"", 7, root + "/Volumes/007.buf"},         {"vols\\a", 12, root + "/vols/a/012.buf"},
        {root + "/abs", 2, root + "/abs/002.buf"},
    };
    for (const Case& c : cases) {
        CTskVol t;
        t.SetupExtents();
        t.VolDir = c.volDir;
        t.Index = c.index;
        // Asked before the export, because the export raises Index and the path would then name
        // the next snapshot.
        EXPECT_EQ(t.SnapshotPath(), c.expect);
        t.OnInfoMsg(ORUMSG_VOL_EXPORT, nullptr);
        EXPECT_TRUE(std::filesystem::is_regular_file(c.expect)) << c.expect;
        EXPECT_EQ(t.Index, c.index + 1);
    }

    CTskVol t;
    // No directory can be made under /proc, even by root, so the failure occurs whatever rights
    // the test runs with.
    t.VolDir = "/proc/no/such/folder";
    t.Index = 3;
    TaskRig::ReportTap tap;
    t.AutoExportBuf();
    // Index moves on only after a snapshot is saved, so a failure does not use up a number.
    EXPECT_EQ(t.Index, 3) << "a folder that cannot be made: nothing saved";
    EXPECT_EQ(tap.Texts(TaskAlarm::kBufferSave),
              std::vector<std::string>{"Task Volume <Save>:Unable to make the folder of /proc/no/such/folder/003.buf: "
                                       "the snapshot is skipped"});
}

TEST(TskVol, DialogsSaveLoadAndExport)
{
    VolRig::TempDir tmp;
    CTskVol t;
    t.SetupExtents();
    auto img = Img(0.4, 1, 2, 0);
    // 12 and 13 lie on either side of 5 percent of 255, which is 12.75: 13 is 5.098 percent and is
    // written as 5.1, while 12 would be 4.7.
    img->m_pData[0] = 12;
    img->m_pData[1] = 13;
    t.m_front->AddImg(img.get(), 0);

    {
        DialogAnswer cancel("");
        t.ExportBuf();
        t.ExportXYZ();
        EXPECT_EQ(DialogAnswer::calls, 2);
        EXPECT_TRUE(t.LastBuf.empty());
        EXPECT_TRUE(t.LastXYZ.empty());
    }
    {
        DialogAnswer save(tmp / "cloud.csv");
        t.ExpThresh = 50;
        t.ExportXYZ();
        // ExportXYZ sets the threshold to 5 percent itself; with the 50 from above still in force,
        // the sample of 13 would not have been written.
        EXPECT_EQ(t.ExpThresh, 5.0);
        EXPECT_EQ(t.LastXYZ, tmp / "cloud.csv");
        const std::vector<uint8_t> b = VolRig::Bytes(tmp / "cloud.csv");
        const std::string text(b.begin(), b.end());
        EXPECT_NE(text.find(", 5.1\r\n"), std::string::npos) << "13 is above 12: " << text;
        EXPECT_EQ(text.find(", 4.7\r\n"), std::string::npos) << "12 is not";
    }
    {
        DialogAnswer save(tmp / "v.buf");
        t.ExportBuf();
        EXPECT_EQ(t.LastBuf, tmp / "v.buf");
    }
    VolRig::WriteBytes(tmp / "bad.buf", {1, 0, 0, 0, 0});
    {
        DialogAnswer load(tmp / "bad.buf");
        t.ImportBuf();
        // The chosen name is remembered although the load fails, so LastBuf does not prove that
        // the volume came from that file.
        EXPECT_EQ(t.LastBuf, tmp / "bad.buf");
        EXPECT_EQ(t.m_front->GetAt(10)->m_pData[1], 13) << "a damaged file leaves the volume";
    }
    t.ClearBuf();
    {
        DialogAnswer load(tmp / "v.buf");
        t.ImportBuf();
        EXPECT_EQ(t.m_front->GetAt(10)->m_pData[1], 13);
    }
}

TEST(TskVol, VehicleNodeRemovalDropsSlotNodes)
{
    TaskRig::HeadVehicle head;
    CTskVol t;
    t.SetVehicle(&head.vh);
    TaskRig::BindSlot(t, head, 1);
    ASSERT_NE(t.Slot(1)->Rx1Node(), nullptr);
    // The slot holds plain node pointers, which would dangle once the vehicle deletes the node.
    // One notice for xd clears both the receiver and the transmitter.
    t.OnNfyWnd(&head.vh, ORUNFY_NODE_DELETING, head.xd);
    EXPECT_EQ(t.Slot(1)->Rx1Node(), nullptr);
    EXPECT_EQ(t.Slot(1)->Tx1Node(), nullptr);
}

TEST(TskVol, LoadedSettingsSetTheSweepFromTheAreaGrid)
{
    CTskVol t;
    CESet set(0);
    CESetObj* obj = set.AddCol("Tasks")->AddObj(t.COruWnd::m_name, "CTskVol");
    for (const auto& [k, v] : std::vector<std::pair<std::string, std::string>>{{"TxMin", "-3"},
                                                                               {"TxMax", "3"},
                                                                               {"TxStep", "0.1"},
                                                                               {"TxSweep", "1"},
                                                                               {"GrdExtent", "3"},
                                                                               {"GrdStep", "4"},
                                                                               {"VolDir", "snaps"},
                                                                               {"Index", "9"},
                                                                               {"Mode", "1"},
                                                                               {"Radius1", "4.5"}})
        obj->AddTail(new CESetItm(k, v));
    t.Settings(*obj);
    // GrdExtent 3 gives -15 to 15 and GrdStep 4 gives 2 degrees, so 30 / 2 = 15 slots; the stored
    // -3, 3 and 0.1 would have made 60.
    EXPECT_EQ(t.TxMin, -15.0) << "the sweep follows the grid, not its own stored keys";
    EXPECT_EQ(t.TxMax, 15.0);
    EXPECT_EQ(t.TxStep, 2.0f);
    EXPECT_EQ(t.TxSweep, 2);
    EXPECT_EQ(t.m_bufA.GetSize(), 15u);
    EXPECT_EQ(t.m_bufB.GetSize(), 15u);
    EXPECT_EQ(t.VolDir, "snaps");
    EXPECT_EQ(t.Index, 9);
    EXPECT_EQ(t.Mode, 1);
    EXPECT_EQ(t.Radius1, 4.5);
}

TEST(TskVol, LoadedVolumesAreSharpenedAndRenderedWithTheTaskPalette)
{
    VolRig::TempDir tmp;
    CTskVol t;
    t.SetupExtents();
    auto img = Img(0.4, 16, 16, 0);
    // Neighbours differ by 37 or, where the value wraps at 251, by 214, so the filter has contrast
    // to work on throughout.
    for (unsigned i = 0; i < img->m_nDataSize; ++i)
        img->m_pData[i] = uint8_t(i * 37 % 251);
    t.m_front->AddImg(img.get(), 0);
    ASSERT_EQ(t.m_front->Save(tmp / "v.buf"), 1);
    const std::vector<uint8_t> saved(img->m_pData, img->m_pData + img->m_nDataSize);
    // Each call reads the same file again, so the two results can differ only by the switch.
    auto loaded = [&](int sharpen) {
        t.m_flt.m_bActive = sharpen;
        EXPECT_EQ(t.m_front->Load(tmp / "v.buf"), 1);
        const CTgtImg& s = *t.m_front->GetAt(10);
        return std::vector<uint8_t>(s.m_pData, s.m_pData + s.m_nDataSize);
    };
    EXPECT_EQ(loaded(0), saved);
    EXPECT_NE(loaded(1), saved) << "the sharpening switch filters every loaded image";
    t.m_flt.m_bActive = 0;

    // A palette change reaches the stored images through the task's palette window.
    CPal pal(1);
    // All 256 entries of both tables hold one colour, so the result does not depend on the level
    // of the sample or on which table is used.
    pal.m_base.entries.assign(256, CRgb(0, 0, 250));
    pal.m_scrolled.entries.assign(256, CRgb(0, 0, 250));
    t.m_pal = &pal;
    t.AlphaType = 0;
    t.OnNfyWnd(&pal, 0, nullptr);
    const CTgtImg& s = *t.m_front->GetAt(10);
    ASSERT_NE(s.m_pTex, nullptr);
    // Texels run red, green, blue, so index 2 is the blue byte of the first one.
    EXPECT_EQ(s.m_pTex[2], 250) << "blue from the new palette";
}
