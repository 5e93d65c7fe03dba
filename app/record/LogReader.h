// CLogReader: reads the records of an ".ecd" log file from an archive and hands them, grouped into images, to a sink.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class CArchive;
class CSnsrInf;
class CTgtImg;

// Who takes what a log file holds.
class CLogSink {
public:
    virtual ~CLogSink() = default;
    // A sensor record; the sink owns it. Client binary records never come here.
    virtual void Snsr(CSnsrInf* rec) = 0;
    // An image, handed over once, after its first record (a target record or its pixels) has been
    // read whole; the sink owns it from then on, but the reader goes on reading the rest of the
    // image's records into it, so the sink keeps it alive until the next image comes or the
    // reading ends.
    virtual void Image(CTgtImg* img) = 0;
    // The image's pixels have been read (its slot is known).
    virtual void ImageData(CTgtImg*) {}
    // The image's ping extension has been read (the sonar model it tells).
    virtual void PingEx(CTgtImg*) {}
    // A record of an image already handed over proved damaged while it was read into it: the image is
    // half-filled. It stays the sink's; a sink that shows images drops it.
    virtual void ImageDamaged(CTgtImg*) {}
    // Checked before every record: true ends the reading.
    virtual bool Cancelled() { return false; }
};

class CLogReader {
public:
    // How a reading ended.
    enum class End { EndWord, Cancelled, Limit, Alarm };
    // A file loads at most this many images.
    static constexpr int kMaxImagesLoaded = 10000;
    // The longest header a reading takes (characters); the logger writes a word or three. A longer one is
    // damaged, and the reading goes on from the first record after it.
    static constexpr uint64_t kMaxHeaderChars = 1024;
    // Its bytes at most: the wide form's marker and longest length prefix, then two bytes a character.
    static constexpr size_t kMaxHeaderBytes = 16 + 2 * kMaxHeaderChars;

    CLogReader(CArchive& ar, std::string fileName, CLogSink& sink);
    ~CLogReader();
    CLogReader(const CLogReader&) = delete;
    CLogReader& operator=(const CLogReader&) = delete;

    // Reads the whole file: the two magic words, the header, then records until the final end
    // word, a cancel, the image limit or a fault. A damaged record costs only itself: the reading
    // takes up again where the next record of a known kind starts, and once it has ended one alarm
    // says how many were skipped. A damaged header (longer than kMaxHeaderChars, or not followed by a
    // record) and a record of no known kind count among them. A fault with no good record after it (a file cut short) raises
    // its alarm and stops; what was handed over before it stays with the sink.
    End Read();

    // A file read for what it holds, not played (the files before the one a replay starts at): its damage is
    // kept in Alarm() and AlarmText() but said nowhere, since the operator did not ask for it.
    void Quiet() { m_quiet = true; }

    // The alarm that stopped the reading or told of records skipped, 0 when none, and its text as the
    // operator read it.
    uint32_t Alarm() const { return m_alarm; }
    const std::string& AlarmText() const { return m_alarmText; }
    // The damaged records passed over (a stretch of damage counts once, with the records of its image).
    int Skipped() const { return m_skipped; }
    // The header text, as read (empty when it was damaged).
    const std::string& Header() const { return m_header; }
    bool HeaderDamaged() const { return m_headerDamaged; }

private:
    struct Handler;
    static const Handler s_handlers[];

    bool ReadSnsr();
    bool ReadTgtRec();
    bool ReadTgtImg();
    bool ReadPingEx();
    bool ReadAcousticZoom();

    // After a fault: drops what the damaged record began and moves the archive to the next place where
    // a record of a known kind starts (its type and tag words). False when the data ends first, the
    // archive cannot go back, or the sink cancels.
    bool Resync();
    // Whether two words read as the start of a record this reader knows.
    static bool IsRecordStart(uint16_t type, uint16_t tag);
    // Reads the header; false when the reading cannot go on. A damaged one is noted and passed over.
    bool ReadHeader();
    // Whether what follows the header is a record, the final end word or the end of the file; the
    // archive stays where it was.
    bool RecordFollows();
    // A record of no known kind: noted as damage and passed over to its end word.
    bool SkipUnknown(uint16_t type);
    // The reading ends with the fault that began the damage it could not get past.
    End RaiseFault();
    // The reading ended well: says how many damaged records it skipped, if any.
    void ReportSkipped();
    // Reads words up to and with the next end word; false when the file ends first.
    bool SkipToEndWord();
    // Makes the current image the one the record goes into: the current one when it lacks this
    // part, else a new one from the pool.
    void ImageFor(bool& hasPart, bool& otherPart);
    void HandOver();
    bool CheckEndWord(const char* what);
    // Raises an alarm of the reading and keeps its text.
    void Raise(uint32_t code, const std::string& text);
    // Notes a fault of the record being read; the reading decides whether it ends there.
    bool Fault(uint32_t code, const std::string& text);
    bool Fail(uint32_t code, const char* what);
    bool ArchiveFailed();
    void DropUnhanded();

    CArchive& m_ar;
    std::string m_fileName;
    CLogSink& m_sink;
    std::string m_header;
    uint32_t m_alarm = 0;
    std::string m_alarmText;
    CTgtImg* m_img = nullptr;
    bool m_hasTgtRec = true;
    bool m_hasData = true;
    bool m_handed = false;
    // The record being read goes into the current image.
    bool m_filling = false;
    bool m_headerDamaged = false;
    bool m_quiet = false;
    // Whether the record just read goes toward the image count.
    bool m_counted = false;
    // Where the record being read starts, and where the file ended when the reading began (-1: the source
    // cannot tell), in bytes from the file's start: a record refused for want of bytes is reported by them.
    uint64_t m_recordAt = 0;
    int64_t m_fileEnd = -1;
    // The fault that began the stretch of damage being passed over (code 0: none), and where it began.
    uint32_t m_faultCode = 0;
    std::string m_faultText;
    uint64_t m_faultAt = 0;
    int m_skipped = 0;
    uint32_t m_firstSkipCode = 0;
    uint64_t m_firstSkipAt = 0;
};
