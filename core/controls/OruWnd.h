// COruWnd: the base window of every Lumaro window (a framework window and its root control catalogue), its registry, receiver lists, broadcasts, highlight list and notifications.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "core/base/OruList.h"
#include "core/controls/CtrlCat.h"
#include "platform/gui/App.h"
#include "platform/gui/Wnd.h"
#include "platform/sys/RuntimeClass.h"
#include "platform/sys/Sync.h"

class CESet;
class CMdl;
class CEWnd;
class COruWnd;

// A receiver list of windows. It changes only on the main thread; a broadcast made on another thread
// holds the list's lock for its walk, so it never meets a list being changed, and a window that takes
// itself off the list (its destructor does) waits until such a walk is over. Walks on the main thread
// take no lock: nothing else changes the list meanwhile, and a handler may remove its own node. A handler
// may also open a modal box, whose loop runs the main loop's phases and so walks lists again: a window
// taken off there may be the node a walk below visits next, which then goes on from the node after it.
class CRxList : public CList_Ptr<COruWnd> {
public:
    COruPtr* AddTail(COruWnd* w);
    COruPtr* AddHead(COruWnd* w);
    void Remove(const COruWnd* w);
    void RemoveAt(COruPtr* pos);
    void RemoveAll();
    // Calls fn on every window, head to tail, reading each successor before the call.
    template <class F> void Walk(F&& fn)
    {
        if (HasReceivers())
            WalkAll(fn);
    }
    // Whether any window is on the list, asked from any thread without the lock: a broadcast to no
    // one costs a load. Another thread may be adding or taking off a window meanwhile; the answer is
    // then the list's state before or after, as a walk under the lock would have met it.
    bool HasReceivers() const { return m_receivers.load(std::memory_order_acquire); }

    CMutex mx;

private:
    // The list changes only through the members above, which keep the flag: the list's other changes
    // are not offered.
    using CList_Ptr<COruWnd>::InsertAfter;
    using CList_Ptr<COruWnd>::InsertBefore;
    using CList_Ptr<COruWnd>::RemoveHead;
    using CList_Ptr<COruWnd>::RemoveTail;
    // The walk itself, out of line: a broadcast to an empty list then costs no more than the question.
    template <class F> [[gnu::noinline]] void WalkAll(F& fn);
    // Set by the changes above, under the lock, as they leave the list.
    void NoteReceivers() { m_receivers.store(!IsEmpty(), std::memory_order_release); }
    // A node leaves the list: the walks under way on the main thread that would visit it next skip it.
    void SkipInWalks(COruPtr* pos);

    std::atomic<bool> m_receivers{false};
    // The walks under way on the main thread, innermost last, each by the node it visits next.
    std::vector<COruPtr**> m_walks;
};

// CObject comes first, so callbacks taken as CObject member functions reach the window without an
// address adjustment.
class COruWnd : public CObject, public CWnd, public CCtrlCat {
    ORU_DECLARE_DYNCREATE(COruWnd)

public:
    COruWnd();
    ~COruWnd() override;

    // ---- registry ----
    static void UpdateAllWnds();
    static COruWnd* GetWnd(const std::string& name);
    static void ShowOruWnd(const std::string& name, int show);
    // Each window's settings go under its settings name. A file of older builds named them by m_name alone,
    // so two windows of one name saved two objects of that name, in the order the windows were made: the
    // n-th object of a name reaches the n-th window of that name if its settings name is another, and is
    // otherwise ignored with a console line, never given to a window that did not save it.
    static void SaveSet(CESet& set);
    static void LoadSet(CESet& set);
    // The name the window's settings are saved under: the option "SaveAs", else m_name. A page that repeats
    // another's windows (a tab caption, a pane key) gives its own a name of their own this way, keeping what
    // the operator sees.
    const std::string& SettingsName() const { return m_saveAs.empty() ? m_name : m_saveAs; }

    // ---- options ----
    virtual void SetOption(const std::string& key, const std::string& value);
    // "Key=Value" pieces separated by commas; baseOnly uses the base class's SetOption.
    void ParseOptions(const std::string& options, int baseOnly = 0);

    // ---- virtual operations ----
    virtual void SetupCtrls() {}
    virtual void SetDefaults() {}
    virtual void OnTrigger(double, double) {}
    virtual void OnPoll(double) {}
    virtual void OnInfoMsg(int, void*) {}
    virtual void OnSnsrMsg(int, void*) {}
    virtual void OnDataMsg(int, void*) {}
    virtual void OnMdlMsg(CMdl*, int, void*) {}
    virtual void OnNfyWnd(COruWnd*, int, void*) {}
    virtual void DrawEWnd(CEWnd*, CDC*, CRect&) {}
    virtual void Draw(CDC* dc);
    virtual void UpdateLabels();
    virtual void LayoutWnd(int quiet);
    void LayoutWnd() { LayoutWnd(0); }
    virtual void SetWndOrg(CPoint p);
    virtual std::string GetTopic() { return m_topic; }

    // ---- catalogue operations on the root catalogue and every category ----
    void Settings(CESetObj& obj) override;
    void UpdateCtrls() override;
    void ClearCtrls() override;
    void ShowLevel(int lvl, int show) override;
    void LayoutCtrls(const CRect& client) override;
    void CreateCtrls() override;
    void DestroyCtrls() override;

    // ---- broadcasts ----
    // The main loop's (main thread only); a window whose handler is under way, waiting in a box it opened,
    // is passed over.
    static void Trigger(double t, double dt);
    static void Poll(double t);
    static void InfoMsg(int id, void* p);
    // Many broadcasts carry a small integer (an on-line state, a flag, a rate) in the payload pointer
    // itself rather than pointing at one; it is packed and read back only through these two.
    static void* IntPayload(int v) { return reinterpret_cast<void*>(intptr_t(v)); }
    static int PayloadInt(const void* p) { return int(reinterpret_cast<intptr_t>(p)); }
    static void SnsrMsg(int type, void* p);
    static void DataMsg(int id, void* p);

    // ---- highlight list ----
    static void AddHlt(COruWnd* w);
    static void DelHlt(COruWnd* w);
    static COruPtr* IsHlt(COruWnd* w);

    // ---- notifications ----
    void AttachWnd(COruWnd* w);
    void DetachWnd(COruWnd* w);
    void NotifyWnd(int id, void* p);

    // ---- categories, layout, drawing ----
    CCtrlCat* GetCat(const std::string& name, int kind = CAT_HEADER, int title = 0, int state = 0);
    CBrush* OnCtlColor(CDC* dc, CWnd* child, uint32_t ctlColor) override;
    void SetWndX(int x);
    void SetWndY(int y);
    void SetWndXY(int x, int y);
    int GetMgrY();
    void SetupFlex(CWnd* child, const CEFlex& flex);
    CEFlex* GetFlex(CWnd* child);
    void UpdateFlex();
    void SetMutex(CMutex* mx) { m_mutex = mx; }
    void RedrawWnd();
    void StdTxt(CDC* dc, CRect& r, const char* fmt, ...) __attribute__((format(printf, 4, 5)));
    void DualTxt(CDC* dc, CRect& r, int flags, const std::string& label, const char* fmt, ...)
        __attribute__((format(printf, 6, 7)));
    // Takes the window off every receiver list, the highlight list and every window's attached list.
    // Derived windows that join lists call it first thing in their destructors, so no broadcast from
    // another thread reaches them while they are being torn down.
    void Unlink();
    // Tells the attached windows that this one is going (ORUNFY_GOING), then unlinks it: a window that others
    // keep a pointer to (a link by option name) calls it first thing in its destructor, so each can let go.
    void Leave();
    // The header check box of a category was toggled.
    void OnCatToggle() { LayoutWnd(0); }

    std::string m_name = "Default";
    std::string m_saveAs; // option "SaveAs"; empty: the settings go under m_name
    std::string m_topic;
    int m_fixedSize = 300;
    int m_fixed = 0;
    int m_wndType = 0;
    int m_level = 1;
    int m_buffered = 0;
    int m_show = 2;
    // Options stored by the workspace builders, applied to every window at once by the option passes of
    // start-up, so that references between windows by name can be resolved.
    std::string m_options;
    int m_padW = 0, m_padH = 0;
    int m_wndW = 300, m_wndH = 300;
    int m_labelRight = 0, m_valueRight = 0;
    CMutex* m_mutex = nullptr;
    int m_vFlex = 0;
    int m_noSave = 0;
    std::string m_aux;
    int m_eraseOnce = 1;
    std::vector<CEFlex*> m_flexes;
    std::vector<CCtrlCat*> m_cats;
    CList_Ptr<CECtrl> m_labels;
    CList_Ptr<COruWnd> m_attached;
    int m_frozen = 0;

    static std::list<COruWnd*> s_wnds;
    static CRxList s_trigRx, s_pollRx, s_infoRx, s_snsrRx, s_dataRx;
    static CList_Ptr<COruWnd> s_hltWnds;
    static int s_inhibitFocus;

    // Releases one use of a flex rectangle held in m_flexes, freeing it when none is left.
    void ReleaseFlex(CEFlex* f);

protected:
    int OnCreate() override;
    bool OnEraseBkgnd(CDC* dc) override;
    void OnPaint() override;
    void OnSize(uint32_t type, int cx, int cy) override;
    void OnMouseMove(uint32_t flags, CPoint p) override;
    void OnKeyDown(uint32_t vk, uint32_t repeat, uint32_t flags) override;
    bool OnHelpInfo() override;

private:
    void SetBaseOption(const std::string& key, const std::string& value);
    void DrawBackground(CDC* dc);
};

template <class F> void CRxList::WalkAll(F& fn)
{
    // The head is read only under the lock off the main thread: the main thread may be changing it.
    if (!Gui::IsMainThread()) {
        CMutexLock hold(mx);
        for (COruPtr* pos = GetHeadPos(); pos;)
            fn(GetNext(pos));
        return;
    }
    COruPtr* pos = GetHeadPos();
    m_walks.push_back(&pos);
    while (pos) {
        COruWnd* w = GetNext(pos);
        fn(w);
    }
    m_walks.pop_back();
}
