// The simple vehicle page: one sonar's id, mount, orientation, motion sensor and models on one form.
#include "task/view/MgrVhSmpl.h"

#include <cmath>

#include "core/base/OruMsg.h"
#include "core/base/OruReport.h"
#include "core/controls/ECheck.h"
#include "core/controls/ECtrl.h"
#include "core/controls/EStyle.h"
#include "core/controls/EText.h"
#include "core/math/EUnits.h"
#include "core/settings/ESet.h"
#include "task/framework/Task.h"
#include "task/framework/TaskReportCodes.h"
#include "task/framework/TskInf.h"
#include "vehicle/NdXd.h"
#include "vehicle/Node.h"
#include "vehicle/Vehicle.h"

// Builds a form over one vehicle's live nodes: InitVh finds the mount and the transducer, and
// SetupCtrls makes fields that edit those nodes directly, leaving out rows whose node is missing.
// An edit recomputes the node's matrix or, for the sonar id, goes through ApplyId to the node, the
// selection lists and the tasks. The orientation buttons set the roll and rebind the first ping
// slot of each task to the matching receiver and transmitter. Because the fields work on the nodes
// themselves, InitVh must run before SetupCtrls, and the removal of a bound node makes the page
// drop its pointer and rebuild.
ORU_IMPLEMENT_DYNCREATE(CMgrVhSmpl, COruWnd)

CMgrVhSmpl::OpenDialog CMgrVhSmpl::s_openDialog = &Gui::OpenFileDialog;

namespace {

constexpr int kLabelW = 80;
constexpr int kFieldW = 80;
constexpr int kAutoW = 50;
constexpr int kUnitW = 20;
constexpr int kXdW = 46;
constexpr int kXdGap = 12;
constexpr int kXdH = 30;
constexpr int kMruW = 150;
constexpr int kBrowseW = 14;
constexpr int kMaxAngle = 180;

// Same order as kXdBitmap and kXdRoll: one index picks the bitmap, the tip and the roll, so the
// three tables must be reordered together.
const char* const kXdTips[4] = {"Connectors Up (0\u00B0 Rotaion)", "Connectors Left (90\u00B0 Rotaion)",
                                "Connectors Down (180\u00B0 Rotaion)", "Connectors Right (-90\u00B0 Rotaion)"};

// Every registered task that still exists.
template <class Fn> void ForEachTask(Fn fn)
{
    for (COruPtr* pos = CTask::s_tasks.head; CTskInf* inf = CTask::NextTask(pos);)
        if (CTask* t = inf->Owner())
            fn(*t);
}

} // namespace

CMgrVhSmpl::OpenDialog CMgrVhSmpl::SetOpenDialog(OpenDialog dlg)
{
    // The setting is shared by all pages. Null brings the real dialog back, and the returned
    // function lets a caller restore what it replaced.
    OpenDialog old = s_openDialog;
    s_openDialog = dlg ? dlg : &Gui::OpenFileDialog;
    return old;
}

CMgrVhSmpl::CMgrVhSmpl()
{
    m_name = "Vehicle";
    m_unitText = EUnits::Get(EUnits::LENGTH);
    s_infoRx.AddTail(this);
    s_pollRx.AddTail(this);
}

CMgrVhSmpl::~CMgrVhSmpl()
{
    Unlink();
}

void CMgrVhSmpl::SetOption(const std::string& key, const std::string& value)
{
    // Only the nodes are bound here. If the form has already been built, the new vehicle's rows
    // appear at the next Rebuild.
    if (key == "Vehicle")
        InitVh(CVehicle::GetVehicle(value));
}

void CMgrVhSmpl::Settings(CESetObj& obj)
{
    COruWnd::Settings(obj);
    obj.Item("XD1", XD1);
    obj.Item("XD2", XD2);
    obj.Item("XD3", XD3);
    obj.Item("XD4", XD4);
}

void CMgrVhSmpl::InitVh(CVehicle* vehicle)
{
    // Attached, the page hears of node removals and never keeps a node that has gone.
    if (vehicle != m_vehicle) {
        // The old vehicle may already have been removed, so it is looked up in the list before it
        // is touched. An unchanged vehicle skips this block and is not attached twice.
        if (m_vehicle && CVehicle::s_vehicles.Find(m_vehicle))
            m_vehicle->DetachWnd(this);
        if (vehicle)
            vehicle->AttachWnd(this);
    }
    m_vehicle = vehicle;
    // Cleared before the lookups, so that the early returns below leave null pointers rather than
    // nodes of the previous vehicle.
    m_mount = nullptr;
    m_xd = nullptr;
    if (!vehicle)
        return;
    m_mount = vehicle->crp.FindChildWithName("Mount");
    // A missing mount ends the binding before the transducer is looked for, so the form then has
    // neither the mount rows nor the sonar rows.
    if (!m_mount) {
        Oru::Alarm(TaskAlarm::kNoMount, 0, "Cannot initiate vehicle configuration - no mount found");
        return;
    }
    CNode* xd = vehicle->crp.FindChildContainingStr("XD:");
    // The name match alone does not prove the class; the type test is what makes the cast below
    // valid.
    if (xd && xd->type == ND_XD) {
        m_xd = static_cast<CNdXd*>(xd);
        // The form edits this copy of the id. ApplyId carries it back to the node.
        m_sonarId = m_xd->sonarId;
    } else {
        Oru::Alarm(TaskAlarm::kNoTransducer, 0, "Cannot initiate vehicle configuration - no transducer found");
    }
}

void CMgrVhSmpl::SetupCtrls()
{
    // These pointers refer to the controls of the previous build. They are dropped before new
    // labels are collected, or a change of units would write to labels no longer on the form.
    m_unitLabels.clear();
    SetPos(5, 5);
    InsText(kLabelW, "Sonar ID");
    InsCtrl(kFieldW, ECT_EDIT, m_sonarId)->SetCallback(this, &CMgrVhSmpl::UpdateId);
    InsBtn(kAutoW, "Auto", 0, this, &CMgrVhSmpl::AutoXd);
    NewLn();

    // Rows bound to a node that is missing are left out: there is nothing to edit.
    struct Row {
        const char* label;
        double* value;
    };
    if (m_mount) {
        // The fields edit the mount's own offsets, and CalcRelMat then brings its matrix in line
        // with them.
        const Row rows[] = {
            {"Mount Fwd", &m_mount->offset.y}, {"Mount Stbd", &m_mount->offset.x}, {"Mount Depth", &m_mount->offset.z}};
        for (const Row& r : rows) {
            InsText(kLabelW, r.label);
            CECtrl* c = InsCtrl(kFieldW, ECT_EDIT, *r.value);
            c->m_unit = EUnits::LENGTH;
            c->SetCallback(m_mount, &CNode::CalcRelMat);
            CEText* unit = InsText(kUnitW, m_unitText);
            unit->m_style = CEStyle::s_label;
            m_unitLabels.push_back(unit);
            NewLn();
        }
    }
    if (m_xd) {
        const Row rows[] = {{"Sonar Heading", &m_xd->dHead}, {"Sonar Pitch", &m_xd->dPitch}};
        for (const Row& r : rows) {
            InsText(kLabelW, r.label);
            CECtrl* c = InsCtrl(kFieldW, ECT_EDIT, *r.value);
            c->SetRange(-kMaxAngle, kMaxAngle);
            c->SetCallback(static_cast<CNode*>(m_xd), &CNode::CalcRelMat);
            InsText(kUnitW, EUnits::Get(EUnits::ANGLE))->m_style = CEStyle::s_label;
            NewLn();
        }
    }

    ShiftY(5);
    InsText(4 * kXdW + 3 * kXdGap, "Sonar Orientation")->m_style = CEStyle::s_head;
    NewLn();
    int32_t* flags[4] = {&XD1, &XD2, &XD3, &XD4};
    void (CMgrVhSmpl::*actions[4])() = {&CMgrVhSmpl::Xd1, &CMgrVhSmpl::Xd2, &CMgrVhSmpl::Xd3, &CMgrVhSmpl::Xd4};
    // The orientation buttons are taller than a normal row, so the current height is kept and put
    // back once their line is finished.
    const int rowH = ctrlH;
    SetCtrlY(kXdH);
    for (int i = 0; i < 4; ++i) {
        auto* c = static_cast<CECheck*>(InsCtrl(kXdW, ECT_CHECK, *flags[i]));
        c->LoadBitmapW(kXdBitmap[i]);
        c->QuadBmp(1);
        c->m_tip = kXdTips[i];
        c->SetCallback(this, actions[i]);
        if (i < 3)
            ShiftX(kXdGap);
    }
    NewLn();
    SetCtrlY(rowH);

    ShiftY(55 - kXdH);
    InsText(kLabelW, "MRU");
    InsCtrl(kMruW, &m_mruSel, 1);
    m_mruSel.m_tip = "Select the motion sensor to use pitch and roll corrections";
    NewLn();

    if (m_vehicle) {
        InsCtrl(kLabelW, ECT_CHECK, m_vehicle->crp.showModel)->m_text = "Model";
        InsCtrl(kFieldW + kAutoW, ECT_EDIT, m_vehicle->crp.modelFile);
        InsBtn(kBrowseW, "...", 0, this, &CMgrVhSmpl::BrowseCrp);
        NewLn();
    }
    if (m_xd) {
        InsCtrl(kLabelW, ECT_CHECK, m_xd->showModel)->m_text = "Sonar";
        InsCtrl(kFieldW + kAutoW, ECT_EDIT, m_xd->modelFile);
        InsBtn(kBrowseW, "...", 0, this, &CMgrVhSmpl::BrowseXd);
        NewLn();
    }
}

int CMgrVhSmpl::OnCreate()
{
    return COruWnd::OnCreate() == -1 ? -1 : 0;
}

void CMgrVhSmpl::ChooseXd(int index)
{
    int32_t* flags[4] = {&XD1, &XD2, &XD3, &XD4};
    // Makes the four checks act as one choice: pressing the one already on would otherwise leave
    // none set. Index 3, for example, leaves only XD4 at 1, turns the head to -90 degrees and
    // calls SetupXd with 3 % 2 = 1.
    for (int i = 0; i < 4; ++i)
        *flags[i] = i == index ? 1 : 0;
    if (m_xd) {
        m_xd->dRoll = kXdRoll[index];
        m_xd->CalcRelMat();
    }
    UpdateCtrls();
    // Up and down keep the arrays as wired; left and right exchange them.
    SetupXd(index % 2);
}

void CMgrVhSmpl::SetupXd(int swap)
{
    if (!m_xd)
        return;
    ForEachTask([&](CTask& task) {
        // An odd task type starts with the pairs exchanged, and a swap reverses that. An even type
        // with swap 0 gets Rx1 and Tx2; either an odd type or swap 1 gives Rx2 and Tx1; both
        // together give Rx1 and Tx2 again.
        const bool exchanged = (task.TskType & 1) != (swap != 0);
        CNode* rx = m_xd->FindChildContainingStr(exchanged ? "Rx2" : "Rx1");
        CNode* tx = m_xd->FindChildContainingStr(exchanged ? "Tx1" : "Tx2");
        {
            // Node, key and swap flag change under one hold, so another holder of the lock never
            // meets a half-changed slot. The block ends before the task's update calls, which run
            // without this hold.
            std::lock_guard<CMutex> hold(task.m_mainLock);
            CTskPing& slot = task.m_pings[0];
            slot.node[CTskPing::RX1] = rx;
            slot.node[CTskPing::TX1] = tx;
            // The keys make the choice outlive a reload of the slot's nodes.
            slot.key[CTskPing::RX1] = rx ? rx->key : CTskPing::kNoNode;
            slot.key[CTskPing::TX1] = tx ? tx->key : CTskPing::kNoNode;
            task.m_arraySwap = exchanged ? 1 : 0;
        }
        task.UpdateXd();
        task.UpdateScrnCtrls();
    });
    CNdSelCB::UpdateAll(m_vehicle);
}

void CMgrVhSmpl::ApplyId()
{
    // The callers have checked m_xd. The node takes its id first, because the lists and tasks
    // refreshed below are meant to pick up the new one.
    m_xd->SetId(m_sonarId);
    CNdSelCB::UpdateAll(m_vehicle);
    ForEachTask([](CTask& task) { task.UpdateXd(); });
}

void CMgrVhSmpl::UpdateId()
{
    if (m_vehicle && m_xd)
        ApplyId();
}

void CMgrVhSmpl::AutoXd()
{
    int id = 0;
    // Takes the first entry with an id; 0 marks an entry without a sonar. When none has one, the
    // id in the form stays as it was.
    for (const CXdStatus& st : CTask::s_xdStatus)
        if (st.sonarId) {
            id = st.sonarId;
            break;
        }
    if (!id)
        return;
    m_sonarId = id;
    if (m_vehicle && m_xd)
        ApplyId();
    UpdateCtrls();
    // Same code as the mismatch raised in OnPoll, now with state -1 and no text, since the id has
    // just been taken from a sonar that is present.
    Oru::Alarm(TaskAlarm::kSonarIdMismatch, -1, "%s", "");
}

void CMgrVhSmpl::OnPoll(double)
{
    int present = 0;
    bool match = false;
    for (const CXdStatus& st : CTask::s_xdStatus)
        if (st.sonarId) {
            ++present;
            match = match || st.sonarId == m_sonarId;
        }
    // Silent when no sonar is present, and one match among several is enough. Entries 0, 412, 0,
    // 518 with id 7 report 2 sonars and no match; with id 412 they report nothing.
    if (present && !match)
        Oru::Alarm(TaskAlarm::kSonarIdMismatch, 1,
                   "%d sonar(s) found but none match id of %d - Use auto on vehicle tab to select", present, m_sonarId);
}

void CMgrVhSmpl::OnInfoMsg(int id, void*)
{
    if (id == ORUMSG_APP_STARTED || id == ORUMSG_SETTINGS_LOADED) {
        if (!m_vehicle)
            return;
        // For the same vehicle this attaches nothing and only looks up the nodes and the id again.
        // Rebuild must follow, so that the rows edit the nodes just found.
        InitVh(m_vehicle);
        Rebuild();
        m_mruSel.Init(m_vehicle, &m_vehicle->crp.mruNode, ND_MRU, 0);
    } else if (id == ORUMSG_UNITS) {
        m_unitText = EUnits::Get(EUnits::LENGTH);
        // The labels are changed in place, without a rebuild. Those not yet in a window only take
        // the text.
        for (CEText* c : m_unitLabels) {
            c->m_text = m_unitText;
            if (c->GetSafeHwnd())
                c->Invalidate();
        }
    }
}

void CMgrVhSmpl::Rebuild()
{
    ClearCtrls();
    SetupCtrls();
    if (GetSafeHwnd()) {
        CreateCtrls();
        LayoutWnd(1);
    }
}

void CMgrVhSmpl::OnNfyWnd(COruWnd* sender, int id, void* payload)
{
    if (!m_vehicle || sender != m_vehicle || id != ORUNFY_NODE_DELETING)
        return;
    // Only the address is compared; the node about to go is not read through this pointer.
    const auto* doomed = static_cast<const CNode*>(payload);
    auto inDoomed = [doomed](const CNode* n) {
        // Climbs through the parents, so removing any ancestor counts as losing the node. If the
        // transducer hangs below the mount, deleting the mount clears both pointers.
        for (const CNode* p = n; p; p = p->parent)
            if (p == doomed)
                return true;
        return false;
    };
    bool lost = false;
    if (m_mount && inDoomed(m_mount)) {
        m_mount = nullptr;
        lost = true;
    }
    if (m_xd && inDoomed(m_xd)) {
        m_xd = nullptr;
        lost = true;
    }
    // Rebuilt during the notice, because the old rows still edit members of the node being
    // removed.
    if (lost)
        Rebuild();
}

void CMgrVhSmpl::BrowseModel(CNode& node)
{
    std::string path = "*.3ds";
    const size_t slash = node.modelFile.find_last_of('/');
    if (slash != std::string::npos)
        path = node.modelFile.substr(0, slash + 1) + path;
    // The dialog reads path as its starting place and writes the chosen file back into it. On
    // cancel the node keeps its model.
    if (!s_openDialog("Select 3DS to Import", path, {{"3DS Files (*.3ds)", "*.3ds"}}, this))
        return;
    // The model itself is read where nodes are drawn, on its first use under this name.
    node.modelFile = path;
    UpdateCtrls();
}

void CMgrVhSmpl::BrowseCrp()
{
    if (m_vehicle)
        BrowseModel(m_vehicle->crp);
}

void CMgrVhSmpl::BrowseXd()
{
    if (m_xd)
        BrowseModel(*m_xd);
}
