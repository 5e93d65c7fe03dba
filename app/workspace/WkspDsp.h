// CWkspDsp: the display area, which holds the workspace's pages in order and shows the current one,
// with the page indicator above it when there is more than one page.
#pragma once

#include <string>

#include "app/workspace/Page.h"
#include "app/workspace/PgInd.h"
#include "core/base/OruList.h"
#include "platform/gui/Wnd.h"

class CWkspDsp : public CWnd, public CList_Mgd<CPage> {
public:
    CWkspDsp();
    ~CWkspDsp() override;

    // Appends a page; the first page becomes current.
    CPage* AddPage(const std::string& name, int number);
    CPage* GetPage(const std::string& name) const;
    CPage* CurrentPage() const { return GetAt(m_cur); }
    COruPtr* CurrentPos() const { return m_cur; }
    // Makes pos current without opening or closing anything: for the frame's settings, which close the
    // old page before and open the new one after.
    void SetCurrentPos(COruPtr* pos) { m_cur = pos; }

    // Closes the current page and opens the one at pos; without force the current page is left as it is.
    // Null when nothing changed (pos current without force, or pos not a page of this area).
    CPage* SelectPage(COruPtr* pos, int force);
    // The page of that name, selected without force; null when no page has the name.
    CPage* SelectPage(const std::string& name);
    // Round the pages in either direction.
    void NextPage();
    void PrevPage();

    // Saves a picture of this area, or of the whole main window, in the format of the file's extension.
    // 1 when saved; 0 with alarm 120 when no picture could be taken, 0 (also with alarm 120) when it
    // could not be written.
    int PrntDsp(const std::string& file, int whole);

    // Where a page's root goes: the client area below the indicator when there is one.
    CRect PageRect() const;
    bool HasIndicator() const { return GetCount() > 1; }
    void InvalidateIndicator();

    CWkspDsp* m_link = nullptr;
    CPgInd m_pgInd;

protected:
    int OnCreate() override;
    void OnSize(uint32_t type, int cx, int cy) override;
    void OnPaint() override;
    bool OnEraseBkgnd(CDC* dc) override;

private:
    // A change of page once its target is checked: close the old page, make the new one current,
    // open it, and follow in the linked display.
    CPage* ChangeTo(COruPtr* pos);
    // One page on, round from either end; without a current page, the first or the last.
    void StepPage(bool forward);
    bool Holds(const COruPtr* pos) const;

    COruPtr* m_cur = nullptr;
};
