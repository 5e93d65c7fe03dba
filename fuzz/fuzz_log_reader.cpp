// libFuzzer target: arbitrary bytes as an ".ecd" log file through the reader, with the real record classes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/record/LogReader.h"
#include "core/base/OruReport.h"
#include "data/SnsrInf.h"
#include "data/TgtImg.h"
#include "platform/sys/Archive.h"

namespace {

// Takes what the reader hands over and gives it back at once, as a loader that is cancelled would.
// The last image is kept until the end of the run, since the reader may still read into it.
struct Sink : CLogSink {
    CTgtImg* last = nullptr;
    ~Sink() override { CTgtImg::DelImg(last); }
    void Snsr(CSnsrInf* rec) override
    {
        rec->GetString();
        delete rec;
    }
    void Image(CTgtImg* img) override
    {
        CTgtImg::DelImg(last);
        last = img;
    }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Alarms of damaged files are expected by the thousand: keep them off the terminal.
    Oru::SetReportHook([](const Oru::Report&) {});
    std::atexit([] { CTgtImg::CleanupStatic(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Sink sink;
    CArchive ar(data, size);
    CLogReader reader(ar, "fuzz.ecd", sink);
    reader.Read();
    return 0;
}
