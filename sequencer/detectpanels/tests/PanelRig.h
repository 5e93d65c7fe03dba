// Driving the engine's panels in tests: a shown host window, controls found by caption, tip or bound field in its categories, and input through the window system (typing, clicks, combo entries).
#pragma once

#include <string>
#include <vector>

#include "core/controls/CtrlCat.h"
#include "core/controls/EEdit.h"
#include "core/controls/EList.h"
#include "core/controls/OruWnd.h"
#include "core/tests/GuiFixture.h"
#include "platform/gui/Synth.h"
#include "sequencer/detect/LumMD.h"
#include "sequencer/detectpanels/LumMDPanels.h"

namespace PanelRig {

// The panels the task built beside its engine, which the rows under test are members of.
inline CLumMDPanels& PanelsOf(const CLumMD& md)
{
    return *dynamic_cast<CLumMDPanels*>(md.PanelView());
}

// A panel the task hands the engine, shown once its rows are built so that every control has a window; its
// categories open, as the operator would open them, so their rows are laid out and reachable.
class Panel : public COruWnd {
public:
    explicit Panel(const std::string& name = "Panel") { m_name = name; }
    ~Panel() override { Unlink(); }
    void Show(int w = 420, int h = 1400)
    {
        for (CCtrlCat* c : m_cats)
            c->state = 1;
        TestGui::Show(*this, w, h);
    }
};

// The category of that name, or null.
inline CCtrlCat* Cat(COruWnd& wnd, const std::string& name)
{
    for (CCtrlCat* c : wnd.m_cats)
        if (c->name == name)
            return c;
    return nullptr;
}

// The controls of a category in the order they were placed.
inline std::vector<CECtrl*> Ctrls(const CCtrlCat* cat)
{
    return cat ? std::vector<CECtrl*>(cat->ctrls.begin(), cat->ctrls.end()) : std::vector<CECtrl*>{};
}

// The first control whose caption or tip is text, from the n-th match on (0: the first); null when none.
template <class T = CECtrl> T* Find(const CCtrlCat* cat, const std::string& text, int n = 0)
{
    for (CECtrl* c : Ctrls(cat))
        if ((c->m_text == text || c->m_tip == text) && n-- == 0)
            return static_cast<T*>(c);
    return nullptr;
}

// The first control of a type bound to field; null when none.
template <class T = CECtrl> T* Bound(const CCtrlCat* cat, const void* field, int type)
{
    for (CECtrl* c : Ctrls(cat))
        if (c->m_pVal == field && c->m_ctlType == type)
            return static_cast<T*>(c);
    return nullptr;
}

// The control placed right after c in its category (the edit after its field label); null at the end.
template <class T = CECtrl> T* After(const CCtrlCat* cat, const CECtrl* c, int steps = 1)
{
    const std::vector<CECtrl*> all = Ctrls(cat);
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i] == c && i + steps < all.size())
            return static_cast<T*>(all[i + steps]);
    return nullptr;
}

// The pointer arrives over the control (whatever held the mouse lets it go), then clicks its middle.
inline void Click(CECtrl* c)
{
    const CPoint mid(c->m_rect.Width() / 2, c->m_rect.Height() / 2);
    Gui::Synth::MouseMove(c, mid);
    Gui::Synth::MouseMove(c, mid);
    Gui::Synth::Click(c, mid);
    TestGui::Pump();
}

// Replaces the field's text by typing, then leaves it, which commits and runs its handler.
inline void Type(CEEdit* e, const std::string& text)
{
    e->SetFocus();
    e->SetWindowText("");
    Gui::Synth::Type(e, text);
    if (CWnd* parent = e->GetParent())
        parent->SetFocus();
    TestGui::Pump();
}

// Opens the combo's list with a click and clicks its entry.
inline void Choose(CECombo* combo, int entry)
{
    Click(combo);
    Gui::Synth::Click(&combo->m_list, combo->m_list.EntryRect(entry).CenterPoint());
    TestGui::Pump();
}

// The entries' texts of a combo.
inline std::vector<std::string> Entries(const CECombo* combo)
{
    std::vector<std::string> out;
    for (const CELEnt& e : combo->m_list.m_ents)
        out.push_back(e.m_text);
    return out;
}

} // namespace PanelRig
