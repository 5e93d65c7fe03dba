// COruWnd: registry, options, broadcasts, highlight list, notifications, categories, layout, painting and input.
#include "core/controls/OruWnd.h"

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <map>

#include "core/base/Oru.h"
#include "core/base/OruMsg.h"
#include "core/base/OruReport.h"
#include "core/controls/HandlerUnderWay.h"
#include "core/controls/OruGfx.h"
#include "core/settings/ESet.h"
#include "platform/sys/Locale.h"

// Base behaviour shared by the program's windows. A window enters s_wnds when constructed and
// leaves it when destroyed; lookup by name, show flags, updates and settings all work through that
// registry. Broadcasts travel over five receiver lists, and the main thread also notes which
// windows have a handler running, so that a modal box does not let triggers or polls back into
// them. Each window is its own root catalogue and owns further categories in m_cats, so catalogue
// operations run on the root first and then on those. The scroll origin ox, oy set by SetWndOrg
// feeds LayoutWnd, which stacks header categories below the root.
ORU_IMPLEMENT_DYNCREATE(COruWnd, CObject)

std::list<COruWnd*> COruWnd::s_wnds;
CRxList COruWnd::s_trigRx, COruWnd::s_pollRx, COruWnd::s_infoRx, COruWnd::s_snsrRx, COruWnd::s_dataRx;
CList_Ptr<COruWnd> COruWnd::s_hltWnds;
// While this is nonzero, moving the mouse over a window does not take the keyboard focus.
int COruWnd::s_inhibitFocus = 0;

// ---- receiver lists ----

COruPtr* CRxList::AddTail(COruWnd* w)
{
    CMutexLock hold(mx);
    COruPtr* pos = CList_Ptr<COruWnd>::AddTail(w);
    // Refreshed before the lock is released, so the flag that HasReceivers reads matches the list
    // as this change leaves it.
    NoteReceivers();
    return pos;
}

// A main-thread walk already under way has passed the head, so a window added here first hears the
// next broadcast.
COruPtr* CRxList::AddHead(COruWnd* w)
{
    CMutexLock hold(mx);
    COruPtr* pos = CList_Ptr<COruWnd>::AddHead(w);
    NoteReceivers();
    return pos;
}

void CRxList::Remove(const COruWnd* w)
{
    CMutexLock hold(mx);
    // Adding does not check for duplicates, so the search repeats until no node of this window is
    // left.
    while (COruPtr* pos = Find(w)) {
        // Must come before the removal, because the skip reads pos->next while the node is still
        // linked.
        SkipInWalks(pos);
        CList_Ptr<COruWnd>::RemoveAt(pos);
    }
    NoteReceivers();
}

void CRxList::RemoveAt(COruPtr* pos)
{
    CMutexLock hold(mx);
    SkipInWalks(pos);
    CList_Ptr<COruWnd>::RemoveAt(pos);
    NoteReceivers();
}

void CRxList::RemoveAll()
{
    CMutexLock hold(mx);
    // A null successor ends each main-thread walk as soon as its current handler returns;
    // otherwise it would go on into freed nodes.
    if (Gui::IsMainThread())
        for (COruPtr** next : m_walks)
            *next = nullptr;
    CList_Ptr<COruWnd>::RemoveAll();
    NoteReceivers();
}

// m_walks holds the address of each walk's own position variable, so writing through it redirects
// the walk. With nodes A, B, C and A's handler running, removing B moves the walk's next node from
// B to C; removing C as well then makes it null and the walk ends.
void CRxList::SkipInWalks(COruPtr* pos)
{
    // m_walks belongs to the main thread, which changes it without the lock, so other threads must
    // not read it.
    if (!Gui::IsMainThread() || m_walks.empty())
        return;
    for (COruPtr** next : m_walks)
        if (*next == pos)
            *next = pos->next;
}

// ---- life ----

COruWnd::COruWnd()
{
    wnd = this;
    s_wnds.push_back(this);
}

COruWnd::~COruWnd()
{
    // First, so that broadcasts and notifications stop before anything is torn down. Taking each
    // list's lock also waits out a walk on another thread.
    Unlink();
    DestroyWindow();
    // Clears the categories' controls too, so it has to run while the pointers in m_cats are still
    // valid.
    COruWnd::ClearCtrls();
    m_labels.RemoveAll();
    for (CCtrlCat* c : m_cats)
        delete c;
    m_cats.clear();
    for (CEFlex* f : m_flexes)
        delete f;
    m_flexes.clear();
    auto it = std::find(s_wnds.begin(), s_wnds.end(), this);
    if (it != s_wnds.end())
        s_wnds.erase(it);
}

// Calling it again does no harm: Leave, a derived destructor and the base destructor may all do
// so, and later calls find nothing to remove.
void COruWnd::Unlink()
{
    for (CRxList* l : {&s_trigRx, &s_pollRx, &s_infoRx, &s_snsrRx, &s_dataRx})
        l->Remove(this);
    while (COruPtr* pos = s_hltWnds.Find(this))
        s_hltWnds.RemoveAt(pos);
    // Other windows hold plain pointers to this one, and NotifyWnd would call through them after
    // it is gone. Hence the search through the whole registry.
    for (COruWnd* w : s_wnds)
        while (COruPtr* pos = w->m_attached.Find(this))
            w->m_attached.RemoveAt(pos);
    m_attached.RemoveAll();
}

void COruWnd::Leave()
{
    // Has to precede Unlink, which empties m_attached and would leave no one to tell.
    NotifyWnd(ORUNFY_GOING, this);
    Unlink();
}

// ---- registry ----

void COruWnd::UpdateAllWnds()
{
    for (COruWnd* w : s_wnds) {
        // Controls are updated even when the window has no handle yet; only the repaint needs one.
        w->UpdateCtrls();
        if (w->GetSafeHwnd())
            w->Invalidate(false);
    }
}

// Names need not be unique: the window constructed first wins. Returns null when none matches.
COruWnd* COruWnd::GetWnd(const std::string& name)
{
    for (COruWnd* w : s_wnds)
        if (w->m_name == name)
            return w;
    return nullptr;
}

// Changes only bit 0x2 of m_show, on every window of that name. With m_show at 3, show = 0 leaves
// 1. The flag is all that changes here; no window is shown or hidden by this call.
void COruWnd::ShowOruWnd(const std::string& name, int show)
{
    for (COruWnd* w : s_wnds)
        if (w->m_name == name)
            w->m_show = show ? (w->m_show | 0x2) : (w->m_show & ~0x2);
}

void COruWnd::SaveSet(CESet& set)
{
    CESetCol* col = set.AddCol("OruWnds");
    // Goes in order of construction, the order SavedBy counts in when it matches repeated names.
    for (COruWnd* w : s_wnds) {
        if (w->m_noSave)
            continue;
        if (CESetObj* obj = col->AddObj(w->SettingsName(), "No Data"))
            w->Settings(*obj);
    }
}

namespace {

// The window that saved the nth object of this name: the one of that settings name for the first, else the
// nth window of that name (an older file's) when its settings now go under another name.
COruWnd* SavedBy(const std::string& name, int nth)
{
    if (nth == 1)
        for (COruWnd* w : COruWnd::s_wnds)
            if (w->SettingsName() == name)
                return w;
    // Example: two windows are named "Plot" and the second has SaveAs "Plot2". In a file with two
    // "Plot" objects the first goes to the first window, and the second is counted to the second
    // window, accepted because its settings name differs. A first object also gets here when no
    // window has its name as settings name.
    int seen = 0;
    for (COruWnd* w : COruWnd::s_wnds)
        if (w->m_name == name && ++seen == nth)
            return w->SettingsName() != name ? w : nullptr;
    return nullptr;
}

} // namespace

void COruWnd::LoadSet(CESet& set)
{
    CESetCol* col = set.GetCol("OruWnds");
    if (!col)
        return;
    std::map<std::string, int> seen;
    for (COruPtr* pos = col->GetHeadPos(); pos;) {
        CESetObj* obj = col->GetNext(pos);
        // The map starts a new name at 0, so the first object of a name counts as 1.
        const int nth = ++seen[obj->name];
        // A first object without a window is dropped silently; only repeats are reported on the
        // console.
        if (COruWnd* w = SavedBy(obj->name, nth))
            w->Settings(*obj);
        else if (nth > 1)
            Oru::Console(0, "Settings: window settings \"%s\" number %d belong to no window of this build; ignored",
                         obj->name.c_str(), nth);
    }
}

// ---- options ----

namespace {

// "%d": leading blanks, a sign and at least one digit; what follows is ignored.
bool ReadInt(const std::string& s, int& v)
{
    const char* p = s.c_str();
    char* end = nullptr;
    const long n = std::strtol(p, &end, 10);
    // No digits were read, so v keeps its earlier value and the option has no effect.
    if (end == p)
        return false;
    // A long can be wider than an int. "3000000000" becomes 2147483647 instead of wrapping to a
    // negative number.
    v = int(std::clamp<long>(n, -2147483647L - 1, 2147483647L));
    return true;
}

} // namespace

void COruWnd::SetBaseOption(const std::string& key, const std::string& value)
{
    if (key == "Name")
        m_name = value;
    else if (key == "SaveAs")
        m_saveAs = value;
    else if (key == "Topic")
        m_topic = value;
    else if (key == "Level")
        ReadInt(value, m_level);
    else if (key == "Fixed") {
        // The fixed flag follows only a readable number, so "Fixed=abc" changes neither field.
        if (ReadInt(value, m_fixedSize))
            m_fixed = 1;
    }
}

// Derived windows override this to add their own keys. ParseOptions with baseOnly bypasses the
// override and reaches the base keys alone.
void COruWnd::SetOption(const std::string& key, const std::string& value)
{
    SetBaseOption(key, value);
}

// "Name=Main, Level=3" gives two pieces, and trimming drops the blank before Level. A value cannot
// contain a comma, but it may contain "=", since only the first one splits the piece.
void COruWnd::ParseOptions(const std::string& options, int baseOnly)
{
    size_t start = 0;
    // The last piece sets start to size + 1, which ends the loop. An empty string makes one pass
    // over an empty piece and stops.
    while (start <= options.size()) {
        size_t comma = options.find(',', start);
        if (comma == std::string::npos)
            comma = options.size();
        const std::string piece = options.substr(start, comma - start);
        start = comma + 1;
        const size_t eq = piece.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key(Sys::Trim(std::string_view(piece).substr(0, eq).substr(0, 2047)));
        const std::string value(Sys::Trim(std::string_view(piece).substr(eq + 1).substr(0, 2047)));
        // An empty value is skipped, so an option string cannot reset a field to empty.
        if (key.empty() || value.empty())
            continue;
        if (baseOnly)
            SetBaseOption(key, value);
        else
            SetOption(key, value);
    }
}

// ---- broadcasts ----

namespace {

// Windows with a trigger, poll, information or control handler under way on the main thread, innermost last.
// A box such a handler opens runs the main loop's phases on from its own loop: the window that opened it waits there
// for the answer, and the triggers and polls made meanwhile pass it over, so it is neither asked again nor
// entered halfway through its handler.
std::vector<const COruWnd*> s_underWay;

bool UnderWay(const COruWnd* w)
{
    return std::find(s_underWay.begin(), s_underWay.end(), w) != s_underWay.end();
}

template <class F> void Handle(const COruWnd* w, F&& handler)
{
    s_underWay.push_back(w);
    handler();
    s_underWay.pop_back(); // by position: the window may be gone
}

} // namespace

// Lets code outside this file mark a window as busy, so Trigger and Poll pass it over until the
// handler returns.
void RunHandlerUnderWay(const COruWnd* w, const std::function<void()>& handler)
{
    Handle(w, handler);
}

void COruWnd::Trigger(double t, double dt)
{
    s_trigRx.Walk([&](COruWnd* w) {
        // A window passed over misses this trigger altogether; nothing is queued for later.
        if (!UnderWay(w))
            Handle(w, [&] { w->OnTrigger(t, dt); });
    });
}

void COruWnd::Poll(double t)
{
    s_pollRx.Walk([&](COruWnd* w) {
        if (!UnderWay(w))
            Handle(w, [&] { w->OnPoll(t); });
    });
}

void COruWnd::InfoMsg(int id, void* p)
{
    // s_underWay has no lock and belongs to the main thread, so a broadcast from another thread
    // does not mark its windows. Its handlers run on the calling thread while the list's lock is
    // held.
    if (!Gui::IsMainThread()) {
        s_infoRx.Walk([&](COruWnd* w) { w->OnInfoMsg(id, p); });
        return;
    }
    // Marks each window but, unlike Trigger and Poll, does not test the mark: an information
    // message still reaches a window that is waiting in its own box.
    s_infoRx.Walk([&](COruWnd* w) { Handle(w, [&] { w->OnInfoMsg(id, p); }); });
}

void COruWnd::SnsrMsg(int type, void* p)
{
    // Handlers run on the calling thread and are not marked as under way, so triggers and polls
    // are not held back from them.
    s_snsrRx.Walk([&](COruWnd* w) { w->OnSnsrMsg(type, p); });
}

void COruWnd::DataMsg(int id, void* p)
{
    s_dataRx.Walk([&](COruWnd* w) { w->OnDataMsg(id, p); });
}

// ---- highlight list ----

void COruWnd::AddHlt(COruWnd* w)
{
    // A window already highlighted returns here, without a second repaint or broadcast.
    if (!w || IsHlt(w))
        return;
    s_hltWnds.AddTail(w);
    if (w->GetSafeHwnd() && w->IsWindowVisible()) {
        w->Invalidate(false);
        InfoMsg(ORUMSG_HIGHLIGHT, w);
    }
}

void COruWnd::DelHlt(COruWnd* w)
{
    if (!w)
        return;
    if (COruPtr* pos = IsHlt(w))
        s_hltWnds.RemoveAt(pos);
    // Runs even if the window was not on the list, so a visible window is repainted and the
    // message sent in either case.
    if (w->GetSafeHwnd() && w->IsWindowVisible()) {
        w->Invalidate(false);
        InfoMsg(ORUMSG_HIGHLIGHT, w);
    }
}

COruPtr* COruWnd::IsHlt(COruWnd* w)
{
    return s_hltWnds.Find(w);
}

// ---- notifications ----

void COruWnd::AttachWnd(COruWnd* w)
{
    // Detaching first keeps a window on the list once; attaching it again moves it to the tail.
    DetachWnd(w);
    m_attached.AddTail(w);
}

void COruWnd::DetachWnd(COruWnd* w)
{
    if (COruPtr* pos = m_attached.Find(w))
        m_attached.RemoveAt(pos);
}

void COruWnd::NotifyWnd(int id, void* p)
{
    for (COruPtr* pos = m_attached.GetHeadPos(); pos;) {
        // GetNext has already moved pos on, so a handler may detach its own window during the
        // call.
        COruWnd* w = m_attached.GetNext(pos);
        w->OnNfyWnd(this, id, p);
    }
}

// ---- catalogue operations ----

void COruWnd::Settings(CESetObj& obj)
{
    // SaveSet and LoadSet both come through here, so one sequence of items serves both directions.
    // The root and the categories share the same settings object.
    obj.Item("Level", m_level);
    CCtrlCat::Settings(obj);
    for (CCtrlCat* c : m_cats)
        c->Settings(obj);
}

void COruWnd::UpdateCtrls()
{
    CCtrlCat::UpdateCtrls();
    for (CCtrlCat* c : m_cats)
        c->UpdateCtrls();
}

void COruWnd::ClearCtrls()
{
    CCtrlCat::ClearCtrls();
    for (CCtrlCat* c : m_cats)
        c->ClearCtrls();
}

void COruWnd::ShowLevel(int lvl, int show)
{
    CCtrlCat::ShowLevel(lvl, show);
    for (CCtrlCat* c : m_cats)
        c->ShowLevel(lvl, show);
}

void COruWnd::LayoutCtrls(const CRect& client)
{
    CCtrlCat::LayoutCtrls(client);
    for (CCtrlCat* c : m_cats)
        c->LayoutCtrls(client);
}

void COruWnd::CreateCtrls()
{
    CCtrlCat::CreateCtrls();
    for (CCtrlCat* c : m_cats)
        c->CreateCtrls();
}

void COruWnd::DestroyCtrls()
{
    CCtrlCat::DestroyCtrls();
    for (CCtrlCat* c : m_cats)
        c->DestroyCtrls();
    // The flex entries refer to child windows by pointer, so they go together with the controls.
    // The categories themselves stay in m_cats.
    for (CEFlex* f : m_flexes)
        delete f;
    m_flexes.clear();
    m_labels.RemoveAll();
    m_attached.RemoveAll();
}

void COruWnd::UpdateLabels()
{
    for (COruPtr* pos = m_labels.GetHeadPos(); pos;) {
        CECtrl* c = m_labels.GetNext(pos);
        if (c->GetSafeHwnd())
            c->Update(1);
    }
}

// ---- categories, flex, layout ----

CCtrlCat* COruWnd::GetCat(const std::string& name, int kind, int title, int state)
{
    // An existing category is returned as it is; the kind, title and state passed in are then
    // ignored.
    for (CCtrlCat* c : m_cats)
        if (c->name == name)
            return c;
    CCtrlCat* c = new CCtrlCat(this, name, kind, title, state);
    c->topic = m_topic;
    if (kind == CAT_HEADER) {
        c->margin = 25;
        c->x = 25;
        c->oy = CCtrlCat::y;
    }
    ++c->refs;
    m_cats.push_back(c);
    return c;
}

CBrush* COruWnd::OnCtlColor(CDC* dc, CWnd* child, uint32_t)
{
    dc->SetTextColor(0xFFFFFF);
    dc->SetBkColor(0x000000);
    // Comparing first avoids setting the font again each time the child asks for its colours.
    if (child && child->GetFont() != &Oru::normalF)
        child->SetFont(&Oru::normalF, false);
    return &Oru::blackB;
}

void COruWnd::SetWndX(int px)
{
    SetWndOrg(CPoint(px, oy));
}
void COruWnd::SetWndY(int py)
{
    SetWndOrg(CPoint(ox, py));
}
void COruWnd::SetWndXY(int px, int py)
{
    SetWndOrg(CPoint(px, py));
}

void COruWnd::SetWndOrg(CPoint p)
{
    if (p.x != ox || p.y != oy) {
        // The contents shift by old minus new origin, so this must run before ox and oy are
        // overwritten. Going from oy 0 to 40 scrolls by -40, moving the contents up.
        if (GetSafeHwnd())
            ScrollWindow(ox - p.x, oy - p.y);
    }
    ox = p.x;
    oy = p.y;
}

// Only header categories add height, as only they are stacked. A root of 100 and one header of 40
// give 145.
int COruWnd::GetMgrY()
{
    int h = CCtrlCat::GetCtrlHeight();
    for (CCtrlCat* c : m_cats)
        if (c->kind == CAT_HEADER)
            h += c->GetCtrlHeight();
    return h + 5;
}

void COruWnd::SetupFlex(CWnd* child, const CEFlex& flex)
{
    // The caller's flex is copied and the copy belongs to m_flexes; ReleaseFlex, DestroyCtrls or
    // the destructor frees it.
    CEFlex* f = new CEFlex(flex);
    f->wnd = child;
    if (child && child->GetSafeHwnd()) {
        CRect r;
        child->GetWindowRect(&r);
        // GetWindowRect answers in screen coordinates, while the stored starting rectangle is
        // relative to this window.
        ScreenToClient(&r);
        f->rect = r;
    }
    f->refs = 1;
    m_flexes.push_back(f);
    if (f->top != 0 || f->bottom != 0)
        m_vFlex = 1;
}

CEFlex* COruWnd::GetFlex(CWnd* child)
{
    for (CEFlex* f : m_flexes)
        if (f->wnd == child)
            return f;
    return nullptr;
}

void COruWnd::ReleaseFlex(CEFlex* f)
{
    // A pointer not on m_flexes is turned away before it is dereferenced.
    auto it = std::find(m_flexes.begin(), m_flexes.end(), f);
    if (it == m_flexes.end())
        return;
    if (--f->refs <= 0) {
        m_flexes.erase(it);
        delete f;
    }
}

void COruWnd::UpdateFlex()
{
    if (!GetSafeHwnd())
        return;
    CRect r;
    GetClientRect(&r);
    const CSize ext = CCtrlCat::GetCtrlExtents();
    // The spare width beyond the controls' extent: a client width of 500 and an extent of 420 give
    // 80, and a width of 300 gives 0. A negative extent turns stretching off in that direction.
    const int dx = ext.cx < 0 ? 0 : std::max(0, r.Width() - ext.cx);
    const int dy = ext.cy < 0 ? 0 : std::max(0, r.Height() - ext.cy);
    for (CEFlex* f : m_flexes)
        f->Flex(dx, dy);
}

void COruWnd::LayoutWnd(int quiet)
{
    CRect client;
    GetClientRect(&client);
    CCtrlCat::GetHiddenHeight();
    // Header categories start under the root, less the scroll offset. With a root height of 100
    // and oy at 30 the first lies at 70; if it is 40 high, the next lies at 110. Other kinds take
    // the current position without advancing it.
    int cy = CCtrlCat::GetCtrlHeight() - oy;
    for (CCtrlCat* c : m_cats) {
        c->ox = ox;
        c->oy = cy;
        c->LayoutCtrls(client);
        if (c->kind == CAT_HEADER)
            cy += c->GetCtrlHeight();
    }
    // Posted rather than called, so the parent lays out after this call has returned. OnSize
    // passes quiet, so a resize does not ask the parent for another layout.
    if (!quiet)
        if (CWnd* parent = GetParent())
            parent->PostMessage(ORUWM_LAYOUT);
}

// ---- messages ----

int COruWnd::OnCreate()
{
    if (CWnd::OnCreate() == -1)
        return -1;
    ox = 0;
    oy = 0;
    m_eraseOnce = 1;
    CCtrlCat::CreateCtrls();
    int cy = CCtrlCat::GetCtrlHeight();
    for (CCtrlCat* c : m_cats) {
        // Header categories go below the root's controls, which is why those are created and
        // measured first. Other kinds keep their own oy.
        if (c->kind == CAT_HEADER) {
            c->oy = cy;
            cy += c->GetCtrlHeight();
        }
        c->CreateCtrls();
    }
    return 0;
}

void COruWnd::OnSize(uint32_t type, int cx, int cy)
{
    // A zero size is ignored, so the child positions and the remembered window size are kept.
    if (cx == 0 && cy == 0)
        return;
    const CSize ext = CCtrlCat::GetCtrlExtents();
    if (ext.cx > 0 || ext.cy > 0) {
        const int dx = ext.cx < 0 ? 0 : std::max(0, cx - ext.cx);
        const int dy = ext.cy < 0 ? 0 : std::max(0, cy - ext.cy);
        for (CEFlex* f : m_flexes)
            f->Flex(dx, dy);
    }
    CWnd::OnSize(type, cx, cy);
    m_wndW = cx + m_padW;
    m_wndH = cy + m_padH;
    LayoutWnd(1);
    UpdateCtrls();
    Invalidate(false);
}

void COruWnd::DrawBackground(CDC* dc)
{
    CRect r;
    GetClientRect(&r);
    dc->FillRect(r, IsHlt(this) ? &Oru::tealB : &Oru::backB);
}

void COruWnd::Draw(CDC* dc)
{
    DrawBackground(dc);
}

bool COruWnd::OnEraseBkgnd(CDC* dc)
{
    // The background is erased once after creation. Later requests only report the erase as done,
    // leaving the pixels to OnPaint and avoiding flicker.
    if (m_eraseOnce) {
        m_eraseOnce = 0;
        DrawBackground(dc);
    }
    return true;
}

void COruWnd::OnPaint()
{
    CRect r;
    GetClientRect(&r);
    // Draw is virtual, so a derived window's painting also goes through this path.
    Oru::PaintBuffered(this, r, m_buffered, [this](CDC* dc) { Draw(dc); });
}

void COruWnd::RedrawWnd()
{
    if (GetSafeHwnd())
        RedrawWindow();
}

void COruWnd::OnMouseMove(uint32_t flags, CPoint p)
{
    if (!s_inhibitFocus) {
        CWnd* focus = CWnd::GetFocus();
        // Focus follows the mouse, except when it is in an edit field with ES_AUTOHSCROLL or in a
        // popup window; moving the mouse there must not interrupt typing.
        const bool keep = focus && ((focus->GetClassName() == "EDIT" && (focus->GetStyle() & ES_AUTOHSCROLL)) ||
                                    (focus->GetStyle() & WS_POPUP));
        if (!focus || !keep) {
            if (focus != this)
                SetFocus();
        }
    }
    CWnd::OnMouseMove(flags, p);
}

void COruWnd::OnKeyDown(uint32_t vk, uint32_t, uint32_t)
{
    if (vk == VK_SPACE) {
        m_frozen = m_frozen ? 0 : 1;
        // The payload is the new state itself, not a pointer, and receivers read it with
        // PayloadInt. The message does not say which window sent it.
        InfoMsg(ORUMSG_FREEZE, IntPayload(m_frozen));
    }
}

bool COruWnd::OnHelpInfo()
{
    Oru::SpawnHelpAt(this);
    return true;
}

// ---- text helpers ----

void COruWnd::StdTxt(CDC* dc, CRect& r, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    const std::string text = Oru::VFormat(fmt, ap);
    va_end(ap);
    const CSize sz = dc->GetTextExtent(text);
    r.right = r.left + sz.cx;
    r.bottom = r.top + sz.cy;
    dc->DrawText(text, &r, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    // Leaves r one line lower for the next call: with top 10 and text 16 high, the line covers 10
    // to 26 and r becomes 26 to 42.
    r.OffsetRect(0, sz.cy);
}

void COruWnd::DualTxt(CDC* dc, CRect& r, int flags, const std::string& label, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    const std::string value = Oru::VFormat(fmt, ap);
    va_end(ap);
    // An empty value falls back to the label's height, so the row does not collapse.
    const int h = dc->GetTextExtent(value.empty() ? label : value).cy;
    r.bottom = r.top + h;
    const COLORREF col = dc->GetTextColor();
    // The label gets two thirds of the text colour's brightness, so 255 becomes 170 per channel.
    const COLORREF dim = RGB(GetRValue(col) * 2 / 3, GetGValue(col) * 2 / 3, GetBValue(col) * 2 / 3);
    // Flag 0x1 confines the label to its own column; without it the label may run on under the
    // value, up to m_valueRight.
    CRect lr(r.left, r.top, (flags & 0x1) ? m_labelRight : m_valueRight, r.bottom);
    if (flags & 0x1)
        dc->FillRect(CRect(r.left, r.top, m_labelRight, r.bottom), &Oru::slateB);
    dc->SetTextColor(dim);
    dc->DrawText(label, &lr, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    // Restores the caller's colour for the value and for whatever is drawn after this call.
    dc->SetTextColor(col);
    CRect vr(m_labelRight + 5, r.top, m_valueRight, r.bottom);
    if (flags & 0x2)
        dc->FillRect(vr, &Oru::slateB);
    dc->DrawText(value, &vr, DT_SINGLELINE | DT_RIGHT | DT_END_ELLIPSIS | DT_NOPREFIX);
    r.OffsetRect(0, h);
}
