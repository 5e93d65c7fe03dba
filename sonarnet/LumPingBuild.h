// Builders of the records a head sends for a ping ('A', 'B', 'C', 'P', 'R'), for the simulated head, tests and benchmarks.
#pragma once

#include "sonarnet/LumBytes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace LumPingBuild {

using Bytes = std::vector<uint8_t>;

inline Bytes Start(uint8_t type, uint16_t id, size_t length)
{
    Bytes p(length, 0);
    p[0] = type;
    p[1] = 2;
    LumBytes::Put16(p.data(), 2, id);
    return p;
}

struct HeadShape {
    uint16_t id = 5;
    uint8_t pingId = 0;
    uint16_t beams = 256;
    uint16_t first = 0, end = 100; // range lines before compression
    bool eight = true;
    bool rle = false;
    uint8_t code = 0; // range compression code
    uint16_t toggles = 0; // bits 14 and 13 of the word at 8
    uint64_t timeUs = 0;
};

// Ping head 'A', 48 bytes.
inline Bytes Head(const HeadShape& s)
{
    Bytes p = Start('A', s.id, 48);
    LumBytes::Put16(p.data(), 8, uint16_t(s.pingId | s.toggles));
    LumBytes::Put16(p.data(), 10, s.eight ? 4 : 0);
    LumBytes::Put64(p.data(), 12, s.timeUs);
    LumBytes::Put16(p.data(), 20, s.first);
    LumBytes::Put16(p.data(), 22, s.end);
    LumBytes::Put16(p.data(), 28, s.beams);
    p[44] = s.rle ? 1 : 0;
    p[45] = s.code;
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
    Bytes p = Start('B', id, 16);
    p[9] = pingId;
    LumBytes::Put16(p.data(), 10, uint16_t(n | (resend ? 0x8000 : 0)));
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
    Bytes p = Start('C', id, 12);
    p[8] = pingId;
    p[9] = last ? 0x80 : 0;
    return p;
}

struct ImageShape {
    uint16_t id = 5;
    uint32_t ping = 1;
    bool buffered = true;
    bool resend = false;
    int beams = 256;
    uint64_t timeUs = 0;
    uint32_t toggles = 0; // bits 1 and 2
};

// 'P': 44-byte header, then per beam a 24-bit range and a quality byte (range = beam + 1, quality = beam & 0xFF).
inline Bytes P(const ImageShape& s)
{
    Bytes p = Start('P', s.id, 44 + 4 * size_t(s.beams));
    LumBytes::Put32(p.data(), 12, s.ping);
    p[16] = s.buffered ? 1 : 0;
    LumBytes::Put64(p.data(), 20, s.timeUs);
    LumBytes::Put16(p.data(), 36, 15000);
    LumBytes::Put32(p.data(), 40, (s.resend ? 1u : 0u) | s.toggles);
    for (int b = 0; b < s.beams; ++b) {
        uint8_t* e = p.data() + 44 + 4 * b;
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
    Bytes p = Start('R', s.id, 20 + 2 * size_t(s.beams));
    LumBytes::Put32(p.data(), 12, s.ping);
    p[16] = s.buffered ? 1 : 0;
    LumBytes::Put16(p.data(), 18, uint16_t((s.resend ? 1 : 0) | s.toggles));
    for (int b = 0; b < s.beams; ++b)
        LumBytes::Put16(p.data(), 20 + 2 * b, uint16_t(1000 + b));
    return p;
}

} // namespace LumPingBuild
