// The node selection combo: filling from the vehicle's tree by kind and array mask, and writing the choice to its owner.
#include "vehicle/NdSelCB.h"

#include <cmath>

#include "data/ArrType.h"
#include "platform/sys/Sync.h"
#include "vehicle/NdXd.h"
#include "vehicle/Vehicle.h"

// Offers a vehicle's nodes of one kind in a combo and stores the chosen one in a pointer its owner
// supplied. Init records the binding and calls Fill, which attaches each node's pointer to its
// entry; Execute reads that pointer back and writes it to the target. Controls are on a static
// list from construction to destruction, so UpdateAll can refill them when nodes change.
CList_Ptr<CNdSelCB> CNdSelCB::s_ndSels;

CNdSelCB::CNdSelCB()
{
    CEVal::Init(&selIndex);
    s_ndSels.AddTail(this);
}

CNdSelCB::~CNdSelCB()
{
    // Without this, UpdateAll would reach a destroyed control.
    s_ndSels.Remove(this);
}

void CNdSelCB::Init(CVehicle* v, CNode** tgt, unsigned nodeKind, unsigned mask)
{
    if (v && tgt) {
        Init(v, &v->crp, tgt, nodeKind, mask);
        return;
    }
    vehicle = nullptr;
    target = nullptr;
    root = nullptr;
}

void CNdSelCB::Init(CVehicle* v, CNode* rootNode, CNode** tgt, unsigned nodeKind, unsigned mask)
{
    vehicle = v;
    root = rootNode;
    target = tgt;
    kind = nodeKind;
    arrayMask = mask;
    Fill();
}

void CNdSelCB::Fill()
{
    if (!GetSafeHwnd())
        return;
    ResetContent();
    if (vehicle && target) {
        CList_Ptr<CNode> nodes;
        vehicle->crp.EnumerateList(int(int32_t(kind)), nodes);
        for (COruPtr* p = nodes.GetHeadPos(); p; p = p->next) {
            auto* n = static_cast<CNode*>(p->data);
            std::string text = n->name;
            if (auto* arr = dynamic_cast<CNdArr*>(n)) {
                const CArrType* row = arr->Details();
                const uint32_t k = row ? uint32_t(row->Kind) : 0;
                // An array is skipped if its kind has a bit outside the mask: mask 3 keeps kind 1
                // and drops kind 4. Mask 0 keeps all arrays.
                if (arrayMask && (k & ~arrayMask))
                    continue;
                if (dispStyle == 1)
                    text = arr->GetDescription();
                else if (dispStyle == 2 && n->parent)
                    text = n->parent->name + "->" + n->name;
            }
            int index = AddString(text, n);
            if (n == *target)
                selIndex = index + 1;
        }
    }
    // Its null item data makes Execute clear the target.
    InsertString(0, "<none>", nullptr);
    if (selIndex == -1)
        selIndex = 0;
}

void CNdSelCB::UpdateAll(CVehicle* v)
{
    for (COruPtr* p = s_ndSels.GetHeadPos(); p; p = p->next) {
        auto* cb = static_cast<CNdSelCB*>(p->data);
        if (v && cb->vehicle != v)
            continue;
        cb->Init(cb->vehicle, cb->root, cb->target, cb->kind, cb->arrayMask);
        if (cb->GetSafeHwnd())
            cb->Invalidate();
    }
}

void CNdSelCB::Execute()
{
    if (!vehicle || !target)
        return;
    const int i = int(std::trunc(GetVal()));
    // An index beyond the entries (a value written while the list was empty) chooses nothing.
    CNode* chosen = i < 0 || i >= GetCount() ? nullptr : static_cast<CNode*>(GetItemData(unsigned(i)));
    if (m_mutex) {
        CMutexLock lock(*m_mutex);
        *target = chosen;
    } else {
        *target = chosen;
    }
    CECombo::Execute();
}
