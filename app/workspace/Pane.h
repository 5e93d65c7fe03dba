// CPane and its four kinds (grid, tab pane, horizontal and vertical splitter): windows of a page that only arrange their child windows.
#pragma once

#include <cstdint>
#include <string>

#include "core/base/OruList.h"
#include "core/controls/OruWnd.h"

// Window kinds the panes look at: a pane is searched and refreshed recursively, a display is created with
// the OpenGL display's window class.
constexpr int kWndKindPane = 1;
constexpr int kWndKindDisplay = 4;
// Bits of COruWnd::m_show: shown (laid out, given a tab), and held without ownership by its container.
constexpr int kWndFlagShown = 0x2;
constexpr int kWndFlagNotOwned = 0x1;
// Control id of every window the workspace's areas and panes make: the page roots, the panes'
// children, the manager's and the output area's windows.
constexpr uint32_t kWndChildId = 31001;

// The children, in order, are the list this class derives from. A pane deletes the children it owns
// (not-owned flag clear) when it goes.
class CPane : public COruWnd, public CList_Ptr<COruWnd> {
    ORU_DECLARE_DYNCREATE(CPane)

public:
    // Thickness of the bars between a pane's children.
    static constexpr int kBar = 4;

    CPane();
    ~CPane() override;

    // Depth-first over the subtree (the pane itself is not compared); null when nothing has the name.
    COruWnd* GetWnd(const std::string& name);
    // Invalidates every leaf of the subtree.
    void Refresh();

    static bool IsPane(const COruWnd* w) { return w && w->m_wndType == kWndKindPane; }
    static bool IsShown(const COruWnd* w) { return (w->m_show & kWndFlagShown) != 0; }

protected:
    // Makes the child's native window in this pane: displays with the display class, others with the
    // plain window class.
    void CreateChild(COruWnd* child, const CRect& r, bool visible);
    int CountShown() const;
};

// Always two columns by two rows, filled column by column; children beyond the four cells stay where
// they were created.
class CPnGrid : public CPane {
    ORU_DECLARE_DYNCREATE(CPnGrid)

public:
    CPnGrid();
    void Draw(CDC* dc) override;
    void Settings(CESetObj& obj) override;

    int m_cols = 2;
    int m_rows = 2;

protected:
    int OnCreate() override;
    void OnSize(uint32_t type, int cx, int cy) override;

private:
    int CellW(int cx) const { return (cx - (m_cols - 1) * kBar) / m_cols; }
    int CellH(int cy) const { return (cy - (m_rows - 1) * kBar) / m_rows; }
};

// One shown child at a time above a strip of tabs; with fewer than two shown children the strip has no
// tabs and takes no clicks.
class CPnTab : public CPane {
    ORU_DECLARE_DYNCREATE(CPnTab)

public:
    static constexpr int kStripH = 22;

    CPnTab();
    void Draw(CDC* dc) override;
    std::string GetTopic() override;
    void Settings(CESetObj& obj) override;

    // A null position or the current selection changes nothing.
    void SelectPane(COruPtr* pos);
    // The child whose tab is under the point, or null.
    COruPtr* HitTest(CPoint p);
    // Counts the shown children and moves the selection to the first shown one when it has none or
    // its child is hidden.
    void CheckPanes();

    COruPtr* m_sel = nullptr;
    int m_nVis = 0;

protected:
    int OnCreate() override;
    void OnSize(uint32_t type, int cx, int cy) override;
    void OnLButtonDown(uint32_t flags, CPoint p) override;

private:
    int TabTextW(CDC* dc, COruWnd* child);
};

// The splitters share their whole behaviour; only the axis, the child that takes a size change in user
// mode, and the options they accept differ.
class CPnSplit : public CPane {
public:
    static constexpr int kModeEqual = 0;
    static constexpr int kModeUser = 1;

    void Draw(CDC* dc) override;
    // The sizes of the shown children plus a bar between each two of them.
    int GetUsedWidth() const;
    // Moves every shown child to its place along the axis; the last reaches the far edge.
    void ArrangePanes();
    // Shares the length out as the mode says (the flexible children take what the fixed ones leave, or the
    // taker the difference) and arranges the children.
    void FitToLength();
    // The list position of the child before the bar under the point, or null.
    COruPtr* HitTest(CPoint p);

    int m_mode = kModeUser;
    COruPtr* m_drag = nullptr;
    int m_pressAt = 0;
    int m_firstStart = 0;
    int m_secondStart = 0;

protected:
    explicit CPnSplit(bool vertical) : m_vert(vertical) {}
    int OnCreate() override;
    void OnSize(uint32_t type, int cx, int cy) override;
    void OnLButtonDown(uint32_t flags, CPoint p) override;
    void OnLButtonUp(uint32_t flags, CPoint p) override;
    void OnMouseMove(uint32_t flags, CPoint p) override;
    // The child that takes the whole difference between the client size and the used size.
    virtual COruPtr* Taker() const = 0;

    int Along(CPoint p) const { return m_vert ? p.y : p.x; }
    int Length() const { return m_vert ? m_cy : m_cx; }
    int Across() const { return m_vert ? m_cx : m_cy; }
    CRect Place(int at, int len) const;
    uint32_t BarCursor() const { return m_vert ? 7002 : 7001; }

    const bool m_vert;
    int m_cx = 0, m_cy = 0;
};

class CPnSplitH : public CPnSplit {
    ORU_DECLARE_DYNCREATE(CPnSplitH)

public:
    CPnSplitH() : CPnSplit(false) {}
    void SetOption(const std::string& key, const std::string& value) override;

protected:
    // The last child that is not fixed.
    COruPtr* Taker() const override;
};

class CPnSplitV : public CPnSplit {
    ORU_DECLARE_DYNCREATE(CPnSplitV)

public:
    CPnSplitV() : CPnSplit(true) {}
    void SetOption(const std::string& key, const std::string& value) override;

protected:
    // The last child, fixed or not.
    COruPtr* Taker() const override;
};
