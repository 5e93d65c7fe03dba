// CECtrl: the owner-drawn control base (a child window bound to a variable) and CCtrlState (controls switched together).
#pragma once

#include <cstdint>
#include <list>
#include <string>

#include "core/base/OruList.h"
#include "core/controls/EStyle.h"
#include "core/controls/EVal.h"
#include "platform/gui/DC.h"
#include "platform/gui/Wnd.h"

class CCtrlCat;
class CEFlex;

// Control type codes (one bit each).
constexpr int ECT_TEXT = 0x10;
constexpr int ECT_LABEL = 0x20;
constexpr int ECT_EDIT = 0x40;
constexpr int ECT_BTN = 0x80;
constexpr int ECT_CHECK = 0x100;
constexpr int ECT_COMBO = 0x200;
constexpr int ECT_SLIDER = 0x400;
constexpr int ECT_LED = 0x800;
constexpr int ECT_RADIO = 0x4000;
constexpr int ECT_GRID = 0x8000;
constexpr int ECT_RADIUS = 0x20000;
constexpr int ECT_ADDR = 0x40000;
constexpr int ECT_ADDR1 = 0x80000;
constexpr int ECT_PROCESS = 0x100000;

// Control flags.
constexpr int ECF_ENABLED = 0x1;
constexpr int ECF_SHOWN = 0x2;
constexpr int ECF_HIDDEN = 0x4;    // hidden by the layout or the user level (kept by the catalogue)
constexpr int ECF_COLLAPSED = 0x8; // never shown: the row it begins leaves the layout

class CECtrl : public CWnd, public CEVal {
public:
    CECtrl();
    ~CECtrl() override;

    // The control under a screen point, or null.
    static CECtrl* GetCtrl(CPoint screen);
    // The first control under the point with a non-empty tip (in tip), or null.
    static CECtrl* GetTip(CPoint screen, std::string& tip);

    // Brings the window in line with the flags (the argument is for subclasses that re-read text).
    virtual void Update(int refresh);
    // Reads the window text into the variable (alarm OruAlarm::kCtrlValue when it is not acceptable).
    virtual void Retreive();
    // The tip, and while the control is greyed also why (m_greyTip).
    virtual void GetTip(std::string& tip);
    virtual void Draw(CDC* dc) = 0;

    void SetFlag(int bits, bool on) { m_flags = on ? (m_flags | bits) : (m_flags & ~bits); }
    // Loads bitmap resource id into the bitmap DC and a greyed copy into the greyed DC.
    void LoadBitmapW(int resourceId);
    void Execute() override;

    // Plays the click or hover sound as the option bits allow.
    static void Click();
    static void Hover();

    int m_ctlType = 0;
    CRect m_rect;
    int m_id = 0;
    int m_flags = ECF_ENABLED | ECF_SHOWN;
    int m_external = 0;
    int m_dblBuf = 1;
    CDC m_bmpDC;
    CDC m_greyDC;
    int m_bmpLoaded = 0;
    int m_bmpW = 0, m_bmpH = 0;
    int m_selected = 0;
    CEStyle m_style;
    // Why the control is greyed, added to its tip while it is: an operator meets a control that takes
    // no click, and the tip says what makes it usable.
    std::string m_greyTip;
    CCtrlCat* m_cat = nullptr;
    int m_regs = 0;
    // Catalogue bookkeeping: use count and the flex rectangle attached when placed.
    int m_refs = 0;
    CEFlex* m_flex = nullptr;

    static std::list<CECtrl*> s_eCtrls;
    static CList_Ptr<CECtrl> s_eCtrlEvents;

protected:
    void OnPaint() override;
    bool OnEraseBkgnd(CDC*) override { return true; }
    bool OnHelpInfo() override;
    // The client rectangle.
    CRect Client() const;
    // A control holds the mouse while the pointer is over it, to see it leave. A press that still
    // reaches it after the pointer jumped onto another control (no move in between) belongs to that
    // control: this lets the mouse go and hands the press on. True when the press was not ours.
    bool PassStrayPress(uint32_t flags, CPoint p);

    // What became of the mouse around a click's action.
    enum class EAfterAction {
        kTracking, // the control holds the mouse again, following the pointer
        kLetGo,    // it does not: the control is to forget that the pointer was over it
        kGone,     // the action deleted the control: nothing of it may be touched
    };
    // Runs a click's action as every control that follows the pointer runs it: the mouse let go first
    // (the action may open a menu or a box that needs it), and taken back afterwards only while the
    // control can still follow the pointer: its window still there, shown and enabled, nobody else
    // holding the mouse, and no modal box opened by the action. Once a box has been up the pointer has
    // been elsewhere, and a control that took the mouse back would swallow the next click anywhere.
    template <class Action> EAfterAction ActThenTrack(Action&& action)
    {
        LetGoOfMouse();
        const unsigned boxes = CWnd::ModalLoopsStarted();
        action();
        return TakeMouseBack(boxes);
    }
    // Gives up the mouse if this control holds it.
    void LetGoOfMouse();
    // A control greyed or hidden lets the mouse go: a disabled window gets no input, so holding the
    // mouse it would swallow every click until something else took it.
    void OnEnable(bool enable) override;
    void OnShowWindow(bool show, uint32_t status) override;
    // Text colour of the style, grey while disabled.
    COLORREF TextColour() const;

private:
    EAfterAction TakeMouseBack(unsigned modalLoopsBefore);

    CBitmap m_bmp, m_greyBmp;
};

// Controls switched on, off or hidden together.
class CCtrlState {
public:
    void SetOn(CECtrl* c) { on.AddTail(c); }
    void SetOff(CECtrl* c) { off.AddTail(c); }
    void SetHidden(CECtrl* c) { hidden.AddTail(c); }
    void SetState();

    CList_Ptr<CECtrl> on, off, hidden;
};
