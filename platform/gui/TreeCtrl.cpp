// The tree view: items, layout, painting, mouse and keys, label editing and drag images.
#include "platform/gui/TreeCtrl.h"

#include "platform/gui/DC.h"
#include "platform/gui/GdiObject.h"
#include "platform/gui/ImageList.h"

#include <algorithm>
#include <strings.h>

// A node of the tree, whose address serves as the HTREEITEM handle. Each node owns its children;
// because they are held by pointer, a handle stays valid when siblings are inserted or removed,
// until the node itself is deleted.
struct TreeItem {
    std::string text;
    int image = 0;
    int selImage = 0;
    uintptr_t data = 0;
    bool expanded = false;
    // Null only in the hidden root, so code that holds a listed item may follow parent without a
    // test.
    TreeItem* parent = nullptr;
    std::vector<std::unique_ptr<TreeItem>> children;
};

namespace {

// How far a pressed mouse moves before the press becomes a drag (the platform's drag distance).
constexpr int kDragDistance = 4;
// The label is placed by this fixed width plus the gap, 19 pixels, whatever width the image list
// reports.
constexpr int kIconSize = 16;
constexpr int kIconGap = 3;
constexpr int kLabelPad = 2;
constexpr uint32_t VK_F2 = 0x71;
constexpr COLORREF kHilite = RGB(0, 120, 215);
constexpr COLORREF kHiliteText = RGB(255, 255, 255);
constexpr COLORREF kIdleSel = RGB(96, 96, 96);
constexpr COLORREF kLines = RGB(128, 128, 128);
constexpr COLORREF kFrame = RGB(128, 128, 128);

// Returns the child count when item is not among the children, so a result is an index only for a
// true child.
size_t IndexIn(const TreeItem* parent, const TreeItem* item)
{
    for (size_t i = 0; i < parent->children.size(); ++i)
        if (parent->children[i].get() == item)
            return i;
    return parent->children.size();
}

// Counts the ancestor itself as under it; a null item is under nothing.
bool IsUnder(const TreeItem* ancestor, const TreeItem* item)
{
    for (const TreeItem* p = item; p; p = p->parent)
        if (p == ancestor)
            return true;
    return false;
}

} // namespace

// The in-place label editor: Enter keeps, Escape cancels, losing the focus keeps.
class CTreeCtrl::CLabelEdit : public CEdit {
public:
    explicit CLabelEdit(CTreeCtrl* o) : owner(o) {}
    CTreeCtrl* owner;

protected:
    void OnChar(uint32_t ch, uint32_t repeat, uint32_t flags) override
    {
        // Caught before the base class sees them, so neither key reaches the text. Ending the edit
        // destroys this editor's window, hence the return straight after it.
        if (ch == 13 || ch == 27) {
            owner->EndEditLabelNow(ch == 27);
            return;
        }
        CEdit::OnChar(ch, repeat, flags);
    }
    void OnKillFocus(CWnd* newWnd) override
    {
        CEdit::OnKillFocus(newWnd);
        // EndEditLabelNow clears m_editing before it destroys the window, so the focus loss that
        // follows from that does not end the edit again, nor turn an Escape into a keep.
        if (owner->m_editing)
            owner->EndEditLabelNow(false);
    }
};

CTreeCtrl::CTreeCtrl() : m_root(std::make_unique<TreeItem>())
{
    // The hidden root is not a row and is not put into m_live; the visible top-level items are its
    // children.
    m_root->expanded = true;
}

CTreeCtrl::~CTreeCtrl() = default;

bool CTreeCtrl::Create(uint32_t style, const CRect& rect, CWnd* parent, uint32_t id)
{
    return CWnd::Create(nullptr, "", style | WS_CHILD, rect, parent, id);
}

void CTreeCtrl::OnDestroy()
{
    // Cancelled while the window still exists, so the end handler runs before the base class takes
    // the control down.
    if (m_editing)
        EndEditLabelNow(true);
    CWnd::OnDestroy();
}

// ---- items ----

TreeItem* CTreeCtrl::Parent(HTREEITEM parent) const
{
    // Null and TVI_ROOT both mean the hidden root. A handle that is no longer an item gives null,
    // which makes InsertItem fail.
    if (!parent || parent == TVI_ROOT)
        return m_root.get();
    return IsItem(parent) ? parent : nullptr;
}

HTREEITEM CTreeCtrl::InsertItem(const std::string& text, int image, int selectedImage, HTREEITEM parent,
                                HTREEITEM after)
{
    TreeItem* p = Parent(parent);
    if (!p)
        return nullptr;
    auto item = std::make_unique<TreeItem>();
    item->text = text;
    item->image = image;
    item->selImage = selectedImage;
    item->parent = p;
    // The end is the default, and it also serves when after is not an item or belongs to another
    // parent.
    size_t at = p->children.size();
    if (after == TVI_FIRST) {
        at = 0;
    } else if (after == TVI_SORT) {
        at = 0;
        // Stops at the first sibling that sorts higher, ignoring case, so equal texts keep their
        // order of insertion: "b" put into A, B, c lands at index 2. The place is right only if
        // the siblings are already sorted.
        while (at < p->children.size() && strcasecmp(p->children[at]->text.c_str(), text.c_str()) <= 0)
            ++at;
    } else if (after != TVI_LAST && IsItem(after) && after->parent == p) {
        at = IndexIn(p, after) + 1;
    }
    TreeItem* raw = item.get();
    p->children.insert(p->children.begin() + std::ptrdiff_t(at), std::move(item));
    // m_live holds the pointer of each item from here until Forget, so handles can be checked
    // without touching memory that may be freed.
    m_live.insert(raw);
    Invalidate();
    return raw;
}

// Drops an item and all its descendants from m_live and clears the members that point at them. It
// must run before the nodes are freed, and it does not report the lost selection through
// OnSelchanged.
void CTreeCtrl::Forget(TreeItem* item)
{
    for (auto& c : item->children)
        Forget(c.get());
    m_live.erase(item);
    if (m_selected == item)
        m_selected = nullptr;
    if (m_dropHilite == item)
        m_dropHilite = nullptr;
    if (m_pressItem == item)
        m_pressItem = nullptr;
    if (m_editItem == item)
        m_editItem = nullptr;
}

bool CTreeCtrl::DeleteItem(HTREEITEM item)
{
    if (item == TVI_ROOT)
        return DeleteAllItems();
    if (!IsItem(item))
        return false;
    // An edit anywhere in the doomed branch is cancelled first, while its item still exists for
    // the end handler.
    if (m_editing && IsUnder(item, m_editItem))
        EndEditLabelNow(true);
    if (!IsItem(item))
        return true; // the edit's end handler deleted it
    Forget(item);
    // Still readable, since Forget frees nothing; the erase below destroys the node and its whole
    // branch.
    TreeItem* p = item->parent;
    p->children.erase(p->children.begin() + std::ptrdiff_t(IndexIn(p, item)));
    // Fewer rows may leave m_top beyond the last full page.
    ClampScroll();
    Invalidate();
    return true;
}

bool CTreeCtrl::DeleteAllItems()
{
    if (m_editing)
        EndEditLabelNow(true);
    // Goes through DeleteItem so that each branch is forgotten properly; taking the last child
    // shifts no siblings.
    while (!m_root->children.empty())
        DeleteItem(m_root->children.back().get());
    m_top = 0;
    return true;
}

std::string CTreeCtrl::GetItemText(HTREEITEM item) const
{
    return IsItem(item) ? item->text : std::string();
}

bool CTreeCtrl::SetItemText(HTREEITEM item, const std::string& text)
{
    if (!IsItem(item))
        return false;
    item->text = text;
    Invalidate();
    return true;
}

uintptr_t CTreeCtrl::GetItemData(HTREEITEM item) const
{
    // An unknown item and an item whose data is 0 give the same answer.
    return IsItem(item) ? item->data : 0;
}

bool CTreeCtrl::SetItemData(HTREEITEM item, uintptr_t data)
{
    if (!IsItem(item))
        return false;
    item->data = data;
    return true;
}

bool CTreeCtrl::GetItemImage(HTREEITEM item, int& image, int& selectedImage) const
{
    if (!IsItem(item))
        return false;
    image = item->image;
    selectedImage = item->selImage;
    return true;
}

bool CTreeCtrl::SetItemImage(HTREEITEM item, int image, int selectedImage)
{
    if (!IsItem(item))
        return false;
    item->image = image;
    item->selImage = selectedImage;
    Invalidate();
    return true;
}

HTREEITEM CTreeCtrl::GetRootItem() const
{
    // This is the first top-level item; the hidden root itself is not returned.
    return m_root->children.empty() ? nullptr : m_root->children.front().get();
}

HTREEITEM CTreeCtrl::GetParentItem(HTREEITEM item) const
{
    // A top-level item's parent is the hidden root, which is reported as no parent.
    if (!IsItem(item) || item->parent == m_root.get())
        return nullptr;
    return item->parent;
}

HTREEITEM CTreeCtrl::GetChildItem(HTREEITEM item) const
{
    // Through Parent, a null item or TVI_ROOT asks for the first top-level item.
    const TreeItem* p = Parent(item);
    return p && !p->children.empty() ? p->children.front().get() : nullptr;
}

HTREEITEM CTreeCtrl::GetNextSiblingItem(HTREEITEM item) const
{
    if (!IsItem(item))
        return nullptr;
    const size_t i = IndexIn(item->parent, item) + 1;
    return i < item->parent->children.size() ? item->parent->children[i].get() : nullptr;
}

HTREEITEM CTreeCtrl::GetPrevSiblingItem(HTREEITEM item) const
{
    if (!IsItem(item))
        return nullptr;
    const size_t i = IndexIn(item->parent, item);
    return i > 0 ? item->parent->children[i - 1].get() : nullptr;
}

HTREEITEM CTreeCtrl::FindItemByData(uintptr_t data) const
{
    // Depth-first in display order, collapsed branches included. Children are pushed last to first
    // so that the first is popped next; when several items carry the same data, the uppermost
    // wins.
    std::vector<TreeItem*> stack;
    for (auto it = m_root->children.rbegin(); it != m_root->children.rend(); ++it)
        stack.push_back(it->get());
    while (!stack.empty()) {
        TreeItem* item = stack.back();
        stack.pop_back();
        if (item->data == data)
            return item;
        for (auto it = item->children.rbegin(); it != item->children.rend(); ++it)
            stack.push_back(it->get());
    }
    return nullptr;
}

bool CTreeCtrl::Expand(HTREEITEM item, uint32_t code)
{
    if (!IsItem(item))
        return false;
    // The old state is kept so that a request that changes nothing succeeds without a repaint.
    // Items without children take the state too.
    const bool was = item->expanded;
    if (code == TVE_EXPAND)
        item->expanded = true;
    else if (code == TVE_COLLAPSE)
        item->expanded = false;
    else if (code == TVE_TOGGLE)
        item->expanded = !item->expanded;
    else
        return false;
    // Collapsing hides the selection inside; it moves up to the collapsed item, as the user sees it.
    if (!item->expanded && m_selected && m_selected != item && IsUnder(item, m_selected))
        SelectItem(item);
    // Collapsing shortens the list of rows, so the scroll position has to be brought back into
    // range.
    if (was != item->expanded) {
        ClampScroll();
        Invalidate();
    }
    return true;
}

bool CTreeCtrl::IsExpanded(HTREEITEM item) const
{
    return IsItem(item) && item->expanded;
}

bool CTreeCtrl::EnsureVisible(HTREEITEM item)
{
    if (!IsItem(item))
        return false;
    // Ancestors open first, because RowOf finds only items whose ancestors are all expanded.
    for (TreeItem* p = item->parent; p && p != m_root.get(); p = p->parent)
        p->expanded = true;
    const int row = RowOf(item);
    CRect client;
    GetClientRect(&client);
    // Whole rows that fit, at least one. With a height of 100 and rows of 16 that is 6; row 9 seen
    // from m_top 0 then sets m_top to 9 - 6 + 1 = 4, showing rows 4 to 9.
    const int shown = std::max(1, client.Height() / m_itemH);
    if (row < m_top)
        m_top = row;
    else if (row >= m_top + shown)
        m_top = row - shown + 1;
    ClampScroll();
    Invalidate();
    return true;
}

// ---- selection and drop highlight ----

bool CTreeCtrl::SelectItem(HTREEITEM item)
{
    // Null is allowed and clears the selection; a stale handle is refused.
    if (item && !IsItem(item))
        return false;
    // Selecting the same item again sends no notification.
    if (item == m_selected)
        return true;
    HTREEITEM old = m_selected;
    m_selected = item;
    if (item)
        EnsureVisible(item);
    Invalidate();
    // Comes last, with the new selection already in place, since the handler may query or change
    // the tree.
    OnSelchanged(old, item);
    return true;
}

bool CTreeCtrl::SelectDropTarget(HTREEITEM item)
{
    // Null removes the highlight. Unlike SelectItem this neither scrolls nor notifies.
    if (item && !IsItem(item))
        return false;
    if (item != m_dropHilite) {
        m_dropHilite = item;
        // The highlight shows at once, under a drag image that was hidden for it.
        RedrawWindow();
    }
    return true;
}

// ---- layout ----

std::vector<std::pair<TreeItem*, int>> CTreeCtrl::Rows() const
{
    // The visible rows top to bottom, each with its depth, 0 for top-level items. An index into
    // this list is the row number that m_top, RowOf and HitTest use. It is built anew on each
    // call, so a copy goes stale once the tree changes.
    std::vector<std::pair<TreeItem*, int>> rows;
    std::vector<std::pair<TreeItem*, int>> stack;
    for (auto it = m_root->children.rbegin(); it != m_root->children.rend(); ++it)
        stack.emplace_back(it->get(), 0);
    while (!stack.empty()) {
        auto [item, depth] = stack.back();
        stack.pop_back();
        rows.emplace_back(item, depth);
        if (item->expanded)
            for (auto it = item->children.rbegin(); it != item->children.rend(); ++it)
                stack.emplace_back(it->get(), depth + 1);
    }
    return rows;
}

int CTreeCtrl::RowOf(const TreeItem* item) const
{
    const auto rows = Rows();
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].first == item)
            return int(i);
    // Not found: the item lies inside a collapsed branch or is not in the tree.
    return -1;
}

// The x where an item's icon starts, or its label without an image list. With lines or buttons at
// the root, even depth 0 leaves one indent free for them: at an indent of 20, depth 1 starts at 3
// + 2 * 20 = 43, else at 23.
int CTreeCtrl::ItemX(int depth) const
{
    const bool rootLines = GetStyle() & (TVS_LINESATROOT | TVS_HASBUTTONS);
    return 3 + (depth + (rootLines ? 1 : 0)) * m_indent;
}

void CTreeCtrl::ClampScroll()
{
    CRect client;
    GetClientRect(&client);
    const int shown = std::max(1, client.Height() / m_itemH);
    const int rows = int(Rows().size());
    // The last page stays full: 10 rows with 4 shown allow m_top up to 6. When all rows fit, it is
    // 0.
    m_top = std::clamp(m_top, 0, std::max(0, rows - shown));
}

HTREEITEM CTreeCtrl::HitTest(CPoint p, uint32_t* flags) const
{
    uint32_t f = TVHT_NOWHERE;
    HTREEITEM hit = nullptr;
    CRect client;
    GetClientRect(&client);
    const auto rows = Rows();
    // A negative y is handled apart because integer division rounds towards zero: -5 / 16 is 0 and
    // would hit the top row.
    const int row = p.y < 0 ? -1 : p.y / m_itemH + m_top;
    if (p.y < 0) {
        f = TVHT_ABOVE;
    } else if (p.y >= client.Height() && client.Height() > 0) {
        f = TVHT_BELOW;
    } else if (row >= 0 && row < int(rows.size())) {
        TreeItem* item = rows[size_t(row)].first;
        const int x = ItemX(rows[size_t(row)].second);
        CRect label;
        GetItemRect(item, &label, true);
        hit = item;
        // The zones run from left to right: indent, button, icon, label, rest of the row. With x
        // 43 and an indent of 20 the button zone is 27 to 42, and it counts as indent when the
        // item has no children. Without images the label starts at x, so there is no icon zone.
        if (p.x < x - m_indent + 4)
            f = TVHT_ONITEMINDENT;
        else if (p.x < x)
            f = (GetStyle() & TVS_HASBUTTONS) && !item->children.empty() ? TVHT_ONITEMBUTTON : TVHT_ONITEMINDENT;
        else if (p.x < label.left)
            f = TVHT_ONITEMICON;
        else if (p.x < label.right)
            f = TVHT_ONITEMLABEL;
        else
            f = TVHT_ONITEMRIGHT;
    }
    if (flags)
        *flags = f;
    return hit;
}

bool CTreeCtrl::GetItemRect(HTREEITEM item, CRect* r, bool textOnly) const
{
    if (!IsItem(item) || !r)
        return false;
    const auto rows = Rows();
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].first != item)
            continue;
        // Negative for a row scrolled off the top; the rectangle is returned all the same.
        const int y = (int(i) - m_top) * m_itemH;
        CRect client;
        GetClientRect(&client);
        if (!textOnly) {
            *r = CRect(0, y, client.right, y + m_itemH);
            return true;
        }
        // HitTest, DrawRow and the label editor all take the label's place from here, so they
        // agree on it.
        int left = ItemX(rows[i].second);
        if (m_images)
            left += kIconSize + kIconGap;
        // Measured on a DC of no window: a client DC here would ask for another paint.
        CDC measure;
        measure.CreateCompatibleDC(nullptr);
        if (CFont* f = GetFont())
            measure.SelectObject(f);
        // The text's width in the control's font; the rectangle adds kLabelPad on both sides,
        // which DrawRow takes off again.
        const int width = measure.GetTextExtent(item->text).cx;
        *r = CRect(left, y, left + width + 2 * kLabelPad, y + m_itemH);
        return true;
    }
    return false;
}

// ---- look ----

CImageList* CTreeCtrl::SetImageList(CImageList* list, int kind)
{
    // Other kinds of list are refused. The control keeps a plain pointer and does not delete the
    // list, so the caller must keep it alive while it is set.
    if (kind != TVSIL_NORMAL)
        return nullptr;
    CImageList* old = m_images;
    m_images = list;
    // Rows only grow: 16 pixel images need at least 18, and a smaller or null list later leaves
    // the height as it is.
    if (m_images)
        m_itemH = std::max(m_itemH, m_images->GetImageSize().cy + 2);
    Invalidate();
    return old;
}

CImageList* CTreeCtrl::GetImageList(int kind) const
{
    return kind == TVSIL_NORMAL ? m_images : nullptr;
}

COLORREF CTreeCtrl::SetBkColor(COLORREF c)
{
    const COLORREF old = m_bk;
    m_bk = c;
    Invalidate();
    return old;
}

COLORREF CTreeCtrl::SetTextColor(COLORREF c)
{
    const COLORREF old = m_text;
    m_text = c;
    Invalidate();
    return old;
}

// ---- painting ----

void CTreeCtrl::DrawRow(CDC& dc, TreeItem* item, int depth, int y)
{
    // Painted in layers: lines, then the button over them, the icon, and the label last.
    const int x = ItemX(depth);
    const int mid = y + m_itemH / 2;
    const uint32_t style = GetStyle();
    if (style & TVS_HASLINES) {
        CPen pen(PS_DOT, 1, kLines);
        CPen* oldPen = dc.SelectObject(&pen);
        const bool hasParentLine = depth > 0 || (style & TVS_LINESATROOT);
        if (hasParentLine) {
            // The middle of the indent column left of the item; the button below uses the same
            // formula, so it sits on the line. With x 43 and an indent of 20 that is 32.
            const int lx = x - m_indent / 2 - 1;
            // The elbow into this item, and the line on down to its next sibling.
            dc.MoveTo(lx, mid);
            dc.LineTo(x - 1, mid);
            dc.MoveTo(lx, y);
            // For the last child the line stops at the elbow; otherwise it runs to the bottom of
            // the row to meet the next one.
            dc.LineTo(lx, item->parent->children.back().get() == item ? mid : y + m_itemH);
            // The lines of ancestors that still have siblings below.
            int d = depth - 1;
            // d is the depth of ancestor a and picks the column its line runs in, starting with
            // the parent.
            for (const TreeItem* a = item->parent; a && a != m_root.get(); a = a->parent, --d) {
                // A last child has no sibling below, so its column stays empty.
                if (a->parent->children.back().get() == a)
                    continue;
                if (d < 0 && !(style & TVS_LINESATROOT))
                    continue;
                const int ax = ItemX(d) - m_indent / 2 - 1;
                dc.MoveTo(ax, y);
                dc.LineTo(ax, y + m_itemH);
            }
        }
        // The pen goes out of scope here, so the previous one is selected back first.
        dc.SelectObject(oldPen);
    }
    if ((style & TVS_HASBUTTONS) && !item->children.empty()) {
        const int bx = x - m_indent / 2 - 1;
        CRect box(bx - 4, mid - 4, bx + 5, mid + 5);
        // Covers the lines that run behind the button.
        dc.FillSolidRect(box, m_bk);
        CBrush frame(kLines);
        dc.FrameRect(box, &frame);
        CPen pen(PS_SOLID, 1, m_text);
        CPen* oldPen = dc.SelectObject(&pen);
        dc.MoveTo(bx - 2, mid);
        dc.LineTo(bx + 3, mid);
        // The horizontal bar alone is the minus of an open item; the upright makes it a plus.
        if (!item->expanded) {
            dc.MoveTo(bx, mid - 2);
            dc.LineTo(bx, mid + 3);
        }
        dc.SelectObject(oldPen);
    }
    const bool selected = item == m_selected;
    if (m_images) {
        // The second image marks the selected item, not an expanded one.
        const int image = selected ? item->selImage : item->image;
        m_images->Draw(&dc, image, CPoint(x, y + (m_itemH - m_images->GetImageSize().cy) / 2));
    }
    CRect label;
    GetItemRect(item, &label, true);
    COLORREF fill = m_bk, ink = m_text;
    bool filled = false;
    // While a drop target is lit the selection loses its fill, so one row at most is highlighted.
    // Otherwise the selection is bright with the focus, and grey without it only under
    // TVS_SHOWSELALWAYS.
    if (item == m_dropHilite || (selected && !m_dropHilite && m_focus)) {
        fill = kHilite;
        ink = kHiliteText;
        filled = true;
    } else if (selected && !m_dropHilite && (style & TVS_SHOWSELALWAYS)) {
        fill = kIdleSel;
        ink = kHiliteText;
        filled = true;
    }
    if (filled)
        dc.FillSolidRect(label, fill);
    dc.SetTextColor(ink);
    dc.SetBkMode(TRANSPARENT);
    CRect text = label;
    text.DeflateRect(kLabelPad, 0);
    dc.DrawText(item->text, text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
}

void CTreeCtrl::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(client, m_bk);
    // GetItemRect measures with this same font; another one here would not fit the label
    // rectangles.
    if (CFont* f = GetFont())
        dc.SelectObject(f);
    const auto rows = Rows();
    for (int row = m_top; row < int(rows.size()); ++row) {
        const int y = (row - m_top) * m_itemH;
        // Tests the row's top edge, so a last row that is only partly visible is still drawn.
        if (y >= client.bottom)
            break;
        DrawRow(dc, rows[size_t(row)].first, rows[size_t(row)].second, y);
    }
    // Drawn last, over any row that reaches the edge.
    if (GetStyle() & WS_BORDER) {
        CBrush frame(kFrame);
        dc.FrameRect(client, &frame);
    }
}

// ---- mouse and keys ----

void CTreeCtrl::OnLButtonDown(uint32_t, CPoint p)
{
    // Before the hit test, because the end handler may change the tree and the item under the
    // pointer.
    if (m_editing)
        EndEditLabelNow(false);
    SetFocus();
    uint32_t flags = 0;
    HTREEITEM item = HitTest(p, &flags);
    m_pressItem = nullptr;
    if (!item)
        return;
    // The button only opens or closes; it neither selects nor starts a drag.
    if (flags & TVHT_ONITEMBUTTON) {
        Expand(item, TVE_TOGGLE);
        return;
    }
    // Selecting waits for the release, so a press that turns into a drag leaves the selection
    // alone. The state at the press is kept for OnLButtonUp to choose between selecting and
    // editing.
    m_pressItem = item;
    m_pressPt = p;
    m_pressWasSelected = item == m_selected;
    m_pressOnLabel = flags & TVHT_ONITEMLABEL;
}

void CTreeCtrl::OnMouseMove(uint32_t flags, CPoint p)
{
    if (!m_pressItem || !(flags & MK_LBUTTON))
        return;
    // Either axis is enough: a move of (4,0) starts a drag, one of (3,3) does not.
    if (std::abs(p.x - m_pressPt.x) < kDragDistance && std::abs(p.y - m_pressPt.y) < kDragDistance)
        return;
    HTREEITEM item = m_pressItem;
    // Cleared first, so a press starts one drag at most and its release no longer selects or
    // edits.
    m_pressItem = nullptr;
    if (!(GetStyle() & TVS_DISABLEDRAGDROP))
        OnBegindrag(item, m_pressPt);
}

void CTreeCtrl::OnLButtonUp(uint32_t, CPoint p)
{
    HTREEITEM item = m_pressItem;
    m_pressItem = nullptr;
    // Null after a drag, or when the pressed item was deleted in the meantime, since Forget clears
    // m_pressItem.
    if (!IsItem(item))
        return;
    uint32_t flags = 0;
    // A release over another item or empty space cancels the click.
    if (HitTest(p, &flags) != item)
        return;
    // A click that starts and ends on the label of an item already selected opens the editor; any
    // other click selects.
    if (m_pressWasSelected && m_pressOnLabel && (flags & TVHT_ONITEMLABEL) && (GetStyle() & TVS_EDITLABELS))
        EditLabel(item);
    else
        SelectItem(item);
}

void CTreeCtrl::OnRButtonDown(uint32_t, CPoint)
{
    // Keeps the typed text, as a left press does.
    if (m_editing)
        EndEditLabelNow(false);
}

void CTreeCtrl::OnRButtonUp(uint32_t, CPoint)
{
    // The selection is not moved to the item under the pointer.
    OnRclick();
}

bool CTreeCtrl::OnMouseWheel(uint32_t, short delta, CPoint)
{
    // A notch of 120 scrolls three rows, upwards when positive. Turns smaller than 40 round to no
    // rows.
    m_top -= delta / 40;
    ClampScroll();
    Invalidate();
    return true;
}

void CTreeCtrl::OnKeyDown(uint32_t vk, uint32_t, uint32_t)
{
    const auto rows = Rows();
    // Without a selection row is -1, so Down picks the first row and Up does nothing.
    int row = m_selected ? RowOf(m_selected) : -1;
    switch (vk) {
    case VK_UP:
        if (row > 0)
            SelectItem(rows[size_t(row - 1)].first);
        break;
    case VK_DOWN:
        if (row + 1 < int(rows.size()))
            SelectItem(rows[size_t(row + 1)].first);
        break;
    case VK_LEFT:
        // Left closes an open branch first; on a closed or childless item it moves to the parent,
        // and a top-level item stays put.
        if (m_selected && m_selected->expanded && !m_selected->children.empty())
            Expand(m_selected, TVE_COLLAPSE);
        else if (HTREEITEM parent = GetParentItem(m_selected))
            SelectItem(parent);
        break;
    case VK_RIGHT:
        if (m_selected)
            Expand(m_selected, TVE_EXPAND);
        break;
    case VK_F2:
        if (m_selected && (GetStyle() & TVS_EDITLABELS))
            EditLabel(m_selected);
        break;
    default: break;
    }
}

void CTreeCtrl::OnSetFocus(CWnd*)
{
    m_focus = true;
    Invalidate();
}

void CTreeCtrl::OnKillFocus(CWnd*)
{
    m_focus = false;
    Invalidate();
}

// ---- label editing ----

CEdit* CTreeCtrl::EditLabel(HTREEITEM item)
{
    if (!IsItem(item) || !GetSafeHwnd())
        return nullptr;
    if (m_editing)
        EndEditLabelNow(false);
    // The handle is checked again after each handler, as ending the previous edit or the begin
    // handler may delete the item. A begin handler that returns true forbids the edit.
    if (!IsItem(item) || OnBeginlabeledit(item))
        return nullptr;
    if (!IsItem(item))
        return nullptr;
    // Scrolls first, since the editor is placed at the label's rectangle in the client area.
    EnsureVisible(item);
    CRect r;
    GetItemRect(item, &r, true);
    CRect client;
    GetClientRect(&client);
    // Leaves at least 40 pixels to type into, and aims for a width of 120 as far as the client
    // area allows. A label from 20 to 60 in a client 200 wide gives max(100, min(200, 140)) = 140.
    r.right = std::max(r.right + 40, std::min(client.right, r.left + 120));
    // The editor object is kept between edits; only its window is created and destroyed each time.
    if (!m_edit)
        m_edit = std::make_unique<CLabelEdit>(this);
    if (!m_edit->Create(WS_CHILD | WS_VISIBLE | WS_BORDER | ES_LEFT | ES_AUTOHSCROLL, r, this, 1))
        return nullptr;
    if (CFont* f = GetFont())
        m_edit->SetFont(f);
    m_edit->SetWindowText(item->text);
    m_edit->SetSel(0, -1);
    // Set only once the window exists, and before SetFocus, so a focus loss from then on finds an
    // edit to end.
    m_editItem = item;
    m_editing = true;
    m_edit->SetFocus();
    return m_edit.get();
}

CEdit* CTreeCtrl::GetEditControl() const
{
    // m_edit outlives an edit, so m_editing decides whether there is an editor to return.
    return m_editing ? m_edit.get() : nullptr;
}

bool CTreeCtrl::EndEditLabelNow(bool cancel)
{
    if (!m_editing)
        return false;
    // Cleared before anything else, so calls that come back here through the focus loss or the end
    // handler return at once.
    m_editing = false;
    // Read before the window is destroyed, as are the item and the focus.
    const std::string text = m_edit->GetWindowText();
    HTREEITEM item = m_editItem;
    m_editItem = nullptr;
    const bool hadFocus = CWnd::GetFocus() == m_edit.get();
    // The editor's window goes through the event loop, so this may run inside its own handlers.
    m_edit->DestroyWindow();
    // The tree takes the focus back only if the editor had it, so a click into another window
    // keeps the focus there.
    if (hadFocus && GetSafeHwnd())
        SetFocus();
    if (!IsItem(item))
        return true;
    // Null tells the handler of a cancel. The text is stored only if the handler returns true and
    // has not deleted the item.
    if (OnEndlabeledit(item, cancel ? nullptr : &text) && IsItem(item))
        SetItemText(item, text);
    Invalidate();
    return true;
}

CImageList* CTreeCtrl::CreateDragImage(HTREEITEM item)
{
    CRect label;
    // An item inside a collapsed branch has no rectangle and so no drag image.
    if (!GetItemRect(item, &label, true))
        return nullptr;
    const int iconW = m_images ? kIconSize + kIconGap : 0;
    // The label's width already includes its padding: 50 pixels of text make 54, and 73 with the
    // icon.
    const int w = iconW + label.Width();
    const int h = m_itemH;
    CBitmap bm;
    if (!bm.CreateBitmap(w, h, 1, 32, nullptr))
        return nullptr;
    CDC mem;
    mem.CreateCompatibleDC(nullptr);
    CBitmap* old = mem.SelectObject(&bm);
    mem.FillSolidRect(CRect(0, 0, w, h), m_bk);
    if (m_images)
        m_images->Draw(&mem, item->image, CPoint(0, (h - m_images->GetImageSize().cy) / 2));
    if (CFont* f = GetFont())
        mem.SelectObject(f);
    mem.SetTextColor(m_text);
    mem.SetBkMode(TRANSPARENT);
    mem.DrawText(item->text, CRect(iconW + kLabelPad, 0, w, h), DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    // The bitmap is released from the DC before the image list takes its picture.
    mem.SelectObject(old);
    // On success the list passes to the caller, who must delete it.
    auto* list = new CImageList;
    if (!list->Create(w, h, ILC_COLOR32, 1, 0) || list->Add(&bm, CLR_NONE) < 0) {
        delete list;
        return nullptr;
    }
    return list;
}

// ---- default handlers ----

void CTreeCtrl::OnBegindrag(HTREEITEM, CPoint) {}
// False lets the edit begin; an override returns true to forbid it.
bool CTreeCtrl::OnBeginlabeledit(HTREEITEM)
{
    return false;
}
// False drops the typed text, so labels change only where a derived class accepts them.
bool CTreeCtrl::OnEndlabeledit(HTREEITEM, const std::string*)
{
    return false;
}
void CTreeCtrl::OnSelchanged(HTREEITEM, HTREEITEM) {}
void CTreeCtrl::OnRclick() {}
