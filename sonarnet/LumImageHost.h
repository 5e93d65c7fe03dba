// ILumImageHost: the narrow interface through which a sonar's ping assembly reaches its sonar, its network and the client.
#pragma once

#include "sonarnet/LumRecords.h"
#include "sonarnet/LumaroComms.h"

#include <cstdint>

// The network's counts that every extended tail reports.
struct CLumLinkCounts {
    uint32_t received = 0;
    uint32_t errors = 0;
    uint32_t third = 0;
};

// The client as a burst of datagrams found it: its handler and the software mode. The receive
// path reads both once per burst and hands them down with every record, so that a line reaches
// the client without a look at the network object. Records are handed over only from inside
// the receive dispatch, which has marked its thread as such.
struct CLumClient {
    LUM_HandlerFn handler = nullptr;
    uint16_t mode = LumRec::kModeOru;

    // Ping heads, beam records and what the gathering modes end a ping with go in every mode
    // (everyMode); the rest only in the modes that take device notifications.
    void Deliver(int code, int length, void* record, bool everyMode) const
    {
        if (handler && (everyMode || LumRec::Notifies(mode)))
            handler(code, length, record);
    }
};

// Everything ping assembly asks of the world around it besides the client, which comes with each
// record. The assembly keeps its own state (line buffers, the digitised-ping ring, the line
// statistics and the pacing they decide) and goes through this for the rest, so it can be driven
// without a network or sockets.
class ILumImageHost {
public:
    virtual ~ILumImageHost() = default;

    // Datagrams too short or too large for what they claim; acoustic-zoom heads shorter than
    // the whole zoom head.
    virtual void CountMalformed() = 0;
    virtual void CountShortZoomHead() = 0;
    virtual CLumLinkCounts LinkCounts() const = 0;
    // The kernel's arrival stamp of the record in hand (nanoseconds, 0: none), and how far the
    // receive thread is behind with it: now less that stamp, in microseconds (-1: no stamp).
    virtual int64_t ArrivalNs() const = 0;
    virtual int64_t ReceiveLagUs() const = 0;
    // A ping the next head closed before its tail completed it: its last resends were still on
    // their way. headArrivalNs is ArrivalNs() of its head; ask holds ArrivalNs() and ReceiveLagUs()
    // of the tail that asked for them ({0, -1}: none asked); ping, the assembly's counts of it (the
    // host fills in the rest).
    struct CAsk {
        int64_t arrivalNs = 0;
        int64_t lagUs = -1;
    };
    virtual void CountSuperseded(int64_t headArrivalNs, const CAsk& ask, const LUM_SupersededPing& ping) = 0;

    // Requests to the head: resends of lines and tails (request 0x30), of a digitised ping
    // (0x3B), and its network configuration with a new pacing: the inter-packet gap and the
    // packet-delay word, sent when send is set.
    virtual void RequestResend(uint16_t kind, uint16_t first, uint16_t count) = 0;
    virtual void RequestPingResend(uint32_t ping) = 0;
    virtual void SetPacing(uint8_t gap, int delayWord, bool send) = 0; // delayWord < 0: unchanged
    // The head restarted: everything it had is sent again.
    virtual void Reconfigure() = 0;

    // The tail wait or the ping timer has work again: the service threads that run them, which
    // wait while no sonar has any, take up their periods.
    virtual void WakeServices() = 0;

    // The configuration toggles every ping reports (beam and gain tables in use).
    virtual void OnToggles(bool toggleA, bool toggleB) = 0;
    // The beams handed out as beam records in the gathering modes.
    virtual void BeamWindow(int& first, int& last) const = 0;
    // Roll of a finished digitised ping when roll correction is on and its hooks are set:
    // the sector's angles and the roll in degrees at the ping's time.
    virtual bool Roll(uint64_t timeUs, int sonarId, float& start, float& end, float& rollDeg) = 0;
    // A finished digitised ping for the survey output, when it is on for this sonar.
    virtual void Survey(uint8_t* dmg, int beams) = 0;
};
