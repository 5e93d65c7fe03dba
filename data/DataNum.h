// Float-to-integer conversions of the record code that truncate toward zero and never overflow.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace DataNum {

// Truncates toward zero; NaN gives 0 and values outside the type's range give its nearest end,
// so a damaged record or a zero divisor can never make a conversion undefined.
template <class I> inline I Trunc(double v)
{
    if (std::isnan(v))
        return I(0);
    constexpr double lo = double(std::numeric_limits<I>::min());
    constexpr double hi = double(std::numeric_limits<I>::max());
    if (v <= lo)
        return std::numeric_limits<I>::min();
    if (v >= hi)
        return std::numeric_limits<I>::max();
    return I(v);
}

inline int32_t TruncI(double v)
{
    return Trunc<int32_t>(v);
}
inline uint32_t TruncU(double v)
{
    return Trunc<uint32_t>(v);
}

// Pixel stores keep the low bits of the truncated value.
inline uint8_t Pix8(double v)
{
    return uint8_t(uint32_t(Trunc<int64_t>(v)));
}
inline uint16_t Pix16(double v)
{
    return uint16_t(uint32_t(Trunc<int64_t>(v)));
}

} // namespace DataNum
