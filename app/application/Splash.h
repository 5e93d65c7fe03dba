// CESplash: the window shown while the program starts, until the first tick of its timer after the
// main window is up; a click hides it sooner.
#pragma once

#include "core/controls/ECtrl.h"

class CESplash : public CECtrl {
public:
    static constexpr int kWidth = 570;
    static constexpr int kHeight = 268;
    // The timer the application starts on it once start-up has ended.
    static constexpr uintptr_t kTimer = 1;
    static constexpr uint32_t kTimerMs = 1000;

    // Creates the window centred on the screen, topmost, and paints it at once: start-up pumps no
    // events, so a paint left to the event loop would show only when start-up is over. False when
    // the window cannot be made (the caller then deletes the object).
    bool Show();
    // The black face with the application's splash bitmap in its top left corner.
    void Draw(CDC* dc) override;

protected:
    // Any tick: the splash has been seen long enough; the window goes and the object with it.
    void OnTimer(uintptr_t id) override;
    // A click only hides it: the object is still deleted at the first tick.
    void OnLButtonDown(uint32_t flags, CPoint p) override;
    void PostNcDestroy() override;
};
