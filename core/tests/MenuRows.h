// Test helpers for an open menu: its row labels, a click on a row, the row of a label.
#pragma once

#include "core/controls/EMenu.h"
#include "core/tests/GuiFixture.h"
#include "platform/gui/Synth.h"

#include <string>
#include <vector>

namespace TestGui {

inline std::vector<std::string> MenuLabels(CEMenu* m)
{
    std::vector<std::string> v;
    for (int i = 0; m && i < m->Count(); ++i)
        v.push_back(m->Entry(i)->m_label);
    return v;
}

// Clicks a row of an open menu (a submenu row opens it); the press may delete the menu chain, so the
// release goes to a bystander once no menu is live.
inline void ClickRow(CEMenu* m, int row)
{
    const CPoint p(30, row * m->m_rowH + m->m_rowH / 2);
    Gui::Synth::ButtonDown(m, p);
    CWnd none;
    Gui::Synth::ButtonUp(CEMenu::s_live > 0 ? static_cast<CWnd*>(m) : &none, p);
    Pump();
}

// The row of an open menu holding the label, -1 when none does.
inline int RowOf(CEMenu* m, const std::string& label)
{
    for (int i = 0; m && i < m->Count(); ++i)
        if (m->Entry(i)->m_label == label)
            return i;
    return -1;
}

} // namespace TestGui
