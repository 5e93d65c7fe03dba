// CPulsePerSecond: a pulse-per-second input whose edges tie GPS seconds to a head's or hub's clock.
#pragma once

#include "core/base/Spell.h"
#include "platform/sys/RuntimeClass.h"

#include <cstdint>

class CESetObj;

class CPulsePerSecond : public CObject {
public:
    // Which level change marks the second. The line reports code 0 for the rising edge.
    enum EdgeSelect { kEdgeNone = 0, kEdgePositive = 1, kEdgeNegative = 2 };
    // Level codes of an edge record.
    enum Level : unsigned char { kLevelRising = 0, kLevelFalling = 1, kLevelFault = 2 };
    // Lamp values shown for the input.
    enum Lamp { kLampFault = 0, kLampEdge = 2, kLampIdle = 3 };

    CPulsePerSecond();
    ~CPulsePerSecond() override;
    CPulsePerSecond(const CPulsePerSecond&) = delete;
    CPulsePerSecond& operator=(const CPulsePerSecond&) = delete;

    virtual void Settings(CESetObj& obj);
    // One edge record: its mapped time, its time in source-clock microseconds and its level code.
    // 1 when the lamp changed.
    int NewEdge(double time, double hubMicroseconds, unsigned char level);
    // The age check of one trigger phase; 1 when the display needs refreshing.
    int SetDataAge(double now);
    void Enable(int on);

    // Whether the last check found the edge too old (selection 0 is never late).
    bool IsLate() const { return m_late.On(); }
    // Monitors late now, over every window: the age alarm is one for the whole program.
    static int LateMonitors();

    void* m_owner = nullptr;
    int m_sync;
    int m_bank = 0;
    int m_state = kLampIdle;
    uint8_t m_gps;
    double m_lastTime = 0.0;
    double m_lastHubTime = 0.0;
    double m_age = 0.0;
    double m_alarmAge = 2.0;

private:
    // Records this monitor's lateness in the shared count; the alarm clears when no monitor is late.
    // True when this monitor just fell late.
    bool SetLate(bool late, bool mayClear);

    CSpell m_late;
};
