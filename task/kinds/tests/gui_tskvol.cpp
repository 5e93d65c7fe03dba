// Volume task controls on a window of their own: the depth and angle sliders of a left-anchored set, the volume area and switches of a right-anchored one, each writing under the lock its reader holds.
#include <gtest/gtest.h>

#include <memory>

#include "core/controls/EBtn.h"
#include "core/controls/EList.h"
#include "core/controls/ESlider.h"
#include "core/controls/RemoteCtrl.h"
#include "core/tests/GuiFixture.h"
#include "platform/sys/RuntimeClass.h"
#include "task/framework/tests/TaskRig.h"
#include "task/kinds/TskVol.h"

namespace {

// Carries a mutex of its own that is distinct from the task's, so the lock checks below can tell a
// control guarded by the task from one guarded by its page.
class Page : public COruWnd {
public:
    Page() { SetMutex(&own); }
    CMutex own;
};

// Matches on the address a control is bound to, so the field's type and caption play no part. The
// first match wins, and null means no control is bound to it; the tests use that null to show that
// a control belongs to the other anchored set.
CECtrl* Find(COruWnd& w, const void* field)
{
    for (CECtrl* c : w.ctrls)
        if (c->m_pVal == field)
            return c;
    return nullptr;
}

constexpr int kLeftSet = 0x4 | 0x100 | 0x1000;  // anchored top left
constexpr int kRightSet = 0x4 | 0x400 | 0x1000; // anchored top right

} // namespace

TEST(TskVolGui, DepthAndAngleSlidersJoinTheScreenControls)
{
    CTskVol task;
    Page page;
    CRcGrp grp("Remote");
    task.AddScrnCtrls(&page, &grp, 0, 0, kLeftSet);
    // Find returns the base type and the cast isn't checked at run time. A missing control stays
    // null through the cast, and the assertions below stop the test before it is used.
    auto* angle = static_cast<CESlider*>(Find(page, &task.TxCentre));
    auto* depth = static_cast<CESlider*>(Find(page, &task.Z1));
    ASSERT_NE(angle, nullptr) << "the sweep centre, which the sequencer's volume view binds too";
    ASSERT_NE(depth, nullptr);
    EXPECT_EQ(angle->m_tip, "Centre angle of tx sweep");
    EXPECT_EQ(depth->m_tip, "Bottom of palette and 3D grid");
    for (CECtrl* c : {static_cast<CECtrl*>(angle), static_cast<CECtrl*>(depth)})
        EXPECT_EQ(c->m_mutex, &task.m_mainLock);
    // One pass looks for both sliders. GetNext returns the current entry and moves pos on, which
    // is why the loop has no step of its own, and |= keeps a hit through the later misses.
    bool inList[2] = {};
    for (COruPtr* pos = task.m_scrnCtrls.GetHeadPos(); pos;) {
        CECtrl* c = task.m_scrnCtrls.GetNext(pos);
        inList[0] |= c == angle;
        inList[1] |= c == depth;
    }
    EXPECT_TRUE(inList[0] && inList[1]);
    // Name and slider must match in the same set: a "Z Scale" set driving another slider doesn't
    // count.
    bool zScale = false;
    for (const auto& set : grp.m_sets)
        zScale |= set->m_name == "Z Scale" && set->m_slider == depth;
    EXPECT_TRUE(zScale);
    EXPECT_EQ(Find(page, &task.GrdStep), nullptr) << "the volume area belongs to the right-anchored set";
}

TEST(TskVolGui, VolumeAreaGridSetsTheSweepAndTheSwitchesTakeTheirLocks)
{
    CTskVol task;
    Page page;
    // No remote group is passed here, so the controls must be built without one.
    task.AddScrnCtrls(&page, nullptr, 0, 0, kRightSet);
    EXPECT_EQ(Find(page, &task.TxCentre), nullptr);
    // The area is picked out by control type, which also makes the downcast valid; with several
    // grids on the page the last would be taken.
    CEGrid* area = nullptr;
    for (CECtrl* c : page.ctrls)
        if (c->m_ctlType == ECT_GRID)
            area = static_cast<CEGrid*>(c);
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->m_valsI[0], 0.25);
    EXPECT_EQ(area->m_valsJ[4], 22.0);
    // Toggle takes indices, and the task's fields store those indices, not the values: row 0 is
    // the step 0.25 and column 4 the extent 22.0. The extent becomes TxMax, and the buffer's 176
    // slots equal 2 x 22.0 / 0.25, a sweep from -22 to 22 in steps of 0.25.
    area->Toggle(0, 4);
    EXPECT_EQ(task.GrdStep, 0);
    EXPECT_EQ(task.GrdExtent, 4);
    EXPECT_EQ(task.TxMax, 22.0) << "a cell chosen sets the sweep up";
    EXPECT_EQ(task.m_bufA.GetSize(), 176u);

    struct Switch {
        const void* field;
        const char* caption;
        CMutex* lock;
    };
    // Sharpen is the odd one out: its flag lives in the filter and is expected under the filter's
    // own parameter lock, while the other four take the task's main lock.
    for (const Switch& s :
         {Switch{&task.Mode, "Buffer Data", &task.m_mainLock},
          Switch{&task.m_flt.m_bActive, "Sharpen", task.m_flt.ParamLock()},
          Switch{&task.ZPal, "Use Depths", &task.m_mainLock}, Switch{&task.DWPoints, "Draw Points", &task.m_mainLock},
          Switch{&task.Grid, "Show Grid", &task.m_mainLock}}) {
        CECtrl* c = Find(page, s.field);
        ASSERT_NE(c, nullptr) << s.caption;
        EXPECT_EQ(c->m_text, s.caption);
        EXPECT_EQ(c->m_mutex, s.lock) << s.caption;
    }
}

TEST(TskVolGui, FileButtonsCarryTheirTipsWithPrevAndNextSideBySide)
{
    CTskVol task;
    Page page;
    task.AddScrnCtrls(&page, nullptr, 0, 0, kRightSet);
    // The return type is spelled out because the two returns, a control pointer and nullptr, would
    // otherwise deduce different types. Checking the control type as well keeps another control
    // with the same caption from matching.
    auto button = [&](const std::string& text) -> CECtrl* {
        for (CECtrl* c : page.ctrls)
            if (c->m_ctlType == ECT_BTN && c->m_text == text)
                return c;
        return nullptr;
    };
    const std::pair<const char*, const char*> tips[] = {
        {"Clear Buffer", "Clear contents of buffer"},
        {"Snapshot", "Save volume to current indexed disk location"},
        {"Save To File", "Select file to save volume to"},
        {"Load From File", "Load volume from the selected file"},
        {"Prev", "Load the previous volume relative to the last selected"},
        {"Next", "Load the next volume relative to the last selected"},
    };
    for (const auto& [text, tip] : tips) {
        CECtrl* b = button(text);
        ASSERT_NE(b, nullptr) << text;
        EXPECT_EQ(b->m_tip, tip);
    }
    // Equal tops put the two buttons on one row. Window y grows downwards, so the smaller top of
    // "Load From File" places it above them.
    EXPECT_EQ(button("Prev")->m_rect.top, button("Next")->m_rect.top);
    EXPECT_LT(button("Load From File")->m_rect.top, button("Prev")->m_rect.top);

    // Clear Buffer empties both buffers and sets the sweep's slots up again.
    task.m_bufA.SetSize(3);
    // Only the first buffer was resized to 3. Equal sizes alone would also pass if the second had
    // been cut to match, so the next check rules out 3 as well.
    static_cast<CEBtn*>(button("Clear Buffer"))->Press();
    EXPECT_EQ(task.m_bufA.GetSize(), task.m_bufB.GetSize());
    EXPECT_NE(task.m_bufA.GetSize(), 3u);
}

TEST(TskVolGui, SlotCombosBindSlotOneToTheVehicleArrays)
{
    TaskRig::HeadVehicle head;
    // Created by class name, as a base object owned by o; task is only a typed view of it. The
    // cast gives null if the name yields no object or one of another class.
    std::unique_ptr<CObject> o(CRuntimeClass::CreateObject("CTskVol"));
    auto* task = dynamic_cast<CTskVol*>(o.get());
    ASSERT_NE(task, nullptr);
    // The vehicle is found by its name in the options, so the rig's head has to exist before this
    // call.
    task->ParseOptions("Name = Volume, Id = 4, Vehicle = Rig Vehicle");
    ASSERT_EQ(task->GetVehicle(), &head.vh);
    task->SetupCtrls();
    TestGui::Show(*task, 400, 500);
    struct Combo {
        CNdSelCB& sel;
        CTskPing::Xd xd;
        unsigned mask;
    };
    // Each target is the address of slot 1's node pointer, so a choice in the selector lands
    // directly in the slot. The two selectors differ in the node they write and in the array mask:
    // 1 for the receiver, 4 for the transmitter.
    for (const Combo& c : {Combo{task->m_rxSel, CTskPing::RX1, 1u}, Combo{task->m_txSel, CTskPing::TX1, 4u}}) {
        EXPECT_EQ(c.sel.vehicle, &head.vh);
        EXPECT_EQ(c.sel.target, &task->Slot(1)->node[c.xd]);
        EXPECT_EQ(c.sel.kind, 10u);
        EXPECT_EQ(c.sel.arrayMask, c.mask);
        EXPECT_EQ(c.sel.dispStyle, 2);
        EXPECT_NE(c.sel.GetSafeHwnd(), nullptr) << "shown in the sonar selection";
        // The acquisition thread reads the slot's node pointers under the main mutex.
        EXPECT_EQ(c.sel.m_mutex, &task->m_mainLock);
    }
    // Detaches the task while both it and the vehicle are alive; locals are destroyed in reverse
    // order, so the task would otherwise go while still attached.
    task->SetVehicle(nullptr);
}
