// CWkspArea: a 68 x 48 control that shows which of the frame's manager, tools and output areas are
// visible and toggles them.
#pragma once

#include "core/controls/ECtrl.h"
#include "platform/gui/GdiObject.h"

class CWksp;

class CWkspArea : public CECtrl {
public:
    enum { HOT_NONE = 0, HOT_MANAGER = 1, HOT_TOOLS = 2, HOT_OUTPUT = 3 };
    static constexpr uint32_t kBitmap = 7020;
    static constexpr int kW = 68, kH = 48;
    static constexpr CRect kManager{4, 4, 16, 31}, kTools{52, 4, 64, 31}, kOutput{4, 33, 64, 44}, kAll{20, 4, 48, 29};

    CWkspArea();

    // Makes the control's window at a point of the parent, in a class that takes double clicks.
    bool CreateArea(CWnd* parent, CPoint topLeft, uint32_t id);

    void Draw(CDC* dc) override;
    void GetTip(std::string& tip) override;
    // The region under a client point, output first.
    static int HotAt(CPoint p);

    CDC m_memDC;
    int m_hot = HOT_NONE;
    int m_tracking = 0;
    CWksp* m_wksp = nullptr;

protected:
    void OnLButtonDown(uint32_t flags, CPoint p) override;
    void OnLButtonDblClk(uint32_t flags, CPoint p) override;
    void OnMouseMove(uint32_t flags, CPoint p) override;

private:
    void Relayout();
    CBitmap m_bmp;
};
