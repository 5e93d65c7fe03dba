// CCtrlCat: a catalogue that places controls in rows, binds them, creates, lays out and collapses them; CEFlex: how a control or child stretches with its window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/controls/ECtrl.h"
#include "platform/gui/Geom.h"

class CWnd;
class COruWnd;
class CESetObj;
class CEText;
class CEBtn;
class CECheck;
class CEGrid;
class CELabel;
class CSafeInt;
class CSafeDbl;

// Shares of the parent's growth added to each edge of a control or child window.
class CEFlex {
public:
    CEFlex() = default;
    CEFlex(double l, double r, double t, double b) : left(l), right(r), top(t), bottom(b) {}
    CEFlex(const CEFlex& o) : left(o.left), right(o.right), top(o.top), bottom(o.bottom) {}
    CEFlex& operator=(const CEFlex& o)
    {
        left = o.left;
        right = o.right;
        top = o.top;
        bottom = o.bottom;
        return *this;
    }

    // Moves the window to its registered rectangle grown by (dx, dy) times the shares.
    void Flex(int dx, int dy);

    CWnd* wnd = nullptr;
    CRect rect;
    double left = 0, right = 0, top = 0, bottom = 0;
    int refs = 0;

    static const CEFlex s_sr, s_cr, s_er, s_sd, s_cd, s_ed, s_srsd, s_sred, s_ersd, s_ered;
};

// Placement codes of a catalogue.
constexpr int CAT_PLAIN = 0;
constexpr int CAT_HEADER = 1;
constexpr int CAT_ANCHORED = 0x4;
constexpr int CAT_LEFT = 0x100, CAT_CENTRE = 0x200, CAT_RIGHT = 0x400;
constexpr int CAT_TOP = 0x1000, CAT_MIDDLE = 0x2000, CAT_BOTTOM = 0x4000;

class CCtrlCat {
public:
    CCtrlCat() = default;
    CCtrlCat(COruWnd* owner, const std::string& name, int kind, int title, int state);
    CCtrlCat(const CCtrlCat&) = delete;
    CCtrlCat& operator=(const CCtrlCat&) = delete;
    virtual ~CCtrlCat();

    // Insertion point and extents.
    void NewLn();
    void ShiftX(int dx);
    void ShiftY(int dy, int newX = -1);
    void SetX(int v) { x = v; }
    void SetY(int v) { y = v; }
    void SetPos(int px, int py)
    {
        x = px;
        y = py;
    }
    void SetWidth(int w) { width = w; }
    void SetHeight(int h) { height = h; }
    void SetExtents(int w, int h)
    {
        width = w;
        height = h;
    }
    void SetCtrlY(int h)
    {
        ctrlH = h;
        lineH = h + 4;
    }
    void CalcRect(CRect& r, int w, int advance);
    int GetCtrlWidth() const { return width; }
    int GetCtrlHeight();
    CSize GetCtrlExtents();
    int GetHiddenHeight();

    // Insertion; each returns the control (null for a type code without a control class here).
    CECtrl* NewCtrl(int w, int type, const CEFlex* flex = nullptr);
    template <class T> CECtrl* InsCtrl(int w, int type, T& var, const CEFlex* flex = nullptr)
    {
        CECtrl* c = NewCtrl(w, type, flex);
        if (c)
            c->Init(&var);
        return c;
    }
    CECtrl* InsCtrl(int w, int type, const char* fixedText, const CEFlex* flex = nullptr);
    CECtrl* InsCtrl(int w, int type, void*& var, const CEFlex* flex = nullptr);
    // A control the caller made; external non-zero: the catalogue never deletes it.
    CECtrl* InsCtrl(int w, CECtrl* ctrl, int external, const CEFlex* flex = nullptr);
    CEText* InsText(int w, const std::string& text, int style = 0, const CEFlex* flex = nullptr);
    // A grid picker over two axes, its chosen cell in index1 (column) and index2 (row).
    CEGrid* InsGrid(int w, const std::string& name1, int count1, int& index1, const std::string& name2, int count2,
                    int& index2, const CEFlex* flex = nullptr);
    template <class T>
    CEBtn* InsBtn(int w, const std::string& text, int bitmap, T* target, void (T::*fn)(), const CEFlex* flex = nullptr)
    {
        CEBtn* b = NewBtn(w, text, bitmap, flex);
        if (b && target)
            SetBtnCallback(b, static_cast<CObject*>(target), static_cast<CEVal::Cb0>(fn));
        return b;
    }

    virtual void Settings(CESetObj& obj);
    virtual void UpdateCtrls();
    virtual void ClearCtrls();
    virtual void ShowLevel(int lvl, int show);
    virtual void LayoutCtrls(const CRect& client);
    virtual void CreateCtrls();
    virtual void DestroyCtrls();

    COruWnd* wnd = nullptr;
    std::string name = "ROOT";
    int state = 2;
    int title = 0;
    int kind = 0;
    unsigned level = 1;
    int ox = 0, oy = 0;
    CECheck* hdrCheck = nullptr;
    CELabel* hdrLabel = nullptr;
    std::string topic;
    int gap = 2;
    int lineH = 18;
    int ctrlH = 14;
    int x = 5, y = 2;
    int width = -1;
    int height = -1;
    int hidden = 0;
    int margin = 5;
    int refs = 0;
    std::vector<CECtrl*> ctrls;

protected:
    void Place(CECtrl* c, int w, const CEFlex* flex, int external, bool callerCtrl);
    CEBtn* NewBtn(int w, const std::string& text, int bitmap, const CEFlex* flex);
    static void SetBtnCallback(CEBtn* b, CObject* target, CEVal::Cb0 fn);
    // Deletes the controls the catalogue owns and empties the list.
    void DeleteCtrls();
    void MakeHeaderCtrls();
    // The header title's rectangle in its window, offset by (cx, cy) and kept inside the client rectangle.
    CRect TitleRect(const CRect& client, int cx, int cy) const;
    static int s_nextId;
};
