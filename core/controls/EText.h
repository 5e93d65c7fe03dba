// CEText and CELabel: boxes showing a fixed caption or the bound value with its unit and suffix.
#pragma once

#include "core/controls/ECtrl.h"

// A box with a fixed caption (a bound value is not shown).
class CEText : public CECtrl {
public:
    CEText();
    void Draw(CDC* dc) override;

    // The box of texts and labels: the loaded bitmap, an outlined box, or a plain fill.
    static void DrawBox(CECtrl* c, CDC* dc, const CRect& r);

    // The style number given at insertion (InsText), kept for derived texts that draw by it.
    int m_textStyle = 0;
};

// A box showing the bound value with its unit, followed directly by the suffix. A double click runs
// the callbacks.
class CELabel : public CECtrl {
public:
    CELabel();
    void Draw(CDC* dc) override;
    void GetTip(std::string& tip) override;

    int m_marginL = 2, m_marginB = 2, m_marginT = 0, m_marginR = 1;

protected:
    void OnLButtonDblClk(uint32_t flags, CPoint p) override;
};
