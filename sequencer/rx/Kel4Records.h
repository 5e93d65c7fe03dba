// The fields of the network library's records that the sequencer reads, by name: the library's own layouts where it has them, and the few it leaves unnamed.
#pragma once

#include <cstdint>

#include "data/Ping.h"
#include "sonarnet/LumaroRecords.h"

namespace Kel4Rec {

// Ping head (and acoustic-zoom ping head): how much of it the receive buffer keeps.
constexpr int kHeadStored = 48;
constexpr int kZoomHeadStored = 56;
constexpr int kHeadPingId = CLumPingHead::kWord8; // low byte
constexpr int kHeadFirstLine = CLumPingHead::kFirstLine;
constexpr int kHeadEndLine = CLumPingHead::kEndLine;
// Range lines are merged in groups of 2 to the power of the low four bits of the compression byte:
// byte 45 of a ping head, byte 49 of a zoom head.
constexpr int kHeadCompression = CLumPingHead::kCompression;
constexpr int kZoomCompression = 49;
constexpr uint8_t kCompressionBits = 0x0F;
// The data word of a ping head (the profile's is at 18): in bits 0 and 1 the kind of data, the
// same codes the ping asks for, so they are read as PingDataType and need no names of their own.
constexpr int kHeadDataWord = CLumPingHead::kDataFlags;
constexpr uint16_t kDataTypeBits = 0x3;
constexpr int16_t DataTypeOf(uint16_t dataWord) { return int16_t(dataWord & kDataTypeBits); }
// Scope data: lines meant for the A-scan scope, which make no image rows. The packet handler keeps
// them out of the line store and the image assembly gives such a ping no rows, both from here.
constexpr bool IsScopeData(uint16_t dataWord) { return DataTypeOf(dataWord) == PingDataType::kScope; }
// Byte 9 of a zoom head: the zoom index in its low six bits.
constexpr int kZoomIndexByte = 9;
constexpr uint8_t kZoomIndexBits = 0x3F;

// Ping line: 16-byte header; the word at 14 gives the data length in 4-byte units from bit 7 on.
constexpr int kLinePingId = CLumPingLine::kPingId;
constexpr int kLineIndex = CLumPingLine::kLineWord;
constexpr int kLineLengthWord = CLumPingLine::kWord14;
constexpr int kLineLengthShift = 7;
constexpr int kLineLengthUnit = 4;
constexpr int kLineHeader = CLumPingLine::kHeaderSize;

// Ping tails and extended tails.
constexpr int kTailPingId = CLumPingTail::kPingId;
using TailEx = CLumPingTailEx;

// Profile (LUM_DMG_DATA): a 44-byte header, then 8-byte entries.
constexpr int kProfileHeader = CLumDMGData::kHeaderSize;
constexpr int kProfileEntry = CLumDMGData::kEntrySize;
constexpr int kProfilePing = CLumDMGData::kPing;

// Short replies: GPI status (bit 1 of byte 8 the input), GPI timing (word at 8: bit 15 the high
// phase, bits 0 to 14 its length in 10 ms units) and sonar time (microseconds at 8).
constexpr int kGpiValue = CLumShortReply::kValue;
constexpr uint8_t kGpiInputBit = 0x02;
constexpr uint16_t kGpiHighPhase = 0x8000;
constexpr uint16_t kGpiLengthBits = 0x7FFF;
constexpr int kGpiUnitMs = 10;
constexpr int kSonarTime = CLumShortReply::kValue;
constexpr int kSonarTimeSize = CLumShortReply::kSonarTimeSize;

using Status = CLumStatusPacket;
// Status kinds: the beamformer's two formats; every other kind is the acquisition board's ("DA"),
// and kind 4 also carries that board's boot state.
constexpr uint8_t kKindBeamformer = 0;
constexpr uint8_t kKindBeamformer2 = 2;
constexpr uint8_t kKindDaBoot = 4;
// Temperature words of the status and their limits, in the order the status lines print them.
constexpr int kDieTemp = CLumStatusPacket::kInternalTemp;
constexpr int kDieLimit = CLumStatusPacket::kInternalLimit;

} // namespace Kel4Rec
