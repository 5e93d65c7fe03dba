// Position-sensor and sonar page on Qt's offscreen platform: rows per node, rebuilt by the vehicle's notifications, type changes from its own combo (arrays placed, also seen by the node page), and doomed nodes let go of.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "VhPageRig.h"
#include "core/base/OruMsg.h"
#include "core/controls/ECheck.h"
#include "vehicle/NdSensor.h"
#include "vehicle/NdXd.h"
#include "vehicle/Vehicle.h"
#include "vehicle/VhNdCfg.h"
#include "vehicle/VhSnsrCfg.h"

using TestGui::Pump;
using VhRig::Add;

namespace {

// Two antennas and a five-array head.
struct Ship {
    CVehicle v;
    CNdPos* bow;
    CNdPos* stern;
    CNdXd* head;
    Ship()
    {
        v.COruWnd::m_name = "Ship";
        bow = Add<CNdPos>(v.crp, "Bow GPS");
        bow->sensorId = 3;
        stern = Add<CNdPos>(v.crp, "Stern GPS");
        head = Add<CNdXd>(v.crp, "Head");
        head->SetXdType("240kHz CNF");
    }
};

// The label texts of a category's rows, header row excluded.
std::vector<std::string> Rows(CVhSnsrCfg& page, const char* cat)
{
    std::vector<std::string> rows;
    for (CCtrlCat* c : page.m_cats) {
        if (c->name != cat)
            continue;
        for (size_t i = 3; i < c->ctrls.size(); i += 3)
            rows.push_back(c->ctrls[i]->GetText());
    }
    return rows;
}

// The control in column col of the row labelled label.
CECtrl* Cell(CVhSnsrCfg& page, const char* cat, const std::string& label, int col)
{
    for (CCtrlCat* c : page.m_cats)
        if (c->name == cat)
            for (size_t i = 3; i + 2 < c->ctrls.size(); i += 3)
                if (c->ctrls[i]->GetText() == label)
                    return c->ctrls[i + size_t(col)];
    return nullptr;
}

std::unique_ptr<CVhSnsrCfg> OpenPage(const std::string& vehicle)
{
    auto page = VhRig::Open<CVhSnsrCfg>("CVhSnsrCfg", vehicle, 420, 400);
    if (!page)
        return nullptr;
    // Categories start closed: the operator opens them by their header boxes.
    for (CCtrlCat* c : page->m_cats) {
        if (c->hdrCheck)
            Gui::Synth::Click(c->hdrCheck, CPoint(3, 3));
        Pump();
    }
    return page;
}

} // namespace

TEST(VhSnsrCfg, RowsPerAntennaAndHeadBoundToTheNodes)
{
    Ship ship;
    auto page = OpenPage("Ship");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Rows(*page, "Position Sensors"), (std::vector<std::string>{"Bow GPS", "Stern GPS"}));
    EXPECT_EQ(Rows(*page, "Sonars"), (std::vector<std::string>{"XD:25 [240kHz CNF]"}));
    EXPECT_EQ(Cell(*page, "Position Sensors", "Bow GPS", 1)->GetWindowText(), "3");

    VhRig::TypeInto(Cell(*page, "Position Sensors", "Stern GPS", 1), "7");
    VhRig::TypeInto(Cell(*page, "Position Sensors", "Stern GPS", 2), "0.25");
    EXPECT_EQ(ship.stern->sensorId, 7);
    EXPECT_EQ(ship.stern->latency, 0.25);

    // The application's close detaches the page.
    COruWnd::InfoMsg(ORUMSG_CLOSING, nullptr);
    EXPECT_EQ(ship.v.m_attached.Find(page.get()), nullptr);
}

TEST(VhSnsrCfg, InsertRenameAndDeleteRebuildTheRowsAtOnce)
{
    Ship ship;
    auto page = OpenPage("Ship");
    ASSERT_NE(page, nullptr);

    auto* mast = Add<CNdPos>(ship.v.crp, "Mast GPS");
    ship.v.NotifyWnd(ORUNFY_NODE_INSERTED, mast);
    EXPECT_EQ(Rows(*page, "Position Sensors"), (std::vector<std::string>{"Bow GPS", "Stern GPS", "Mast GPS"}));
    ASSERT_NE(Cell(*page, "Position Sensors", "Mast GPS", 1), nullptr);
    EXPECT_TRUE(Cell(*page, "Position Sensors", "Mast GPS", 1)->GetSafeHwnd());

    mast->name = "Top GPS";
    ship.v.NotifyWnd(ORUNFY_NODE_RENAMED, mast);
    EXPECT_EQ(Rows(*page, "Position Sensors"), (std::vector<std::string>{"Bow GPS", "Stern GPS", "Top GPS"}));

    ship.v.DestroyNode(ship.bow);
    EXPECT_EQ(Rows(*page, "Position Sensors"), (std::vector<std::string>{"Stern GPS", "Top GPS"}));
    ship.v.DestroyNode(ship.head);
    EXPECT_TRUE(Rows(*page, "Sonars").empty());
}

TEST(VhSnsrCfg, ControlsOfADoomedNodeNoLongerWriteIntoIt)
{
    Ship ship;
    auto page = OpenPage("Ship");
    ASSERT_NE(page, nullptr);
    CECtrl* id = Cell(*page, "Position Sensors", "Bow GPS", 1);
    ASSERT_NE(id, nullptr);
    // Told the antenna is about to go, the page lets go of it before anything else happens.
    ship.v.NotifyWnd(ORUNFY_NODE_DELETING, ship.bow);
    VhRig::TypeInto(id, "9");
    EXPECT_EQ(ship.bow->sensorId, 3);
    // The stern antenna's row still edits its node.
    VhRig::TypeInto(Cell(*page, "Position Sensors", "Stern GPS", 1), "5");
    EXPECT_EQ(ship.stern->sensorId, 5);
}

TEST(VhSnsrCfg, ChoosingATypeInItsComboRebuildsArraysAndRowsAfterTheCall)
{
    Ship ship;
    auto page = OpenPage("Ship");
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(ship.head->GetCount(), 5);
    auto* type = dynamic_cast<CECombo*>(Cell(*page, "Sonars", "XD:25 [240kHz CNF]", 2));
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(VhRig::Texts(type).at(10), "720kHz Lumaro");

    // The three surplus arrays leave through the vehicle while this combo's callback runs: the
    // combo must outlive the call (ASan sees it if not), and the rows follow from the main loop.
    VhRig::Pick(type, 10);
    EXPECT_EQ(ship.head->xdType, 10);
    ASSERT_EQ(ship.head->GetCount(), 2);
    EXPECT_EQ(ship.head->GetHead()->name, "RX");
    Pump();
    EXPECT_FALSE(page->RebuildPending());
    EXPECT_EQ(Rows(*page, "Sonars"), (std::vector<std::string>{"XD:25 [720kHz Lumaro]"}));

    // The id edit builds the arrays too, with the new id.
    VhRig::TypeInto(Cell(*page, "Sonars", "XD:25 [720kHz Lumaro]", 1), "4");
    Pump();
    EXPECT_EQ(ship.head->sonarId, 4);
    EXPECT_EQ(static_cast<CNdArr*>(ship.head->GetHead())->sonarId, 4);
    EXPECT_EQ(Rows(*page, "Sonars"), (std::vector<std::string>{"XD:4 [720kHz Lumaro]"}));
}

TEST(VhSnsrCfg, ATypeChangeHereTakesTheSurplusArraysOffTheNodePage)
{
    Ship ship;
    auto nodes = VhRig::Open<CVhNdCfg>("CVhNdCfg", "Ship", 460, 520);
    ASSERT_NE(nodes, nullptr);
    auto page = OpenPage("Ship");
    ASSERT_NE(page, nullptr);
    CNdTreeCtrl& tree = nodes->tree;

    // Where the five arrays of the head stand in the tree.
    std::vector<HTREEITEM> items;
    std::vector<CRect> rects;
    for (COruPtr* p = ship.head->GetHeadPos(); p; p = p->next) {
        HTREEITEM h = tree.FindItemByData(uintptr_t(p->data));
        ASSERT_NE(h, nullptr);
        CRect r;
        ASSERT_TRUE(tree.GetItemRect(h, &r, true));
        items.push_back(h);
        rects.push_back(r);
    }
    ASSERT_EQ(items.size(), 5u);
    const int before = tree.GetCount();

    auto* type = dynamic_cast<CECombo*>(Cell(*page, "Sonars", "XD:25 [240kHz CNF]", 2));
    ASSERT_NE(type, nullptr);
    VhRig::Pick(type, 10);
    Pump();
    EXPECT_EQ(tree.GetCount(), before - 3);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(tree.IsItem(items[i]), i < 2) << i;
    EXPECT_EQ(tree.GetItemText(items[0]), "RX");
    EXPECT_EQ(tree.GetItemText(items[1]), "TX");

    EXPECT_EQ(tree.GetItemText(tree.FindItemByData(uintptr_t(ship.head))), "XD:25 [720kHz Lumaro]");

    // A change that removes no array still renames the head on the node page.
    type = dynamic_cast<CECombo*>(Cell(*page, "Sonars", "XD:25 [720kHz Lumaro]", 2));
    ASSERT_NE(type, nullptr);
    VhRig::Pick(type, 11);
    Pump();
    EXPECT_EQ(tree.GetItemText(tree.FindItemByData(uintptr_t(ship.head))), "XD:25 [620kHz Lumaro]");
    EXPECT_EQ(tree.GetCount(), before - 3);

    // Clicking where the removed arrays stood reaches no freed node (ASan watches).
    for (size_t i = 2; i < 5; ++i) {
        const CPoint at = rects[i].CenterPoint();
        Gui::Synth::Click(&tree, at);
        Pump();
        if (HTREEITEM h = tree.GetSelectedItem()) {
            EXPECT_TRUE(tree.IsItem(h));
        }
    }
}

TEST(VhSnsrCfg, ATypeChangePlacesEveryArrayAsTheTreeDoesAndAnnouncesTheHead)
{
    // Records what the vehicle tells its attached windows (the tasks among them).
    struct Watcher : COruWnd {
        void OnNfyWnd(COruWnd*, int id, void* payload) override { got.emplace_back(id, payload); }
        std::vector<std::pair<int, void*>> got;
    };
    Ship ship;
    ship.head->offset = CV3(1.0, 2.0, 3.0);
    ship.head->dHead = 30.0;
    ship.v.crp.CalcRelMat();
    Watcher watcher;
    ship.v.AttachWnd(&watcher);
    auto page = OpenPage("Ship");
    ASSERT_NE(page, nullptr);
    struct Case {
        const char* what;
        int type;
        int arrays;
    };
    const Case cases[] = {
        {"fewer arrays, two of them kept", 10, 2},
        {"more arrays, two of them new", 0, 4},
        {"fewer arrays, kept on other rows", 1, 2},
        {"one array", 6, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* type = dynamic_cast<CECombo*>(Cell(*page, "Sonars", ship.head->name, 2));
        ASSERT_NE(type, nullptr);
        watcher.got.clear();
        VhRig::Pick(type, c.type);
        Pump();
        ASSERT_EQ(ship.head->GetCount(), c.arrays);
        // Each array already stands where placing the whole tree again puts it.
        std::vector<CMat> placed;
        for (COruPtr* p = ship.head->GetHeadPos(); p; p = p->next) {
            auto* arr = static_cast<CNode*>(p->data);
            EXPECT_EQ(arr->anchor, &ship.v.crp) << arr->name;
            placed.push_back(arr->relMat);
        }
        ship.v.crp.CalcRelMat();
        size_t i = 0;
        for (COruPtr* p = ship.head->GetHeadPos(); p; p = p->next, ++i) {
            const CMat& again = static_cast<CNode*>(p->data)->relMat;
            for (int r = 0; r < 3; ++r)
                for (int k = 0; k < 4; ++k)
                    EXPECT_DOUBLE_EQ(placed[i].m[r][k], again.m[r][k]) << i << " " << r << k;
        }
        // The renamed head reaches the attached windows, the tasks bound to its arrays among them.
        ASSERT_FALSE(watcher.got.empty());
        EXPECT_EQ(watcher.got.back(), std::make_pair(ORUNFY_NODE_RENAMED, static_cast<void*>(ship.head)));
    }
    ship.v.DetachWnd(&watcher);
}
