// Tests of the controls driven by synthetic mouse and key events: edit fields, buttons, check boxes, radio groups, lamps and the progress band.
#include "GuiFixture.h"
#include "MsgBoxAnswer.h"

#include "core/controls/EBtn.h"
#include "core/controls/ECheck.h"
#include "core/controls/EEdit.h"
#include "core/controls/EList.h"
#include "core/controls/EProcess.h"
#include "core/controls/EText.h"
#include "core/controls/OruGfx.h"
#include "core/report/MsgBox.h"
#include "core/report/MsgBoxFlags.h"
#include "platform/gui/Edit.h"
#include "platform/gui/Image.h"
#include "platform/gui/Synth.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using TestGui::AlarmTap;
using TestGui::Pump;
using TestGui::Show;
namespace Synth = Gui::Synth;

namespace {

class Host : public COruWnd {
public:
    int clicks = 0;
    void Clicked() { ++clicks; }
};

// The pointer arrives over the control (the control that held the mouse lets it go), then clicks.
void ClickAt(CWnd* c, CPoint p)
{
    Synth::MouseMove(c, p);
    Synth::MouseMove(c, p);
    Synth::Click(c, p);
}

COLORREF PixelOf(CWnd* w, int x, int y)
{
    CImage img;
    if (!Gui::RenderWindow(w, img))
        return CLR_INVALID;
    return img.GetPixel(x, y);
}

} // namespace

TEST(Controls, IntEditFiltersValidatesAndRestores)
{
    AlarmTap tap;
    Host w;
    int v = 7;
    auto* e = static_cast<CEEdit*>(w.InsCtrl(80, ECT_EDIT, v));
    Show(w);
    EXPECT_EQ(e->GetWindowText(), "7");
    EXPECT_TRUE(e->GetStyle() & ES_RIGHT);

    e->SetFocus();
    e->SetWindowText("");
    Synth::Type(e, "a12-");
    EXPECT_EQ(e->GetWindowText(), "12-");

    e->SetWindowText("1-2");
    Pump();
    EXPECT_EQ(PixelOf(e, e->m_rect.Width() - 3, 3), Oru::blue); // invalid text shows on blue
    EXPECT_EQ(e->m_valid, 0);

    w.SetFocus(); // leaving the field commits
    Pump();
    EXPECT_EQ(v, 7);
    EXPECT_EQ(e->GetWindowText(), "7");
    ASSERT_EQ(tap.alarms.size(), 1u);
    EXPECT_EQ(tap.alarms[0].code, 40u);
    EXPECT_EQ(tap.alarms[0].text, "Incorrect Text: Not Valid Integer");
}

TEST(Controls, DoubleEditCommitsAndEscapeKeepsTheVariable)
{
    Host w;
    double d = 0;
    std::string s = "old";
    auto* e = static_cast<CEEdit*>(w.InsCtrl(80, ECT_EDIT, d));
    auto* t = static_cast<CEEdit*>(w.InsCtrl(80, ECT_EDIT, s));
    e->SetCallback(&w, &Host::Clicked);
    Show(w);
    EXPECT_FALSE(t->GetStyle() & ES_RIGHT);

    e->SetFocus();
    e->SetWindowText("");
    Synth::Type(e, "1.5E3");
    w.SetFocus();
    Pump();
    EXPECT_EQ(d, 1500.0);
    EXPECT_EQ(w.clicks, 1);

    t->SetFocus();
    t->SetWindowText("");
    Synth::Type(t, "new, any text!");
    Synth::Key(t, VK_BACK);
    Synth::Key(t, VK_ESCAPE);
    Pump();
    EXPECT_EQ(s, "old");
    EXPECT_EQ(t->GetWindowText(), "new, any text");
    t->Update(1);
    EXPECT_EQ(t->GetWindowText(), "old");
}

TEST(Controls, TabHopsOverDisabledLinkedFields)
{
    Host w;
    int a = 1, b = 2, c = 3;
    auto* ea = static_cast<CEEdit*>(w.InsCtrl(40, ECT_EDIT, a));
    auto* eb = static_cast<CEEdit*>(w.InsCtrl(40, ECT_EDIT, b));
    auto* ec = static_cast<CEEdit*>(w.InsCtrl(40, ECT_EDIT, c));
    ea->SetLinks(nullptr, eb);
    eb->SetLinks(ea, ec);
    ec->SetLinks(eb, nullptr);
    eb->SetFlag(ECF_ENABLED, false);
    Show(w);
    eb->Update(1);

    ea->SetFocus();
    Synth::Key(ea, VK_TAB);
    Pump();
    EXPECT_EQ(CWnd::GetFocus(), ec);
    uint32_t start = 9, end = 9;
    ec->SendMessage(EM_GETSEL, reinterpret_cast<uintptr_t>(&start), reinterpret_cast<intptr_t>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 1u); // whole text selected

    Synth::Key(ec, VK_TAB); // no next link: dropped
    EXPECT_EQ(CWnd::GetFocus(), ec);
    Synth::Key(ec, VK_TAB, true);
    Pump();
    EXPECT_EQ(CWnd::GetFocus(), ea);

    // Enter in the last field commits it by handing the focus to the window.
    ec->SetFocus();
    ec->SetWindowText("33");
    Synth::Key(ec, VK_RETURN);
    Pump();
    EXPECT_EQ(c, 33);
    EXPECT_EQ(CWnd::GetFocus(), &w);

    // A ring of links whose other fields are all disabled ends, and the Tab is dropped.
    ea->SetLinks(ec, eb);
    ec->SetFlag(ECF_ENABLED, false);
    eb->m_next = ec;
    ec->m_next = eb;
    Synth::Key(ea, VK_TAB);
    Pump();
}

TEST(Controls, ButtonStepsItsVariableOnAClickInside)
{
    Host w;
    int v = 10;
    auto* b = static_cast<CEBtn*>(w.InsCtrl(60, ECT_BTN, v));
    b->m_inc = 5;
    b->SetCallback(&w, &Host::Clicked);
    Show(w);

    Synth::MouseMove(b, CPoint(5, 5));
    Synth::ButtonDown(b, CPoint(5, 5));
    Synth::ButtonUp(b, CPoint(5, 5));
    EXPECT_EQ(v, 15);
    EXPECT_EQ(w.clicks, 1);

    Synth::MouseMove(b, CPoint(5, 5));
    Synth::ButtonDown(b, CPoint(5, 5));
    Synth::MouseMove(b, CPoint(200, 5));
    Synth::ButtonUp(b, CPoint(200, 5));
    EXPECT_EQ(v, 15);
    EXPECT_EQ(w.clicks, 1);
    EXPECT_NE(CWnd::GetCapture(), b);
}

// A window that is no control (as the page tabs are), counting the presses that reach it.
class PlainWnd : public CWnd {
public:
    int presses = 0;

protected:
    void OnLButtonDown(uint32_t, CPoint) override { ++presses; }
};

// A control whose own action opens a modal box (the "..." of a COM port), greys it (Load, which starts the
// replay that greys it) or hides it must not keep or take back the mouse: a control holding it swallows
// the next press anywhere but on another control, and a disabled or hidden one every press after.
TEST(Controls, AControlWhoseActionOpensABoxGreysOrHidesItLetsTheMouseGo)
{
    enum class Act { OpensBox, Greys, Hides };
    struct Actor : Host {
        CECtrl* own = nullptr;
        Act act = Act::OpensBox;
        void Acts()
        {
            ++clicks;
            if (act == Act::OpensBox) {
                TestGui::AnswerWhenShown(MB_ANSWER_OK);
                Oru::MsgBox(MB_MODAL | MB_OK_BTN, "A box");
            } else if (act == Act::Greys) {
                own->EnableWindow(false);
            } else {
                own->ShowWindow(SW_HIDE);
            }
        }
    };
    struct Kind {
        const char* name;
        int type;
        CPoint at;
    };
    const Kind kinds[] = {{"button", ECT_BTN, CPoint(5, 5)},
                          {"check box", ECT_CHECK, CPoint(3, 3)},
                          {"radio group", ECT_RADIO, CPoint(10, 5)},
                          {"grid", ECT_GRID, CPoint(5, 5)}};
    for (const Kind& kind : kinds)
        for (const Act act : {Act::OpensBox, Act::Greys, Act::Hides}) {
            SCOPED_TRACE(std::string(kind.name) + (act == Act::OpensBox ? " opens a box"
                                                   : act == Act::Greys  ? " greys itself"
                                                                        : " hides itself"));
            Actor w;
            int a = 0, b = 0, gj = 0;
            w.act = act;
            w.own = kind.type == ECT_GRID ? w.InsGrid(40, "", 2, a, "", 2, gj) : w.InsCtrl(60, kind.type, a);
            ASSERT_NE(w.own, nullptr);
            if (auto* radio = dynamic_cast<CERadio*>(w.own))
                radio->AddButton("One");
            w.own->SetCallback(&w, &Actor::Acts);
            auto* next = static_cast<CEBtn*>(w.InsCtrl(60, ECT_BTN, b));
            next->m_inc = 1;
            Show(w);
            PlainWnd plain;
            ASSERT_TRUE(plain.Create(Oru::wndClass.c_str(), "", WS_CHILD | WS_VISIBLE, CRect(0, 150, 60, 170), &w, 77));

            ClickAt(w.own, kind.at);
            Pump();
            ASSERT_EQ(w.clicks, 1);
            EXPECT_NE(CWnd::GetCapture(), w.own) << "the control holds the mouse after its action";
            // The pointer jumps from where the box was straight onto a window that is no control.
            Synth::Click(&plain, CPoint(5, 5));
            EXPECT_EQ(plain.presses, 1) << "the press after went nowhere";
            ClickAt(next, CPoint(5, 5));
            EXPECT_EQ(b, 1) << "the click on another control went nowhere";
            if (CWnd::GetCapture())
                CWnd::ReleaseCapture();
        }
}

// A control that holds the mouse while the pointer rests on it, greyed or hidden by something else (going
// online greys the configuration page's switches) or hidden with the window it sits in (a tab switched
// away): a disabled or hidden window gets no input, so one that kept the mouse would swallow every click
// after.
TEST(Controls, AHoveredControlGreyedOrHiddenLetsTheMouseGo)
{
    enum class How { Greyed, Hidden, WindowHidden };
    const struct {
        const char* what;
        How how;
    } cases[] = {{"greyed", How::Greyed}, {"hidden", How::Hidden}, {"its window hidden", How::WindowHidden}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Host w;
        Host pane; // the window the control sits in
        int a = 0;
        auto* btn = static_cast<CEBtn*>(pane.InsCtrl(60, ECT_BTN, a));
        Show(w);
        ASSERT_TRUE(pane.Create(Oru::wndClass.c_str(), "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 100), &w, 78));
        Pump();
        Synth::MouseMove(btn, CPoint(5, 5));
        ASSERT_EQ(CWnd::GetCapture(), btn);
        switch (c.how) {
        case How::Greyed: btn->EnableWindow(false); break;
        case How::Hidden: btn->ShowWindow(SW_HIDE); break;
        case How::WindowHidden: pane.ShowWindow(SW_HIDE); break;
        }
        EXPECT_EQ(CWnd::GetCapture(), nullptr);
        PlainWnd plain;
        ASSERT_TRUE(plain.Create(Oru::wndClass.c_str(), "", WS_CHILD | WS_VISIBLE, CRect(0, 150, 60, 170), &w, 77));
        Synth::Click(&plain, CPoint(5, 5));
        EXPECT_EQ(plain.presses, 1) << "the press after went nowhere";
    }
}

TEST(Controls, PressAfterThePointerJumpsReachesTheControlUnderIt)
{
    // The control left hovered still holds the mouse when a quick press lands on its neighbour; the
    // press must act on the neighbour and not on the hovered control.
    Host w;
    int stepped = 0, checked = 0, grid1 = 0, grid2 = 0;
    auto* btn = static_cast<CEBtn*>(w.InsCtrl(60, ECT_BTN, stepped));
    btn->m_inc = 1;
    auto* chk = static_cast<CECheck*>(w.InsCtrl(14, ECT_CHECK, checked));
    auto* grid = w.InsGrid(40, "", 2, grid1, "", 2, grid2);
    Show(w);
    struct Case {
        const char* what;
        CECtrl* hovered;
        CECtrl* pressed;
        CPoint at; // in the pressed control
        int stepped, checked, grid1;
    };
    const Case cases[] = {
        {"button to check box", btn, chk, CPoint(3, 3), 0, 1, 0},
        {"check box to button", chk, btn, CPoint(3, 3), 1, 1, 0},
        {"button to grid", btn, grid, CPoint(25, 3), 1, 1, 1}, // the second column
        {"grid to check box", grid, chk, CPoint(3, 3), 1, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Synth::MouseMove(c.hovered, CPoint(3, 3));
        ASSERT_EQ(CWnd::GetCapture(), c.hovered);
        // A point of the pressed control, in the hovered control's coordinates.
        CPoint p = c.at;
        c.pressed->ClientToScreen(&p);
        c.hovered->ScreenToClient(&p);
        Synth::ButtonDown(c.hovered, p);
        Synth::ButtonUp(CWnd::GetCapture() ? CWnd::GetCapture() : c.pressed, c.at);
        Pump(5);
        EXPECT_EQ(stepped, c.stepped);
        EXPECT_EQ(checked, c.checked);
        EXPECT_EQ(grid1, c.grid1);
        // Leave everything unhovered for the next case.
        if (CWnd* cap = CWnd::GetCapture())
            Synth::MouseMove(cap, CPoint(-50, -50));
    }
    if (CWnd::GetCapture())
        CWnd::ReleaseCapture();
}

TEST(Controls, PressShowsAtOnceAndRunsTheCallbackLater)
{
    Host w;
    int v = 10;
    auto* b = static_cast<CEBtn*>(w.InsCtrl(60, ECT_BTN, v));
    b->m_inc = 5;
    b->SetCallback(&w, &Host::Clicked);
    Show(w);
    const auto t0 = std::chrono::steady_clock::now();
    b->Press();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(50));
    EXPECT_EQ(w.clicks, 0);
    EXPECT_TRUE(b->m_mouse & CEBtn::MS_HELD);
    for (int i = 0; i < 50 && !w.clicks; ++i)
        Gui::App::WaitEvents(20);
    EXPECT_EQ(w.clicks, 1);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(100));
    EXPECT_EQ(v, 10);
    EXPECT_FALSE(b->m_mouse & CEBtn::MS_HELD);
}

TEST(Controls, CheckBoxMasksStatesAndRadioValue)
{
    Host w;
    int m = 5, s = 0, r = 0;
    auto* cm = static_cast<CECheck*>(w.InsCtrl(14, ECT_CHECK, m));
    auto* cs = static_cast<CECheck*>(w.InsCtrl(14, ECT_CHECK, s));
    auto* cr = static_cast<CECheck*>(w.InsCtrl(14, ECT_CHECK, r));
    cm->m_mask = 4;
    cs->m_states = 3;
    cr->SetRadio(2);
    Show(w);

    ClickAt(cm, CPoint(3, 3));
    EXPECT_EQ(m, 1);
    ClickAt(cm, CPoint(3, 3));
    EXPECT_EQ(m, 5);

    std::vector<int> seen;
    for (int i = 0; i < 4; ++i) {
        ClickAt(cs, CPoint(3, 3));
        seen.push_back(s);
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 0, 1}));

    EXPECT_FALSE(cr->IsChecked());
    ClickAt(cr, CPoint(3, 3));
    EXPECT_EQ(r, 2);
    EXPECT_TRUE(cr->IsChecked());
}

TEST(Controls, RadioGroupPicksTheRowUnderThePointer)
{
    Host w;
    int v = 0, bits = 0;
    auto* g = static_cast<CERadio*>(w.InsCtrl(80, ECT_RADIO, v));
    auto* gb = static_cast<CERadio*>(w.InsCtrl(80, ECT_RADIO, bits));
    for (auto* r : {g, gb})
        for (const char* t : {"One", "Two", "Three"})
            r->AddButton(t);
    gb->m_bitMode = 1;
    Show(w);
    EXPECT_EQ(g->m_rect.Height(), 2 + 3 * 16);

    ClickAt(g, CPoint(10, 40));
    EXPECT_EQ(v, 2);
    v = 0;
    g->Prev();
    EXPECT_EQ(v, 2);
    g->Next();
    EXPECT_EQ(v, 0);
    g->Toggle(3); // outside: ignored
    EXPECT_EQ(v, 0);

    ClickAt(gb, CPoint(10, 20));
    EXPECT_EQ(bits, 2);
    ClickAt(gb, CPoint(10, 20));
    EXPECT_EQ(bits, 0);
}

TEST(Controls, LedShowsTheLampOfItsState)
{
    Host w;
    int state = 2;
    auto* led = w.InsCtrl(16, ECT_LED, state);
    Show(w);
    CImage img;
    ASSERT_TRUE(Gui::RenderWindow(led, img));
    int same = 0;
    for (int y = 0; y < 13; ++y)
        for (int x = 0; x < 16; ++x)
            same += img.GetPixel(x, y) == Oru::leds.GetPixel(32 + x, y + 1);
    EXPECT_EQ(same, 16 * 13);
}

TEST(Controls, ProgressBandMovesAndFades)
{
    Host w;
    double v = 0;
    auto* p = static_cast<CEProcess*>(w.InsCtrl(200, ECT_PROCESS, v));
    Show(w);
    p->RedrawWindow();
    const int start = p->m_pos;
    for (int i = 1; i <= 5; ++i) {
        v += 1;
        p->RedrawWindow();
        EXPECT_EQ(p->m_pos, (start + 4 * i) % 200);
    }
    EXPECT_EQ(p->m_fade, 0);
    for (int i = 0; i < 25; ++i)
        p->RedrawWindow();
    EXPECT_LT(p->m_fade, 255);
    p->RedrawWindow();
    EXPECT_EQ(p->m_fade, 255);
}

TEST(Controls, TextShowsItsCaptionAndLabelItsValueWithUnit)
{
    Host w;
    double d = 12.5;
    CEText* t = w.InsText(60, "Caption");
    t->Init(&d);
    auto* l = static_cast<CELabel*>(w.InsCtrl(60, ECT_LABEL, d));
    l->m_unit = 0;
    l->m_decimals = 1;
    l->m_suffix = "!";
    Show(w);
    EXPECT_EQ(t->m_text, "Caption");
    // Both draw text in their style's colour somewhere inside.
    for (CECtrl* c : {static_cast<CECtrl*>(t), static_cast<CECtrl*>(l)}) {
        CImage img;
        ASSERT_TRUE(Gui::RenderWindow(c, img));
        int lit = 0;
        for (int y = 0; y < img.GetHeight(); ++y)
            for (int x = 0; x < img.GetWidth(); ++x)
                lit += (img.GetPixel(x, y) & 0xFF) > 0x80;
        EXPECT_GT(lit, 10);
    }
}

TEST(Controls, StatesRetrievalAndGreyedBitmaps)
{
    AlarmTap tap;
    Host w;
    int a = 0, b = 0;
    CECtrl* ca = w.InsCtrl(40, ECT_LABEL, a);
    auto* eb = static_cast<CEEdit*>(w.InsCtrl(40, ECT_EDIT, b));
    Show(w);

    // The last list that holds a control decides its state.
    CCtrlState st;
    st.SetOn(ca);
    st.SetHidden(ca);
    st.SetOff(eb);
    st.SetState();
    EXPECT_FALSE(ca->IsWindowVisible());
    EXPECT_FALSE(ca->IsWindowEnabled());
    EXPECT_TRUE(eb->IsWindowVisible());
    EXPECT_FALSE(eb->IsWindowEnabled());

    // Retrieving text that does not fit keeps the variable and says why.
    eb->SetWindowText("300000000000");
    eb->Retreive();
    EXPECT_EQ(b, 0);
    ASSERT_EQ(tap.alarms.size(), 1u);
    EXPECT_EQ(tap.alarms[0].code, 30u);
    EXPECT_EQ(tap.alarms[0].text, "Unable to get value err=Not in numerical range -2147483648 to 2147483647");
    eb->SetWindowText("42");
    eb->Retreive();
    EXPECT_EQ(b, 42);

    // The greyed copy of a bitmap is grey everywhere but near the key colour (0, 22, 47).
    CECheck chk;
    chk.LoadBitmapW(16002);
    ASSERT_TRUE(chk.m_bmpLoaded);
    EXPECT_EQ(CSize(chk.m_bmpW, chk.m_bmpH), CSize(40, 14));
    int coloured = 0, wrong = 0;
    for (int y = 0; y < 14; ++y)
        for (int x = 0; x < 40; ++x) {
            const COLORREF c = chk.m_bmpDC.GetPixel(x, y), g = chk.m_greyDC.GetPixel(x, y);
            const int r = GetRValue(c), gr = GetGValue(c) - 22, bl = GetBValue(c) - 47;
            const bool nearKey = r * r + gr * gr + bl * bl <= 100;
            const bool isGrey = GetRValue(g) == GetGValue(g) && GetGValue(g) == GetBValue(g);
            coloured += !(GetRValue(c) == GetGValue(c) && GetGValue(c) == GetBValue(c));
            wrong += nearKey ? g != c : !isGrey;
        }
    EXPECT_GT(coloured, 0);
    EXPECT_EQ(wrong, 0);
}
