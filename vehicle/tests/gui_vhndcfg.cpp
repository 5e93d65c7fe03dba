// Node configuration page on Qt's offscreen platform: creation by class name, the tree's place, the offset and model form, removals from any path, the model file dialog, and the tree after imports and reloads.
#include "NdCfgRig.h"

#include "core/base/OruMsg.h"
#include "core/controls/EEdit.h"
#include "core/settings/ESet.h"
#include "core/tests/FileDialogStub.h"
#include "platform/sys/RuntimeClass.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>

using namespace NdCfgTest;

namespace {

using DialogStub = TestGui::FileDialogStub;

bool Enabled(CVhNdCfg& page, int field)
{
    return page.ctrls[field]->m_flags & ECF_ENABLED;
}

// The page shows the vehicle's selected node at the vehicle's next notification.
void Show(Ship& s, CNode* n)
{
    s.v.SelectNode(n);
    s.v.NotifyWnd(ORUNFY_SELECT, nullptr);
}

} // namespace

TEST(VhNdCfg, CreatedByClassNameFindsItsVehicle)
{
    Ship s;
    struct Case {
        const char* option;
        bool found;
    };
    for (const Case& c : {Case{"Vehicle=Ship", true}, Case{"Vehicle=Nobody", false}}) {
        SCOPED_TRACE(c.option);
        std::unique_ptr<CVhNdCfg> made = VhRig::MakePage<CVhNdCfg>("CVhNdCfg", c.option);
        CVhNdCfg* page = made.get();
        ASSERT_NE(page, nullptr);
        page->SetupCtrls();
        // As wide as the form: the tree stands where it was put.
        TestGui::Show(*page, page->GetCtrlExtents().cx, 360);
        EXPECT_EQ(page->m_name, "Node Configuration");
        EXPECT_EQ(page->GetTopic(), "Node Configuration");
        EXPECT_EQ(page->vehicle, c.found ? &s.v : nullptr);
        EXPECT_EQ(page->tree.vehicle, page->vehicle);
        EXPECT_EQ(s.v.m_attached.Find(page) != nullptr, c.found);
        EXPECT_EQ(page->tree.GetCount(), c.found ? 8 : 0);
        // The form is bound to the page's own values and its offsets are off until a node is shown.
        EXPECT_EQ(page->node, nullptr);
        EXPECT_EQ(page->ctrls[CVhNdCfg::F_FWD]->m_pVal, &page->zero);
        EXPECT_EQ(page->ctrls[CVhNdCfg::F_MODEL]->m_pVal, &page->modelText);
        EXPECT_FALSE(Enabled(*page, CVhNdCfg::F_HEAD));
        EXPECT_EQ(page->ctrls[CVhNdCfg::F_FWD]->GetWindowText(), "0");

        // Child 31000 at (5, 5)-(221, 245), stretching to the right with the page.
        CWnd* tree = page->ChildWindowFromPoint(CPoint(100, 100));
        ASSERT_EQ(tree, &page->tree);
        EXPECT_EQ(tree->GetDlgCtrlID(), CVhNdCfg::kTreeId);
        CRect r;
        tree->GetWindowRect(&r);
        page->ScreenToClient(&r);
        EXPECT_EQ(r, CRect(5, 5, 221, 245));
        CRect pr, before, after;
        page->GetClientRect(&before);
        page->GetWindowRect(&pr);
        page->MoveWindow(pr.left, pr.top, pr.Width() + 100, pr.Height());
        Pump();
        page->GetClientRect(&after);
        ASSERT_GT(after.Width(), before.Width());
        tree->GetWindowRect(&r);
        page->ScreenToClient(&r);
        EXPECT_EQ(r, CRect(5, 5, 221 + after.Width() - before.Width(), 245));
        if (c.found) {
            // Another vehicle named later: its tree replaces the first one's, and the form lets go.
            Ship other("Other");
            Show(s, s.gyro);
            ASSERT_EQ(page->node, s.gyro);
            page->ParseOptions("Vehicle=Other");
            EXPECT_EQ(page->node, nullptr);
            EXPECT_EQ(page->tree.GetCount(), 8);
            EXPECT_EQ(page->tree.NodeOf(page->tree.GetRootItem()), &other.v.crp);
            EXPECT_EQ(s.v.m_attached.Find(page), nullptr);
            page->DestroyWindow();
            made.reset();
            EXPECT_EQ(other.v.m_attached.Find(page), nullptr);
            continue;
        }
        page->DestroyWindow();
        made.reset();
        EXPECT_EQ(s.v.m_attached.Find(page), nullptr);
    }
}

TEST(VhNdCfg, OffsetsAreEditableOnlyForMountedNodesOfAnUnlockedVehicle)
{
    Ship s;
    Page p("Ship");
    struct Case {
        const char* what;
        CNode* node;
        bool lock;
        bool enabled;
    };
    const Case cases[] = {
        {"root", &s.v.crp, false, false},
        {"array", s.xd->GetHead(), false, false},
        {"mount", s.mount, false, true},
        {"gyro", s.gyro, false, true},
        {"gyro, vehicle locked", s.gyro, true, false},
        {"mount, vehicle locked", s.mount, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s.v.locked = c.lock;
        Show(s, nullptr);
        Show(s, c.node);
        EXPECT_EQ(p.page.node, c.node);
        EXPECT_EQ(p.page.ctrls[CVhNdCfg::F_FWD]->m_pVal, &c.node->offset.y);
        EXPECT_EQ(p.page.ctrls[CVhNdCfg::F_STBD]->m_pVal, &c.node->offset.x);
        EXPECT_EQ(p.page.ctrls[CVhNdCfg::F_Z]->m_pVal, &c.node->offset.z);
        EXPECT_EQ(p.page.ctrls[CVhNdCfg::F_ROLL]->m_pVal, &c.node->dRoll);
        EXPECT_EQ(p.page.ctrls[CVhNdCfg::F_SHOW]->m_pVal, &c.node->showModel);
        for (int f = CVhNdCfg::F_FWD; f <= CVhNdCfg::F_ROLL; ++f)
            EXPECT_EQ(Enabled(p.page, f), c.enabled) << f;
        EXPECT_TRUE(Enabled(p.page, CVhNdCfg::F_MODEL));
        EXPECT_TRUE(Enabled(p.page, CVhNdCfg::F_SHOW));
    }
    s.v.locked = 0;
    Show(s, s.mount);
    EXPECT_EQ(p.page.ctrls[CVhNdCfg::F_FWD]->GetWindowText(), "2");
    EXPECT_EQ(p.page.ctrls[CVhNdCfg::F_HEAD]->GetWindowText(), "90");
}

TEST(VhNdCfg, HeadingIsRangeCheckedAndTurnsTheChildrenAtOnce)
{
    TestGui::AlarmTap tap;
    Ship s;
    auto* below = new CNode;
    below->offset.y = 1.0;
    s.gyro->AddChild(below);
    s.v.crp.CalcRelMat();
    Page p("Ship");
    Show(s, s.gyro);
    CECtrl* head = p.page.ctrls[CVhNdCfg::F_HEAD];

    VhRig::TypeInto(head, "200");
    EXPECT_EQ(s.gyro->dHead, 0.0);
    EXPECT_FALSE(tap.alarms.empty());
    EXPECT_NEAR(below->relMat.Org().y, 1.0, 1e-9);

    VhRig::TypeInto(head, "90");
    EXPECT_EQ(s.gyro->dHead, 90.0);
    // Forward of the gyro now points to starboard: its child 1 m ahead lies 1 m to starboard.
    EXPECT_NEAR(below->relMat.Org().x, 1.0, 1e-9);
    EXPECT_NEAR(below->relMat.Org().y, 0.0, 1e-9);

    VhRig::TypeInto(p.page.ctrls[CVhNdCfg::F_STBD], "-0.5");
    EXPECT_EQ(s.gyro->offset.x, -0.5);
    EXPECT_NEAR(below->relMat.Org().x, 0.5, 1e-9);

    // A field left mid-edit is committed into its node before the form moves to another.
    p.page.ctrls[CVhNdCfg::F_Z]->SetWindowText("1.25");
    Show(s, s.mount);
    EXPECT_EQ(s.gyro->offset.z, 1.25);
    EXPECT_NEAR(below->relMat.Org().z, 1.25, 1e-9);
    EXPECT_EQ(s.mount->offset.z, 0.0);
}

TEST(VhNdCfg, DeletingTheShownNodeLeavesTheFormUnbound)
{
    Ship s;
    Page p("Ship");
    Synth::Click(&p.tree(), p.At(s.gyro));
    Show(s, s.gyro);
    ASSERT_EQ(p.page.node, s.gyro);
    p.tree().OnDelete();
    EXPECT_EQ(p.page.node, nullptr);
    EXPECT_EQ(p.page.ctrls[CVhNdCfg::F_FWD]->m_pVal, &p.page.zero);
    EXPECT_EQ(p.page.ctrls[CVhNdCfg::F_SHOW]->m_pVal, &p.page.modelFlag);
    EXPECT_EQ(p.page.ctrls[CVhNdCfg::F_FWD]->m_cbObj, nullptr);
    EXPECT_FALSE(Enabled(p.page, CVhNdCfg::F_FWD));
    EXPECT_EQ(p.tree().GetCount(), 7);
}

TEST(VhNdCfg, RemovalsFromOtherPathsTakeTheirItemsFirst)
{
    Ship s;
    s.xd->SetXdType("240kHz CNF");
    Page p("Ship");
    ASSERT_EQ(p.Children(s.xd).size(), 5u);
    CNode* last = s.xd->GetTail();
    const CPoint where = p.At(last);
    Show(s, last);
    ASSERT_EQ(p.page.node, last);
    // Typing into the shown array's model field, then the surplus arrays go with a type change.
    p.page.ctrls[CVhNdCfg::F_MODEL]->SetWindowText("pending.3ds");
    s.watcher.got.clear();
    s.xd->SetXdType("720kHz Lumaro");
    EXPECT_EQ(s.Ids(), (std::vector<int>{262, 263, 262, 263, 262, 263}));
    EXPECT_EQ(p.Children(s.xd), (std::vector<std::string>{"RX", "TX"}));
    EXPECT_EQ(p.tree().GetCount(), 8);
    EXPECT_EQ(p.page.node, nullptr);
    // Where the items stood is now empty tree: clicks there reach no destroyed node.
    Synth::Click(&p.tree(), where);
    Synth::Click(&p.tree(), where, Synth::Right);
    Pump();
    EXPECT_EQ(CEMenu::s_live, 0);
    EXPECT_EQ(s.v.selNode, nullptr);

    // A reload replaces the whole tree below the root: no item of the old nodes is left.
    CVehicle* v = &s.v;
    while (CNode* child = v->crp.GetHead())
        v->DestroyNode(child);
    EXPECT_EQ(p.tree().GetCount(), 1);
}

TEST(VhNdCfg, BrowseAsksForA3dsFileForTheShownNode)
{
    Ship s;
    Page p("Ship");
    auto old = CVhNdCfg::SetOpenDialog(&DialogStub::Open);
    DialogStub::Reset();
    DialogStub::answer = "/data/models/boat.3ds";
    p.page.Browse(); // no node shown: no dialog
    EXPECT_EQ(DialogStub::calls, 0);

    s.mount->modelFile = "/data/old/hull.3ds";
    Show(s, s.mount);
    p.page.Browse();
    EXPECT_EQ(DialogStub::calls, 1);
    EXPECT_EQ(DialogStub::title, "Select 3DS to Import");
    EXPECT_EQ(DialogStub::initial, "/data/old/*.3ds");
    ASSERT_EQ(DialogStub::filters.size(), 2u);
    EXPECT_EQ(DialogStub::filters[0].description, "3DS Files (*.3ds)");
    EXPECT_EQ(DialogStub::filters[0].patterns, "*.3ds");
    EXPECT_EQ(DialogStub::filters[1].patterns, "*.*");
    EXPECT_EQ(s.mount->modelFile, "/data/models/boat.3ds");
    EXPECT_EQ(p.page.ctrls[CVhNdCfg::F_MODEL]->GetWindowText(), "/data/models/boat.3ds");

    DialogStub::answer.clear(); // cancelled
    p.page.Browse();
    EXPECT_EQ(s.mount->modelFile, "/data/models/boat.3ds");
    CVhNdCfg::SetOpenDialog(old);
}

namespace {

// Whether every item of the tree stands for a node of the vehicle, and every node has an item.
bool TreeMirrorsVehicle(Page& p, CVehicle& v)
{
    CList_Ptr<CNode> all;
    v.crp.EnumerateList(-1, all);
    int nodes = 0;
    for (COruPtr* n = all.GetHeadPos(); n; n = n->next, ++nodes)
        if (!p.Item(static_cast<CNode*>(n->data)))
            return false;
    return p.tree().GetCount() == nodes;
}

std::vector<std::string> FileLines(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string l; std::getline(f, l);) {
        if (!l.empty() && l.back() == '\r')
            l.pop_back();
        lines.push_back(l);
    }
    return lines;
}

} // namespace

TEST(VhNdCfg, ImportsAndSettingsReloadsShowTheWholeNewTree)
{
    const std::string path = std::string(testing::TempDir()) + "ndcfg_" + std::to_string(getpid()) + ".txt";
    struct Case {
        const char* how;
        void (*load)(CVehicle&, const std::string& path);
    };
    const Case cases[] = {
        {"node file import", [](CVehicle& v, const std::string& file) { v.ImportSettings(file); }},
        {"settings reload",
         [](CVehicle& v, const std::string& file) {
             CESet set(0);
             CESetObj* obj = set.AddCol("Vehicles")->AddObj(v.COruWnd::m_name, "No Data");
             for (const std::string& l : FileLines(file))
                 obj->lines.AddTail(new std::string(l));
             CVehicle::LoadSet(set);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        Ship s;
        s.v.ExportSettings(path);
        Page p("Ship");
        ASSERT_EQ(p.tree().GetCount(), 8);
        s.watcher.got.clear();
        c.load(s.v, path);
        // The old nodes leave one by one, then one word for the new ones, carrying the root.
        ASSERT_FALSE(s.watcher.got.empty());
        EXPECT_EQ(s.watcher.got.back(), std::make_pair(ORUNFY_NODE_INSERTED, static_cast<void*>(&s.v.crp)));
        const std::vector<int> ids = s.Ids();
        EXPECT_EQ(std::count(ids.begin(), ids.end(), ORUNFY_NODE_DELETING), 4);
        EXPECT_TRUE(TreeMirrorsVehicle(p, s.v));
        EXPECT_EQ(p.Children(&s.v.crp), (std::vector<std::string>{"GPS", "Gyro", "Joint", "Mount"}));
        CNode* mount = s.v.crp.FindChildWithName("Mount");
        ASSERT_NE(mount, nullptr);
        ASSERT_EQ(p.Children(mount).size(), 1u);
        // The new items lead to live nodes: clicking one selects it, and the form binds to it.
        CNode* xd = mount->GetHead();
        Synth::Click(&p.tree(), p.At(xd));
        Pump();
        EXPECT_EQ(s.v.selNode, xd);
        Show(s, xd);
        EXPECT_EQ(p.page.ctrls[CVhNdCfg::F_FWD]->m_pVal, &xd->offset.y);
    }
    std::remove(path.c_str());
}
