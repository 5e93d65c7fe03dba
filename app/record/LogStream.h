// CLogStream: one open ".ecd" log file, written a framed record at a time; the container's words and record kinds.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class CArchive;
class CSnsrInf;
class CTgtImg;
class CTgtRec;

// Words of the container: two magic words open a file, every record and the file end with the end word.
constexpr uint16_t ECD_FILE_MAGIC = 0x0F0F;
constexpr uint16_t ECD_END_TAG = 0xDEDE;

// Record kinds: the type word that opens a record, and the tag word that must follow it.
enum EcdRecord : uint16_t {
    ECD_SNSR = 1,
    ECD_TGTREC = 2,
    ECD_TGTIMG = 3,
    ECD_PINGEX = 4,
    ECD_ACOUSTIC_ZOOM = 5,
};
constexpr uint16_t ECD_SNSR_TAG = 0xEFEF;
constexpr uint16_t ECD_TGTREC_TAG = 0xDFDF;
constexpr uint16_t ECD_TGTIMG_TAG = 0xCFCF;
constexpr uint16_t ECD_PINGEX_TAG = 0xBFBF;
constexpr uint16_t ECD_ACOUSTIC_ZOOM_TAG = 0xAFAF;

// One entry per record kind: its tag, the alarm a write failure raises, and the name the
// reader's texts use for it.
struct EcdRecordKind {
    EcdRecord type;
    uint16_t tag;
    uint32_t writeAlarm;
    const char* name;
};
// The entry of a type word, or null for a word that is no record kind.
const EcdRecordKind* EcdKind(uint16_t type);

class CLogStream {
public:
    CLogStream();
    virtual ~CLogStream();
    CLogStream(const CLogStream&) = delete;
    CLogStream& operator=(const CLogStream&) = delete;

    // Starts a new file with the header text. A recording never replaces a file: when path is
    // taken, "_1", "_2", ... go in before its last keepSuffix characters (the whole "_IMG.ecd"
    // for the logger; by default the extension), and Path() tells the name made. The file holds
    // an exclusive advisory lock while it is open. False (alarm 6120) when no file could be made.
    bool Open(const std::string& path, const std::string& header, size_t keepSuffix = std::string::npos);
    // Writes the final end word and closes; nothing when not open. A stream stopped by a write
    // failure only lets its file go (the file keeps no final end word).
    void Close();

    // One record each; nothing when the stream is not open. The record stays the caller's.
    void AddSnsr(CSnsrInf* rec);
    // Nothing for a record without targets.
    void AddTgtRec(CTgtRec* rec);
    // Sets the image's run-length threshold to the stream's; threshold 0 also stores the QI block.
    void AddTgtImg(CTgtImg* img);
    void AddPingEx(CTgtImg* img);
    void AddAcousticZoom(CTgtImg* img);

    bool IsOpen() const { return m_open != 0; }
    // The open file is no longer found under its path (its folder was removed, or the file itself, also
    // while another name for it such as a hard link keeps it alive): what goes on into it is not where
    // the recordings are looked for, or lost at the close.
    bool Unlinked() const;
    // Why the last Open made no file, as its alarm said it (the text of the file error's cause); empty
    // after an Open that made one.
    const std::string& OpenCause() const { return m_openCause; }
    // Bytes written to the file so far (0 when no file).
    uint64_t GetPosition() const;
    const std::string& Path() const { return m_path; }

    int m_open = 0;
    uint16_t m_endTag = ECD_END_TAG;
    int m_rleThresh = 3;
    // A name the owner keeps for the file.
    std::string m_sFileName;

private:
    // Opens the frame of a record; false when the stream takes no records.
    bool Begin(const EcdRecordKind& kind);
    // Closes the frame and hands the record to the kernel, so a killed recorder loses at most
    // the record being written. A failed write stops the stream with the kind's alarm.
    void End(const EcdRecordKind& kind);
    void Release();

    std::unique_ptr<CArchive> m_ar;
    int m_fd = -1;
    std::string m_path;
    std::string m_openCause;
};
