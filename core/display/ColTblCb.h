// CColTblCb: a combo box that picks a registered colour table for a working copy, drawing each table as a strip.
#pragma once

#include "core/controls/EList.h"
#include "platform/sys/RuntimeClass.h"

class CColTbl;

class CColTblCb : public CObject, public CECombo {
public:
    CColTblCb() : CColTblCb(nullptr) {}
    explicit CColTblCb(CColTbl* working);

    CELEnt* FillCombo(CEList& list, void* current);
    void DrawEntry(CDC* dc, CRect rect, const CELEnt& ent, int selected);
    // Gives the working table the chosen table's colours, then runs the owner's change callback.
    void Execute() override;

    CColTbl* m_working = nullptr;
};
