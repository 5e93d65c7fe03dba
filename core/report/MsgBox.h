// CEMsgBox, CEMsgBoxModal, CEMsgBtn: the message bar, the modal message box and its buttons, and Oru::MsgBox that chooses between them.
#pragma once

#include <string>

#include "core/controls/ECtrl.h"
#include "core/report/MsgBoxFlags.h"

// Splits text at line feeds into four lines; the fourth keeps everything after the third feed.
void SplitMsgLines(const std::string& text, std::string lines[4]);

// Where the parts of a box (the bar or the modal box) stand for its four lines. The least box is 570 x 268
// with its lines at the heights they have always had. A line too long for the box wraps (a word too long
// for a row, such as a path, breaks where the row ends), and a box whose lines need more room grows down,
// then wider, as far as the room it is given (the free area of its screen).
struct CMsgLayout {
    static constexpr int kLeastW = 570, kLeastH = 268;
    static constexpr int kTextLeft = 150;

    CSize size{kLeastW, kLeastH};
    int lineTop[4] = {85, 109, 134, 159}; // the top of each line's first row
    int textRight = kLeastW - 16;         // where rows end
    int buttonTop = 200;                  // the buttons' row, 35 pixels high
    int shift = 0;                        // how far right the buttons moved with the box's middle

    static CMsgLayout Of(const std::string lines[4], CSize room);
};

// Background, icon and lines, common to the bar and the modal box.
void DrawMsgFace(CDC* dc, const CRect& client, int flags, const std::string lines[4], const CMsgLayout& layout);

// The non-modal message bar (one instance, Oru::msgBox).
class CEMsgBox : public CECtrl {
public:
    void DisplayMsg(int flags, const std::string& text, int duration);
    // Hides the window; the timer keeps counting towards the duration.
    void HideMessage();
    // One timer tick (the window's timer calls it every second).
    void Tick();
    void Draw(CDC* dc) override;

    int m_ticks = 0;
    int m_duration = 0;
    int m_flags = 0;
    unsigned char m_shown = 0;
    unsigned char m_hold = 0;
    std::string m_lines[4];
    CMsgLayout m_layout;

    static constexpr uintptr_t kTimer = 0x4D42;

protected:
    void OnTimer(uintptr_t id) override;
    void OnLButtonDown(uint32_t flags, CPoint p) override;

private:
    void EnsureWindow();
};

// An owner-drawn button of the modal box: the face image and its label.
class CEMsgBtn : public CWnd {
public:
    CEMsgBtn() = default;
    CDC* m_face = nullptr;
    int m_pressed = 0;

protected:
    void OnPaint() override;
    bool OnEraseBkgnd(CDC*) override { return true; }
    void OnLButtonDown(uint32_t flags, CPoint p) override;
    void OnLButtonUp(uint32_t flags, CPoint p) override;
};

// The modal box: a pop-up window that runs its own modal loop until a button (or Enter, Escape).
class CEMsgBoxModal : public CWnd {
public:
    void DisplayMsg(int flags, const std::string& text);
    // Creates, runs and destroys the box; its answer (MB_ANSWER_...).
    int DoModal();
    // Ends the box as the button with this id would.
    void OnCommand(int id);

    CEMsgBtn m_btn1, m_btn2;
    std::string m_lines[4];
    int m_flags = 0;
    CMsgLayout m_layout;

    // The box being shown, if any (for the keyboard and for tests).
    static CEMsgBoxModal* s_current;

protected:
    int OnCreate() override;
    void OnPaint() override;
    bool OnEraseBkgnd(CDC*) override { return true; }
    void OnKeyDown(uint32_t vk, uint32_t repeat, uint32_t flags) override;
};

namespace Oru {

// The message bar; made on the main thread by Init (or by the first bar message), never destroyed.
extern CEMsgBox* msgBox;

// With MB_MODAL a modal box whose answer is returned (MB_ANSWER_...); otherwise the bar for 5 ticks,
// answering MB_ANSWER_OK at once. From another thread the box is shown by the main thread: a modal call waits
// for the user's answer, a bar call returns at once.
int MsgBox(int flags, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

} // namespace Oru
