// CLumPort: baud codes, routing, output through the owning window and the per-trigger upkeep of a head port.
#include "comms/ports/LumPort.h"

#include "core/controls/EList.h"
#include "core/settings/ESet.h"

namespace {
// Indexed by the head port's own baud codes, which differ from the hub port's: 9600 is code 2 here
// and 5 there.
constexpr unsigned kBauds[CLumPort::kBaudCodes] = {2400, 4800, 9600, 19200, 38400, 57600, 115200};
constexpr int kRouteNetwork = 0;
constexpr int kRouteNetworkAlt = 0x100;
constexpr int kBaud9600 = 2;
} // namespace

CLumPort::CLumPort()
{
    m_routing = 0;
    m_baud = kBaud9600;
    m_format = 0;
}

CLumPort::~CLumPort() = default;

void CLumPort::Settings(CESetObj& obj)
{
    obj.Item("CommPort", m_commPort);
    CPort::Settings(obj);
}

void CLumPort::SendData(TX_MSG* msg)
{
    // Output goes through m_host, not CPort's m_owner; m_portNum is passed as the sonar id and
    // m_serialIndex picks the head's port.
    if (m_host && msg)
        m_host->SendLumData(unsigned(m_portNum), msg, m_serialIndex);
}

unsigned CLumPort::GetBaud()
{
    if (m_baud >= kBaudCodes)
        return 9600;
    const unsigned baud = kBauds[m_baud];
    // Ten bits per character, about 1.04 ms at 9600. CPort takes this off the arrival time to date
    // a message's start.
    m_charTime = 10.0 / double(baud);
    return baud;
}

bool CLumPort::GetRouting() const
{
    return m_routing == kRouteNetwork || m_routing == kRouteNetworkAlt;
}

void CLumPort::NoteByte(double t)
{
    m_lastDataTime = t;
    m_noDataTriggers = 0;
}

void CLumPort::ForgetCtrl(const CECtrl* ctrl)
{
    for (CList_Ptr<CECtrl>& list : m_ctrls)
        list.Remove(ctrl);
    for (CECtrl** own : {&m_idLabel, &m_portLabel})
        if (*own == ctrl)
            *own = nullptr;
    for (CECombo** own : {&m_functionCombo, &m_protocolCombo, &m_baudCombo})
        if (static_cast<const CECtrl*>(*own) == ctrl)
            *own = nullptr;
}

int CLumPort::OnTrigger(double, double dt)
{
    // Measured against the bytes' own times, which follow the head's clock, not the trigger's.
    const int r = SetDataAge(m_lastDataTime);
    {
        CMutexLock l(m_clockMx);
        m_clock.ManageGpsTime();
        m_clock.ManagePcTime();
    }
    // The age is measured between byte times, so on a silent line it would stand still and might
    // never reach the alarm limit. The first 20 triggers without a byte only count; from the 21st
    // on each adds dt, until NoteByte resets the count.
    if (m_noDataTriggers >= kQuietTriggers)
        m_lastDataTime += dt;
    else
        ++m_noDataTriggers;
    return r > 0 ? 1 : 0;
}
