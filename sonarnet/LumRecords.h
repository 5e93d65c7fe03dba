// Layouts of the sonar records: field offsets, record sizes and the shortest datagram each parser reads.
#pragma once

#include "sonarnet/LumaroRecords.h"

#include <cstdint>

namespace LumRec {

// Software modes, chosen by name by the client: "Oru" 1, "Wendro" 2, "Prod" 3, "WendroC" 4,
// "OruC" 5. Device notifications reach the handler in Oru, Prod and OruC; Wendro and WendroC
// gather a ping's lines and hand them over as beam records after its tail; WendroC and OruC
// shorten a range-compressed ping instead of repeating its lines; Prod alone may address the
// boot ids and sends what production needs.
enum Mode : uint16_t { kModeOru = 1, kModeWendro = 2, kModeProd = 3, kModeWendroC = 4, kModeOruC = 5 };
inline bool Notifies(uint16_t m)
{
    return m == kModeOru || m == kModeProd || m == kModeOruC;
}
inline bool Gathers(uint16_t m)
{
    return m == kModeWendro || m == kModeWendroC;
}
inline bool Shortens(uint16_t m)
{
    return m == kModeWendroC || m == kModeOruC;
}

// A device's link as the status packets tell it: VDSL training, profile wanted, up. Only an up
// link takes ping and zoom configurations.
enum LinkState : int { kLinkStarting = 0, kLinkTraining = 2, kLinkProfile = 3, kLinkUp = 4 };

// Where a table on its way to the head stands (beam tables, gain tables and coefficients, the
// rescale record): each goes idle, to be sent, being sent, loaded and waiting for the head's switch.
enum TransferState : int { kTransferIdle = 0, kTransferToSend = 1, kTransferSending = 2, kTransferLoaded = 3 };

// What a hub hands the survey output: nothing, each serial record whole, or the lines its ports
// gather byte by byte. A sonar passes its pings on with any value but kSurveyOff.
enum SurveyUse : uint16_t { kSurveyOff = 0, kSurveyWhole = 1, kSurveyBytes = 2 };

// Families of the head types a status reports: they decide flash areas, command flags and which
// heads take beam-angle tables.
namespace HeadFamily {
inline bool FirstGen(int t)
{
    return t == 0 || t == 1;
}
inline bool Classic(int t)
{
    return (t >= 2 && t <= 7) || t == 128 || t == 129 || t == 208;
}
inline bool Mk2(int t)
{
    return t == 30 || (t >= 32 && t <= 38);
}
inline bool TakesBeamAngles(int t)
{
    return t == 30 || t == 33;
}
// Profilers: heads that run one of two gain tables and switch between them.
inline bool Profiler(int t)
{
    return t == 3 || t == 5 || t == 6 || t == 208;
}
} // namespace HeadFamily

// Datagrams longer than this are not handled.
constexpr int kMaxDatagram = 2048;

// Common header of every sonar record, as the public layout has it: the outgoing packets are
// built on the same fields.
constexpr int kType = CLumNetMsg::kType;
constexpr int kLinkVersion = CLumNetMsg::kLinkVersion;
constexpr int kId = CLumNetMsg::kId;
constexpr int kHeaderSize = CLumNetMsg::kSize;

// Outgoing packet header (8 bytes): type, link version, id, 0, flag, 1.
constexpr int kOutFlag = 6;
constexpr int kOutOne = 7;
constexpr int kOutHeaderSize = 8;
constexpr uint8_t kFlagOrdinary = 2;
constexpr uint8_t kFlagMk2 = 30;

// Outgoing packets built by the devices.
constexpr uint8_t kStayAlive = 0x20;
constexpr uint8_t kPingConfig = 0x21;
constexpr uint8_t kFlashWrite = 0x22;
constexpr uint8_t kFlashRead = 0x23;
constexpr uint8_t kConfigWrite = 0x24;
constexpr uint8_t kInfoBlock = 0x25;
constexpr uint8_t kReboot = 0x2B;
// The reboot command's word: restart, hold off a reboot, or restart into the boot loader.
namespace Reboot {
constexpr uint32_t kRestart = 1;
constexpr uint32_t kInhibit = 2;
constexpr uint32_t kIntoBootloader = 9;
} // namespace Reboot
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
// The GPO write's word: the output's level in bit 0, its drive type (1 to 3; others none) in
// bits 1 and 2, the flag in bit 3.
namespace GPO {
constexpr uint16_t kLevel = 1;
constexpr int kTypeShift = 1;
constexpr uint16_t kTypeMost = 3;
constexpr uint16_t kFlag = 8;
} // namespace GPO
constexpr uint8_t kGPIORead = 0x35;
constexpr uint8_t kDiagRequest = 0x36;
constexpr uint8_t kOfflineConfig = 0x37;
constexpr uint8_t kResetMaxTemps = 0x38;
constexpr uint8_t kGates = 0x3A;
constexpr uint8_t kPhaseFilter = 0x3F;
constexpr uint8_t kSerialAck0 = '9';
constexpr uint8_t kSerialAck1 = 0xB7;
constexpr uint8_t kLEDTest = 0xB3;
constexpr uint8_t kSerialConfig = 0xB6;
constexpr uint8_t kFlashLed = 0xC7;
constexpr uint8_t kZoomConfig = 0xC9;

// The 68-byte ping configuration (type kPingConfig), little-endian, as it leaves for the head.
namespace PingCfg {
constexpr int kSize = 68;
constexpr int kRxAddress1 = 8;        // u16
constexpr int kTxAddress1 = 10;       // u16
constexpr int kRxAddress2 = 12;       // u16
constexpr int kTxAddress2 = 14;       // u16
constexpr int kRunWord = 16;          // u16
constexpr int kExtMode = 18;          // u16, the extended mode flags
constexpr int kStartRange = 20;       // u16, range lines
constexpr int kEndRange = 22;         // u16, range lines
constexpr int kInterPingPeriod = 24;  // u32
constexpr int kTxWord = 28;           // u16
constexpr int kTxAngle = 30;          // u16
constexpr int kMainGain = 32;         // u16
constexpr int kAbsorbGain = 34;       // u16, 12 bits
constexpr int kSoftGain = 36;         // u32
constexpr int kSpreadGain = 40;       // u16, 10 bits
constexpr int kAutoGain = 42;         // u16
constexpr int kFilterBank = 44;       // u16
constexpr int kShadeBank = 46;        // u16, 3 bits
constexpr int kSpeedOfSound = 48;     // u16, 0.1 m/s
constexpr int kVeloWord = 50;         // u16
constexpr int kRangeCompression = 52; // u16
constexpr int kRleThreshold = 54;     // u16, 8 bits
constexpr int kChannelSample = 56;    // u16, 8 bits
constexpr int kVeloGain = 58;         // u16
constexpr int kVeloTxLength = 60;     // u8
constexpr int kTxPulseCode = 61;      // u8
constexpr int kPowerManagement = 64;  // u8
constexpr int kSoftwareGainRamp = 65; // u8
constexpr int kVeloTxPeriod = 66;     // u8
constexpr int kVeloTxMark = 67;       // u8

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
constexpr uint8_t kGainCoefficients = 0xC4;
constexpr int kSelector = 8; // u8
constexpr int kData = 9;
constexpr int kRescaleSlopes = kData + 256; // after the 256 curve bytes
} // namespace Transfer

// Network configuration (type kNetworkConfig) after its outgoing header.
namespace NetCfg {
constexpr int kGap1 = 8;              // u8, inter-frame gap 1
constexpr int kGap2 = 9;              // u8, inter-frame gap 2
constexpr int kAdvertiseGigabit = 10; // u8
constexpr int kRateAdaption = 11;     // u8, built at each send from the network options
constexpr int kBaudDivisor = 12;      // u16
constexpr int kBaudWord2 = 14;        // u16
constexpr int kInterPacketGap = 16;   // u16
constexpr int kRouting = 18;          // u16: port in bits 0-2, kRoutedToNetwork when routed
constexpr int kTrailer = 20;          // u16, always kTrailerValue
// Rate-adaption flags, one per network option.
constexpr uint8_t kRetriggerVDSL = 1;
constexpr uint8_t kInhibitRecommended = 2;
constexpr uint8_t kEnableAll = 4;
constexpr uint8_t kMonitoring = 8;
constexpr uint16_t kRoutedToNetwork = 256;
constexpr uint16_t kTrailerValue = 10000;
} // namespace NetCfg

// Serial configuration (type kSerialConfig, one per head serial port) after its outgoing header.
namespace SerialCfg {
constexpr int kPort = 8;        // u8
constexpr int kBaudDivisor = 9; // u16
constexpr int kBaudWord2 = 11;  // u16
constexpr int kZero = 13;       // u8
constexpr int kTimeStamps = 14; // u8, time-stamp flags
constexpr int kTrailer = 15;    // u16, always NetCfg::kTrailerValue
} // namespace SerialCfg

constexpr int kNetworkConfigSize = 22;
constexpr int kOfflineConfigSize = 10; // 9 of them are sent
constexpr int kOfflineConfigSent = 9;
constexpr int kOfflineBits = 8; // u8: velocimeter configuration, VGA power-up
constexpr uint8_t kOfflineVelocimeter = 1;
constexpr uint8_t kOfflineVgaPowerUp = 2;
constexpr int kMDIOMaxEntries = 2046;
constexpr int kGatesSize = 1034;

// What the network and serial configurations hold until the client changes them.
namespace NetDefaults {
constexpr uint8_t kGap = 15;
constexpr uint16_t kBaudDivisor = 1302; // 9600 baud
constexpr uint16_t kBaudWord2 = 50000;
constexpr uint16_t kInterPacketGap = 0;
} // namespace NetDefaults

// A command with one value after its outgoing header: a u32, or a u16 and a zero u16.
namespace Command {
constexpr int kValue = 8;
constexpr int kPad16 = 10;
constexpr int kSize = 12;
} // namespace Command

// Resend request (type kRetry), sonar, hub and VANT alike.
namespace Retry {
constexpr int kKind = 8;   // u16
constexpr int kIndex = 10; // u16, the first line, block or item
constexpr int kCount = 12; // u16
constexpr int kPad = 14;   // u16, 0
constexpr int kSize = 16;
// Kinds a client may ask for itself: a sonar's up to kClientSonarMost, a hub's kHubSerial
// (a serial send again, by its sequence number).
constexpr uint16_t kClientSonarMost = 2;
constexpr uint16_t kHubSerial = 8;
} // namespace Retry

// Phase filter coefficients (type kPhaseFilter): one byte after the outgoing header.
namespace PhaseFilter {
constexpr int kValue = 8; // u8
constexpr int kSize = 10;
} // namespace PhaseFilter

// Resend request for one digitised ping (type kPingResend).
namespace PingResend {
constexpr int kPing = 8; // u32
constexpr int kSize = 16;
} // namespace PingResend

// Maximum temperatures reset (type kResetMaxTemps).
namespace ResetMaxTemps {
constexpr int kWhich = 8; // u16
constexpr uint16_t kAll = 0xFFFF;
constexpr int kSize = 10;
} // namespace ResetMaxTemps

// Production test (type kProductionTest).
namespace ProductionTest {
constexpr int kFirst = 8;   // u32
constexpr int kSecond = 12; // u32, with kGiven when either word is given
constexpr int kRun = 16;    // u8
constexpr int kSize = 24;
constexpr uint32_t kGiven = 0x80000000u;
} // namespace ProductionTest

// Flash write (type kFlashWrite): one 1024-byte block and its address.
namespace FlashWrite {
constexpr int kAddress = 8; // u32, a multiple of kDataSize
constexpr int kMarker = 12; // u16: 1 on a job's every block, and on the last of single writes
constexpr int kPad = 14;    // u16, 0
constexpr int kData = 16;
constexpr int kDataSize = 1024;
constexpr int kSize = kData + kDataSize;
constexpr uint8_t kErased = 0xFF; // what a block holds past its data
constexpr uint32_t kBlockMask = ~uint32_t(kDataSize - 1);
// Blocks that hold what a head needs to start: a single write never touches them.
constexpr uint32_t kProtected[3] = {0x3E0000, 0x7C0000, 0x7E0000};
} // namespace FlashWrite

// MDIO message (type kMDIO): a byte count that counts itself, then 16-bit entries.
namespace MDIO {
constexpr int kByteCount = 8; // u16
constexpr int kEntries = 10;
constexpr int kCountSize = 2;
constexpr int kSize = kEntries + kMDIOMaxEntries;
// A register write is six words: kWriteOp, kAddressReg, the register, kWriteOp, kDataReg, the
// value word.
constexpr uint16_t kWriteOp = 0x53;
constexpr uint16_t kAddressReg = 0x10;
constexpr uint16_t kDataReg = 0x11;
constexpr int kRegWriteWords = 6;
constexpr uint16_t kToEthernet = 0x55;
constexpr uint16_t kToVDSL = 0x56;
} // namespace MDIO

// Configuration write (type kConfigWrite): the alternative address, or a new device id.
namespace ConfigWrite {
constexpr int kArea = 8;     // u32: kAreaAddress for an address write, 0 for an id
constexpr int kAddress = 16; // u32, packed with the first octet in the top byte
constexpr int kMask = 20;    // u32, its last octet cleared
constexpr int kFlags = 24;   // u32
constexpr int kAddressSize = 152;
constexpr uint32_t kAreaAddress = 2;
constexpr uint32_t kMaskKept = 0xFFFFFF00u;
constexpr int kNewId = 16;   // u32
constexpr int kNotKept = 20; // u32: 1 when the new id is not to be kept
constexpr int kIdSize = 28;
} // namespace ConfigWrite

// LED test (type kLEDTest).
namespace LEDTest {
constexpr int kZero = 8; // u8
constexpr int kOn = 9;   // u8
constexpr int kSize = 10;
} // namespace LEDTest

// Hub port configuration (type CLumHub::kPortConfig), one per hub port.
namespace HubPortConfig {
constexpr int kPort = 8;
constexpr int kBaudIndex = 9;
constexpr int kDataBits = 10; // 1 to 4: 5 to 8 data bits
constexpr int kParity = 11;
constexpr int kStopBits = 12; // 1 one, 2 one and a half, 3 two
constexpr int kMode = 13;
constexpr int kSize = 14;
} // namespace HubPortConfig

// Hub serial send (type CLumHub::kSerialSend): the data follow the header.
namespace HubSerialSend {
constexpr int kPort = 8;      // u8
constexpr int kZero = 9;      // u8
constexpr int kLength = 10;   // u16
constexpr int kSequence = 12; // u16
constexpr int kData = 14;
} // namespace HubSerialSend

// Beam-table block: a block number with the last one marked, then its data.
namespace BeamBlock {
constexpr uint8_t kType = 0x3C;
constexpr int kBlock = 8; // u16
constexpr int kData = 10;
constexpr uint16_t kLast = 0x8000;
constexpr uint8_t kFill = 0xFF; // past the data
} // namespace BeamBlock

// Beam-angle block: the block, the whole table's angle count, then angles in
// 2^-23 radians, 26 bits each.
namespace AngleBlock {
constexpr uint8_t kType = 0xCC;
constexpr int kBlock = 8; // u8
constexpr int kTotal = 9; // u16
constexpr int kAngles = 11;
constexpr int kAngleSize = 4;
constexpr uint8_t kLast = 0x80;
constexpr uint32_t kAngleBits = 0x3FFFFFFu;
constexpr double kAngleScale = 8388608.0;
} // namespace AngleBlock

// Channel inhibit: one u16 per channel (0xFFFF inhibits), the list twice,
// then two kEnd words.
namespace InhibitChannels {
constexpr uint8_t kType = 0x27;
constexpr int kEntries = 8;
constexpr uint16_t kInhibit = 0xFFFF;
constexpr uint16_t kEnd = 0xFFFF;
} // namespace InhibitChannels

// Digitisation gates (type kGates): a start and an end range per beam.
namespace Gates {
constexpr int kPairs = 10;
constexpr int kPairSize = 4;
constexpr int kStart = 0; // u16
constexpr int kEnd = 2;   // u16
} // namespace Gates

// Records the survey output sends. Format 3 is the library's own (little-endian), formats 1 and 2
// are range records (big-endian).
namespace SurveyPing {
constexpr int kKind = 0;   // u16, kKindValue
constexpr int kLength = 2; // u16: the datagram's length less kLengthNotCounted
constexpr int kSonarId = 4;
constexpr int kCount = 6;   // u16, beams
constexpr int kTimeW1 = 8;  // u32
constexpr int kTimeW2 = 12; // u32
constexpr int kName = 16;
constexpr int kNameSize = 32;
constexpr int kFrequency = 48;    // u32, Hz
constexpr int kLinePeriod = 52;   // u32, ns
constexpr int kPingRate = 56;     // u32, mHz
constexpr int kPing = 60;         // u32
constexpr int kStartRange = 64;   // u16, range lines
constexpr int kEndRange = 66;     // u16, range lines
constexpr int kMainGain = 68;     // u16, percent
constexpr int kSpreadGain = 70;   // u16
constexpr int kAbsorbGain = 72;   // u16
constexpr int kTxLength = 74;     // u16, microseconds
constexpr int kSpeedOfSound = 76; // u16, 0.1 m/s
constexpr int kSectorWidth = 78;  // u16, 0.01 degree
constexpr int kSectorCentre = 80; // s16, 0.01 degree
constexpr int kSpacingMode = 82;  // u8
constexpr int kSyncFailed = 83;   // u8
constexpr int kHeaderSize = 112;
constexpr uint16_t kKindValue = 0x0100;
constexpr int kLengthNotCounted = 4;
// Beam entry.
constexpr int kEntrySize = 12;
constexpr int kAngle = 0;     // s16, 0.01 degree
constexpr int kIntensity = 2; // u16
constexpr int kRange = 4;     // u32
constexpr int kQuality = 8;   // u32
} // namespace SurveyPing

// Hub serial data passed on in the library's own format: one entry per byte of the hub's record.
namespace SurveySerial {
constexpr int kKind = 0; // u16, kKindValue
constexpr int kLength = 2;
constexpr int kHubId = 4;
constexpr int kCount = 6;
constexpr int kHeaderSize = 16;
constexpr uint16_t kKindValue = 0x0101;
constexpr int kEntrySize = 12;
constexpr int kPort = 0;       // u8
constexpr int kByte = 1;       // u8
constexpr int kSyncFailed = 2; // u16
constexpr int kTimeW1 = 4;     // u32
constexpr int kTimeW2 = 8;     // u32
} // namespace SurveySerial

// A hub serial line passed on in the library's own format.
namespace SurveyLine {
constexpr int kKind = 0; // u16, kKindValue
constexpr int kLength = 2;
constexpr int kHubId = 4;
constexpr int kPort = 6;       // u8
constexpr int kSyncFailed = 7; // u8
constexpr int kTimeW1 = 8;     // u32
constexpr int kTimeW2 = 12;    // u32
constexpr int kData = 16;
constexpr uint16_t kKindValue = 0x0102;
} // namespace SurveyLine

// Range record of formats 1 (type 23: ranges) and 2 (type 24: ranges and intensities),
// big-endian, closed by a checksum of every byte from kChecksumFrom.
namespace SurveyRange {
constexpr int kMarkA = 4; // u8, kMark
constexpr int kMarkB = 5; // u8, kMark
constexpr int kType = 8;  // u8
constexpr int kTimeW1 = 12;
constexpr int kTimeW2 = 16; // u32, W2 / 1000
constexpr int kPing = 20;
constexpr int kSonarAddress = 24; // 4 octets, the last first
constexpr int kFrequency = 30;    // u16, kHz
constexpr int kSpeedOfSound = 32; // u16, m/s
constexpr int kSampleRate = 34;
constexpr int kEndRangeA = 38; // u16, m
constexpr int kGain = 42;
constexpr int kTxLength = 44;
constexpr int kSpreadGain = 46; // u8
constexpr int kAbsorbGain = 47; // u8
constexpr int kAperture = 50;
constexpr int kBeamCount = 52;
constexpr int kTxAngle = 54;
constexpr int kStartRange = 56; // u16, m
constexpr int kEndRange = 58;   // u16, m
constexpr int kBeamCountB = 70;
constexpr int kRanges = 72; // u16 per beam, then quality nibbles, then intensities
constexpr int kChecksumFrom = 4;
constexpr int kChecksumSize = 2;
constexpr uint8_t kMark = 0xFF;
constexpr uint8_t kTypeRanges = 23;
constexpr uint8_t kTypeRangesIntensities = 24;
// Words whose values never change, and what they hold.
struct Fixed {
    int at;
    uint16_t value;
    bool byte;
};
constexpr Fixed kFixed[] = {{28, 8125, false}, {36, 10, false}, {40, 1, false},
                            {48, 64, true},    {49, 10, true},  {62, 120, false}};
// Quality nibbles of a beam with a range: the even beam in the low half.
constexpr uint8_t kQualityEven = 0x07;
constexpr uint8_t kQualityOdd = 0x70;
} // namespace SurveyRange

} // namespace LumRec
