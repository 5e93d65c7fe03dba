// The node tree control: items mirroring a vehicle's nodes, selection, renaming, the insert and delete menu, and drag and drop.
#include "vehicle/NdTreeCtrl.h"

#include <string>
#include <vector>

#include "core/base/OruMsg.h"
#include "core/controls/EMenu.h"
#include "platform/gui/Cursor.h"
#include "platform/gui/ImageList.h"
#include "vehicle/NdXd.h"
#include "vehicle/Vehicle.h"

namespace {

// Where the drag image hangs from the cursor: below and to the right, clear of the item under it.
constexpr CPoint kDragHotSpot(-15, -15);

bool IsDevice(const CNode* node)
{
    const CNdInf* inf = node ? node->Info() : nullptr;
    return !inf || inf->isDevice;
}

// Names travel in comma-separated definition lines and must not be empty there, so a name that would
// not come back from the settings file is refused.
bool StorableName(const std::string& name)
{
    return name.find_first_not_of(" \t") != std::string::npos && name.find(',') == std::string::npos;
}

} // namespace

CNdTreeCtrl::~CNdTreeCtrl()
{
    if (dragging)
        EndDrag();
    delete dragImage;
}

HTREEITEM CNdTreeCtrl::InsertIntoTree(HTREEITEM parent, CNode* node)
{
    if (!node)
        return nullptr;
    HTREEITEM item = InsertItem(node->name, node->type, node->type, parent ? parent : TVI_ROOT, TVI_SORT);
    if (!item)
        return nullptr;
    SetItemData(item, reinterpret_cast<uintptr_t>(node));
    for (COruPtr* p = node->GetHeadPos(); p; p = p->next)
        InsertIntoTree(item, static_cast<CNode*>(p->data));
    if (parent)
        Expand(parent, TVE_EXPAND);
    return item;
}

int CNdTreeCtrl::IsDescendant(HTREEITEM ancestor, HTREEITEM item) const
{
    for (HTREEITEM p = item; p; p = GetParentItem(p))
        if (p == ancestor)
            return 1;
    return 0;
}

void CNdTreeCtrl::AddMissingItems(CNode* node)
{
    if (!node)
        return;
    if (!ItemOf(node)) {
        HTREEITEM parent = ItemOf(node->parent);
        // The new item brings its whole subtree.
        if (parent || !node->parent)
            InsertIntoTree(parent, node);
        return;
    }
    for (COruPtr* p = node->GetHeadPos(); p; p = p->next)
        AddMissingItems(static_cast<CNode*>(p->data));
}

void CNdTreeCtrl::DeleteNodeItem(const CNode* node)
{
    if (HTREEITEM item = ItemOf(node)) {
        if (IsDescendant(item, dragItem))
            dragItem = nullptr;
        if (IsDescendant(item, dropItem))
            dropItem = nullptr;
        DeleteItem(item);
    }
}

void CNdTreeCtrl::RefreshTexts()
{
    std::vector<HTREEITEM> stack;
    for (HTREEITEM top = GetRootItem(); top; top = GetNextSiblingItem(top))
        stack.push_back(top);
    while (!stack.empty()) {
        HTREEITEM item = stack.back();
        stack.pop_back();
        if (const CNode* node = NodeOf(item); node && GetItemText(item) != node->name)
            SetItemText(item, node->name);
        for (HTREEITEM c = GetChildItem(item); c; c = GetNextSiblingItem(c))
            stack.push_back(c);
    }
}

// ---- selection and renaming ----

void CNdTreeCtrl::OnSelchanged(HTREEITEM, HTREEITEM newItem)
{
    CNode* node = NodeOf(newItem);
    if (vehicle)
        vehicle->SelectNode(node);
    if (onSelect)
        onSelect(node);
}

bool CNdTreeCtrl::OnBeginlabeledit(HTREEITEM item)
{
    CNode* node = NodeOf(item);
    // Transducers are named by their type and id, arrays by their table row.
    return !node || node->type == ND_XD || node->type == ND_ARR;
}

bool CNdTreeCtrl::OnEndlabeledit(HTREEITEM item, const std::string* text)
{
    CNode* node = NodeOf(item);
    if (!text || !node || !StorableName(*text))
        return false;
    if (*text == node->name)
        return true;
    node->name = *text;
    SetItemText(item, *text);
    if (vehicle)
        vehicle->NotifyWnd(ORUNFY_NODE_RENAMED, node);
    return true;
}

// ---- context menu and its commands ----

void CNdTreeCtrl::OnRclick()
{
    CPoint p = GetCursorPos();
    ScreenToClient(&p);
    if (HTREEITEM hit = HitTest(p)) {
        SelectItem(hit);
        CNode* node = NodeOf(hit);
        if (node && vehicle && vehicle->selNode != node)
            vehicle->SelectNode(node);
    }
    CNode* sel = vehicle ? vehicle->selNode : nullptr;
    if (!sel)
        return;
    auto* menu = new CEMenu;
    if (!IsDevice(sel)) {
        CEMenu* insert = menu->AddSubMenu("Insert");
        CEMenu* sonar = insert->AddSubMenu("Sonar");
        for (int i = 0; i < CNdXd::kTypes; ++i)
            sonar->AddCmd(CNdXd::s_types[i].name, this, &CNdTreeCtrl::OnInsSonar, i);
        insert->AddSep();
        for (int t = ND_NODE; t < ND_TYPES; ++t)
            insert->AddCmd(CNode::s_info[t].typeName, this, &CNdTreeCtrl::OnInsert, t);
        menu->AddSep();
    }
    if (sel->type != ND_CRP && sel->type != ND_ARR)
        menu->AddCmd("Delete", this, &CNdTreeCtrl::OnDelete);
    if (menu->Count() == 0) {
        delete menu;
        return;
    }
    menu->Popup(GetCursorPos());
}

void CNdTreeCtrl::Adopt(CNode* node)
{
    CNode* sel = vehicle->selNode;
    sel->AddChild(node);
    if (auto* xd = dynamic_cast<CNdXd*>(node))
        xd->SetupChildArrays();
    // A node the tree does not show gets no item of its own at the top level.
    if (HTREEITEM parent = ItemOf(sel))
        SelectItem(InsertIntoTree(parent, node));
    else
        vehicle->SelectNode(node);
    vehicle->crp.CalcRelMat();
    vehicle->NotifyWnd(ORUNFY_NODE_INSERTED, node);
}

void CNdTreeCtrl::OnInsert(int type)
{
    // A second reference point has no meaning; type 0 is never offered.
    if (!vehicle || !vehicle->selNode || type <= ND_CRP || type >= ND_TYPES)
        return;
    if (!vehicle->selNode->ChildTypeAllowed(type))
        return;
    CNode* node = CNode::Create(type);
    if (!node)
        return;
    node->name = CNode::s_info[type].typeName;
    Adopt(node);
}

void CNdTreeCtrl::OnInsSonar(int index)
{
    if (!vehicle || !vehicle->selNode || index < 0 || index >= CNdXd::kTypes)
        return;
    if (!vehicle->selNode->ChildTypeAllowed(ND_XD))
        return;
    auto* xd = new CNdXd;
    xd->xdType = index;
    Adopt(xd);
}

void CNdTreeCtrl::OnDelete()
{
    CNode* node = vehicle ? vehicle->selNode : nullptr;
    // The menu never offers these: the root stays, and a transducer keeps the arrays of its type.
    if (!node || node->type == ND_CRP || node->type == ND_ARR)
        return;
    // No item of ours outlives its node.
    DeleteNodeItem(node);
    vehicle->DestroyNode(node);
}

// ---- drag and drop ----

void CNdTreeCtrl::OnBegindrag(HTREEITEM item, CPoint)
{
    CNode* node = NodeOf(item);
    if (!vehicle || vehicle->locked || !GetParentItem(item) || !node || node->type == ND_ARR)
        return;
    dragItem = item;
    dropItem = nullptr;
    delete dragImage;
    dragImage = CreateDragImage(item);
    if (!dragImage)
        return;
    dragging = 1;
    dragImage->BeginDrag(0, kDragHotSpot);
    CImageList::DragEnter(nullptr, GetCursorPos());
    SetCapture();
}

void CNdTreeCtrl::OnMouseMove(uint32_t flags, CPoint p)
{
    if (!dragging) {
        ::SetCursor(LoadCursorById(IDC_ARROW));
        CTreeCtrl::OnMouseMove(flags, p);
        return;
    }
    CPoint screen = p;
    ClientToScreen(&screen);
    CImageList::DragMove(screen);
    HTREEITEM hit = HitTest(p);
    HTREEITEM target = nullptr;
    if (hit) {
        const bool refused = IsDevice(NodeOf(hit)) || IsDescendant(dragItem, hit);
        ::SetCursor(LoadCursorById(refused ? IDC_NO : IDC_ARROW));
        if (!refused)
            target = hit;
    }
    if (target != GetDropHilightItem()) {
        CImageList::DragShowNolock(false);
        SelectDropTarget(target);
        CImageList::DragShowNolock(true);
    }
    dropItem = target;
}

void CNdTreeCtrl::EndDrag()
{
    dragging = 0;
    CImageList::DragLeave(this);
    CImageList::EndDrag();
    delete dragImage;
    dragImage = nullptr;
    if (CWnd::GetCapture() == this)
        ReleaseCapture();
    SelectDropTarget(nullptr);
}

void CNdTreeCtrl::OnLButtonUp(uint32_t flags, CPoint p)
{
    if (!dragging) {
        CTreeCtrl::OnLButtonUp(flags, p);
        return;
    }
    EndDrag();
    HTREEITEM from = dragItem, to = dropItem;
    dragItem = dropItem = nullptr;
    CNode* node = NodeOf(from);
    CNode* target = NodeOf(to);
    if (!IsItem(from) || !IsItem(to) || !node || !target || !vehicle || IsDescendant(from, to))
        return;
    const bool wasSelected = GetSelectedItem() == from;
    DeleteItem(from);
    HTREEITEM moved = InsertIntoTree(to, node);
    if (node->parent)
        node->parent->Remove(node);
    target->AddChild(node);
    vehicle->crp.CalcRelMat();
    if (wasSelected)
        SelectItem(moved);
    vehicle->NotifyWnd(ORUNFY_SELECT, nullptr);
}

void CNdTreeCtrl::OnCaptureChanged(CWnd* newCapture)
{
    // Another window took the mouse in the middle of a drag: the drag ends without a drop.
    if (dragging) {
        EndDrag();
        dragItem = dropItem = nullptr;
    }
    CTreeCtrl::OnCaptureChanged(newCapture);
}
