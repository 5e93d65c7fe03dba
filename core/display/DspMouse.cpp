// The display's mouse states, the mouse information and hits handed to models, the shared cursor and its readouts.
#include "core/display/Dsp.h"

#include "core/controls/CtrlCat.h"
#include "core/controls/ECtrl.h"
#include "core/controls/EStyle.h"
#include "core/controls/EText.h"
#include "core/controls/EWnd.h"
#include "core/controls/OruGfx.h"
#include "core/display/DspGrp.h"
#include "platform/gui/DC.h"
#include "platform/gui/GL.h"

#include <GL/gl.h>
#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace {

// Turns mouse messages on a display into a position, an event value and a list of hits, and passes
// them to the models through the display group. The button and move handlers share one path:
// MousePrologue makes the context current and reads the values under the mouse, SetCurrent or
// MouseDown stores them, ModelsReceive calls the models, and MouseEpilogue releases the context.
// The active state decides whether models hear of an event, through the view column of the table
// below. The cursor position and the readout list are static, so all displays share them.
struct StateRow {
    const char* name;
    const char* help;
    int view;
    uint32_t cursorId;
};

// One row per state, in state order.
constexpr StateRow kStates[CDsp::ST_COUNT] = {
    {"None", "No actions available at this position", 0, 3043},
    {"Rotate", "Rotate View by dragging with the mouse", 1, 3037},
    {"Rotate and Tilt", "Rotate and tilt the view by dragging with the mouse", 1, 3038},
    {"Centre", "Centre the view on the selected position", 1, 3042},
    {"Centre X", "Centre the X coordinate on the selected position", 1, 3019},
    {"Centre Y", "Centre the Y coordinate on the selected position", 1, 3017},
    {"Pan", "Pan the view by dragging with the mouse", 1, 3033},
    {"Pan Left/Right", "Pan the view left and right by dragging with the mouse", 1, 3034},
    {"Pan Up/Dn", "Pan the view up and down by dragging with the mouse", 1, 3035},
    {"Zoom", "Zoom the view in and out by dragging with the mouse", 1, 3040},
    {"Zoom X Axis", "Zoom the X axis of the the view left and right by dragging with the mouse", 1, 3020},
    {"Zoom Y AXis", "Zoom the Y axis of the view up and down by dragging with the mouse", 1, 16001},
    {"Start Zoom Rect", "Click to define the start position of the reactangle to zoom to", 1, 3027},
    {"Zoom Rect", "Zoom to the selected rectangle", 1, 3041},
    {"Start Measure", "Select the start of the measurement", 1, 3018},
    {"Measure", "Measure from the start point by dragging with the mouse", 1, 3030},
    {"Insert", "Insert the desired object by clicking with the mouse", 0, 3044},
    {"Delete", "Delete an object by clicking with the mouse", 0, 3045},
    {"Select", "Select an object by clicking with the mouse", 0, 3039},
    {"Move Point", "Move this point by clicking and and dragging with the mouse", 0, 3032},
    {"Move Object", "Move this object by clicking and and dragging with the mouse", 0, 3031},
    {"Rotate Object", "Rotate this object by clicking and and dragging with the mouse", 0, 3029},
    {"Get Info", "Select an object by clicking with the mouse", 0, 3046},
    {"Start Edit", "Select the start of the area with the mouse", 0, 3036},
    {"Drag Edit", "Drag an edit area with the mouse", 0, 3047},
};

constexpr uint32_t kMkLButton = 0x0001;
// OnMouseMove leaves the keyboard focus with a window that has this style bit.
constexpr uint32_t kStyleKeepsFocus = 0x80;

// The table's cursors are loaded at first use: no window-system object exists before the application.
void LoadStateCursors()
{
    // The flag is set before the loop runs, so a cursor that fails to load is not tried again;
    // UpdateCursor then skips its state.
    static bool loaded = false;
    if (loaded)
        return;
    loaded = true;
    for (CDspState& s : CDsp::s_states)
        s.LoadCursorW();
}

// Rows with view 0 belong to the models, rows with view 1 to the view itself. State 0, "None", has
// view 0, so models still receive the mouse when no tool is chosen. The range test protects the
// table index.
bool IsModelState(int state)
{
    return state >= 0 && state < CDsp::ST_COUNT && !kStates[state].view;
}

} // namespace

// This definition must stay above s_statesFilled: statics of one source file are initialised in
// order of definition, so the array is constructed before it is filled.
CDspState CDsp::s_states[ST_COUNT];
CList_Ptr<CECtrl> CDsp::s_curData;

namespace {

// Copies the constant table into the public state objects during static initialisation. Cursor ids
// are copied but not loaded here.
const bool s_statesFilled = [] {
    for (int i = 0; i < CDsp::ST_COUNT; ++i) {
        CDspState& s = CDsp::s_states[i];
        s.m_name = kStates[i].name;
        s.m_help = kStates[i].help;
        s.m_view = kStates[i].view;
        s.m_cursorId = kStates[i].cursorId;
    }
    return true;
}();

} // namespace

// ---- states ----

void CDsp::SetState(int state, CMdl* owner)
{
    // Nested calls of one drag keep the state from before the first.
    if (owner && !m_stateOwner)
        m_savedState = m_state;
    // Suppose the state is 0 and a model sets 19 and then 20. Only the first call saves, so
    // ReturnState goes back to 0. A call without an owner changes the state but neither the saved
    // state nor the owner.
    if (owner)
        m_stateOwner = owner;
    m_state = state;
}

// Clearing the owner lets the next SetState with an owner save the state afresh.
void CDsp::ReturnState()
{
    m_state = m_savedState;
    m_stateOwner = nullptr;
}

// The saved state is replaced too, so a ReturnState that comes later ends in the new default and
// not in a state from before.
void CDsp::SetDefaultState(int state)
{
    m_state = m_savedState = m_defState = state;
    m_stateOwner = nullptr;
}

// The command ids run in state order from CMD_STATE_FIRST: CMD_STATE_FIRST + 3 selects row 3,
// "Centre". Ids outside the table are ignored.
void CDsp::OnStateCmd(int id)
{
    const int index = id - CMD_STATE_FIRST;
    if (index < 0 || index >= ST_COUNT)
        return;
    // Choosing the active state again turns it off.
    m_state = index == m_state ? m_defState : index;
    UpdateCursor();
}

void CDsp::UpdateCursor()
{
    if (m_state < 0 || m_state >= ST_COUNT)
        return;
    LoadStateCursors();
    if (s_states[m_state].m_cursor) {
        s_states[m_state].SetCursor();
        if (IsWindowCreated())
            SetCursor(s_states[m_state].m_cursor);
    }
}

// Records a line of text at the current m_pos in the display's hit list, which DspHitInf draws.
// The text is cut at 1023 characters to fit the buffer with its terminator.
void CDsp::AddHit(CMdl* mdl, const char* fmt, ...)
{
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    auto* h = new CDspMHit;
    h->m_pos = m_pos;
    h->m_text = buf;
    h->m_mdl = mdl;
    AddTail(h);
}

// ---- mouse information ----

void CDsp::SetCurrent(CPoint pt, const CV3& implicit, const CV3& other)
{
    // Hits belong to one mouse position, so the old ones go before models report new ones.
    ClearHits();
    m_curPt = pt;
    m_pick = Pt2V(pt);
    m_implicit = implicit;
    m_other = other;
    if (m_pick.z != ORU_NO_DATA)
        m_pos = m_pick;
    else if (m_implicit.z != ORU_NO_DATA)
        m_pos = m_implicit;
    else {
        // With neither a pick nor an implicit position, m_pos keeps its earlier value, so m_valid
        // must be tested before m_pos is used.
        m_valid = 0;
        return;
    }
    m_valid = 1;
    // Added to the flags and not assigned, because OnLButtonUp still tests for the EV_DOWN of an
    // earlier message after this call.
    m_event |= EV_VALID;
}

// Keeps the start of a possible drag beside the current values. The start values are stored even
// for an invalid position, but the event becomes EV_DOWN just for a valid one.
void CDsp::MouseDown(CPoint pt, const CV3& implicit, const CV3& other)
{
    SetCurrent(pt, implicit, other);
    m_downPt = m_curPt;
    m_downPick = m_pick;
    m_downImplicit = m_implicit;
    m_downOther = m_other;
    if (m_valid)
        m_event = EV_DOWN;
}

bool CDsp::MousePrologue(CPoint p, CV3& implicit, CV3& other)
{
    implicit = other = CV3();
    GetClientRect(&m_client);
    if (!Gui::MakeCurrent(m_hRC)) {
        // Without a context nothing is known under the mouse.
        implicit = other = CV3(0, 0, ORU_NO_DATA);
        return false;
    }
    glViewport(0, 0, m_client.Width(), m_client.Height());
    SetViewingVolume();
    // SetEye starts from the identity matrix, so no transformation left from earlier drawing is
    // mixed into the view.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    SetEye();
    GetMouseValues(p, implicit, other);
    return true;
}

void CDsp::MouseEpilogue()
{
    Gui::DoneCurrent();
}

// View states such as "Rotate" stop here, as do positions without data and a display without a
// group.
void CDsp::ModelsReceive()
{
    if (m_valid && IsModelState(m_state) && s_pDspGrp)
        s_pDspGrp->MouseEvent(*this);
}

void CDsp::OnLButtonDown(uint32_t flags, CPoint p)
{
    CV3 implicit, other;
    MousePrologue(p, implicit, other);
    MouseDown(p, implicit, other);
    ModelsReceive();
    MouseEpilogue();
    COruWnd::OnLButtonDown(flags, p);
    UpdateCursor();
}

void CDsp::OnLButtonUp(uint32_t flags, CPoint p)
{
    CV3 implicit, other;
    MousePrologue(p, implicit, other);
    SetCurrent(p, implicit, other);
    // Must be worked out before m_event becomes EV_UP and before the models run, as either step
    // could lose the answer.
    const bool dragEdit = m_state == ST_DRAG_EDIT && (m_event & EV_DOWN);
    m_event = EV_UP;
    ModelsReceive();
    // Cleared whatever the position was, so that a later move is not taken for part of this drag.
    m_event = 0;
    MouseEpilogue();
    // The drag rectangle disappears.
    if (dragEdit)
        RedrawWindow();
    COruWnd::OnLButtonUp(flags, p);
    UpdateCursor();
}

void CDsp::OnLButtonDblClk(uint32_t flags, CPoint p)
{
    CV3 implicit, other;
    MousePrologue(p, implicit, other);
    MouseDown(p, implicit, other);
    if (m_valid && IsModelState(m_state)) {
        // Replaces the EV_DOWN set by MouseDown, so the models get one double-click event and no
        // separate press from this handler.
        m_event = EV_DBLCLK;
        ModelsReceive();
    }
    MouseEpilogue();
    COruWnd::OnLButtonDblClk(flags, p);
}

void CDsp::OnMouseMove(uint32_t flags, CPoint p)
{
    CV3 implicit, other;
    MousePrologue(p, implicit, other);
    SetCurrent(p, implicit, other);
    if (m_valid && (flags & kMkLButton))
        m_event = EV_DRAG;
    s_pCurDsp = this;
    // Unlike m_pos, the shared cursor is set even when nothing is under the mouse; its z is then
    // ORU_NO_DATA, and the Z label is bound to that value.
    s_cursor = m_pick.z != ORU_NO_DATA ? m_pick : m_implicit;
    // A copy: a readout's update may not change the list under the walk.
    const CList_Ptr<CECtrl> readouts = s_curData;
    for (COruPtr* pos = readouts.GetHeadPos(); pos;) {
        CECtrl* c = readouts.GetNext(pos);
        // An earlier readout's update may have taken this one off the shared list, and the copy
        // would still hold its pointer.
        if (s_curData.Find(c))
            c->Update(1);
    }
    ModelsReceive();
    MouseEpilogue();
    // An edit field or a pop-up keeps the keyboard while the mouse crosses the display.
    if (!s_inhibitFocus) {
        CWnd* f = CWnd::GetFocus();
        if (!f || (f != this && !(f->GetStyle() & (WS_POPUP | kStyleKeepsFocus))))
            SetFocus();
    }
    CWnd::OnMouseMove(flags, p);
    UpdateCursor();
    if (m_state == ST_DRAG_EDIT && (m_event & EV_DOWN))
        RedrawWindow();
}

// ---- readouts ----

void CDsp::SetupCtrls()
{
    AddPropCtrls(m_props);
    SetPos(3, 243);
    const char* captions[3] = {"X", "Y", "Z"};
    double* values[3] = {&s_cursor.x, &s_cursor.y, &s_cursor.z};
    for (int i = 0; i < 3; ++i) {
        CECtrl* c = InsCtrl(80, ECT_LABEL, *values[i], &CEFlex::s_sd);
        if (!c)
            continue;
        c->m_text = captions[i];
        c->m_style = CEStyle::s_scrn1;
        // The shared list is what a mouse move on any display refreshes; m_ownCurData records
        // which of its entries this display added.
        s_curData.AddTail(c);
        m_ownCurData.AddTail(c);
        if (i < 2) {
            SetPos(3, y + 18);
            height = std::max(height, y);
        } else {
            ShiftX(18);
            width = std::max(width, x);
        }
    }
    auto* hits = new CEWnd;
    InsCtrl(100, hits, 0, &CEFlex::s_sd);
    hits->SetCallback(this, static_cast<CEWnd::DrawCb>(&CDsp::DspHitInf));
    s_curData.AddTail(hits);
    m_ownCurData.AddTail(hits);
    SetPos(0, 0);
}

void CDsp::DspHitInf(CEWnd* wnd, CDC* dc, CRect& rc)
{
    dc->FillRect(rc, &Oru::backB);
    CFont* old = dc->SelectObject(&Oru::normalF);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(0xFFFFFF);
    // Two more than the text height, with the text drawn one pixel down, leaves a pixel above and
    // below each line.
    const int lineH = dc->GetTextExtent("X").cy + 2;
    int top = rc.top, widest = 0;
    for (COruPtr* pos = GetHeadPos(); pos;) {
        const CDspMHit* h = GetNext(pos);
        dc->TextOut(rc.left, top + 1, h->m_text);
        widest = std::max(widest, int(dc->GetTextExtent(h->m_text).cx));
        top += lineH;
    }
    dc->SelectObject(old);
    // Three lines of height 16 make a total of 48, so a bottom edge at 500 puts the top at 452.
    // Without hits both measures are 0 and the window keeps its size. The comparison with the
    // present size stops a repaint from laying out again when nothing has changed.
    const int total = top - rc.top;
    // The window grows upwards from its bottom-left corner to hold the lines.
    if (wnd && widest > 4 && total > 4 && (wnd->m_rect.Width() != widest || wnd->m_rect.Height() != total)) {
        wnd->m_rect.top = wnd->m_rect.bottom - total;
        wnd->m_rect.right = wnd->m_rect.left + widest;
        CRect client;
        GetClientRect(&client);
        OnSize(0, client.Width(), client.Height());
    }
}
