// Edges and age of a pulse-per-second input.
#include "comms/ports/PulsePerSecond.h"

#include "comms/decoders/CommsReportCodes.h"
#include "core/base/Oru.h"
#include "core/base/OruMode.h"
#include "core/base/OruReport.h"
#include "core/settings/ESet.h"

#include <atomic>

namespace {
// Holds one share per monitor whose m_late is on, across all instances; SetLate adds and removes
// the shares.
std::atomic<int> g_lateMonitors{0};
}

CPulsePerSecond::CPulsePerSecond()
    : m_sync(Oru::oruMode == OruMode::kProfiling ? kEdgePositive : kEdgeNone),
      m_gps(Oru::oruMode == OruMode::kProfiling ? 1 : 0)
{}

CPulsePerSecond::~CPulsePerSecond()
{
    // A monitor destroyed while late must take its share out, or the count would never return to
    // zero and the alarm could not clear.
    SetLate(false, false);
}

int CPulsePerSecond::LateMonitors()
{
    return g_lateMonitors.load();
}

bool CPulsePerSecond::SetLate(bool late, bool mayClear)
{
    // Only a change of state moves the count, so repeated checks with the same result count once.
    const bool edge = late ? m_late.Start() : m_late.End();
    if (edge)
        g_lateMonitors += late ? 1 : -1;
    // Tested at every in-time check, not just on an edge, so an alarm left up by a monitor since
    // destroyed or deselected still clears.
    if (!late && mayClear && g_lateMonitors.load() == 0)
        Oru::Alarm(CommsAlarm::kPpsAge, -1, "%s", "");
    return late && edge;
}

void CPulsePerSecond::Settings(CESetObj& obj)
{
    obj.Item("Sync", m_sync);
    obj.Item("Bank", m_bank);
    obj.Item("AlarmAge", m_alarmAge);
}

int CPulsePerSecond::NewEdge(double time, double hubMicroseconds, unsigned char level)
{
    const int before = m_state;
    // The opposite edge matches no branch: with kEdgePositive, a falling record leaves lamp and
    // times alone.
    if ((m_sync == kEdgePositive && level == kLevelRising) || (m_sync == kEdgeNegative && level == kLevelFalling)) {
        m_lastTime = time;
        m_lastHubTime = hubMicroseconds;
        m_state = kLampEdge;
        Oru::Status(CommsStatus::kPpsEdge, 2, "Comm PPS Time %1.3lf FPGA Time %1.3lf", time, hubMicroseconds * 1e-6);
    } else if (level == kLevelFault) {
        m_state = kLampFault;
    } else if (m_sync == kEdgeNone) {
        m_state = kLampIdle;
    }
    return m_state != before;
}

int CPulsePerSecond::SetDataAge(double now)
{
    if (m_sync == kEdgeNone) {
        // Not watched: it stops counting as late but leaves the alarm to the monitors that are watched.
        SetLate(false, false);
        return 0;
    }
    // A time before the last edge keeps the previous age instead of making it negative.
    if (!(now < m_lastTime))
        m_age = now - m_lastTime;
    // Exactly at the limit is still in time: with 2.0, an edge at 100.0 is late at 102.5, not at
    // 102.0.
    if (!(m_age > m_alarmAge)) {
        SetLate(false, true);
        return 1;
    }
    // Said when this monitor falls late, not at every trigger while it stays so.
    if (SetLate(true, false)) {
        if (NothingReceived(m_lastTime))
            Oru::Alarm(CommsAlarm::kPpsAge, 3, "The PPS age of %1.1lfs has been exceeded: no pulse received",
                       m_alarmAge);
        else
            Oru::Alarm(CommsAlarm::kPpsAge, 3, "The PPS age of %1.1lfs has been exceeded. Age = %1.1lfs", m_alarmAge,
                       m_age);
    }
    if (m_state != kLampIdle) {
        m_state = kLampIdle;
        return 1;
    }
    return 0;
}

void CPulsePerSecond::Enable(int)
{
    m_state = kLampIdle;
}
