// CArchive: the binary archive (little-endian numbers, the wide-string form) over a file or memory.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// A one-direction byte stream in store (write) or load (read) mode. Numbers are little-endian.
//
// Errors never throw: they are sticky. A read past the end of the data sets IsEof(); a failed
// read or write of the file, or a malformed string, sets the error flag. After either, reads
// give zeros and empty strings and writes are dropped; Failed() tells the caller to give up.
// A string length is never trusted: storage grows only as its bytes actually arrive.
class CArchive {
public:
    enum Mode { load = 0, store = 1 };

    // The size of the buffer between the archive and a file.
    static constexpr size_t kBufferSize = 4096;

    // Over a file opened by path: store creates or truncates it (mode 0644 less the umask),
    // load opens it for reading (regular files only: a device or FIFO is refused, never waited
    // on). IsOpen() tells whether the file could be opened.
    CArchive(const std::string& path, Mode mode);
    CArchive(const char* path, Mode mode) : CArchive(std::string(path ? path : ""), mode) {}
    // Over an open stdio stream or descriptor; closed by Close() only when own is true.
    CArchive(FILE* fp, Mode mode, bool own = false);
    CArchive(int fd, Mode mode, bool own = false);
    // Over memory: store appends to bytes; load reads bytes from its start. The vector must
    // outlive the archive and must not change while it is read.
    CArchive(std::vector<uint8_t>& bytes, Mode mode);
    // Loads from a block of memory that must outlive the archive.
    CArchive(const uint8_t* data, size_t size);

    // Flushes and, where owned, closes.
    ~CArchive();
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    bool IsStoring() const { return m_mode == store; }
    bool IsLoading() const { return m_mode == load; }
    bool IsOpen() const;

    // Sticky state: a read ran past the end of the data.
    bool IsEof() const { return m_eof; }
    // Sticky state: past the end, an I/O error, a malformed string or a file that did not open.
    bool Failed() const { return m_eof || m_error; }
    // The errno of the system call that failed the archive (open, read, write, close); 0 when it
    // failed otherwise (past the end, malformed data) or has not failed.
    int ErrorNumber() const { return m_errno; }
    // Marks the archive as failed (for callers that find their own data malformed).
    void SetError() { m_error = true; }

    // Bytes read or written through the archive so far.
    uint64_t GetPosition() const { return m_pos; }
    // Load mode: reading goes on from pos (bytes from where the archive began), and a failure the data
    // made (the end passed, a malformed value) is cleared, so a reader that found a record damaged can
    // look for the next good one. False, and the archive left as it was, in store mode, after a failed
    // system call, or over a source that cannot seek (a pipe).
    bool Seek(uint64_t pos);
    // Loading: the bytes still to be read, so readers can check a count against what is there
    // before allocating; -1 when the source cannot tell (a pipe or socket) or when storing.
    int64_t Remaining() const;

    // Writes buffered bytes to the file. False when the archive has failed.
    bool Flush();
    // Flushes and closes an owned file; the archive takes no further data. False when it failed.
    bool Close();

    // Raw bytes. Read returns how many bytes were read; a short read zero-fills the rest and
    // sets IsEof(). A number cut short by the end reads as 0 as a whole.
    size_t Read(void* dst, size_t n);
    void Write(const void* src, size_t n);

    uint8_t ReadU8();
    int8_t ReadI8() { return int8_t(ReadU8()); }
    uint16_t ReadU16();
    int16_t ReadI16() { return int16_t(ReadU16()); }
    uint32_t ReadU32();
    int32_t ReadI32() { return int32_t(ReadU32()); }
    uint64_t ReadU64();
    int64_t ReadI64() { return int64_t(ReadU64()); }
    float ReadFloat();
    double ReadDouble();

    void WriteU8(uint8_t v) { Write(&v, 1); }
    void WriteI8(int8_t v) { WriteU8(uint8_t(v)); }
    void WriteU16(uint16_t v);
    void WriteI16(int16_t v) { WriteU16(uint16_t(v)); }
    void WriteU32(uint32_t v);
    void WriteI32(int32_t v) { WriteU32(uint32_t(v)); }
    void WriteU64(uint64_t v);
    void WriteI64(int64_t v) { WriteU64(uint64_t(v)); }
    void WriteFloat(float v);
    void WriteDouble(double v);

    // Strings. WriteString stores the wide form: 0xFF 0xFE 0xFF, the length in UTF-16 units
    // (one byte below 255; else 0xFF and a word below 0xFFFE; else 0xFF, 0xFFFF and a 32-bit
    // length), then the UTF-16LE units. WriteString8 stores the 8-bit form (same length rules,
    // no prefix, one Latin-1 byte a character; characters above U+00FF become '?').
    // ReadString accepts both forms and gives UTF-8; false (and s empty) when it failed.
    void WriteString(const std::string& utf8);
    void WriteString8(const std::string& utf8);
    bool ReadString(std::string& utf8);
    std::string ReadString();

    CArchive& operator<<(bool v)
    {
        WriteU8(v ? 1 : 0);
        return *this;
    }
    CArchive& operator<<(char v)
    {
        WriteU8(uint8_t(v));
        return *this;
    }
    CArchive& operator<<(signed char v)
    {
        WriteI8(v);
        return *this;
    }
    CArchive& operator<<(unsigned char v)
    {
        WriteU8(v);
        return *this;
    }
    CArchive& operator<<(short v)
    {
        WriteI16(v);
        return *this;
    }
    CArchive& operator<<(unsigned short v)
    {
        WriteU16(v);
        return *this;
    }
    CArchive& operator<<(int v)
    {
        WriteI32(v);
        return *this;
    }
    CArchive& operator<<(unsigned int v)
    {
        WriteU32(v);
        return *this;
    }
    // long is 64 bits here; fields that were 32-bit longs use int32_t / uint32_t.
    CArchive& operator<<(long v)
    {
        WriteI64(v);
        return *this;
    }
    CArchive& operator<<(unsigned long v)
    {
        WriteU64(v);
        return *this;
    }
    CArchive& operator<<(long long v)
    {
        WriteI64(v);
        return *this;
    }
    CArchive& operator<<(unsigned long long v)
    {
        WriteU64(v);
        return *this;
    }
    CArchive& operator<<(float v)
    {
        WriteFloat(v);
        return *this;
    }
    CArchive& operator<<(double v)
    {
        WriteDouble(v);
        return *this;
    }
    CArchive& operator<<(const std::string& v)
    {
        WriteString(v);
        return *this;
    }
    // A plain C string goes in the wide form too (never as a bool).
    CArchive& operator<<(const char* v)
    {
        WriteString(v ? std::string(v) : std::string());
        return *this;
    }

    CArchive& operator>>(bool& v)
    {
        v = ReadU8() != 0;
        return *this;
    }
    CArchive& operator>>(char& v)
    {
        v = char(ReadU8());
        return *this;
    }
    CArchive& operator>>(signed char& v)
    {
        v = ReadI8();
        return *this;
    }
    CArchive& operator>>(unsigned char& v)
    {
        v = ReadU8();
        return *this;
    }
    CArchive& operator>>(short& v)
    {
        v = ReadI16();
        return *this;
    }
    CArchive& operator>>(unsigned short& v)
    {
        v = ReadU16();
        return *this;
    }
    CArchive& operator>>(int& v)
    {
        v = ReadI32();
        return *this;
    }
    CArchive& operator>>(unsigned int& v)
    {
        v = ReadU32();
        return *this;
    }
    CArchive& operator>>(long& v)
    {
        v = long(ReadI64());
        return *this;
    }
    CArchive& operator>>(unsigned long& v)
    {
        v = (unsigned long)ReadU64();
        return *this;
    }
    CArchive& operator>>(long long& v)
    {
        v = ReadI64();
        return *this;
    }
    CArchive& operator>>(unsigned long long& v)
    {
        v = ReadU64();
        return *this;
    }
    CArchive& operator>>(float& v)
    {
        v = ReadFloat();
        return *this;
    }
    CArchive& operator>>(double& v)
    {
        v = ReadDouble();
        return *this;
    }
    CArchive& operator>>(std::string& v)
    {
        ReadString(v);
        return *this;
    }

private:
    enum class Backend { Fd, Stdio, Vector, Block };

    void InitFile();
    bool FillBuffer();
    bool FlushBuffer();
    bool WriteOut(const uint8_t* p, size_t n);
    size_t ReadLength(bool& ok);
    void WriteLength(uint64_t n);

    Mode m_mode;
    Backend m_backend;
    int m_fd = -1;
    FILE* m_fp = nullptr;
    bool m_own = false;
    bool m_closed = false;
    std::vector<uint8_t>* m_vec = nullptr;
    const uint8_t* m_block = nullptr;
    size_t m_blockSize = 0;
    size_t m_blockPos = 0;

    // File buffer: store fills [0, m_bufEnd); load reads [m_bufPos, m_bufEnd).
    std::vector<uint8_t> m_buf;
    size_t m_bufPos = 0;
    size_t m_bufEnd = 0;

    uint64_t m_pos = 0;
    bool m_eof = false;
    bool m_error = false;
    int m_errno = 0;
};
