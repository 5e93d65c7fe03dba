// ILumSonarPart: what the acoustic zoom, the velocimeter and the serial links may see and do of their sonar.
#pragma once

#include <cstdint>

// The small parts of a sonar reach it only through this: they never hold the network object or
// the sonar's other members, and every write to the ping configuration takes its lock.
class ILumSonarPart {
public:
    // The network's software mode (LumRec::Mode).
    virtual uint16_t PartMode() const = 0;
    virtual bool PartIsProfiler() const = 0;
    // Sends a record under the sonar's id with the given header flag.
    virtual void PartSend(uint8_t* packet, int length, int flag) = 0;
    // Hands a record to the client's handler as the sonar's.
    virtual void PartNotify(int code, int length, void* record) = 0;
    // One field of the ping configuration, written under its lock.
    virtual void PartSetPingWord(int offset, uint16_t value) = 0;
    virtual void PartSetPingByte(int offset, uint8_t value) = 0;
    // The ping configuration as the head runs on it (a profiler's gain fields in force), and its
    // speed of sound as the client set it; out holds LumRec::PingCfg::kSize bytes.
    virtual uint16_t PartPingInForce(uint8_t* out) = 0;
    // After a zoom configuration sent on its own: the profiler's table steps that surround a send.
    virtual void PartAfterZoomSend(uint16_t speedOfSound) = 0;
    // The offline configuration: the link version it needs, and its first bytes as the device keeps them.
    virtual void PartSetLinkVersion(uint8_t version) = 0;
    virtual void PartOfflineConfig(uint8_t* out, int length) = 0;

protected:
    ~ILumSonarPart() = default;
};
