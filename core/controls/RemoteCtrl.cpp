// The remote-control mapping: sets acting on sliders and controls, groups of sets, and the manager's keys and device lifecycle.
#include "core/controls/RemoteCtrl.h"

#include <cmath>

#include "core/base/Oru.h"
#include "core/base/OruMsg.h"
#include "core/base/ReportCodes.h"
#include "core/controls/EBtn.h"
#include "core/controls/ECheck.h"
#include "core/controls/EList.h"
#include "core/controls/ESlider.h"
#include "core/controls/OruWnd.h"

namespace {

// Turns the keys, pushes and twists of a remote control into actions on sliders and controls. The
// manager owns groups, a group owns sets, and a set acts on its linked slider or else on one
// current control from its list. KeyDown on the manager steps through groups and sets or
// broadcasts a message, while OnPan and OnRot move what the set is linked to. The manager's m_set
// remembers the marked set, so a change of set unmarks it first, moves the index and then selects
// the new one. The device is opened on a worker thread that StopDevice waits for before closing
// it.
void Mark(CECtrl* c, int on)
{
    if (!c)
        return;
    c->m_selected = on;
    if (c->GetSafeHwnd())
        c->Invalidate();
}

// Every control of a window: its root catalogue and its categories.
template <class F> void ForEachCtrl(COruWnd* wnd, F&& fn)
{
    // The root's controls come before the categories', which decides the match when LinkSlider or
    // a search by label finds several.
    for (CECtrl* c : wnd->ctrls)
        fn(c);
    for (CCtrlCat* cat : wnd->m_cats)
        for (CECtrl* c : cat->ctrls)
            fn(c);
}

// Other value types move in whole steps, so UpdateSlider collects their fractions.
bool IsReal(const CESlider* s)
{
    return s->m_type == EVT_FLOAT || s->m_type == EVT_DOUBLE;
}

} // namespace

// ---- CRcSet ----

void CRcSet::Select()
{
    // A linked slider takes precedence over the controls; DeSelect makes the same choice, so it
    // clears the mark set here.
    if (m_slider) {
        Mark(m_slider, 1);
        return;
    }
    if (!m_ctrl && !m_ctrls.empty())
        m_ctrl = m_ctrls.front();
    Mark(m_ctrl, 1);
}

void CRcSet::DeSelect()
{
    Mark(m_slider ? m_slider : m_ctrl, 0);
}

void CRcSet::MoveCtrl(int delta)
{
    if (m_ctrls.empty())
        return;
    const int n = int(m_ctrls.size());
    int i = -1;
    for (int k = 0; k < n; ++k)
        if (m_ctrls[size_t(k)] == m_ctrl)
            i = k;
    if (m_ctrl && i >= 0) {
        Mark(m_ctrl, 0);
        // Adding n keeps the left side from going negative: with three controls, stepping back
        // from 0 gives 2.
        i = (i + delta + n) % n;
    } else {
        // With no current control, or one that is not on the list, a forward step starts at the
        // first and a backward step at the last.
        i = delta > 0 ? 0 : n - 1;
    }
    m_ctrl = m_ctrls[size_t(i)];
    Mark(m_ctrl, 1);
}

void CRcSet::NextCtrl()
{
    MoveCtrl(+1);
}
void CRcSet::PrevCtrl()
{
    MoveCtrl(-1);
}

void CRcSet::LinkCtrl(CECtrl* c)
{
    if (!c)
        return;
    m_ctrls.push_back(c);
    // The first control linked becomes current and is marked at once, before the set is selected.
    if (!m_ctrl) {
        m_ctrl = c;
        Mark(c, 1);
    }
}

void CRcSet::LinkCtrls(COruWnd* wnd, unsigned mask)
{
    if (!wnd)
        return;
    ForEachCtrl(wnd, [&](CECtrl* c) {
        if (unsigned(c->m_ctlType) & mask)
            LinkCtrl(c);
    });
}

void CRcSet::LinkSlider(COruWnd* wnd, void* var)
{
    if (!wnd || !var)
        return;
    CESlider* found = nullptr;
    ForEachCtrl(wnd, [&](CECtrl* c) {
        // A control on the same variable that is not a slider casts to null, and the search goes
        // on.
        if (!found && c->m_pVal == var)
            found = dynamic_cast<CESlider*>(c);
    });
    // When nothing matches, an earlier link stays in place.
    if (found)
        m_slider = found;
}

void CRcSet::UpdateSlider(double amount)
{
    CESlider* s = m_slider;
    if (!s)
        return;
    // A track of 10000 pixels: fine steps whatever the slider's size on screen.
    const CRect track(0, 0, 10000, 10);
    const double value = s->GetVal();
    const int p = s->GetSliderX(value + m_rest, track);
    // A positive amount moves towards the track's start: 0.1 gives 666 of its 10000 pixels.
    // Amounts below 0.00015 come to less than one pixel and move nothing.
    const double v = s->GetValueX(p - int(std::trunc(amount * 2 * 3333.333333333333)), track);
    if (IsReal(s)) {
        s->SetVal(v);
    } else {
        m_rest = v - value;
        // Whole-number values change only once the collected movement exceeds 1. At value 5 with a
        // remainder of 1.3, the slider goes to 6 and 0.3 is carried into the next call.
        if (std::fabs(m_rest) > 1) {
            const double whole = std::trunc(m_rest);
            s->SetVal(value + whole);
            m_rest -= whole;
        }
    }
    if (s->GetSafeHwnd())
        s->Invalidate();
    // A slider that executes on release is left to OnRot, which runs it once when the rotation
    // ends.
    if (!s->m_execOnRelease)
        s->Execute();
}

void CRcSet::UpdateCtrl(double amount)
{
    // For controls m_rest serves as a latch: only the first nonzero amount steps, and OnRot sets
    // it back to 0 when the twist returns to the dead zone. One twist thus moves one control,
    // however long it is held.
    if (m_rest == 0.0 && amount != 0.0) {
        if (amount > 0)
            PrevCtrl();
        else
            NextCtrl();
        if (m_grp && m_grp->m_mgr)
            m_grp->m_mgr->Execute();
    }
    m_rest = amount;
}

void CRcSet::OnKeyDown(int key)
{
    if (m_ctrl && key == m_pressKey) {
        if (m_ctrl->GetSafeHwnd())
            m_ctrl->Invalidate();
        // The casts rely on m_ctlType naming the control's real class.
        switch (m_ctrl->m_ctlType) {
        case ECT_CHECK: static_cast<CECheck*>(m_ctrl)->Toggle(); break;
        case ECT_BTN: static_cast<CEBtn*>(m_ctrl)->Press(); break;
        case ECT_RADIO: static_cast<CERadio*>(m_ctrl)->Next(); break;
        default: m_ctrl->Execute(); break;
        }
    }
    // The callback gets each key passed in, including the press key, after the control has acted
    // on it.
    if (m_keyObj && m_keyCb)
        (m_keyObj->*m_keyCb)(key);
}

void CRcSet::OnPan(double x, double y, double z, double)
{
    if (y < -65) {
        if (!m_pushLatched) {
            Oru::Status(OruStatus::kRcPress, 2, "Rc: Pseudo press event");
            // The push arrives as key 0, so it operates the control only when m_pressKey is 0. The
            // latch allows one press until y is back at -65 or above.
            OnKeyDown(0);
            m_pushLatched = 1;
        }
    } else {
        m_pushLatched = 0;
    }
    auto* grid = m_ctrl && m_ctrl->m_ctlType == ECT_GRID ? dynamic_cast<CEGrid*>(m_ctrl) : nullptr;
    if (!grid)
        return;
    // A tilt steps the grid once: x at 60 moves to the next I, and both x and z must drop below 50
    // before another step. Both directions may step in the same event.
    if (!m_stepLatched) {
        if (std::fabs(x) > 50) {
            x < 0 ? grid->PrevI() : grid->NextI();
            m_stepLatched = 1;
        }
        if (std::fabs(z) > 50) {
            z < 0 ? grid->PrevJ() : grid->NextJ();
            m_stepLatched = 1;
        }
    } else if (std::fabs(x) < 50 && std::fabs(z) < 50) {
        m_stepLatched = 0;
    }
}

void CRcSet::OnRot(double x, double y, double z, double scale)
{
    const double k = std::max(scale, 0.005);
    bool moving = false;
    if (std::fabs(z) > 0.5) {
        // Taking off the 0.5 dead zone makes the movement start from zero instead of jumping. With
        // scale 0.01, z at 1.5 gives 0.001, while the same twist in y gives 0.005, five times
        // coarser.
        if (m_slider)
            UpdateSlider(k * (z > 0 ? z - 0.5 : z + 0.5) * 0.1);
        moving = true;
    }
    if (std::fabs(y) > 0.5) {
        const double h = k * (y > 0 ? y - 0.5 : y + 0.5) * 0.5;
        if (m_slider)
            UpdateSlider(h);
        else if (m_ctrl)
            UpdateCtrl(h);
        moving = true;
    } else if (m_ctrl) {
        // Back in the dead zone, so UpdateCtrl may step again on the next twist.
        m_rest = 0.0;
    }
    if (m_ctrl && m_ctrl->m_ctlType == ECT_RADIO) {
        auto* radio = static_cast<CERadio*>(m_ctrl);
        // Radio buttons share the step latch with OnPan's grid; a control is only one of the two.
        if (m_stepLatched) {
            if (std::fabs(x) < 0.5)
                m_stepLatched = 0;
        } else if (std::fabs(x) > 0.5) {
            x < 0 ? radio->Prev() : radio->Next();
            m_stepLatched = 1;
        }
    }
    if (moving) {
        m_rotating = 1;
    } else if (m_rotating) {
        m_rotating = 0;
        // UpdateSlider held back the callback during the twist, so it runs here once, with the
        // final value.
        if (m_slider && m_slider->m_execOnRelease)
            m_slider->Execute();
    }
}

// ---- CRcGrp ----

CRcSet* CRcGrp::AddSet(const std::string& name)
{
    // Sets are held by pointer, so the one returned stays valid as the vector grows. The group
    // owns it.
    m_sets.push_back(std::make_unique<CRcSet>(name));
    CRcSet* s = m_sets.back().get();
    s->m_grp = this;
    if (m_cur < 0)
        m_cur = 0;
    return s;
}

CRcSet* CRcGrp::AddSliderSet(const std::string& name, CESlider* sl)
{
    CRcSet* s = AddSet(name);
    s->LinkSlider(sl);
    return s;
}

CRcSet* CRcGrp::AddCtrlsSet(const std::string& name, COruWnd* wnd)
{
    CRcSet* s = AddSet(name);
    // Only buttons and check boxes are taken from the window; other control types are left out.
    s->LinkCtrls(wnd, ECT_BTN | ECT_CHECK);
    return s;
}

CRcSet* CRcGrp::AddCtrlSet(const std::string& name, CECtrl* c)
{
    CRcSet* s = AddSet(name);
    s->LinkCtrl(c);
    return s;
}

CRcSet* CRcGrp::AddCtrlSet(const std::string& name, COruWnd* wnd, const std::string& label)
{
    if (!wnd)
        return nullptr;
    CECtrl* found = nullptr;
    ForEachCtrl(wnd, [&](CECtrl* c) {
        if (!found && c->m_text == label)
            found = c;
    });
    // Without a match no set is created, so callers must expect null.
    return found ? AddCtrlSet(name, found) : nullptr;
}

void CRcGrp::Step(int delta)
{
    const int n = Count();
    if (n == 0)
        return;
    // Wraps at both ends: with three sets, 2 steps forward to 0 and 0 steps back to 2.
    m_cur = ((m_cur < 0 ? 0 : m_cur) + delta + n) % n;
}

void CRcGrp::IncSet()
{
    Step(+1);
    COruWnd::InfoMsg(ORUMSG_RC_SET, nullptr);
}

void CRcGrp::DecSet()
{
    Step(-1);
}

void CRcGrp::Execute()
{
    if (m_cbObj && m_cb)
        (m_cbObj->*m_cb)();
}

// ---- CRcMgr ----

CRcMgr::~CRcMgr()
{
    // Destroying a std::thread that is still joinable ends the program, so the worker is joined
    // here if StopDevice has not done so.
    if (m_worker.joinable())
        m_worker.join();
}

CRcGrp* CRcMgr::AddGrp(const std::string& name)
{
    m_grps.push_back(std::make_unique<CRcGrp>(name));
    CRcGrp* g = m_grps.back().get();
    g->m_mgr = this;
    // The first group becomes current, but its set is not selected here; StepSets, StepGrp and
    // SetGroup do that.
    if (m_cur < 0) {
        m_cur = 0;
    }
    return g;
}

CRcSet* CRcMgr::GetSet() const
{
    const CRcGrp* g = GetGrp();
    return g ? g->GetSet() : nullptr;
}

std::string CRcMgr::GrpName() const
{
    const CRcGrp* g = GetGrp();
    return g ? g->m_name : "Undefined";
}

std::string CRcMgr::SetName() const
{
    const CRcSet* s = GetSet();
    return s ? s->m_name : "Undefined";
}

void CRcMgr::Execute()
{
    if (m_cbObj && m_cb)
        (m_cbObj->*m_cb)();
}

void CRcMgr::Unmark()
{
    // Uses the remembered set, not GetSet(), which gives a different one as soon as an index has
    // moved.
    if (m_set)
        m_set->DeSelect();
}

void CRcMgr::StepSets(int delta)
{
    Unmark();
    // All groups step together, not just the current one, so changing group later lands on a set
    // moved by the same number of steps.
    for (auto& g : m_grps) {
        g->Step(delta);
        // Sent once per group when stepping forward, before m_set is updated. With three groups,
        // receivers get four messages going forward and one going back.
        if (delta > 0)
            COruWnd::InfoMsg(ORUMSG_RC_SET, nullptr);
    }
    m_set = GetSet();
    if (m_set)
        m_set->Select();
    COruWnd::InfoMsg(ORUMSG_RC_SET, nullptr);
}

void CRcMgr::StepGrp(int delta)
{
    const int n = int(m_grps.size());
    if (n == 0)
        return;
    Unmark();
    m_cur = (m_cur + delta + n) % n;
    m_set = GetSet();
    if (m_set)
        m_set->Select();
    // The group's callback runs last, when its current set is already selected.
    GetGrp()->Execute();
}

void CRcMgr::SetGroup(const std::string& name, int notify)
{
    for (size_t i = 0; i < m_grps.size(); ++i) {
        if (m_grps[i]->m_name != name)
            continue;
        Unmark();
        m_cur = int(i);
        m_set = GetSet();
        if (m_set)
            m_set->Select();
        if (notify)
            m_grps[i]->Execute();
        // The manager's callback runs for a match even when notify is 0, which holds back only the
        // group's own. An unknown name changes nothing.
        Execute();
    }
}

void CRcMgr::KeyDown(int key)
{
    switch (key) {
    case 1: COruWnd::InfoMsg(ORUMSG_RC_KEY1, nullptr); break;
    case 2: COruWnd::InfoMsg(ORUMSG_LOG_REQUEST, COruWnd::IntPayload(0)); break;
    case 3: DecSet(); break;
    case 4: DecGrp(); break;
    case 5: IncGrp(); break;
    case 6: IncSet(); break;
    case 7: COruWnd::InfoMsg(ORUMSG_RC_KEY7, nullptr); break;
    case 8: COruWnd::InfoMsg(ORUMSG_RC_KEY8, nullptr); break;
    case 9: COruWnd::InfoMsg(ORUMSG_RC_KEY9, nullptr); break;
    case 10: COruWnd::InfoMsg(ORUMSG_VOL_EXPORT, nullptr); break;
    // 11, print screen: the key reserves the next image number and makes the image folder ready;
    // the picture itself is written by whoever captures the screen, never from here.
    case 11: {
        const std::string name = Oru::Format("%sPrntScrn_%04d.jpg", Oru::imgDir.c_str(), Oru::imgInd);
        // The number is used up whether or not the folder can be made.
        ++Oru::imgInd;
        Oru::CreateDirPath(name);
        break;
    }
    case 12: COruWnd::InfoMsg(ORUMSG_VOL_TOGGLE, nullptr); break;
    case 13:
    case 14:
    // Keys 13, 14 and 15 send the views 0, 1 and 2.
    case 15: COruWnd::InfoMsg(ORUMSG_VOL_VIEW, COruWnd::IntPayload(key - 13)); break;
    default: break;
    }
}

void CRcMgr::StartDevice()
{
    // A finished worker stays joinable until it is joined, so a second start does nothing until
    // StopDevice has run.
    if (m_worker.joinable())
        return;
    m_worker = std::thread([this] {
        DevOpen();
        Oru::Status(OruStatus::kRcInit, 2, "Rc Init Finished");
        // Set last, so that StopDevice's wait covers the whole opening.
        m_initDone.Set();
    });
}

void CRcMgr::StopDevice()
{
    // If no start came before, or the device was already stopped, DevClose is not called.
    if (!m_worker.joinable())
        return;
    // An open that takes long is reported, but still waited for: the worker uses the device
    // class's members, which go right after this call in its destructor.
    if (!m_initDone.Wait(10000))
        Oru::Status(OruStatus::kRcInit, 1, "Rc device still opening, waiting for it");
    // Joining before the close keeps DevClose from overlapping a DevOpen still at work.
    m_worker.join();
    DevClose();
}
