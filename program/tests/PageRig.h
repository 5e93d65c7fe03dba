// PageRig: a real sonar task with its speed-of-sound source and a configuration page built on it, with finders for the page's controls by caption or bound value and mouse helpers for picks and clicks.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/base/Oru.h"
#include "core/controls/EList.h"
#include "core/controls/OruGfx.h"
#include "core/controls/OruWnd.h"
#include "core/report/MsgBox.h"
#include "data/SpdSnd.h"
#include "platform/gui/App.h"
#include "platform/gui/Synth.h"
#include "platform/sys/RuntimeClass.h"
#include "program/pages/LumCfg.h"
#include "sequencer/sonartask/TskLumaro.h"

namespace PageRig {

inline void Pump()
{
    Gui::App::PumpEvents(20);
}

// Pumps events until done() holds or a generous time has passed.
inline bool WaitFor(const std::function<bool()>& done, int seconds = 30)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        Pump();
    }
    return true;
}

// A window made as the workspace makes it: by run-time class name, then its option string.
template <class T> std::unique_ptr<T> Make(const char* className, const std::string& options)
{
    std::unique_ptr<CObject> o(CRuntimeClass::CreateObject(className));
    T* w = dynamic_cast<T*>(o.get());
    if (!w)
        return nullptr;
    o.release();
    w->ParseOptions(options);
    return std::unique_ptr<T>(w);
}

// Every control of a window: its own and those of its categories.
inline std::vector<CECtrl*> Controls(COruWnd& w)
{
    std::vector<CECtrl*> all(w.ctrls.begin(), w.ctrls.end());
    for (CCtrlCat* c : w.m_cats)
        all.insert(all.end(), c->ctrls.begin(), c->ctrls.end());
    return all;
}

// The control showing text (of type type; any type when negative), or null.
inline CECtrl* Named(COruWnd& w, const std::string& text, int type = -1)
{
    for (CECtrl* c : Controls(w))
        if (c->m_text == text && (type < 0 || c->m_ctlType == type))
            return c;
    return nullptr;
}

// The control bound to var (of type type; any type when negative), or null.
inline CECtrl* Bound(COruWnd& w, const void* var, int type = -1)
{
    for (CECtrl* c : Controls(w))
        if (c->m_pVal == var && (type < 0 || c->m_ctlType == type))
            return c;
    return nullptr;
}

inline CECombo* Combo(COruWnd& w, const void* var)
{
    return static_cast<CECombo*>(Bound(w, var, ECT_COMBO));
}

// The texts of a combo's entries, in order.
inline std::vector<std::string> Entries(const CECombo* c)
{
    std::vector<std::string> t;
    for (const CELEnt& e : c->m_list.m_ents)
        t.push_back(e.m_text);
    return t;
}

inline CCtrlCat* Category(COruWnd& w, const std::string& title)
{
    for (CCtrlCat* c : w.m_cats)
        if (c->name == title)
            return c;
    return nullptr;
}

inline bool Enabled(const CECtrl* c)
{
    return c && (c->m_flags & ECF_ENABLED);
}
inline bool Shown(const CECtrl* c)
{
    return c && (c->m_flags & ECF_SHOWN);
}

// A click as the operator's mouse makes it: the pointer leaves the control that holds the mouse (a
// check box keeps it while the pointer is over it) and enters this one before the button goes down.
inline void Click(CWnd* w)
{
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->GetSafeHwnd());
    Gui::Synth::MouseMove(w, CPoint(5, 5));
    Gui::Synth::MouseMove(w, CPoint(5, 5));
    Gui::Synth::Click(w, CPoint(5, 5));
    Pump();
}

// Opens the combo's list with the mouse and clicks entry e.
inline void Pick(CECombo* c, int e)
{
    ASSERT_NE(c, nullptr);
    Gui::Synth::MouseMove(c, CPoint(5, 5));
    Gui::Synth::ButtonDown(c, CPoint(5, 5));
    ASSERT_TRUE(c->m_list.IsWindowVisible());
    const CPoint at = c->m_list.EntryRect(e).CenterPoint();
    Gui::Synth::ButtonDown(&c->m_list, at);
    Gui::Synth::ButtonUp(c, CPoint(5, 5));
    Pump();
}

// The sonar task "Lumaro" on its speed-of-sound source "SOS", as the workspace links them; extra options
// follow the task's own (e.g. "Development = 1").
struct Task {
    explicit Task(const std::string& extra = {})
    {
        sos.ParseOptions("Name = SOS");
        task.ParseOptions("Name = Lumaro, SpdSnd = SOS" + (extra.empty() ? std::string() : ", " + extra));
    }
    CSpdSnd sos;
    CTskLumaro task;
};

// A page of class className on the rig's task, with its categories open as an operator who ticked every
// heading sees them, shown offscreen.
template <class T = CLumCfg> struct Page {
    explicit Page(Task& t, const char* className = "CLumCfg", const std::string& options = "Task = Lumaro, Fixed = 335")
        : rig(t)
    {
        page = Make<T>(className, options);
    }
    // Builds and shows the page (a second call rebuilds it).
    void Open()
    {
        ASSERT_NE(page, nullptr);
        page->ClearCtrls();
        page->SetupCtrls();
        for (CCtrlCat* c : page->m_cats)
            c->state = 1;
        if (!page->GetSafeHwnd())
            page->CreateEx(0, Oru::wndClass.c_str(), "Config", WS_OVERLAPPED | WS_VISIBLE, CRect(20, 20, 620, 1020),
                           nullptr, 0);
        else
            page->LayoutWnd(1);
        Pump();
    }
    CECtrl* Named(const std::string& text, int type = -1) { return PageRig::Named(*page, text, type); }
    CECtrl* Bound(const void* var, int type = -1) { return PageRig::Bound(*page, var, type); }
    Task& rig;
    std::unique_ptr<T> page;
};

// Answers every modal box shown while it lives with one button (MB_ANSWER_...), keeping what each asked.
class BoxAnswerer {
public:
    explicit BoxAnswerer(int answer) : m_state(std::make_shared<State>())
    {
        m_state->answer = answer;
        Arm(m_state);
    }
    ~BoxAnswerer()
    {
        m_state->stop = true;
        Pump();
    }
    const std::vector<std::string>& Questions() const { return m_state->questions; }

private:
    struct State {
        int answer = 0;
        bool stop = false;
        CEMsgBoxModal* answered = nullptr;
        std::vector<std::string> questions;
    };
    static void Arm(std::shared_ptr<State> s)
    {
        Gui::PostToMain([s] {
            if (s->stop)
                return;
            CEMsgBoxModal* box = CEMsgBoxModal::s_current;
            if (box && box != s->answered) {
                s->answered = box;
                std::string text;
                for (const std::string& line : box->m_lines)
                    if (!line.empty())
                        text += (text.empty() ? "" : "\n") + line;
                s->questions.push_back(text);
                CEMsgBtn* btn = box->m_btn1.GetDlgCtrlID() == uint32_t(s->answer) ? &box->m_btn1 : &box->m_btn2;
                Gui::Synth::Click(btn, CPoint(50, 17));
            }
            Arm(s);
        });
    }
    std::shared_ptr<State> m_state;
};

// The message bar's lines as one text, and the bar emptied.
inline std::string BarText()
{
    if (!Oru::msgBox)
        return {};
    std::string text;
    for (const std::string& line : Oru::msgBox->m_lines)
        if (!line.empty())
            text += (text.empty() ? "" : "\n") + line;
    return text;
}

inline void ClearBar()
{
    if (Oru::msgBox)
        for (std::string& line : Oru::msgBox->m_lines)
            line.clear();
}

} // namespace PageRig
