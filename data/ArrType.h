// CArrType: one kind of transducer array, and the fixed table of the 27 arrays a sonar head can carry.
#pragma once

#include <cstdint>
#include <string>

#include "core/math/V3.h"

class CArrType {
public:
    // Kind bits; callers filter rows by a mask of them.
    static constexpr int32_t KIND_RX = 1;
    static constexpr int32_t KIND_PINGER = 2;
    static constexpr int32_t KIND_TX = 4;
    static constexpr int kCount = 27;

    CArrType(int32_t kind, const std::string& name, uint32_t freq, uint32_t bandwidth, uint16_t elements, float pitch,
             double clockPeriod, const CV3& pos, float rotX, float rotY, float rotZ, uint16_t idBit);
    CArrType(const CArrType&) = default;
    CArrType& operator=(const CArrType&) = default;
    ~CArrType() = default;

    int32_t Kind;
    std::string Name;
    uint32_t Freq;      // centre frequency, Hz
    uint32_t Bandwidth; // Hz
    uint16_t Elements;
    float Pitch;        // element spacing, m
    double ClockPeriod; // sample clock period, s
    uint16_t IdBit;
    CV3 Pos;                // position within the head, m
    float RotX, RotY, RotZ; // degrees

    // Rows are addressed by number 0..26 and never change after load.
    static const CArrType s_types[kCount];
    // True when a row number read from outside names a row of the table.
    static bool ValidRow(unsigned row) { return row < unsigned(kCount); }
};
