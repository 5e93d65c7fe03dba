// The native edit field on a QLineEdit, with colours asked of the window before each paint.
#include "platform/gui/Edit.h"

#include "platform/gui/DC.h"
#include "platform/gui/GuiPrivate.h"
#include "platform/gui/WndPrivate.h"

#include <QLineEdit>
#include <QPaintEvent>
#include <QPalette>

#include <algorithm>

namespace {

// Implements the edit field as a QLineEdit whose events, except paints, go through the window's
// dispatch. Before each paint it asks the owner, then the owner's parent, for colours and puts
// them into the palette. The CEdit methods do not touch the widget: they pack their arguments into
// EM_ messages, which EditMessage translates into QLineEdit calls. The GuiPriv functions cast the
// widget first and do nothing when it is not this class.
class LLineEdit : public QLineEdit, public WndOwned {
public:
    LLineEdit(CWnd* o, QWidget* parent) : QLineEdit(parent) { owner = o; }

    // The qualified call bypasses the override below; a virtual call would enter Dispatch again
    // without end.
    static bool BaseEvent(QWidget* w, QEvent* e) { return static_cast<LLineEdit*>(w)->QLineEdit::event(e); }

protected:
    bool event(QEvent* e) override
    {
        if (!owner || e->type() == QEvent::Paint)
            return QLineEdit::event(e);
        return CWnd::Impl::Dispatch(this, e, &LLineEdit::BaseEvent);
    }

    void paintEvent(QPaintEvent* e) override
    {
        if (owner) {
            // Windows' defaults: black text on white, unless the field or its parent says otherwise.
            CDC dc;
            dc.SetTextColor(0x000000);
            dc.SetBkColor(0xFFFFFF);
            CBrush* brush = CWnd::Impl::AskColours(owner, &dc);
            QColor text = GuiPriv::Colour(dc.GetTextColor());
            // A created brush decides the background; otherwise the DC's background colour does.
            // Without any brush, the next step discards whatever colours the handlers set.
            QColor back = GuiPriv::Colour(brush && brush->IsCreated() ? brush->Colour() : dc.GetBkColor());
            if (!brush)
                back = GuiPriv::Colour(0xFFFFFF), text = GuiPriv::Colour(0x000000);
            QPalette pal = palette();
            // setPalette requests another paint, so it runs only when a colour changed; the paint
            // that follows finds them equal and stops there.
            if (pal.color(QPalette::Base) != back || pal.color(QPalette::Text) != text) {
                for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
                    pal.setColor(group, QPalette::Base, back);
                    pal.setColor(group, QPalette::Window, back);
                    pal.setColor(group, QPalette::Text, text);
                }
                setPalette(pal);
            }
        }
        QLineEdit::paintEvent(e);
    }

    // Returning false keeps Qt from moving the focus on Tab, which then arrives as an ordinary key
    // press.
    bool focusNextPrevChild(bool) override { return false; }
};

LLineEdit* AsEdit(QWidget* w)
{
    return dynamic_cast<LLineEdit*>(w);
}

} // namespace

// The field's own handler comes first and the parent is asked only when it returns no brush; null
// means neither supplied one.
CBrush* CWnd::Impl::AskColours(CWnd* wnd, CDC* dc)
{
    if (CBrush* b = wnd->CtlColor(dc, CTLCOLOR_EDIT))
        return b;
    if (CWnd* parent = wnd->GetParent())
        return parent->OnCtlColor(dc, wnd, CTLCOLOR_EDIT);
    return nullptr;
}

namespace GuiPriv {

QWidget* MakeEditWidget(CWnd* owner, QWidget* parent, uint32_t style)
{
    auto* e = new LLineEdit(owner, parent);
    e->setFocusPolicy(Qt::StrongFocus);
    ApplyEditStyle(e, style);
    return e;
}

// Sets every property from the style, so a later call also overrides a read-only state set by
// EM_SETREADONLY. ES_RIGHT wins over ES_CENTER when both are set.
void ApplyEditStyle(QWidget* w, uint32_t style)
{
    LLineEdit* e = AsEdit(w);
    if (!e)
        return;
    Qt::Alignment h = (style & ES_RIGHT) ? Qt::AlignRight : (style & ES_CENTER) ? Qt::AlignHCenter : Qt::AlignLeft;
    e->setAlignment(h | Qt::AlignVCenter);
    e->setEchoMode((style & ES_PASSWORD) ? QLineEdit::Password : QLineEdit::Normal);
    e->setReadOnly(style & ES_READONLY);
    e->setFrame(style & WS_BORDER);
}

void SetEditText(QWidget* w, const std::string& text)
{
    if (LLineEdit* e = AsEdit(w))
        e->setText(QString::fromUtf8(text.data(), qsizetype(text.size())));
}

std::string EditText(const QWidget* w)
{
    auto* e = dynamic_cast<const LLineEdit*>(w);
    return e ? e->text().toStdString() : std::string();
}

// Positions count QString's UTF-16 units, not the bytes of the UTF-8 text callers pass in.
intptr_t EditMessage(QWidget* w, uint32_t msg, uintptr_t wParam, intptr_t lParam)
{
    LLineEdit* e = AsEdit(w);
    if (!e)
        return 0;
    const int len = int(e->text().size());
    switch (msg) {
    case EM_SETSEL: {
        int start = int(intptr_t(wParam)), end = int(lParam);
        if (start < 0) {
            e->deselect();
            return 0;
        }
        // With 5 characters, 0 and -1 select everything, 0 to 5; 9 and 2 become 5 and 2, then are
        // swapped to 2 to 5.
        if (end < 0 || end > len)
            end = len;
        start = std::min(start, len);
        if (end < start)
            std::swap(start, end);
        e->setSelection(start, end - start);
        return 0;
    }
    case EM_GETSEL: {
        // Without a selection both ends report the cursor position.
        int start = e->hasSelectedText() ? int(e->selectionStart()) : e->cursorPosition();
        int end = e->hasSelectedText() ? start + int(e->selectedText().size()) : start;
        if (wParam)
            *reinterpret_cast<uint32_t*>(wParam) = uint32_t(start);
        if (lParam)
            *reinterpret_cast<uint32_t*>(lParam) = uint32_t(end);
        // Start goes in the low 16 bits and end above them: 2 and 5 give 0x00050002. Positions
        // over 65535 survive only through the pointers.
        return intptr_t((uint32_t(end) << 16) | (uint32_t(start) & 0xFFFF));
    }
    case EM_REPLACESEL:
        // insert replaces the selected text, or adds at the cursor when nothing is selected.
        if (lParam)
            e->insert(QString::fromUtf8(reinterpret_cast<const char*>(lParam)));
        return 0;
    // Zero restores QLineEdit's default of 32767; larger values are capped to fit an int. Text
    // already longer than the new limit is cut.
    case EM_LIMITTEXT: e->setMaxLength(wParam ? int(std::min<uintptr_t>(wParam, 0x7FFFFFFF)) : 32767); return 0;
    case EM_SETREADONLY: e->setReadOnly(wParam != 0); return 1;
    case EM_SCROLLCARET: return 1;
    default: return 0;
    }
}

} // namespace GuiPriv

bool CEdit::Create(uint32_t style, const CRect& rect, CWnd* parent, uint32_t id)
{
    return CWnd::Create("EDIT", nullptr, style, rect, parent, id);
}

void CEdit::SetSel(int start, int end, bool)
{
    SendMessage(EM_SETSEL, uintptr_t(intptr_t(start)), end);
}

void CEdit::GetSel(int& start, int& end) const
{
    // Both start at zero, so the caller gets 0 and 0 if the message is not answered.
    uint32_t s = 0, e = 0;
    const_cast<CEdit*>(this)->SendMessage(EM_GETSEL, reinterpret_cast<uintptr_t>(&s), reinterpret_cast<intptr_t>(&e));
    start = int(s);
    end = int(e);
}

void CEdit::ReplaceSel(const std::string& text)
{
    // Only a pointer travels with the message, so the text ends at its first null character.
    SendMessage(EM_REPLACESEL, 0, reinterpret_cast<intptr_t>(text.c_str()));
}

void CEdit::SetLimitText(int maxChars)
{
    // A negative limit becomes 0, which EditMessage takes as the default limit, not as "no input".
    SendMessage(EM_LIMITTEXT, uintptr_t(std::max(0, maxChars)), 0);
}

bool CEdit::SetReadOnly(bool readOnly)
{
    return SendMessage(EM_SETREADONLY, readOnly ? 1 : 0, 0) != 0;
}
