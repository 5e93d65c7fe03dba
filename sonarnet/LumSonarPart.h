// ILumSonarPart: what the parts of a sonar (ping configuration, gain model, zoom, velocimeter, serial links) may see and do of it.
#pragma once

#include "sonarnet/LumAcoustics.h"

#include <cstdint>

class COTFMutex;
class CLumGainSeam;
class CLumPingConfig;

// The parts of a sonar reach it only through this: they never hold the network object or the
// sonar's definition, so none of them includes the sonar's header. The small parts write the ping
// configuration only through the locked setters; the ping configuration and the gain model, which
// work together on every send, reach each other and the beam tables by reference.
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

    // The head as its status packets describe it, and the sonar's id.
    virtual int PartHeadType() const = 0;
    virtual uint16_t PartId() const = 0;
    virtual uint16_t PartStatusWord() const = 0;
    // The acoustic constants of the head type, copied under their lock.
    virtual CLumAcoustics PartAcoustics() const = 0;
    // The sonar's beam tables, gain model and ping configuration.
    virtual COTFMutex& PartBeams() = 0;
    virtual CLumGainSeam& PartGain() = 0;
    virtual CLumPingConfig& PartPing() = 0;
    // The worker has transfers or table steps to run.
    virtual void PartWakeWorker() = 0;
    // What a ping configuration send asks of the image assembly and the acoustic zoom.
    virtual bool PartLineWaiting() const = 0;
    virtual void PartSetPingTimer(uint16_t ms) = 0;
    virtual bool PartZoomActive() = 0;
    virtual void PartZoomSend(const uint8_t* pingConfig) = 0;

protected:
    ~ILumSonarPart() = default;
};
