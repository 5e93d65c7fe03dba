// Tests of the pop-up menu: rows and highlight, radio and check entries, commands, submenus and self-deletion.
#include "GuiFixture.h"
#include "MenuRows.h"

#include "core/base/SafeVal.h"
#include "core/controls/EBtn.h"
#include "core/controls/EMenu.h"
#include "platform/gui/Synth.h"

#include <gtest/gtest.h>

#include <functional>

using TestGui::ClickRow;
using TestGui::Pump;
namespace Synth = Gui::Synth;

namespace {

class Host : public COruWnd {
public:
    int calls = 0;
    int arg = 0;
    void Changed() { ++calls; }
    void WithInt(int a) { arg = a; }
};

// Clicks the middle of a row of an open menu.
// The press may delete the menu: the release then goes to no window (it only lets the button go).
TEST(Menu, SeparatorRowIsNeverHighlighted)
{
    auto* m = new CEMenu;
    Host h;
    m->AddCmd("One", &h, &Host::Changed);
    m->AddSep();
    m->AddCmd("Three", &h, &Host::Changed);
    m->Popup(CPoint(50, 50));
    ASSERT_EQ(m->Count(), 3);
    EXPECT_EQ(m->GetSafeHwnd() != nullptr, true);
    CRect r;
    m->GetWindowRect(&r);
    EXPECT_EQ(r.Height(), 3 * m->m_rowH);
    Synth::MouseMove(m, CPoint(30, m->m_rowH + 3));
    EXPECT_EQ(m->m_hover, 1);
    EXPECT_FALSE(m->IsHighlighted(1));
    Synth::MouseMove(m, CPoint(30, 3));
    EXPECT_TRUE(m->IsHighlighted(0));
    // A click on the separator closes without action.
    ClickRow(m, 1);
    EXPECT_EQ(h.calls, 0);
    EXPECT_EQ(CEMenu::s_live, 0);
}

TEST(Menu, RadioAndCheckEntriesChangeTheirVariablesAndCallBack)
{
    Host h;
    int v = 14;
    for (int pass = 0; pass < 2; ++pass) {
        auto* m = new CEMenu;
        CEMEnt* a = m->AddEnt(CEMEnt::RADIO, "Fourteen", v, 14, &h, &Host::Changed);
        CEMEnt* b = m->AddEnt(CEMEnt::RADIO, "Fifteen", v, 15, &h, &Host::Changed);
        EXPECT_EQ(a->IsMarked(), v == 14);
        EXPECT_EQ(b->IsMarked(), v == 15);
        m->Popup(CPoint(50, 50));
        ClickRow(m, 1);
    }
    EXPECT_EQ(v, 15);
    EXPECT_EQ(h.calls, 2);

    std::string mode = "a";
    auto* tm = new CEMenu;
    tm->AddEnt(CEMEnt::RADIO, "B", mode, std::string("b"));
    tm->Popup(CPoint(50, 50));
    ClickRow(tm, 0);
    EXPECT_EQ(mode, "b");

    int flags = 6;
    for (int expect : {7, 6}) {
        auto* m = new CEMenu;
        CEMEnt* c = m->AddEnt(CEMEnt::CHECK, "Bit", flags, 0);
        EXPECT_EQ(c->IsMarked(), (flags & 1) != 0);
        m->Popup(CPoint(50, 50));
        ClickRow(m, 0);
        EXPECT_EQ(flags, expect);
    }

    // Lock-guarded numbers bind with a plain int or double as the entry's value; the entry then
    // reads and writes them under their own lock.
    CSafeInt safeInt(3);
    CSafeDbl safeDbl(0.5);
    struct Case {
        const char* what;
        CEMEnt* (*add)(CEMenu*, CSafeInt&, CSafeDbl&, Host*);
        std::function<bool()> done;
    };
    const Case cases[] = {
        {"CSafeInt with an int",
         [](CEMenu* m, CSafeInt& i, CSafeDbl&, Host* host) {
             return m->AddEnt(CEMEnt::RADIO, "Four", i, 4, host, &Host::Changed);
         },
         [&] { return safeInt.Get() == 4; }},
        {"CSafeDbl with a double",
         [](CEMenu* m, CSafeInt&, CSafeDbl& d, Host*) { return m->AddEnt(CEMEnt::RADIO, "Quarter", d, 0.25); },
         [&] { return safeDbl.Get() == 0.25; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* m = new CEMenu;
        CEMEnt* e = c.add(m, safeInt, safeDbl, &h);
        EXPECT_FALSE(e->IsMarked());
        EXPECT_NE(e->m_mutex, nullptr);
        m->Popup(CPoint(50, 50));
        ClickRow(m, 0);
        EXPECT_TRUE(c.done());
    }
    EXPECT_EQ(h.calls, 3);
    EXPECT_EQ(CEMenu::s_live, 0);
}

TEST(Menu, CommandGetsItsIntArgument)
{
    Host h;
    auto* m = new CEMenu;
    m->AddCmd("Three", &h, &Host::WithInt, 3);
    m->Popup(CPoint(50, 50));
    ClickRow(m, 0);
    EXPECT_EQ(h.arg, 3);
    EXPECT_EQ(CEMenu::s_live, 0);
}

// A window whose button opens a menu, as the demo's "Menu" button does.
class MenuButtonHost : public COruWnd {
public:
    void OnMenu()
    {
        menu = new CEMenu;
        menu->AddCmd("Nothing", this, &MenuButtonHost::OnNothing);
        CPoint p(10, 60);
        ClientToScreen(&p);
        menu->Popup(p);
    }
    void OnNothing() {}
    CEMenu* menu = nullptr;
};

TEST(Menu, MenuOpenedFromAButtonClosesOnAClickOutsideOrEscape)
{
    // The button held the mouse while hovered; once its action opened the menu, the menu must keep
    // the mouse (a click anywhere goes to it) and the keyboard.
    MenuButtonHost w;
    CEBtn* btn = w.InsBtn(60, "Menu", 0, &w, &MenuButtonHost::OnMenu);
    TestGui::Show(w, 300, 200);
    const struct {
        const char* how;
        std::function<void()> close;
    } ways[] = {
        // The press closes and deletes the menu: no release goes to it.
        {"click outside", [] { Synth::ButtonDown(CWnd::GetCapture(), CPoint(-40, -40)); }},
        {"escape", [] { Synth::Key(CWnd::GetFocus(), VK_ESCAPE); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        Synth::MouseMove(btn, CPoint(5, 5));
        Synth::Click(btn, CPoint(5, 5));
        Pump(10);
        ASSERT_EQ(CEMenu::s_live, 1);
        EXPECT_EQ(CWnd::GetCapture(), w.menu);
        EXPECT_EQ(CWnd::GetFocus(), w.menu);
        way.close();
        Pump(10);
        EXPECT_EQ(CEMenu::s_live, 0);
    }
    if (CWnd::GetCapture())
        CWnd::ReleaseCapture();
    w.DestroyWindow();
}

TEST(Menu, SubmenuOpensBesideItsRowAndOutsideClickClosesBoth)
{
    Host h;
    auto* m = new CEMenu;
    m->AddCmd("First", &h, &Host::Changed);
    CEMenu* sub = m->AddSubMenu("More");
    sub->AddCmd("Inner", &h, &Host::Changed);
    m->Popup(CPoint(100, 100));
    ClickRow(m, 1);
    ASSERT_TRUE(sub->m_popped);
    EXPECT_TRUE(m->m_popped);
    CRect pr, sr;
    m->GetWindowRect(&pr);
    sub->GetWindowRect(&sr);
    EXPECT_EQ(sr.left, pr.right);
    EXPECT_EQ(sr.top, pr.top + m->m_rowH);
    EXPECT_EQ(CWnd::GetCapture(), sub);

    // Far outside both: the submenu passes the click up and the root deletes the chain.
    Synth::ButtonDown(sub, CPoint(-300, -300));
    CWnd none;
    Synth::ButtonUp(&none, CPoint(-300, -300));
    Pump();
    EXPECT_EQ(CEMenu::s_live, 0);
    EXPECT_EQ(h.calls, 0);
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
}

TEST(Menu, SubmenuCommandRunsAndClosesTheChain)
{
    Host h;
    auto* m = new CEMenu;
    CEMenu* sub = m->AddSubMenu("More");
    sub->AddCmd("Inner", &h, &Host::Changed);
    m->Popup(CPoint(100, 100));
    ClickRow(m, 0);
    ASSERT_TRUE(sub->m_popped);
    ClickRow(sub, 0);
    EXPECT_EQ(h.calls, 1);
    EXPECT_EQ(CEMenu::s_live, 0);
}

} // namespace
