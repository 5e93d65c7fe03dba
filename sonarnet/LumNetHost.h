// ILumNetHost: what a device (sonar head, hub, VANT device) and its jobs may see and do of the network object.
#pragma once

#include "sonarnet/LumImageHost.h"
#include "sonarnet/LumRecords.h"
#include "sonarnet/LumaroComms.h"

#include "platform/sys/UdpSocket.h"

#include <cstdint>
#include <memory>

class CLumHub;
class CLumSonar;

// The sender a device's datagrams other than statuses are taken from: that of the latest status
// the network took for id. Kept for another id than the device's (the client renumbered it), it is
// looked up again.
struct CLumRxSender {
    uint16_t id = 0;
    bool kept = false;  // looked up or taken for id
    bool heard = false; // a status of id has been taken
    uint32_t address = 0;
};

// Devices hold the network only through this: the mode, the send paths, the client's handlers,
// the counts a device adds to and the few network-wide services a device kind needs. Keeping the
// devices off the network object's definition keeps the library's includes free of circles, and
// leaves the network the only writer of its own state.
class ILumNetHost {
public:
    // Where a device is sent to until it is told to use its alternative address.
    static constexpr uint32_t kDefaultDevice = Sys::IPv4Address::FromNumber(LUM_FIXED_ADDRESS).Network();

    // Marks the calling thread, for its lifetime, as inside a dispatch or a call to the client:
    // a device deleted or a stop asked for meanwhile waits until the outermost one has ended.
    struct CDispatchScope {
        CDispatchScope();
        ~CDispatchScope();
        CDispatchScope(const CDispatchScope&) = delete;
        CDispatchScope& operator=(const CDispatchScope&) = delete;
    };
    static bool InDispatch();

    // The software mode in force (LumRec::Mode).
    virtual uint16_t Mode() const = 0;
    // Device notifications reach the client only in the modes that take them.
    bool DeviceNotificationsOn() const { return LumRec::Notifies(Mode()); }

    // The send paths: one datagram to a head, or to a hub, at dest.
    virtual void SendToSonar(const uint8_t* bytes, int length, uint32_t dest) = 0;
    virtual void SendToHub(const uint8_t* bytes, int length, uint32_t dest) = 0;
    // A hub that stopped answering: the hub transmit socket is opened again.
    virtual void ReopenHubTx() = 0;

    // The client's handlers and the progress callback, called when set (every software mode).
    virtual void CallHandler(int code, int length, void* packet) = 0;
    virtual void CallHubHandler(int code, int length, void* packet) = 0;
    virtual void CallProgress(int code, int a = 0, int b = 0, int c = 0, int d = 0, int e = 0) = 0;

    // A datagram too short or too long for what it claims: counted, never read. An acoustic-zoom
    // head shorter than the whole zoom head is counted apart.
    virtual void CountMalformed() = 0;
    virtual void CountShortZoomHead() = 0;
    // Work has come up for the service threads (a ping being assembled, bytes queued for a head
    // port, a ping timer, a transfer): those waiting for work take up their periods again.
    virtual void WakeServices() = 0;
    // The receive counts every extended tail reports.
    virtual CLumLinkCounts LinkCounts() const = 0;
    // The record in hand's arrival, the receive thread's lag and the pings closed before their
    // resends came (ILumImageHost).
    virtual int64_t ArrivalNs() const = 0;
    virtual int64_t ReceiveLagUs() const = 0;
    // headArrivalNs: when the ping's head came (0: unknown); ping: the sonar's counts of it, lags to
    // be filled in.
    virtual void CountSuperseded(int64_t headArrivalNs, int64_t askArrivalNs, int64_t askLagUs,
                                 LUM_SupersededPing ping) = 0;

    // Hub serial sends are numbered per port across the network: the number for this send.
    virtual uint16_t TakeHubSerialSeq(int port) = 0;
    // A VANT hub has been found: datagrams on the sonar port are VANT records from now on.
    virtual void EnterVantMode() = 0;
    // The first hub, kept alive while held (VANT resend requests go through it).
    virtual std::shared_ptr<CLumHub> FirstHubRef() = 0;

    // Roll of a finished digitised ping when roll correction is on and its hooks are set.
    virtual bool RollAt(uint64_t timeUs, int sonarId, float& start, float& end, float& rollDeg) = 0;
    // A finished digitised ping of a sonar whose survey output is on.
    virtual void SurveyPing(uint8_t* dmg, CLumSonar& sonar, int beams) = 0;

protected:
    ~ILumNetHost() = default;
};
