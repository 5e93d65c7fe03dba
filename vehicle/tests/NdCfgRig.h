// Shared rig of the node page tests: a small vehicle, its node page on screen, a window that records the vehicle's notifications, and mouse helpers.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/controls/EMenu.h"
#include "core/tests/GuiFixture.h"
#include "core/tests/MenuRows.h"
#include "platform/gui/Synth.h"
#include "vehicle/NdArt.h"
#include "vehicle/NdSensor.h"
#include "vehicle/NdXd.h"
#include "vehicle/Vehicle.h"
#include "vehicle/VhNdCfg.h"
// After the node classes, which its templates use.
#include "VhPageRig.h"

namespace NdCfgTest {

using TestGui::ClickRow;
using TestGui::MenuLabels;
using TestGui::Pump;
using TestGui::RowOf;
namespace Synth = Gui::Synth;

// Records what the vehicle tells its attached windows.
class Watcher : public COruWnd {
public:
    std::vector<std::pair<int, void*>> got;
    void OnNfyWnd(COruWnd*, int id, void* payload) override { got.emplace_back(id, payload); }
};

// CRP ├ GPS (position source) ├ Gyro ├ Joint (articulation) └ Mount (dFwd 2, dHead 90) └ XD (720 kHz: RX, TX).
struct Ship {
    CVehicle v;
    CNdPos* gps = new CNdPos;
    CNdGyro* gyro = new CNdGyro;
    CNdArt* joint = new CNdArt;
    CNode* mount = new CNode;
    CNdXd* xd = new CNdXd;
    Watcher watcher;

    explicit Ship(const std::string& name = "Ship")
    {
        v.COruWnd::m_name = name;
        gps->name = "GPS";
        gyro->name = "Gyro";
        joint->name = "Joint";
        mount->name = "Mount";
        mount->offset.y = 2.0;
        mount->dHead = 90.0;
        for (CNode* n : {static_cast<CNode*>(gps), static_cast<CNode*>(gyro), static_cast<CNode*>(joint), mount})
            v.crp.AddChild(n);
        mount->AddChild(xd);
        xd->SetXdType("720kHz Lumaro");
        v.crp.posNode = gps;
        v.crp.CalcRelMat();
        v.AttachWnd(&watcher);
    }
    ~Ship() { v.DetachWnd(&watcher); }
    std::vector<int> Ids() const
    {
        std::vector<int> ids;
        for (const auto& g : watcher.got)
            ids.push_back(g.first);
        return ids;
    }
};

// The node page of a vehicle, created and shown as the workspace does.
struct Page {
    CVhNdCfg page;
    explicit Page(const std::string& vehicleName, int w = 400, int h = 360)
    {
        page.ParseOptions("Vehicle=" + vehicleName);
        TestGui::Show(page, w, h);
    }
    CNdTreeCtrl& tree() { return page.tree; }
    HTREEITEM Item(const CNode* n) { return page.tree.ItemOf(n); }
    // The middle of a node's label, in the tree's client coordinates.
    CPoint At(const CNode* n)
    {
        CRect r;
        EXPECT_TRUE(page.tree.GetItemRect(Item(n), &r, true)) << (n ? n->name : "null");
        return r.CenterPoint();
    }
    // The names of an item's children, in tree order.
    std::vector<std::string> Children(const CNode* n)
    {
        std::vector<std::string> names;
        for (HTREEITEM c = page.tree.GetChildItem(Item(n)); c; c = page.tree.GetNextSiblingItem(c))
            names.push_back(page.tree.GetItemText(c));
        return names;
    }
};

// Right-clicks a node's item; the menu that opened at the cursor, or null when none did.
inline CEMenu* OpenMenu(Page& p, const CNode* n)
{
    const int before = CEMenu::s_live;
    Synth::Click(&p.tree(), p.At(n), Synth::Right);
    Pump();
    if (CEMenu::s_live == before)
        return nullptr;
    return dynamic_cast<CEMenu*>(CWnd::WindowFromPoint(GetCursorPos() + CPoint(4, 4)));
}

// Presses on one node's item, moves to another's in steps, and returns before the release.
inline void DragOver(Page& p, const CNode* from, const CNode* over)
{
    const CPoint a = p.At(from), b = p.At(over);
    Synth::ButtonDown(&p.tree(), a);
    Synth::MouseMove(&p.tree(), a + CPoint(0, 6));
    Synth::MouseMove(&p.tree(), b);
    Pump();
}

} // namespace NdCfgTest
