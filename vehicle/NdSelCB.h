// CNdSelCB: a combo listing a vehicle's nodes of one kind, writing the chosen node into its owner's pointer.
#pragma once

#include <cstdint>

#include "core/base/OruList.h"
#include "core/controls/EList.h"

class CNode;
class CVehicle;

class CNdSelCB : public CECombo {
public:
    CNdSelCB();
    ~CNdSelCB() override;
    CNdSelCB(const CNdSelCB&) = delete;
    CNdSelCB& operator=(const CNdSelCB&) = delete;

    static CList_Ptr<CNdSelCB> s_ndSels;

    void Init(CVehicle* v, CNode** tgt, unsigned nodeKind, unsigned mask);
    void Init(CVehicle* v, CNode* rootNode, CNode** tgt, unsigned nodeKind, unsigned mask);
    // Refills the combos of one vehicle, or every combo for null.
    static void UpdateAll(CVehicle* v);
    // The owner's pointer changes under the control's mutex (its window's), so a task sees it change
    // only under its main lock.
    void Execute() override;

    int selIndex = 0;
    CVehicle* vehicle = nullptr;
    CNode** target = nullptr;
    CNode* root = nullptr;
    uint32_t kind = 0;
    uint32_t arrayMask = 0;
    // How arrays are shown: 1 their description, 2 "parent->name", else their name.
    int32_t dispStyle = 0;

private:
    void Fill();
};
