// Panels of the waterfall, viewer and forward-looking tasks: every control writes under its reader's lock, the selectors write their slots' nodes, and the switches and buttons reach their handlers.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/controls/EBtn.h"
#include "core/controls/ECheck.h"
#include "core/controls/EList.h"
#include "core/tests/GuiFixture.h"
#include "task/framework/TaskCtrls.h"
#include "task/framework/tests/TaskRig.h"
#include "task/kinds/TskFwd.h"
#include "task/kinds/TskViz.h"
#include "task/kinds/TskWF.h"
#include "task/kinds/tests/VolRig.h"

namespace {

using TaskRig::AllCtrls;
using TaskRig::FindBound;

// Every bound control and selector of a window takes the filter's lock for the filter's fields and the
// task's main mutex for the rest.
void ExpectGuarded(COruWnd& w, CTask& task)
{
    // A field belongs to the filter if its address lies within the filter object's bytes. The
    // range excludes its end, so a member placed directly after the filter counts as the task's.
    const auto* flt = reinterpret_cast<const char*>(&task.m_flt);
    int bound = 0;
    for (CECtrl* c : AllCtrls(w)) {
        // Selectors write through their target pointer, so they are let through even when they
        // don't report themselves as bound.
        if (!c->IsBound() && !dynamic_cast<CNdSelCB*>(c))
            continue;
        const auto* at = static_cast<const char*>(c->m_pVal);
        const bool ofFilter = at >= flt && at < flt + sizeof(CTgtImgFlt);
        EXPECT_EQ(c->m_mutex, ofFilter ? task.m_flt.ParamLock() : &task.m_mainLock) << c->m_text;
        ++bound;
    }
    // Without this, a window with no bound controls would pass with nothing checked.
    EXPECT_GT(bound, 0);
}

// Returns null when no button has the caption; the downcast follows the type check, so other
// controls with the same text are passed over.
CEBtn* Button(COruWnd& w, const std::string& caption)
{
    for (CECtrl* c : AllCtrls(w))
        if (c->m_ctlType == ECT_BTN && c->m_text == caption)
            return static_cast<CEBtn*>(c);
    return nullptr;
}

struct Page : COruWnd {};

} // namespace

TEST(WFPanels, SelectorsWriteBothSlotsAndEveryControlIsGuarded)
{
    TaskRig::HeadVehicle head;
    TaskCtrls::Init();
    CTskDualWF task;
    // The vehicle is attached before the controls are set up and shown, as the selectors are
    // searched below for its receiver.
    task.SetVehicle(&head.vh);
    task.SetupCtrls();
    TestGui::Show(task, 400, 600);
    std::set<std::string> cats;
    for (CCtrlCat* c : task.m_cats)
        cats.insert(c->name);
    // A set holds each name once, so this proves presence only: further or repeated categories
    // don't fail it.
    for (const char* name : {"Options", "Extents", "Sonar Selection", "Sonar Selection 2"})
        EXPECT_EQ(cats.count(name), 1u) << name;
    ExpectGuarded(task, task);
    // node is a reference to the slot's own pointer, not a copy of it. Its address can therefore
    // be compared with the selector's target, and reading it after a choice shows what was
    // written.
    struct Sel {
        CNdSelCB& sel;
        CNode*& node;
    } sels[] = {{task.m_rxCombo, task.Slot(1)->node[CTskPing::RX1]},
                {task.m_rx2Combo, task.Slot(2)->node[CTskPing::RX1]}};
    for (Sel& s : sels) {
        EXPECT_EQ(s.sel.target, &s.node);
        EXPECT_EQ(s.sel.dispStyle, 2);
        int found = -1;
        // The search skips entry 0. If the receiver isn't listed, found stays -1 and the assertion
        // stops the test before Choose gets a negative index.
        for (int i = 1; i < s.sel.GetCount(); ++i)
            if (s.sel.GetItemData(unsigned(i)) == head.rx)
                found = i;
        ASSERT_GE(found, 0);
        s.sel.Choose(found);
        EXPECT_EQ(s.node, head.rx);
    }
    EXPECT_EQ(task.m_txCombo.target, &task.Slot(1)->node[CTskPing::TX1]);
    EXPECT_EQ(task.m_tx2Combo.target, &task.Slot(2)->node[CTskPing::TX1]);
    auto* direction = FindBound<CECombo>(task, &task.Direction, ECT_COMBO);
    ASSERT_NE(direction, nullptr);
    // Four entries match the orientation codes 0 to 3 that have a face normal when the trail is
    // drawn.
    EXPECT_EQ(direction->GetCount(), 4);
    // The window with its selectors goes first, while the vehicle is still attached; then the task
    // lets go of the vehicle before either is destroyed.
    task.DestroyWindow();
    task.SetVehicle(nullptr);
}

TEST(WFPanels, ScreenButtonsReachTheTrail)
{
    Page page;
    CTskWF wf;
    // The flags combine a left-anchored set (0x1104) and a right-anchored one (0x1404) into
    // 0x1504, so one page gets the controls of both.
    wf.AddScrnCtrls(&page, nullptr, 0, 0, 0x1104 | 0x1404);
    ExpectGuarded(page, wf);
    // The image is a temporary, freed at the end of this statement. The count asserted next makes
    // sure that the later 0 comes from the button and not from a trail that was empty all along.
    wf.Digitise(VolRig::Img(0.0, 8, 6, 50).get());
    ASSERT_EQ(wf.ImgCount(), 1);
    CEBtn* clear = Button(page, "Clear Buffer");
    ASSERT_NE(clear, nullptr);
    clear->Execute();
    EXPECT_EQ(wf.ImgCount(), 0);
    for (const char* b : {"Snapshot", "Save To File", "Load From File", "Prev", "Next"})
        EXPECT_NE(Button(page, b), nullptr) << b;
}

TEST(VizPanels, SwitchesReloadRecomputeAndClip)
{
    VolRig::TempDir dir;
    {
        CTskWF wf;
        auto img = VolRig::Img(0.0, 20, 12, 0);
        // Bytes 2, 7, 12 and so on are 230 and the rest 20. The contrast matters: sharpening a
        // uniform image could leave it unchanged, and the comparison below would prove nothing.
        for (unsigned i = 0; i < img->m_nDataSize; ++i)
            img->m_pData[i] = uint8_t(i % 5 == 2 ? 230 : 20);
        wf.Digitise(img.get());
        ASSERT_EQ(wf.Save(dir / "v001.buf"), 1);
    }
    Page page;
    CTskViz viz;
    viz.AutoEx = 0;
    viz.AddScrnCtrls(&page, nullptr, 0, 0, 0x1104 | 0x1404);
    ExpectGuarded(page, viz);
    // Names the file directly, so no dialog is needed. It must be set before Reload, and the
    // sharpen switch later loads the same file again.
    viz.m_lastFile = dir / "v001.buf";
    viz.Reload();
    ASSERT_EQ(viz.Imgs().GetCount(), 1);
    // Takes a copy of the bytes, since switching the filter reloads the images; for the same
    // reason the head image is fetched anew afterwards.
    const std::vector<uint8_t> plain(viz.Imgs().GetHead()->m_pData,
                                     viz.Imgs().GetHead()->m_pData + viz.Imgs().GetHead()->m_nDataSize);
    auto* sharpen = FindBound<CECheck>(page, &viz.m_flt.m_bActive, ECT_CHECK);
    ASSERT_NE(sharpen, nullptr);
    sharpen->Toggle();
    EXPECT_EQ(viz.m_flt.m_bActive, 1);
    const CTgtImg* now = viz.Imgs().GetHead();
    EXPECT_NE(std::vector<uint8_t>(now->m_pData, now->m_pData + now->m_nDataSize), plain) << "reloaded sharpened";

    auto* clipped = FindBound<CECheck>(page, &viz.AlphaType, ECT_CHECK);
    ASSERT_NE(clipped, nullptr);
    // Checked means 2 for this field, not the 1 that the sharpen check writes.
    clipped->Toggle();
    EXPECT_EQ(viz.AlphaType, 2);
    // The base task's range and gain are not on the viewer's screen.
    EXPECT_EQ(FindBound<CECtrl>(page, &viz.m_ping.EndRngM, ECT_SLIDER), nullptr);
}

TEST(FwdPanels, ImagingModeSwitchesTheTransmitterAndMarkersJoinTheScreenList)
{
    TaskCtrls::Init();
    Page page;
    CTskFwd fwd;
    fwd.AddScrnCtrls(&page, nullptr, 0, 0, 0x1104 | 0x1404);
    ExpectGuarded(page, fwd);
    auto* mode = FindBound<CERadio>(page, &fwd.WideBeam, ECT_RADIO);
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->m_texts, (std::vector<std::string>{"Profile Imaging", "Forward Looking"}));
    // Choice 1 sets the transmitter radius to 100 and choice 0 puts it back to 0. Going both ways
    // shows that the handler runs on each change, as the 0 alone could be a starting value.
    mode->Toggle(1);
    EXPECT_EQ(fwd.m_ping.TxRadius, 100.0f);
    mode->Toggle(0);
    EXPECT_EQ(fwd.m_ping.TxRadius, 0.0f);
    for (double* r : {&fwd.Radius1, &fwd.Radius2}) {
        CECtrl* s = FindBound<CECtrl>(page, r, ECT_SLIDER);
        ASSERT_NE(s, nullptr);
        // Find gives a list position, null if the slider is absent; being on the page isn't
        // enough, the marker sliders must be in the task's screen list too.
        EXPECT_NE(fwd.m_scrnCtrls.Find(s), nullptr);
    }
    auto* filter = FindBound<CERadio>(page, &fwd.AccImg, ECT_RADIO);
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->m_texts.size(), 4u) << "the forward-looking task offers movement too";

    // The task's own window now gets its panel controls, so the lock check is repeated on it; the
    // earlier one covered only the page.
    fwd.SetupCtrls();
    ExpectGuarded(fwd, fwd);
    auto* avg = FindBound<CECombo>(fwd, &fwd.AccVal, ECT_COMBO);
    ASSERT_NE(avg, nullptr);
    EXPECT_EQ(avg->GetCount(), 7);
}
