// The position-sensor and sonar configuration page: rows bound to a vehicle's GPS antennas and transducers, rebuilt when its tree changes.
#include "vehicle/VhSnsrCfg.h"

#include "core/base/OruMsg.h"
#include "core/controls/EList.h"
#include "core/controls/EText.h"
#include "platform/gui/App.h"
#include "vehicle/NdSensor.h"
#include "vehicle/NdXd.h"
#include "vehicle/Vehicle.h"

ORU_IMPLEMENT_DYNCREATE(CVhSnsrCfg, COruWnd)

CVhSnsrCfg::CVhSnsrCfg() : m_self(std::make_shared<CVhSnsrCfg*>(this))
{
    s_infoRx.AddTail(this);
}

CVhSnsrCfg::~CVhSnsrCfg()
{
    Unlink();
}

void CVhSnsrCfg::SetOption(const std::string& key, const std::string& value)
{
    COruWnd::SetOption(key, value);
    if (key != "Vehicle")
        return;
    if (CVehicle* v = CVehicle::GetVehicle(value)) {
        vehicle = v;
        v->AttachWnd(this);
    }
}

void CVhSnsrCfg::OnInfoMsg(int id, void*)
{
    if (id == ORUMSG_CLOSING && vehicle)
        vehicle->DetachWnd(this);
}

void CVhSnsrCfg::OnNfyWnd(COruWnd* sender, int id, void* payload)
{
    if (!vehicle || sender != vehicle)
        return;
    // The rows would still list the doomed subtree: let go of it now and rebuild once it is gone.
    if (id == ORUNFY_NODE_DELETING) {
        DropBindings(static_cast<CNode*>(payload));
        return;
    }
    RequestRebuild();
}

void CVhSnsrCfg::RequestRebuild()
{
    // Inside our own control's callback the control must outlive the call: rebuild from the main loop.
    if (!m_inCallback) {
        Rebuild();
        return;
    }
    if (m_pending)
        return;
    m_pending = true;
    std::weak_ptr<CVhSnsrCfg*> self = m_self;
    Gui::PostToMain([self] {
        if (auto p = self.lock()) {
            (*p)->m_pending = false;
            (*p)->Rebuild();
        }
    });
}

void CVhSnsrCfg::Rebuild()
{
    SetupCtrls();
    if (GetSafeHwnd()) {
        CreateCtrls();
        LayoutWnd(1);
        Invalidate();
    }
}

void CVhSnsrCfg::DropBindings(CNode* node)
{
    if (!node)
        return;
    CList_Ptr<CNode> doomed;
    node->EnumerateList(-1, doomed);
    auto inDoomed = [&doomed](CNode* n) { return doomed.Find(n) != nullptr; };
    for (Binding& b : m_bindings) {
        if (!b.node || !inDoomed(b.node))
            continue;
        b.ctrl->InitVal(nullptr);
        b.node = nullptr;
    }
    for (auto& row : m_xdRows)
        if (row->xd && inDoomed(row->xd))
            row->xd = nullptr;
}

void CVhSnsrCfg::XdRow::Changed()
{
    if (!xd)
        return;
    // Surplus arrays leave through the vehicle, whose notifications come back here while the
    // calling control is still running; the new name and rows show after it has returned.
    ++page->m_inCallback;
    const std::string oldName = xd->name;
    CNdXd* node = xd;
    node->SetupChildArrays();
    if (CVehicle* v = page->vehicle) {
        // New arrays and reused ones stand where their rows put them, as for a head hung in by the tree.
        v->crp.CalcRelMat();
        // The head's name carries its id and type: the other pages (the node tree) show the new one, and
        // the tasks bound to its arrays take the new ids and rows.
        if (node->name != oldName)
            v->NotifyWnd(ORUNFY_NODE_RENAMED, node);
    }
    page->RequestRebuild();
    --page->m_inCallback;
}

void CVhSnsrCfg::SetupCtrls()
{
    DestroyCtrls();
    m_bindings.clear();
    m_xdRows.clear();
    if (vehicle) {
        CList_Ptr<CNode> all;
        vehicle->crp.EnumerateList(-1, all);

        CCtrlCat* pos = GetCat("Position Sensors", 1, 0, 0);
        pos->InsText(150, "Sensor");
        pos->InsText(60, "Filter");
        pos->InsText(60, "Latency");
        pos->NewLn();
        for (COruPtr* p = all.GetHeadPos(); p; p = p->next) {
            auto* n = dynamic_cast<CNdPos*>(static_cast<CNode*>(p->data));
            if (!n || n->type != ND_POS)
                continue;
            pos->InsText(150, n->name)->m_style = CEStyle::s_label;
            m_bindings.push_back({pos->InsCtrl(60, ECT_EDIT, n->sensorId), n});
            m_bindings.push_back({pos->InsCtrl(60, ECT_EDIT, n->latency), n});
            pos->NewLn();
        }

        CCtrlCat* sonars = GetCat("Sonars", 1, 0, 0);
        sonars->InsText(150, "Sonar");
        sonars->InsText(60, "ID");
        sonars->InsText(135, "Type");
        sonars->NewLn();
        for (COruPtr* p = all.GetHeadPos(); p; p = p->next) {
            auto* n = dynamic_cast<CNdXd*>(static_cast<CNode*>(p->data));
            if (!n)
                continue;
            sonars->InsText(150, n->name)->m_style = CEStyle::s_label;
            CECtrl* id = sonars->InsCtrl(60, ECT_EDIT, n->sonarId);
            auto* type = static_cast<CECombo*>(sonars->InsCtrl(135, ECT_COMBO, n->xdType));
            for (const CXdType& t : CNdXd::s_types)
                type->AddString(t.name);
            auto row = std::make_unique<XdRow>();
            row->page = this;
            row->xd = n;
            for (CECtrl* c : {id, static_cast<CECtrl*>(type)}) {
                c->SetCallback(row.get(), &XdRow::Changed);
                m_bindings.push_back({c, n});
            }
            m_xdRows.push_back(std::move(row));
            sonars->NewLn();
        }
    }
    if (GetSafeHwnd())
        UpdateCtrls();
}
