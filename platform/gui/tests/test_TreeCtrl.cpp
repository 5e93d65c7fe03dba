// The tree view and image lists on their own: masks cut from a strip, placement and sorting, stale handles, selection when items go or fold, keys and the drag start distance.
#include "platform/gui/App.h"
#include "platform/gui/GdiObject.h"
#include "platform/gui/ImageList.h"
#include "platform/gui/Synth.h"
#include "platform/gui/TreeCtrl.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Synth = Gui::Synth;

namespace {

void Pump()
{
    Gui::App::PumpEvents(20);
}

// A tree that writes down its notifications.
class Tree : public CTreeCtrl {
public:
    std::vector<std::pair<HTREEITEM, HTREEITEM>> changes;
    std::vector<HTREEITEM> drags;
    bool refuseEdit = false;

protected:
    void OnSelchanged(HTREEITEM o, HTREEITEM n) override { changes.emplace_back(o, n); }
    void OnBegindrag(HTREEITEM item, CPoint) override { drags.push_back(item); }
    bool OnBeginlabeledit(HTREEITEM) override { return refuseEdit; }
};

struct Host {
    CWnd parent;
    Tree tree;
    Host()
    {
        parent.CreateEx(0, nullptr, "host", WS_OVERLAPPED | WS_VISIBLE, CRect(10, 10, 310, 260), nullptr, 0);
        tree.Create(WS_CHILD | WS_VISIBLE | TVS_HASLINES | TVS_EDITLABELS, CRect(0, 0, 300, 250), &parent, 7);
        Pump();
    }
    std::vector<std::string> Texts(HTREEITEM parent)
    {
        std::vector<std::string> v;
        for (HTREEITEM c = tree.GetChildItem(parent); c; c = tree.GetNextSiblingItem(c))
            v.push_back(tree.GetItemText(c));
        return v;
    }
    CPoint At(HTREEITEM item)
    {
        CRect r;
        EXPECT_TRUE(tree.GetItemRect(item, &r, true));
        return r.CenterPoint();
    }
};

} // namespace

TEST(ImageList, MaskColourCutsHolesAndATailNarrowerThanAnImageIsDropped)
{
    // Two 4 x 2 images and a 3-pixel tail: red with a magenta corner, then blue.
    const int w = 11, h = 2;
    std::vector<uint32_t> px(size_t(w * h), 0xFF0000FFu); // B, G, R, A bytes: opaque blue
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < 4; ++x)
            px[size_t(y * w + x)] = 0xFFFF0000u; // opaque red
    px[0] = 0xFFFF00FFu;                         // magenta
    CBitmap strip;
    ASSERT_TRUE(strip.CreateBitmap(w, h, 1, 32, px.data()));

    struct Case {
        uint32_t flags;
        COLORREF corner;
    };
    for (const Case& c : {Case{ILC_MASK, CLR_NONE}, Case{ILC_COLOR32, RGB(255, 0, 255)}}) {
        CImageList list;
        ASSERT_TRUE(list.Create(4, 2, c.flags, 2, 1));
        EXPECT_EQ(list.Add(&strip, RGB(255, 0, 255)), 0);
        EXPECT_EQ(list.GetImageCount(), 2);
        EXPECT_EQ(list.GetPixel(0, 0, 0), c.corner);
        EXPECT_EQ(list.GetPixel(0, 1, 0), RGB(255, 0, 0));
        EXPECT_EQ(list.GetPixel(1, 3, 1), RGB(0, 0, 255));
        EXPECT_EQ(list.GetPixel(2, 0, 0), CLR_NONE);
        EXPECT_EQ(list.Add(&strip, CLR_NONE), 2);
    }
    CImageList none;
    EXPECT_EQ(none.Add(&strip, CLR_NONE), -1);
    EXPECT_FALSE(none.BeginDrag(0, CPoint()));
    EXPECT_FALSE(CImageList::DragMove(CPoint(1, 1)));
}

TEST(TreeCtrl, PlacementSortingAndStaleHandles)
{
    Host h;
    Tree& t = h.tree;
    HTREEITEM top = t.InsertItem("top");
    for (const char* s : {"delta", "Bravo", "charlie", "alpha", "Charlie"})
        t.InsertItem(s, top, TVI_SORT);
    // Case is ignored; an equal text goes after the ones already there.
    EXPECT_EQ(h.Texts(top), (std::vector<std::string>{"alpha", "Bravo", "charlie", "Charlie", "delta"}));
    HTREEITEM first = t.InsertItem("zulu", top, TVI_FIRST);
    t.InsertItem("after zulu", top, first);
    EXPECT_EQ(h.Texts(top).front(), "zulu");
    EXPECT_EQ(h.Texts(top)[1], "after zulu");

    HTREEITEM gone = t.GetChildItem(top);
    t.InsertItem("below", gone);
    const int before = t.GetCount();
    EXPECT_TRUE(t.DeleteItem(gone));
    EXPECT_EQ(t.GetCount(), before - 2);
    // A handle of a deleted item is refused everywhere.
    EXPECT_FALSE(t.IsItem(gone));
    EXPECT_FALSE(t.SetItemText(gone, "x"));
    EXPECT_EQ(t.GetItemText(gone), "");
    EXPECT_EQ(t.InsertItem("orphan", gone), nullptr);
    EXPECT_FALSE(t.SelectItem(gone));
    EXPECT_FALSE(t.DeleteItem(gone));
    EXPECT_EQ(t.GetParentItem(gone), nullptr);
}

TEST(TreeCtrl, SelectionLeavesQuietlyWithItsItemAndClimbsWhenFolded)
{
    Host h;
    Tree& t = h.tree;
    HTREEITEM top = t.InsertItem("top");
    HTREEITEM mid = t.InsertItem("mid", top);
    HTREEITEM leaf = t.InsertItem("leaf", mid);
    HTREEITEM other = t.InsertItem("other", top);
    t.Expand(top, TVE_EXPAND);

    // Selecting reveals the item; folding its ancestor moves the selection up to it.
    EXPECT_TRUE(t.SelectItem(leaf));
    EXPECT_TRUE(t.IsExpanded(mid));
    t.Expand(mid, TVE_COLLAPSE);
    EXPECT_EQ(t.GetSelectedItem(), mid);
    ASSERT_EQ(t.changes.size(), 2u);
    EXPECT_EQ(t.changes[1], std::make_pair(leaf, mid));

    // Keys walk the rows shown.
    t.SetFocus();
    Synth::Key(&t, VK_DOWN);
    EXPECT_EQ(t.GetSelectedItem(), other);
    Synth::Key(&t, VK_UP);
    Synth::Key(&t, VK_UP);
    EXPECT_EQ(t.GetSelectedItem(), top);
    t.SelectItem(mid);

    // The selected item goes: nothing is selected and nothing is reported.
    t.changes.clear();
    t.DeleteItem(mid);
    EXPECT_EQ(t.GetSelectedItem(), nullptr);
    EXPECT_TRUE(t.changes.empty());
}

TEST(TreeCtrl, PressesBecomeDragsOnlyPastTheDragDistanceAndEditsMayBeRefused)
{
    Host h;
    Tree& t = h.tree;
    HTREEITEM a = t.InsertItem("alpha");
    HTREEITEM b = t.InsertItem("bravo");
    const CPoint pa = h.At(a);

    // A wobble under four pixels is still a click.
    Synth::ButtonDown(&t, pa);
    Synth::MouseMove(&t, pa + CPoint(3, 3));
    Synth::ButtonUp(&t, pa + CPoint(3, 3));
    EXPECT_EQ(t.GetSelectedItem(), a);
    EXPECT_TRUE(t.drags.empty());

    // Four pixels start a drag of the pressed item and select nothing.
    const CPoint pb = h.At(b);
    Synth::ButtonDown(&t, pb);
    Synth::MouseMove(&t, pb + CPoint(0, 4));
    Synth::ButtonUp(&t, pb + CPoint(0, 4));
    EXPECT_EQ(t.drags, std::vector<HTREEITEM>{b});
    EXPECT_EQ(t.GetSelectedItem(), a);

    uint32_t flags = 0;
    EXPECT_EQ(t.HitTest(pa, &flags), a);
    EXPECT_EQ(flags, TVHT_ONITEMLABEL);
    EXPECT_EQ(t.HitTest(CPoint(pa.x, 240), &flags), nullptr);
    EXPECT_EQ(flags, TVHT_NOWHERE);

    // A click on the selected label opens the editor unless the handler refuses.
    t.refuseEdit = true;
    Synth::Click(&t, pa);
    EXPECT_EQ(t.GetEditControl(), nullptr);
    t.refuseEdit = false;
    Synth::Click(&t, pa);
    ASSERT_NE(t.GetEditControl(), nullptr);
    // Deleting the item under edit closes the editor.
    t.DeleteItem(a);
    EXPECT_EQ(t.GetEditControl(), nullptr);
    Pump();
}
