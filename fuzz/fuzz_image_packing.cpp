// libFuzzer target: run-length unpacking of arbitrary bytes and packing of arbitrary images, in every build.
#include "data/ImgKernels.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Exactly n bytes on the heap, so the address sanitizer sees any access beyond them.
std::unique_ptr<uint8_t[]> Exact(const uint8_t* p, size_t n)
{
    std::unique_ptr<uint8_t[]> b(new uint8_t[n]);
    if (p && n)
        std::memcpy(b.get(), p, n);
    return b;
}

} // namespace

// Bytes 0 and 1 give the image size (little-endian), byte 2 the threshold; the rest is read both as
// packed data and as an image. Every build must unpack as the span-by-span loop does, pack what it
// is given within the image's size, and unpack that back to the image with the weak pixels cleared.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const size_t imgSize = size_t(data[0]) | size_t(data[1]) << 8;
    const uint8_t thr = data[2];
    const uint8_t* body = data + 3;
    const size_t n = size - 3;
    const auto src = Exact(body, n);
    const auto want = Exact(nullptr, imgSize);
    ImgKernels::UnpackPlain(want.get(), unsigned(imgSize), src.get(), unsigned(n));

    const ImgKernels::Table* builds[4];
    const int nBuilds = ImgKernels::Builds(builds, 4);
    for (int b = 0; b < nBuilds; ++b) {
        const ImgKernels::Table& k = *builds[b];
        const auto out = Exact(nullptr, imgSize);
        std::memset(out.get(), 0xEE, imgSize);
        k.unpack(out.get(), unsigned(imgSize), src.get(), unsigned(n));
        if (imgSize && std::memcmp(out.get(), want.get(), imgSize) != 0)
            std::abort();

        const auto packed = Exact(nullptr, n);
        const unsigned m = k.pack(src.get(), unsigned(n), packed.get(), thr);
        if (m > n || (m && (m < 2 || packed[m - 2] != 2 || packed[m - 1] != 2)))
            std::abort();
        if (!m)
            continue;
        const auto back = Exact(nullptr, n);
        k.unpack(back.get(), unsigned(n), packed.get(), m);
        for (size_t i = 0; i < n; ++i)
            if (back[i] != (body[i] < thr ? 0 : body[i]))
                std::abort();
    }
    return 0;
}
