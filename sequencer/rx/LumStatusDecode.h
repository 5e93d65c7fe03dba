// Decoding of a sonar head's status packet into its shared status record: temperature readings and texts, link rates, and the two status lines of each head.
#pragma once

#include <cstdint>
#include <string>

class CLumStatus;

namespace LumStatusDecode {

// Where each temperature lands in CLumStatus::Temps (percent of its limit). The beamformer of a
// first-generation head fills the amplifiers, PSU, die and TX; that of a second-generation head
// the second FPGA and HSC in the first two places, PSU, die and TX; the acquisition board the
// amplifier FPGA and its eight front ends.
enum TempIndex : int {
    T_AMP1 = 0,
    T_AMP2 = 1,
    T_AMP3 = 2,
    T_AMP4 = 3,
    T_FPGA2 = 0,
    T_HSC = 1,
    T_AMP_FPGA = 2,
    T_PSU = 4,
    T_DIE = 5,
    T_TX = 6,
    T_AFE_FIRST = 7,
    T_AFE_COUNT = 8,
};

// A temperature word with bit 15 set holds a 10-bit two's complement reading of quarter degrees
// in bits 0 to 9; without bit 15 nothing is fitted there (0).
double Temp10(uint16_t word);
bool TempPresent(uint16_t word);
// Bits 0 to 11 as a two's complement reading of sixteenths of a degree.
double Temp12(uint16_t word);
// "%1.2lf" of a present reading, " N/P " for an absent one.
std::string TempText(uint16_t word);
// The die temperature as percent of its limit, both words in the die sensor's counts.
double DiePercent(uint16_t reading, uint16_t limit);
// The two link rates in Mbit/s: VDSL from the rate factors, Ethernet from bits 8 and 9 of the link
// flags (10, 100, 1000 or 0).
void LinkRates(const uint8_t* packet, uint16_t linkFlags, double& first, double& second);

// A beamformer status (kinds 0 and 2) into the record; now is the status tick.
void TakeBeamformer(const uint8_t* packet, CLumStatus& st, uint32_t now);
// An acquisition-board status (any other kind) into the record; true when its version word changed.
bool TakeAcquisition(const uint8_t* packet, CLumStatus& st, uint32_t now);
// The head's two status lines (codes 1170 and 1180 plus the record's index); index is 0-based.
std::string StatusLine1(const uint8_t* packet, int index);
std::string StatusLine2(const uint8_t* packet, int index);

} // namespace LumStatusDecode
