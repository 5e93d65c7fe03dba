// CLumColorDialog: the colour chooser the engine's panels and the program's pages open, with a hook that
// stands in for the operator.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "platform/gui/Geom.h"

class CWnd;

// The colour chooser every colour button of the engine's panels opens: the current colour to start from and
// a caption naming what the colour is for. Tests and headless runs answer it through the hook.
class CLumColorDialog {
public:
    // What stands in for the operator: the caption and the colour to start from in, true and the new colour out
    // on confirmation. Empty: the platform's colour dialog.
    using Hook = std::function<bool(const std::string& caption, COLORREF& colour)>;

    CLumColorDialog() = default;
    CLumColorDialog(COLORREF initial, std::string caption) : m_colour(initial), m_caption(std::move(caption)) {}

    // True when the operator confirmed; the chosen colour is then in m_colour.
    bool DoModal(CWnd* parent = nullptr);
    COLORREF GetColor() const { return m_colour; }

    // Replaces the chooser for every dialog until the hook is put back; returns the previous one.
    static Hook SetHook(Hook hook);

    COLORREF m_colour = 0;
    std::string m_caption;
};
