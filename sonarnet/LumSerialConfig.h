// CLumSerialConfig: the two serial-port configuration records (0xB6) a head keeps.
#pragma once

#include "sonarnet/LumBytes.h"
#include "sonarnet/LumRecords.h"

#include <cstdint>
#include <cstring>

// Holds one 17-byte configuration packet per serial port, usable from construction because the
// constructor runs Defaults. Calling Defaults again discards every change to both packets.
struct CLumSerialConfig {
    static constexpr int kSize = 17;
    static constexpr uint8_t kType = 0xB6;
    uint8_t packet[2][kSize];

    CLumSerialConfig() { Defaults(); }
    // Port index 0 and 1, 9600 baud, time stamps on.
    void Defaults()
    {
        namespace SC = LumRec::SerialCfg;
        for (int i = 0; i < 2; ++i) {
            uint8_t* p = packet[i];
            // Clearing comes first, so bytes that no store below touches are zero instead of
            // leftovers from earlier settings.
            std::memset(p, 0, kSize);
            p[LumRec::kType] = kType;
            p[LumRec::kOutOne] = 1;
            p[SC::kPort] = uint8_t(i);
            LumBytes::Put16(p, SC::kBaudDivisor, 1302);
            LumBytes::Put16(p, SC::kBaudWord2, 50000);
            p[SC::kZero] = 0;
            p[SC::kTimeStamps] = 1;
            LumBytes::Put16(p, SC::kTrailer, LumRec::NetCfg::kTrailerValue);
        }
    }
};
