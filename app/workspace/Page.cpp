// CPage: building a page's tree, opening and closing it in its display area.
#include "app/workspace/Page.h"

#include "app/workspace/Pane.h"
#include "app/workspace/WkspDsp.h"
#include "core/base/Oru.h"
#include "core/base/OruMsg.h"
#include "core/controls/OruWnd.h"
#include "platform/sys/RuntimeClass.h"

// Holds a tree of windows that outlives its native windows: AddWnd builds it, OpenPage creates the
// native windows and ClosePage destroys them, so a page can be opened again and again. Parents
// must be added before their children, because a window whose parent is not found goes to m_loose
// and is not attached later. Deletion runs through Release, which spares windows marked as not
// owned.
CPage::CPage(const std::string& name, int number, CWkspDsp* dsp) : m_name(name), m_number(number), m_dsp(dsp) {}

CPage::~CPage()
{
    // The highlight goes first, since m_hlt may point into the tree that is deleted next.
    if (COruWnd::IsHlt(m_hlt))
        COruWnd::DelHlt(m_hlt);
    Release(m_root);
    m_root = nullptr;
    while (COruWnd* w = m_loose.RemoveHead())
        Release(w);
}

void CPage::Release(COruWnd* w)
{
    if (w && !(w->m_show & kWndFlagNotOwned))
        delete w;
}

COruWnd* CPage::AddWnd(const std::string& parent, const std::string& name, const CRuntimeClass* cls,
                       const std::string& options)
{
    CObject* o = cls ? cls->CreateObject() : nullptr;
    auto* w = dynamic_cast<COruWnd*>(o);
    if (!w) {
        delete o;
        return nullptr;
    }
    // Overrides the name the class gave itself; later AddWnd calls find their parent by this one.
    w->m_name = name;
    return AddWnd(parent, w, 0, options);
}

COruWnd* CPage::AddWnd(const std::string& parent, COruWnd* wnd, int notOwned, const std::string& options)
{
    if (!wnd)
        return nullptr;
    if (notOwned)
        wnd->m_show |= kWndFlagNotOwned;
    wnd->m_options = options;
    if (parent == kRootParent) {
        // A second root would otherwise be lost; keep the old one for deletion with the page.
        if (m_root && m_root != wnd)
            m_loose.AddTail(m_root);
        m_root = wnd;
        return wnd;
    }
    COruWnd* p = GetWnd(parent);
    // p is null when no window has the parent's name; that case ends in m_loose too.
    if (CPane::IsPane(p))
        static_cast<CPane*>(p)->AddTail(wnd);
    else
        m_loose.AddTail(wnd);
    return wnd;
}

COruWnd* CPage::GetWnd(const std::string& name) const
{
    if (!m_root)
        return nullptr;
    if (m_root->m_name == name)
        return m_root;
    if (CPane::IsPane(m_root))
        return static_cast<CPane*>(m_root)->GetWnd(name);
    return nullptr;
}

void CPage::OpenPage()
{
    if (!m_root)
        return;
    std::string rootName = m_root->m_name;
    COruWnd::InfoMsg(ORUMSG_PAGE_OPENED, &rootName);
    // A root that is already open is not created twice, but the broadcast, the highlight and the
    // callback run at every call.
    if (m_dsp && m_dsp->GetSafeHwnd() && !m_root->GetSafeHwnd()) {
        static const std::string cls = AfxRegisterWndClass(0);
        m_root->CreateEx(0, cls.c_str(), kRootName, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, m_dsp->PageRect(), m_dsp,
                         kWndChildId);
    }
    if (m_hlt)
        COruWnd::AddHlt(m_hlt);
    Execute();
}

void CPage::ClosePage()
{
    if (m_root)
        m_root->DestroyWindow();
    // m_hlt itself is kept, so the next OpenPage highlights the same window again.
    if (m_hlt)
        COruWnd::DelHlt(m_hlt);
}

void CPage::Execute()
{
    if (m_cbObj && m_cbFn)
        (m_cbObj->*m_cbFn)();
}

void CPage::SetCallback(CObject* obj, Callback fn)
{
    m_cbObj = obj;
    m_cbFn = fn;
}
