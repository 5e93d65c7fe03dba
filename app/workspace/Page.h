// CPage: one page of a display area, a named tree of windows under one root, opened (its windows made)
// only while it is the display area's current page.
#pragma once

#include <string>

#include "core/base/OruList.h"

class CObject;
class COruWnd;
class CWkspDsp;
struct CRuntimeClass;

class CPage {
public:
    using Callback = void (CObject::*)();

    // Name of the root window made when the page opens; views compare the opened page's root name with it.
    static constexpr const char* kRootName = "Base Pane";
    // Parent name that makes a window the page's root.
    static constexpr const char* kRootParent = "ROOT";

    CPage(const std::string& name, int number, CWkspDsp* dsp);
    virtual ~CPage();
    CPage(const CPage&) = delete;
    CPage& operator=(const CPage&) = delete;

    // Makes a window by class name, names it, and places it as the other AddWnd does (owned by its
    // parent pane, or by the page when it is the root or cannot be attached). Null when the class does
    // not make a window.
    COruWnd* AddWnd(const std::string& parent, const std::string& name, const CRuntimeClass* cls,
                    const std::string& options);
    // Places a window under the pane named parent, or as the root for "ROOT". notOwned marks a window
    // that lives elsewhere (a console): nobody here deletes it. The options are kept for the option
    // passes. A parent that is missing or is no pane leaves the window unattached; the page still deletes
    // it (unless notOwned) when it goes.
    COruWnd* AddWnd(const std::string& parent, COruWnd* wnd, int notOwned, const std::string& options);
    // The root when it has the name, else the first window of that name in the root's subtree.
    COruWnd* GetWnd(const std::string& name) const;

    // Makes the root's window (and so the whole tree) in the display area, tells every window which
    // root opened, highlights the page's window and runs the callback.
    void OpenPage();
    // Destroys the windows of the tree (the objects stay) and drops the highlight.
    void ClosePage();
    void Execute();
    void SetCallback(CObject* obj, Callback fn);
    void SetHltWnd(COruWnd* w) { m_hlt = w; }
    void Refresh() {}

    const std::string& Name() const { return m_name; }
    int Number() const { return m_number; }
    CWkspDsp* Display() const { return m_dsp; }
    COruWnd* Root() const { return m_root; }
    COruWnd* HltWnd() const { return m_hlt; }
    // The page of the linked display selected together with this one; null for none.
    COruPtr* LinkedPage() const { return m_linked; }
    void SetLinkedPage(COruPtr* pos) { m_linked = pos; }

private:
    // Deletes w unless it is held without ownership.
    static void Release(COruWnd* w);

    std::string m_name;
    int m_number = 0;
    CWkspDsp* m_dsp = nullptr;
    COruWnd* m_root = nullptr;
    CObject* m_cbObj = nullptr;
    Callback m_cbFn = nullptr;
    COruPtr* m_linked = nullptr;
    COruWnd* m_hlt = nullptr;
    // Windows that found no pane to hold them (and roots replaced by a later "ROOT"): they go with the page.
    CList_Ptr<COruWnd> m_loose;
};
