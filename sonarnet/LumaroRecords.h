// Layouts of the records a head or hub sends and of the records the handler receives, read and written through the byte helpers.
#pragma once

// Each record is a small struct of its fields by name, with the offsets kept beside them and a
// Read (and, for what the library builds, a Write) that goes through explicit little-endian
// helpers: a client never casts a packed struct onto a buffer, and the library's own readers use
// these same definitions. Everything here is inline: including this header adds no symbol to the
// library's interface.

#include "sonarnet/LumBytes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

// Record kinds by their first byte: sonar records (port 52900) and hub records (port 52902).
enum class LumRecordType : uint8_t {
    Status = '@',
    PingHead = 'A',
    PingLine = 'B',
    PingTail = 'C',
    FlashAck = 'D',
    FlashData = 'E',
    Ignored = 'F',
    HeadMsgG = 'G',
    SerialData0 = 'H',
    HeadMsgI = 'I',
    HeadMsgJ = 'J',
    HeadMsgK = 'K',
    GpiStatus = 'L',
    DiagnosticInfo = 'M',
    GpiTiming = 'N',
    SerialAck = 'O',
    ImageP = 'P',
    ImageR = 'R',
    SonarTime = 'S',
    BeamTableAck = 'T',
    GainAckW = 'W',
    GainAckX = 'X',
    SerialData1 = 'Y',
    GainCoefficients = '[',
    BeamRecord = 0x60,
    PingTailEx = 0x61,
    ZoomPingHead = 0xD5,
    ZoomPingLine = 0xD6,
    ZoomPingTail = 0xD7,
    RescaleAck = 0xD9,
    AngleBlockAck = 0xDA,
    HubStatus = 0xA0,
    HubSerialData = 0xA1,
    HubSerialAck = 0xA2,
    HubSerialStatus = 0xA3,
};

// Common header: the first four bytes of every sonar and hub record.
struct CLumNetMsg {
    static constexpr int kType = 0;
    static constexpr int kLinkVersion = 1;
    static constexpr int kId = 2;
    static constexpr int kSize = 4;

    uint8_t type = 0;
    uint8_t linkVersion = 0;
    uint16_t id = 0;

    static uint16_t Id(const uint8_t* p) { return LumBytes::U16(p, kId); }
    static CLumNetMsg Read(const uint8_t* p) { return {p[kType], p[kLinkVersion], Id(p)}; }
    void Write(uint8_t* p) const
    {
        p[kType] = type;
        p[kLinkVersion] = linkVersion;
        LumBytes::Put16(p, kId, id);
    }
};

// Status packet '@', 112 bytes: what the library reads and what clients show.
struct CLumStatusPacket {
    static constexpr int kSize = 112;
    static constexpr int kFormat = 7;
    static constexpr int kFirmware = 8;
    static constexpr int kFixedIp = 12;
    static constexpr int kIpAddress = 16;
    static constexpr int kHostAddress = 20;
    static constexpr int kConditionByte = 24;
    static constexpr int kHeadType = 25;
    static constexpr int kSupply = 26;
    static constexpr int kInternalTemp = 32;
    static constexpr int kTemps = 36; // 4 x u16
    static constexpr int kPsuTemp4 = 44;
    static constexpr int kPsuTemp0 = 46;
    static constexpr int kSubnetMask = 58;
    static constexpr int kTxTemps = 62; // 3 x u16
    static constexpr int kOperational = 68;
    static constexpr int kCondition = 72;
    static constexpr int kInternalLimit = 74;
    static constexpr int kTempLimits = 76;   // 6 x u16
    static constexpr int kTxTempLimits = 88; // 3 x u16
    static constexpr int kLinkWord = 94;
    static constexpr int kRateA = 96;  // 4 x u8
    static constexpr int kMac = 100;   // 3 x u16
    static constexpr int kRateB = 106; // 4 x u8

    // Status formats whose bits 2 to 4 are set are not the library's to read.
    static constexpr uint8_t kForeignFormats = 0x1C;
    // Clients read formats 0 and 2 as the beamformer's status (its temperatures in the 10-bit and
    // 12-bit encodings) and every other as the acquisition board's; format 4 also carries that
    // board's boot state.
    static constexpr uint8_t kFormatBeamformer = 0;
    static constexpr uint8_t kFormatBeamformer2 = 2;
    static constexpr uint8_t kFormatWithBootState = 4;
    // Link word: bit 0 VDSL; bits 1 to 3 the VDSL state; bits 8 and 9 the Ethernet speed.
    static constexpr uint16_t kLinkVdsl = 1;
    static constexpr uint16_t kLinkUp = 2;
    static constexpr uint16_t kLinkProfile = 4;
    static constexpr uint16_t kLinkTraining = 8;
    static constexpr uint16_t kLinkStateBits = 0xF;
    static constexpr int kEthernetSpeedShift = 8;
    // Operational word of a head that is ready, compared under the format's mask.
    static constexpr uint32_t kReady = 0x105;
    // Condition byte: bit 0 tells that the head stamps its serial bytes with its clock.
    static constexpr uint8_t kConditionStampsSerial = 0x1;
    // Condition word: either of bits 1 and 2 tells a head out of the water.
    static constexpr uint16_t kConditionOutOfWater = 0x6;

    CLumNetMsg header;
    uint8_t format = 0;
    uint16_t firmware = 0;
    uint8_t fixedIp[4] = {};
    uint32_t ipAddress = 0, hostAddress = 0;
    uint8_t conditionByte = 0;
    uint8_t headType = 0;
    uint16_t supply = 0;
    uint16_t internalTemp = 0;
    uint16_t temps[4] = {};
    uint16_t psuTemp4 = 0, psuTemp0 = 0;
    uint32_t subnetMask = 0;
    uint16_t txTemps[3] = {};
    uint32_t operational = 0;
    uint16_t condition = 0;
    uint16_t internalLimit = 0;
    uint16_t tempLimits[6] = {};
    uint16_t txTempLimits[3] = {};
    uint16_t linkWord = 0;
    uint8_t rateA[4] = {};
    uint16_t mac[3] = {};
    uint8_t rateB[4] = {};

    // The readiness mask: eight bits for status format 2, nine otherwise.
    uint32_t ReadyMask() const { return format == 2 ? 0xFFu : 0x1FFu; }
    bool Ready() const { return (operational & ReadyMask()) == (kReady & ReadyMask()); }
    // VDSL rates of both directions in Mbit/s.
    double RateA() const { return (rateA[2] * rateA[3] + rateA[0] * rateA[1]) * 67500.0 / 1000000.0; }
    double RateB() const { return (rateB[2] * rateB[3] + rateB[0] * rateB[1]) * 67500.0 / 1000000.0; }

    // p holds kSize bytes.
    static CLumStatusPacket Read(const uint8_t* p)
    {
        using namespace LumBytes;
        CLumStatusPacket s;
        s.header = CLumNetMsg::Read(p);
        s.format = p[kFormat];
        s.firmware = U16(p, kFirmware);
        std::memcpy(s.fixedIp, p + kFixedIp, 4);
        s.ipAddress = U32(p, kIpAddress);
        s.hostAddress = U32(p, kHostAddress);
        s.conditionByte = p[kConditionByte];
        s.headType = p[kHeadType];
        s.supply = U16(p, kSupply);
        s.internalTemp = U16(p, kInternalTemp);
        for (int i = 0; i < 4; ++i)
            s.temps[i] = U16(p, kTemps + 2 * i);
        s.psuTemp4 = U16(p, kPsuTemp4);
        s.psuTemp0 = U16(p, kPsuTemp0);
        s.subnetMask = U32(p, kSubnetMask);
        for (int i = 0; i < 3; ++i) {
            s.txTemps[i] = U16(p, kTxTemps + 2 * i);
            s.txTempLimits[i] = U16(p, kTxTempLimits + 2 * i);
            s.mac[i] = U16(p, kMac + 2 * i);
        }
        s.operational = U32(p, kOperational);
        s.condition = U16(p, kCondition);
        s.internalLimit = U16(p, kInternalLimit);
        for (int i = 0; i < 6; ++i)
            s.tempLimits[i] = U16(p, kTempLimits + 2 * i);
        s.linkWord = U16(p, kLinkWord);
        std::memcpy(s.rateA, p + kRateA, 4);
        std::memcpy(s.rateB, p + kRateB, 4);
        return s;
    }
};

// Ping head 'A', 48 bytes. The library reads the ping id, the toggles, the data flags, the time, the
// lines, the beams and the run-length and compression bytes; the other fields are the head's ping
// parameters, which the library hands on unread and the sequencer reads.
struct CLumPingHead {
    static constexpr int kSize = 48;
    static constexpr int kWord8 = 8;
    static constexpr int kDataFlags = 10;
    static constexpr int kTime = 12;
    static constexpr int kFirstLine = 20;
    static constexpr int kEndLine = 22;
    static constexpr int kParameters = 24;
    static constexpr int kBeams = 28;
    static constexpr int kElements = 30;
    static constexpr int kSoundSpeed = 34;     // 0.1 m/s, bit 15 not part of it
    static constexpr int kPingSoundSpeed = 42; // 0.1 m/s in bits 0 to 14, bit 15 a flag
    static constexpr int kRle = 44;
    static constexpr int kCompression = 45;

    static constexpr uint16_t kPingIdBits = 0xFF;
    // Bit 14 of the word at 8 (bit 6 of byte 9) is configuration toggle A; the sequencer reads the same
    // bit as the head's operating mode.
    static constexpr uint16_t kToggleA = 0x4000;
    static constexpr uint16_t kToggleB = 0x2000;
    static constexpr uint16_t kEightBit = 4;     // data flags: 8-bit samples
    static constexpr uint16_t kDataTypeBits = 3; // data flags: the data type a ping asks for
    static constexpr uint16_t kSoundSpeedBits = 0x7FFF;
    static constexpr uint16_t kSoundSpeedFlag = 0x8000;
    // The compression byte: the library merges lines by its code in bits 0 to 2 (1 to 4: 2 to 16
    // range lines, anything else none); the sequencer reads bits 0 to 3 as the power of two.
    static constexpr uint8_t kCompressionBits = 7;
    static constexpr uint8_t kCompressionExponentBits = 0x0F;

    // What a head can really send. A head whose sizes lie outside is refused whole (Fits); a value
    // that only describes the ping is held to it as the head is read.
    // Range lines: the largest end range a head is given.
    static constexpr int kMostLine = 24000;
    // Samples per line: as many as a line datagram of 2048 bytes holds after its 16-byte header.
    static constexpr int kMostBeams8 = 2048 - 16;
    static constexpr int kMostBeams16 = kMostBeams8 / 2;
    // Elements of an element-data ping: no head's array has more.
    static constexpr uint16_t kMostElements = 512;
    // 16 range lines merged into one; a compression byte that names more is read as none.
    static constexpr uint8_t kMostCompressionExponent = 4;
    // Sound in water, 0.1 m/s; a speed outside is read as none reported (0), the flag kept.
    static constexpr uint16_t kLeastSoundSpeed = 13000;
    static constexpr uint16_t kMostSoundSpeed = 18000;

    CLumNetMsg header;
    uint8_t pingId = 0;
    bool toggleA = false, toggleB = false;
    uint16_t dataFlags = 0;
    uint64_t time = 0; // microseconds of the head's clock
    uint16_t firstLine = 0, endLine = 0;
    uint32_t parameters = 0;
    uint16_t beams = 0;
    uint16_t elements = 0;
    uint16_t soundSpeed = 0;     // 0.1 m/s
    uint16_t pingSoundSpeed = 0; // the word as sent: 0.1 m/s and the flag
    uint8_t rle = 0;
    uint8_t compression = 0;         // the library's code, 1 to 4; anything else none
    uint8_t compressionExponent = 0; // the sequencer's reading of the same byte

    bool EightBit() const { return (dataFlags & kEightBit) != 0; }
    int16_t DataType() const { return int16_t(dataFlags & kDataTypeBits); }
    // A profiler's head carries its completion bits in the same two bits: 0 while the profile that
    // goes with it is still to come.
    int CompletionBits() const { return dataFlags & kDataTypeBits; }
    bool OperatingMode() const { return toggleA; }
    int MostBeams() const { return EightBit() ? kMostBeams8 : kMostBeams16; }
    // Whether the sizes are a head's: beams, lines and elements within what a head sends.
    bool Fits() const
    {
        return beams > 0 && beams <= MostBeams() && firstLine <= endLine && endLine <= kMostLine &&
               elements <= kMostElements;
    }
    // A sound speed word (0.1 m/s in its low 15 bits) with a speed no water has read as 0, its flag kept.
    static uint16_t HeldSoundSpeed(uint16_t word)
    {
        const uint16_t speed = word & kSoundSpeedBits;
        return speed >= kLeastSoundSpeed && speed <= kMostSoundSpeed ? word : uint16_t(word & kSoundSpeedFlag);
    }

    // p holds kSize bytes.
    static CLumPingHead Read(const uint8_t* p) { return ReadShifted(p, 0); }

    // The fields from 24 on of an acoustic-zoom head stand shift bytes later.
    static CLumPingHead ReadShifted(const uint8_t* p, int shift)
    {
        using namespace LumBytes;
        CLumPingHead h;
        h.header = CLumNetMsg::Read(p);
        const uint16_t w8 = U16(p, kWord8);
        h.pingId = uint8_t(w8 & kPingIdBits);
        h.toggleA = (w8 & kToggleA) != 0;
        h.toggleB = (w8 & kToggleB) != 0;
        h.dataFlags = U16(p, kDataFlags);
        h.time = U64(p, kTime);
        h.firstLine = U16(p, kFirstLine);
        h.endLine = U16(p, kEndLine);
        h.parameters = U32(p, kParameters + shift);
        h.beams = U16(p, kBeams + shift);
        h.elements = U16(p, kElements + shift);
        h.soundSpeed = HeldSoundSpeed(uint16_t(U16(p, kSoundSpeed + shift) & kSoundSpeedBits));
        h.pingSoundSpeed = HeldSoundSpeed(U16(p, kPingSoundSpeed + shift));
        h.rle = p[kRle + shift];
        // Both readings of the compression byte agree: more than a head merges is none for either.
        const uint8_t exponent = uint8_t(p[kCompression + shift] & kCompressionExponentBits);
        const bool held = exponent <= kMostCompressionExponent;
        h.compression = held ? uint8_t(exponent & kCompressionBits) : 0;
        h.compressionExponent = held ? exponent : 0;
        return h;
    }
};

// Acoustic-zoom ping head 0xD5, 56 bytes: the ping head with the zoom window's first and last beam
// inserted at 24, so that every ping-head field from 24 on stands four bytes later (beams at 32,
// run-length flag at 48, compression at 49), followed by the window's start and end angle and its
// scale. Byte 9 carries the zoom index in its low six bits beside toggle A; its bit 5 is also toggle B,
// which the library reads from every head, so a head keeps its zoom indices below 32 while it uses
// toggle B, and the writer puts both down. The library refuses a shorter head: the sequencer reads it
// through the scale.
struct CLumZoomPingHead {
    static constexpr int kShift = 4;
    static constexpr int kFirstBeam = 24;
    static constexpr int kLastBeam = 26;
    static constexpr int kZoomIndexByte = 9;
    static constexpr int kStartAngle = 50; // s16, 1/64 degree
    static constexpr int kEndAngle = 52;   // s16, 1/64 degree
    static constexpr int kScale = 54;      // u16, 1/1638
    static constexpr int kSize = 56;
    static constexpr uint8_t kZoomIndexBits = 0x3F;
    static constexpr double kAngleUnit = 64.0;
    static constexpr double kScaleUnit = 1638.0;

    CLumPingHead ping; // the ping-head fields, wherever they stand in the zoom head
    uint8_t zoomIndex = 0;
    uint16_t firstBeam = 0, lastBeam = 0;
    int16_t startAngle = 0, endAngle = 0; // 1/64 degree
    uint16_t scale = 0;                   // 1/1638

    // The ping's sizes and a window of beams within those a line holds, first to last.
    bool Fits() const { return ping.Fits() && firstBeam <= lastBeam && lastBeam < CLumPingHead::kMostBeams8; }
    double StartAngleDeg() const { return startAngle / kAngleUnit; }
    double EndAngleDeg() const { return endAngle / kAngleUnit; }
    double Scale() const { return scale / kScaleUnit; }

    // p holds kSize bytes.
    static CLumZoomPingHead Read(const uint8_t* p)
    {
        using namespace LumBytes;
        CLumZoomPingHead z;
        z.ping = CLumPingHead::ReadShifted(p, kShift);
        z.zoomIndex = uint8_t(p[kZoomIndexByte] & kZoomIndexBits);
        z.firstBeam = U16(p, kFirstBeam);
        z.lastBeam = U16(p, kLastBeam);
        z.startAngle = int16_t(U16(p, kStartAngle));
        z.endAngle = int16_t(U16(p, kEndAngle));
        z.scale = U16(p, kScale);
        return z;
    }
    // The 48-byte ping-head form of a zoom head: bytes 24 to 27 dropped.
    static void ToPingHead(const uint8_t* zoom, uint8_t* head)
    {
        std::memcpy(head, zoom, kFirstBeam);
        std::memcpy(head + kFirstBeam, zoom + kFirstBeam + kShift, size_t(CLumPingHead::kSize - kFirstBeam));
    }
    // The whole head, zeros in what no field names; p holds kSize bytes.
    void Write(uint8_t* p) const
    {
        using namespace LumBytes;
        using H = CLumPingHead;
        std::memset(p, 0, kSize);
        ping.header.Write(p);
        Put16(p, H::kWord8,
              uint16_t(ping.pingId | (uint16_t(zoomIndex & kZoomIndexBits) << 8) | (ping.toggleA ? H::kToggleA : 0) |
                       (ping.toggleB ? H::kToggleB : 0)));
        Put16(p, H::kDataFlags, ping.dataFlags);
        Put64(p, H::kTime, ping.time);
        Put16(p, H::kFirstLine, ping.firstLine);
        Put16(p, H::kEndLine, ping.endLine);
        Put16(p, kFirstBeam, firstBeam);
        Put16(p, kLastBeam, lastBeam);
        Put32(p, H::kParameters + kShift, ping.parameters);
        Put16(p, H::kBeams + kShift, ping.beams);
        Put16(p, H::kElements + kShift, ping.elements);
        Put16(p, H::kSoundSpeed + kShift, ping.soundSpeed);
        Put16(p, H::kPingSoundSpeed + kShift, ping.pingSoundSpeed);
        p[H::kRle + kShift] = ping.rle;
        p[H::kCompression + kShift] = ping.compressionExponent;
        Put16(p, kStartAngle, uint16_t(startAngle));
        Put16(p, kEndAngle, uint16_t(endAngle));
        Put16(p, kScale, scale);
    }
};

// Ping line 'B' (acoustic-zoom 0xD6): a 16-byte header, then one sample per beam, 8-bit or 16-bit
// big-endian, run-length coded when the head says so. The words at 12 and 14 are the line's own
// header, which the sequencer keeps beside the image: the sample order in bits 0 and 1 of the word at
// 14 and, from its bit 7 on, the length of the data in 4-byte units.
struct CLumPingLine {
    static constexpr int kHeaderSize = 16;
    static constexpr int kPingId = 9;
    static constexpr int kLineWord = 10;
    static constexpr int kWord12 = 12;
    static constexpr int kWord14 = 14;
    static constexpr uint16_t kLineBits = 0x7FFF;
    static constexpr uint16_t kResend = 0x8000;
    static constexpr uint16_t kSampleOrderBits = 0x3;
    static constexpr int kDataLengthShift = 7;
    static constexpr int kDataLengthUnit = 4;

    CLumNetMsg header;
    uint8_t pingId = 0;
    uint16_t line = 0;
    bool resend = false;
    uint16_t word12 = 0, word14 = 0;

    int SampleOrder() const { return word14 & kSampleOrderBits; }
    // Bytes of data the line says it carries (the datagram may hold fewer).
    int DataLength() const { return (word14 >> kDataLengthShift) * kDataLengthUnit; }
    // Both header words as one, the word at 12 low.
    uint32_t HeaderWords() const { return uint32_t(word12) | (uint32_t(word14) << 16); }

    // p holds kHeaderSize bytes.
    static CLumPingLine Read(const uint8_t* p)
    {
        using namespace LumBytes;
        const uint16_t w = U16(p, kLineWord);
        return {CLumNetMsg::Read(p), p[kPingId],      uint16_t(w & kLineBits),
                (w & kResend) != 0,  U16(p, kWord12), U16(p, kWord14)};
    }
    // The line number handed to the client, one per merged range line.
    static void WriteLine(uint8_t* p, uint16_t line) { LumBytes::Put16(p, kLineWord, line); }
    static const uint8_t* Samples(const uint8_t* p) { return p + kHeaderSize; }
    static uint8_t* Samples(uint8_t* p) { return p + kHeaderSize; }
};

// Decoded line handed for a run-length coded one: the line's header, its word at 14 holding the
// beam count shifted left by 5 over the line's bits 0 to 6, then the 8-bit samples.
struct CLumPingLineInt {
    static constexpr int kBeamShift = 5;
    static constexpr uint16_t kKeptBits = 0x7F;

    static void WriteBeams(uint8_t* out, const uint8_t* line, int beams)
    {
        using namespace LumBytes;
        Put16(out, CLumPingLine::kWord14,
              uint16_t((beams << kBeamShift) | (U16(line, CLumPingLine::kWord14) & kKeptBits)));
    }
};

// Ping tail 'C' (acoustic-zoom 0xD7), 12 bytes. The library reads only the ping id and the last
// flag; the word at 4, the bytes at 6 and 7 and the word at 10 are carried unread into the
// extended tail, at the same offsets.
struct CLumPingTail {
    static constexpr int kSize = 12;
    static constexpr int kCarriedWord4 = 4;
    static constexpr int kCarriedByte6 = 6;
    static constexpr int kCarriedByte7 = 7;
    static constexpr int kPingId = 8;
    static constexpr int kLast = 9; // s8: negative on the last tail of the ping
    static constexpr int kCarriedWord10 = 10;

    CLumNetMsg header;
    uint16_t carriedWord4 = 0;
    uint8_t carriedByte6 = 0, carriedByte7 = 0;
    uint8_t pingId = 0;
    bool last = false;
    uint16_t carriedWord10 = 0;

    static CLumPingTail Read(const uint8_t* p)
    {
        using namespace LumBytes;
        CLumPingTail t;
        t.header = CLumNetMsg::Read(p);
        t.carriedWord4 = U16(p, kCarriedWord4);
        t.carriedByte6 = p[kCarriedByte6];
        t.carriedByte7 = p[kCarriedByte7];
        t.pingId = p[kPingId];
        t.last = int8_t(p[kLast]) < 0;
        t.carriedWord10 = U16(p, kCarriedWord10);
        return t;
    }
};

// Extended ping tail, 36 bytes, built by the library from the tail and its counts.
struct CLumPingTailEx {
    static constexpr int kSize = 36;
    static constexpr int kCarriedWord4 = CLumPingTail::kCarriedWord4;
    static constexpr int kCarriedByte6 = CLumPingTail::kCarriedByte6;
    static constexpr int kCarriedByte7 = CLumPingTail::kCarriedByte7;
    static constexpr int kPingId = CLumPingTail::kPingId;
    static constexpr int kCarriedWord10 = CLumPingTail::kCarriedWord10;
    static constexpr int kGapResends = 12;
    static constexpr int kTailLineResends = 14;
    static constexpr int kTailResends = 16;
    static constexpr int kInterPacketGap = 18;
    static constexpr int kRxCount = 20;
    static constexpr int kRxErrors = 24;
    static constexpr int kLost = 28;
    static constexpr int kThirdCount = 32;

    CLumPingTail tail;
    uint16_t gapResends = 0, tailLineResends = 0, tailResends = 0, interPacketGap = 0;
    uint32_t rxCount = 0, rxErrors = 0, lost = 0, thirdCount = 0;

    // p holds kSize bytes.
    void Write(uint8_t* p) const
    {
        using namespace LumBytes;
        std::memset(p, 0, kSize);
        CLumNetMsg{uint8_t(LumRecordType::PingTailEx), tail.header.linkVersion, tail.header.id}.Write(p);
        Put16(p, kCarriedWord4, tail.carriedWord4);
        p[kCarriedByte6] = tail.carriedByte6;
        p[kCarriedByte7] = tail.carriedByte7;
        p[kPingId] = tail.pingId;
        Put16(p, kCarriedWord10, tail.carriedWord10);
        Put16(p, kGapResends, gapResends);
        Put16(p, kTailLineResends, tailLineResends);
        Put16(p, kTailResends, tailResends);
        Put16(p, kInterPacketGap, interPacketGap);
        Put32(p, kRxCount, rxCount);
        Put32(p, kRxErrors, rxErrors);
        Put32(p, kLost, lost);
        Put32(p, kThirdCount, thirdCount);
    }
    static CLumPingTailEx Read(const uint8_t* p)
    {
        using namespace LumBytes;
        CLumPingTailEx e;
        e.tail = CLumPingTail::Read(p);
        e.tail.last = false;
        e.gapResends = U16(p, kGapResends);
        e.tailLineResends = U16(p, kTailLineResends);
        e.tailResends = U16(p, kTailResends);
        e.interPacketGap = U16(p, kInterPacketGap);
        e.rxCount = U32(p, kRxCount);
        e.rxErrors = U32(p, kRxErrors);
        e.lost = U32(p, kLost);
        e.thirdCount = U32(p, kThirdCount);
        return e;
    }
};

// Beam record of the gathering modes: the samples of one beam, by address, valid during the call.
struct CLumBeamRecord {
    static constexpr int kVersion = 1; // u8, 1
    static constexpr int kOne = 7;     // u8, 1
    static constexpr int kBeam = 8;
    static constexpr int kCount = 10;
    static constexpr int kSamples = 12; // a pointer
    static constexpr int kSize = kSamples + int(sizeof(void*));

    uint16_t beam = 0;
    uint16_t count = 0;
    const uint8_t* samples = nullptr;

    void Write(uint8_t* p) const
    {
        std::memset(p, 0, kSize);
        p[CLumNetMsg::kType] = uint8_t(LumRecordType::BeamRecord);
        p[kVersion] = 1;
        p[kOne] = 1;
        LumBytes::Put16(p, kBeam, beam);
        LumBytes::Put16(p, kCount, count);
        std::memcpy(p + kSamples, &samples, sizeof samples);
    }
    static CLumBeamRecord Read(const uint8_t* p)
    {
        CLumBeamRecord r;
        r.beam = LumBytes::U16(p, kBeam);
        r.count = LumBytes::U16(p, kCount);
        std::memcpy(&r.samples, p + kSamples, sizeof r.samples);
        return r;
    }
};

// The two halves of a digitised ping: 'P' (ranges and qualities) and 'R' (intensities).
struct CLumImageRecord {
    static constexpr int kPing = 12;
    static constexpr int kBuffering = 16; // u8, bits 0 and 1: buffered ping
    static constexpr int kPFlags = 40;    // u32 in 'P'
    static constexpr int kRFlags = 18;    // u16 in 'R'
    static constexpr int kPHeader = 44;
    static constexpr int kRHeader = 20;
    static constexpr int kPEntry = 4; // 24-bit range, quality
    static constexpr int kREntry = 2; // 16-bit intensity
    static constexpr uint8_t kBufferedBits = 3;
    static constexpr uint32_t kResend = 1;
    static constexpr uint32_t kToggleA = 2;
    static constexpr uint32_t kToggleB = 4;

    bool isP = false;
    uint32_t ping = 0;
    bool buffered = false;
    uint32_t flags = 0;
    int beams = 0; // 0 or less: too short for its header

    static int HeaderSize(bool isP) { return isP ? kPHeader : kRHeader; }
    // p holds len bytes, at least the header.
    static CLumImageRecord Read(const uint8_t* p, int len)
    {
        using namespace LumBytes;
        CLumImageRecord r;
        r.isP = p[CLumNetMsg::kType] == uint8_t(LumRecordType::ImageP);
        r.beams = r.isP ? (len - kPHeader) / kPEntry : (len - kRHeader) / kREntry;
        if (len < HeaderSize(r.isP)) {
            r.beams = 0;
            return r;
        }
        r.ping = U32(p, kPing);
        r.buffered = (p[kBuffering] & kBufferedBits) != 0;
        r.flags = r.isP ? U32(p, kPFlags) : U16(p, kRFlags);
        return r;
    }
};

// Digitised ping handed with LUM_DMG_DATA (the sequencer's profile): the 'P' header, then eight
// bytes per beam.
struct CLumDMGData {
    static constexpr int kHeaderSize = 44;
    static constexpr int kPing = 12;
    static constexpr int kBuffering = 16; // u8: bits 2 and 3 the profile's kind
    static constexpr int kDataWord = 18;
    static constexpr int kTime = 20;
    static constexpr int kStartRange = 28;   // first range line
    static constexpr int kEndRange = 30;     // last range line
    static constexpr int kSoundSpeed = 32;   // 0.1 m/s
    static constexpr int kSpeedOfSound = 36; // 0.1 m/s in bits 0 to 14, bit 15 a flag
    static constexpr int kCompression = 39;
    static constexpr int kFlags = 40;
    static constexpr int kEntrySize = 8;
    // Entry of one beam.
    static constexpr int kRange = 0;     // u32, 24 significant bits, eighths of a sample
    static constexpr int kIntensity = 4; // u16
    static constexpr int kQuality = 6;   // u8
    static constexpr int kMarker = 7;    // u8: 0 none, 1 first beam of the rolled sector, 2 last

    static constexpr uint32_t kRangeBits = 0xFFFFFF;
    static constexpr double kRangeUnit = 0.125; // samples
    static constexpr uint16_t kSpeedBits = 0x7FFF;
    static constexpr uint8_t kKindBits = 0x0C;
    static constexpr int kKindShift = 2;
    static constexpr uint32_t kFlagOperatingMode = 2;
    static constexpr uint32_t kFlagRolled = 8;
    static constexpr uint32_t kFlagNotMarked = 16;
    // The sequencer's reading of the same two bits, the roll-correction state the sonar task shows:
    // bit 3 says the state is reported, bit 4 that the roll was corrected.
    static constexpr uint32_t kFlagRollStatePresent = kFlagRolled;
    static constexpr uint32_t kFlagRollCorrected = kFlagNotMarked;
    static constexpr uint8_t kMarkFirst = 1;
    static constexpr uint8_t kMarkLast = 2;

    // The header by name.
    struct Header {
        uint16_t sonarId = 0;
        uint32_t ping = 0;
        uint8_t kind = 0; // bits 2 and 3 of the buffering byte
        uint16_t dataWord = 0;
        uint64_t time = 0;
        uint16_t firstLine = 0, lastLine = 0;
        uint16_t soundSpeed = 0;   // 0.1 m/s
        uint16_t speedOfSound = 0; // the word as sent: 0.1 m/s and the flag
        uint8_t compression = 0;
        uint32_t flags = 0;

        bool OperatingMode() const { return (flags & kFlagOperatingMode) != 0; }
        int16_t DataType() const { return int16_t(dataWord & CLumPingHead::kDataTypeBits); }
    };
    // One beam's entry by name.
    struct BeamEntry {
        uint32_t range = 0; // eighths of a sample
        uint16_t intensity = 0;
        uint8_t quality = 0;
        uint8_t marker = 0;
    };

    // d holds kHeaderSize bytes.
    static Header ReadHeader(const uint8_t* d)
    {
        using namespace LumBytes;
        Header h;
        h.sonarId = CLumNetMsg::Id(d);
        h.ping = U32(d, kPing);
        h.kind = uint8_t((d[kBuffering] & kKindBits) >> kKindShift);
        h.dataWord = U16(d, kDataWord);
        h.time = U64(d, kTime);
        // The lines, speeds and compression held to a head's, as a ping head's are.
        h.firstLine = std::min<uint16_t>(U16(d, kStartRange), CLumPingHead::kMostLine);
        h.lastLine = std::min<uint16_t>(U16(d, kEndRange), CLumPingHead::kMostLine);
        h.soundSpeed = CLumPingHead::HeldSoundSpeed(uint16_t(U16(d, kSoundSpeed) & kSpeedBits));
        h.speedOfSound = CLumPingHead::HeldSoundSpeed(U16(d, kSpeedOfSound));
        const uint8_t compression = d[kCompression];
        h.compression = (compression & CLumPingHead::kCompressionExponentBits) <= CLumPingHead::kMostCompressionExponent
                            ? compression
                            : 0;
        h.flags = U32(d, kFlags);
        return h;
    }
    // e holds kEntrySize bytes.
    static BeamEntry ReadEntry(const uint8_t* e)
    {
        using namespace LumBytes;
        return {U32(e, kRange) & kRangeBits, U16(e, kIntensity), e[kQuality], e[kMarker]};
    }

    static size_t Size(int beams) { return size_t(kHeaderSize) + size_t(kEntrySize) * size_t(beams); }
    static uint8_t* Entry(uint8_t* d, int beam) { return d + kHeaderSize + kEntrySize * beam; }
    static const uint8_t* Entry(const uint8_t* d, int beam) { return d + kHeaderSize + kEntrySize * beam; }
    static uint32_t Range(const uint8_t* d, int beam) { return LumBytes::U32(Entry(d, beam), kRange) & kRangeBits; }
    static uint16_t Intensity(const uint8_t* d, int beam) { return LumBytes::U16(Entry(d, beam), kIntensity); }
    static uint32_t Ping(const uint8_t* d) { return LumBytes::U32(d, kPing); }
    static uint64_t Time(const uint8_t* d) { return LumBytes::U64(d, kTime); }
    static uint32_t Flags(const uint8_t* d) { return LumBytes::U32(d, kFlags); }
    static double SpeedOfSound(const uint8_t* d) { return (LumBytes::U16(d, kSpeedOfSound) & kSpeedBits) / 10.0; }
};

// Serial data from a head's port 0 ('H') or 1 ('Y'), and the head's serial acknowledgement 'O'.
// Link version 2 heads send a sequence number and a flag byte before the data; version 1 heads
// start the data at 8. The data are plain bytes (two per byte in version 2, the byte first) or,
// with the flag's bit 0, time-stamped entries of eight bytes with the byte last.
struct CLumSerialData {
    static constexpr int kPort = 8;     // 'O': 0x2A port 0, 0xB5 port 1
    static constexpr int kFlags = 8;    // version 2
    static constexpr int kSequence = 9; // version 2, and 'O'
    static constexpr int kData = 10;
    static constexpr int kDataV1 = 8;
    static constexpr int kSize = 10; // the shortest record read
    static constexpr uint8_t kStamped = 1;
    static constexpr int kStampedEntry = 8;
    static constexpr int kStampedByte = 7;
    static constexpr int kPlainEntryV2 = 2;
};

// Short replies a client reads a field of: 'L' GPI status, 'N' GPI timing, 'S' sonar time,
// 'T' beam-table and 0xDA beam-angle acknowledgements, 'W', 'X', 0xD9 gain acknowledgements.
struct CLumShortReply {
    static constexpr int kValue = 8;
    static constexpr int kGpiSize = 9;
    static constexpr int kGpiTimingSize = 10;
    static constexpr int kSonarTimeSize = 16;
    static constexpr int kByteReplySize = 9;
    static constexpr int kWordReplySize = 10;
    // 'L': bit 1 of the value byte is the input. 'N': bit 15 of the value word tells a high phase,
    // bits 0 to 14 give its length in 10 ms units.
    static constexpr uint8_t kGpiInputBit = 0x02;
    static constexpr uint16_t kGpiHighPhase = 0x8000;
    static constexpr uint16_t kGpiLengthBits = 0x7FFF;
    static constexpr int kGpiUnitMs = 10;

    // p holds kGpiSize bytes.
    static bool GpiInput(const uint8_t* p) { return (p[kValue] & kGpiInputBit) != 0; }
    // p holds kGpiTimingSize bytes.
    static bool GpiHighPhase(const uint8_t* p) { return (LumBytes::U16(p, kValue) & kGpiHighPhase) != 0; }
    static int GpiPhaseMs(const uint8_t* p) { return (LumBytes::U16(p, kValue) & kGpiLengthBits) * kGpiUnitMs; }
    // 'S', p holds kSonarTimeSize bytes: the head's clock in microseconds.
    static uint64_t SonarTime(const uint8_t* p) { return LumBytes::U64(p, kValue); }
};

// QI data of a head's beamformer, one line of a ping's QI image per packet: the sonar id
// big-endian at 16, the line's bytes from 30. No head sends it on this road; the sequencer keeps
// the reader of it.
struct CLumQiPacket {
    static constexpr int kSonarId = 16; // u16 big-endian
    static constexpr int kData = 30;

    static uint16_t SonarId(const uint8_t* p) { return LumBytes::U16BE(p, kSonarId); }
};

// Flash acknowledgement 'D' (16 bytes) and flash data 'E' (16 + 1024 bytes).
struct CLumFlashReply {
    static constexpr int kAddress = 8; // u32 in both: the flash block written or read
    static constexpr int kStatus = 12;
    static constexpr uint16_t kErrorBits = 0x7FFF;
    static constexpr int kAckSize = 16;
    static constexpr int kDataHeader = 16;
    static constexpr int kDataSize = 1024;
    static constexpr int kDataRecordSize = kDataHeader + kDataSize;
};

// Diagnostic information 'M': six words, kept in this order.
struct CLumDiagnosticInfo {
    static constexpr int kSize = 20;
    static constexpr int kWords[6] = {8, 10, 16, 12, 14, 18};
};

// Hub records: status, serial data (entries of 8 bytes from 16, their count at 10: port, byte,
// 48-bit time stamp) and the serial acknowledgement (sequence at 10, result at 12).
//
// Hub status 0xA0, 78 bytes through the MAC address. Addresses are u32 with the first octet in the
// top byte, the fixed address included. The library itself reads the operational word; the port
// communications read the rest.
struct CLumHubStatusPacket {
    static constexpr int kFirmware = 8;       // u16, major in the high byte
    static constexpr int kHubId = 10;         // u16, the id again
    static constexpr int kFixedIp = 12;       // u32, the address the hub keeps
    static constexpr int kIpAddress = 16;     // u32, the address in use
    static constexpr int kConnected = 20;     // u32, the address it serves (0: none)
    static constexpr int kSecondWord = 24;    // u16
    static constexpr int kSupply = 26;        // u16, volts x 100
    static constexpr int kPsuTemp = 32;       // u16, PSU/FPGA temperature count
    static constexpr int kInternalTemp = 36;  // u16: bit 15 present, low 10 bits a signed count of 0.25 degrees
    static constexpr int kTime = 38;          // u64, the hub clock in microseconds, not aligned
    static constexpr int kSubnetMask = 48;    // u32
    static constexpr int kOperational = 52;   // u32
    static constexpr int kPsuLimit = 58;      // u16, as kPsuTemp
    static constexpr int kInternalLimit = 60; // u16, as kInternalTemp
    static constexpr int kLinks = 62;         // 3 x u16, one per Ethernet port
    static constexpr int kMac = 72;           // 3 x u16
    static constexpr int kLinkCount = 3;
    static constexpr int kMacWords = 3;
    static constexpr int kSize = kMac + 2 * kMacWords;
    // The shortest status the library hands its client: through the link words. The client always
    // gets kSize bytes; those a shorter status did not carry (the MAC address) read as zero.
    static constexpr int kHandedSize = kLinks + 2 * kLinkCount;
    // The shortest status the hub's own handling reads: through the operational word.
    static constexpr int kReadSize = kOperational + 4;

    // Operational word, under kOperationalBits: the link in order, or the boot loader running.
    static constexpr uint32_t kOperationalBits = 0x1FF;
    static constexpr uint32_t kInOrder = 0x105;
    static constexpr uint32_t kBootLoader = 1;
    // Bit 1 of the operational word: the hub fell back to its boot loader.
    static constexpr uint32_t kFellBackToBootLoader = 0x2;
};
struct CLumHubDataPacket {
    static constexpr int kCount = 10;
    static constexpr int kEntries = 16;
    static constexpr int kEntrySize = 8;
    static constexpr int kPort = 0;
    static constexpr int kByte = 1;
    static constexpr int kTimeLow = 2;
    static constexpr int kTimeHigh = 6;

    // The entries a packet of length bytes holds: its count, but never more than fit, so that a
    // count larger than the datagram reads no further than its end.
    static int Count(const uint8_t* packet, int length)
    {
        if (!packet || length < kEntries)
            return 0;
        const int held = (length - kEntries) / kEntrySize, count = LumBytes::U16(packet, kCount);
        return count < held ? count : held;
    }
    static const uint8_t* Entry(const uint8_t* packet, int i) { return packet + kEntries + kEntrySize * i; }
    static uint64_t Time(const uint8_t* entry)
    {
        return (uint64_t(LumBytes::U16(entry, kTimeHigh)) << 32) | LumBytes::U32(entry, kTimeLow);
    }
};
struct CLumHubSerialAckPacket {
    static constexpr int kSequence = 10;
    static constexpr int kResult = 12;
    static constexpr int kSize = 14;
    // Results: taken, or asked for again; any other is a refusal.
    static constexpr int kTaken = 0;
    static constexpr int kSendAgain = 2;
};

// VANT records, all behind a 16-byte header: the kind at 8 and the device id at 10.
enum class LumVantKind : uint8_t {
    InterrogateReply = 17,
    StatusReply = 18,
    TransferStart = 21,
    TransferItem = 22,
};
// A transfer start carries the item count plus kCountBias; an item its number (big-endian) and
// whether it is resent.
struct CLumVantRecord {
    static constexpr int kKind = 8;
    static constexpr int kDevice = 10;
    static constexpr int kHeaderSize = 16;
    static constexpr int kItemCount = 33; // u32, transfer start
    static constexpr uint32_t kCountBias = 8;
    static constexpr int kItem = 16;   // u32 big-endian, transfer item
    static constexpr int kResent = 20; // u8, bit 0, transfer item
    static constexpr uint8_t kResentBit = 1;
};
