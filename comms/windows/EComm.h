// CEComm: the base of the comms windows that own ports.
#pragma once

#include "comms/decoders/Decode.h"
#include "core/base/OruMsg.h"
#include "core/controls/OruWnd.h"

#include <map>
#include <string>

class CPort;

// The framework layer between the base window and the comms windows; adds nothing.
class COruComm : public COruWnd {
    ORU_DECLARE_DYNCREATE(COruComm)
};

class CEComm : public COruComm, public CPortOwner {
    ORU_DECLARE_DYNCREATE(CEComm)

public:
    CEComm();
    ~CEComm() override;
    // Copies the comms state of another window (not the base window's).
    CEComm& operator=(const CEComm& o);

    void SetOption(const std::string& key, const std::string& value) override;
    void OnInfoMsg(int id, void* payload) override;

    // What ports call on their owner; the comms windows override them.
    void SendData(unsigned port, char* text) override;
    void SendData(unsigned port, TX_MSG* msg) override;
    virtual void NewData(unsigned port, double t, std::string text);
    void SendBaud(unsigned port) override;
    void ProcessZDA(CTm80& time, const CUtcTime& utc) override;
    virtual void OnEnableBtn();
    void PortUpdated(CPort& port) override;

    // The display text of a terminator character; empty when it has none.
    std::string CharName(int code) const;

    // Told to the windows attached to a comms window as it goes (payload: the window), beside the
    // framework's own notifications: a window that hands this one to other threads lets go of it.
    // Comms windows that others deliver to from their threads call Leave (the framework's) first thing in
    // their destructors, while all of their state still stands.
    static constexpr int kNfyGoing = ORUNFY_GOING;

    double m_spare = 0.0;
    int m_nBanks = 8;
    int m_commsEnabled = 0;
    std::map<int, std::string> m_charNames;
};
