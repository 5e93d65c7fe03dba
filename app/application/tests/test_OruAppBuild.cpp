// The workspace builder: vehicles and their node trees, windows in the manager, tools and output areas,
// pages in the two display areas and the aux2 window, each made by class name.
#include "app/application/OruApp.h"

#include "app/workspace/Wksp.h"
#include "vehicle/NdXd.h"
#include "vehicle/Vehicle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class BuildApp : public COruApp {
public:
    ~BuildApp() override { FreeWorkspace(); }
};

template <class List> std::vector<COruWnd*> WndsOf(const List& list)
{
    std::vector<COruWnd*> out;
    for (COruPtr* pos = list.GetHeadPos(); pos; pos = pos->next)
        out.push_back(list.GetAt(pos));
    return out;
}

} // namespace

TEST(OruAppBuild, NodesGoUnderTheNamedNodeOfTheNamedVehicle)
{
    BuildApp app;
    CVehicle* v = app.AddVehicle("Vessel");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(CVehicle::GetVehicle("Vessel"), v);
    EXPECT_EQ(v->CMdl::m_name, "Vessel");

    CNode* mount = app.AddNodeToVehicle("Vessel", "CRP", "Mount 1", ORU_RUNTIME_CLASS(CNode), "");
    ASSERT_NE(mount, nullptr);
    EXPECT_EQ(mount->parent, &v->crp);
    EXPECT_EQ(mount->vehicle, v);
    EXPECT_EQ(mount->name, "Mount 1");

    // A transducer is named by its type, not by the name given.
    CNode* head = app.AddNodeToVehicle("Vessel", "Mount 1", "720kHz Lumaro", ORU_RUNTIME_CLASS(CNdXd), "Id=3");
    ASSERT_NE(head, nullptr);
    auto* xd = static_cast<CNdXd*>(head);
    EXPECT_EQ(head->parent, mount);
    EXPECT_EQ(std::string(CNdXd::s_types[xd->xdType].name), "720kHz Lumaro");
    EXPECT_NE(head->name, "720kHz Lumaro");
    EXPECT_EQ(head->GetCount(), 2) << "the type's arrays";
    EXPECT_EQ(xd->sonarId, 3) << "the options apply at once";

    // Depth-first: the first node of the name anywhere below the root.
    CNode* deep = app.AddNodeToVehicle("Vessel", "Mount 1", "Pivot", ORU_RUNTIME_CLASS(CNode), "");
    EXPECT_EQ(app.AddNodeToVehicle("Vessel", "Pivot", "Arm", ORU_RUNTIME_CLASS(CNode), "")->parent, deep);

    struct Miss {
        const char* vehicle;
        const char* parent;
        const CRuntimeClass* cls;
    } const misses[] = {
        {"Boat", "CRP", ORU_RUNTIME_CLASS(CNode)},
        {"Vessel", "Nowhere", ORU_RUNTIME_CLASS(CNode)},
        {"Vessel", "CRP", ORU_RUNTIME_CLASS(COruWnd)}, // a class that makes no node
    };
    const int before = v->crp.GetCount();
    for (const Miss& m : misses) {
        EXPECT_EQ(app.AddNodeToVehicle(m.vehicle, m.parent, "X", m.cls, ""), nullptr) << m.vehicle << " " << m.parent;
    }
    EXPECT_EQ(v->crp.GetCount(), before);
}

TEST(OruAppBuild, AreaWindowsShareTabsInCallOrderAndKeepTheirOptionsForLater)
{
    BuildApp app;
    COruWnd* a = app.AddTool("Sonar", "Heads", ORU_RUNTIME_CLASS(COruWnd), "Name=A");
    COruWnd* b = app.AddTool("Sonar", "Heads", ORU_RUNTIME_CLASS(COruWnd), "Name=B");
    COruWnd* c = app.AddTool("Logs", "Files", ORU_RUNTIME_CLASS(COruWnd), "Name=C");
    ASSERT_TRUE(a && b && c);
    // Options wait for the option passes.
    EXPECT_EQ(a->m_options, "Name=A");
    EXPECT_EQ(a->m_name, "Default");

    CWkspMgr& tools = app.Wksp()->m_tools;
    ASSERT_EQ(tools.Groups().GetCount(), 2);
    CMgrGrp* sonar = tools.Groups().GetHead();
    EXPECT_EQ(sonar->m_name, "Sonar");
    EXPECT_EQ(tools.Groups().GetTail()->m_name, "Logs");
    EXPECT_EQ(tools.GetSelGrp(), sonar);
    ASSERT_EQ(sonar->GetCount(), 1);
    EXPECT_EQ(WndsOf<CList_Ptr<COruWnd>>(*sonar->GetHead()), (std::vector<COruWnd*>{a, b}));
    EXPECT_EQ(WndsOf(tools), (std::vector<COruWnd*>{a, b, c}));

    COruWnd* m = app.AddMgr("Setup", "Palette", ORU_RUNTIME_CLASS(COruWnd), "");
    EXPECT_EQ(WndsOf(app.Wksp()->m_mgr), (std::vector<COruWnd*>{m}));
    EXPECT_EQ(app.AddMgr("Setup", "Palette", nullptr, ""), nullptr);
    EXPECT_EQ(app.Wksp()->m_mgr.GetCount(), 1);
}

TEST(OruAppBuild, OutputAuxWindowAndPagesGoWhereTheyBelong)
{
    BuildApp app;
    COruWnd lives; // held elsewhere: the output area must not delete it
    app.AddOutput(&lives);
    COruWnd* owned = app.AddOutput(ORU_RUNTIME_CLASS(COruWnd), "Name=Log");
    CWksp* ws = app.Wksp();
    EXPECT_EQ(WndsOf(ws->m_output), (std::vector<COruWnd*>{&lives, owned}));
    EXPECT_NE(lives.m_show & kWndFlagNotOwned, 0);
    EXPECT_EQ(owned->m_show & kWndFlagNotOwned, 0);
    EXPECT_EQ(owned->m_options, "Name=Log");

    struct PageCase {
        const char* name;
        int flag;
        bool aux;
    } const pages[] = {{"User", 0, false}, {"Config", 4, false}, {"Second", 5, true}, {"Third", 9, true}};
    for (const PageCase& p : pages) {
        CPage* page = app.AddPage(p.name, p.flag);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->Number(), p.flag);
        EXPECT_EQ(page->Display(), p.aux ? &ws->m_auxDsp : &ws->m_dsp) << p.name;
    }
    // The first page of each area is its current one.
    EXPECT_EQ(ws->m_dsp.CurrentPage()->Name(), "User");
    EXPECT_EQ(ws->m_auxDsp.CurrentPage()->Name(), "Second");

    COruWnd* aux = app.AddAux(ORU_RUNTIME_CLASS(COruWnd), "Name=Big");
    EXPECT_EQ(ws->m_aux2Wnd, aux);
    EXPECT_EQ(aux->m_options, "Name=Big");
    app.FreeWorkspace();
    EXPECT_EQ(lives.m_name, "Default"); // still alive after the frame is gone
}
