// The flags Oru::MsgBox takes and the answers it gives, in a header of their own so that a class can
// name the flags of its messages without pulling in the box's windows.
#pragma once

// The icon, in the low two bits.
constexpr int MB_ICON_MASK = 0x3;
constexpr int MB_ICON_INFO = 0x0;
constexpr int MB_ICON_WARNING = 0x1;
constexpr int MB_ICON_STOP = 0x2;
constexpr int MB_ICON_NONE = 0x3;
constexpr int MB_HOLD = 0x4;  // the bar stays until its button is clicked
constexpr int MB_MODAL = 0x8; // a modal box whose answer is returned, not the bar
constexpr int MB_OK_BTN = 0x10;
constexpr int MB_OKCANCEL_BTN = 0x20;
constexpr int MB_YES_BTN = 0x40;
constexpr int MB_YESNO_BTN = 0x80;

// Answers of a modal box (the bar answers MB_ANSWER_OK at once).
constexpr int MB_ANSWER_OK = 1;
constexpr int MB_ANSWER_CANCEL = 2;
constexpr int MB_ANSWER_YES = 6;
constexpr int MB_ANSWER_NO = 7;
