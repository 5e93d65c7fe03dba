// CEEdit: a native edit field bound to a variable, with character filtering, live validation, linked-field hops and commit on leaving.
#pragma once

#include "core/controls/ECtrl.h"

class CEEdit : public CECtrl {
public:
    CEEdit();

    // A native "EDIT" window (right-aligned unless the binding is text). 0 without a parent.
    int Create(uint32_t style, const CRect& rect, CWnd* parent, uint32_t id);
    void SetLinks(CEEdit* prev, CEEdit* next)
    {
        m_prev = prev;
        m_next = next;
    }
    void SetLinkChrs(char prevChr, char nextChr)
    {
        m_prevChr = prevChr;
        m_nextChr = nextChr;
    }
    bool FocusPrevLink();
    bool FocusNextLink();

    void Update(int refresh) override;
    void GetTip(std::string& tip) override;
    void Draw(CDC*) override {}

    static const char* const s_signedChars;
    static const char* const s_unsignedChars;
    static const char* const s_fpChars;

    int m_cancel = 0;
    int m_valid = 1;
    CEEdit* m_prev = nullptr;
    CEEdit* m_next = nullptr;
    char m_prevChr = 9;
    char m_nextChr = 9;

protected:
    int OnCreate() override;
    void OnPaint() override { CWnd::OnPaint(); }
    bool OnEraseBkgnd(CDC* dc) override { return CWnd::OnEraseBkgnd(dc); }
    void OnChar(uint32_t ch, uint32_t repeat, uint32_t flags) override;
    void OnKillFocus(CWnd* newWnd) override;
    CBrush* CtlColor(CDC* dc, uint32_t ctlColor) override;

private:
    bool FocusLink(bool next);
    // Focus to the parent and back: commits the text and keeps the focus here.
    void Commit();
};
