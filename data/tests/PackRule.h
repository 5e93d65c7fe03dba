// The run-length packing rules one byte at a time, the reference the fast loops are checked against in tests and fuzzing.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace PackRule {

// Packs as the format describes it, byte by byte; empty where the packer refuses (fewer than 2
// bytes, a threshold below 2, or output that does not leave room for the end mark).
inline std::vector<uint8_t> PackByByte(const std::vector<uint8_t>& src, uint8_t thr)
{
    if (src.size() < 2 || thr < 2) return {};
    std::vector<uint8_t> out;
    unsigned run = 0;
    auto flush = [&](bool before255) {
        while (run > 0) {
            if (run == 1) {
                out.push_back(1);
                run = 0;
                break;
            }
            unsigned c = std::min(run, 255u);
            if (c == 255 && run == 255 && before255) c = 254;
            out.push_back(0);
            out.push_back(uint8_t(c));
            run -= c;
        }
    };
    for (uint8_t b : src) {
        if (b < thr) {
            ++run;
            continue;
        }
        flush(b == 255);
        out.push_back(b);
    }
    flush(false);
    if (out.size() > src.size() - 2) return {};
    out.push_back(2);
    out.push_back(2);
    return out;
}

// Unpacks into exactly size bytes; pixels the data do not reach are cleared.
inline std::vector<uint8_t> UnpackByByte(const std::vector<uint8_t>& src, size_t size)
{
    std::vector<uint8_t> out(size, 0);
    size_t i = 0, o = 0;
    while (i < src.size() && o < size) {
        const uint8_t b = src[i++];
        if (b == 0 && i < src.size()) {
            size_t c = src[i++];
            if (c == 255 && i < src.size() && src[i] == 255) ++i;
            for (; c && o < size; --c) out[o++] = 0;
        } else {
            out[o++] = b == 1 ? 0 : b;
        }
    }
    return out;
}

} // namespace PackRule
