// CKel4PacketHandler: what the sequencer does with each record the network library hands it (one table of codes), and IKel4PacketHost, the narrow view of the sequencer it works through.
#pragma once

#include <cstdint>

class CLumRxBuffer;

// What the handler needs of its sequencer. The receive buffer comes with the sequencer's
// receive-list mutex held, and goes back through ReleaseRxBuf. The calls that reach the network
// library (HeadIdentified, StayAlive) and the re-identification check are made after every lock
// the handler took is given back.
class IKel4PacketHost {
public:
    virtual ~IKel4PacketHost() = default;
    virtual bool Acquiring() = 0;
    // The buffer of that sonar (the first one for id 0), or null; non-null holds the receive list.
    virtual CLumRxBuffer* FindRxBuf(uint16_t sonarId) = 0;
    virtual void ReleaseRxBuf() = 0;

    // What the handler tells its host besides. The sequencer acts on each; a host that only drives
    // the receive buffer (a benchmark, a fuzz target, a test) may let them pass.
    // Serial data and status packets for the serial comms window, when one is linked.
    virtual void SerialData(int /*length*/, const uint8_t* /*packet*/) {}
    virtual void StatusToPorts(const uint8_t* /*packet*/) {}
    virtual void GpiStatus(uint16_t /*sonarId*/, bool /*state*/) {}
    // A sonar whose status record was made while acquiring.
    virtual void NewSonarWhileOnline(uint16_t /*sonarId*/) {}
    // The acquisition board of a head reported a new version.
    virtual void HeadChanged() {}
    // A beamformer status: the head's type and its beam count for the library.
    virtual void HeadIdentified(uint16_t /*sonarId*/, int /*headType*/, int /*beams*/) {}
    virtual void StayAlive(uint16_t /*sonarId*/) {}
};

class CKel4PacketHandler {
public:
    // One record: code and length as the library gives them, packet null or at least
    // PacketBytes(code) bytes long. Ping, profile and zoom data land in the sonar's buffer only
    // while acquiring; status, serial data and GPI records are taken at all times.
    static void Handle(IKel4PacketHost& host, int code, int length, const uint8_t* packet);
    // The bytes of a record the handler reads for that code (0: a code it ignores).
    static int PacketBytes(int code);

    struct Packet;
    struct Kind;

private:
    static const Kind* FindKind(int code);
};
