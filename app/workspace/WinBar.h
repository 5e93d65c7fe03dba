// CWinBar: a strip of the captionless main window that stands in for its caption: the minimise,
// maximise, restore and close buttons, and dragging the window about while it is not maximised.
#pragma once

#include "core/controls/EBtn.h"
#include "core/controls/OruWnd.h"

class CWinBar : public COruWnd {
public:
    static constexpr int kBtnSize = 16;
    static constexpr uint32_t kBtnId = 31000;
    static constexpr uint32_t kBmpClose = 7013, kBmpMax = 7016, kBmpMin = 7017, kBmpRestore = 7018;

    void MinApp();
    void MaxApp();
    void RestoreApp();
    void CloseApp();

    int m_dragging = 0;
    CPoint m_dragFrom;
    CRect m_dragRect;
    CEBtn m_minBtn, m_maxBtn, m_restoreBtn, m_closeBtn;

protected:
    // Left edges of the buttons; maximise and restore share a place, only one of them shows.
    struct CBtnPlaces {
        int closeX, sizeX, minX;
    };
    void CreateButtons(const CBtnPlaces& at, const char* text);
    // Maximise shows while the main window is not maximised, restore while it is.
    void ShowSizeButtons();
    void InvalidateButtons();
    // Starts moving the main window with the mouse, unless it is maximised.
    void BeginDrag();

    void OnLButtonUp(uint32_t flags, CPoint p) override;
    void OnMouseMove(uint32_t flags, CPoint p) override;
};
