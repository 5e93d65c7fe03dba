// Volume task of the pan-and-tilt head: settings that always start a full turn, images filed by heading,
// numbered snapshots under the data folder, Next and Prev, the dialogs, the XYZI export and its controls.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/controls/EBtn.h"
#include "core/controls/ESlider.h"
#include "core/math/ML.h"
#include "core/settings/ESet.h"
#include "data/Tgt.h"
#include "platform/gui/Dialogs.h"
#include "platform/sys/RuntimeClass.h"
#include "sequencer/pantilt/TskLumVol.h"
#include "task/framework/TaskReportCodes.h"
#include "task/framework/tests/TaskRig.h"
#include "task/kinds/tests/VolRig.h"

namespace {

using VolRig::Img;

std::unique_ptr<CTgtImg> AtHeading(double deg, uint8_t fill)
{
    auto img = Img(0.0, 2, 3, fill);
    CMat pose;
    pose.RotateZ(-deg * ML::d2r);
    img->m_tgtRec.m_pose = pose;
    return img;
}

// Tests give their images different fills and follow them by the first sample. -1 means the image
// is in no slot, because it was overwritten, discarded or not loaded.
int Slot(const CTgtImgBuf& buf, uint8_t fill)
{
    for (unsigned k = 0; k < buf.GetSize(); ++k)
        if (buf[k]->m_pData && buf[k]->m_pData[0] == fill)
            return int(k);
    return -1;
}

using DataFolder = VolRig::DataFolder;
using DialogAnswer = VolRig::DialogAnswer<CTskLumVol>;

} // namespace

TEST(TskLumVol, MadeByClassNameWithItsVolumeSettings)
{
    // Goes through the runtime class table, as for a task known only by its class name, so a
    // missing registration would fail here. The casts then check the actual type and its base.
    std::unique_ptr<CObject> made(CRuntimeClass::CreateObject("CTskLumVol"));
    auto* t = dynamic_cast<CTskLumVol*>(made.get());
    ASSERT_NE(t, nullptr);
    EXPECT_NE(dynamic_cast<CTskLumaro*>(t), nullptr);
    EXPECT_EQ(t->ImgQual, 5);
    EXPECT_EQ(t->AlphaType, 2);
    EXPECT_EQ(t->m_genImg, 1);
    // The volume holds a pointer back to its task, which the constructor has to set before any
    // image is filed.
    EXPECT_EQ(t->m_buf.m_owner, t);
    // A first start loads no settings: the task stands at the survey's full turn of 5-degree steps already.
    EXPECT_EQ(t->TxStep, 5.0f);
    EXPECT_EQ(t->TxMin, 0.0);
    EXPECT_EQ(t->TxMax, 360.0);
    EXPECT_EQ(t->m_buf.GetSize(), 72u);
}

// The stored extent of -3 to 3 by 0.5 would make 12 slots; loading sets it aside for 0 to 360 by
// 5, which makes 72. The other stored values, such as the folder, index and drawing style, are
// taken over as they are.
TEST(TskLumVol, LoadedSettingsAlwaysStartAnEmptyFullTurn)
{
    CTskLumVol t;
    CESet set(0);
    CESetObj* obj = set.AddCol("Tasks")->AddObj(t.COruWnd::m_name, "CTskLumVol");
    for (const auto& [k, v] : std::vector<std::pair<std::string, std::string>>{{"TxMin", "-3"},
                                                                               {"TxMax", "3"},
                                                                               {"TxStep", "0.5"},
                                                                               {"Outline", "1"},
                                                                               {"Grid", "1"},
                                                                               {"VolDir", "snaps"},
                                                                               {"Index", "9"},
                                                                               {"LastBuf", "/v/007.buf"},
                                                                               {"Radius1", "4.5"},
                                                                               {"Mode", "1"},
                                                                               {"BufRev", "1"},
                                                                               {"BufDwStl", "3"}})
        obj->AddTail(new CESetItm(k, v));
    t.Settings(*obj);
    EXPECT_EQ(t.m_buf.GetSize(), 72u) << "whatever step was stored";
    EXPECT_EQ(t.TxMin, 0.0);
    EXPECT_EQ(t.TxMax, 360.0);
    EXPECT_EQ(t.TxStep, 5.0f);
    // Not among the stored keys, so the 1 comes from the task itself.
    EXPECT_EQ(t.TxSweep, 1);
    EXPECT_EQ(t.Outline, 1);
    EXPECT_EQ(t.Grid, 1);
    EXPECT_EQ(t.VolDir, "snaps");
    EXPECT_EQ(t.Index, 9);
    EXPECT_EQ(t.LastBuf, "/v/007.buf");
    EXPECT_EQ(t.Radius1, 4.5);
    EXPECT_EQ(t.Mode, 1);
    EXPECT_EQ(t.m_buf.m_reverse, 1);
    EXPECT_EQ(t.m_buf.m_drawStyle, 3);

    // The Q51 page's step applies on UpdateExt, discarding the volume; clearing returns to 5 degrees.
    auto img = AtHeading(10.5, 9);
    // Goes to slot 2 of the 72, so there is a slice to lose when the step changes.
    t.Digitise(img.get());
    // Setting the field alone does not resize the volume; the slots are made again in UpdateExt,
    // 360 / 10 = 36 of them.
    t.TxStep = 10.0f;
    t.UpdateExt();
    EXPECT_EQ(t.m_buf.GetSize(), 36u);
    EXPECT_EQ(Slot(t.m_buf, 9), -1);
    // More than emptying: it also puts back the 5-degree step, so a step set on the page does not
    // outlive a clear.
    t.ClrBuf();
    EXPECT_EQ(t.m_buf.GetSize(), 72u);
    EXPECT_EQ(t.TxStep, 5.0f);
}

TEST(TskLumVol, DigitiseFilesImagesByHeadingAndPlacesTheirTargets)
{
    CTskLumVol t;
    t.SetupExt();
    for (const auto& [heading, fill] : std::vector<std::pair<double, uint8_t>>{{0.5, 21}, {7.5, 22}, {-1.5, 23}}) {
        auto img = AtHeading(heading, fill);
        // All three images carry ping 1 and the same speed of sound. The later image with ping 2
        // and another speed shows that the task keeps the first value.
        img->Ping()->PingID = 1;
        img->Ping()->SosAtXd = 1480.0f;
        t.Digitise(img.get());
    }
    EXPECT_EQ(Slot(t.m_buf, 22), 1);
    EXPECT_EQ(Slot(t.m_buf, 23), 0) << "359 degrees shares slot 0 and replaced 0.5";
    EXPECT_EQ(t.m_ping.SosAtXd, 1480.0f) << "the first ping's speed of sound";

    auto img = AtHeading(90.5, 40);
    // An origin away from zero makes a target position depend on both the head's place and the
    // beam direction.
    img->m_tgtRec.m_pose.SetOrg(CV3(1.0, 2.0, 3.0));
    // Targets belong to beams by their order in the list: the first, at range 2, lies on beam 0
    // and the second, at range 4, on beam 1.
    for (double range : {2.0, 4.0}) {
        auto* tgt = new CTgt;
        tgt->m_range = range;
        img->m_tgtRec.AddTail(tgt);
    }
    img->Ping()->PingID = 2;
    img->Ping()->SosAtXd = 1400.0f;
    t.Digitise(img.get());
    EXPECT_EQ(t.m_ping.SosAtXd, 1480.0f) << "other pings leave it";
    ASSERT_EQ(Slot(t.m_buf, 40), 18);
    int k = 0;
    // GetNext returns the current target and moves pos on, so k has to advance with it to stay on
    // the matching beam.
    for (COruPtr* pos = img->m_tgtRec.GetHeadPos(); pos; ++k) {
        const CTgt& tgt = *img->m_tgtRec.GetNext(pos);
        // Position is origin plus direction times range. It is read from the image passed in, so
        // Digitise writes the positions there and not just into the volume's copy.
        const CV3 want = CV3(1.0, 2.0, 3.0) + img->m_beamDirs[size_t(k)] * tgt.m_range;
        EXPECT_NEAR(tgt.m_pos.x, want.x, 1e-9) << k;
        EXPECT_NEAR(tgt.m_pos.y, want.y, 1e-9) << k;
        EXPECT_NEAR(tgt.m_pos.z, want.z, 1e-9) << k;
    }
}

// The number in the file name moves by one and keeps its width: 009 goes to 010 and 0001 to 0000.
// A name without a number is left as it is and nothing is loaded.
TEST(TskLumVol, NextAndPrevLoadTheNeighbouringFile)
{
    VolRig::TempDir tmp;
    CTskLumVol t;
    t.SetupExt();
    auto img = AtHeading(7.5, 99);
    t.Digitise(img.get());
    // The image went to slot 1, which leaves head at 2. Both files therefore begin with slot 2 and
    // end with slot 1.
    ASSERT_EQ(t.m_buf.Save(tmp / "010.buf"), 1);
    ASSERT_EQ(t.m_buf.Save(tmp / "0000.buf"), 1);

    struct Case {
        std::string last;
        bool next;
        std::string expect; // the last buffer file afterwards
        bool loads;
    };
    const Case cases[] = {
        {tmp / "009.buf", true, tmp / "010.buf", true},
        {tmp / "0001.buf", false, tmp / "0000.buf", true},
        {tmp / "vol.buf", true, tmp / "vol.buf", false},
        {tmp / "010.buf", true, tmp / "011.buf", false}, // missing: alarm, name moved, volume kept
    };
    for (const Case& c : cases) {
        t.ClrBuf();
        // Heading 100.5 is cut to 100 and goes to slot 20. This slice survives if nothing is
        // loaded and is gone after a load, which replaces the whole volume.
        auto mark = AtHeading(100.5, 55);
        t.Digitise(mark.get());
        t.LastBuf = c.last;
        TaskRig::ReportTap tap;
        c.next ? t.Next() : t.Prev();
        EXPECT_EQ(t.LastBuf, c.expect) << c.last;
        // Saved oldest first from head (slot 2), so slot 1 comes back as the newest, slot 71.
        EXPECT_EQ(Slot(t.m_buf, 99), c.loads ? 71 : -1) << c.last;
        EXPECT_EQ(Slot(t.m_buf, 55), c.loads ? -1 : 20) << c.last;
        // A name that moved without a load means the file was not there. An unchanged name means
        // no load was tried, so no alarm is due.
        const bool missing = c.expect != c.last && !c.loads;
        EXPECT_EQ(tap.Count(Oru::ReportKind::Alarm, TaskAlarm::kBufferLoad), missing ? 1 : 0) << c.last;
    }
}

TEST(TskLumVol, SnapshotsAreNumberedUnderTheDataFolder)
{
    DataFolder data;
    const std::string root = data.dir.root;
    CTskLumVol t;
    t.SetupExt();
    t.VolDir = "";
    for (int i = 1; i <= 2; ++i) {
        char name[32]; // room for any int, so the compiler sees no cut name
        std::snprintf(name, sizeof name, "/%03d.buf", i);
        // Asking for the path does not use up the number, so the save that follows writes this
        // same file. The index moves on only after a save, from 1 to 3 over the two rounds.
        EXPECT_EQ(t.SnapshotPath(), root + "/Volumes" + name);
        t.AutoExpBuf();
        EXPECT_TRUE(std::filesystem::is_regular_file(root + "/Volumes" + name)) << name;
    }
    EXPECT_EQ(t.Index, 3);
    t.VolDir = "c:\\volumes\\"; // the stored default of a Windows installation
    // A Windows path is no use as a folder here, so the snapshots go to Volumes under the data
    // folder. The index is still 3, as nothing has been saved since.
    EXPECT_EQ(t.SnapshotPath(), root + "/Volumes/003.buf");

    // Folders cannot be made under /proc even by root, so the save fails whatever rights the tests
    // run with.
    t.VolDir = "/proc/no/such/folder";
    TaskRig::ReportTap tap;
    t.AutoExpBuf();
    EXPECT_EQ(t.Index, 3) << "a folder that cannot be made: nothing saved, the index kept";
    EXPECT_EQ(tap.Count(Oru::ReportKind::Alarm, TaskAlarm::kBufferSave), 1) << "and said";
}

TEST(TskLumVol, DialogsSaveLoadAndExportTheVolume)
{
    VolRig::TempDir tmp;
    CTskLumVol t;
    t.SetupExt();
    // One line of two beams at 12 and 13 (out of 255), on a head 2 m deep.
    auto img = AtHeading(7.5, 0);
    // The other samples of the image are 0, so these two alone decide which rows can be exported.
    img->m_pData[0] = 12;
    img->m_pData[1] = 13;
    t.Digitise(img.get());

    {
        DialogAnswer cancel("");
        t.ExpBuf();
        t.ImpBuf();
        t.ExpXyz();
        EXPECT_EQ(DialogAnswer::calls, 3);
        // A cancelled dialog must not touch the remembered names, or Next and Prev would start
        // from a file that was never chosen.
        EXPECT_TRUE(t.LastBuf.empty());
        EXPECT_TRUE(t.LastXYZ.empty());
    }
    {
        DialogAnswer save(tmp / "cloud.csv");
        // Thresholds are percentages of 255. 40 is brought down to 5, which is 12.75, so the
        // sample of 13 is exported and 12 is not. Intensity is written as a percentage too: 13 x
        // 100 / 255 = 5.1.
        t.ExpThresh = 40.0;
        t.ExpXyz();
        EXPECT_EQ(t.ExpThresh, 5.0) << "lowered and kept";
        EXPECT_EQ(t.LastXYZ, tmp / "cloud.csv");
        const std::vector<uint8_t> b = VolRig::Bytes(tmp / "cloud.csv");
        const std::string text(b.begin(), b.end());
        EXPECT_EQ(text.rfind("dX, dY, dZ, I\r\n", 0), 0u) << text;
        EXPECT_NE(text.find(", 5.1\r\n"), std::string::npos) << "13 is above 12: " << text;
        EXPECT_EQ(text.find(", 4.7\r\n"), std::string::npos) << "12 is not";
        // The sample is in the first line, which lies at the near end of its beam, so the near
        // point is the expected position.
        const CV3 p = t.m_buf[1]->m_nearPts[1];
        char row[96];
        std::snprintf(row, sizeof row, "%1.3lf, %1.3lf, %1.3lf, 5.1\r\n", p.x, p.y, -p.z);
        EXPECT_NE(text.find(row), std::string::npos) << "depth sign turned: " << text;
    }
    {
        DialogAnswer save(tmp / "v.buf");
        t.ExpBuf();
        EXPECT_EQ(t.LastBuf, tmp / "v.buf");
    }
    // Emptied first, so whatever is found afterwards came from the file.
    t.ClrBuf();
    {
        DialogAnswer load(tmp / "v.buf");
        t.ImpBuf();
        ASSERT_NE(t.m_buf[71]->m_pData, nullptr) << "slot 1, the newest, is last in the file";
        // The second sample, 13, came through the save and the load unchanged.
        EXPECT_EQ(t.m_buf[71]->m_pData[1], 13);
    }
}

TEST(TskLumVol, SaveToFileSavesTheVolume)
{
    VolRig::TempDir tmp;
    CTskLumVol t;
    t.SetupExt();
    auto img = AtHeading(7.5, 77);
    t.Digitise(img.get());
    COruWnd page;
    t.AddScrnCtrls(&page, nullptr, 0, 0, CTskLumVol::kVolumeSet | CTskLumVol::kDepthSet);
    CEBtn* save = nullptr;
    // The button is found by its label, so changing that text breaks this lookup. The cast gives
    // null if the control with the label is not a button.
    for (CECtrl* c : page.ctrls)
        if (c->m_text == "Save To File")
            save = dynamic_cast<CEBtn*>(c);
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->m_tip, "Select file to save volume to");
    // Has to exist before the press, as the button opens the file dialog and this supplies the
    // answer.
    DialogAnswer answer(tmp / "saved.buf");
    save->Press();
    EXPECT_EQ(DialogAnswer::calls, 1);
    // Loaded into a separate volume so that the file is checked and not the task's own slices.
    CTgtImgBuf back;
    ASSERT_EQ(back.Load(tmp / "saved.buf"), 1);
    EXPECT_EQ(back.GetSize(), 72u);
    EXPECT_EQ(Slot(back, 77), 71) << "the newest slice is last in the file";

    int inList = 0;
    for (COruPtr* pos = t.m_scrnCtrls.GetHeadPos(); pos;) {
        const CECtrl* c = t.m_scrnCtrls.GetNext(pos);
        // Controls are recognised by the address of the field they edit. Each match adds one, so 3
        // means the depth slider's field and both switches are in the task's list.
        inList += c->m_pVal == &t.Z1 || c->m_pVal == &t.Grid || c->m_pVal == &t.DWPoints;
    }
    EXPECT_EQ(inList, 3) << "sliders and switches refresh with the screen controls";
}
