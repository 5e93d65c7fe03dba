// The controls the serial and hub comms windows build their port rows from: captioned texts and combos, rows of headings, sync character and bank choices and the data-age slider.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "comms/ports/Port.h"
#include "comms/windows/EComm.h"
#include "core/base/OruList.h"
#include "core/controls/EBtn.h"
#include "core/controls/EList.h"
#include "core/controls/ESlider.h"
#include "core/controls/EText.h"
#include "core/controls/OruWnd.h"

namespace PortRowCtrls {

// A heading text with its tip.
inline CEText* Text(COruWnd& wnd, int w, const char* text, const char* tip, const CEFlex* flex = nullptr)
{
    CEText* t = wnd.InsText(w, text, 0, flex);
    if (t)
        t->m_tip = tip;
    return t;
}

// One heading over a column of port rows. A bank heading shows only when there are banks to choose;
// the string heading stretches with the window.
struct Heading {
    int width;
    const char* text;
    const char* tip;
    bool banksOnly = false;
    bool stretches = false;
};

// A row of headings, left to right; each is also kept in keep when one is given.
template <size_t N> void Headings(COruWnd& wnd, const Heading (&row)[N], int banks, CList_Ptr<CECtrl>* keep = nullptr)
{
    for (const Heading& h : row) {
        if (h.banksOnly && banks <= 1)
            continue;
        CEText* t = Text(wnd, h.width, h.text, h.tip, h.stretches ? &CEFlex::s_er : nullptr);
        if (keep && t)
            keep->AddTail(t);
    }
}

// A combo on var; the caption names it to the remote controls.
template <class T> CECombo* Combo(COruWnd& wnd, int w, T& var, const std::string& caption)
{
    auto* c = static_cast<CECombo*>(wnd.InsCtrl(w, ECT_COMBO, var));
    if (c)
        c->m_text = caption;
    return c;
}

// The sync character of a port: every character the comms window has a name for.
inline CECombo* SyncCombo(COruWnd& wnd, int w, uint8_t& syncChar, const std::string& caption, const CEComm& comm)
{
    CECombo* c = Combo(wnd, w, syncChar, caption);
    for (int code = 0; code < 256; ++code)
        if (const std::string name = comm.CharName(code); !name.empty())
            c->AddValue(name, code);
    return c;
}

// The output bank of a port: 0 to banks - 1.
inline CECombo* BankCombo(COruWnd& wnd, int w, int& bank, const std::string& caption, int banks)
{
    CECombo* c = Combo(wnd, w, bank, caption);
    if (c)
        for (int b = 0; b < banks; ++b)
            c->AddValue(std::to_string(b), b);
    return c;
}

// The age of a port's last good message, full at its alarm age, which may change later; the window
// redraws it with its labels.
inline CESlider* AgeSlider(COruWnd& wnd, int w, double& age, double& alarmAge)
{
    auto* s = static_cast<CESlider*>(wnd.InsCtrl(w, ECT_SLIDER, age));
    if (!s)
        return nullptr;
    s->SetRange(0.0, alarmAge, 0.0);
    s->DynRange(nullptr, &alarmAge, nullptr);
    wnd.m_labels.AddTail(s);
    return s;
}

// A control of a port's row whose tip says what the port has to tell (what went wrong and what to do),
// else the control's own tip: the row's lamp and its last message carry it.
class CPortLamp : public CELed {
public:
    explicit CPortLamp(const CPort& port) : m_port(port) {}
    void GetTip(std::string& tip) override
    {
        if (m_port.m_status.empty())
            CELed::GetTip(tip);
        else
            tip = m_port.m_status;
    }

private:
    const CPort& m_port;
};

// The last message's tip is the whole message when there is nothing else to tell: the column may cut it.
class CPortString : public CELabel {
public:
    explicit CPortString(const CPort& port) : m_port(port) {}
    void GetTip(std::string& tip) override
    {
        tip = m_port.m_status.empty() ? CommsText::ToUtf8(m_port.m_lastMsg) : m_port.m_status;
    }

private:
    const CPort& m_port;
};

// The row's lamp, w wide.
inline CECtrl* PortLamp(COruWnd& wnd, int w, CPort& port)
{
    auto* lamp = new CPortLamp(port);
    wnd.InsCtrl(w, lamp, 0);
    lamp->m_topic = wnd.topic;
    lamp->Init(&port.m_lamp);
    return lamp;
}

// The row's last message, stretched to the window's right edge.
inline CECtrl* PortString(COruWnd& wnd, int w, CPort& port)
{
    auto* label = new CPortString(port);
    wnd.InsCtrl(w, label, 0, &CEFlex::s_er);
    label->m_topic = wnd.topic;
    label->Init(&port.m_lastMsg);
    return label;
}

} // namespace PortRowCtrls
