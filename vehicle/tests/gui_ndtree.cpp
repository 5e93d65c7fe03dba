// Node tree control on Qt's offscreen platform: items, context menus and their commands, renaming, deleting, and drag and drop by mouse.
#include "NdCfgRig.h"

#include "core/base/OruMsg.h"
#include "platform/gui/Cursor.h"
#include "platform/gui/Image.h"
#include "platform/gui/ImageList.h"

using namespace NdCfgTest;

namespace {

// Renders the whole window and reads one pixel of it. A failed rendering gives CLR_INVALID, so a
// comparison with a real colour then fails.
COLORREF PixelOf(CWnd* w, CPoint p)
{
    CImage img;
    if (!Gui::RenderWindow(w, img))
        return CLR_INVALID;
    return img.GetPixel(p.x, p.y);
}

// The left edge of a label: the label's background without its text.
CPoint LabelEdge(Page& p, const CNode* n)
{
    CRect r;
    p.tree().GetItemRect(p.Item(n), &r, true);
    return CPoint(r.left + 1, r.top + 1);
}

} // namespace

TEST(NdTree, ItemsMirrorTheTreeSortedWithTypeIconsAndExpanded)
{
    Ship s;
    Page p("Ship");
    // Eight items: the root, its four children, the head under the mount and the head's two
    // arrays.
    EXPECT_EQ(p.tree().GetCount(), 8);
    EXPECT_EQ(p.tree().GetRootItem(), p.Item(&s.v.crp));
    EXPECT_EQ(p.Children(&s.v.crp), (std::vector<std::string>{"GPS", "Gyro", "Joint", "Mount"}));
    EXPECT_EQ(p.Children(s.xd), (std::vector<std::string>{"RX", "TX"}));
    EXPECT_TRUE(p.tree().IsExpanded(p.Item(s.mount)));
    EXPECT_TRUE(p.tree().IsExpanded(p.Item(s.xd)));
    int image = -1, sel = -1;
    ASSERT_TRUE(p.tree().GetItemImage(p.Item(s.gyro), image, sel));
    // The node type serves as the image index, for the plain and the selected picture alike.
    EXPECT_EQ(image, ND_GYRO);
    EXPECT_EQ(sel, ND_GYRO);
    // The ancestor is the first argument. The array lies two levels below the mount, the gyro is
    // the mount's sibling, and a null item counts as no descendant.
    EXPECT_EQ(p.tree().IsDescendant(p.Item(s.mount), p.Item(s.xd->GetHead())), 1);
    EXPECT_EQ(p.tree().IsDescendant(p.Item(s.mount), p.Item(s.gyro)), 0);
    EXPECT_EQ(p.tree().IsDescendant(p.Item(s.mount), nullptr), 0);

    // Black with white text, the icons drawn over it with their mask colour left out.
    CImage img;
    ASSERT_TRUE(Gui::RenderWindow(&p.tree(), img));
    EXPECT_EQ(img.GetPixel(p.tree().GetIndent() * 2 + 100, 2), RGB(0, 0, 0));
    CRect row;
    p.tree().GetItemRect(p.Item(&s.v.crp), &row, true);
    bool white = false, magenta = false;
    // The scan starts at column 0, not at the label's left edge, so that the icon in front of the
    // label is covered too. One pure magenta pixel would mean that the mask colour was painted.
    for (int y = row.top; y < row.bottom; ++y)
        for (int x = 0; x < row.right; ++x) {
            const COLORREF c = img.GetPixel(x, y);
            white |= GetRValue(c) > 200 && GetGValue(c) > 200 && GetBValue(c) > 200;
            magenta |= img.GetPixel(x, y) == RGB(255, 0, 255);
        }
    EXPECT_TRUE(white);
    EXPECT_FALSE(magenta);
}

TEST(NdTree, ClickMovesThePagesFormWithoutNotifyingAttachedWindows)
{
    Ship s;
    Page p("Ship");
    Synth::Click(&p.tree(), p.At(s.gyro));
    Pump();
    EXPECT_EQ(p.tree().GetSelectedItem(), p.Item(s.gyro));
    EXPECT_EQ(s.v.selNode, s.gyro);
    // The click has changed both selNode and the page's node, yet the attached watcher heard
    // nothing of it.
    EXPECT_TRUE(s.watcher.got.empty());
    EXPECT_EQ(p.page.node, s.gyro);

    // A lever arm typed after a click on "GPS" is the antenna's, not the node shown before.
    Synth::Click(&p.tree(), p.At(s.gps));
    Pump();
    // Stops the test here if the form has not moved, because the typed value would then go into
    // another node.
    ASSERT_EQ(p.page.node, s.gps);
    VhRig::TypeInto(p.page.ctrls[CVhNdCfg::F_FWD], "1.5");
    EXPECT_EQ(s.gps->offset.y, 1.5);
    EXPECT_EQ(s.gyro->offset.y, 0.0);
    // The test does not call CalcRelMat after typing, so the new pose shows that the edit
    // recomputed it. The antenna hangs directly on the root, so its offset is its position.
    EXPECT_NEAR(s.gps->relMat.Org().y, 1.5, 1e-9);
    EXPECT_TRUE(s.watcher.got.empty());
}

TEST(NdTree, ContextMenusOfferWhatTheNodeTypeAllows)
{
    Ship s;
    Page p("Ship");
    struct Case {
        const char* what;
        CNode* node;
        std::vector<std::string> labels;
    };
    // An empty label is a separator. The root takes children but cannot be deleted, gyro and
    // transducer the reverse, the articulation allows both, and an array, which comes and goes
    // with its head, offers nothing.
    const Case cases[] = {
        {"root", &s.v.crp, {"Insert", ""}}, {"articulation", s.joint, {"Insert", "", "Delete"}},
        {"gyro", s.gyro, {"Delete"}},       {"transducer", s.xd, {"Delete"}},
        {"array", s.xd->GetHead(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CEMenu* m = OpenMenu(p, c.node);
        // Checked while the menu is still open: the right click itself selects the node that the
        // commands will act on.
        EXPECT_EQ(s.v.selNode, c.node);
        EXPECT_EQ(p.tree().GetSelectedItem(), p.Item(c.node));
        EXPECT_EQ(MenuLabels(m), c.labels);
        if (m)
            m->Close();
        Pump();
        // OpenMenu recognises a new menu by a change of this count, so the menu must be gone
        // before the next case starts.
        EXPECT_EQ(CEMenu::s_live, 0);
    }

    // The insert submenu: "Sonar" with every transducer type, a separator, then types 1 to 11.
    CEMenu* m = OpenMenu(p, &s.v.crp);
    ASSERT_NE(m, nullptr);
    CEMenu* insert = m->Entry(0)->m_sub;
    ASSERT_NE(insert, nullptr);
    std::vector<std::string> expect{"Sonar", ""};
    // Expected names come from the type table itself, so a renamed type needs no change here.
    // Starting at ND_NODE leaves out the root type.
    for (int t = ND_NODE; t < ND_TYPES; ++t)
        expect.push_back(CNode::s_info[t].typeName);
    EXPECT_EQ(MenuLabels(insert), expect);
    ASSERT_NE(insert->Entry(0)->m_sub, nullptr);
    EXPECT_EQ(insert->Entry(0)->m_sub->Count(), CNdXd::kTypes);
    // The entry number equals the transducer type: entry 10 is the type 10 that the insert test
    // below finds in xdType.
    EXPECT_EQ(insert->Entry(0)->m_sub->Entry(10)->m_label, "720kHz Lumaro");
    m->Close();
    Pump();
}

TEST(NdTree, InsertSonarFromTheMenuAddsAHeadWithItsArraysSelectedAndAnnounced)
{
    Ship s;
    Page p("Ship");
    CEMenu* m = OpenMenu(p, &s.v.crp);
    ASSERT_NE(m, nullptr);
    ClickRow(m, RowOf(m, "Insert"));
    CEMenu* insert = m->Entry(0)->m_sub;
    ClickRow(insert, RowOf(insert, "Sonar"));
    CEMenu* sonar = insert->Entry(0)->m_sub;
    // Cleared just before the last click, so that messages from opening the menus do not count.
    s.watcher.got.clear();
    ClickRow(sonar, RowOf(sonar, "720kHz Lumaro"));
    EXPECT_EQ(CEMenu::s_live, 0);

    // A new child is appended, so it is the root's tail; the cast also proves that it is a
    // transducer head.
    auto* added = dynamic_cast<CNdXd*>(s.v.crp.GetTail());
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->xdType, 10);
    // The lines below dereference both ends of the array list, so a wrong count has to stop the
    // test.
    ASSERT_EQ(added->GetCount(), 2);
    EXPECT_EQ(added->GetHead()->name, "RX");
    EXPECT_EQ(added->GetTail()->name, "TX");
    EXPECT_EQ(added->vehicle, &s.v);
    // The vehicle pointer must reach the arrays as well, not just the inserted head.
    EXPECT_EQ(added->GetHead()->vehicle, &s.v);
    EXPECT_EQ(s.v.selNode, added);
    EXPECT_EQ(p.tree().GetSelectedItem(), p.Item(added));
    EXPECT_EQ(p.Children(added), (std::vector<std::string>{"RX", "TX"}));
    // One message for the whole insertion: the head is announced, its two arrays are not announced
    // separately.
    ASSERT_EQ(s.watcher.got.size(), 1u);
    EXPECT_EQ(s.watcher.got[0], std::make_pair(ORUNFY_NODE_INSERTED, static_cast<void*>(added)));
    // The page, attached to the vehicle, now shows the new head.
    EXPECT_EQ(p.page.node, added);
}

TEST(NdTree, InsertCommandsKeepToTheirRanges)
{
    Ship s;
    Page p("Ship");
    s.v.locked = 1; // inserting works on a locked vehicle
    s.v.SelectNode(s.mount);
    struct Case {
        const char* what;
        void (*run)(CNdTreeCtrl&);
        int added;
    };
    const Case cases[] = {
        {"a gyro", [](CNdTreeCtrl& t) { t.OnInsert(ND_GYRO); }, 1},
        {"a transducer type", [](CNdTreeCtrl& t) { t.OnInsert(ND_XD); }, 1},
        {"type 12", [](CNdTreeCtrl& t) { t.OnInsert(ND_TYPES); }, 0},
        {"a second root", [](CNdTreeCtrl& t) { t.OnInsert(ND_CRP); }, 0},
        {"sonar -1", [](CNdTreeCtrl& t) { t.OnInsSonar(-1); }, 0},
        {"sonar 12", [](CNdTreeCtrl& t) { t.OnInsSonar(CNdXd::kTypes); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A successful insert moves the selection to the new node. Without selecting the mount
        // again, the transducer of the second case would be aimed at the gyro just added.
        s.v.SelectNode(s.mount);
        const int before = s.mount->GetCount();
        c.run(p.tree());
        EXPECT_EQ(s.mount->GetCount(), before + c.added);
    }
    // The transducer was the last accepted insert, so it is the tail even after four refused ones.
    // Inserted without a sonar type, it gets as many arrays as type 0 has.
    EXPECT_EQ(s.mount->GetTail()->type, ND_XD);
    EXPECT_EQ(s.mount->GetTail()->GetCount(), CNdXd::s_types[0].nArrays);
    EXPECT_NE(s.mount->FindChildWithName("Gyro"), nullptr);

    // Under a device (through a caller, never the menu) nothing is inserted.
    s.v.SelectNode(s.xd);
    p.tree().OnInsert(ND_GYRO);
    EXPECT_EQ(s.xd->GetCount(), 2);
    s.v.SelectNode(nullptr);
    p.tree().OnInsert(ND_GYRO);
    p.tree().OnDelete();
    // The refused commands left no trace: the eight items from the start, one for the gyro, one
    // for the new head and one for each of its arrays.
    EXPECT_EQ(p.tree().GetCount(), 8 + 1 + 1 + CNdXd::s_types[0].nArrays);

    // A node the tree does not show gets its child, but no stray item at the top.
    p.tree().DeleteAllItems();
    s.v.SelectNode(s.joint);
    p.tree().OnInsert(ND_NODE);
    EXPECT_EQ(s.joint->GetCount(), 1);
    EXPECT_EQ(s.v.selNode, s.joint->GetHead());
    EXPECT_EQ(p.tree().GetCount(), 0);
}

TEST(NdTree, DeletingThePositionSourceGoesThroughTheVehicle)
{
    Ship s;
    Page p("Ship");
    CSnsrPos fix;
    fix.time = 10.0;
    fix.local = CV3(1.0, 2.0, 0.001);
    // Shows that a fix is buffered while the antenna is the position source, which gives the count
    // at the end of the test its meaning.
    s.v.crp.CheckSensor(&fix);
    ASSERT_EQ(s.v.crp.crpBuf.GetCount(), 1);
    s.gps->AddChild(new CNdGyro); // a sub-item goes with it

    CEMenu* m = OpenMenu(p, s.gps);
    ASSERT_NE(m, nullptr);
    // Kept for comparing addresses only. After the click the node is gone and must not be read
    // through this pointer or s.gps.
    CNode* doomed = s.gps;
    s.watcher.got.clear();
    ClickRow(m, RowOf(m, "Delete"));
    EXPECT_EQ(s.Ids(), (std::vector<int>{ORUNFY_NODE_DELETING, ORUNFY_NODE_DELETED}));
    EXPECT_EQ(s.watcher.got[0].second, static_cast<void*>(doomed));
    // The second message comes when the node no longer exists, so it carries no pointer.
    EXPECT_EQ(s.watcher.got[1].second, nullptr);
    EXPECT_EQ(s.v.crp.posNode, nullptr);
    EXPECT_EQ(s.v.selNode, nullptr);
    // Seven remain: root, gyro, joint, mount, head and two arrays.
    EXPECT_EQ(p.tree().GetCount(), 7);
    EXPECT_EQ(p.tree().GetSelectedItem(), nullptr);
    EXPECT_EQ(p.Children(&s.v.crp), (std::vector<std::string>{"Gyro", "Joint", "Mount"}));

    // The fix is newer than the first one, so its age is not what keeps the count at 1.
    fix.time = 11.0;
    s.v.crp.CheckSensor(&fix);
    EXPECT_EQ(s.v.crp.crpBuf.GetCount(), 1);
}

TEST(NdTree, RenamingByTypingIntoTheItem)
{
    Ship s;
    Page p("Ship");
    s.v.locked = 1; // renaming works while the vehicle is locked
    struct Case {
        const char* what;
        CNode* node;
        std::string typed;
        bool opens;
        std::string name;
        bool renamed;
    };
    const Case cases[] = {
        {"gyro", s.gyro, "Main Gyro", true, "Main Gyro", true},
        {"transducer", s.xd, "Head", false, s.xd->name, false},
        {"array", s.xd->GetHead(), "Left", false, "RX", false},
        // Names travel in comma-separated definition lines, where they must not be empty.
        {"empty name", s.joint, "", true, "Joint", false},
        {"comma", s.joint, "Port, aft", true, "Joint", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s.watcher.got.clear();
        // Without this the joint, which comes twice in a row, would still be selected from the
        // case before, and the first click would already open the editor.
        p.tree().SelectItem(nullptr);
        Synth::Click(&p.tree(), p.At(c.node)); // selects
        Pump();
        Synth::Click(&p.tree(), p.At(c.node)); // a click on the selected label opens the editor
        Pump();
        CEdit* e = p.tree().GetEditControl();
        // Holds in both directions: heads and arrays must open no editor, the other nodes must.
        ASSERT_EQ(e != nullptr, c.opens);
        if (e) {
            EXPECT_EQ(e->GetWindowText(), c.node->name);
            e->SetWindowText("");
            Synth::Type(e, c.typed + "\r");
            Pump();
            EXPECT_EQ(p.tree().GetEditControl(), nullptr);
        }
        EXPECT_EQ(c.node->name, c.name);
        EXPECT_EQ(p.tree().GetItemText(p.Item(c.node)), c.name);
        using Got = std::vector<std::pair<int, void*>>;
        // The comparison covers the whole list, so it also proves that the two clicks sent
        // nothing. A refused name is silent, an accepted one sends a single message with the node.
        const Got expect = c.renamed ? Got{{ORUNFY_NODE_RENAMED, c.node}} : Got{};
        EXPECT_EQ(s.watcher.got, expect);
    }

    // Escape keeps the old name.
    s.watcher.got.clear();
    CEdit* e = p.tree().EditLabel(p.Item(s.gyro));
    ASSERT_NE(e, nullptr);
    // No Enter follows, so the typed text is still pending when Escape arrives.
    Synth::Type(e, "X");
    Synth::Key(e, VK_ESCAPE);
    Pump();
    EXPECT_EQ(p.tree().GetEditControl(), nullptr);
    EXPECT_EQ(s.gyro->name, "Main Gyro");
    EXPECT_EQ(p.tree().GetItemText(p.Item(s.gyro)), "Main Gyro");
    EXPECT_TRUE(s.watcher.got.empty());
}

TEST(NdTree, RefusedDragsLeaveTheTreeAlone)
{
    Ship s;
    Page p("Ship");
    struct Case {
        const char* what;
        CNode* node;
        bool lock;
    };
    const Case cases[] = {
        {"root", &s.v.crp, false},
        {"array", s.xd->GetTail(), false},
        {"locked vehicle", s.gyro, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s.v.locked = c.lock;
        s.watcher.got.clear();
        // The button is still down after this call, so the checks below look at the middle of the
        // gesture: no capture was taken and no drag image made.
        DragOver(p, c.node, s.joint);
        EXPECT_EQ(p.tree().dragging, 0);
        EXPECT_EQ(CWnd::GetCapture(), nullptr);
        EXPECT_EQ(CImageList::GetDragWindow(), nullptr);
        // The joint is a permitted target, so the refusal must come from the dragged node or the
        // lock.
        Synth::ButtonUp(&p.tree(), p.At(s.joint));
        Pump();
        EXPECT_TRUE(s.joint->IsEmpty());
        EXPECT_TRUE(s.watcher.got.empty());
    }
    s.v.locked = 0;
}

TEST(NdTree, DropTargetsRefusedOverDevicesAndTheDraggedSubtree)
{
    Ship s;
    Page p("Ship");
    HCURSOR no = LoadCursorById(IDC_NO), arrow = LoadCursorById(IDC_ARROW);
    struct Case {
        const char* what;
        CNode* over;
    };
    const Case cases[] = {
        {"a device", s.gyro},
        {"the dragged node", s.mount},
        {"inside its subtree", s.xd->GetHead()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s.watcher.got.clear();
        DragOver(p, s.mount, c.over);
        // Here the drag itself does start, unlike in the test above; what is denied is the target,
        // so the cursor changes and no drop item or highlight is set.
        EXPECT_EQ(p.tree().dragging, 1);
        EXPECT_EQ(p.tree().GetShownCursor(), no);
        EXPECT_EQ(p.tree().dropItem, nullptr);
        EXPECT_EQ(p.tree().GetDropHilightItem(), nullptr);
        Synth::ButtonUp(&p.tree(), p.At(c.over));
        Pump();
        EXPECT_EQ(p.tree().dragging, 0);
        // Node tree and control are checked separately, since one could have moved without the
        // other.
        EXPECT_EQ(s.mount->parent, &s.v.crp);
        EXPECT_EQ(p.tree().GetParentItem(p.Item(s.mount)), p.Item(&s.v.crp));
        EXPECT_TRUE(s.watcher.got.empty());
    }
    // The arrow returns over an allowed target.
    DragOver(p, s.mount, s.joint);
    EXPECT_EQ(p.tree().GetShownCursor(), arrow);
    // Let go off every item: nothing moves.
    Synth::MouseMove(&p.tree(), CPoint(150, 230));
    // Leaving the joint clears the target it had set, so the release that follows finds none.
    EXPECT_EQ(p.tree().dropItem, nullptr);
    Synth::ButtonUp(&p.tree(), CPoint(150, 230));
    Pump();
    EXPECT_EQ(s.mount->parent, &s.v.crp);
}

TEST(NdTree, DropMovesTheSubtreeKeepingItsOffsetsAndRecomputesItsPose)
{
    Ship s;
    Page p("Ship");
    s.gyro->offset.y = 1.0; // 1 m forward of whatever holds it
    s.v.crp.CalcRelMat();
    // The child keeps its default name, the "Attach" expected at the end of the test.
    s.gyro->AddChild(new CNode);
    // The child was hung directly on the node, so the control is emptied and filled again from the
    // root to give it an item.
    p.page.tree.DeleteAllItems();
    p.tree().InsertIntoTree(nullptr, &s.v.crp);

    DragOver(p, s.gyro, s.mount);
    EXPECT_EQ(p.tree().dragging, 1);
    EXPECT_EQ(CWnd::GetCapture(), &p.tree());
    // Our own drag image follows the cursor, below and right of it.
    CWnd* drag = CImageList::GetDragWindow();
    ASSERT_NE(drag, nullptr);
    CRect dr;
    drag->GetWindowRect(&dr);
    EXPECT_EQ(dr.TopLeft(), GetCursorPos() + CPoint(15, 15));
    // The target shows the drop highlight.
    EXPECT_EQ(p.tree().dropItem, p.Item(s.mount));
    EXPECT_EQ(p.tree().GetDropHilightItem(), p.Item(s.mount));
    // The highlight could be set and still not be painted, so a pixel of the label's background is
    // read as well.
    EXPECT_EQ(PixelOf(&p.tree(), LabelEdge(p, s.mount)), RGB(0, 120, 215));

    s.watcher.got.clear();
    Synth::ButtonUp(&p.tree(), p.At(s.mount));
    Pump();
    EXPECT_EQ(CImageList::GetDragWindow(), nullptr);
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    EXPECT_EQ(p.tree().GetDropHilightItem(), nullptr);
    EXPECT_EQ(s.gyro->parent, s.mount);
    EXPECT_EQ(s.mount->GetTail(), s.gyro);
    EXPECT_EQ(s.gyro->offset.y, 1.0);
    // Under the mount (2 m forward, turned 90° to starboard) the gyro sits 2 m forward and 1 m to starboard.
    EXPECT_NEAR(s.gyro->relMat.Org().x, 1.0, 1e-9);
    // Worked out in x, y: the mount stands at (0, 2), and the gyro's own (0, 1), turned by 90°,
    // becomes (1, 0), which adds up to (1, 2).
    EXPECT_NEAR(s.gyro->relMat.Org().y, 2.0, 1e-9);
    EXPECT_EQ(s.gyro->GetHead()->parent, s.gyro);
    // A move is announced as one selection message without a node, not as a deletion followed by
    // an insertion.
    EXPECT_EQ(s.watcher.got, (std::vector<std::pair<int, void*>>{{ORUNFY_SELECT, nullptr}}));
    EXPECT_EQ(p.Children(s.mount), (std::vector<std::string>{"Gyro", s.xd->name}));
    // The moved item brings its sub-items along in the control too.
    EXPECT_EQ(p.Children(s.gyro), (std::vector<std::string>{"Attach"}));
    EXPECT_EQ(p.Children(&s.v.crp), (std::vector<std::string>{"GPS", "Joint", "Mount"}));
}
