// CECheck and CERadio: a check box that toggles bits, cycles states or sets a radio value, and a vertical group of radio buttons.
#pragma once

#include <vector>

#include "core/controls/ECtrl.h"

class CECheck : public CECtrl {
public:
    CECheck();
    void SetRadio(double value)
    {
        m_radio = 1;
        m_radioVal = value;
    }
    void QuadBmp(int) { m_hoverImgs = 1; }
    // One click's worth of change: radio value, next state, or the mask bits flipped.
    virtual void Toggle();
    bool IsChecked() const;
    // 0/1, or the state number with more than two states.
    int State() const;
    void Draw(CDC* dc) override;

    int m_mouse = 0;
    int m_states = 2;
    int m_mask = 1;
    int m_toggleLook = 0;
    int m_hoverImgs = 0;
    int m_radio = 0;
    double m_radioVal = 0.0;

protected:
    void OnLButtonDown(uint32_t flags, CPoint p) override;
    void OnMouseMove(uint32_t flags, CPoint p) override;
};

class CERadio : public CECtrl {
public:
    CERadio();
    void AddButton(const std::string& text) { m_texts.push_back(text); }
    // As a click on button index (ignored outside the buttons).
    void Toggle(int index);
    void Prev();
    void Next();
    void Draw(CDC* dc) override;
    void DrawBtn(CDC* dc, const CRect& row, int index);
    // The button row that holds client y (clamped to the buttons).
    int RowAt(int y) const;

    int m_mouse = 0;
    int m_bitMode = 0;
    int m_hoverRow = 0;
    std::vector<std::string> m_texts;

protected:
    void OnLButtonDown(uint32_t flags, CPoint p) override;
    void OnMouseMove(uint32_t flags, CPoint p) override;

private:
    void Changed();
};
