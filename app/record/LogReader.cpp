// CLogReader: the reading rules of ".ecd" log files: words, tags, grouping into images and the image limit.
#include "app/record/LogReader.h"

#include "app/base/AppReportCodes.h"
#include "app/record/LogStream.h"
#include "core/base/Oru.h"
#include "core/base/OruReport.h"
#include "data/SnsrInf.h"
#include "data/TgtImg.h"
#include "platform/sys/Archive.h"

#include <memory>
#include <vector>

// One reader per record kind; the type word picks the entry, any other word is skipped to its end word.
// The type and tag words together mark where a record starts, which is how the reading finds its way
// past a damaged one.
struct CLogReader::Handler {
    EcdRecord type;
    uint16_t tag;
    bool (CLogReader::*read)();
};

const CLogReader::Handler CLogReader::s_handlers[] = {
    {ECD_SNSR, ECD_SNSR_TAG, &CLogReader::ReadSnsr},                           // 01 00 EF EF <code> <record> DE DE
    {ECD_TGTREC, ECD_TGTREC_TAG, &CLogReader::ReadTgtRec},                     // 02 00 DF DF <count, targets> DE DE
    {ECD_TGTIMG, ECD_TGTIMG_TAG, &CLogReader::ReadTgtImg},                     // 03 00 CF CF <flags, image> DE DE
    {ECD_PINGEX, ECD_PINGEX_TAG, &CLogReader::ReadPingEx},                     // 04 00 BF BF <ping extension> DE DE
    {ECD_ACOUSTIC_ZOOM, ECD_ACOUSTIC_ZOOM_TAG, &CLogReader::ReadAcousticZoom}, // 05 00 AF AF <zoom block> DE DE
};

namespace {
// How far the search for the next record goes between two looks at the sink's cancel.
constexpr uint64_t kResyncCancelBytes = 64 * 1024;
} // namespace

CLogReader::CLogReader(CArchive& ar, std::string fileName, CLogSink& sink)
    : m_ar(ar), m_fileName(std::move(fileName)), m_sink(sink)
{}

CLogReader::~CLogReader()
{
    DropUnhanded();
}

void CLogReader::DropUnhanded()
{
    // An image not yet handed over is still ours (its first record broke off).
    if (m_img && !m_handed)
        CTgtImg::DelImg(m_img);
    m_img = nullptr;
}

void CLogReader::Raise(uint32_t code, const std::string& text)
{
    m_alarm = code;
    m_alarmText = text;
    if (!m_quiet)
        Oru::Alarm(code, 1, "%s", text.c_str());
}

bool CLogReader::Fault(uint32_t code, const std::string& text)
{
    // A stretch of damage is told by the fault that began it: what the search then trips over is
    // the same damage.
    if (!m_faultCode) {
        m_faultCode = code;
        m_faultText = text;
        m_faultAt = m_recordAt;
    }
    return false;
}

bool CLogReader::Fail(uint32_t code, const char* what)
{
    return Fault(code, Oru::Format("Reader: File = %s, cause = %s", m_fileName.c_str(), what));
}

bool CLogReader::ArchiveFailed()
{
    if (!m_ar.Failed())
        return false;
    std::string why;
    if (m_ar.ErrorNumber())
        why = Oru::ErrorString(uint32_t(m_ar.ErrorNumber()));
    else if (m_ar.IsEof())
        why = Oru::FileExceptionStr(Oru::FE_END_OF_FILE);
    // The record's own sizes asked for more than the file holds, or made no sense: the file is
    // intact as a file, what is wrong is this record.
    else if (m_fileEnd >= 0)
        why = Oru::Format("record cut short or damaged at byte %llu (the file ends at byte %lld)",
                          static_cast<unsigned long long>(m_recordAt), static_cast<long long>(m_fileEnd));
    else
        why = Oru::Format("record cut short or damaged at byte %llu", static_cast<unsigned long long>(m_recordAt));
    Fault(AppAlarm::kReadArchive, "Reader : " + why);
    return true;
}

CLogReader::End CLogReader::Read()
{
    // A file without a single byte is empty, not of another version. Its end is asked for once: per record
    // it would cost the replay two system calls.
    const int64_t size = m_ar.Remaining();
    const bool empty = size == 0;
    m_fileEnd = size >= 0 ? int64_t(m_ar.GetPosition()) + size : -1;
    const uint16_t m0 = m_ar.ReadU16();
    const uint16_t m1 = m_ar.ReadU16();
    if (m0 != ECD_FILE_MAGIC || m1 != ECD_FILE_MAGIC) {
        Raise(AppAlarm::kReadVersion, Oru::Format("Reader <Open>: Unable to open replay file %s, cause = %s",
                                                  m_fileName.c_str(), empty ? "empty file" : "not correct version"));
        return End::Alarm;
    }
    if (!ReadHeader())
        return m_sink.Cancelled() ? End::Cancelled : RaiseFault();

    // Counts the images started: a record that goes into the current image gives back the count
    // it takes, so only new images (and records of no known kind) add up.
    int counter = 0;
    while (counter < kMaxImagesLoaded) {
        if (m_sink.Cancelled())
            return End::Cancelled;
        m_recordAt = m_ar.GetPosition();
        const uint16_t type = m_ar.ReadU16();
        if (ArchiveFailed())
            return RaiseFault();
        if (type == ECD_END_TAG) {
            ReportSkipped();
            return End::EndWord;
        }
        m_counted = false;
        m_filling = false;
        const Handler* h = nullptr;
        for (const Handler& e : s_handlers)
            if (e.type == type)
                h = &e;
        const bool read = h ? (this->*h->read)() : SkipUnknown(type);
        if (!read) {
            if (Resync())
                continue;
            return m_sink.Cancelled() ? End::Cancelled : RaiseFault();
        }
        // A good record after damage: that stretch is behind us.
        if (m_faultCode) {
            if (m_skipped++ == 0) {
                m_firstSkipCode = m_faultCode;
                m_firstSkipAt = m_faultAt;
            }
            m_faultCode = 0;
        }
        if (m_counted && counter > 0)
            --counter;
        ++counter;
    }
    // The rest of the file is not replayed: the operator should know why the replay ends early.
    if (!m_quiet)
        Oru::Console(0, "Reader: %s holds more than %d images; the replay stops at %d", m_fileName.c_str(),
                     kMaxImagesLoaded, kMaxImagesLoaded);
    ReportSkipped();
    return End::Limit;
}

CLogReader::End CLogReader::RaiseFault()
{
    std::string text = m_faultText;
    if (m_skipped)
        text += Oru::Format("; %d damaged record%s skipped before it", m_skipped, m_skipped == 1 ? "" : "s");
    Raise(m_faultCode, text);
    return End::Alarm;
}

void CLogReader::ReportSkipped()
{
    if (!m_skipped)
        return;
    Raise(
        m_firstSkipCode,
        Oru::Format("Reader: File = %s, cause = %d damaged record%s skipped (%sthe first at byte %llu), the rest read",
                    m_fileName.c_str(), m_skipped, m_skipped == 1 ? "" : "s",
                    m_headerDamaged ? "the header among them; " : "", static_cast<unsigned long long>(m_firstSkipAt)));
}

bool CLogReader::ReadHeader()
{
    const uint64_t at = m_ar.GetPosition();
    // The header is read from a copy of the bytes it may take at most: a length that claims more fails there
    // at once, before a byte of the text is read (a lying length would take the whole file for its text).
    std::vector<uint8_t> head(kMaxHeaderBytes);
    head.resize(m_ar.Read(head.data(), head.size()));
    // A failed system call is no damage of the file: the reading ends with it.
    if (m_ar.ErrorNumber())
        return !ArchiveFailed();
    CArchive text(head.data(), head.size());
    const bool read = text.ReadString(m_header);
    if (!m_ar.Seek(at + (read ? text.GetPosition() : 0))) {
        // A source that cannot go back: the header is as long as it says, as it is written.
        Fault(AppAlarm::kReadArchive,
              Oru::Format("Reader: File = %s, cause = the header cannot be read", m_fileName.c_str()));
        return false;
    }
    if (read && RecordFollows())
        return true;
    // A header length that lies would take the records for its text, or run past the end of the file: the
    // reading goes on from the first record after where the header starts.
    m_header.clear();
    m_headerDamaged = true;
    m_recordAt = at;
    Fault(AppAlarm::kReadArchive, Oru::Format("Reader: File = %s, cause = the header is damaged", m_fileName.c_str()));
    return Resync();
}

bool CLogReader::RecordFollows()
{
    const uint64_t at = m_ar.GetPosition();
    const uint16_t type = m_ar.ReadU16();
    const uint16_t tag = m_ar.ReadU16();
    const bool ended = m_ar.IsEof();
    // A source that cannot go back is read as it comes.
    if (!m_ar.Seek(at))
        return true;
    // A file cut short right after its header ends where the records would start, as before.
    return ended || type == ECD_END_TAG || IsRecordStart(type, tag);
}

bool CLogReader::SkipUnknown(uint16_t type)
{
    Fault(AppAlarm::kReadTag,
          Oru::Format("Reader: File = %s, cause = record type %u is of no known kind", m_fileName.c_str(), type));
    return SkipToEndWord();
}

bool CLogReader::IsRecordStart(uint16_t type, uint16_t tag)
{
    for (const Handler& e : s_handlers)
        if (e.type == type && e.tag == tag)
            return true;
    return false;
}

bool CLogReader::Resync()
{
    // The damaged record's image, if it began one, is lost with it; the records that would have gone
    // into it (its ping extension, its zoom block) find no image and fall into the same stretch. One
    // already handed over is half-filled now: the sink learns it, so nothing shows it so.
    if (m_img && !m_handed)
        CTgtImg::DelImg(m_img);
    else if (m_img && m_filling)
        m_sink.ImageDamaged(m_img);
    m_img = nullptr;
    m_handed = false;
    m_hasTgtRec = m_hasData = true;
    // The damaged record may have read on into the records after it: the search starts just past its
    // own first byte.
    if (!m_ar.Seek(m_recordAt + 1))
        return false;
    uint8_t last[4] = {};
    for (uint64_t n = 1;; ++n) {
        last[0] = last[1];
        last[1] = last[2];
        last[2] = last[3];
        last[3] = m_ar.ReadU8();
        if (m_ar.Failed())
            return false;
        if (n % kResyncCancelBytes == 0 && m_sink.Cancelled())
            return false;
        const uint16_t type = uint16_t(last[0] | last[1] << 8);
        const uint16_t tag = uint16_t(last[2] | last[3] << 8);
        if (n >= 4 && IsRecordStart(type, tag)) {
            const uint64_t at = m_ar.GetPosition() - 4;
            if (!m_quiet)
                Oru::Console(0, "%s: reading on at byte %llu", m_faultText.c_str(),
                             static_cast<unsigned long long>(at));
            return m_ar.Seek(at);
        }
    }
}

bool CLogReader::SkipToEndWord()
{
    for (;;) {
        const uint16_t w = m_ar.ReadU16();
        if (ArchiveFailed())
            return false;
        if (w == ECD_END_TAG)
            return true;
    }
}

bool CLogReader::CheckEndWord(const char* what)
{
    const uint16_t w = m_ar.ReadU16();
    if (ArchiveFailed())
        return false;
    if (w != ECD_END_TAG)
        return Fail(AppAlarm::kReadEndTag, what);
    return true;
}

void CLogReader::ImageFor(bool& hasPart, bool& otherPart)
{
    if (m_img && !hasPart) {
        m_counted = true;
        return;
    }
    if (!m_handed)
        DropUnhanded();
    m_img = CTgtImg::GetImg();
    otherPart = false;
    m_handed = false;
}

void CLogReader::HandOver()
{
    if (!m_handed) {
        m_handed = true;
        m_sink.Image(m_img);
    }
}

bool CLogReader::ReadSnsr()
{
    if (m_ar.ReadU16() != ECD_SNSR_TAG)
        return !ArchiveFailed() && Fail(AppAlarm::kReadTag, "Sensor version failure");
    m_counted = true;
    const uint8_t code = m_ar.ReadU8();
    if (ArchiveFailed())
        return false;
    std::unique_ptr<CSnsrInf> rec(CSnsrInf::Create(code));
    if (!rec)
        return SkipToEndWord();
    rec->Serialize(m_ar);
    if (!CheckEndWord("Sensor tag failure"))
        return false;
    if (rec->type != SNSR_CLIENT_BINARY)
        m_sink.Snsr(rec.release());
    return true;
}

bool CLogReader::ReadTgtRec()
{
    if (m_ar.ReadU16() != ECD_TGTREC_TAG)
        return !ArchiveFailed() && Fail(AppAlarm::kReadTag, "TgtRec version failure");
    ImageFor(m_hasTgtRec, m_hasData);
    m_filling = true;
    m_img->m_tgtRec.SerializeRB(m_ar);
    m_hasTgtRec = true;
    if (!CheckEndWord("TgtRec end tag failure"))
        return false;
    HandOver();
    return true;
}

bool CLogReader::ReadTgtImg()
{
    if (m_ar.ReadU16() != ECD_TGTIMG_TAG)
        return !ArchiveFailed() && Fail(AppAlarm::kReadTag, "TgtImg version failure");
    ImageFor(m_hasData, m_hasTgtRec);
    m_filling = true;
    m_img->Serialize(m_ar, 0);
    m_hasData = true;
    if (!CheckEndWord("TgtImg tag failure"))
        return false;
    HandOver();
    m_sink.ImageData(m_img);
    return true;
}

bool CLogReader::ReadPingEx()
{
    if (m_ar.ReadU16() != ECD_PINGEX_TAG)
        return !ArchiveFailed() && Fail(AppAlarm::kReadTag, "PingEx version failure");
    if (!m_img || !m_hasData)
        return Fail(AppAlarm::kReadEndTag, "PingEx no image");
    m_counted = true;
    m_filling = true;
    m_img->SerializePingEx(m_ar);
    if (ArchiveFailed())
        return false;
    m_sink.PingEx(m_img);
    m_img->UpdateTargetsWithRollCompensationData();
    return CheckEndWord("PingEx tag failure");
}

bool CLogReader::ReadAcousticZoom()
{
    if (m_ar.ReadU16() != ECD_ACOUSTIC_ZOOM_TAG)
        return !ArchiveFailed() && Fail(AppAlarm::kReadTag, "Acoustic version failure");
    if (!m_img || !m_hasData)
        return Fail(AppAlarm::kReadEndTag, "Acoustic no image");
    m_counted = true;
    m_filling = true;
    m_img->SerializeAcousticZoom(m_ar);
    return CheckEndWord("Acoustic tag failure");
}
