// CColTblCb: a combo box that picks a registered colour table for a working copy, drawing each table as a strip.
#pragma once

#include "core/controls/EList.h"
#include "platform/sys/RuntimeClass.h"

#include <string>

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

protected:
    // A selector taller than it is wide stands its tables on end: vertical names, and its list in columns
    // beside it, as tall as the selector. In rows, every table would take a row as tall as the selector,
    // and the list would run far past the screen.
    void OnSize(uint32_t type, int cx, int cy) override;
    // A working table whose source is a palette's own copy, not a registered table, names no entry:
    // the face then shows the working table, the colours in force, instead of an empty box.
    bool DrawUnlisted(CDC* dc, const CRect& inner) override;

private:
    void DrawTable(CDC* dc, CRect rect, const CColTbl& table, int selected) const;
    void DrawTable(CDC* dc, CRect rect, const CColTbl& table, int selected, const std::string& name) const;
};
