// The workspace builder of COruApp: vehicles, nodes, area windows, pages and the aux2 window made by class.
#include "app/application/OruApp.h"

#include "app/workspace/Wksp.h"
#include "core/base/Oru.h"
#include "vehicle/NdXd.h"
#include "vehicle/Vehicle.h"

namespace {

// The window a class makes, or null (and nothing left behind) for a class that makes no window.
COruWnd* MakeWnd(const CRuntimeClass* cls, const std::string& options)
{
    // A null class, or one whose object is not a COruWnd, ends in the same branch: the cast gives
    // null and deleting a null pointer does nothing.
    CObject* o = cls ? cls->CreateObject() : nullptr;
    auto* w = dynamic_cast<COruWnd*>(o);
    if (!w) {
        delete o;
        return nullptr;
    }
    // The options are only stored here; ParseOptions applies them later, when windows they name
    // can already exist.
    w->m_options = options;
    return w;
}

} // namespace

void COruApp::CWkspDelete::operator()(CWksp* w) const
{
    delete w;
}

CWksp* COruApp::Wksp()
{
    // The callback reads Oru::setFile when it runs, not now, so a save goes to the file in use at
    // that moment, with a dated backup.
    if (!m_wksp)
        m_wksp.reset(new CWksp([this] { Save(Oru::setFile, 1); }));
    return m_wksp.get();
}

void COruApp::LoadWkspSet(CESet& set)
{
    // Tests m_wksp instead of calling Wksp(), which would create a frame just to load settings
    // into it.
    if (m_wksp)
        m_wksp->LoadSet(set);
}

void COruApp::SaveWkspSet(CESet& set)
{
    if (m_wksp)
        m_wksp->SaveSet(set);
}

void COruApp::FreeWorkspace()
{
    // Windows first: some hold their vehicle.
    m_wksp.reset();
    for (CVehicle* v : m_vehicles)
        delete v;
    // Drops the deleted pointers, so a second call finds nothing to delete.
    m_vehicles.clear();
}

CVehicle* COruApp::AddVehicle(const std::string& name)
{
    auto* v = new CVehicle;
    // CVehicle inherits an m_name from both COruWnd and CMdl; each must be set by its qualified
    // name.
    v->COruWnd::m_name = name;
    v->CMdl::m_name = name;
    m_vehicles.push_back(v);
    return v;
}

CNode* COruApp::AddNodeToVehicle(const std::string& vehicle, const std::string& parent, const std::string& node,
                                 const CRuntimeClass* cls, const std::string& options)
{
    CVehicle* v = CVehicle::GetVehicle(vehicle);
    if (!v)
        return nullptr;
    CNode* root = &v->crp;
    // The vehicle's root counts as a parent too. The parent is settled before the node is made, so
    // a failed lookup leaves no object to delete.
    CNode* under = root->name == parent ? root : root->FindChildWithName(parent);
    if (!under)
        return nullptr;
    CObject* o = cls ? cls->CreateObject() : nullptr;
    auto* n = dynamic_cast<CNode*>(o);
    if (!n) {
        delete o;
        return nullptr;
    }
    under->AddChild(n);
    // A transducer is named by its type, which also builds its arrays; it keeps its default name.
    if (n->type == ND_XD)
        static_cast<CNdXd*>(n)->SetXdType(node);
    else
        n->name = node;
    // Runs from the root once the node is attached and named; its own options follow.
    root->CalcRelMat();
    n->ParseOptions(options);
    return n;
}

COruWnd* COruApp::AddTool(const std::string& group, const std::string& tab, const CRuntimeClass* cls,
                          const std::string& options)
{
    return Wksp()->m_tools.AddWnd(group, tab, MakeWnd(cls, options));
}

COruWnd* COruApp::AddMgr(const std::string& group, const std::string& tab, const CRuntimeClass* cls,
                         const std::string& options)
{
    return Wksp()->m_mgr.AddWnd(group, tab, MakeWnd(cls, options));
}

void COruApp::AddOutput(COruWnd* wnd)
{
    // The 1 marks a window owned elsewhere; the overload below passes 0 for one made here.
    Wksp()->m_output.AddWnd(wnd, 1);
}

COruWnd* COruApp::AddOutput(const CRuntimeClass* cls, const std::string& options)
{
    COruWnd* w = MakeWnd(cls, options);
    Wksp()->m_output.AddWnd(w, 0);
    return w;
}

CPage* COruApp::AddPage(const std::string& name, int flag)
{
    CWksp* ws = Wksp();
    // Flag 4 puts the page in m_dsp, flag 5 in m_auxDsp; the flag itself is passed on unchanged.
    return (flag >= kPageAux ? ws->m_auxDsp : ws->m_dsp).AddPage(name, flag);
}

COruWnd* COruApp::AddAux(const CRuntimeClass* cls, const std::string& options)
{
    COruWnd* w = MakeWnd(cls, options);
    // A class that makes no window leaves the present aux2 window alone.
    if (w)
        Wksp()->SetAux2Wnd(w);
    return w;
}
