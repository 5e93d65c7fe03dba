// The colour chooser of the engine's panels and the program's pages: the platform's dialog, or the hook.
#include "sequencer/detectpanels/LumColorDialog.h"

#include "platform/gui/Dialogs.h"

namespace {

CLumColorDialog::Hook& ColourHook()
{
    static CLumColorDialog::Hook hook;
    return hook;
}

} // namespace

bool CLumColorDialog::DoModal(CWnd* parent)
{
    COLORREF colour = m_colour;
    const Hook& hook = ColourHook();
    const bool ok = hook ? hook(m_caption, colour) : Gui::ColourDialog(m_caption, colour, parent);
    if (ok)
        m_colour = colour;
    return ok;
}

CLumColorDialog::Hook CLumColorDialog::SetHook(Hook hook)
{
    return std::exchange(ColourHook(), std::move(hook));
}
