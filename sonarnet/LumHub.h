// CLumHub: a hub that powers and connects sonar heads; its device replies and sends to the hub port.
#pragma once

#include "sonarnet/LumDevice.h"

class CLumHub : public CLumDevice {
public:
    CLumHub(CLumaroNetwork* net, uint16_t id) : CLumDevice(net, id) {}

    void Send(uint8_t* packet, int length, int flag) override;
    void Notify(int code, int length, void* packet) override;
    // One datagram of len bytes from the hub port addressed to this hub (or any, for id 1).
    void Dispatch(const uint8_t* buf, int len);

private:
    CLumGuard m_guardUnknown;
};
