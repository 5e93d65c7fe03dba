// CEEdit: typing, validation colours, link hops and commit.
#include "core/controls/EEdit.h"

#include <cstring>

#include "core/base/Oru.h"
#include "core/base/ReportCodes.h"
#include "core/controls/OruGfx.h"
#include "platform/gui/Edit.h"

const char* const CEEdit::s_signedChars = "0123456789+-";
const char* const CEEdit::s_unsignedChars = "0123456789";
const char* const CEEdit::s_fpChars = "0123456789+-.Ee";

CEEdit::CEEdit()
{
    m_ctlType = ECT_EDIT;
    m_style = CEStyle::s_edit;
}

int CEEdit::Create(uint32_t style, const CRect& rect, CWnd* parent, uint32_t id)
{
    if (!parent)
        return 0;
    style |= ES_AUTOHSCROLL;
    if (m_type != EVT_TEXT)
        style |= ES_RIGHT;
    return CWnd::Create("EDIT", "", style, rect, parent, id) ? 1 : 0;
}

int CEEdit::OnCreate()
{
    if (CWnd::OnCreate() == -1)
        return -1;
    if (m_style.font)
        SetFont(m_style.font, true);
    SetWindowText(GetText(0));
    return 0;
}

void CEEdit::Update(int refresh)
{
    if (!GetSafeHwnd())
        return;
    const bool vis = IsWindowVisible();
    if (m_pVal && m_flags) {
        EnableWindow((m_flags & ECF_ENABLED) != 0);
        if (vis && !(m_flags & ECF_SHOWN))
            ShowWindow(SW_HIDE);
        else if (!vis && (m_flags & ECF_SHOWN) && !(m_flags & ECF_HIDDEN))
            ShowWindow(SW_SHOW);
        if (refresh)
            SetWindowText(GetText(0));
    } else {
        EnableWindow(false);
        if (vis && !(m_flags & ECF_SHOWN))
            ShowWindow(SW_HIDE);
        else if (!vis && (m_flags & ECF_SHOWN) && !(m_flags & ECF_HIDDEN))
            ShowWindow(SW_SHOW);
    }
}

void CEEdit::GetTip(std::string& tip)
{
    std::string own;
    CECtrl::GetTip(own);
    if (!own.empty())
        tip = own;
}

CBrush* CEEdit::CtlColor(CDC* dc, uint32_t)
{
    std::string err;
    const int valid = IsValidText(GetWindowText(), err) ? 1 : 0;
    dc->SetTextColor(m_style.textCol);
    CBrush* brush;
    if (valid) {
        dc->SetBkColor(0x000000);
        brush = m_style.brush ? m_style.brush : &Oru::blackB;
    } else {
        dc->SetBkColor(Oru::blue);
        brush = &Oru::blueB;
    }
    if (valid != m_valid)
        Invalidate();
    m_valid = valid;
    return brush;
}

bool CEEdit::FocusLink(bool next)
{
    // A ring of links whose fields are all disabled must not spin forever.
    int guard = 0;
    for (CEEdit* e = next ? m_next : m_prev; e && e != this && guard < 1000;
         e = next ? e->m_next : e->m_prev, ++guard) {
        const int f = e->m_flags;
        if ((f & ECF_ENABLED) && (f & ECF_SHOWN) && !(f & (ECF_HIDDEN | ECF_COLLAPSED)) && e->GetSafeHwnd()) {
            e->SetFocus();
            e->SendMessage(EM_SETSEL, 0, -1);
            e->SendMessage(EM_SCROLLCARET);
            return true;
        }
    }
    return false;
}

bool CEEdit::FocusPrevLink()
{
    return FocusLink(false);
}
bool CEEdit::FocusNextLink()
{
    return FocusLink(true);
}

void CEEdit::Commit()
{
    if (CWnd* parent = GetParent()) {
        parent->SetFocus();
        SetFocus();
    }
}

void CEEdit::OnChar(uint32_t ch, uint32_t repeat, uint32_t flags)
{
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    CWnd* parent = GetParent();
    if (ch == 27) {
        m_cancel = 1;
        if (parent)
            parent->SetFocus();
        return;
    }
    if (ch == 13) {
        if (m_next) {
            if (!FocusNextLink())
                Commit();
        } else if (parent) {
            parent->SetFocus();
        }
        return;
    }
    if (ch == uint32_t(uint8_t(m_prevChr)) && (m_prevChr != m_nextChr || shift)) {
        if (m_prev && !FocusPrevLink())
            Commit();
        return;
    }
    if (ch == uint32_t(uint8_t(m_nextChr)) && !(m_prevChr == m_nextChr && shift)) {
        if (m_next && !FocusNextLink())
            Commit();
        return;
    }
    if (m_type == EVT_TEXT || ch < 32) {
        CWnd::OnChar(ch, repeat, flags);
        return;
    }
    const char* allowed = nullptr;
    switch (m_type) {
    case EVT_CHAR:
    case EVT_SHORT:
    case EVT_INT: allowed = s_signedChars; break;
    case EVT_UCHAR:
    case EVT_USHORT:
    case EVT_UINT:
    case EVT_ULONG: allowed = s_unsignedChars; break;
    case EVT_FLOAT:
    case EVT_DOUBLE: allowed = s_fpChars; break;
    default: break;
    }
    if (allowed && ch < 128 && std::strchr(allowed, int(ch)))
        CWnd::OnChar(ch, repeat, flags);
}

void CEEdit::OnKillFocus(CWnd* newWnd)
{
    CWnd::OnKillFocus(newWnd);
    if (!m_cancel) {
        const std::string text = GetWindowText();
        std::string err;
        if (IsValidText(text, err)) {
            SetText(text);
            Execute();
        } else {
            Oru::Alarm(OruAlarm::kEditText, 1, "Incorrect Text: %s", err.c_str());
            SetWindowText(GetText(0));
        }
    }
    m_cancel = 0;
}
