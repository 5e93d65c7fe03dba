// CWkspMgr, CMgrGrp, CMgrTab: the manager and tools areas, named groups of collapsible tabs, each tab
// showing one of its windows below its header at the height that window asks for.
#pragma once

#include <string>

#include "core/base/OruList.h"
#include "core/controls/OruWnd.h"

class CMgrTab;

// A group's tabs in order; the group deletes them.
class CMgrGrp : public CList_Ptr<CMgrTab> {
public:
    explicit CMgrGrp(const std::string& name) : m_name(name) {}
    ~CMgrGrp() override;
    CMgrGrp(const CMgrGrp&) = delete;
    CMgrGrp& operator=(const CMgrGrp&) = delete;

    // The tab of that name, appended when missing.
    CMgrTab* GetTab(const std::string& name);
    // Stacks the tabs from the top: each header, then the selected window of an expanded tab.
    void Layout(int width);

    std::string m_name;
};

// A tab's windows in order; the area owns them, the tab only shows one at a time.
class CMgrTab : public COruWnd, public CList_Ptr<COruWnd> {
public:
    // Height of a tab's header.
    static constexpr int s_tabY = 20;
    // Right edge (exclusive) of the arrow that expands and collapses the tab.
    static constexpr int kArrowX0 = 1, kArrowX1 = 12;

    CMgrTab();
    ~CMgrTab() override;

    // Hides the tab's windows and shows the one at pos (none for null).
    void SelectWnd(COruPtr* pos);
    // The window whose label lies under x (y does not matter), or null.
    COruPtr* HitTest(CPoint p);
    // The selected window's height need; 0 without windows. Selects the first window when none is.
    int GetHeight();
    COruWnd* GetSelWnd();
    COruPtr* SelPos() const { return m_sel; }
    void HideAll();
    int Expanded() const { return m_expanded; }

    void Draw(CDC* dc) override;
    void OnInfoMsg(int id, void* p) override;
    std::string GetTopic() override;
    void Settings(CESetObj& obj) override;

protected:
    void OnLButtonDown(uint32_t flags, CPoint p) override;
    void OnLButtonDblClk(uint32_t flags, CPoint p) override;

private:
    void ToggleExpanded();
    // Tells the area that this tab's height changed.
    void PostSized();
    int LabelW(CDC* dc, COruWnd* w);

    int m_expanded = 1;
    COruPtr* m_sel = nullptr;
};

// The list this class derives from is every window placed in the area, which it owns.
class CWkspMgr : public CWnd, public CList_Mgd<COruWnd> {
public:
    CWkspMgr();
    ~CWkspMgr() override;

    // The group of that name, appended when missing; the first group made is the selected one.
    CMgrGrp* GetGrp(const std::string& name);
    CMgrGrp* GetSelGrp() const { return m_grps.GetAt(m_selGrp); }
    const CList_Mgd<CMgrGrp>& Groups() const { return m_grps; }
    // Places a window in a group's tab and gives the area its ownership.
    COruWnd* AddWnd(const std::string& group, const std::string& tab, COruWnd* w);

    // A tab or window changed height: lay the selected group out again.
    int OnSized();
    intptr_t WindowProc(uint32_t msg, uintptr_t wParam, intptr_t lParam) override;

protected:
    int OnCreate() override;
    void OnSize(uint32_t type, int cx, int cy) override;
    void OnPaint() override;
    bool OnEraseBkgnd(CDC* dc) override;

private:
    COruPtr* m_selGrp = nullptr;
    CList_Mgd<CMgrGrp> m_grps;
};
