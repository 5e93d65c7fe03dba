// Layouts of the sonar records: field offsets, record sizes and the shortest datagram each parser reads.
#pragma once

#include <cstdint>

namespace LumRec {

// Software modes, chosen by name by the client: "Oru" 1, "Wendro" 2, "Prod" 3, "WendroC" 4,
// "OruC" 5. Device notifications reach the handler in Oru, Prod and OruC; Wendro and WendroC
// gather a ping's lines and hand them over as beam records after its tail; WendroC and OruC
// shorten a range-compressed ping instead of repeating its lines; Prod alone may address the
// boot ids and sends what production needs.
enum Mode : uint16_t { kModeOru = 1, kModeWendro = 2, kModeProd = 3, kModeWendroC = 4, kModeOruC = 5 };
inline bool Notifies(uint16_t m) { return m == kModeOru || m == kModeProd || m == kModeOruC; }
inline bool Gathers(uint16_t m) { return m == kModeWendro || m == kModeWendroC; }
inline bool Shortens(uint16_t m) { return m == kModeWendroC || m == kModeOruC; }

// A device's link as the status packets tell it: VDSL training, profile wanted, up. Only an up
// link takes ping and zoom configurations.
enum LinkState : int { kLinkStarting = 0, kLinkTraining = 2, kLinkProfile = 3, kLinkUp = 4 };

// Datagrams longer than this are not handled.
constexpr int kMaxDatagram = 2048;

// Common header of every sonar record.
constexpr int kType = 0;
constexpr int kLinkVersion = 1;
constexpr int kId = 2;
constexpr int kHeaderSize = 4;

// Outgoing packet header (8 bytes): type, link version, id, 0, flag, 1.
constexpr int kOutFlag = 6;
constexpr int kOutOne = 7;
constexpr int kOutHeaderSize = 8;
constexpr uint8_t kFlagOrdinary = 2;
constexpr uint8_t kFlagMk2 = 30;

// Status packet '@'.
namespace Status {
constexpr uint8_t kType = 0x40;
constexpr int kSize = 112;
constexpr int kFormat = 7;         // u8; bits 2-4 set: not ours to read
constexpr int kConditionByte = 24; // u8, bit 0
constexpr int kHeadType = 25;      // u8
constexpr int kOperational = 68;   // u32, readiness
constexpr int kCondition = 72;     // u16
constexpr int kLinkWord = 94;      // u16
constexpr int kRateA = 96;         // 4 x u8
constexpr int kRateB = 106;        // 4 x u8
} // namespace Status

// Device replies.
namespace Reply {
constexpr int kDSize = 16;           // 'D' flash acknowledgement
constexpr int kEHeaderSize = 16;     // 'E' flash data: header ...
constexpr int kEDataSize = 1024;     // ... and its data
constexpr int kESize = kEHeaderSize + kEDataSize;
constexpr int kMSize = 20;           // 'M' diagnostic information: six u16 at 8..18
constexpr int kMOffsets[6] = {8, 10, 16, 12, 14, 18};
} // namespace Reply

// Records handed on whole; the shortest datagram that holds what the library or its client reads.
constexpr int kLSize = 9;   // 'L' GPI status: byte 8
constexpr int kNSize = 10;  // 'N' GPI timing: u16 at 8
constexpr int kSSize = 16;  // 'S' sonar time: u64 at 8
constexpr int kSerialSize = 10; // 'H', 'Y', 'O': bytes 8 and 9

// Outgoing packets built by the devices.
constexpr uint8_t kStayAlive = 0x20;
constexpr uint8_t kPingConfig = 0x21;
constexpr uint8_t kFlashWrite = 0x22;
constexpr uint8_t kFlashRead = 0x23;
constexpr uint8_t kConfigWrite = 0x24;
constexpr uint8_t kInfoBlock = 0x25;
constexpr uint8_t kReboot = 0x2B;
constexpr uint8_t kTestResult = 0x2C;
constexpr uint8_t kProductionTest = 0x2D;
constexpr uint8_t kPOST = 0x2E;
constexpr uint8_t kAbortTest = 0x2F;
constexpr uint8_t kRetry = 0x30;
constexpr uint8_t kPingResend = 0x3B;
constexpr uint8_t kNetworkConfig = 0x31;
constexpr uint8_t kMDIO = 0x32;
constexpr uint8_t kTxDriveGPI = 0x33;
constexpr uint8_t kGPOWrite = 0x34;
constexpr uint8_t kGPIORead = 0x35;
constexpr uint8_t kDiagRequest = 0x36;
constexpr uint8_t kOfflineConfig = 0x37;
constexpr uint8_t kResetMaxTemps = 0x38;
constexpr uint8_t kGates = 0x3A;
constexpr uint8_t kSerialAck0 = '9';
constexpr uint8_t kSerialAck1 = 0xB7;
constexpr uint8_t kLEDTest = 0xB3;
constexpr uint8_t kSerialConfig = 0xB6;
constexpr uint8_t kFlashLed = 0xC7;
constexpr uint8_t kZoomConfig = 0xC9;

constexpr int kNetworkConfigSize = 22;
constexpr int kOfflineConfigSize = 10; // 9 of them are sent
constexpr int kMDIOMaxEntries = 2046;
constexpr int kGatesSize = 1034;

} // namespace LumRec
