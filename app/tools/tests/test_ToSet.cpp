// Settings records of the controls the operator changes while recording, from real controls on a
// real window to a sensor receiver, as the data logger receives them.
#include "app/tools/ToSet.h"
#include "core/base/Oru.h"
#include "core/base/OruMsg.h"
#include "core/controls/ECheck.h"
#include "core/controls/EList.h"
#include "core/tests/GuiFixture.h"
#include "data/SnsrInf.h"
#include "platform/gui/Synth.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using TestGui::Pump;

// Stands where the data logger stands: on the sensor list, keeping what reaches it.
class CSnsrSink : public COruWnd {
public:
    struct Got {
        int id;
        int type;
        double time;
        std::string text;
    };
    std::vector<Got> got;
    CSnsrSink() { s_snsrRx.AddTail(this); }
    ~CSnsrSink() override { Unlink(); }
    void OnSnsrMsg(int id, void* p) override
    {
        const auto* r = static_cast<const CSnsrInf*>(p);
        got.push_back({id, r->type, r->time, r->text});
    }
};

// A panel of controls of each kind, made in SetupCtrls as every panel makes them.
class CPanel : public COruWnd {
public:
    int gain = 50;
    double range = 12.75;
    int mode = 0;
    int flags = 0;
    std::string unit = "m";
    CECtrl* gainEdit = nullptr;
    CECheck* modeRadio = nullptr;
    CECheck* flagCheck = nullptr;
    CECombo* unitCombo = nullptr;

    void SetupCtrls() override
    {
        gainEdit = InsCtrl(60, ECT_EDIT, gain);
        gainEdit->m_text = "Gain";
        NewLn();
        modeRadio = dynamic_cast<CECheck*>(InsCtrl(20, ECT_CHECK, mode));
        modeRadio->SetRadio(1);
        modeRadio->m_tip = "High_Res";
        NewLn();
        flagCheck = dynamic_cast<CECheck*>(InsCtrl(20, ECT_CHECK, flags));
        flagCheck->m_text = "Auto_Gain";
        NewLn();
        unitCombo = dynamic_cast<CECombo*>(InsCtrl(80, ECT_COMBO, unit));
        unitCombo->m_tip = "Units";
        unitCombo->AddString("m");
        unitCombo->AddString("ft");
    }
};

TEST(ToSet, RecordTextOfEachKindOfControl)
{
    CPanel p;
    p.SetupCtrls();
    CECtrl* slider = p.InsCtrl(80, ECT_SLIDER, p.range);
    CECtrl* label = p.InsCtrl(80, ECT_LABEL, p.range);
    CECtrl* button = p.InsCtrl(80, ECT_BTN, p.gain);
    struct Case {
        const char* what;
        CECtrl* ctrl;
        const char* topic;
        const char* tip;
        const char* caption;
        const char* text;
    };
    const Case cases[] = {
        {"edit with caption only", p.gainEdit, "", "", "Gain", "Gain: 50"},
        {"help topic hides the tooltip, no caption", p.gainEdit, "/Help/Gain", "Gain", "", ""},
        {"help topic with a caption", p.gainEdit, "/Help/Gain", "", "Gain", "Gain: 50"},
        {"topic names it, caption follows", p.gainEdit, "Sonar_1", "ignored", "Tx_Gain", "Sonar 1 Tx Gain: 50"},
        {"tooltip names it", p.gainEdit, "", "Rx_Gain", "", "Rx Gain: 50"},
        {"radio check box reports its tooltip", p.modeRadio, "", "High_Res", "", "High Res: High_Res"},
        {"plain check box reports its value", p.flagCheck, "", "", "Auto_Gain", "Auto Gain: 0"},
        {"combo reports its selected text", p.unitCombo, "", "Units", "", "Units: m"},
        {"slider: no decimals", slider, "", "", "Range", "Range: 13"},
        {"label: the caption is not a name", label, "", "", "Range", ""},
        {"button with a tooltip", button, "", "Ping", "Now", "Ping: 50"},
        {"nothing to name it", p.flagCheck, "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.ctrl->m_topic = c.topic;
        c.ctrl->m_tip = c.tip;
        c.ctrl->m_text = c.caption;
        EXPECT_EQ(CToSet::RecordText(*c.ctrl), c.text);
    }
    // The control keeps its own decimals.
    EXPECT_EQ(slider->m_decimals, -1);
}

TEST(ToSet, ChangesWhileRecordingReachTheLogAtTheNextTriggerInOrder)
{
    auto tool = std::unique_ptr<COruWnd>(dynamic_cast<COruWnd*>(CRuntimeClass::CreateObject("CToSet")));
    ASSERT_TRUE(tool);
    EXPECT_EQ(tool->m_name, "Settings To Sensor");
    CSnsrSink sink;
    CPanel panel;
    panel.SetupCtrls();
    TestGui::Show(panel, 300, 200);
    ASSERT_TRUE(panel.flagCheck->GetSafeHwnd());
    auto clickCentre = [](CECtrl* c) {
        CRect r;
        c->GetClientRect(&r);
        Gui::Synth::Click(c, CPoint(r.Width() / 2, r.Height() / 2));
        Pump();
    };

    // Not recording: the change is dropped and never reaches a later recording.
    clickCentre(panel.flagCheck);
    ASSERT_EQ(panel.flags, 1);
    COruWnd::Trigger(10.0, 0.05);
    EXPECT_TRUE(sink.got.empty());

    COruWnd::InfoMsg(ORUMSG_LOG, COruWnd::IntPayload(1));
    EXPECT_EQ(Oru::oruSetToSnsr, 1);
    clickCentre(panel.flagCheck);
    clickCentre(panel.modeRadio);
    clickCentre(panel.flagCheck);
    EXPECT_TRUE(sink.got.empty()) << "nothing before the trigger";
    COruWnd::Trigger(11.5, 0.05);
    ASSERT_EQ(sink.got.size(), 3u);
    // Each record carries the value the control holds at the trigger.
    const char* texts[] = {"Auto Gain: 1", "High Res: High_Res", "Auto Gain: 1"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(sink.got[i].id, SNSR_SET);
        EXPECT_EQ(sink.got[i].type, SNSR_SET);
        EXPECT_EQ(sink.got[i].time, 11.5);
        EXPECT_EQ(sink.got[i].text, texts[i]);
    }
    COruWnd::Trigger(11.55, 0.05);
    EXPECT_EQ(sink.got.size(), 3u) << "each change goes once";

    // The end of the recording: changes are no longer queued.
    COruWnd::InfoMsg(ORUMSG_LOG, nullptr);
    clickCentre(panel.flagCheck);
    COruWnd::Trigger(12.0, 0.05);
    EXPECT_EQ(sink.got.size(), 3u);

    // A queued control that goes away leaves the queue; the tool's end stops the queueing.
    COruWnd::InfoMsg(ORUMSG_LOG, COruWnd::IntPayload(1));
    clickCentre(panel.flagCheck);
    EXPECT_EQ(CECtrl::s_eCtrlEvents.GetCount(), 1);
    tool.reset();
    EXPECT_EQ(Oru::oruSetToSnsr, 0);
    EXPECT_EQ(CECtrl::s_eCtrlEvents.GetCount(), 0);
}

} // namespace
