// Builders of the records a head sends ('@' status, and 'A', 'B', 'C', 'P', 'R' for a ping), for the simulated head, tests and benchmarks.
#pragma once

#include "sonarnet/LumBytes.h"
#include "sonarnet/LumaroRecords.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace LumPingBuild {

using Bytes = std::vector<uint8_t>;

// Heads of link version 2 send these records.
constexpr uint8_t kLinkVersion = 2;

// A record of length zeros behind its common header.
inline Bytes Start(LumRecordType type, uint16_t id, size_t length, uint8_t linkVersion = kLinkVersion)
{
    Bytes p(length, 0);
    CLumNetMsg{uint8_t(type), linkVersion, id}.Write(p.data());
    return p;
}

// Status '@' with the fields the library acts on: the status format, the operational word and the
// link word; zeros elsewhere.
inline Bytes Status(uint16_t id, uint16_t link = 0, uint32_t ready = CLumStatusPacket::kReady, uint8_t format = 0)
{
    using S = CLumStatusPacket;
    Bytes p = Start(LumRecordType::Status, id, S::kSize);
    p[S::kFormat] = format;
    LumBytes::Put32(p.data(), S::kOperational, ready);
    LumBytes::Put16(p.data(), S::kLinkWord, link);
    return p;
}

struct HeadShape {
    uint16_t id = 5;
    uint8_t pingId = 0;
    uint16_t beams = 256;
    uint16_t first = 0, end = 100; // range lines before compression
    bool eight = true;
    bool rle = false;
    uint8_t code = 0;     // range compression code
    uint16_t toggles = 0; // CLumPingHead::kToggleA, kToggleB
    uint64_t timeUs = 0;
};

// Ping head 'A', 48 bytes.
inline Bytes Head(const HeadShape& s)
{
    using H = CLumPingHead;
    Bytes p = Start(LumRecordType::PingHead, s.id, H::kSize);
    LumBytes::Put16(p.data(), H::kWord8, uint16_t(s.pingId | s.toggles));
    LumBytes::Put16(p.data(), H::kDataFlags, s.eight ? H::kEightBit : 0);
    LumBytes::Put64(p.data(), H::kTime, s.timeUs);
    LumBytes::Put16(p.data(), H::kFirstLine, s.first);
    LumBytes::Put16(p.data(), H::kEndLine, s.end);
    LumBytes::Put16(p.data(), H::kBeams, s.beams);
    p[H::kRle] = s.rle ? 1 : 0;
    p[H::kCompression] = s.code;
    return p;
}

// Run-length coding of 8-bit samples: 0 n for n zeros, 1 for one zero, anything else itself.
inline void AppendRle(Bytes& out, const uint8_t* s, int n)
{
    for (int i = 0; i < n;) {
        if (s[i] == 0) {
            int run = 1;
            while (i + run < n && s[i + run] == 0 && run < 255)
                ++run;
            if (run == 1) {
                out.push_back(1);
            } else {
                out.push_back(0);
                out.push_back(uint8_t(run));
            }
            i += run;
        } else {
            // 1 stands for a zero, so a sample of 1 goes out as 2.
            out.push_back(s[i] == 1 ? 2 : s[i]);
            ++i;
        }
    }
}

// Ping line 'B': samples are 8-bit (coded when rle) or 16-bit big-endian.
inline Bytes Line(uint16_t id, uint8_t pingId, uint16_t n, const uint16_t* samples, int beams, bool eight, bool rle,
                  bool resend = false)
{
    using L = CLumPingLine;
    Bytes p = Start(LumRecordType::PingLine, id, L::kHeaderSize);
    p[L::kPingId] = pingId;
    LumBytes::Put16(p.data(), L::kLineWord, uint16_t(n | (resend ? L::kResend : 0)));
    if (eight && rle) {
        std::vector<uint8_t> s8(static_cast<size_t>(beams));
        for (int i = 0; i < beams; ++i)
            s8[size_t(i)] = uint8_t(samples[i]);
        AppendRle(p, s8.data(), beams);
    } else if (eight) {
        for (int i = 0; i < beams; ++i)
            p.push_back(uint8_t(samples[i]));
    } else {
        for (int i = 0; i < beams; ++i) {
            p.push_back(uint8_t(samples[i] >> 8));
            p.push_back(uint8_t(samples[i]));
        }
    }
    return p;
}

// Ping tail 'C': final when last.
inline Bytes Tail(uint16_t id, uint8_t pingId, bool last)
{
    using T = CLumPingTail;
    Bytes p = Start(LumRecordType::PingTail, id, T::kSize);
    p[T::kPingId] = pingId;
    p[T::kLast] = last ? 0x80 : 0;
    return p;
}

struct ImageShape {
    uint16_t id = 5;
    uint32_t ping = 1;
    bool buffered = true;
    bool resend = false;
    int beams = 256;
    uint64_t timeUs = 0;
    uint32_t toggles = 0; // CLumImageRecord::kToggleA, kToggleB
};

// 'P': 44-byte header, then per beam a 24-bit range and a quality byte (range = beam + 1, quality = beam & 0xFF).
inline Bytes P(const ImageShape& s)
{
    using I = CLumImageRecord;
    constexpr uint16_t kSpeedOfSound = 15000; // 1500 m/s
    Bytes p = Start(LumRecordType::ImageP, s.id, I::kPHeader + I::kPEntry * size_t(s.beams));
    LumBytes::Put32(p.data(), I::kPing, s.ping);
    p[I::kBuffering] = s.buffered ? 1 : 0;
    LumBytes::Put64(p.data(), CLumDMGData::kTime, s.timeUs);
    LumBytes::Put16(p.data(), CLumDMGData::kSpeedOfSound, kSpeedOfSound);
    LumBytes::Put32(p.data(), I::kPFlags, (s.resend ? I::kResend : 0u) | s.toggles);
    for (int b = 0; b < s.beams; ++b) {
        uint8_t* e = p.data() + I::kPHeader + I::kPEntry * b;
        const uint32_t r = uint32_t(b + 1);
        e[0] = uint8_t(r);
        e[1] = uint8_t(r >> 8);
        e[2] = uint8_t(r >> 16);
        e[3] = uint8_t(b);
    }
    return p;
}

// 'R': 20-byte header, then per beam a 16-bit intensity (1000 + beam).
inline Bytes R(const ImageShape& s)
{
    using I = CLumImageRecord;
    Bytes p = Start(LumRecordType::ImageR, s.id, I::kRHeader + I::kREntry * size_t(s.beams));
    LumBytes::Put32(p.data(), I::kPing, s.ping);
    p[I::kBuffering] = s.buffered ? 1 : 0;
    LumBytes::Put16(p.data(), I::kRFlags, uint16_t((s.resend ? I::kResend : 0u) | s.toggles));
    for (int b = 0; b < s.beams; ++b)
        LumBytes::Put16(p.data(), I::kRHeader + I::kREntry * b, uint16_t(1000 + b));
    return p;
}

} // namespace LumPingBuild
