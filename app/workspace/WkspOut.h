// CWkspOut: the output area along the bottom, one window at a time, chosen from a column of tabs on
// its left edge.
#pragma once

#include "core/base/OruList.h"
#include "core/controls/OruWnd.h"

class CWkspOut : public CWnd, public CList_Ptr<COruWnd> {
public:
    static constexpr int kTabW = 75;
    static constexpr int kTabStep = 24;

    CWkspOut() = default;
    // Deletes the windows it owns: every one not marked as held without ownership.
    ~CWkspOut() override;

    // Appends a window; notOwned marks one that lives elsewhere and outlives the area.
    void AddWnd(COruWnd* w, int notOwned);
    // Shows the window at pos and hides the others.
    void SelectPage(COruPtr* pos);
    COruPtr* SelPos() const { return m_sel; }
    // Makes pos selected without showing anything: for the frame's settings before the window exists.
    void SetSelPos(COruPtr* pos) { m_sel = pos; }
    // The window whose tab is at the point, or null (also right of the tab column).
    COruPtr* HitTest(CPoint p) const;

protected:
    int OnCreate() override;
    void OnSize(uint32_t type, int cx, int cy) override;
    void OnPaint() override;
    bool OnEraseBkgnd(CDC* dc) override;
    void OnLButtonDown(uint32_t flags, CPoint p) override;
    void OnLButtonDblClk(uint32_t flags, CPoint p) override;

private:
    COruPtr* m_sel = nullptr;
};
