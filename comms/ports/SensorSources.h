// CSensorSources: which ports give each type of reading on each bank, and the alarm when two give the same.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/SnsrInf.h"
#include "platform/sys/Sync.h"

// Two ports whose decoders give one type of reading on one bank (a COM gyro and a hub gyro, both on bank 0)
// take turns in everything that keeps the bank's latest reading: the Sensors grid's cell, the vehicle's
// node, the recording. Nothing can tell which of them is meant, so it is said once, naming both ports, while
// both are heard (on the alarm console, and where a level without one reads news). The console keeps one line
// per type: each bank that comes to be shared is said on it, and it is cleared once no bank of the type is,
// one of its two ports having been silent for kForgetAfter. Any thread.
class CSensorSources {
public:
    // A port silent this long (seconds) no longer gives its type on its bank: slow enough for a sound
    // speed probe's rare readings, quick enough to clear once a port was moved to another bank.
    static constexpr double kForgetAfter = 60.0;
    static constexpr int kBanks = 256;

    // The one table of the program's ports.
    static CSensorSources& Program();

    // A record of a type on a bank came from a port (its own id and name) at now (monotonic seconds).
    void Heard(int type, int bank, uint32_t port, const std::string& name, double now);

private:
    struct Source {
        uint32_t port;
        std::string name;
        double heard;
    };
    struct Cell {
        std::vector<Source> sources;
    };
    // The readings a bank holds one latest value of; events (markers, annotations, settings) may come
    // from any number of ports.
    static bool IsReading(int type);

    CMutex m_mx;
    std::vector<Cell> m_cells = std::vector<Cell>(size_t(SNSR_TYPES) * kBanks);
    // Per type: the banks two ports give it on, each said as it came; the type's line is up while any is.
    std::vector<int> m_shared[SNSR_TYPES];
};
