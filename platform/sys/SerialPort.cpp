// CSerial on termios2 (any baud rate, 14400 and 56000 included), exclusive opens, and the COM name table.
#include "platform/sys/SerialPort.h"

#include "platform/sys/SettingsStore.h"

// termios2 comes from the kernel headers; <termios.h> would clash with them, so it is not used here.
#include <algorithm>
#include <asm/termbits.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <mutex>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Drives a tty device through a COM-port style interface: a name is resolved to a device path
// through the table guarded here, the device is opened exclusively and made raw, and later calls
// work on the one descriptor held in m_fd. Reads and writes share a single loop that tries the
// call first and polls against a deadline only when it cannot go on. Kernel failures become COM
// error numbers, and most public calls leave their outcome in m_lastError. Open has to come before
// the line settings, waits and transfers, which otherwise answer kErrInvalidHandle or an
// equivalent value.
std::mutex g_tableMutex;
std::map<int, std::string> g_table;
std::string g_ttyClass = "/sys/class/tty/";

const char* const kComSection = "COM Ports";

// EBUSY is what opening a tty held with TIOCEXCL answers, and EWOULDBLOCK what a non-blocking
// flock answers when another holder has the lock, so both ways of finding a port in use end as
// kErrSharingViolation. Codes not listed fall to kErrGenFailure.
uint32_t FromErrno(int e)
{
    switch (e) {
    case 0: return CSerial::kSuccess;
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case ENOTDIR: return CSerial::kErrFileNotFound;
    case EACCES:
    case EPERM:
    case EROFS: return CSerial::kErrAccessDenied;
    case EBUSY:
    case EWOULDBLOCK: return CSerial::kErrSharingViolation;
    case EINVAL: return CSerial::kErrInvalidParameter;
    case EIO: return CSerial::kErrIoDevice;
    case EBADF: return CSerial::kErrInvalidHandle;
    default: return CSerial::kErrGenFailure;
    }
}

// termios2 carries the speeds as plain numbers in c_ispeed and c_ospeed, which is what lets
// Configure ask for a rate that has no B constant. On failure errno is left for the caller to map.
bool GetState(int fd, termios2& t)
{
    return ::ioctl(fd, TCGETS2, &t) == 0;
}
bool SetState(int fd, const termios2& t)
{
    return ::ioctl(fd, TCSETS2, &t) == 0;
}

// The line settings a getter reports from: kSuccess with t filled, kErrInvalidHandle for a closed
// port, or the code of the errno that refused the read.
uint32_t ReadState(int fd, termios2& t)
{
    if (fd < 0)
        return CSerial::kErrInvalidHandle;
    return GetState(fd, t) ? CSerial::kSuccess : FromErrno(errno);
}

// Modem lines: ports without them (pseudo-terminals) refuse the request, which is no failure.
bool ModemLines(int fd, bool set, int bits)
{
    // TIOCMBIS and TIOCMBIC touch just the bits passed in, so lines not named keep their level.
    if (::ioctl(fd, set ? TIOCMBIS : TIOCMBIC, &bits) == 0)
        return true;
    return errno == ENOTTY || errno == EINVAL;
}

// The kernel's modem lines through TIOCMGET, TIOCMBIS and TIOCMBIC.
class CKernelModemLines : public CModemLines {
public:
    // Pairs each CModemLines bit with the kernel's TIOCM bit. The two numberings differ, so Get
    // and Change both translate through this table; a new line needs one entry here.
    static constexpr std::pair<uint32_t, int> kMap[] = {
        {kRts, TIOCM_RTS}, {kDtr, TIOCM_DTR}, {kCts, TIOCM_CTS}, {kDsr, TIOCM_DSR}, {kRing, TIOCM_RI}, {kCd, TIOCM_CD},
    };
    // lines is written on success only; after a failure the caller's value is unchanged.
    uint32_t Get(int fd, uint32_t& lines) override
    {
        int bits = 0;
        if (::ioctl(fd, TIOCMGET, &bits) != 0)
            return Failure(errno);
        lines = 0;
        for (const auto& [ours, kernel] : kMap)
            if (bits & kernel)
                lines |= ours;
        return CSerial::kSuccess;
    }
    // Gathers the requested lines into one mask so that a single request changes them together.
    // For kRts | kDtr (0x03) the mask is TIOCM_RTS | TIOCM_DTR.
    uint32_t Change(int fd, uint32_t lines, bool raise) override
    {
        int bits = 0;
        for (const auto& [ours, kernel] : kMap)
            if (lines & ours)
                bits |= kernel;
        if (::ioctl(fd, raise ? TIOCMBIS : TIOCMBIC, &bits) != 0)
            return Failure(errno);
        return CSerial::kSuccess;
    }

private:
    // ENOTTY and EINVAL mean the device has no such lines. Unlike ModemLines, which lets this pass
    // for SetHandshake, the driver reports it, so callers can tell it from a change that was made.
    static uint32_t Failure(int e) { return e == ENOTTY || e == EINVAL ? CSerial::kErrNotSupported : FromErrno(e); }
};

// True unless the kernel lists the device as a ttyS without a UART (type 0).
bool HasUart(const std::string& path)
{
    // "/dev/ttyS2" gives "ttyS2", the folder name under the tty class; a path without a slash is
    // taken whole.
    const size_t slash = path.rfind('/');
    const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    // Other device names are not checked for a type at all, so a USB adapter passes here.
    if (name.rfind("ttyS", 0) != 0)
        return true;
    std::string folder;
    {
        // The folder is copied under the lock and the file is read after the lock is released, so
        // slow file access does not hold up users of the table.
        std::lock_guard<std::mutex> l(g_tableMutex);
        folder = g_ttyClass;
    }
    std::ifstream type(folder + name + "/type");
    int t = -1;
    if (!(type >> t))
        return true; // nothing listed: existence decides
    return t != 0;
}

// Never goes below 0, so a deadline already passed turns into a poll that returns at once.
// Fractions are cut off: with 0.6 ms left the answer is 0.
uint32_t Remaining(std::chrono::steady_clock::time_point end)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    return left.count() > 0 ? uint32_t(left.count()) : 0;
}

} // namespace

// Close accepts a port that is already closed, so an explicit Close before destruction does no
// harm. A virtual call from a destructor does not reach an override in a derived class.
CSerial::~CSerial()
{
    Close();
}

void CSerial::SetPortPath(int n, const std::string& path)
{
    std::lock_guard<std::mutex> l(g_tableMutex);
    // An empty path removes the entry, and PortPath then answers the default device again.
    if (path.empty())
        g_table.erase(n);
    else
        g_table[n] = path;
}

// Port numbers start at 1 and ttyS numbers at 0, so port 3 without an entry is /dev/ttyS2. Zero
// and negative numbers give an empty path, which Open reports as kErrFileNotFound.
std::string CSerial::PortPath(int n)
{
    if (n <= 0)
        return {};
    std::lock_guard<std::mutex> l(g_tableMutex);
    auto it = g_table.find(n);
    if (it != g_table.end())
        return it->second;
    return "/dev/ttyS" + std::to_string(n - 1);
}

bool CSerial::IsMapped(int n)
{
    std::lock_guard<std::mutex> l(g_tableMutex);
    return g_table.count(n) != 0;
}

// Absolute paths pass through untouched. Otherwise the device prefix is cut off and the digits
// after COM are looked up: "\\.\COM3" becomes "COM3", then 3, then the path of port 3. "COM" and
// "com" are accepted, mixed case is not.
std::string CSerial::ResolveName(const std::string& name)
{
    if (!name.empty() && name[0] == '/')
        return name;
    std::string s = name;
    if (s.rfind("\\\\.\\", 0) == 0)
        s = s.substr(4);
    if (s.size() < 4 || (s.compare(0, 3, "COM") != 0 && s.compare(0, 3, "com") != 0))
        return {};
    int n = 0;
    for (size_t i = 3; i < s.size(); ++i) {
        // The test on n comes before the multiplication, so n cannot exceed 100000 * 10 + 9 =
        // 1000009 and int does not overflow.
        if (s[i] < '0' || s[i] > '9' || n > 100000)
            return {};
        n = n * 10 + (s[i] - '0');
    }
    return PortPath(n);
}

bool CSerial::PortExists(int n)
{
    const std::string p = PortPath(n);
    struct stat st;
    // The order matters: the empty path of an invalid number is refused before stat, and the UART
    // question is asked only about an existing character device.
    return !p.empty() && ::stat(p.c_str(), &st) == 0 && S_ISCHR(st.st_mode) && HasUart(p);
}

void CSerial::SetTtyClassFolder(const std::string& folder)
{
    std::lock_guard<std::mutex> l(g_tableMutex);
    // HasUart appends the device name directly to this string, hence the slash added when it is
    // missing.
    g_ttyClass = folder.empty() || folder.back() == '/' ? folder : folder + "/";
}

namespace {
// n of a key "COM<n>" (n from 1), else 0.
int ComKeyNumber(const std::string& key)
{
    // At most nine characters means at most six digits, so n stays within 999999 and needs no
    // overflow check. The match is case-sensitive, unlike the key comparison inside the store.
    if (key.size() < 4 || key.size() > 9 || key.compare(0, 3, "COM") != 0)
        return 0;
    int n = 0;
    for (size_t i = 3; i < key.size(); ++i) {
        if (key[i] < '0' || key[i] > '9')
            return 0;
        n = n * 10 + (key[i] - '0');
    }
    return n;
}
} // namespace

// The new table is built before the lock is taken, so the store's file reading happens outside it
// and other threads see either the old table or the complete new one. Entries set earlier with
// SetPortPath are gone afterwards unless the store holds them.
int CSerial::LoadPortTable(const CSettingsStore& store)
{
    std::map<int, std::string> table;
    for (const auto& [key, value] : store.Values(kComSection)) {
        const int n = ComKeyNumber(key);
        // Entries with an empty value are skipped, which leaves their port on its default device.
        // This is how a default stored by StorePortPath takes effect on loading.
        if (n > 0 && !value.empty() && value[0] == '/')
            table[n] = value;
    }
    // Counted before the move, since the moved-from map no longer has a dependable size.
    const int count = int(table.size());
    std::lock_guard<std::mutex> l(g_tableMutex);
    g_table = std::move(table);
    return count;
}

bool CSerial::StorePortPath(CSettingsStore& store, int n, const std::string& path)
{
    // An empty path is allowed, as it means the default; any other must be absolute, the same
    // condition LoadPortTable sets for taking a value.
    if (n <= 0 || (!path.empty() && path[0] != '/'))
        return false;
    const std::string key = "COM" + std::to_string(n);
    // An empty value (not a removal) so that it also hides an entry of the read-only machine file.
    const bool ok = store.SetString(kComSection, key, path);
    // The table in memory changes only after the store has saved, so a failed save leaves both as
    // they were.
    if (ok)
        SetPortPath(n, path);
    return ok;
}

void CSerial::SetModemLineDriver(std::shared_ptr<CModemLines> driver)
{
    // A null driver is not replaced here: the next GetModemLines or ChangeModemLines finds m_lines
    // empty and creates the kernel driver.
    m_lines = std::move(driver);
}

uint32_t CSerial::GetModemLines(uint32_t& lines)
{
    if (!IsOpen())
        return Result(kErrInvalidHandle);
    // Created on first use, so a driver set before or after Open is kept and a port whose lines
    // are never asked for needs none.
    if (!m_lines)
        m_lines = std::make_shared<CKernelModemLines>();
    return Result(m_lines->Get(m_fd, lines));
}

uint32_t CSerial::ChangeModemLines(uint32_t lines, bool raise)
{
    if (!IsOpen())
        return Result(kErrInvalidHandle);
    if (!m_lines)
        m_lines = std::make_shared<CKernelModemLines>();
    return Result(m_lines->Change(m_fd, lines, raise));
}

uint32_t CSerial::Open(const std::string& name, uint32_t /*inQueue*/, uint32_t /*outQueue*/, bool overlapped)
{
    if (IsOpen())
        return Result(kErrAlreadyInitialized);
    const std::string path = ResolveName(name);
    if (path.empty())
        return Result(kErrFileNotFound);
    // Non-blocking descriptor: every wait below is an explicit poll with its own limit.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return Result(FromErrno(errno));
    // Not shared: TIOCEXCL keeps others' opens out (root excepted), the lock keeps out other users
    // of this class whoever they run as.
    termios2 t;
    // Reading the line settings doubles as the test that the path is a tty: a regular file answers
    // ENOTTY, reported as kErrInvalidHandle.
    if (!GetState(fd, t)) {
        // errno is saved first because close may overwrite it.
        const int e = errno;
        ::close(fd);
        return Result(e == ENOTTY ? kErrInvalidHandle : FromErrno(e));
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ioctl(fd, TIOCEXCL) != 0) {
        const int e = errno;
        ::close(fd);
        return Result(FromErrno(e));
    }
    // Assigned only once the lock and exclusive mode are held, so the failure paths above close a
    // local descriptor and the object stays closed. SetEventMask and SetReadMode below check
    // IsOpen and so must come after it.
    m_fd = fd;
    m_overlapped = overlapped;
    m_received = 0;
    m_eventChar = 0;
    m_halfStop = false;
    SetEventMask(kEvRxChar | kEvBreak | kEvErr);
    // The port's own configuration, made raw: bytes pass unchanged, nothing is echoed.
    if (GetState(m_fd, t)) {
        t.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL);
        t.c_oflag &= ~tcflag_t(OPOST);
        t.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
        // CREAD turns the receiver on; CLOCAL makes the line ignore carrier detect, so a device
        // that does not drive that line still works.
        t.c_cflag |= CREAD | CLOCAL;
        // With VMIN and VTIME both 0 a read returns 0 at once when no byte is waiting. Transfer
        // relies on this and does its own waiting.
        t.c_cc[VMIN] = 0;
        t.c_cc[VTIME] = 0;
        SetState(m_fd, t);
    }
    return SetReadMode(kReadNonBlocking);
}

uint32_t CSerial::Close()
{
    if (!IsOpen())
        return Result(kSuccess);
    ::ioctl(m_fd, TIOCNXCL);
    const int rc = ::close(m_fd);
    // Cleared even when close reports an error: on Linux the descriptor is released anyway, and
    // closing the same number again could hit a file opened by another thread.
    m_fd = -1;
    m_eventMask = 0;
    return Result(rc == 0 ? kSuccess : FromErrno(errno));
}

uint32_t CSerial::DiscardInput(uint32_t* waiting)
{
    if (!IsOpen())
        return Result(kErrInvalidHandle);
    int held = 0;
    // The count is informative only; if it cannot be had, 0 is reported and the flush still goes
    // ahead.
    if (::ioctl(m_fd, TIOCINQ, &held) != 0)
        held = 0;
    if (waiting)
        *waiting = uint32_t(std::max(held, 0));
    if (::ioctl(m_fd, TCFLSH, TCIFLUSH) != 0)
        return Result(FromErrno(errno));
    return Result(kSuccess);
}

// Changes a copy of the current settings and hands it to the kernel in one call after all
// arguments have been checked, so a refused argument leaves the line as it was. Flags that do not
// concern speed or framing, handshake among them, are carried over.
uint32_t CSerial::Configure(uint32_t baud, int dataBits, int parity, int stopBits)
{
    if (!IsOpen())
        return Result(kErrInvalidHandle);
    termios2 t;
    if (!GetState(m_fd, t))
        return Result(FromErrno(errno));
    tcflag_t size;
    switch (dataBits) {
    case 5: size = CS5; break;
    case 6: size = CS6; break;
    case 7: size = CS7; break;
    case 8: size = CS8; break;
    default: return Result(kErrInvalidParameter);
    }
    if (parity < kNoParity || parity > kSpaceParity || stopBits < kOneStopBit || stopBits > kTwoStopBits || baud == 0)
        return Result(kErrInvalidParameter);
    t.c_cflag &= ~tcflag_t(CBAUD | CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
    // BOTHER tells the kernel to take the rate from c_ospeed instead of a coded constant, so baud
    // 14400 is stored as 14400.
    t.c_cflag |= BOTHER | size;
    t.c_cflag &= ~tcflag_t(CBAUD << IBSHIFT); // input speed follows the output speed
    t.c_ispeed = t.c_ospeed = baud;
    if (parity != kNoParity) {
        t.c_cflag |= PARENB;
        if (parity == kOddParity || parity == kMarkParity)
            t.c_cflag |= PARODD;
        // CMSPAR makes the parity bit fixed: with PARODD it is mark, without it space. GetParity
        // decodes the same combinations.
        if (parity == kMarkParity || parity == kSpaceParity)
            t.c_cflag |= CMSPAR;
        t.c_iflag |= INPCK;
    } else {
        t.c_iflag &= ~tcflag_t(INPCK);
    }
    // Both 1.5 and 2 stop bits set CSTOPB; m_halfStop below is what lets GetStopBits tell them
    // apart.
    if (stopBits != kOneStopBit)
        t.c_cflag |= CSTOPB;
    if (!SetState(m_fd, t))
        return Result(FromErrno(errno));
    m_halfStop = stopBits == kOne5StopBits;
    return Result(kSuccess);
}

uint32_t CSerial::SetEventChar(uint8_t c, bool adjustMask)
{
    if (!IsOpen())
        return Result(kErrInvalidHandle);
    m_eventChar = c;
    // The flag bit is added to the mask in force, so the other events selected earlier stay
    // selected.
    if (adjustMask)
        return SetEventMask(m_eventMask | kEvRxFlag);
    return Result(kSuccess);
}

uint32_t CSerial::SetEventMask(uint32_t mask)
{
    if (!IsOpen())
        return Result(kErrInvalidHandle);
    m_eventMask = mask;
    return Result(kSuccess);
}

// Without overlapped mode a record or a finite time-out is refused: Read with a limit of 500 on a
// plain port answers kErrInvalidFunction. Being const it does not record the error; callers pass
// it through Result.
uint32_t CSerial::CheckIo(CSerialOverlapped* ov, uint32_t timeoutMs) const
{
    if (!IsOpen())
        return kErrInvalidHandle;
    if (!m_overlapped && (ov || timeoutMs != kInfinite))
        return kErrInvalidFunction;
    return kSuccess;
}

int CSerial::WaitReady(short events, uint32_t ms) const
{
    // The end is fixed once, so a wait interrupted by a signal resumes with what is left: of 100
    // ms, 60 remain after an interruption at 40.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms == kInfinite ? 0 : ms);
    for (;;) {
        pollfd p{m_fd, events, 0};
        const int wait = ms == kInfinite ? -1 : int(Remaining(end));
        const int rc = ::poll(&p, 1, wait);
        // poll reports POLLHUP and POLLERR without being asked for them, so they are looked at
        // before the requested events. A wait for POLLOUT gets kHangUp here even if input is
        // pending.
        if (rc > 0 && (p.revents & (POLLHUP | POLLERR))) {
            // Bytes that came before a hang-up are still there to read; after them, the hang-up.
            int waiting = 0;
            const bool bytes = (events & POLLIN) && ::ioctl(m_fd, FIONREAD, &waiting) == 0 && waiting > 0;
            return bytes ? 1 : kHangUp;
        }
        if (rc > 0)
            return (p.revents & events) ? 1 : -1;
        if (rc == 0)
            return 0;
        if (errno != EINTR)
            return -1;
    }
}

bool CSerial::HungUp() const
{
    if (!IsOpen())
        return false;
    pollfd p{m_fd, POLLIN, 0};
    // The zero time-out makes this a mere look. Waiting data also gives a positive count, so the
    // flags decide.
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL));
}

uint32_t CSerial::WaitEvent(CSerialOverlapped* ov, uint32_t timeoutMs)
{
    if (const uint32_t e = CheckIo(ov, timeoutMs))
        return Result(e);
    // Cleared before waiting, so ReceivedEvents does not show an earlier event after a failed or
    // timed-out wait.
    m_received = 0;
    // Incoming bytes are the event the tty layer can wait for; break and line errors arrive as data.
    if (!(m_eventMask & (kEvRxChar | kEvRxFlag)))
        return Result(timeoutMs == kInfinite ? kErrInvalidParameter : kErrTimeout);
    const int r = WaitReady(POLLIN, timeoutMs);
    if (r == 0)
        return Result(kErrTimeout);
    if (r == kHangUp)
        return Result(kErrHungUp);
    if (r < 0)
        return Result(kErrIoDevice);
    m_received = m_eventMask & kEvRxChar;
    if (ov)
        ov->done = true;
    return Result(kSuccess);
}

uint32_t CSerial::SetHandshake(int handshake)
{
    if (handshake < kHandshakeOff || handshake > kHandshakeSoftware)
        return Result(kErrInvalidArg);
    if (!IsOpen())
        return Result(kErrInvalidHandle);
    termios2 t;
    if (!GetState(m_fd, t))
        return Result(FromErrno(errno));
    // Both kinds are cleared before one is set, so switching from software to hardware leaves no
    // XON/XOFF handling behind.
    t.c_cflag &= ~tcflag_t(CRTSCTS);
    t.c_iflag &= ~tcflag_t(IXON | IXOFF);
    if (handshake == kHandshakeHardware)
        t.c_cflag |= CRTSCTS;
    else if (handshake == kHandshakeSoftware)
        t.c_iflag |= IXON | IXOFF;
    if (!SetState(m_fd, t))
        return Result(FromErrno(errno));
    // Under hardware handshake the driver drives RTS; DTR is raised to show we are there.
    // Otherwise both lines are left low.
    if (!ModemLines(m_fd, handshake == kHandshakeHardware, TIOCM_DTR | TIOCM_RTS))
        return Result(FromErrno(errno));
    return Result(kSuccess);
}

uint32_t CSerial::SetReadMode(int mode)
{
    if (mode != kReadNonBlocking && mode != kReadBlocking)
        return Result(kErrInvalidArg);
    if (!IsOpen())
        return Result(kErrInvalidHandle);
    m_readMode = mode;
    return Result(kSuccess);
}

int32_t CSerial::GetBaudRate()
{
    termios2 t;
    // Result records the outcome on success too, so GetLastError afterwards belongs to this call;
    // -1 marks failure. The other line getters work the same way.
    if (Result(ReadState(m_fd, t)) != kSuccess)
        return -1;
    return int32_t(t.c_ospeed);
}

int32_t CSerial::GetDataBits()
{
    termios2 t;
    if (Result(ReadState(m_fd, t)) != kSuccess)
        return -1;
    switch (t.c_cflag & CSIZE) {
    case CS5: return 5;
    case CS6: return 6;
    case CS7: return 7;
    default: return 8;
    }
}

int32_t CSerial::GetParity()
{
    termios2 t;
    if (Result(ReadState(m_fd, t)) != kSuccess)
        return -1;
    if (!(t.c_cflag & PARENB))
        return kNoParity;
    const bool odd = t.c_cflag & PARODD;
    if (t.c_cflag & CMSPAR)
        return odd ? kMarkParity : kSpaceParity;
    return odd ? kOddParity : kEvenParity;
}

int32_t CSerial::GetStopBits()
{
    termios2 t;
    if (Result(ReadState(m_fd, t)) != kSuccess)
        return -1;
    if (!(t.c_cflag & CSTOPB))
        return kOneStopBit;
    // The kernel's flag reads the same for 1.5 and 2, so the answer comes from the last successful
    // Configure; Open resets it to false.
    return m_halfStop ? kOne5StopBits : kTwoStopBits;
}

int32_t CSerial::GetHandshake()
{
    termios2 t;
    if (Result(ReadState(m_fd, t)) != kSuccess)
        return -1;
    if (t.c_cflag & CRTSCTS)
        return kHandshakeHardware;
    // Software handshake is reported only when both directions are on, as SetHandshake sets them;
    // a line with just one of the flags counts as off.
    if ((t.c_iflag & IXON) && (t.c_iflag & IXOFF))
        return kHandshakeSoftware;
    return kHandshakeOff;
}

uint32_t CSerial::GetEventMask()
{
    return IsOpen() ? m_eventMask : 0;
}

uint8_t CSerial::GetEventChar()
{
    // 0 is also a valid event character, so only GetLastError tells a closed port apart.
    if (!IsOpen())
        return Result(kErrInvalidHandle), 0;
    return m_eventChar;
}

uint32_t CSerial::WriteText(const char* text, uint32_t* written, CSerialOverlapped* ov, uint32_t timeoutMs)
{
    // A null text becomes length 0, which Transfer accepts and completes with nothing written.
    return Write(text, text ? uint32_t(std::strlen(text)) : 0, written, ov, timeoutMs);
}

uint32_t CSerial::Write(const void* data, uint32_t length, uint32_t* written, CSerialOverlapped* ov, uint32_t timeoutMs)
{
    // The cast is only there to share Transfer; with out true the bytes are passed to ::write and
    // not modified.
    return Transfer(const_cast<void*>(data), length, written, ov, timeoutMs, true);
}

uint32_t CSerial::Read(void* buffer, uint32_t length, uint32_t* read, CSerialOverlapped* ov, uint32_t timeoutMs)
{
    return Transfer(buffer, length, read, ov, timeoutMs, false);
}

uint32_t CSerial::Transfer(void* bytes, uint32_t length, uint32_t* moved, CSerialOverlapped* ov, uint32_t timeoutMs,
                           bool out)
{
    // Set before the checks, so a call refused early still reports 0 bytes.
    if (moved)
        *moved = 0;
    if (const uint32_t e = CheckIo(ov, timeoutMs))
        return Result(e);
    if (!bytes && length)
        return Result(kErrInvalidParameter);
    auto* p = static_cast<uint8_t*>(bytes);
    // One deadline covers the whole transfer, however many pieces it arrives in; each wait below
    // gets only the time left.
    const auto end =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs == kInfinite ? 0 : timeoutMs);
    uint32_t done = 0;
    uint32_t result = kSuccess;
    // Writes wait for the whole length; reads in non-blocking mode hand back what is there, in
    // blocking mode they wait for the whole length too.
    while (done < length) {
        const ssize_t n = out ? ::write(m_fd, p + done, length - done) : ::read(m_fd, p + done, length - done);
        if (n > 0) {
            done += uint32_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN) {
            // A pseudo-terminal whose far end closed answers EIO; a hung-up tty, nothing at all.
            const int e = errno;
            // HungUp polls and may change errno, so the saved code is the one translated.
            result = HungUp() ? kErrHungUp : FromErrno(e);
            break;
        }
        // A raw tty reads empty both when no byte is there and when it hung up: the poll tells. The
        // bytes read before it go back first; the next read says the hang-up.
        if (!out && n == 0 && HungUp()) {
            if (done == 0)
                result = kErrHungUp;
            break;
        }
        // Ends with kSuccess even if nothing was read, so callers must look at the count. The
        // time-out plays no part in this mode.
        if (!out && m_readMode == kReadNonBlocking)
            break;
        const int r = WaitReady(out ? POLLOUT : POLLIN, timeoutMs == kInfinite ? kInfinite : Remaining(end));
        if (r == 0) {
            // Bytes already moved still count: a blocking read of 10 that got 4 before the limit
            // reports 4 together with kErrTimeout.
            result = kErrTimeout;
            break;
        }
        if (r < 0) {
            result = r == kHangUp ? kErrHungUp : kErrIoDevice;
            break;
        }
    }
    if (moved)
        *moved = done;
    // The record is completed on failure and time-out as well, with the partial count; the
    // argument checks at the top return without touching it.
    if (ov) {
        ov->transferred = done;
        ov->done = true;
    }
    return Result(result);
}
