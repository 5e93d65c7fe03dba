// CToSet: settings records from the controls changed while recording.
#include "app/tools/ToSet.h"

#include "core/base/Oru.h"
#include "core/base/OruMsg.h"
#include "core/controls/ECheck.h"
#include "core/controls/ECtrl.h"
#include "core/controls/EList.h"
#include "data/SnsrInf.h"

#include <algorithm>

ORU_IMPLEMENT_DYNCREATE(CToSet, COruWnd)

CToSet::CToSet()
{
    m_name = "Settings To Sensor";
    s_trigRx.AddTail(this);
    s_infoRx.AddTail(this);
}

CToSet::~CToSet()
{
    Unlink();
    // Controls must not go on queueing for a tool that no longer empties the queue.
    Oru::oruSetToSnsr = 0;
    CECtrl::s_eCtrlEvents.RemoveAll();
}

void CToSet::OnInfoMsg(int id, void* p)
{
    if (id == ORUMSG_LOG)
        Oru::oruSetToSnsr = PayloadInt(p);
}

std::string CToSet::RecordText(CECtrl& ctrl)
{
    std::string label;
    // A topic that starts with a slash is a help page, not a name for the operator to read, and it
    // also stands for the tooltip.
    if (!ctrl.m_topic.empty()) {
        if (ctrl.m_topic[0] != '/')
            label = ctrl.m_topic;
    } else {
        label = ctrl.m_tip;
    }
    const bool captioned = (ctrl.m_ctlType & (ECT_EDIT | ECT_CHECK | ECT_COMBO | ECT_SLIDER)) != 0;
    if (captioned && !ctrl.m_text.empty())
        label = label.empty() ? ctrl.m_text : label + " " + ctrl.m_text;
    if (label.empty())
        return {};
    std::replace(label.begin(), label.end(), '_', ' ');

    std::string value;
    auto* check = dynamic_cast<CECheck*>(&ctrl);
    auto* combo = dynamic_cast<CECombo*>(&ctrl);
    if (check && check->m_radio && !ctrl.m_tip.empty()) {
        value = ctrl.m_tip;
    } else if (combo) {
        value = combo->GetSel();
    } else {
        CEVal whole = ctrl; // a copy, so the control keeps its own decimals
        whole.m_decimals = 0;
        value = whole.GetText(0);
    }
    return value.empty() ? label : label + ": " + value;
}

void CToSet::OnTrigger(double t, double)
{
    CList_Ptr<CECtrl>& queue = CECtrl::s_eCtrlEvents;
    if (Oru::oruSetToSnsr) {
        for (COruPtr* pos = queue.GetHeadPos(); pos;) {
            CECtrl* ctrl = queue.GetNext(pos);
            if (!ctrl)
                continue;
            CSnsrSet rec;
            rec.text = RecordText(*ctrl);
            if (rec.text.empty())
                continue;
            rec.time = t;
            SnsrMsg(SNSR_SET, &rec);
        }
    }
    // Changes made while idle are dropped here, so they never reach a later recording.
    queue.RemoveAll();
}
