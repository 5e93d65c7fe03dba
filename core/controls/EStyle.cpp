// CEStyle: the predefined control styles, the style registry and selecting a style into a DC.
#include "core/controls/EStyle.h"

#include "core/controls/OruGfx.h"

// Keeps named sets of drawing attributes and applies them to a device context. The predefined
// styles are static objects that store only pointers to shared fonts, brushes and pens, so
// building them needs none of those objects to be created yet. Set checks for that when it selects
// them. AddStyle and GetStyle work on this list alone, which starts without the predefined styles.
CList_Mgd<CEStyle> CEStyle::s_eStyles;

// The styles only point at the shared objects of Oru, which exist (empty) from library load on.
CEStyle CEStyle::s_default("Default", 0xCCCCCC, &Oru::normalF, -1, 0x25, 0, &Oru::blackB, &Oru::blueL);
// With no border, CEText::DrawBox fills the area with the brush and does not select the pen.
CEStyle CEStyle::s_catLabel("CatLabel", 0xDDDDDD, &Oru::normalF, -1, 0x0, 0, &Oru::backB, &Oru::darkL);
// A null brush together with a border makes CEText::DrawBox lay the shared text-box bitmap inside
// the outline.
CEStyle CEStyle::s_text("Text", 0xCCCCCC, &Oru::normalF, -1, 0x0, 1, nullptr, &Oru::darkL);
CEStyle CEStyle::s_info("Info", 0xDDDDDD, &Oru::boldF, -1, 0x8, 0, &Oru::blackB, &Oru::blueL);
CEStyle CEStyle::s_floating("Floating", 0xCCCCCC, &Oru::normalF, -1, 0x25, 0, &Oru::backB, &Oru::greyL);
CEStyle CEStyle::s_scrn1("Scrn1", 0xCCCCCC, &Oru::normalF, -1, 0x2, 1, &Oru::blackB, &Oru::greyL);
CEStyle CEStyle::s_scrn2("Scrn2", 0x00FF00, &Oru::largeF, -1, 0x25, 0, &Oru::backB, &Oru::blueL);
CEStyle CEStyle::s_scrn3("Scrn3", 0xCCCCCC, &Oru::largeF, -1, 0x25, 1, &Oru::backB, &Oru::greyL);
CEStyle CEStyle::s_scrn4("Scrn4", 0x00FF00, &Oru::scrnF, -1, 0x25, 1, &Oru::blackB, &Oru::greyL);
CEStyle CEStyle::s_scrn5("Scrn5", 0xCCCCCC, &Oru::largeF, -1, 0x25, 1, &Oru::blackB, &Oru::greyL);
CEStyle CEStyle::s_scrn6("Scrn6", 0xAAAA00, &Oru::normalF, -1, 0x0, 0, &Oru::backB, &Oru::greyL);
CEStyle CEStyle::s_edit("Edit", 0xCCCCCC, &Oru::normalF, -1, 0x25, 1, &Oru::blackB, &Oru::darkL);
CEStyle CEStyle::s_label("Label", 0xCCCCCC, &Oru::normalF, -1, 0x24, 1, &Oru::backB, &Oru::greyL);
CEStyle CEStyle::s_left("Left", 0xCCCCCC, &Oru::normalF, -1, 0x0, 1, &Oru::blackB, &Oru::darkL);
CEStyle CEStyle::s_right("Right", 0xCCCCCC, &Oru::normalF, -1, 0x2, 1, &Oru::blackB, &Oru::darkL);
CEStyle CEStyle::s_centre("Centre", 0xCCCCCC, &Oru::normalF, -1, 0x25, 1, &Oru::blackB, &Oru::darkL);
CEStyle CEStyle::s_scrn("Scrn", 0xCCCCCC, &Oru::normalF, -1, 0x2, 1, &Oru::blackB, &Oru::greyL);
CEStyle CEStyle::s_head("Head", 0xDDDDDD, &Oru::scrnF, -1, 0x0, 0, &Oru::backB, &Oru::darkL);
CEStyle CEStyle::s_ctrlCat("Ctrl", 0xCCCCCC, &Oru::normalF, -1, 0x25, 1, &Oru::blackB, &Oru::darkL);
CEStyle CEStyle::s_user1("User1", 0xCCCCCC, &Oru::largeF, -1, 0x2, 1, &Oru::blackB, &Oru::greyL);
CEStyle CEStyle::s_user2("User2", 0x00AA00, &Oru::normalF, -1, 0x0, 0, &Oru::backB, &Oru::darkL);
CEStyle CEStyle::s_user3("User3", 0xCCCCCC, &Oru::scrnF, -1, 0x25, 1, &Oru::blackB, &Oru::darkL);
CEStyle CEStyle::s_user4("User4", 0xCCCCCC, &Oru::scrnF, -1, 0x24, 1, nullptr, &Oru::darkL);
CEStyle CEStyle::s_title("Title", 0xCCCCCC, &Oru::largeF, -1, 0x25, 1, nullptr, &Oru::darkL);
CEStyle CEStyle::s_value("Value", 0x00FF00, &Oru::largeF, -1, 0x25, 1, nullptr, &Oru::darkL);

CEStyle::CEStyle()
    : name("Default"), textCol(0xCCCCCC), format(0x1), font(&Oru::normalF), brush(&Oru::blackB), pen(&Oru::blueL),
      border(0), spare(-1)
{}

// The parameter order differs from the order of the members. The spare number, the format and the
// border are neighbouring integers, so swapping them compiles without an error and gives a wrong
// style.
CEStyle::CEStyle(const std::string& n, COLORREF tc, CFont* f, int sp, uint32_t fmt, int brdr, CBrush* b, CPen* p)
    : name(n), textCol(tc), format(fmt), font(f), brush(b), pen(p), border(brdr), spare(sp)
{}

// The list gets its own heap copy, so the caller's style may go away. Names are not checked for
// duplicates, and GetStyle keeps returning the earlier entry.
void CEStyle::AddStyle(const CEStyle& style)
{
    s_eStyles.AddTail(new CEStyle(style));
}

// Searches from the head of the list. The result is the registered object itself, so a change made
// through it shows in later lookups.
CEStyle* CEStyle::GetStyle(const std::string& n)
{
    for (COruPtr* pos = s_eStyles.GetHeadPos(); pos;) {
        CEStyle* s = s_eStyles.GetNext(pos);
        if (s->name == n)
            return s;
    }
    return nullptr;
}

// A tool that is missing or not created yet is skipped, and the device context keeps the one it
// had. The text colour and background mode are set in every case.
void CEStyle::Set(CDC* dc) const
{
    if (font && font->IsCreated())
        dc->SelectObject(font);
    if (brush && brush->IsCreated())
        dc->SelectObject(brush);
    if (pen && pen->IsCreated())
        dc->SelectObject(pen);
    dc->SetTextColor(textCol);
    dc->SetBkMode(TRANSPARENT);
}

// Draws on the right and bottom coordinates themselves, which a fill of the same rectangle leaves
// out. For (0, 0, 10, 5) the lines run along column 10 and row 5.
void CEStyle::Brdr1(CDC* dc, const CRect& r)
{
    dc->MoveTo(r.left, r.top);
    dc->LineTo(r.right, r.top);
    dc->LineTo(r.right, r.bottom);
    dc->LineTo(r.left, r.bottom);
    dc->LineTo(r.left, r.top);
}

// Stays within the area a fill of the same rectangle covers: for (0, 0, 10, 5) the lines run along
// column 9 and row 4.
void CEStyle::Brdr2(CDC* dc, const CRect& r)
{
    dc->MoveTo(r.left, r.top);
    dc->LineTo(r.right - 1, r.top);
    dc->LineTo(r.right - 1, r.bottom - 1);
    dc->LineTo(r.left, r.bottom - 1);
    dc->LineTo(r.left, r.top);
}
