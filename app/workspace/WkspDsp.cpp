// CWkspDsp: the page list, changes of page, layout and pictures of the display area.
#include "app/workspace/WkspDsp.h"

#include <algorithm>

#include "app/base/AppReportCodes.h"
#include "core/base/OruReport.h"
#include "core/controls/OruGfx.h"
#include "platform/gui/App.h"
#include "platform/gui/Cursor.h"
#include "platform/gui/DC.h"
#include "platform/gui/Image.h"

// Keeps a list of pages of which one, m_cur, is current, and shows that page below an optional
// indicator strip. SelectPage and StepPage decide whether a change is due and leave it to
// ChangeTo, which closes the old page, moves m_cur, opens the new page and passes the change on to
// a linked display. OnSize and PageRect keep the current page's root window fitted to the area,
// and PrntDsp saves a picture of this area or of the main window.
CWkspDsp::CWkspDsp()
{
    m_pgInd.SetOwner(this);
}

CWkspDsp::~CWkspDsp()
{
    // Pages close before their windows go, so nothing stays highlighted or half-made.
    if (CPage* p = CurrentPage())
        p->ClosePage();
    m_cur = nullptr;
    RemoveAll();
    DestroyWindow();
}

CPage* CWkspDsp::AddPage(const std::string& name, int number)
{
    CPage* p = new CPage(name, number, this);
    COruPtr* pos = AddTail(p);
    // The first page added becomes current but is not opened here; that takes a forced SelectPage,
    // because an unforced one returns early for the current position.
    if (!m_cur)
        m_cur = pos;
    return p;
}

CPage* CWkspDsp::GetPage(const std::string& name) const
{
    // GetNext moves pos on as it returns the page, so the loop header has no step.
    for (COruPtr* pos = GetHeadPos(); pos;) {
        CPage* p = GetNext(pos);
        if (p->Name() == name)
            return p;
    }
    return nullptr;
}

bool CWkspDsp::Holds(const COruPtr* pos) const
{
    return pos && GetIndex(pos) >= 0;
}

// Null means that nothing changed: the page was already current, or the position is null or not in
// this list. With force set, the current page is closed and opened again.
CPage* CWkspDsp::SelectPage(COruPtr* pos, int force)
{
    if (!force && pos == m_cur)
        return nullptr;
    if (!Holds(pos))
        return nullptr;
    return ChangeTo(pos);
}

CPage* CWkspDsp::SelectPage(const std::string& name)
{
    for (COruPtr* pos = GetHeadPos(); pos; pos = pos->next)
        if (GetAt(pos)->Name() == name)
            return SelectPage(pos, 0);
    return nullptr;
}

CPage* CWkspDsp::ChangeTo(COruPtr* pos)
{
    if (CPage* old = CurrentPage())
        old->ClosePage();
    m_cur = pos;
    CPage* page = GetAt(pos);
    page->OpenPage();
    // The linked page is a position in the other display's list; SelectPage there ignores it if
    // that list does not hold it.
    if (m_link && page->LinkedPage()) {
        m_link->SelectPage(page->LinkedPage(), 0);
        m_link->InvalidateIndicator();
    }
    InvalidateIndicator();
    return page;
}

void CWkspDsp::NextPage()
{
    StepPage(true);
}

void CWkspDsp::PrevPage()
{
    StepPage(false);
}

void CWkspDsp::StepPage(bool forward)
{
    if (IsEmpty())
        return;
    // Stepping wraps round: forward from the last page finds no next and goes to the head,
    // backward from the first goes to the tail. Without a current page it starts at the same ends.
    COruPtr* pos = m_cur ? (forward ? m_cur->next : m_cur->prev) : nullptr;
    if (!pos)
        pos = forward ? GetHeadPos() : GetTailPos();
    // With a single page the step wraps onto itself, so the page is not closed and reopened for
    // nothing.
    if (pos == m_cur) {
        InvalidateIndicator();
        return;
    }
    ChangeTo(pos);
}

void CWkspDsp::InvalidateIndicator()
{
    if (m_pgInd.GetSafeHwnd())
        m_pgInd.Invalidate(false);
}

CRect CWkspDsp::PageRect() const
{
    CRect r;
    GetClientRect(&r);
    if (HasIndicator())
        r.top = CPgInd::kHeight;
    return r;
}

int CWkspDsp::PrntDsp(const std::string& file, int whole)
{
    // Falls back to this area when there is no main window.
    CWnd* src = whole ? Gui::GetMainWnd() : this;
    if (!src)
        src = this;
    // Drawn from the windows themselves, never grabbed from the screen: covered windows and OpenGL
    // views come out as drawn.
    CImage img;
    if (!Gui::RenderWindow(src, img)) {
        Oru::Alarm(AppAlarm::kPictureSave, 1, "Unable to save workspace to %s", file.c_str());
        return 0;
    }
    if (!img.Save(file)) {
        // Said as loudly as a picture that could not be taken: the operator relies on the file.
        Oru::Alarm(AppAlarm::kPictureSave, 1, "Unable to save workspace to %s", file.c_str());
        return 0;
    }
    return 1;
}

int CWkspDsp::OnCreate()
{
    if (CWnd::OnCreate() == -1)
        return -1;
    if (HasIndicator()) {
        static const std::string cls = AfxRegisterWndClass(CS_DBLCLKS, LoadCursorById(IDC_ARROW), &Oru::backB);
        m_pgInd.Create(cls.c_str(), CPgInd::kWndName, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, CRect(0, 0, 100, 100),
                       this, CPgInd::kWndId);
    }
    return 0;
}

void CWkspDsp::OnSize(uint32_t type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    if (HasIndicator() && m_pgInd.GetSafeHwnd())
        m_pgInd.MoveWindow(0, 0, cx, CPgInd::kHeight);
    // Only the current page's root is moved here; other pages keep their old size.
    CPage* p = CurrentPage();
    if (p && p->Root() && p->Root()->GetSafeHwnd())
        p->Root()->MoveWindow(PageRect());
}

void CWkspDsp::OnPaint()
{
    CPaintDC dc(this);
    if (IsEmpty()) {
        CRect r;
        GetClientRect(&r);
        dc.FillRect(r, &Oru::backB);
    }
}

bool CWkspDsp::OnEraseBkgnd(CDC*)
{
    // Reports the background as handled, which avoids a flash of erased background before
    // painting.
    return true;
}
