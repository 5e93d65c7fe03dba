// CSpell: a condition checked again and again whose only news is the start and the end of each spell.
#pragma once

// Checked at every trigger or image, a condition said at each check would flood the console and its log
// with the same line: it is raised once as it starts, cleared once as it ends. Each holder keeps its own.
class CSpell {
public:
    // The condition holds at this check: true only on the edge into the spell, when it is to be raised.
    bool Start()
    {
        const bool edge = !m_on;
        m_on = true;
        return edge;
    }
    // The condition is gone at this check: true only on the edge out, when what was raised is to be cleared.
    bool End()
    {
        const bool edge = m_on;
        m_on = false;
        return edge;
    }
    // Within a spell: raised and not yet cleared.
    bool On() const { return m_on; }

private:
    bool m_on = false;
};

// A last time still at zero means nothing was received yet: it is said as such, since an age counted from
// time zero would read as decades.
inline bool NothingReceived(double lastTime)
{
    return lastTime == 0.0;
}
