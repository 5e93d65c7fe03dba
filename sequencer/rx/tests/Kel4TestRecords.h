// Records as the network library hands them to the sequencer's handler, built field by field, for the sequencer's tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "sequencer/rx/Kel4Packets.h"
#include "sequencer/rx/LumRxBuffer.h"
#include "sonarnet/LumBytes.h"
#include "sonarnet/LumaroComms.h"
#include "sonarnet/LumaroRecords.h"

namespace Kel4Test {

using Bytes = std::vector<uint8_t>;

// A record of a handler code, as long as the handler may read, with its type and sonar id set.
inline Bytes Record(int code, uint16_t id, uint8_t type)
{
    Bytes p(size_t(CKel4PacketHandler::PacketBytes(code)), 0);
    CLumNetMsg{type, 2, id}.Write(p.data());
    return p;
}

inline Bytes Head(uint16_t id, uint8_t pingId, uint16_t endLine, bool zoom = false)
{
    Bytes p = Record(zoom ? AZ_PING_HEAD : PING_HEAD, id,
                     uint8_t(zoom ? LumRecordType::ZoomPingHead : LumRecordType::PingHead));
    p[CLumPingHead::kWord8] = pingId;
    LumBytes::Put16(p.data(), CLumPingHead::kEndLine, endLine);
    return p;
}

inline Bytes ZoomHead(uint16_t id, uint8_t pingId, uint8_t zoomIndexByte, uint16_t firstLine, uint16_t endLine)
{
    Bytes p = Head(id, pingId, endLine, true);
    p[CLumZoomPingHead::kZoomIndexByte] = zoomIndexByte;
    LumBytes::Put16(p.data(), CLumPingHead::kFirstLine, firstLine);
    return p;
}

// A line with dataBytes of data (rounded down to whole 4-byte units); the data bytes count up from fill.
inline Bytes Line(uint16_t id, uint8_t pingId, uint16_t index, int dataBytes, uint8_t fill = 1, bool zoom = false)
{
    Bytes p = Record(zoom ? AZ_PING_LINE : PING_LINE, id,
                     uint8_t(zoom ? LumRecordType::ZoomPingLine : LumRecordType::PingLine));
    p.resize(std::max(p.size(), size_t(CLumPingLine::kHeaderSize + dataBytes)), 0);
    p[CLumPingLine::kPingId] = pingId;
    LumBytes::Put16(p.data(), CLumPingLine::kLineWord, index);
    LumBytes::Put16(p.data(), CLumPingLine::kWord14,
                    uint16_t((dataBytes / CLumPingLine::kDataLengthUnit) << CLumPingLine::kDataLengthShift));
    for (int i = 0; i < dataBytes; ++i)
        p[size_t(CLumPingLine::kHeaderSize + i)] = uint8_t(fill + i);
    return p;
}

inline Bytes Tail(uint16_t id, uint8_t pingId, bool zoom = false)
{
    Bytes p = Record(zoom ? AZ_PING_TAIL : PING_TAIL, id,
                     uint8_t(zoom ? LumRecordType::ZoomPingTail : LumRecordType::PingTail));
    p[CLumPingTail::kPingId] = pingId;
    return p;
}

// An extended tail as the library builds it from a tail and its counts.
inline Bytes TailEx(uint16_t id, uint8_t pingId, uint16_t firstPass, uint16_t secondPass = 0, uint16_t tailRetries = 0,
                    uint32_t lost = 0)
{
    CLumPingTailEx e;
    e.tail.header = CLumNetMsg{uint8_t(LumRecordType::PingTailEx), 2, id};
    e.tail.pingId = pingId;
    e.gapResends = firstPass;
    e.tailLineResends = secondPass;
    e.tailResends = tailRetries;
    e.lost = lost;
    Bytes p(CLumPingTailEx::kSize);
    e.Write(p.data());
    return p;
}

// A profile record with count entries (at most the handler's store is built: the rest is never read).
inline Bytes Profile(uint16_t id, uint32_t ping)
{
    Bytes p = Record(LUM_DMG_DATA, id, uint8_t(LumRecordType::ImageP));
    LumBytes::Put32(p.data(), CLumDMGData::kPing, ping);
    for (size_t i = CLumDMGData::kHeaderSize; i < p.size(); ++i)
        p[i] = uint8_t(i);
    return p;
}

inline Bytes GpiTiming(uint16_t id, bool high, int ms)
{
    Bytes p = Record(GPI_TIMING, id, uint8_t(LumRecordType::GpiTiming));
    LumBytes::Put16(p.data(), CLumShortReply::kValue,
                    uint16_t((high ? CLumShortReply::kGpiHighPhase : 0) | (ms / CLumShortReply::kGpiUnitMs)));
    return p;
}

// A status packet of that kind; the caller sets the fields it tests.
inline Bytes Status(uint16_t id, uint8_t kind)
{
    Bytes p = Record(LUM_STATUS, id, uint8_t(LumRecordType::Status));
    p[CLumStatusPacket::kFormat] = kind;
    return p;
}

} // namespace Kel4Test
