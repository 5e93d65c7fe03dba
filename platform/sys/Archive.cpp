// CArchive: little-endian binary archive over a descriptor, a stdio stream or memory.
#include "platform/sys/Archive.h"

#include "platform/sys/Paths.h"
#include "platform/sys/Utf.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Moves bytes one way between a caller and a descriptor, a stdio stream, a growing vector or a
// fixed block of memory, and builds little-endian numbers and length-prefixed strings on top. The
// typed calls all funnel into Read or Write, which copy straight to or from memory, or go through
// one shared buffer that FillBuffer loads and FlushBuffer empties. The end and error flags are
// shared by every path: once either is set, Read gives zeros and Write drops its data until a
// successful Seek clears them. Stored file data may sit in the buffer until Flush or Close, so a
// caller should check the result of one of these before relying on the file.
CArchive::CArchive(const std::string& path, Mode mode) : m_mode(mode), m_backend(Backend::Fd), m_own(true)
{
    m_fd =
        mode == store ? open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644) : Sys::OpenRegularFile(path);
    if (m_fd < 0) {
        // errno is saved at once, before the buffer allocation in InitFile can change it.
        // Construction still completes, with the error flag making later reads and writes
        // harmless.
        m_errno = errno;
        m_error = true;
    }
    InitFile();
}

CArchive::CArchive(FILE* fp, Mode mode, bool own) : m_mode(mode), m_backend(Backend::Stdio), m_fp(fp), m_own(own)
{
    if (!fp)
        m_error = true;
    InitFile();
}

CArchive::CArchive(int fd, Mode mode, bool own) : m_mode(mode), m_backend(Backend::Fd), m_fd(fd), m_own(own)
{
    if (fd < 0)
        m_error = true;
    InitFile();
}

CArchive::CArchive(std::vector<uint8_t>& bytes, Mode mode) : m_mode(mode), m_backend(Backend::Vector), m_vec(&bytes)
{
    // Loading from a vector is turned into the block case, so Read has one memory path. The
    // pointer and size are taken once, here.
    if (mode == load) {
        m_backend = Backend::Block;
        m_block = bytes.data();
        m_blockSize = bytes.size();
    }
}

CArchive::CArchive(const uint8_t* data, size_t size)
    : m_mode(load), m_backend(Backend::Block), m_block(data), m_blockSize(size)
{
    // A null pointer with size 0 passes as an empty block; the first read then simply reaches the
    // end.
    if (!data && size)
        m_error = true;
}

CArchive::~CArchive()
{
    Close();
}

// Only the file backends call this. Write compares sizes with m_buf.size(), and FillBuffer asks
// for that many bytes, so the buffer must not be empty for them.
void CArchive::InitFile()
{
    m_buf.resize(kBufferSize);
}

bool CArchive::IsOpen() const
{
    switch (m_backend) {
    case Backend::Fd: return m_fd >= 0 && !m_closed;
    case Backend::Stdio: return m_fp != nullptr && !m_closed;
    default: return !m_closed;
    }
}

bool CArchive::FlushBuffer()
{
    if (m_mode != store || m_bufEnd == 0)
        return !m_error;
    // A failed archive discards what it still holds instead of writing data after a gap.
    if (m_error) {
        m_bufEnd = 0;
        return false;
    }
    const size_t n = m_bufEnd;
    // Emptied before the write, so a failed block is not sent a second time when Close flushes
    // again.
    m_bufEnd = 0;
    return WriteOut(m_buf.data(), n);
}

bool CArchive::WriteOut(const uint8_t* p, size_t n)
{
    if (m_backend == Backend::Stdio) {
        if (std::fwrite(p, 1, n, m_fp) != n) {
            m_errno = errno;
            m_error = true;
        }
        return !m_error;
    }
    // write may accept fewer bytes than asked; the loop goes on with the rest, and a call
    // interrupted by a signal is repeated.
    while (n > 0) {
        const ssize_t w = write(m_fd, p, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            m_errno = errno;
            m_error = true;
            return false;
        }
        p += w;
        n -= size_t(w);
    }
    return true;
}

bool CArchive::FillBuffer()
{
    // Both marks are reset before reading, so at the end of the data or after an error the buffer
    // is empty and Seek still computes the right start from m_pos.
    m_bufPos = 0;
    m_bufEnd = 0;
    if (m_backend == Backend::Stdio) {
        const size_t n = std::fread(m_buf.data(), 1, m_buf.size(), m_fp);
        if (n == 0) {
            if (std::ferror(m_fp))
                m_error = true;
            return false;
        }
        m_bufEnd = n;
        return true;
    }
    for (;;) {
        const ssize_t n = read(m_fd, m_buf.data(), m_buf.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            m_errno = errno;
            m_error = true;
            return false;
        }
        m_bufEnd = size_t(n);
        // Zero bytes means the end of the data. It returns false without the error flag, and Read
        // turns that into m_eof.
        return n > 0;
    }
}

bool CArchive::Flush()
{
    if (m_closed)
        return !Failed();
    if (m_mode == store && (m_backend == Backend::Fd || m_backend == Backend::Stdio)) {
        FlushBuffer();
        if (m_backend == Backend::Stdio && !m_error && std::fflush(m_fp) != 0)
            m_error = true;
    }
    return !Failed();
}

bool CArchive::Close()
{
    if (m_closed)
        return !Failed();
    Flush();
    if (m_own) {
        if (m_backend == Backend::Fd && m_fd >= 0) {
            // A close error counts only when storing, since the system may report a delayed write
            // failure here; loaded data has already arrived.
            if (close(m_fd) != 0 && m_mode == store) {
                m_errno = errno;
                m_error = true;
            }
            m_fd = -1;
        } else if (m_backend == Backend::Stdio && m_fp) {
            if (std::fclose(m_fp) != 0 && m_mode == store)
                m_error = true;
            m_fp = nullptr;
        }
    }
    // Set even when the archive does not own the file, so a second Close, such as the
    // destructor's, does nothing but report the state.
    m_closed = true;
    return !Failed();
}

size_t CArchive::Read(void* dst, size_t n)
{
    uint8_t* out = static_cast<uint8_t*>(dst);
    size_t got = 0;
    if (m_mode != load || m_closed)
        m_error = true;
    if (!Failed()) {
        if (m_backend == Backend::Block) {
            got = std::min(n, m_blockSize - m_blockPos);
            // The check keeps memcpy away from the null pointer an empty block may have.
            if (got)
                std::memcpy(out, m_block + m_blockPos, got);
            m_blockPos += got;
        } else {
            while (got < n) {
                if (m_bufPos == m_bufEnd && !FillBuffer())
                    break;
                const size_t k = std::min(n - got, m_bufEnd - m_bufPos);
                std::memcpy(out + got, m_buf.data() + m_bufPos, k);
                m_bufPos += k;
                got += k;
            }
        }
        // A short read counts as the end only if no error explains it, so the two states stay
        // distinct.
        if (got < n && !m_error)
            m_eof = true;
    }
    // Runs after a failure too, so the caller's memory never keeps stale bytes.
    if (got < n)
        std::memset(out + got, 0, n - got);
    m_pos += got;
    return got;
}

bool CArchive::Seek(uint64_t pos)
{
    // A failed system call cannot be undone by moving. Stdio read errors leave m_errno at 0, hence
    // the separate ferror test.
    if (m_mode != load || m_closed || m_errno != 0 || (m_backend == Backend::Stdio && std::ferror(m_fp)))
        return false;
    if (m_backend == Backend::Block) {
        if (pos > m_blockSize)
            return false;
        m_blockPos = size_t(pos);
    } else {
        // The buffer holds the bytes from bufStart on; the file stands at the end of them.
        const uint64_t bufStart = m_pos - m_bufPos;
        // A target inside the buffer needs no system call. With m_pos 5000 and m_bufPos 904, the
        // buffer starts at 4096, so seeking to 4100 just sets m_bufPos to 4. The end itself is
        // included, leaving an empty rest that the next read refills.
        if (pos >= bufStart && pos <= bufStart + m_bufEnd) {
            m_bufPos = size_t(pos - bufStart);
        } else {
            // The move is relative because positions count from where the archive began, which may
            // be mid-file. With a full buffer starting at 4096 the file stands at 8192, so seeking
            // to 100 moves by -8092. A target past the end of a file is accepted here and shows up
            // as the end on the next read.
            const off_t by = off_t(int64_t(pos) - int64_t(bufStart + m_bufEnd));
            const bool moved =
                m_backend == Backend::Stdio ? fseeko(m_fp, by, SEEK_CUR) == 0 : lseek(m_fd, by, SEEK_CUR) >= 0;
            if (!moved)
                return false;
            m_bufPos = m_bufEnd = 0;
        }
    }
    if (m_backend == Backend::Stdio)
        std::clearerr(m_fp);
    m_pos = pos;
    m_eof = false;
    m_error = false;
    return true;
}

void CArchive::Write(const void* src, size_t n)
{
    if (m_mode != store || m_closed || m_backend == Backend::Block)
        m_error = true;
    if (Failed() || n == 0)
        return;
    const uint8_t* p = static_cast<const uint8_t*>(src);
    if (m_backend == Backend::Vector) {
        m_vec->insert(m_vec->end(), p, p + n);
    } else {
        // A block of a buffer or more goes to the file in one call, after what is buffered.
        if (n >= m_buf.size()) {
            // The buffer must go out first, or the large block would land ahead of earlier data.
            if (!FlushBuffer() || !WriteOut(p, n))
                return;
            m_pos += n;
            return;
        }
        size_t done = 0;
        while (done < n) {
            // Flushes only when the buffer is full and more is waiting, so a buffer filled exactly
            // stays until the next write or flush.
            if (m_bufEnd == m_buf.size() && !FlushBuffer())
                return;
            const size_t k = std::min(n - done, m_buf.size() - m_bufEnd);
            std::memcpy(m_buf.data() + m_bufEnd, p + done, k);
            m_bufEnd += k;
            done += k;
        }
    }
    m_pos += n;
}

uint8_t CArchive::ReadU8()
{
    uint8_t b = 0;
    Read(&b, 1);
    return b;
}

uint16_t CArchive::ReadU16()
{
    uint8_t b[2];
    if (Read(b, 2) != 2)
        return 0;
    return uint16_t(b[0] | (b[1] << 8));
}

uint32_t CArchive::ReadU32()
{
    uint8_t b[4];
    if (Read(b, 4) != 4)
        return 0;
    // Each byte is widened before its shift; a plain uint8_t becomes a signed int, where a shift
    // by 24 could reach the sign bit.
    return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}

uint64_t CArchive::ReadU64()
{
    uint8_t b[8];
    if (Read(b, 8) != 8)
        return 0;
    uint64_t v = 0;
    // Starts from the last byte, the most significant, so each earlier one ends up lower.
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | b[i];
    return v;
}

float CArchive::ReadFloat()
{
    const uint32_t u = ReadU32();
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

double CArchive::ReadDouble()
{
    const uint64_t u = ReadU64();
    double d;
    std::memcpy(&d, &u, sizeof d);
    return d;
}

void CArchive::WriteU16(uint16_t v)
{
    const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    Write(b, 2);
}

void CArchive::WriteU32(uint32_t v)
{
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    Write(b, 4);
}

void CArchive::WriteU64(uint64_t v)
{
    // Low half first, which gives the byte order ReadU64 expects.
    WriteU32(uint32_t(v));
    WriteU32(uint32_t(v >> 32));
}

void CArchive::WriteFloat(float v)
{
    uint32_t u;
    std::memcpy(&u, &v, sizeof u);
    WriteU32(u);
}

void CArchive::WriteDouble(double v)
{
    uint64_t u;
    std::memcpy(&u, &v, sizeof u);
    WriteU64(u);
}

void CArchive::WriteLength(uint64_t n)
{
    // The limits are strict because the top values are escapes: 0xFF announces a word. So 254 is
    // the byte FE, while 255 is FF FF 00 and 300 is FF 2C 01.
    if (n < 0xFF) {
        WriteU8(uint8_t(n));
        return;
    }
    WriteU8(0xFF);
    // 0xFFFE is kept out of the word form because ReadString takes it for the wide mark. A length
    // of 65534 therefore goes out as FF FF FF FE FF 00 00.
    if (n < 0xFFFE) {
        WriteU16(uint16_t(n));
        return;
    }
    WriteU16(0xFFFF);
    if (n < 0xFFFFFFFFu) {
        WriteU32(uint32_t(n));
        return;
    }
    WriteU32(0xFFFFFFFFu);
    WriteU64(n);
}

void CArchive::WriteString(const std::string& utf8)
{
    const std::u16string u = Sys::Utf8ToUtf16(utf8);
    WriteU8(0xFF);
    WriteU16(0xFFFE);
    WriteLength(u.size());
    // Units go out in blocks, little-endian whatever the host order.
    uint8_t block[1024];
    size_t i = 0;
    while (i < u.size()) {
        const size_t k = std::min(u.size() - i, sizeof block / 2);
        for (size_t j = 0; j < k; ++j) {
            block[2 * j] = uint8_t(u[i + j]);
            block[2 * j + 1] = uint8_t(u[i + j] >> 8);
        }
        Write(block, 2 * k);
        i += k;
    }
}

void CArchive::WriteString8(const std::string& utf8)
{
    const std::string l = Sys::Utf8ToLatin1(utf8, '?');
    // The length is taken after conversion, since one character may be several bytes in UTF-8 but
    // is one byte here.
    WriteLength(l.size());
    Write(l.data(), l.size());
}

bool CArchive::ReadString(std::string& utf8)
{
    utf8.clear();
    if (Failed())
        return false;
    bool wide = false;
    uint64_t len = ReadU8();
    if (len == 0xFF) {
        uint16_t w = ReadU16();
        // The wide mark is followed by a fresh length, so the length steps start over. For "A" the
        // bytes FF FE FF 01 41 00 give the mark, then length 1, then one unit.
        if (w == 0xFFFE) {
            wide = true;
            len = ReadU8();
            if (len == 0xFF)
                w = ReadU16();
        }
        if (len == 0xFF) {
            len = w;
            if (w == 0xFFFF) {
                len = ReadU32();
                if (len == 0xFFFFFFFFu)
                    len = ReadU64();
            }
        }
    }
    // The length may be made of zeros from a cut-off read, so it is not used until the state is
    // checked.
    if (Failed())
        return false;
    const size_t unit = wide ? 2 : 1;
    // A length beyond what memory holds fails before anything is read or allocated.
    if (m_backend == Backend::Block && len > (m_blockSize - m_blockPos) / unit) {
        m_blockPos = m_blockSize;
        m_eof = true;
        return false;
    }
    // Elsewhere the text grows only as its bytes arrive, so a false length costs at most a block.
    uint8_t block[4096];
    std::u16string u16;
    std::string latin1;
    uint64_t left = len;
    while (left > 0) {
        const size_t k = size_t(std::min<uint64_t>(left, sizeof block / unit));
        // Text gathered so far is dropped; utf8 is assigned only once every unit has arrived.
        if (Read(block, k * unit) != k * unit)
            return false;
        if (wide)
            for (size_t j = 0; j < k; ++j)
                u16 += char16_t(block[2 * j] | (block[2 * j + 1] << 8));
        else
            latin1.append(reinterpret_cast<const char*>(block), k);
        left -= k;
    }
    utf8 = wide ? Sys::Utf16ToUtf8(u16) : Sys::Latin1ToUtf8(latin1);
    return true;
}

std::string CArchive::ReadString()
{
    std::string s;
    // A failure gives the same empty string as a stored empty one; Failed() tells them apart.
    ReadString(s);
    return s;
}

int64_t CArchive::Remaining() const
{
    // A failed load has nothing more to give and reports 0; storing or closed archives report -1.
    if (m_mode != load || m_closed || Failed())
        return m_mode == load && !m_closed ? 0 : -1;
    if (m_backend == Backend::Block)
        return int64_t(m_blockSize - m_blockPos);
    const int fd = m_backend == Backend::Stdio ? (m_fp ? fileno(m_fp) : -1) : m_fd;
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    const off_t at = m_backend == Backend::Stdio ? off_t(std::ftell(m_fp)) : lseek(fd, 0, SEEK_CUR);
    if (at < 0)
        return -1;
    const int64_t inFile = st.st_size > at ? int64_t(st.st_size - at) : 0;
    // The file position is already past the buffered bytes, so the unread ones are added back. In
    // a 10000-byte file with 4096 buffered and 100 consumed, 5904 + 3996 gives 9900.
    return inFile + int64_t(m_bufEnd - m_bufPos);
}
