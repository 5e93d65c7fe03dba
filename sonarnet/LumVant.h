// CVANT: a VANT device, known by id and the address it last sent from.
#pragma once

#include <atomic>
#include <cstdint>

class CLumaroNetwork;

class CVANT {
public:
    CVANT(CLumaroNetwork* net, uint16_t devId) : network(net), id(devId) {}
    virtual ~CVANT() = default;

    // Transfer bookkeeping of ping records (types 21, 22) and the 5 ms retry tick.
    void TakeTransfer(const uint8_t* /*buf*/, int /*len*/) {}
    void Tick5ms() {}

    CLumaroNetwork* network;
    uint16_t id;
    int headType = 8;
    std::atomic<uint32_t> address{0};
};
