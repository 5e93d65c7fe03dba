// Shared helpers of the vehicle page tests: pages made by class name, their controls, and combo picks by mouse.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/base/OruReport.h"
#include "core/controls/EList.h"
#include "core/tests/GuiFixture.h"
#include "platform/gui/Synth.h"
#include "platform/sys/RuntimeClass.h"
#include "vehicle/Node.h"

namespace VhRig {

// A named node of kind N appended to parent.
template <class N> N* Add(CNode& parent, const char* name)
{
    N* n = new N;
    n->name = name;
    parent.AddChild(n);
    return n;
}

// Collects the texts of one kind of report (of one code, unless any) while it lives.
struct ReportTap {
    explicit ReportTap(Oru::ReportKind k, uint32_t c = 0, bool anyCode = true) : kind(k), code(c), any(anyCode)
    {
        prev = Oru::SetReportHook([this](const Oru::Report& r) {
            if (r.kind == kind && (any || r.code == code))
                lines.push_back(r.text);
        });
    }
    ~ReportTap() { Oru::SetReportHook(prev); }
    Oru::ReportKind kind;
    uint32_t code;
    bool any;
    std::vector<std::string> lines;
    Oru::ReportHook prev;
};

// A page made the way the workspace makes it: by class name, then its option string.
template <class T> std::unique_ptr<T> MakePage(const char* className, const std::string& options)
{
    std::unique_ptr<CObject> o(CRuntimeClass::CreateObject(className));
    T* page = dynamic_cast<T*>(o.get());
    if (!page)
        return nullptr;
    o.release();
    page->ParseOptions(options);
    return std::unique_ptr<T>(page);
}

// A page made by class name for the named vehicle, its controls set up, shown at w x h.
template <class T> std::unique_ptr<T> Open(const char* className, const std::string& vehicle, int w, int h)
{
    auto page = MakePage<T>(className, "Vehicle=" + vehicle);
    if (!page)
        return nullptr;
    page->SetupCtrls();
    TestGui::Show(*page, w, h);
    return page;
}

// Every control of the window: its root catalogue, then each category in order.
inline std::vector<CECtrl*> Controls(COruWnd& w)
{
    std::vector<CECtrl*> all(w.ctrls.begin(), w.ctrls.end());
    for (CCtrlCat* c : w.m_cats)
        all.insert(all.end(), c->ctrls.begin(), c->ctrls.end());
    return all;
}

inline std::vector<std::string> Texts(const CECombo* c)
{
    std::vector<std::string> t;
    for (const CELEnt& e : c->m_list.m_ents)
        t.push_back(e.m_text);
    return t;
}

// Opens the combo's list with the mouse and clicks its entry e, as an operator does.
inline void Pick(CECombo* c, int e)
{
    using namespace Gui;
    Synth::MouseMove(c, CPoint(5, 5));
    Synth::ButtonDown(c, CPoint(5, 5));
    ASSERT_TRUE(c->m_list.IsWindowVisible());
    Synth::ButtonDown(&c->m_list, CPoint(5, 18 * e + 3));
    Synth::ButtonUp(c, CPoint(5, 5));
    TestGui::Pump();
}

// Types text into an edit control and leaves it with Enter.
inline void TypeInto(CECtrl* edit, const std::string& text)
{
    edit->SetFocus();
    edit->SetWindowText("");
    Gui::Synth::Type(edit, text + "\r");
    TestGui::Pump();
}

} // namespace VhRig
