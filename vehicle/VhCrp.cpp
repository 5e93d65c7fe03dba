// The reference-point options page: selectors of the position, heading, motion and depth sources and the tide table, and the correction form.
#include "vehicle/VhCrp.h"

#include "core/base/OruMsg.h"
#include "core/controls/ECheck.h"
#include "core/controls/EText.h"
#include "core/controls/OruGfx.h"
#include "vehicle/Vehicle.h"

// Binds a form to the root node of one vehicle, so that choices and edits go to the root's own
// fields. SetOption picks the vehicle and must come before the form is built, because SetupCtrls
// and OnCreate leave the page empty without one. SetupCtrls places the selectors, OnCreate ties
// them to their fields, and OnNfyWnd fills them again when the vehicle reports a change to its
// nodes.
ORU_IMPLEMENT_DYNCREATE(CVhCrp, COruWnd)

const char* const CVhCrp::s_zTypes[6] = {"No Correction", "Datum Only",         "Position Z",
                                         "Z Sensor",      "Z Sensor and Datum", "Position Z and Datum"};

namespace {
constexpr int kLabelW = 80;
constexpr int kSelW = 150;
constexpr int kUnitW = 16;
} // namespace

CVhCrp::CVhCrp()
{
    m_name = "CRP Manager";
    m_topic = "Vehicle CRP Options";
}

CVhCrp::~CVhCrp()
{
    // The selectors are members: the catalogue lets go of them before they go.
    DestroyCtrls();
    Unlink();
}

void CVhCrp::SetOption(const std::string& key, const std::string& value)
{
    COruWnd::SetOption(key, value);
    if (key != "Vehicle")
        return;
    // An unknown name keeps the present vehicle and its attachment.
    if (CVehicle* v = CVehicle::GetVehicle(value)) {
        vehicle = v;
        v->AttachWnd(this);
    }
}

int CVhCrp::OnCreate()
{
    if (COruWnd::OnCreate() == -1)
        return -1;
    if (!vehicle)
        return 0;
    CNdCrp& root = vehicle->crp;
    // Holds the address of the root's pointer rather than its value, because the selector needs
    // the field itself as its target.
    struct Source {
        CNdSelCB& sel;
        CNode** field;
        NodeType type;
    };
    const Source sources[] = {
        {posSel, &root.posNode, ND_POS},
        {gyroSel, &root.gyroNode, ND_GYRO},
        {mruSel, &root.mruNode, ND_MRU},
        {zSel, &root.zNode, ND_Z},
    };
    for (const Source& s : sources)
        s.sel.Init(vehicle, &root, s.field, unsigned(s.type), 0);
    tideSel.InitTide(root.tide);
    UpdateCtrls();
    return 0;
}

void CVhCrp::OnNfyWnd(COruWnd* sender, int id, void*)
{
    // A doomed node is still in the tree here; the vehicle refills every selector once it is gone.
    if (!vehicle || sender != vehicle || id == ORUNFY_NODE_DELETING)
        return;
    // The page is attached before OnCreate has run, so a notification can come while target is
    // still null; such a selector waits for its first Init. The tide selector is left out because
    // it does not list nodes.
    for (CNdSelCB* sel : {&posSel, &gyroSel, &mruSel, &zSel})
        if (sel->target)
            sel->Init(sel->vehicle, sel->root, sel->target, sel->kind, sel->arrayMask);
}

void CVhCrp::SetupCtrls()
{
    if (!vehicle)
        return;
    CNdCrp& root = vehicle->crp;
    SetPos(5, 5);

    struct SelRow {
        const char* label;
        CECombo& combo;
        const char* tip;
        int after; // extra pixels below the row
    };
    const SelRow sels[] = {
        {"GPS", posSel, "Select the gps sensor to use for position corrections", 5},
        {"Gyro", gyroSel, "Select the gyro to use for heading corrections", 5},
        {"MRU", mruSel, "Select the motion sensor to use pitch and roll corrections", 10},
        {"Z Sensor", zSel, "Select the depth sensor to use for depth corrections", 5},
        {"Tide", tideSel, "Select the tide file to use for datum corrections", 5},
    };
    for (const SelRow& r : sels) {
        InsText(kLabelW, r.label);
        InsCtrl(kSelW, &r.combo, 1);
        r.combo.m_tip = r.tip;
        NewLn();
        ShiftY(r.after);
    }

    InsText(kLabelW, "Correction");
    if (auto* corr = static_cast<CECombo*>(InsCtrl(kSelW, ECT_COMBO, root.zType))) {
        // The position in the list is the mode stored in zType: "Z Sensor" is the fourth text and
        // gives 3. Reordering the texts would change what a stored mode means.
        for (const char* text : s_zTypes)
            corr->AddString(text);
        corr->m_tip = "Select how the depth of the CRP is corrected";
    }
    NewLn();

    InsText(kLabelW, "Squat");
    if (CECtrl* apply = InsCtrl(50, ECT_CHECK, root.squat))
        apply->m_text = "Apply";
    InsText(kUnitW, "@");
    InsCtrl(50, ECT_EDIT, root.squatScale);
    NewLn();
    ShiftY(5);

    // The unit labels stand on the page's own background, not on a control box.
    CEStyle unitStyle = CEStyle::s_label;
    unitStyle.brush = &Oru::backB;
    struct PeriodRow {
        const char* label;
        double& field;
    };
    const PeriodRow periods[] = {{"CSMG Period", root.csmgPeriod}, {"Motion Period", root.avgPeriod}};
    for (const PeriodRow& r : periods) {
        InsText(kLabelW, r.label);
        // 134 is kSelW less kUnitW. Taking gap off as well makes the field, the gap and the unit
        // label add up to 150, the width of the combos above.
        InsCtrl(134 - gap, ECT_EDIT, r.field);
        InsText(kUnitW, "s")->m_style = unitStyle;
        NewLn();
    }
}
