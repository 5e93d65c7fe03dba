// CELed and CEBtn: an indicator lamp showing a state number, and a push button that runs its callbacks and may step its variable.
#pragma once

#include "core/controls/ECtrl.h"

// Shows lamp image number GetVal() of the lamp bitmap.
class CELed : public CECtrl {
public:
    CELed();
    void Draw(CDC* dc) override;
};

class CEBtn : public CECtrl {
public:
    CEBtn();
    // A programmatic click: the pressed look shows at once and the callbacks run 100 ms later from a
    // timer, so the interface never stalls. No increment, no sound.
    void Press();
    void Draw(CDC* dc) override;

    enum { MS_OVER = 0x1, MS_HELD = 0x4 };
    int m_mouse = 0;
    double m_inc = 0.0; // added at each click; 0 is a plain command button

protected:
    void OnLButtonDown(uint32_t flags, CPoint p) override;
    void OnLButtonUp(uint32_t flags, CPoint p) override;
    void OnMouseMove(uint32_t flags, CPoint p) override;
    void OnTimer(uintptr_t id) override;

private:
    static constexpr uintptr_t kPressTimer = 0x4250;
};
