// SimHead: what the simulated head (or hub) is told and tells beside its pings: its state, its status
// packets, its reboots and address commands, its serial data and the short replies it answers at once.
#pragma once

#include "platform/sys/UdpSocket.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct SimState {
    // Datagrams kept for "dump".
    enum class Keep { None, Control, All };

    std::mutex mx;
    uint16_t id = 5;
    uint16_t link = 0;
    uint32_t ready = 0x105;
    uint16_t cond = 0;
    uint8_t type = 0;
    uint8_t format = 0;
    uint8_t version = 2;
    // The head's own address and mask in its status (network byte order); an address of 0 stands
    // for the one the simulator listens on.
    uint32_t ip = 0;
    uint32_t netmask = Sys::MakeIPv4(255, 0, 0, 0);
    uint16_t firmware = 0;
    // The acquisition board's firmware word and ready word; its status goes out once the word was given.
    std::optional<uint16_t> firmware2;
    uint32_t ready2 = 0x105;
    // Reboots received, ordinary and into the boot loader, and how long each leaves the head silent.
    uint64_t reboots = 0, bootReboots = 0;
    int rebootMs = 2000;
    // Address commands received, and the last one's address and mask (first octet in the top byte)
    // and flag word.
    uint64_t addressWrites = 0;
    uint32_t newAddress = 0, newMask = 0, newFlags = 0;
    std::chrono::steady_clock::time_point silentUntil{};
    // Temperature readings and their limits by their word's offset in the status; 0 reads as absent.
    std::map<int, uint16_t> temps;
    int periodMs = 100;
    uint8_t rates[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    uint16_t info[6] = {0, 0, 0, 0, 0, 0};
    bool answer = true;
    // The head's free-running microsecond clock starts here, a thousand seconds in, so no stamp is 0.
    std::chrono::steady_clock::time_point clockStart = std::chrono::steady_clock::now();
    uint8_t serialSequence = 0;
    std::vector<std::vector<uint8_t>> received;
    // Datagrams kept for "dump": none unless asked, since the pinging traffic of long runs would
    // fill memory.
    Keep keep = Keep::None;
};

// Those that take a state want its lock held by the caller.
namespace SimHead {
using Bytes = std::vector<uint8_t>;

// The head's free-running microsecond clock now: its statuses, serial bytes and pings carry it.
// clockStart is set once, with the state, so no lock is needed to read it.
uint64_t ClockUs(const SimState& s);

// An address held in network byte order as heads and hubs write it: first octet in the most
// significant byte.
uint32_t FirstOctetHigh(uint32_t addr);

// The status words "temp" may set: the die reading, the temperature readings and their limits.
bool IsTempWord(int off);

// The statuses a head sends each period: the beamformer's, then the acquisition board's once it has a word.
std::vector<Bytes> Statuses(SimState& s, uint32_t listenAddr);

// A reboot command: counted, and the head falls silent for its reboot time. Whether it was one.
bool TakeReboot(SimState& s, const uint8_t* b, int n);

// Whether the head is still restarting after a reboot command.
bool Silent(const SimState& s);

// An address command: counted and kept. Heads and hubs get the same one.
void TakeAddressWrite(SimState& s, const uint8_t* b, int n);

// The short reply of the head to a request it answers at once, if that is one: empty otherwise.
Bytes ShortReplyTo(const SimState& s, const uint8_t* b, int n);

// A serial data message of the head's port 0 ('H') or 1 ('Y'). Version 1 carries stamped entries
// from byte 8; version 2 a flag byte (bit 0: stamped) and a sequence number, then entries from 10.
// A stamped entry is six bytes of clock, one unused, the byte; a plain version 2 entry the byte and
// one unused.
Bytes SerialMessage(SimState& s, int port, int version, bool stamped, const std::string& text);
} // namespace SimHead
