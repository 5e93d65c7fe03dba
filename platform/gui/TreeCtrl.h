// CTreeCtrl: a tree view of labelled items with icons, drawn and driven by us (lines, sorted insertion, in-place label editing, drop highlight, drag start).
//
// What our code expects of the framework's tree view, and how it maps here:
// - Items are handles (HTREEITEM) carrying a text, an image and a selected image (indices into the
//   normal image list), a pointer-sized value and an expanded state. A handle stays valid until its item
//   or an ancestor is deleted; every call checks its handle, so a stale one does nothing.
// - InsertItem places an item first, last, after a sibling, or sorted (TVI_SORT: by text, case
//   ignored, after equal texts). DeleteItem removes the item with its sub-items; when the selected item
//   goes, nothing is selected afterwards and no selection change is reported.
// - Mouse: a left press on an item selects it when the button is released without a drag; a press that
//   moves 4 pixels or more with the button held starts a drag instead (OnBegindrag; the control keeps
//   nothing of it, the handler does the rest). A release on the label of the item that was already
//   selected opens the label editor (TVS_EDITLABELS), as does F2. A right click reports OnRclick; the
//   handler finds the item with GetCursorPos and HitTest. Up and Down move the selection, Left and Right
//   collapse and expand.
// - The notifications are reflected: they arrive at the control's own virtual handlers (OnBegindrag,
//   OnBeginlabeledit, OnEndlabeledit, OnSelchanged, OnRclick), which a derived control overrides.
// - The label editor is an edit field over the label: Enter or leaving it ends the edit with its text,
//   Escape cancels it.
#pragma once

#include "platform/gui/Edit.h"
#include "platform/gui/Wnd.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

class CImageList;

struct TreeItem;
using HTREEITEM = TreeItem*;

// Placement handles of InsertItem.
inline const HTREEITEM TVI_ROOT = reinterpret_cast<HTREEITEM>(~uintptr_t(0xFFFF));
inline const HTREEITEM TVI_FIRST = reinterpret_cast<HTREEITEM>(~uintptr_t(0xFFFE));
inline const HTREEITEM TVI_LAST = reinterpret_cast<HTREEITEM>(~uintptr_t(0xFFFD));
inline const HTREEITEM TVI_SORT = reinterpret_cast<HTREEITEM>(~uintptr_t(0xFFFC));

// Styles.
constexpr uint32_t TVS_HASBUTTONS = 0x0001;
constexpr uint32_t TVS_HASLINES = 0x0002;
constexpr uint32_t TVS_LINESATROOT = 0x0004;
constexpr uint32_t TVS_EDITLABELS = 0x0008;
constexpr uint32_t TVS_DISABLEDRAGDROP = 0x0010;
constexpr uint32_t TVS_SHOWSELALWAYS = 0x0020;

// Expand codes.
constexpr uint32_t TVE_COLLAPSE = 0x1;
constexpr uint32_t TVE_EXPAND = 0x2;
constexpr uint32_t TVE_TOGGLE = 0x3;

// Image list kinds.
constexpr int TVSIL_NORMAL = 0;

// Hit-test results.
constexpr uint32_t TVHT_NOWHERE = 0x0001;
constexpr uint32_t TVHT_ONITEMICON = 0x0002;
constexpr uint32_t TVHT_ONITEMLABEL = 0x0004;
constexpr uint32_t TVHT_ONITEMINDENT = 0x0008;
constexpr uint32_t TVHT_ONITEMBUTTON = 0x0010;
constexpr uint32_t TVHT_ONITEMRIGHT = 0x0020;
constexpr uint32_t TVHT_ONITEM = TVHT_ONITEMICON | TVHT_ONITEMLABEL;
constexpr uint32_t TVHT_ABOVE = 0x0100;
constexpr uint32_t TVHT_BELOW = 0x0200;

class CTreeCtrl : public CWnd {
public:
    CTreeCtrl();
    ~CTreeCtrl() override;

    // A child tree view (style: WS_ and TVS_ bits).
    bool Create(uint32_t style, const CRect& rect, CWnd* parent, uint32_t id);

    // ---- items ----
    HTREEITEM InsertItem(const std::string& text, int image, int selectedImage, HTREEITEM parent = TVI_ROOT,
                         HTREEITEM after = TVI_LAST);
    HTREEITEM InsertItem(const std::string& text, HTREEITEM parent = TVI_ROOT, HTREEITEM after = TVI_LAST)
    {
        return InsertItem(text, 0, 0, parent, after);
    }
    bool DeleteItem(HTREEITEM item);
    bool DeleteAllItems();
    bool IsItem(HTREEITEM item) const { return item && m_live.count(item) != 0; }
    int GetCount() const { return int(m_live.size()); }

    std::string GetItemText(HTREEITEM item) const;
    bool SetItemText(HTREEITEM item, const std::string& text);
    uintptr_t GetItemData(HTREEITEM item) const;
    bool SetItemData(HTREEITEM item, uintptr_t data);
    bool GetItemImage(HTREEITEM item, int& image, int& selectedImage) const;
    bool SetItemImage(HTREEITEM item, int image, int selectedImage);

    HTREEITEM GetRootItem() const;
    HTREEITEM GetParentItem(HTREEITEM item) const;
    HTREEITEM GetChildItem(HTREEITEM item) const;
    HTREEITEM GetNextSiblingItem(HTREEITEM item) const;
    HTREEITEM GetPrevSiblingItem(HTREEITEM item) const;
    bool ItemHasChildren(HTREEITEM item) const { return GetChildItem(item) != nullptr; }
    // The first item (pre-order) whose data is data, or null.
    HTREEITEM FindItemByData(uintptr_t data) const;

    bool Expand(HTREEITEM item, uint32_t code);
    bool IsExpanded(HTREEITEM item) const;
    // Expands the item's ancestors and scrolls it into view.
    bool EnsureVisible(HTREEITEM item);

    // ---- selection and drop highlight ----
    HTREEITEM GetSelectedItem() const { return m_selected; }
    // Selects the item (null: none) and reports the change through OnSelchanged.
    bool SelectItem(HTREEITEM item);
    HTREEITEM GetDropHilightItem() const { return m_dropHilite; }
    bool SelectDropTarget(HTREEITEM item);

    // ---- geometry ----
    HTREEITEM HitTest(CPoint client, uint32_t* flags = nullptr) const;
    // The item's row (textOnly: its icon-less label) in client coordinates; false when it is not shown.
    bool GetItemRect(HTREEITEM item, CRect* r, bool textOnly) const;
    int GetItemHeight() const { return m_itemH; }
    int GetIndent() const { return m_indent; }

    // ---- look ----
    CImageList* SetImageList(CImageList* list, int kind);
    CImageList* GetImageList(int kind) const;
    COLORREF SetBkColor(COLORREF c);
    COLORREF GetBkColor() const { return m_bk; }
    COLORREF SetTextColor(COLORREF c);
    COLORREF GetTextColor() const { return m_text; }

    // ---- label editing ----
    // Opens the label editor on the item unless OnBeginlabeledit refuses; returns the editor, else null.
    CEdit* EditLabel(HTREEITEM item);
    CEdit* GetEditControl() const;
    // Ends an open edit, keeping its text unless cancel.
    bool EndEditLabelNow(bool cancel);

    // A new image list of one image showing the item's icon and label, for a drag (the caller owns it), or
    // null when the item is not shown.
    CImageList* CreateDragImage(HTREEITEM item);

protected:
    // ---- reflected notifications ----
    // A drag of item began at client point p (the button is still down).
    virtual void OnBegindrag(HTREEITEM item, CPoint p);
    // Return true to refuse editing the item's label.
    virtual bool OnBeginlabeledit(HTREEITEM item);
    // The edit ended: text is null when it was cancelled. Return true to let the item show the text.
    virtual bool OnEndlabeledit(HTREEITEM item, const std::string* text);
    virtual void OnSelchanged(HTREEITEM oldItem, HTREEITEM newItem);
    virtual void OnRclick();

    void OnPaint() override;
    bool OnEraseBkgnd(CDC*) override { return true; }
    void OnLButtonDown(uint32_t flags, CPoint p) override;
    void OnLButtonUp(uint32_t flags, CPoint p) override;
    void OnMouseMove(uint32_t flags, CPoint p) override;
    void OnRButtonDown(uint32_t flags, CPoint p) override;
    void OnRButtonUp(uint32_t flags, CPoint p) override;
    bool OnMouseWheel(uint32_t flags, short delta, CPoint screen) override;
    void OnKeyDown(uint32_t vk, uint32_t repeat, uint32_t flags) override;
    void OnSetFocus(CWnd* oldWnd) override;
    void OnKillFocus(CWnd* newWnd) override;
    void OnDestroy() override;

private:
    class CLabelEdit;
    friend class CLabelEdit;

    TreeItem* Parent(HTREEITEM parent) const;
    void Forget(TreeItem* item);
    // The items shown, top to bottom, with their depth.
    std::vector<std::pair<TreeItem*, int>> Rows() const;
    int RowOf(const TreeItem* item) const;
    int ItemX(int depth) const;
    void DrawRow(CDC& dc, TreeItem* item, int depth, int y);
    void ClampScroll();

    std::unique_ptr<TreeItem> m_root; // holds the top-level items; never shown
    std::unordered_set<const TreeItem*> m_live;
    HTREEITEM m_selected = nullptr;
    HTREEITEM m_dropHilite = nullptr;
    CImageList* m_images = nullptr;
    COLORREF m_bk = 0x00FFFFFF;
    COLORREF m_text = 0x00000000;
    int m_itemH = 18;
    int m_indent = 19;
    int m_top = 0; // first row shown
    bool m_focus = false;

    // A left press on an item, until release or drag.
    HTREEITEM m_pressItem = nullptr;
    CPoint m_pressPt;
    bool m_pressWasSelected = false;
    bool m_pressOnLabel = false;

    std::unique_ptr<CLabelEdit> m_edit;
    HTREEITEM m_editItem = nullptr;
    bool m_editing = false;
};
