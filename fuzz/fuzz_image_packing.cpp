// libFuzzer target: run-length unpacking of arbitrary bytes and packing of arbitrary images, every build against the byte rule.
#include "data/ImgKernels.h"
#include "data/tests/PackRule.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Exactly n bytes on the heap, so the address sanitizer sees any access beyond them.
std::unique_ptr<uint8_t[]> Exact(const uint8_t* p, size_t n)
{
    std::unique_ptr<uint8_t[]> b(new uint8_t[n]);
    if (n) std::memcpy(b.get(), p, n);
    return b;
}

} // namespace

// Bytes 0 and 1 give the image size (little-endian), byte 2 the threshold; the rest is read both as
// packed data and as an image.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3) return 0;
    const size_t imgSize = size_t(data[0]) | size_t(data[1]) << 8;
    const uint8_t thr = data[2];
    const std::vector<uint8_t> body(data + 3, data + size);
    const ImgKernels::Table* builds[4];
    const int nBuilds = ImgKernels::Builds(builds, 4);

    const std::vector<uint8_t> unpacked = PackRule::UnpackByByte(body, imgSize);
    const std::vector<uint8_t> packed = PackRule::PackByByte(body, thr);
    for (int b = 0; b < nBuilds; ++b) {
        const ImgKernels::Table& k = *builds[b];
        const auto src = Exact(body.data(), body.size());
        const auto out = Exact(unpacked.data(), imgSize);
        std::memset(out.get(), 0xEE, imgSize);
        k.unpack(out.get(), unsigned(imgSize), src.get(), unsigned(body.size()));
        if (imgSize && std::memcmp(out.get(), unpacked.data(), imgSize) != 0) std::abort();

        const auto dst = Exact(body.data(), body.size());
        const unsigned n = k.pack(src.get(), unsigned(body.size()), dst.get(), thr);
        if (n != packed.size() || (n && std::memcmp(dst.get(), packed.data(), n) != 0)) std::abort();
        if (!n) continue;
        // What was packed unpacks to the image with every pixel below the threshold cleared.
        const auto back = Exact(body.data(), body.size());
        k.unpack(back.get(), unsigned(body.size()), dst.get(), n);
        for (size_t i = 0; i < body.size(); ++i)
            if (back[i] != (body[i] < thr ? 0 : body[i])) std::abort();
    }
    return 0;
}
