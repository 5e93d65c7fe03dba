// CEToolTip: the floating tooltip window that shows a control's tip text near the mouse.
#pragma once

#include <string>
#include <vector>

#include "core/controls/ECtrl.h"

class CEToolTip : public CECtrl {
public:
    // Creates the hidden, disabled topmost pop-up (once).
    void Create();
    // Splits text into lines (tabs become blanks, an empty line one blank, no empty last line),
    // resizes, and with atCursor non-zero moves next to the mouse and shows. The tip of a control (owner)
    // keeps clear of the controls beside it where it can: below the mouse it would hide a value the
    // operator reads along with this one.
    void SetText(const std::string& text, int atCursor, const CECtrl* owner = nullptr);
    void UpdateSize(int atCursor, const CECtrl* owner = nullptr);
    void Show();
    void Hide();
    void Draw(CDC* dc) override;

    std::vector<std::string> m_lines;
};

namespace Oru {
// The tooltip; made and created by Init, never destroyed.
extern CEToolTip* toolTip;
} // namespace Oru
