// CESlider: a bar with a thumb that sets a numeric variable (drag, step buttons, double click, keys), linear or logarithmic.
#pragma once

#include <string>
#include <vector>

#include "core/controls/ECtrl.h"
#include "core/controls/EList.h"

class CESlider : public CECtrl {
public:
    CESlider();

    void SetRange(double min, double max, double origin);
    void DynRange(double* min, double* max, double* origin);
    void SetStep(double step)
    {
        m_step = step;
        m_showBtns = 1;
    }
    void SetupLabel(int boxWidth, double scale, int decimals, int unit, const std::string& suffix);
    void SetTitle(const std::string& title, int width)
    {
        m_title = title;
        m_titleW = width;
        m_showTitle = 1;
    }
    void SetSlider(int style) { m_sliderStyle = style; }
    void SetupTicks(const double* values, int count);
    void AddPreset(const std::string& text, double value) { m_presets.emplace_back(text, value); }
    void StepInc() { Step(+1); }
    void StepDec() { Step(-1); }
    void GetSliderRect(CRect& r) const;
    double GetValueX(int x, const CRect& bar) const;
    int GetSliderX(double v, const CRect& bar) const;
    double Min() const { return *m_pMin; }
    double Max() const { return *m_pMax; }
    void Draw(CDC* dc) override;

    int m_drag = 0; // 0 idle, 1 dragging; negative: the mouse is ignored
    double* m_pMin;
    double* m_pMax;
    double* m_pOrg;
    double m_log = 0.0;
    int m_showVal = 0;
    int m_showBtns = 0;
    int m_valW = 0;
    double m_step = 0.0;
    int m_execOnRelease = 0;
    int m_sliderStyle = 0;
    int m_showTitle = 0;
    std::string m_title;
    int m_titleW = 0;
    std::vector<double> m_ticks;
    int m_btnState = 0; // 0x20 decrease held, 0x40 increase held
    double* m_actual = nullptr;
    std::vector<CStrVal> m_presets;

protected:
    void OnLButtonDown(uint32_t flags, CPoint p) override;
    void OnLButtonUp(uint32_t flags, CPoint p) override;
    void OnLButtonDblClk(uint32_t flags, CPoint p) override;
    void OnMouseMove(uint32_t flags, CPoint p) override;
    void OnRButtonDown(uint32_t, CPoint) override {}

private:
    void Step(int dir);
    int BtnW() const;
    bool UseLog() const;
    // The bar used by the mouse: the slider rectangle pulled in by one pixel.
    CRect MouseBar() const;
    void DrawBar(CDC* dc, CRect bar, double fillTo, bool style1);
};
