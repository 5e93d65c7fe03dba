// AVI recorder over the platform's frame writer: codec choice, 10 ms ticks, the recorder's alarms.
#include "core/video/EAvi.h"

#include "core/base/OruReport.h"
#include "core/base/ReportCodes.h"
#include "platform/gui/Image.h"
#include "platform/video/FrameWriter.h"

#include <algorithm>

namespace {

// Tried in this order; the first whose encoder opens is kept for the whole file.
const char* const kCodecOrder[] = {"XVID", "DIB "};

struct ResultText {
    uint32_t code;
    const char* text;
};

const ResultText kResults[] = {
    {0, "Success"},
    {0x80040154, "REGDB_E_CLASSNOTREG: file type not recognised"},
    {0x80044065, "AVIERR_UNSUPPORTED: compression is not supported for this type of data"},
    {0x80044066, "AVIERR_BADFORMAT: corrupt file or unrecognized format"},
    {0x80044067, "AVIERR_MEMORY: insufficient memory"},
    {0x80044068, "AVIERR_INTERNAL: internal error"},
    {0x80044069, "AVIERR_BADFLAGS"},
    {0x8004406A, "AVIERR_BADPARAM"},
    {0x8004406B, "AVIERR_BADSIZE"},
    {0x8004406C, "AVIERR_BADHANDLE"},
    {0x8004406D, "AVIERR_FILEREAD: disk error while reading file"},
    {0x8004406E, "AVIERR_FILEWRITE: disk error while writing file"},
    {0x8004406F, "AVIERR_FILEOPEN: disk error while opening file"},
    {0x80044070, "AVIERR_COMPRESSOR"},
    {0x80044071, "AVIERR_NOCOMPRESSOR: a suitable compressor could not be found"},
    {0x80044072, "AVIERR_READONLY: file is read-only"},
    {0x80044074, "AVIERR_BUFFERTOOSMALL"},
    {0x80044075, "AVIERR_CANTCOMPRESS"},
    {0x800440C6, "AVIERR_USERABORT"},
    {0x800440C7, "AVIERR_ERROR"},
};

} // namespace

CEAvi::CEAvi() : m_writer(std::make_unique<Video::CFrameWriter>()) {}

CEAvi::~CEAvi()
{
    Close();
}

std::string CEAvi::ErrStr(uint32_t code)
{
    for (const ResultText& r : kResults)
        if (r.code == code)
            return r.text;
    return "unknown avi result code";
}

int CEAvi::Open(const std::string& file, int, int, int)
{
    Close();
    m_pos = 0;
    m_file = file;
    if (!m_writer->Open(file, "avi")) {
        Oru::Alarm(OruAlarm::kAviOpen, 0, "Cannot open avi file %s - %s", file.c_str(), m_writer->LastError().c_str());
        return 0;
    }
    return 1;
}

void CEAvi::Close()
{
    m_writer->Close();
}

void CEAvi::SelectCmp()
{
    if (!m_writer->HasStream())
        Oru::Alarm(OruAlarm::kAviNoStream, 0, "Cannot add bitmap - not a valid DIB");
}

int CEAvi::GenDefCmp(int width, int height)
{
    for (const char* fourcc : kCodecOrder)
        if (m_writer->AddStream(fourcc, width, height, TIME_SCALE))
            return 1;
    Oru::Alarm(OruAlarm::kAviCodec, 0, "Failed to generate compression - %s", m_writer->LastError().c_str());
    return 0;
}

void CEAvi::AddDib(const CImage* image, unsigned int time)
{
    if (!m_writer->IsOpen()) {
        Oru::Alarm(OruAlarm::kAviNotOpen, 0, "Cannot add bitmap - avi not open");
        return;
    }
    if (!image || image->IsNull()) {
        Oru::Alarm(OruAlarm::kVideoNoImage, 0, "Cannot add bitmap - invalid handle");
        return;
    }
    // An AVI stream has one frame size: a frame that does not match the first cannot join it.
    if (image->GetBPP() != 32 ||
        (m_writer->HasStream() && (image->GetWidth() != m_width || image->GetHeight() != m_height))) {
        Oru::Alarm(OruAlarm::kVideoNotDib, 0, "Cannot add bitmap - not a valid DIB");
        return;
    }
    if (!m_writer->HasStream()) {
        if (!GenDefCmp(image->GetWidth(), image->GetHeight()))
            return;
        m_width = image->GetWidth();
        m_height = image->GetHeight();
        m_firstPos = m_pos + std::max<int64_t>(1, time / TIME_SCALE);
    }
    // A frame lands at the running sum of the time arguments, at least one tick after the last, so
    // the file plays at the speed it was captured. AVI chunks cannot start late, so the file's
    // clock starts at the first frame and only the spacing carries the times.
    m_pos += std::max<int64_t>(1, time / TIME_SCALE);
    if (!m_writer->WriteFrame(image->GetBits(), image->GetPitch(), image->GetWidth(), image->GetHeight(),
                              m_pos - m_firstPos))
        Oru::Alarm(OruAlarm::kAviWrite, 0, "Cannot add bitmap to stream - %s", m_writer->LastError().c_str());
}
