// The small steps and constants every file building CLumMD's panel rows shares; included only by the panels.
#pragma once

#include <cstdint>

#include "core/base/OruReport.h"
#include "core/controls/CtrlCat.h"
#include "core/controls/EStyle.h"
#include "core/controls/EText.h"
#include "core/controls/OruGfx.h"
#include "platform/gui/DC.h"

namespace LumMDRows {

// Every row starts this far in from the panel's left edge.
constexpr int kRowX = 10;
// Lengths, angles and the values read off them show two decimals.
constexpr int kDecimals = 2;
// A caption on one line, vertically centred and left-aligned; the centred look also centres it across.
constexpr uint32_t kLabelFormat = DT_SINGLELINE | DT_VCENTER;
constexpr uint32_t kCentredFormat = kLabelFormat | DT_CENTER;

// The task's zone colours and their brushes, in the order of CTask::m_zoneBrushes.
enum EZoneBrush { kGateBrush, kGate2Brush, kProximityBrush, kCollisionAlertBrush };

using Oru::OnOff;

inline void NewRow(CCtrlCat* cat)
{
    cat->NewLn();
    cat->SetX(kRowX);
}

// A field label in the operator screens' look, carrying the row's tip.
inline CEText* ScreenLabel(CCtrlCat* cat, int w, const char* text, const char* tip)
{
    CEText* label = cat->InsText(w, text);
    if (!label)
        return nullptr;
    label->m_style = CEStyle::s_scrn3;
    label->m_style.format = kLabelFormat;
    if (tip)
        label->m_tip = tip;
    return label;
}

// An edit field limited to min..max, in unit kind unit (-1: none) with decimals; large: the large font.
inline CECtrl* SetupEdit(CECtrl* edit, double min, double max, int unit, int decimals, bool large)
{
    if (!edit)
        return nullptr;
    edit->SetRange(min, max);
    edit->m_unit = unit;
    edit->m_decimals = decimals;
    if (large)
        edit->m_style.font = &Oru::largeF;
    return edit;
}

} // namespace LumMDRows
