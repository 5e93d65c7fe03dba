// CHeldAlarm: one alarm line that several holders raise and clear between them, said once a spell.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/base/OruReport.h"
#include "core/base/Spell.h"

// A condition that every holder judges for itself (each view the sound speed of its own images, each view
// and the recording panel the disk of a data folder) but that the console shows as one line. The first holder
// to find it raises the line; the others only join. A holder that goes or stops looking gives its hold back
// without clearing anything: only a holder that finds the condition gone clears the line, and only once no
// other holder still finds it. Main thread.
class CHeldAlarm {
public:
    // The line of an alarm code: whoever raises that code holds it here, so a holder of one kind never
    // clears what a holder of another still finds. Never destroyed: holders give their holds back as they go,
    // however late that is.
    static CHeldAlarm& Line(uint32_t code)
    {
        static auto* lines = new std::map<uint32_t, std::unique_ptr<CHeldAlarm>>;
        std::unique_ptr<CHeldAlarm>& line = (*lines)[code];
        if (!line)
            line.reset(new CHeldAlarm(code));
        return *line;
    }
    CHeldAlarm(const CHeldAlarm&) = delete;
    CHeldAlarm& operator=(const CHeldAlarm&) = delete;

    // The holder finds the condition; say raises the line when nobody had (it calls Oru::Alarm with the code).
    template <class Say> void Hold(const void* holder, Say&& say)
    {
        if (!Holds(holder))
            m_holders.push_back(holder);
        if (m_spell.Start())
            say(m_code);
    }
    // The holder finds the condition and words it as it stands: the line is raised with that text, and said
    // again only when the wording changes, so it tells the present state rather than that of the spell's start.
    void Hold(const void* holder, int state, const std::string& text)
    {
        Hold(holder, [](uint32_t) {});
        if (text == m_said)
            return;
        m_said = text;
        Oru::Alarm(m_code, state, "%s", text.c_str());
    }
    // The holder finds the condition gone: its hold goes, and the last hold takes the line with it.
    void Fresh(const void* holder)
    {
        GiveBack(holder);
        if (m_holders.empty() && m_spell.End()) {
            m_said.clear();
            Oru::Alarm(m_code, AlarmState::kClear, "%s", "");
        }
    }
    // The holder goes or no longer looks: the line stays for a holder that can still judge it.
    void GiveBack(const void* holder) { std::erase(m_holders, holder); }

    bool Raised() const { return m_spell.On(); }
    bool Holds(const void* holder) const
    {
        return std::find(m_holders.begin(), m_holders.end(), holder) != m_holders.end();
    }

private:
    explicit CHeldAlarm(uint32_t code) : m_code(code) {}

    uint32_t m_code;
    CSpell m_spell;     // the line is raised
    std::string m_said; // the worded line's text as said last in this spell
    std::vector<const void*> m_holders;
};
