// WMV recorder over the platform's frame writer: one wmv2 stream in ASF, millisecond time stamps.
#include "core/video/EWmv.h"

#include "core/base/OruReport.h"
#include "core/base/ReportCodes.h"
#include "platform/gui/Image.h"
#include "platform/video/FrameWriter.h"

namespace {

// One tick is one millisecond, so m_elapsed goes to the writer as the time stamp without scaling.
constexpr int kMsPerTick = 1;

} // namespace

CEWmv::CEWmv() = default;

CEWmv::~CEWmv()
{
    Close();
}

// The size arguments are ignored because the stream is made from the first frame. A return of 1
// means only that the file opened; an encoder failure shows up at the first AddDib.
int CEWmv::Open(const std::string& file, int, int, int interval)
{
    Close();
    m_interval = interval;
    m_file = file;
    m_frames = 0;
    m_elapsed = 0;
    m_writer = std::make_unique<Video::CFrameWriter>();
    if (!m_writer->Open(file, "asf")) {
        m_error = m_writer->LastError();
        m_state = WriterState::Failed;
        return 0;
    }
    m_error = "Method Succeeded";
    m_state = WriterState::WaitFirst;
    return 1;
}

void CEWmv::Close()
{
    // Makes repeated calls harmless, such as the destructor's after an explicit Close.
    if (!m_writer)
        return;
    m_writer->Close();
    m_writer.reset();
    // WriteFrame tests the state before it uses m_writer, which is null from here until the next
    // Open.
    m_state = WriterState::Failed;
}

// Expects an image already checked by AddDib. Any failure closes the writer and moves to Failed,
// which only Open leaves.
bool CEWmv::WriteFrame(const CImage& image, unsigned int time)
{
    switch (m_state) {
    case WriterState::Failed: return false;
    case WriterState::WaitFirst:
        if (!m_writer->AddStream("wmv2", image.GetWidth(), image.GetHeight(), kMsPerTick)) {
            m_error = m_writer->LastError();
            m_writer->Close();
            m_state = WriterState::Failed;
            return false;
        }
        m_state = WriterState::Writing;
        break;
    case WriterState::Writing: break;
    }
    // The time is added before writing, so frames with times 40 and 40 are stamped 40 and 80.
    m_elapsed += time;
    if (!m_writer->WriteFrame(image.GetBits(), image.GetPitch(), image.GetWidth(), image.GetHeight(),
                              int64_t(m_elapsed))) {
        m_error = m_writer->LastError();
        m_writer->Close();
        m_state = WriterState::Failed;
        return false;
    }
    return true;
}

void CEWmv::AddDib(const CImage* image, unsigned int time)
{
    if (!image || image->IsNull()) {
        Oru::Alarm(OruAlarm::kWmvNoImage, 0, "WMV Record: Cannot add bitmap, invalid handle");
        return;
    }
    // The stream keeps the first frame's size (less an odd row or column, which wmv2 cannot hold).
    if (image->GetBPP() != 32 ||
        (m_state == WriterState::Writing && ((image->GetWidth() & ~1) != m_writer->StreamWidth() ||
                                             (image->GetHeight() & ~1) != m_writer->StreamHeight()))) {
        // Only this frame is dropped: the state stays as it was, and its time is not added to
        // m_elapsed.
        Oru::Alarm(OruAlarm::kVideoNotDib, 0, "Cannot add bitmap - not a valid DIB");
        return;
    }
    if (!WriteFrame(*image, time)) {
        // After a failed write, each later frame raises this alarm again with the same m_error
        // text.
        Oru::Alarm(OruAlarm::kWmvRefused, 0, "WMV Record: Cannot add bitmap, AppendNewFrame failed - %s",
                   m_error.c_str());
        return;
    }
    ++m_frames;
}
