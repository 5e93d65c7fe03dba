// CLumPort: a serial port on a sonar head, fed through the sonar network with the head's time stamps.
#pragma once

#include "comms/ports/CommTime.h"
#include "comms/ports/Port.h"
#include "core/base/OruList.h"

#include <cstdint>
#include <string>

class CECombo;
class CECtrl;

// The window that carries a head port's output over the sonar network; the serial comms window answers.
class CLumPortHost {
public:
    virtual ~CLumPortHost() = default;
    // Sends the bytes out of serial port serialPort (0 or 1) of the head with sonar id port.
    virtual void SendLumData(unsigned port, TX_MSG* msg, int serialPort) = 0;
};

class CLumPort : public CPort {
public:
    // Triggers without a byte after which the last-data time starts to move on: a second at 50 ms triggers.
    static constexpr int kQuietTriggers = 20;
    static constexpr int kBaudCodes = 7;

    CLumPort();
    ~CLumPort() override;

    void Settings(CESetObj& obj) override;
    void SendData(TX_MSG* msg) override;
    // Text goes out through the encoder lists, never straight from the port.
    void SendData(char*) override {}

    // The baud rate of the port's baud code; it also sets the character time. Unknown codes give 9600
    // and leave the character time as it was.
    unsigned GetBaud();
    // Whether the routing word sends the head's port to the sonar network (0 or 0x100).
    bool GetRouting() const;
    int OnTrigger(double t, double dt);
    // A byte arrived at system time t: the data age restarts from it.
    void NoteByte(double t);
    // A control of the port's row is going with its window: no list or pointer of the port keeps it.
    void ForgetCtrl(const CECtrl* ctrl);

    double m_lastDataTime = 0.0;
    int m_noDataTriggers = 0;
    CECommTime m_clock;
    // Guards m_clock: pings and profiles are mapped through it on the acquisition and library threads,
    // status packets train it on the network thread, the main thread maps bytes and keeps it up.
    mutable CMutex m_clockMx;
    std::string m_label = " ID";
    int m_commPort = 0;
    // The result of the last bridge of this port to a PC COM port; 0 when none is set.
    int m_comLink = 0;
    // Which of the head's two serial ports this is.
    int m_serialIndex = 0;
    CLumPortHost* m_host = nullptr;
    // The port's row in the sonar serial window, filled by the owning window (not owned): its
    // decoding controls (shown while the port is routed to the network), a spare list, and the
    // row's own controls.
    CList_Ptr<CECtrl> m_ctrls[2];
    CECtrl* m_idLabel = nullptr;
    CECtrl* m_portLabel = nullptr;
    CECombo* m_functionCombo = nullptr;
    CECombo* m_protocolCombo = nullptr;
    CECombo* m_baudCombo = nullptr;
};
