// CGeoSel: the geodesy window that chooses the spheroids, projections and datum shift of Geo and loads its database.
#include "data/GeoSel.h"

#include "core/base/Oru.h"
#include "core/controls/EList.h"
#include "core/settings/ESet.h"
#include "data/Geo.h"

ORU_IMPLEMENT_DYNCREATE(CGeoSel, COruWnd)

CGeoSel::OpenDialog CGeoSel::s_openDialog = &Gui::OpenFileDialog;

namespace {

constexpr const char* kSelectHere = "<Select Here>";

template <class T> CELEnt* Fill(CEList& list, const CList_Mgd<T>& records, void* cur)
{
    list.m_ents.emplace_back(kSelectHere, static_cast<void*>(nullptr));
    for (COruPtr* pos = records.GetHeadPos(); pos;) {
        T* r = records.GetNext(pos);
        list.m_ents.emplace_back(r->Name, static_cast<void*>(r));
    }
    // Only record entries can match: the placeholder's null pointer is no current value.
    if (!cur)
        return nullptr;
    for (size_t i = 1; i < list.m_ents.size(); ++i)
        if (list.m_ents[i].m_ptr == cur)
            return &list.m_ents[i];
    return nullptr;
}

// The combo boxes hold an untyped pointer; the selection pointers are typed ones of the same size.
template <class T> void*& AsVoid(T*& p)
{
    static_assert(sizeof(T*) == sizeof(void*));
    return reinterpret_cast<void*&>(p);
}

} // namespace

CGeoSel::CGeoSel() : m_dbPath(Oru::projDir + "GeoDB.csv") {}

CGeoSel::~CGeoSel() = default;

CGeoSel::OpenDialog CGeoSel::SetOpenDialog(OpenDialog dlg)
{
    OpenDialog old = s_openDialog;
    s_openDialog = dlg ? dlg : &Gui::OpenFileDialog;
    return old;
}

void CGeoSel::SetupCtrls()
{
    struct Row {
        const char* label;
        void*& sel;
        CELEnt* (CGeoSel::*fill)(CEList&, void*);
    };
    const Row rows[] = {
        {"Spheroid 1", AsVoid(Geo::pSphdP), &CGeoSel::FillSphdCb},
        {"Projection 1", AsVoid(Geo::pProjP), &CGeoSel::FillProjCb},
        {"Datum Shift", AsVoid(Geo::pShift), &CGeoSel::FillShiftCb},
        {"Spheroid 2", AsVoid(Geo::pSphdS), &CGeoSel::FillSphdCb},
        {"Projection 2", AsVoid(Geo::pProjS), &CGeoSel::FillProjCb},
    };
    for (const Row& r : rows) {
        InsText(80, r.label);
        auto* combo = static_cast<CECombo*>(InsCtrl(150, ECT_COMBO, r.sel));
        if (combo)
            combo->SetListCallback(this, r.fill);
        NewLn();
    }
    InsBtn(80, "Load Database", 0, this, &CGeoSel::SelectDB);
    InsCtrl(150, ECT_LABEL, m_dbPath);
    NewLn();
}

void CGeoSel::Settings(CESetObj& obj)
{
    COruWnd::Settings(obj);
    Geo::Settings(obj);
    obj.Item("GDBName", m_dbPath);
    Geo::SelectionSettings(obj);
    if (obj.IsLoading()) {
        RefillLists();
        UpdateCtrls();
    }
}

void CGeoSel::SelectDB()
{
    const size_t slash = m_dbPath.find_last_of('/');
    std::string path = (slash == std::string::npos ? std::string() : m_dbPath.substr(0, slash + 1)) + "*.csv";
    s_inhibitFocus = 1;
    const bool ok = s_openDialog("Select Geodetic Database to Load", path,
                                 {{"CSV Files (*.csv)", "*.csv"}, {"All Files", "*.*"}}, this);
    s_inhibitFocus = 0;
    if (!ok)
        return;
    m_dbPath = path;
    Geo::ClearDb();
    Geo::ReadDb(m_dbPath);
    RefillLists();
    UpdateCtrls();
}

void CGeoSel::RefillLists()
{
    // A combo refills its list only when opened or nearly empty, so after the database changed it
    // would still show the old records' names, and an old record's address may now be a new record's.
    for (CECtrl* c : ctrls)
        if (auto* combo = dynamic_cast<CECombo*>(c); combo && combo->m_lcObj)
            combo->SetListCallback(combo->m_lcObj, combo->m_lcCb);
}

CELEnt* CGeoSel::FillSphdCb(CEList& list, void* cur)
{
    return Fill(list, Geo::sphds, cur);
}

CELEnt* CGeoSel::FillProjCb(CEList& list, void* cur)
{
    return Fill(list, Geo::projs, cur);
}

CELEnt* CGeoSel::FillShiftCb(CEList& list, void* cur)
{
    return Fill(list, Geo::shfts, cur);
}
