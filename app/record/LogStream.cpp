// CLogStream: creating, framing and closing ".ecd" log files.
#include "app/record/LogStream.h"

#include "app/base/AppReportCodes.h"
#include "core/base/Oru.h"
#include "core/base/OruReport.h"
#include "data/SnsrInf.h"
#include "data/TgtImg.h"
#include "platform/sys/Archive.h"
#include "platform/sys/FileLinks.h"
#include "platform/sys/Paths.h"

#include <cerrno>

namespace {

// The reader and the writer share this one table of record kinds.
// Example of a sensor record: 01 00 EF EF 01 <CSnsrPos payload> DE DE.
const EcdRecordKind s_kinds[] = {
    {ECD_SNSR, ECD_SNSR_TAG, AppAlarm::kLogSensor, "Sensor"},
    {ECD_TGTREC, ECD_TGTREC_TAG, AppAlarm::kLogTargetRecord, "TgtRec"},
    {ECD_TGTIMG, ECD_TGTIMG_TAG, AppAlarm::kLogImage, "TgtImg"},
    {ECD_PINGEX, ECD_PINGEX_TAG, AppAlarm::kLogPingExtension, "PingEx"},
    {ECD_ACOUSTIC_ZOOM, ECD_ACOUSTIC_ZOOM_TAG, AppAlarm::kLogPingExtension, "Acoustic"},
};

// A name is tried with this many numbers before the stream gives up on it.
constexpr int kMaxNameSuffix = 9999;

// Content flags of an image record: the QI block goes in only at threshold 0, where the
// recording is meant to be exact.
constexpr unsigned kImgFlagsExact = IMG_QI | IMG_DATA | IMG_RLE;
constexpr unsigned kImgFlagsPacked = IMG_DATA | IMG_RLE;

std::string WithSuffix(const std::string& path, size_t keepSuffix, int n)
{
    if (n == 0)
        return path;
    size_t cut = path.size();
    if (keepSuffix == std::string::npos) {
        const size_t slash = path.find_last_of('/');
        const size_t dot = path.find_last_of('.');
        if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1))
            cut = dot;
    } else if (keepSuffix <= path.size()) {
        cut = path.size() - keepSuffix;
    }
    return path.substr(0, cut) + "_" + std::to_string(n) + path.substr(cut);
}

} // namespace

const EcdRecordKind* EcdKind(uint16_t type)
{
    for (const EcdRecordKind& k : s_kinds)
        if (k.type == type)
            return &k;
    return nullptr;
}

CLogStream::CLogStream() = default;

CLogStream::~CLogStream()
{
    Close();
    Release();
}

void CLogStream::Release()
{
    m_ar.reset(); // closes the descriptor, which lets the lock go
    m_fd = -1;
}

bool CLogStream::Open(const std::string& path, const std::string& header, size_t keepSuffix)
{
    Close();
    Release();
    m_path.clear();
    m_openCause.clear();
    const std::string native = Sys::NativePath(path);
    Oru::CreateDirPath(native);
    int fd = -1;
    int err = 0;
    std::string made;
    for (int n = 0; n <= kMaxNameSuffix && fd < 0; ++n) {
        made = WithSuffix(native, keepSuffix, n);
        fd = Sys::CreateNewFile(made);
        err = fd < 0 ? errno : 0;
        if (fd < 0 && err != EEXIST)
            break;
    }
    if (fd < 0) {
        m_openCause = Oru::FileExceptionStr(Oru::FileCauseFromErrno(err));
        Oru::Alarm(AppAlarm::kLogOpen, 1, "Logger <Open>: unable to open %s, cause = %s", native.c_str(),
                   m_openCause.c_str());
        return false;
    }
    // A fresh file of our own: nobody else can hold a lock on it yet.
    Sys::LockFile(fd, Sys::FileLock::Exclusive);
    m_fd = fd;
    m_path = made;
    m_ar = std::make_unique<CArchive>(fd, CArchive::store, true);
    m_ar->WriteU16(ECD_FILE_MAGIC);
    m_ar->WriteU16(ECD_FILE_MAGIC);
    m_ar->WriteString(header);
    // The header reaches the kernel at once, so even a file killed before its first record reads as empty.
    if (!m_ar->Flush()) {
        const int e = m_ar->ErrorNumber();
        Release();
        m_openCause = Oru::FileExceptionStr(Oru::FileCauseFromErrno(e));
        Oru::Alarm(AppAlarm::kLogOpen, 1, "Logger <Open>: unable to open %s, cause = %s", made.c_str(),
                   m_openCause.c_str());
        return false;
    }
    m_open = 1;
    return true;
}

void CLogStream::Close()
{
    if (!m_open) {
        Release();
        return;
    }
    m_open = 0;
    m_ar->WriteU16(m_endTag);
    // The file then lacks its final end word; say so rather than close it quietly.
    if (!m_ar->Close())
        Oru::Alarm(AppAlarm::kLogSensor, 3, "Log Stream: Logging failed, cause = %s",
                   Oru::FileExceptionStr(Oru::FileCauseFromErrno(m_ar->ErrorNumber())).c_str());
    Release();
}

bool CLogStream::Unlinked() const
{
    return Sys::FileLeftPath(m_fd, m_path);
}

uint64_t CLogStream::GetPosition() const
{
    return m_ar ? m_ar->GetPosition() : 0;
}

bool CLogStream::Begin(const EcdRecordKind& kind)
{
    if (!m_open || !m_ar)
        return false;
    m_ar->WriteU16(kind.type);
    m_ar->WriteU16(kind.tag);
    return true;
}

void CLogStream::End(const EcdRecordKind& kind)
{
    m_ar->WriteU16(m_endTag);
    if (m_ar->Flush())
        return;
    // The stream takes nothing more until it is opened again; its file keeps what had reached it.
    m_open = 0;
    const int e = m_ar->ErrorNumber();
    std::string cause = e ? Oru::ErrorString(uint32_t(e)) : std::string();
    if (cause.size() > 1024)
        cause.resize(1024);
    const char* where = kind.type == ECD_ACOUSTIC_ZOOM ? "LogStream.cpp" : nullptr;
    if (!cause.empty()) {
        if (where)
            Oru::Alarm(kind.writeAlarm, 3, "%s:%d::Log Stream: Logging failed, cause = %s", where, __LINE__,
                       cause.c_str());
        else
            Oru::Alarm(kind.writeAlarm, 3, "Log Stream: Logging failed, cause = %s", cause.c_str());
    } else {
        const std::string code = Oru::FileExceptionStr(Oru::FileCauseFromErrno(e));
        if (where)
            Oru::Alarm(kind.writeAlarm, 3, "%s:%d::Log Stream: Logging failed, cause = unknown error %s", where,
                       __LINE__, code.c_str());
        else
            Oru::Alarm(kind.writeAlarm, 3, "Log Stream: Logging failed, cause = unknown error %s", code.c_str());
    }
}

void CLogStream::AddSnsr(CSnsrInf* rec)
{
    const EcdRecordKind& k = *EcdKind(ECD_SNSR);
    if (!rec || !Begin(k))
        return;
    m_ar->WriteU8(rec->type);
    rec->Serialize(*m_ar);
    End(k);
}

void CLogStream::AddTgtRec(CTgtRec* rec)
{
    const EcdRecordKind& k = *EcdKind(ECD_TGTREC);
    if (!rec || rec->GetCount() == 0 || !Begin(k))
        return;
    rec->SerializeRB(*m_ar);
    End(k);
}

void CLogStream::AddTgtImg(CTgtImg* img)
{
    const EcdRecordKind& k = *EcdKind(ECD_TGTIMG);
    if (!img || !Begin(k))
        return;
    img->m_nRLEThresh = m_rleThresh;
    img->Serialize(*m_ar, m_rleThresh == 0 ? kImgFlagsExact : kImgFlagsPacked);
    End(k);
}

void CLogStream::AddPingEx(CTgtImg* img)
{
    const EcdRecordKind& k = *EcdKind(ECD_PINGEX);
    if (!img || !Begin(k))
        return;
    img->SerializePingEx(*m_ar);
    End(k);
}

void CLogStream::AddAcousticZoom(CTgtImg* img)
{
    const EcdRecordKind& k = *EcdKind(ECD_ACOUSTIC_ZOOM);
    if (!img || !Begin(k))
        return;
    img->SerializeAcousticZoom(*m_ar);
    End(k);
}
