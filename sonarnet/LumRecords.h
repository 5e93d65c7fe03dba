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

// The 68-byte ping configuration (type kPingConfig), little-endian, as it leaves for the head.
namespace PingCfg {
constexpr int kSize = 68;
constexpr int kRxAddress1 = 8;          // u16
constexpr int kTxAddress1 = 10;         // u16
constexpr int kRxAddress2 = 12;         // u16
constexpr int kTxAddress2 = 14;         // u16
constexpr int kRunWord = 16;            // u16
constexpr int kExtMode = 18;            // u16, the extended mode flags
constexpr int kStartRange = 20;         // u16, range lines
constexpr int kEndRange = 22;           // u16, range lines
constexpr int kInterPingPeriod = 24;    // u32
constexpr int kTxWord = 28;             // u16
constexpr int kTxAngle = 30;            // u16
constexpr int kMainGain = 32;           // u16
constexpr int kAbsorbGain = 34;         // u16, 12 bits
constexpr int kSoftGain = 36;           // u32
constexpr int kSpreadGain = 40;         // u16, 10 bits
constexpr int kAutoGain = 42;           // u16
constexpr int kFilterBank = 44;         // u16
constexpr int kShadeBank = 46;          // u16, 3 bits
constexpr int kSpeedOfSound = 48;       // u16, 0.1 m/s
constexpr int kVeloWord = 50;           // u16
constexpr int kRangeCompression = 52;   // u16
constexpr int kRleThreshold = 54;       // u16, 8 bits
constexpr int kChannelSample = 56;      // u16, 8 bits
constexpr int kVeloGain = 58;           // u16
constexpr int kVeloTxLength = 60;       // u8
constexpr int kTxPulseCode = 61;        // u8
constexpr int kPowerManagement = 64;    // u8
constexpr int kSoftwareGainRamp = 65;   // u8
constexpr int kVeloTxPeriod = 66;       // u8
constexpr int kVeloTxMark = 67;         // u8

// Run word.
constexpr uint16_t kRunFlag = 0x8000;
constexpr uint16_t kPingModeBits = 0x0003;
constexpr uint16_t kRunProfiler = 0x0004;    // profilers, set at sending
constexpr uint16_t kRunImageWanted = 0x0008; // profilers, at sending: no line is still awaited
// Extended mode flags.
constexpr uint16_t kExtDataTypeBits = 0x0003;
constexpr uint16_t kExtEightBit = 0x0004;
constexpr uint16_t kExtFocus1 = 0x0008;
constexpr uint16_t kExtFocus2 = 0x0010;
constexpr uint16_t kExtFocusBits = kExtFocus1 | kExtFocus2;
constexpr uint16_t kExtSnippet = 0x0020;
constexpr uint16_t kExtInhibitPhase = 0x0080;
constexpr uint16_t kExtVelData = 0x0100;
constexpr uint16_t kExtOutOfWater = 0x0200;
constexpr uint16_t kExtVelDataOnce = 0x0400;
constexpr uint16_t kExtInhibitChannels = 0x4800; // bits 11 and 14 together
constexpr uint16_t kExtScope = 0x1000;
constexpr uint16_t kExtTDB = 0x2000;
constexpr uint16_t kExtSimCQI = 0x4000;
constexpr uint16_t kExtSimADC = 0x8000;
// What the automatic configuration keeps of the extended flags (it sets 8-bit samples again).
constexpr uint16_t kExtAutoKeep = 0xDFE4;
// Transmitter word.
constexpr uint16_t kTxLengthBits = 0x00FF;
constexpr uint16_t kTxAttenuationBits = 0x0F00;
constexpr uint16_t kTxMultibeamOverride = 0x1000;
// Main gain word.
constexpr uint16_t kGainCodeBits = 0x0FFF;
constexpr uint16_t kGainSwitchTables = 0x1000; // only in a packet that asks for the switch
constexpr int kGainRangeShift = 14;
// Velocimeter word.
constexpr uint16_t kVeloFlag = 0x8000;
constexpr uint16_t kVeloMode = 0x0001;
constexpr uint16_t kVeloNonDefaultBeams = 0x0002; // profilers, set at sending
// Range compression word.
constexpr uint16_t kCompressionCodeBits = 0x000F;
constexpr uint16_t kCompressionFlag = 0x0100;
// Filter bank word: the bank, and the bit the automatic configuration keeps.
constexpr uint16_t kFilterBankBits = 0x0007;
constexpr uint16_t kFilterBankKept = 0x8000;
// Transmit pulse code while transmitting; transmit period and mark with a transmit length.
constexpr uint8_t kPulseTransmitting = 29;
constexpr uint8_t kVeloPeriodDefault = 30;
constexpr uint8_t kVeloMarkDefault = 17;
} // namespace PingCfg

// Table transfers: after the outgoing header, one byte (the table block, or the rescale curve's
// percent), then the data.
namespace Transfer {
constexpr uint8_t kGainTableA = 0xC0;
constexpr uint8_t kGainTableB = 0xC1;
constexpr int kSelector = 8; // u8
constexpr int kData = 9;
constexpr int kRescaleSlopes = kData + 256; // after the 256 curve bytes
} // namespace Transfer

// Network configuration (type kNetworkConfig) after its outgoing header.
namespace NetCfg {
constexpr int kGap1 = 8;            // u8, inter-frame gap 1
constexpr int kGap2 = 9;            // u8, inter-frame gap 2
constexpr int kAdvertiseGigabit = 10; // u8
constexpr int kRateAdaption = 11;   // u8, built at each send from the network options
constexpr int kBaudDivisor = 12;    // u16
constexpr int kBaudWord2 = 14;      // u16
constexpr int kInterPacketGap = 16; // u16
constexpr int kRouting = 18;        // u16: port in bits 0-2, kRoutedToNetwork when routed
constexpr int kTrailer = 20;        // u16, always kTrailerValue
constexpr uint16_t kRoutedToNetwork = 256;
constexpr uint16_t kTrailerValue = 10000;
} // namespace NetCfg

// Serial configuration (type kSerialConfig, one per head serial port) after its outgoing header.
namespace SerialCfg {
constexpr int kPort = 8;         // u8
constexpr int kBaudDivisor = 9;  // u16
constexpr int kBaudWord2 = 11;   // u16
constexpr int kZero = 13;        // u8
constexpr int kTimeStamps = 14;  // u8, time-stamp flags
constexpr int kTrailer = 15;     // u16, always NetCfg::kTrailerValue
} // namespace SerialCfg

constexpr int kNetworkConfigSize = 22;
constexpr int kOfflineConfigSize = 10; // 9 of them are sent
constexpr int kOfflineBits = 8;        // u8: velocimeter configuration, VGA power-up
constexpr int kMDIOMaxEntries = 2046;
constexpr int kGatesSize = 1034;

} // namespace LumRec
