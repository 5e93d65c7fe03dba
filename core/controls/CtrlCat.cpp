// CCtrlCat: placing, binding, creating, laying out and collapsing controls; CEFlex presets and flexing.
#include "core/controls/CtrlCat.h"

#include <algorithm>

#include "core/base/Oru.h"
#include "core/controls/EBtn.h"
#include "core/controls/ECheck.h"
#include "core/controls/EEdit.h"
#include "core/controls/EList.h"
#include "core/controls/EProcess.h"
#include "core/controls/ESlider.h"
#include "core/controls/EText.h"
#include "core/controls/EWnd.h"
#include "core/controls/OruWnd.h"
#include "core/settings/ESet.h"

// Places controls at a moving insertion point and turns them into child windows of one owner
// window. Place stores each control with a rectangle in catalogue coordinates; CreateCtrls and
// LayoutCtrls add the origin to it, so moving or anchoring the catalogue leaves the stored
// rectangles alone. Collapsed rows are measured by GetHiddenHeight and closed up by LayoutCtrls,
// and the two must count alike. The owner window holds further lists of labels and flexes that
// point at these controls, which DeleteCtrls clears before it lets a control go.
const CEFlex CEFlex::s_sr(1, 1, 0, 0);
// Shares run left, right, top, bottom. Equal shares on both edges of an axis move the control, 0
// and 1 stretch it: a growth of 40 shifts this one by 20, while s_er widens its control by 40.
const CEFlex CEFlex::s_cr(0.5, 0.5, 0, 0);
const CEFlex CEFlex::s_er(0, 1, 0, 0);
const CEFlex CEFlex::s_sd(0, 0, 1, 1);
const CEFlex CEFlex::s_cd(0, 0, 0.5, 0.5);
const CEFlex CEFlex::s_ed(0, 0, 0, 1);
const CEFlex CEFlex::s_srsd(1, 1, 1, 1);
const CEFlex CEFlex::s_sred(1, 1, 0, 1);
const CEFlex CEFlex::s_ersd(0, 1, 1, 1);
const CEFlex CEFlex::s_ered(0, 1, 0, 1);

// dx and dy are the whole growth since rect was registered, not the step since the last call: rect
// itself stays unchanged, so rounding cannot add up over many resizes. Shares are cut towards
// zero, so 0.5 of 15 moves an edge by 7.
void CEFlex::Flex(int dx, int dy)
{
    if (!wnd || !wnd->GetSafeHwnd())
        return;
    CRect r = rect;
    if (left != 0)
        r.left += int(left * dx);
    if (top != 0)
        r.top += int(top * dy);
    if (right != 0)
        r.right += int(right * dx);
    if (bottom != 0)
        r.bottom += int(bottom * dy);
    // A control keeps its place in catalogue coordinates, so the next layout pass keeps the stretch.
    if (CECtrl* c = dynamic_cast<CECtrl*>(wnd))
        c->m_rect = r;
    wnd->MoveWindow(r, true);
}

// Shared by all catalogues and not reset by DestroyCtrls, so controls made later get fresh ids.
int CCtrlCat::s_nextId = 1000;

CCtrlCat::CCtrlCat(COruWnd* owner, const std::string& n, int k, int t, int s)
    : wnd(owner), name(n), state(s), title(t), kind(k)
{}

CCtrlCat::~CCtrlCat()
{
    DeleteCtrls();
    delete hdrCheck;
    delete hdrLabel;
}

// Height grows here and in ShiftY, not when a control is placed, so the last row counts towards it
// only after one of them. From y 2 with lineH 18, the first call gives y and height 20.
void CCtrlCat::NewLn()
{
    y += lineH;
    x = margin;
    height = std::max(height, y);
}

void CCtrlCat::ShiftX(int dx)
{
    x += dx;
    width = std::max(width, x);
}

// A negative newX keeps the column; 0 is a real position.
void CCtrlCat::ShiftY(int dy, int newX)
{
    y += dy;
    if (newX >= 0)
        x = newX;
    height = std::max(height, y);
}

// Reserves room at the insertion point for something that is no catalogue control. With advance 0
// the next control lands on the same spot.
void CCtrlCat::CalcRect(CRect& r, int w, int advance)
{
    r = CRect(x, y, x + w, y + ctrlH);
    if (advance)
        x += w + gap;
    width = std::max(width, x);
}

// ---- placing ----

void CCtrlCat::Place(CECtrl* c, int w, const CEFlex* flex, int external, bool callerCtrl)
{
    if (wnd && (c->m_ctlType == ECT_LABEL || c->m_ctlType == ECT_LED || c->m_ctlType == ECT_RADIO ||
                c->m_ctlType == ECT_PROCESS))
        wnd->m_labels.AddTail(c);
    c->m_level = int(level);
    // A caller's control may already be bound to a value with its own lock: keep that lock.
    if (wnd && wnd->m_mutex)
        c->m_mutex = wnd->m_mutex;
    // A caller's control keeps the help topic it came with.
    if (!callerCtrl)
        c->m_topic = topic;
    c->m_rect = CRect(x, y, x + w, y + ctrlH);
    x += w + gap;
    width = std::max(width, x);
    c->m_external = external;
    c->m_cat = this;
    ++c->m_refs;
    ctrls.push_back(c);
    // The flex passed in may be a shared preset, so the control gets its own copy to hold its
    // window and starting rectangle. The owner window's list is what keeps the copy; without an
    // owner it is freed at once and the control stays without a flex.
    if (flex) {
        CEFlex* f = new CEFlex(*flex);
        f->wnd = c;
        f->rect = c->m_rect;
        f->refs = 1;
        c->m_flex = f;
        if (wnd) {
            wnd->m_flexes.push_back(f);
            if (f->top != 0 || f->bottom != 0)
                wnd->m_vFlex = 1;
        } else {
            c->m_flex = nullptr;
            delete f;
        }
    }
}

CECtrl* CCtrlCat::NewCtrl(int w, int type, const CEFlex* flex)
{
    CECtrl* c = nullptr;
    switch (type) {
    case ECT_TEXT: c = new CEText; break;
    case ECT_LABEL: c = new CELabel; break;
    case ECT_EDIT: c = new CEEdit; break;
    case ECT_BTN: c = new CEBtn; break;
    case ECT_CHECK: c = new CECheck; break;
    case ECT_LED: c = new CELed; break;
    case ECT_RADIO: c = new CERadio; break;
    case ECT_PROCESS: c = new CEProcess; break;
    case ECT_COMBO: c = new CECombo; break;
    case ECT_SLIDER: c = new CESlider; break;
    case ECT_GRID: c = new CEGrid; break;
    case ECT_RADIUS: c = new CERadius; break;
    case ECT_ADDR: c = new CEAddr; break;
    case ECT_ADDR1: c = new CEAddr(1); break;
    // Returning before Place leaves the insertion point and the lists untouched for an unknown
    // type.
    default: return nullptr;
    }
    Place(c, w, flex, 0, false);
    return c;
}

CECtrl* CCtrlCat::InsCtrl(int w, int type, const char* fixedText, const CEFlex* flex)
{
    CECtrl* c = NewCtrl(w, type, flex);
    if (c)
        c->Init(fixedText);
    return c;
}

CECtrl* CCtrlCat::InsCtrl(int w, int type, void*& var, const CEFlex* flex)
{
    CECtrl* c = NewCtrl(w, type, flex);
    if (c)
        c->Init(&var);
    return c;
}

// With external 0 the catalogue takes ownership and DeleteCtrls deletes the control, so it must
// come from new. Otherwise the caller keeps it and the catalogue merely detaches it.
CECtrl* CCtrlCat::InsCtrl(int w, CECtrl* ctrl, int external, const CEFlex* flex)
{
    if (!ctrl)
        return nullptr;
    Place(ctrl, w, flex, external, true);
    return ctrl;
}

CEText* CCtrlCat::InsText(int w, const std::string& text, int style, const CEFlex* flex)
{
    CEText* t = new CEText;
    Place(t, w, flex, 0, false);
    t->Init(text.c_str());
    t->m_textStyle = style;
    return t;
}

CEGrid* CCtrlCat::InsGrid(int w, const std::string& name1, int count1, int& index1, const std::string& name2,
                          int count2, int& index2, const CEFlex* flex)
{
    auto* g = static_cast<CEGrid*>(NewCtrl(w, ECT_GRID, flex));
    g->CfgGrd(name1, count1, index1, name2, count2, index2);
    // As many rows as the second count, each as high as a column is wide: the cells are square.
    if (count1 > 0) {
        // A grid 100 wide with 10 columns and 5 rows becomes 5 * 100 / 10 = 50 high. The insertion
        // point stays on the grid's first line, so the caller has to shift down past it before
        // placing more below.
        g->m_rect.bottom = g->m_rect.top + count2 * g->m_rect.Width() / count1;
        // Flex starts from its own rectangle, so without this the first resize would bring back
        // the one-line height.
        if (g->m_flex)
            g->m_flex->rect.bottom = g->m_rect.bottom;
    }
    return g;
}

CEBtn* CCtrlCat::NewBtn(int w, const std::string& text, int bitmap, const CEFlex* flex)
{
    CEBtn* b = static_cast<CEBtn*>(NewCtrl(w, ECT_BTN, flex));
    b->Init(text.c_str());
    if (bitmap)
        b->LoadBitmapW(bitmap);
    return b;
}

// The InsBtn template calls this because CEBtn is only declared, not defined, in the header.
void CCtrlCat::SetBtnCallback(CEBtn* b, CObject* target, CEVal::Cb0 fn)
{
    b->SetCallback(target, fn);
}

// ---- heights ----

int CCtrlCat::GetHiddenHeight()
{
    int sum = 0;
    if (kind == CAT_PLAIN || state) {
        CRect R;
        bool rEmpty = true;
        for (CECtrl* c : ctrls) {
            const CRect& cr = c->m_rect;
            const bool below = rEmpty || cr.top > R.top;
            if (c->m_flags & ECF_COLLAPSED) {
                if (below) {
                    sum += rEmpty ? cr.bottom - cr.top + 2 : cr.bottom - R.bottom;
                    R = cr;
                    rEmpty = false;
                }
            } else if (below) {
                rEmpty = true;
                R = CRect();
            }
        }
    }
    hidden = sum;
    return sum;
}

// A closed catalogue with a header or anchor counts as one line. An open one adds a line for its
// title to what its uncollapsed rows take.
int CCtrlCat::GetCtrlHeight()
{
    GetHiddenHeight();
    if (kind == CAT_PLAIN)
        return height - hidden;
    if (!state)
        return lineH;
    return height + lineH - hidden;
}

CSize CCtrlCat::GetCtrlExtents()
{
    GetHiddenHeight();
    return CSize(width, height - hidden);
}

// ---- settings, updates, levels ----

void CCtrlCat::Settings(CESetObj& obj)
{
    // The name is part of the key, so "My Panel" is kept as "My_Panel_State" and renaming a
    // catalogue loses its saved state. Catalogues of the same name share one entry.
    std::string key = name;
    std::replace(key.begin(), key.end(), ' ', '_');
    obj.Item(key + "_State", state);
}

void CCtrlCat::UpdateCtrls()
{
    if (!wnd || !wnd->GetSafeHwnd())
        return;
    for (CECtrl* c : ctrls)
        if (c->GetSafeHwnd())
            c->Update(1);
}

// Controls whose level equals lvl exactly change at once. A control that needs several level bits
// is judged against the new mask at the next CreateCtrls or LayoutCtrls.
void CCtrlCat::ShowLevel(int lvl, int show)
{
    if (show)
        level |= unsigned(lvl);
    else
        level &= ~unsigned(lvl);
    for (CECtrl* c : ctrls) {
        if (!c->GetSafeHwnd() || c->m_level != lvl)
            continue;
        c->SetFlag(ECF_SHOWN, show != 0);
        c->ShowWindow(show ? SW_SHOW : SW_HIDE);
    }
}

void CCtrlCat::DeleteCtrls()
{
    std::vector<CECtrl*> list;
    // The list is emptied before anything is deleted, so code reached from a destructor finds no
    // half-deleted entries in ctrls.
    list.swap(ctrls);
    for (CECtrl* c : list) {
        if (wnd) {
            // The window's lists must never keep a control that is gone or no longer placed here.
            if (c->m_flex)
                wnd->ReleaseFlex(c->m_flex);
            wnd->m_labels.Remove(c);
        }
        c->m_flex = nullptr;
        c->m_cat = nullptr;
        if (c->m_external)
            continue;
        --c->m_refs;
        delete c;
    }
}

// Restarts placing at 0, 0 rather than at the margins DestroyCtrls restores; width and height keep
// their old values.
void CCtrlCat::ClearCtrls()
{
    DeleteCtrls();
    x = 0;
    y = 0;
}

// ---- windows ----

namespace {

// An empty rectangle stands for a window not yet created, and TitleRect then skips its limit.
CRect ClientOf(CWnd* w)
{
    CRect r;
    if (w && w->GetSafeHwnd())
        w->GetClientRect(&r);
    return r;
}

} // namespace

// The title reaches to the catalogue's width, but never past its window's right edge: the width counts the
// gap after the widest row and controls that are not shown, so a title to it alone runs off a page
// its shown rows fit.
CRect CCtrlCat::TitleRect(const CRect& client, int cx, int cy) const
{
    // The left edge of 20 clears the check box, which spans 5 to 19 at the usual height. With
    // width 300 in a client 250 wide the title ends at 250, and the final max keeps it at least
    // one pixel wide when width is still -1.
    int right = width + cx;
    if (client.Width() > 0)
        right = std::min(right, int(client.right));
    return CRect(20 + cx, 2 + cy, std::max(21 + cx, right), 2 + ctrlH + cy);
}

// May run repeatedly: the controls are made once, while name and topic are refreshed each time.
// The check box is bound to state itself, so a click changes the value that the layout reads.
void CCtrlCat::MakeHeaderCtrls()
{
    if (!hdrCheck) {
        hdrCheck = new CECheck;
        hdrCheck->Init(&state);
        if (wnd)
            hdrCheck->SetCallback(wnd, &COruWnd::OnCatToggle);
    }
    hdrCheck->m_topic = topic;
    if (kind == CAT_HEADER && !hdrLabel) {
        hdrLabel = new CELabel;
        hdrLabel->m_style = CEStyle::s_catLabel;
        // The title is drawn from its top on a plain fill without a frame: the label's usual bottom margin
        // would only cut the lowest two rows of its text (descenders) off a control exactly a line high.
        hdrLabel->m_marginB = 0;
    }
    if (hdrLabel) {
        hdrLabel->Init(name.c_str());
        hdrLabel->m_topic = topic;
    }
}

void CCtrlCat::CreateCtrls()
{
    if (!wnd)
        return;
    int cx = ox, cy = oy;
    const uint32_t vis = WS_VISIBLE | WS_CHILD;
    if (kind == CAT_HEADER) {
        MakeHeaderCtrls();
        if (!hdrCheck->GetSafeHwnd())
            hdrCheck->Create(Oru::ctlClass.c_str(), "Ctrl", vis, CRect(5 + cx, 2 + cy, 5 + ctrlH + cx, 2 + ctrlH + cy),
                             wnd, uint32_t(s_nextId++));
        if (!hdrLabel->GetSafeHwnd())
            hdrLabel->Create(Oru::ctlClass.c_str(), "Ctrl", vis, TitleRect(ClientOf(wnd), cx, cy), wnd,
                             uint32_t(s_nextId++));
        cy += 18;
    } else if (title) {
        // A titled catalogue has no label, so the check box carries the name as its own text and
        // state is bound as its value afterwards. Its width allows 7 pixels a character, so a name
        // of 5 gets 35.
        MakeHeaderCtrls();
        hdrCheck->Init(name.c_str());
        hdrCheck->InitVal(&state);
        hdrCheck->m_type = EVT_INT;
        if (!hdrCheck->GetSafeHwnd())
            hdrCheck->Create(Oru::ctlClass.c_str(), "Ctrl", vis, CRect(cx, cy, cx + 7 * int(name.size()), cy + 14), wnd,
                             uint32_t(s_nextId++));
    }
    for (CECtrl* c : ctrls) {
        // The hidden flag also carries the user level, so a later Update never shows what the level hides.
        const bool levelOk = (unsigned(c->m_level) & ~level) == 0;
        // Every level bit of the control must be on in the catalogue: level 3 under mask 1 leaves
        // bit 2 over and is hidden, level 1 under mask 3 is shown.
        c->SetFlag(ECF_HIDDEN, !state || (c->m_flags & ECF_COLLAPSED) || !levelOk);
        CRect r = c->m_rect;
        r.OffsetRect(cx, cy);
        uint32_t style = WS_CHILD;
        if (!(c->m_flags & ECF_HIDDEN) && (c->m_flags & ECF_SHOWN))
            style |= WS_VISIBLE;
        if (!(c->m_flags & ECF_ENABLED))
            style |= WS_DISABLED;
        if (!c->m_id)
            c->m_id = s_nextId++;
        // Controls that already have a window get their flags refreshed but are not created twice,
        // so this can be called again after more were placed.
        if (c->GetSafeHwnd())
            continue;
        if (c->m_ctlType == ECT_EDIT) {
            static_cast<CEEdit*>(c)->Create(style, r, wnd, uint32_t(c->m_id));
        } else {
            // The height follows the number of texts, 3 of them giving 2 + 48 = 50, so they must
            // be set before this point. The stored, the offset and the flex rectangle all change
            // together, or a later layout or resize would restore the old height.
            if (c->m_ctlType == ECT_RADIO) {
                const int n = int(static_cast<CERadio*>(c)->m_texts.size());
                c->m_rect.bottom = c->m_rect.top + 2 + 16 * n;
                r.bottom = r.top + 2 + 16 * n;
                if (c->m_flex)
                    c->m_flex->rect.bottom = c->m_rect.bottom;
            } else if (c->m_ctlType == ECT_RADIUS) {
                // The dome is drawn in a square.
                c->m_rect.bottom = c->m_rect.top + c->m_rect.Width();
                r.bottom = r.top + r.Width();
                if (c->m_flex)
                    c->m_flex->rect.bottom = c->m_rect.bottom;
            }
            c->Create(Oru::ctlClass.c_str(), "Ctrl", style, r, wnd, uint32_t(c->m_id));
        }
    }
}

// Moves existing windows and creates none. An anchored catalogue takes its origin from rc at each
// call; others stay at ox, oy.
void CCtrlCat::LayoutCtrls(const CRect& rc)
{
    if (!wnd || !wnd->GetSafeHwnd())
        return;
    int cx = ox, cy = oy;
    if (kind == CAT_HEADER) {
        if (hdrCheck && hdrCheck->GetSafeHwnd()) {
            hdrCheck->MoveWindow(CRect(5 + cx, 2 + cy, 5 + ctrlH + cx, 2 + ctrlH + cy), true);
            hdrCheck->Invalidate();
        }
        if (hdrLabel && hdrLabel->GetSafeHwnd()) {
            hdrLabel->MoveWindow(TitleRect(rc, cx, cy), true);
            hdrLabel->Invalidate();
        }
        cy += 18;
    } else {
        GetHiddenHeight();
        const int H = height - hidden, W = width;
        // Space kept for the title between the controls and the anchored edge. In a client 300
        // high, a titled block 100 high at the bottom starts at 300 - 23 - 100 = 177 and ends at
        // 277, with a title 14 high below it from 281.
        const int t = title ? lineH + 5 : 5;
        if (kind & CAT_ANCHORED) {
            if (kind & CAT_LEFT)
                cx = rc.left + 5;
            else if (kind & CAT_CENTRE)
                cx = rc.right / 2 - W / 2;
            else if (kind & CAT_RIGHT)
                cx = rc.right - W - 5;
            if (kind & CAT_TOP)
                cy = rc.top + t;
            else if (kind & CAT_MIDDLE)
                cy = rc.bottom / 2 - H / 2;
            else if (kind & CAT_BOTTOM)
                cy = rc.bottom - t - H;
        }
        if (title && hdrCheck && hdrCheck->GetSafeHwnd()) {
            CRect hr;
            // The rectangle arrives in screen coordinates, but MoveWindow on a child wants the
            // parent's. Titles of unanchored or middle catalogues are put back where they are.
            hdrCheck->GetWindowRect(&hr);
            wnd->ScreenToClient(&hr);
            if ((kind & CAT_ANCHORED) && !(kind & CAT_MIDDLE)) {
                const int w = hr.Width(), h = hr.Height();
                int hx = cx;
                if (kind & CAT_LEFT)
                    hx = rc.left + 5;
                else if (kind & CAT_RIGHT)
                    hx = rc.right - w - 5;
                const int hy = (kind & CAT_TOP) ? rc.top + 5 : rc.bottom - h - 5;
                hr = CRect(hx, hy, hx + w, hy + h);
            }
            hdrCheck->MoveWindow(hr, true);
            hdrCheck->Invalidate();
        }
    }
    // The same walk as in GetHiddenHeight, here pulling cy up by the height it sums; change both
    // together, or anchored blocks are placed by a wrong height. For rows at 2, 20 and 38 with the
    // last two collapsed, cy moves by -16, then by -2 and -16, again 34.
    CRect R;
    bool rEmpty = true;
    bool skip = false;
    for (CECtrl* c : ctrls) {
        const CRect& cr = c->m_rect;
        const bool below = rEmpty || cr.top > R.top;
        bool hide = false;
        if (!state) {
            hide = true;
        } else if (c->m_flags & ECF_COLLAPSED) {
            skip = true;
            if (below) {
                if (!rEmpty)
                    cy += 2 + (R.bottom - cr.top);
                R = cr;
                rEmpty = false;
                cy += (cr.top - cr.bottom) - 2;
            }
            hide = true;
        } else if (below) {
            rEmpty = true;
            R = CRect();
            // A shown control on a new row ends the skipping. Until then, uncollapsed controls
            // that follow a collapsed one on its row are hidden with it.
            skip = false;
        } else if (skip) {
            hide = true;
        }
        if (!c->GetSafeHwnd())
            continue;
        if (hide) {
            c->SetFlag(ECF_HIDDEN, true);
            c->ShowWindow(SW_HIDE);
            continue;
        }
        const bool levelOk = (unsigned(c->m_level) & ~level) == 0;
        c->SetFlag(ECF_HIDDEN, !levelOk);
        CRect r = cr;
        r.OffsetRect(cx, cy);
        c->MoveWindow(r, true);
        c->ShowWindow((c->m_flags & ECF_SHOWN) && levelOk ? SW_SHOW : SW_HIDE);
        c->Invalidate();
    }
}

// Windows go first, then the control objects. The header controls keep their objects, so
// CreateCtrls can give them new windows. Placing measures return to their starting values, while
// state, level, kind and origin stay for the next filling.
void CCtrlCat::DestroyCtrls()
{
    if (hdrCheck)
        hdrCheck->DestroyWindow();
    if (hdrLabel)
        hdrLabel->DestroyWindow();
    for (CECtrl* c : ctrls)
        c->DestroyWindow();
    DeleteCtrls();
    width = -1;
    height = -1;
    gap = 2;
    lineH = 18;
    ctrlH = 14;
    hidden = 0;
    margin = 5;
    y = 2;
    x = 5;
}
