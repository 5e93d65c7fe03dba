// Windows of the bathymetric, profile and target tasks: the profile export through its save dialog, the panels and selectors bound to the slots, and the screen switches.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "core/controls/ECheck.h"
#include "core/controls/EList.h"
#include "core/report/MsgBox.h"
#include "core/tests/FileDialogStub.h"
#include "core/tests/GuiFixture.h"
#include "platform/sys/Paths.h"
#include "platform/sys/TextFile.h"
#include "task/framework/TaskCtrls.h"
#include "task/framework/tests/TaskRig.h"
#include "task/kinds/TskBathy.h"
#include "task/kinds/TskProf.h"

namespace {

using SaveStub = TestGui::FileDialogStub;

// Falls back to an empty string while no message box exists, so a check against "" means nothing
// was said in either case.
std::string LastMessage()
{
    return Oru::msgBox ? Oru::msgBox->m_lines[0] : std::string();
}

using TaskRig::AllCtrls;
using TaskRig::FindBound;

// Replaces the save dialog with a stub that answers from a preset string, so an export runs
// without a user. The dialog is set through a static function and outlasts any one task, so the
// destructor puts back the one that SetSaveDialog returned; otherwise later tests would still
// reach the stub.
struct Export : ::testing::Test {
    Export() { old = CTskBathy::SetSaveDialog(&SaveStub::Save); }
    ~Export() override
    {
        CTskBathy::SetSaveDialog(old);
        // Not every test creates the file, so the result of the removal is ignored.
        if (!file.empty())
            std::remove(file.c_str());
    }
    // Runs one export with the given dialog answer. The call count and the message line are
    // cleared first, so what a test reads afterwards comes from this export and not from an
    // earlier one.
    void Ask(const std::string& answer)
    {
        SaveStub::calls = 0;
        SaveStub::answer = answer;
        if (Oru::msgBox)
            Oru::msgBox->m_lines[0].clear();
        task.ExportProfile();
    }
    CTskBathy task;
    CTskBathy::SaveDialog old = nullptr;
    // The process id keeps test runs going on at the same time from sharing a file.
    std::string file = std::string(testing::TempDir()) + "tskbathy_" + std::to_string(getpid()) + ".csv";
};

} // namespace

// A new task has counted no profile pings, so the export must stop before the dialog opens, even
// though a usable path is waiting as its answer.
TEST_F(Export, WithoutProfileItSaysSoAndAsksNothing)
{
    Ask(file);
    EXPECT_EQ(SaveStub::calls, 0);
    EXPECT_EQ(LastMessage(), "No profile data available");
    EXPECT_FALSE(Sys::Exists(file));
}

TEST_F(Export, WritesOneLinePerBeamToTheChosenFile)
{
    // Each entry holds a sounding count in x and sums in y and z. A line gives the beam from 1, z
    // / x, y / x and x / pings: here -0.25 / 2 = -0.125, 0.5 / 2 = 0.250 and 2 / 4 = 0.500. Beams
    // with a count of zero print zeros.
    task.m_profile[0] = CV3(2.0, 0.5, -0.25);
    task.m_profile[255] = CV3(1.0, 0.0, 1.5);
    task.m_profilePings = 4;

    Ask(""); // cancelled
    EXPECT_EQ(SaveStub::calls, 1);
    EXPECT_EQ(SaveStub::title, "Select Profile Files");
    EXPECT_EQ(SaveStub::initial, Sys::DataDir() + "*.csv");
    ASSERT_EQ(SaveStub::filters.size(), 2u);
    EXPECT_EQ(SaveStub::filters[0].description, "Comma Seperated Values (*.csv)");
    EXPECT_EQ(SaveStub::filters[1].patterns, "*.*");
    EXPECT_FALSE(Sys::Exists(file));
    EXPECT_EQ(LastMessage(), "");

    Ask(file);
    std::string bytes;
    ASSERT_TRUE(Sys::ReadFileBytes(file, bytes));
    const std::vector<std::string> lines = Sys::SplitLines(bytes);
    ASSERT_EQ(lines.size(), 256u);
    EXPECT_EQ(lines[0], "1,-0.125,0.250,0.500");
    EXPECT_EQ(lines[1], "2,0.000,0.000,0.000");
    EXPECT_EQ(lines[255], "256,1.500,0.000,0.250");
    // The raw bytes are compared because the split lines no longer show their carriage return and
    // line feed.
    EXPECT_EQ(bytes.substr(0, bytes.find('\n') + 1), "1,-0.125,0.250,0.500\r\n");
    EXPECT_EQ(LastMessage(), "");
}

TEST_F(Export, SaysWhenTheFileCannotBeWritten)
{
    // One ping is enough to get past the check for an empty profile, so the messages below come
    // from the path alone.
    task.m_profilePings = 1;
    struct Case {
        std::string path;
        const char* says;
    } cases[] = {
        {"/dev/null", "not a regular file"},
        {std::string(testing::TempDir()) + "no_such_folder_" + std::to_string(getpid()) + "/p.csv", "Cannot write"},
    };
    for (const Case& c : cases) {
        Ask(c.path);
        EXPECT_NE(LastMessage().find(c.says), std::string::npos) << c.path << ": " << LastMessage();
    }
    // The refused export must leave the device in place, neither removed nor replaced by an
    // ordinary file.
    EXPECT_TRUE(Sys::Exists("/dev/null"));
    EXPECT_FALSE(Sys::IsRegularFile("/dev/null"));
}

TEST(BathyPanels, SelectorsAndControlsBindToTheSlotsUnderTheMainMutex)
{
    TaskRig::HeadVehicle head;
    TaskCtrls::Init();
    CTskDual task;
    task.SetVehicle(&head.vh);
    task.SetupCtrls();
    TestGui::Show(task, 400, 600);

    std::set<std::string> cats;
    // A set folds repeated names together, so the counts below prove that a category is present,
    // not that it appears once.
    for (CCtrlCat* c : task.m_cats)
        cats.insert(c->name);
    for (const char* name : {"Digitisation", "Tx Sweep Options", "Sonar Selection", "Sonar Selection 2"})
        EXPECT_EQ(cats.count(name), 1u) << name;

    // A control belongs to the filter when the value it is bound to lies within the bytes of
    // m_flt. Such controls must take the filter's own parameter lock, and the other bound ones the
    // task's main lock.
    const auto* flt = reinterpret_cast<const char*>(&task.m_flt);
    for (CECtrl* c : AllCtrls(task)) {
        const auto* at = static_cast<const char*>(c->m_pVal);
        const bool ofFilter = at >= flt && at < flt + sizeof(CTgtImgFlt);
        if (c->IsBound() || dynamic_cast<CNdSelCB*>(c)) {
            EXPECT_EQ(c->m_mutex, ofFilter ? task.m_flt.ParamLock() : &task.m_mainLock) << c->m_text;
        }
    }

    // The selectors write the RX1 and TX1 nodes of their slots; the transmitter selectors offer transmit
    // arrays only, so the rig's pinger is not among them.
    struct Sel {
        // The node is held as a reference to the slot's pointer, so reading it after Choose shows
        // what the selector wrote.
        CNdSelCB& sel;
        CNode*& node;
        CNode* want; // null: not offered
    } sels[] = {{task.m_rxSel, task.Slot(1)->node[CTskPing::RX1], head.rx},
                {task.m_txSel, task.Slot(1)->node[CTskPing::TX1], nullptr},
                {task.m_rxSel2, task.Slot(2)->node[CTskPing::RX1], head.rx},
                {task.m_txSel2, task.Slot(2)->node[CTskPing::TX1], nullptr}};
    for (Sel& s : sels) {
        EXPECT_EQ(s.sel.target, &s.node);
        EXPECT_EQ(s.sel.dispStyle, 2);
        int found = -1;
        // Entry 0 is skipped, and both head nodes are searched for, so a selector listing the
        // wrong one of them is noticed too.
        for (int i = 1; i < s.sel.GetCount(); ++i)
            if (s.sel.GetItemData(unsigned(i)) == head.rx || s.sel.GetItemData(unsigned(i)) == head.tx)
                found = i;
        if (!s.want) {
            EXPECT_EQ(found, -1);
            continue;
        }
        ASSERT_GE(found, 0);
        EXPECT_EQ(s.sel.GetItemData(unsigned(found)), s.want);
        s.sel.Choose(found);
        EXPECT_EQ(s.node, s.want);
    }

    auto* method = FindBound<CECombo>(task, &task.DigType, ECT_COMBO);
    ASSERT_NE(method, nullptr);
    EXPECT_EQ(method->GetCount(), 3);
    method->Choose(2);
    EXPECT_EQ(task.DigType, CTskBathy::DIG_SPLIT);
    auto* gate = FindBound<CECombo>(task, &task.GateType, ECT_COMBO);
    ASSERT_NE(gate, nullptr);
    EXPECT_EQ(gate->GetCount(), 5);
    int draws = 0;
    // Several checks share this one flags word, so they are counted by address; a search for a
    // single bound control could not tell them apart.
    for (CECtrl* c : AllCtrls(task))
        if (c->m_pVal == &task.DwFlags && c->m_ctlType == ECT_CHECK)
            ++draws;
    EXPECT_EQ(draws, 3);
    // The window goes first and the vehicle is detached next, while the head, declared before the
    // task, is still alive.
    task.DestroyWindow();
    task.SetVehicle(nullptr);
}

TEST(BathyPanels, ScreenSwitchesStandWhereTheirSetsPlaceThem)
{
    // Declared before the task, the page that carries its controls is destroyed after it.
    struct Page : COruWnd {
    } page;
    CTskBathy bathy;
    bathy.AddScrnCtrls(&page, nullptr, 0, 0, 0x4 | 0x100 | 0x1000);
    // The depth slider follows the base's four screen controls.
    ASSERT_EQ(bathy.m_scrnCtrls.GetCount(), 5);
    EXPECT_EQ(bathy.m_scrnCtrls.GetTail()->m_pVal, &bathy.ZPlane);

    // A second call on the same page must leave the count at five, not add to it.
    bathy.AddScrnCtrls(&page, nullptr, 0, 0, 0x4 | 0x400 | 0x1000);
    EXPECT_EQ(bathy.m_scrnCtrls.GetCount(), 5) << "the view switches do not join the list";
    // These switches are looked up on the page by the address of the value they edit, since the
    // task's list does not hold them.
    auto* sharpen = FindBound<CECtrl>(page, &bathy.m_flt.m_bActive, ECT_CHECK);
    auto* filter = FindBound<CERadio>(page, &bathy.AccImg, ECT_RADIO);
    auto* display = FindBound<CERadio>(page, &bathy.AlphaType, ECT_RADIO);
    ASSERT_TRUE(sharpen && filter && display);
    EXPECT_EQ(sharpen->m_mutex, bathy.m_flt.ParamLock());
    EXPECT_EQ(sharpen->m_rect.left, 190);
    EXPECT_EQ(sharpen->m_rect.top, 5);
    EXPECT_EQ(filter->m_rect.top, 27);
    EXPECT_EQ(display->m_rect.top, 85);
    EXPECT_EQ(display->m_texts, (std::vector<std::string>{"Opaque", "Ramped", "Clipped"}));

    // The profile task's imaging mode switches the transmitter; the target task's check does the same.
    struct Page2 : COruWnd {
    } profPage, tgtPage;
    CTskProf prof;
    // 0x1404 is 0x4, 0x400 and 0x1000 together, the same set as in the second call above.
    prof.AddScrnCtrls(&profPage, nullptr, 0, 0, 0x1404);
    auto* mode = FindBound<CERadio>(profPage, &prof.WideBeam, ECT_RADIO);
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->m_rect.left, 190);
    // The sharpening check stands at 47 on this page, against 5 on the bathymetric one.
    EXPECT_EQ(FindBound<CECtrl>(profPage, &prof.m_flt.m_bActive, ECT_CHECK)->m_rect.top, 47);
    // The ping's radius must follow the click at once, with no trigger in between.
    mode->Toggle(1);
    EXPECT_EQ(prof.WideBeam, 1);
    EXPECT_EQ(prof.m_ping.TxRadius, 100.0f);

    CTskTgt tgt;
    tgt.AddScrnCtrls(&tgtPage, nullptr, 0, 0, 0x1404);
    auto* wide = FindBound<CECheck>(tgtPage, &tgt.WideBeam, ECT_CHECK);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->m_text, "Wide Beam");
    EXPECT_EQ(wide->m_rect.left, 215);
    wide->Toggle();
    EXPECT_EQ(tgt.m_ping.TxRadius, 100.0f);
    // Switching back must restore a radius of 0, so the check works in both directions.
    wide->Toggle();
    EXPECT_EQ(tgt.m_ping.TxRadius, 0.0f);
}
