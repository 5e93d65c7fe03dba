// CNdTreeCtrl: the tree view of a vehicle's nodes, with renaming, a context menu to insert and delete nodes, and drag and drop of subtrees.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/gui/TreeCtrl.h"
#include "platform/sys/RuntimeClass.h"

class CImageList;
class CNode;
class CVehicle;

// CObject comes first, so the menu's commands (CObject member functions) reach the control without an
// address adjustment.
class CNdTreeCtrl : public CObject, public CTreeCtrl {
public:
    CNdTreeCtrl() = default;
    ~CNdTreeCtrl() override;
    CNdTreeCtrl(const CNdTreeCtrl&) = delete;
    CNdTreeCtrl& operator=(const CNdTreeCtrl&) = delete;

    // Inserts the node's item under parent (the top level for null) and then its subtree in child order,
    // each sorted among its siblings; expands parent. Returns the node's item.
    HTREEITEM InsertIntoTree(HTREEITEM parent, CNode* node);
    // 1 when item is ancestor or lies below it, else 0 (also for a null item).
    int IsDescendant(HTREEITEM ancestor, HTREEITEM item) const;
    CNode* NodeOf(HTREEITEM item) const { return reinterpret_cast<CNode*>(GetItemData(item)); }
    HTREEITEM ItemOf(const CNode* node) const
    {
        return node ? FindItemByData(reinterpret_cast<uintptr_t>(node)) : nullptr;
    }
    // Gives every node of node's subtree that has no item one under its parent's item (a parentless node
    // at the top level); a node whose parent the tree does not show stays without one.
    void AddMissingItems(CNode* node);
    // Removes the node's item with its sub-items, if the tree shows it.
    void DeleteNodeItem(const CNode* node);
    // Shows every item's node name again (names also change outside the tree: a transducer's type or id).
    void RefreshTexts();

    // Menu commands on the vehicle's selected node.
    void OnInsert(int type);
    void OnInsSonar(int index);
    void OnDelete();

    // Called with the node of each new selection once the vehicle holds it: the page around the tree
    // moves its form there. The vehicle's other windows are not told of a plain selection.
    std::function<void(CNode*)> onSelect;

    CVehicle* vehicle = nullptr;
    CImageList* dragImage = nullptr;
    int32_t dragging = 0;
    HTREEITEM dragItem = nullptr;
    HTREEITEM dropItem = nullptr;

protected:
    void OnBegindrag(HTREEITEM item, CPoint p) override;
    bool OnBeginlabeledit(HTREEITEM item) override;
    bool OnEndlabeledit(HTREEITEM item, const std::string* text) override;
    void OnSelchanged(HTREEITEM oldItem, HTREEITEM newItem) override;
    void OnRclick() override;
    void OnMouseMove(uint32_t flags, CPoint p) override;
    void OnLButtonUp(uint32_t flags, CPoint p) override;
    void OnCaptureChanged(CWnd* newCapture) override;

private:
    // Ends the drag image and the capture; the tree is left as it is.
    void EndDrag();
    // Hangs a new node under the selected node and shows it selected.
    void Adopt(CNode* node);
};
