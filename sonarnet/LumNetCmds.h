// CLumNetCmds: a head's network and serial configuration, MDIO messages and the configuration-area jobs.
#pragma once

#include "sonarnet/LumCodes.h"
#include "sonarnet/LumSerialConfig.h"

#include "platform/sys/UdpSocket.h"

#include <cstdint>

class CLumDevice;

// Waits of the configuration-area jobs.
struct CLumConfigJobTiming {
    uint32_t readyWaitMs = 1000;
    int readyTries = 29;
    uint32_t dWaitMs = 10000;
    uint32_t eWaitMs = 5000;
    // A block asked for this often without a reply ends the read with its time-out result.
    int readAttempts = 6;
};

class CLumNetCmds {
public:
    // The two words a head derives a serial rate from; unlisted rates give 9600.
    struct BaudWords {
        uint16_t divisor;
        uint16_t word2;
    };
    static BaudWords Baud(uint32_t baud);

    // Network configuration record (0x31).
    static void SetIFGs(CLumDevice& d, uint8_t gap1, uint8_t gap2);
    static void GetIFGs(CLumDevice& d, uint8_t* gap1, uint8_t* gap2);
    static void SetAdvertiseGigaBit(CLumDevice& d, int on);
    // The rate-adaption options of the network configuration, by their index in the device's options.
    enum Option : int {
        kRetriggerVdslRateAdaption = 0,
        kInhibitRecommendedRateAdaption = 1,
        kEnableAllRateAdaption = 2,
        kRateAdaptionMonitoring = 3,
    };
    static void SetOption(CLumDevice& d, int option, int on);
    static void SetRS232BaudRate(CLumDevice& d, uint32_t baud);
    static void SetInterPacketGap(CLumDevice& d, uint16_t gap);
    static uint16_t GetInterPacketGap(CLumDevice& d);
    static void SetRS232Routing(CLumDevice& d, uint32_t port, int routed);
    static void SetDefaults(CLumDevice& d);

    // Serial configuration records; indexes other than 0 and 1 do nothing.
    static void SetSerialBaudRate(CLumDevice& d, int index, uint32_t baud);
    static void SetSerialTimeStamps(CLumDevice& d, int index, int flags);
    static void SendSerialConfig(CLumDevice& d, int index);

    // Heads must never be told to use this address (96.176.88.172) or the broadcast address as
    // their alternative address; both are refused.
    static constexpr uint32_t kRefusedAltAddress = Sys::MakeIPv4(96, 176, 88, 172);
    // Stores the alternative address (packed, first octet in the top byte) unless it is one of
    // the refused ones; the mask is stored in any case.
    static void UseAltAddress(CLumDevice& d, uint32_t address, uint32_t mask);

    // MDIO: a register write with the value word value x 256 + 1, and the line switches.
    static void MDIOAddVDSLReg(CLumDevice& d, uint16_t reg, uint8_t value);

    // The configuration area in flash of a head type; 0 when it has none.
    static uint32_t ConfigArea(int headType);

    // Results of the configuration-area jobs, from the library's table of codes; while they wait
    // for the head they report LumCodes::Firmware::kWaitReady.
    using enum LumCodes::ConfigArea::Code;
    static constexpr int kMaxConfigLength = 0x60000;
    static constexpr int kBlock = 1024;

    using JobTiming = CLumConfigJobTiming;
    static int WriteConfiguration(CLumDevice& d, const void* data, int length, int* written,
                                  const JobTiming& t = JobTiming{});
    static int ReadConfiguration(CLumDevice& d, void* buffer, int length, int* read, const JobTiming& t = JobTiming{});

private:
    static bool WaitReady(CLumDevice& d, const JobTiming& t);
    // What both configuration jobs check before their first block: their arguments (count is
    // then set to 0), the device's link and its configuration area. 0 when the job may go on,
    // with area set; else the job's result.
    static int StartConfigJob(CLumDevice& d, const void* data, int length, int* count, const JobTiming& t,
                              uint32_t& area);
};
