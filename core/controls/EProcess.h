// CEProcess: an activity band or proportional bar with an optional value box.
#pragma once

#include "core/controls/ECtrl.h"

class CEProcess : public CECtrl {
public:
    CEProcess();
    // Shows the value box with that width and sets how its value is shown.
    void SetupLabel(int boxWidth, double scale, int decimals, int unitType, const std::string& suffix);
    void Draw(CDC* dc) override;

    double m_last = 0.0;
    int m_pos = -100;
    int m_boxShown = 0;
    int m_boxW = 0;
    int m_mode = 0; // 0 band from the first half of the band bitmap, 2 proportional bar, else the second half
    int m_fade = 0; // 0..255
};
