// CEStyle: the named drawing attributes of a control (text colour, format, font, brush, pen, border) and the predefined styles.
#pragma once

#include <cstdint>
#include <string>

#include "core/base/OruList.h"
#include "platform/gui/DC.h"

class CEStyle {
public:
    // "Default", 0xCCCCCC, centred (0x1), Oru::normalF, Oru::blackB, Oru::blueL, no border.
    CEStyle();
    CEStyle(const std::string& name, COLORREF textCol, CFont* font, int spare, uint32_t format, int border,
            CBrush* brush, CPen* pen);
    CEStyle(const CEStyle&) = default;
    CEStyle& operator=(const CEStyle&) = default;
    ~CEStyle() = default;

    // Appends a copy to s_eStyles.
    static void AddStyle(const CEStyle& style);
    // The first registered style of that exact name, or null. The predefined styles are not registered.
    static CEStyle* GetStyle(const std::string& name);

    // Selects font, brush and pen (each only when present and created), sets the text colour and
    // transparent text backgrounds.
    void Set(CDC* dc) const;

    // Outline with the current pen through (l,t), (r,t), (r,b), (l,b).
    static void Brdr1(CDC* dc, const CRect& r);
    // The same one pixel inside on the right and bottom edges.
    static void Brdr2(CDC* dc, const CRect& r);

    std::string name;
    COLORREF textCol;
    uint32_t format;
    CFont* font;   // null keeps the DC's font
    CBrush* brush; // null: no plain fill
    CPen* pen;
    int border; // non-zero: outlined box, filled with the brush or the text-box bitmap
    int spare;  // copied, read by nobody

    static CList_Mgd<CEStyle> s_eStyles;

    static CEStyle s_default, s_catLabel, s_text, s_info, s_floating, s_scrn1, s_scrn2, s_scrn3, s_scrn4, s_scrn5,
        s_scrn6, s_edit, s_label, s_left, s_right, s_centre, s_scrn, s_head, s_ctrlCat, s_user1, s_user2, s_user3,
        s_user4, s_title, s_value;
};
