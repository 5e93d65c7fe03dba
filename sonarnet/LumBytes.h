// Byte helpers for the wire records: explicit little- and big-endian reads and writes.
#pragma once

#include <cstdint>

namespace LumBytes {

inline uint8_t U8(const uint8_t* p, int off)
{
    return p[off];
}
// Low byte first: the bytes 0x34 0x12 read as 0x1234. The readers and writers here check no
// bounds, so the caller must make sure that the whole field lies within the buffer.
inline uint16_t U16(const uint8_t* p, int off)
{
    return uint16_t(p[off] | (p[off + 1] << 8));
}
inline uint32_t U32(const uint8_t* p, int off)
{
    // Each byte is widened to unsigned before its shift; as a plain int, a top byte of 0x80 or
    // more would be shifted into the sign bit.
    return uint32_t(p[off]) | (uint32_t(p[off + 1]) << 8) | (uint32_t(p[off + 2]) << 16) | (uint32_t(p[off + 3]) << 24);
}
inline uint64_t U64(const uint8_t* p, int off)
{
    return uint64_t(U32(p, off)) | (uint64_t(U32(p, off + 4)) << 32);
}
// High byte first: 0x12 0x34 reads as 0x1234.
inline uint16_t U16BE(const uint8_t* p, int off)
{
    return uint16_t((p[off] << 8) | p[off + 1]);
}
inline uint32_t U32BE(const uint8_t* p, int off)
{
    return (uint32_t(U16BE(p, off)) << 16) | U16BE(p, off + 2);
}

inline void Put8(uint8_t* p, int off, uint8_t v)
{
    p[off] = v;
}
inline void Put16(uint8_t* p, int off, uint16_t v)
{
    p[off] = uint8_t(v);
    p[off + 1] = uint8_t(v >> 8);
}
inline void Put32(uint8_t* p, int off, uint32_t v)
{
    // Going byte by byte makes the result independent of the host's byte order and of the field's
    // alignment.
    for (int i = 0; i < 4; ++i)
        p[off + i] = uint8_t(v >> (8 * i));
}
inline void Put64(uint8_t* p, int off, uint64_t v)
{
    Put32(p, off, uint32_t(v));
    Put32(p, off + 4, uint32_t(v >> 32));
}

inline void Put16BE(uint8_t* p, int off, uint16_t v)
{
    p[off] = uint8_t(v >> 8);
    p[off + 1] = uint8_t(v);
}
inline void Put32BE(uint8_t* p, int off, uint32_t v)
{
    Put16BE(p, off, uint16_t(v >> 16));
    Put16BE(p, off + 2, uint16_t(v));
}

} // namespace LumBytes
