// COTFMutex: a sonar's beam-forming state: requested, pending and applied beam tables, their transfers and switch toggles.
#pragma once

#include "sonarnet/LumAcoustics.h"
#include "sonarnet/LumBlockTransfer.h"
#include "sonarnet/LumRecords.h"

#include "platform/sys/Sync.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

// One beam table.
struct CLumaroModifierVars {
    // How the beams are spread over the sector, as the client asks for it.
    enum Spacing : int16_t { kHeadDefault = -1, kEqualSine = 0, kEqualTangent = 1, kLinear = 2 };

    int transferMarker = 0;
    int16_t mode = kHeadDefault;   // a Spacing
    double start = 0.0, end = 0.0; // radians
    bool changed = false;
    int count = 0;
    std::vector<double> angles; // empty: no table
    double sos = 1500.0;
    uint16_t sosU16 = 15000;

    // Recomputes the angles for head type t from count, mode, start and end.
    void Rebuild(int t);
};

class COTFMutex {
public:
    // Sends one packet of the transfers (type, length); flag byte 2 is the sender's.
    using Sender = std::function<void(uint8_t* packet, int length)>;
    // Computes the beamformer data of a table for the block transfer; false when it cannot.
    using ModifierSource = std::function<bool(const CLumaroModifierVars&, std::vector<uint8_t>&)>;

    static constexpr uint32_t kLockMs = 10;
    static constexpr int kBlockBytes = 1024;
    static constexpr int kBlockPacket = 1034;
    static constexpr int kAngleBlock = 256;
    static constexpr int kAnglePacket = 1035;
    static constexpr int kMaxAngleTimeouts = 10;

    // Resets all three copies for a head type (construction and SetHeadType).
    void Reset(int headType, const CLumAcoustics& ac);

    // Setters of the client; they give up silently when the lock is busy. Both return whether
    // the worker should be woken.
    bool SetBeamSpacing(int mode, float startDeg, float endDeg, double apertureDeg);
    bool SetLumaroBeams(int count);
    // The applied table, else the requested one, as floats; the beam count (0 without a table).
    // bearings may be null (count only); it must hold the count.
    int GetLumaroBeams(float* bearings);
    void GetBeamSpacing(int16_t* mode, float* startDeg, float* endDeg);
    // Beams of the table in force (applied, else requested); 0 when the lock is busy for waitMs.
    int BeamCountInForce(uint32_t waitMs = kLockMs);
    bool NonDefaultRequested();

    // Profilers, after each ping configuration: requested -> pending when no transfer runs.
    // sosU16 is the configuration's speed of sound; gainIdle says the gain tables are idle.
    bool PromoteRequested(uint16_t sosU16, bool gainIdle);
    // Toggle bits of ping heads and image records. switchAsked: a ping configuration asked for
    // a switch (cleared here when toggle A commits).
    void OnToggles(bool a, bool b, std::atomic<bool>& switchAsked);

    // Worker steps; each returns whether it sent something. A block that hears nothing for
    // blockAckWaitMs goes again; the transfer gives up as CLumBlockTransfer says.
    bool BlockTransferStep(const Sender& send, const ModifierSource& source);
    // 'T' acknowledgement of a block, from the receive thread: taken without the lock.
    void OnBlockAck(uint16_t block) { blocks.OnAck(block); }
    // Beam-angle transfer of head types 30 and 33; runs until done, ended or stopped.
    bool AngleTransfer(const Sender& send, const std::atomic<bool>& stop);
    void OnAngleAck(uint8_t block);

    CMutex mutex;
    int headType = 0;
    CLumaroModifierVars requested, pending, applied;
    // A LumRec::TransferState.
    std::atomic<int> state{LumRec::kTransferIdle};
    // The block transfer of profilers: the beamformer data and their pace.
    std::vector<uint8_t> blockData;
    CLumBlockTransfer blocks;
    // How long a block waits for its acknowledgement; tests shorten it.
    std::atomic<uint32_t> blockAckWaitMs{CLumBlockTransfer::kAckWaitMs};
    // Beam-angle transfer (types 30 and 33).
    std::atomic<bool> angleRequest{false};
    std::atomic<bool> angleLoaded{false};
    // Counts the requests (under the lock), so that one made during a transfer is not taken as done
    // by it; angleSent is the table the last finished transfer loaded into the head.
    uint32_t angleSerial = 0;
    CLumaroModifierVars angleSent;
    CEvent angleAckEvent{false, false};
    uint32_t angleAckWaitMs = 1000;
    std::atomic<int> angleAck{-1};
    // Transfers that ended without the head taking the table (resends or time-outs used up); the
    // worker tells the operator, since the head goes on with its old beams.
    std::atomic<uint32_t> gaveUp{0};
    // Toggle memory.
    bool togglesSeen = false;
    bool lastA = false, lastB = false;
};
