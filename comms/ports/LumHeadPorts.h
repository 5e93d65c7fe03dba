// CLumHeadPorts: the sonar-head side of the serial comms window: eight head ports in four slots, their byte queue, clock models and output.
#pragma once

#include "comms/ports/CommTime.h"
#include "comms/ports/LumPort.h"
#include "comms/ports/PulsePerSecond.h"
#include "platform/sys/Sync.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One received byte or pulse-per-second edge with its 48-bit head time, as queued between threads.
struct SERIAL_BYTE_PACKET {
    static constexpr uint8_t kPpsCode = 0xFF;
    uint8_t portCode = 0; // 2 x slot + serial port, or kPpsCode
    uint8_t data = 0;     // the byte, or the edge's level code
    uint32_t timeLow = 0;
    uint16_t timeHigh = 0;

    uint64_t Microseconds() const { return uint64_t(timeLow) | (uint64_t(timeHigh) << 32); }
};

// What the head side needs of the sonar network library.
// The calls mirror the library's LUMX_ functions of the same names.
class CLumSerialNet {
public:
    virtual ~CLumSerialNet() = default;
    virtual void SendRS232(int sonarId, int length, const uint8_t* data, int serialPort) = 0;
    // Bridges the head's serial port to PC COM port comPort (0: none); the link's result.
    virtual int InitComPort(int sonarId, int comPort, int baud, int forwardToClient, int headToPort,
                            int serialPort) = 0;
    virtual void SetNetworkConfigToDefaults(int sonarId) = 0;
    virtual void SetNetworkRS232BaudRate(int sonarId, unsigned baud) = 0;
    virtual void SetNetworkRS232Routing(int sonarId, unsigned mode, int timeStamps) = 0;
    virtual void SendNetworkConfig(int sonarId) = 0;
    virtual void SetSerialRS232BaudRate(int sonarId, int serialPort, unsigned baud) = 0;
    virtual void SetSerialRS232TimeStamps(int sonarId, int serialPort, int timeStamps) = 0;
    virtual void SendSerialConfig(int sonarId, int serialPort) = 0;
};

// What it needs of the sonar task: the sonar chosen for each ping slot.
class CLumSlotSource {
public:
    virtual ~CLumSlotSource() = default;
    // The RX1 sonar id of ping slot 0..3; false when the task has no such slot.
    virtual bool SlotSonarId(int slot, uint32_t& id) const = 0;
    // Whether a head of this type has two serial ports.
    virtual bool HasTwoSerialPorts(uint8_t headType) const = 0;
    // Whether a task holds the slots: without one, status packets are ignored.
    virtual bool HasTask() const { return true; }
    // A status packet of a head of this type arrived; true when the task had not seen its
    // generation before.
    virtual bool NoteHeadModel(uint8_t) { return false; }
};

class CLumHeadPorts : public CLumPortHost {
public:
    static constexpr int kSlots = 4;
    static constexpr int kPorts = 2 * kSlots;
    // The head's clock in a status packet: microseconds, and the flag that says it may train the head ports.
    static constexpr int kStatusClock = 48;
    static constexpr int kStatusClockEnd = kStatusClock + 8;
    static constexpr uint8_t kTrainHeadPorts = 0x01;
    static constexpr uint8_t kStatusFormats[2] = {0, 2};

    CLumHeadPorts();

    // Configures both serial ports of a sonar that was just identified: baud, RS232 or RS485, and
    // either time-stamped delivery to this PC or a bridge to a PC COM port.
    void InitLumRS232(int sonarId);
    // Every port whose COM link is set is bridged to no COM port again (its routing was changed).
    void OnLumRouting();

    // Network receive thread: a serial data record (its first length bytes) and a status packet.
    void LumRxData(int length, const uint8_t* msg);
    void LumRxStatus(const uint8_t* pkt, size_t length);
    // Main thread, once per trigger while enabled: the queued bytes to their ports. The number of
    // lamp changes and completed messages, for the redraw decision.
    int DrainQueue();
    // A sonar time to system time through the slot's port 0 model (or the window's own); 0, with out
    // untouched, when disabled, when the time is not positive or when that model has never mapped a time.
    int LumConvertToTimestamp(double sonarTime, unsigned short sonarId, double& out);
    int LumConvertPingHead(const uint8_t* head, size_t length, double& out);
    int LumConvertProfile(const uint8_t* profile, size_t length, double& out);
    void SendLumData(unsigned sonarId, TX_MSG* msg, int serialPort) override;
    void ProcessZDA(CTm80& zdaTime, const CUtcTime& st);
    // Main thread: an edge into the pulse-per-second monitor; headClock when a head's clock stamped
    // it (a PC port's edge carries only this machine's time). The monitor's change, as NewEdge.
    int NewPpsEdge(double time, double microseconds, uint8_t level, bool headClock);

    // The slot of a sonar id (the last of several), or -1.
    int SlotOf(uint32_t sonarId) const;
    void SetSlotId(int slot, uint32_t id);
    // Main thread: when status packets changed slot ids or port counts since the last call, the
    // head ports take their slot's sonar id; true then.
    bool UpdateLumaroIDs();
    size_t Queued() const;

    CLumPort m_ports[kPorts];
    // The model of sonars without a slot; guarded by m_clockMx as each port's model by its own.
    CECommTime m_clock;
    mutable CMutex m_clockMx;
    CPulsePerSecond m_pps;
    std::atomic<int> m_enabled{0};
    std::atomic<int> m_online{1};
    CLumSerialNet* m_net = nullptr;
    CLumSlotSource* m_slots = nullptr;
    std::atomic<int> m_serialPortCount[kSlots];

private:
    // A sonar time mapped by the model that answers for the sonar: its slot's port 0 model, or the
    // window's own; under that model's lock. False, out untouched, while that model is untrained.
    bool MapSonarTime(uint32_t sonarId, double sonarTime, double& out);

    // Whether the edge the monitor holds was stamped by a head's clock: only such an edge ties GPS
    // time to sonar time.
    bool m_ppsHeadEdge = false;
    std::atomic<uint32_t> m_slotIds[kSlots];
    std::atomic<int> m_idsChanged{0};
    mutable CMutex m_queueMx;
    std::vector<SERIAL_BYTE_PACKET> m_queue;
    std::vector<SERIAL_BYTE_PACKET> m_draining; // swapped with the queue, so the lock is held briefly
};
