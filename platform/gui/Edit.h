// The native edit field: a window of class "EDIT" and its CEdit convenience class.
//
// Any CWnd created with the class name "EDIT" is a native single-line edit field (a QLineEdit inside
// the layer), so our own edit control, derived from our control base rather than from CEdit,
// gets one by CWnd::Create("EDIT", ...). Its text is the window text. Typing arrives at OnKeyDown and
// OnChar first; the field types a character only when the handler asks for default processing (calls
// the base OnChar), which is how a field filters characters. The field asks for its colours before
// each paint through CtlColor and its parent's OnCtlColor (see Wnd.h). The EM_ messages below work
// through SendMessage on any such window. Styles: ES_LEFT, ES_CENTER, ES_RIGHT, ES_PASSWORD,
// ES_READONLY; a frame only with WS_BORDER; the text always scrolls sideways (ES_AUTOHSCROLL).
#pragma once

#include "platform/gui/Wnd.h"

constexpr uint32_t EM_GETSEL = 0x00B0;
constexpr uint32_t EM_SETSEL = 0x00B1;
constexpr uint32_t EM_SCROLLCARET = 0x00B7;
constexpr uint32_t EM_REPLACESEL = 0x00C2; // lParam: const char* (UTF-8)
constexpr uint32_t EM_LIMITTEXT = 0x00C5;
constexpr uint32_t EM_SETREADONLY = 0x00CF;

class CEdit : public CWnd {
public:
    bool Create(uint32_t style, const CRect& rect, CWnd* parent, uint32_t id);
    // Selects from start to end (end -1: to the end of the text; start -1: no selection).
    void SetSel(int start, int end, bool noScroll = false);
    void GetSel(int& start, int& end) const;
    void ReplaceSel(const std::string& text);
    void SetLimitText(int maxChars);
    bool SetReadOnly(bool readOnly = true);
};
