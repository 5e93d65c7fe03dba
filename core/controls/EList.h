// CELEnt, CStrVal, CEList, CECombo, CEGrid: list entries, named values, the combo with its pop-up list, and the two-axis grid picker.
#pragma once

#include <list>
#include <string>
#include <vector>

#include "core/controls/ECtrl.h"

class CECombo;

// One entry of a combo's list: text, pointer and value.
class CELEnt {
public:
    CELEnt() = default;
    explicit CELEnt(const std::string& text) : m_text(text) {}
    CELEnt(const std::string& text, void* ptr) : m_text(text), m_ptr(ptr) {}
    CELEnt(const std::string& text, double value) : m_text(text), m_val(value) {}

    std::string m_text;
    void* m_ptr = nullptr;
    double m_val = 0.0;
};

// A named value.
class CStrVal {
public:
    CStrVal() = default;
    CStrVal(const std::string& text, double value) : m_text(text), m_val(value) {}

    std::string m_text;
    double m_val = 0.0;
};

constexpr int ECT_LIST = 0x1000;

// The pop-up list of a combo; it holds the combo's entries. Entries run in lines: rows down a column, or
// 20-pixel columns across a band. A list longer than the screen allows wraps into further lines beside
// the first, so every entry stays where the pointer can reach it.
class CEList : public CECtrl {
public:
    using DrawCb = void (CObject::*)(CDC*, CRect, const CELEnt&, int);

    CEList();
    int SelFromStr(const std::string& text) const;
    int SelFromPtr(const void* p) const;
    int SelFromVal(double v) const;
    int GetCount() const { return int(m_ents.size()); }
    // The entry under a client point, -1 when none.
    int EntryAt(CPoint p) const;
    // Where entry i is drawn, in client coordinates.
    CRect EntryRect(int i) const;
    void Draw(CDC* dc) override;

    // Width of an entry in a list of columns.
    static constexpr int kColumnW = 20;

    std::vector<CELEnt> m_ents;
    int m_hl = -1;
    CECombo* m_combo = nullptr;
    CObject* m_drawObj = nullptr;
    DrawCb m_drawCb = nullptr;
    int m_horiz = 1;
    int m_perLine = 0;  // entries in one line before the next begins; 0: all in one line
    int m_lineSize = 0; // width of a column of rows, height of a band of columns; 0: the combo's

protected:
    void OnLButtonDown(uint32_t flags, CPoint p) override;
    void OnRButtonDown(uint32_t flags, CPoint p) override;
    void OnMouseMove(uint32_t flags, CPoint p) override;

private:
    void CloseList();
    int PerLine() const;
    int LineSize() const;
    // Distance from one entry to the next along a line.
    int Pitch() const;
};

class CECombo : public CECtrl {
public:
    using ListCb = CELEnt* (CObject::*)(CEList&, void*);

    CECombo();
    int AddString(const std::string& text, void* ptr = nullptr);
    int AddValue(const std::string& text, double value);
    void InsertString(unsigned index, const std::string& text, void* ptr = nullptr);
    void SetItemData(unsigned index, void* ptr);
    void* GetItemData(unsigned index) const;
    void ResetContent();
    void LoadIndex(int n);
    void LoadSList(const std::list<std::string>& texts);
    void SetListCallback(CObject* obj, ListCb cb);
    template <class T> void SetListCallback(T* obj, CELEnt* (T::*cb)(CEList&, void*))
    {
        SetListCallback(static_cast<CObject*>(obj), static_cast<ListCb>(cb));
    }
    void SetOwnerDraw(CObject* obj, CEList::DrawCb cb)
    {
        m_list.m_drawObj = obj;
        m_list.m_drawCb = cb;
    }
    std::string GetSel() const;
    int GetCount() const { return m_list.GetCount(); }
    // The index of the chosen entry, -1 when the variable names none.
    int Chosen() const;
    // Applies a choice from the list to the variable, then runs the callbacks.
    void Choose(int e);
    // Where the list opens, in screen coordinates, for a combo at combo (screen), kept inside area.
    CRect ListRect(const CRect& combo, const CRect& area) const;
    // The same on a screen of that size with its corner at the origin.
    CRect ListRect(const CRect& combo, int screenW, int screenH) const;
    // Layouts 2 and 3: vertical text, the list in columns beside the combo.
    bool InColumns() const { return m_layout == 2 || m_layout == 3; }
    void Draw(CDC* dc) override;

    CEList m_list;
    int m_mouse = 0; // 1 over, 4 pressed (list open)
    int m_values = 0;
    CObject* m_lcObj = nullptr;
    ListCb m_lcCb = nullptr;
    int m_layout = 0;

protected:
    void OnLButtonDown(uint32_t flags, CPoint p) override;
    void OnLButtonUp(uint32_t flags, CPoint p) override;
    void OnMouseMove(uint32_t flags, CPoint p) override;
    void OnCaptureChanged(CWnd* newCapture) override;
    // Draws the face inside inner when the variable holds a value no entry of the list names; false
    // leaves the face to the combo, which says so.
    virtual bool DrawUnlisted(CDC* /*dc*/, const CRect& /*inner*/) { return false; }

private:
    void Refill();
};

class CEGrid : public CECtrl {
public:
    CEGrid();
    void CfgGrd(const std::string& name1, int count1, int& index1, const std::string& name2, int count2, int& index2);
    void Toggle(int col, int row);
    void PrevI();
    void NextI();
    void PrevJ();
    void NextJ();
    // The cell under a client point ((-1, -1) outside the grid or in the label strip).
    CPoint CellAt(CPoint p);
    void GetTip(std::string& tip) override;
    void Draw(CDC* dc) override;

    int m_mouse = 0;
    int* m_pI = nullptr;
    int* m_pJ = nullptr;
    int m_cell = 5;
    int m_hoverI = -1, m_hoverJ = -1;
    int m_countI = 1;
    int m_countJ = 0;
    int m_labels = 0;
    std::string m_nameI = "Rows";
    std::string m_nameJ = "Columns";
    double* m_valsI = nullptr;
    double* m_valsJ = nullptr;

protected:
    void OnLButtonDown(uint32_t flags, CPoint p) override;
    void OnMouseMove(uint32_t flags, CPoint p) override;

private:
    // Label strips and cell size for the current client size.
    void Layout();
    void Moved(int* var, int delta, int count);
    std::string AxisLabel(const std::string& name, const double* vals, int index, int count) const;
};
