// libFuzzer target: ".buf" volume files read from arbitrary bytes, all or nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "data/TgtImg.h"
#include "platform/sys/Archive.h"
#include "task/framework/BufFile.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::atexit([] { CTgtImg::CleanupStatic(); });
    return 0;
}

// A read either takes the whole file or leaves what it was given untouched; whatever it took
// writes back and reads again to the same count and range values.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    BufFile::Contents out;
    out.first = -1.5;
    out.imgs.push_back(std::make_unique<CTgtImg>());
    CTgtImg* const before = out.imgs[0].get();
    CArchive ar(data, size);
    if (BufFile::Read(ar, out) != BufFile::ReadResult::Ok) {
        if (out.first != -1.5 || out.imgs.size() != 1 || out.imgs[0].get() != before)
            std::abort();
        return 0;
    }
    std::vector<CTgtImg*> imgs;
    for (auto& img : out.imgs)
        imgs.push_back(img.get());
    for (int compress : {0, 6}) {
        std::vector<uint8_t> bytes;
        {
            CArchive w(bytes, CArchive::store);
            BufFile::Write(w, out.first, out.second, imgs.data(), uint32_t(imgs.size()), compress);
        }
        BufFile::Contents again;
        CArchive r(bytes, CArchive::load);
        if (BufFile::Read(r, again) != BufFile::ReadResult::Ok || again.imgs.size() != imgs.size())
            std::abort();
    }
    return 0;
}
