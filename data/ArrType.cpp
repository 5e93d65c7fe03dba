// The transducer array table.
#include "data/ArrType.h"

// Builds a constant table of transducer arrays, one row per array; the constructor stores its
// arguments unchecked, so each row must be right as typed. The clock periods defined first feed
// the rows. Because a row holds a std::string, the table is constructed at program start-up, and
// static initialisers in other source files cannot rely on it being ready.
CArrType::CArrType(int32_t kind, const std::string& name, uint32_t freq, uint32_t bandwidth, uint16_t elements,
                   float pitch, double clockPeriod, const CV3& pos, float rotX, float rotY, float rotZ, uint16_t idBit)
    : Kind(kind), Name(name), Freq(freq), Bandwidth(bandwidth), Elements(elements), Pitch(pitch),
      ClockPeriod(clockPeriod), IdBit(idBit), Pos(pos), RotX(rotX), RotY(rotY), RotZ(rotZ)
{}

namespace {
// Seconds per clock tick, about 10.42 ns; a 240 kHz row gets 96000000 / 240000 = 400 ticks per
// carrier cycle.
constexpr double k96M = 1.0 / 96000000.0;
// The 80 kHz heads run their clock at a third of 96 MHz; the value is kept to the last bit.
constexpr double k32M = 3.1250000000000005e-08;
constexpr double k24M = 1.0 / 24000000.0;
// The divisor is exactly 100 times the 723380 Hz of the rows using it, not a round 72 MHz.
constexpr double k72M = 1.0 / 72338000.0;
// Likewise 100 ticks per cycle at 620040 Hz.
constexpr double k62M = 1.0 / 62004000.0;
} // namespace

// Position is the row's identity, so inserting or reordering rows changes what existing numbers
// mean. Names and IdBit values repeat and cannot replace it. A row count different from kCount
// does not compile, as there is no default constructor. Bandwidth is an eighth of Freq, fraction
// dropped: 723380 / 8 gives 90422.
const CArrType CArrType::s_types[CArrType::kCount] = {
    {1, "Rx1", 240000, 30000, 64, 0.003123f, k96M, CV3(0.206, 0, -0.006), 0, 0, 0, 1},
    {1, "Rx2", 240000, 30000, 64, 0.003123f, k96M, CV3(0.217, 0, -0.151), 0, 0, 90, 2},
    {4, "Tx1", 240000, 30000, 32, 0.00625f, k96M, CV3(0.207, 0, 0.036), 0, 0, 0, 4},
    {4, "Tx2", 240000, 30000, 32, 0.00625f, k96M, CV3(0.176, 0, -0.15), 0, 0, 90, 8},
    {1, "RX", 240000, 30000, 128, 0.003123f, k96M, CV3(0.306, 0, -0.006), 0, 0, 0, 0},
    {4, "TX", 240000, 30000, 64, 0.00625f, k96M, CV3(0.306, 0, 0.036), 0, 0, 0, 0},
    {1, "RX", 240000, 30000, 256, 0.003123f, k96M, CV3(0.56, 0, -0.003), 0, 0, 0, 4096},
    {4, "TX", 240000, 30000, 128, 0.00625f, k96M, CV3(0.56, 0, 0.039), 0, 0, 0, 0},
    {1, "RX", 80000, 10000, 64, 0.009375f, k32M, CV3(0.421, 0, -0.007), 0, 0, 0, 0},
    {4, "TX", 80000, 10000, 32, 0.01875f, k32M, CV3(0.421, 0, 0.031), 0, 0, 0, 0},
    {1, "RX", 27000, 3375, 36, 0.052f, k24M, CV3(0, 0, 0), 0, 0, 0, 16},
    {4, "TX", 27000, 3375, 36, 0.052f, k24M, CV3(0, 0, 0), 0, 0, 0, 32},
    {1, "RX", 240000, 30000, 192, 0.003123f, k96M, CV3(0, 0, 0), 0, 0, 0, 64},
    {4, "Tx1", 240000, 30000, 32, 0.00625f, k96M, CV3(0, 0, 0), 0, 0, 0, 128},
    {4, "Tx2", 240000, 30000, 32, 0.00625f, k96M, CV3(0, 0, 0), 0, 0, 90, 256},
    {4, "TX3", 240000, 30000, 32, 0.00625f, k96M, CV3(0, 0, 0), 0, 0, 180, 512},
    {4, "TX4", 240000, 30000, 32, 0.00625f, k96M, CV3(0, 0, 0), 0, 0, 270, 1024},
    {2, "240kHz Pinger", 240000, 30000, 1, 0.0f, k96M, CV3(0, 0, 0), 0, 0, 0, 2048},
    // The 80 kHz pinger keeps the 240 kHz clock.
    {2, "80kHz Pinger", 80000, 10000, 1, 0.0f, k96M, CV3(0, 0, 0), 0, 0, 0, 2048},
    {1, "RX", 240000, 30000, 128, 0.003123f, k96M, CV3(0.306, 0, -0.006), 0, 0, 0, 8192},
    {4, "TX", 240000, 30000, 64, 0.00625f, k96M, CV3(0.306, 0, 0.036), 0, 0, 0, 8192},
    {1, "RX", 240000, 30000, 128, 0.003123f, k96M, CV3(0.306, 0, -0.006), 0, 0, 0, 0},
    {4, "TX", 240000, 30000, 32, 0.00625f, k96M, CV3(0.306, 0, 0.036), 0, 0, 90, 0},
    {1, "RX", 723380, 90422, 96, 0.0011f, k72M, CV3(0, 0, 0), 0, 0, 0, 32768},
    {2, "TX", 723380, 90422, 96, 0.0011f, k72M, CV3(0, 0, 0), 0, 0, 90, 32768},
    {1, "RX", 620040, 77505, 96, 0.0012f, k62M, CV3(0, 0, 0), 0, 0, 0, 32768},
    {2, "TX", 620040, 77505, 96, 0.0012f, k62M, CV3(0, 0, 0), 0, 0, 90, 32768},
};
