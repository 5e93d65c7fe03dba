// libFuzzer target: image, target-record, ping-extension and acoustic-zoom payloads read from arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "data/TgtImg.h"
#include "platform/sys/Archive.h"

// Pooled images are freed at exit, as the application does when it closes.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::atexit([] { CTgtImg::CleanupStatic(); });
    return 0;
}

// The first byte picks the records, as a log file strings them together; the rest is the payload.
// A pooled image is reused across runs, so reading into a record that holds an earlier image's
// blocks, targets and boundaries is exercised too.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t sel = data[0];
    CArchive ar(data + 1, size - 1);
    CTgtImg* img = CTgtImg::GetImg();
    switch (sel % 4) {
    case 0:
        img->Serialize(ar, 0);
        if (!ar.Failed())
            img->SerializePingEx(ar);
        if (!ar.Failed())
            img->SerializeAcousticZoom(ar);
        if (!ar.Failed())
            img->UpdateTargetsWithRollCompensationData();
        break;
    case 1: img->m_tgtRec.SerializeRB(ar); break;
    case 2:
        // A ping extension read against the image shape picked by the selector.
        img->Alloc(sel >> 2, 4);
        img->SerializePingEx(ar);
        break;
    default:
        img->m_nBpp = 1 + (sel >> 7);
        img->SerializeAcousticZoom(ar);
        break;
    }
    // Whatever was read must copy and combine without touching memory it does not own.
    if (!ar.Failed() && (sel & 0x40)) {
        CTgtImg* acc = CTgtImg::GetImg();
        acc->AccImg(*img, 0.5);
        int line = 0, beam = 0;
        acc->GetRngBrg(5.0, 0.1, line, beam);
        acc->GetIntensityDB(line, beam, 2);
        CTgtImg::DelImg(acc);
    }
    CTgtImg::DelImg(img);
    return 0;
}
