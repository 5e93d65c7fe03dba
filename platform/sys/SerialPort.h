// CSerial: a PC serial port on termios with COM-port style operations and error numbers; the COM name table.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class CSettingsStore;

// Completion record of an operation on a port opened for overlapped I/O. Operations here finish
// before they return, so a record handed in comes back complete: done set, the count filled in.
struct CSerialOverlapped {
    uint32_t transferred = 0;
    bool done = false;
};

// The modem control lines of an open port. The kernel's lines stand behind it; tests put their
// own in place to see what a pseudo-terminal (which has no lines) was asked for.
class CModemLines {
public:
    enum Line : uint32_t { kRts = 0x01, kDtr = 0x02, kCts = 0x04, kDsr = 0x08, kRing = 0x10, kCd = 0x20 };
    virtual ~CModemLines() = default;
    // Both answer a CSerial error number; a device without modem lines answers kErrNotSupported.
    virtual uint32_t Get(int fd, uint32_t& lines) = 0;
    virtual uint32_t Change(int fd, uint32_t lines, bool raise) = 0;
};

// Callers test results against the error numbers of the COM-port interface they were written for.
// Failures the kernel reports are mapped to the nearest of those numbers.
class CSerial {
public:
    static constexpr uint32_t kSuccess = 0;
    static constexpr uint32_t kErrInvalidFunction = 1;
    static constexpr uint32_t kErrFileNotFound = 2;
    static constexpr uint32_t kErrAccessDenied = 5;
    static constexpr uint32_t kErrInvalidHandle = 6;
    static constexpr uint32_t kErrGenFailure = 31;
    static constexpr uint32_t kErrSharingViolation = 32;
    static constexpr uint32_t kErrNotSupported = 50;
    static constexpr uint32_t kErrInvalidParameter = 87;
    static constexpr uint32_t kErrIoDevice = 1117;
    // The line hung up under the open port: the device went away (an adapter pulled, the far end of a
    // pseudo-terminal closed). Every later wait and read says the same until the port is opened again.
    static constexpr uint32_t kErrHungUp = 1167;
    static constexpr uint32_t kErrAlreadyInitialized = 1247;
    static constexpr uint32_t kErrTimeout = 1460;
    static constexpr uint32_t kErrInvalidArg = 0x80070057;
    static constexpr uint32_t kInfinite = 0xFFFFFFFF;

    // Event mask bits.
    static constexpr uint32_t kEvRxChar = 0x0001;
    static constexpr uint32_t kEvRxFlag = 0x0002;
    static constexpr uint32_t kEvBreak = 0x0040;
    static constexpr uint32_t kEvErr = 0x0080;

    enum Parity { kNoParity = 0, kOddParity = 1, kEvenParity = 2, kMarkParity = 3, kSpaceParity = 4 };
    enum StopBits { kOneStopBit = 0, kOne5StopBits = 1, kTwoStopBits = 2 };
    enum Handshake { kHandshakeOff = 0, kHandshakeHardware = 1, kHandshakeSoftware = 2 };
    enum ReadMode { kReadNonBlocking = 0, kReadBlocking = 1 };

    CSerial() = default;
    virtual ~CSerial();
    CSerial(const CSerial&) = delete;
    CSerial& operator=(const CSerial&) = delete;

    // name: "COMn", "\\.\COMn" (through the name table) or a device path. Queue sizes are
    // accepted for compatibility; the tty layer sizes its own buffers.
    virtual uint32_t Open(const std::string& name, uint32_t inQueue = 0, uint32_t outQueue = 0,
                          bool overlapped = false);
    virtual uint32_t Close();
    virtual uint32_t Configure(uint32_t baud, int dataBits = 8, int parity = kNoParity, int stopBits = kOneStopBit);
    virtual uint32_t SetEventChar(uint8_t c, bool adjustMask = true);
    virtual uint32_t SetEventMask(uint32_t mask);
    virtual uint32_t WaitEvent(CSerialOverlapped* ov = nullptr, uint32_t timeoutMs = kInfinite);
    virtual uint32_t SetHandshake(int handshake);
    virtual uint32_t SetReadMode(int mode);
    virtual int32_t GetBaudRate();
    virtual int32_t GetDataBits();
    virtual int32_t GetParity();
    virtual int32_t GetStopBits();
    virtual int32_t GetHandshake();
    virtual uint32_t GetEventMask();
    virtual uint8_t GetEventChar();
    virtual uint32_t WriteText(const char* text, uint32_t* written = nullptr, CSerialOverlapped* ov = nullptr,
                               uint32_t timeoutMs = kInfinite);
    virtual uint32_t Write(const void* data, uint32_t length, uint32_t* written = nullptr,
                           CSerialOverlapped* ov = nullptr, uint32_t timeoutMs = kInfinite);
    virtual uint32_t Read(void* buffer, uint32_t length, uint32_t* read = nullptr, CSerialOverlapped* ov = nullptr,
                          uint32_t timeoutMs = kInfinite);

    // Modem lines (CModemLines::Line bits). A closed port answers kErrInvalidHandle; a device
    // without lines kErrNotSupported, which callers may take as no failure.
    uint32_t GetModemLines(uint32_t& lines);
    uint32_t ChangeModemLines(uint32_t lines, bool raise);
    // Null puts the kernel's lines back.
    void SetModemLineDriver(std::shared_ptr<CModemLines> driver);

    // Drops what the line received and nobody read yet; waiting, when given, gets how many bytes the
    // line discipline held for reading (the kernel may hold more behind them, which go too).
    uint32_t DiscardInput(uint32_t* waiting = nullptr);

    bool IsOpen() const { return m_fd.load(std::memory_order_relaxed) >= 0; }
    // Whether the kernel reports the open line hung up (or in error); false for a closed port.
    bool HungUp() const;
    uint32_t GetLastError() const { return m_lastError.load(); }
    // The events WaitEvent saw.
    uint32_t ReceivedEvents() const { return m_received; }

    // The COM name table: port n maps to /dev/ttyS<n-1> unless a path was set for it (USB
    // adapters and the like). Thread-safe.
    static void SetPortPath(int n, const std::string& path);
    static std::string PortPath(int n);
    // Whether the table holds a path of its own for port n (the machine settings map it).
    static bool IsMapped(int n);
    // The device path of a name as Open takes it; empty when the name is not understood.
    static std::string ResolveName(const std::string& name);
    // Whether port n's device exists as a character device; the port is not opened. A ttyS
    // device whose kernel type is 0 has no UART behind it and does not count.
    static bool PortExists(int n);
    // Where the kernel lists its ttys ("/sys/class/tty/"); tests point it at a folder of their own.
    static void SetTtyClassFolder(const std::string& folder);

    // The COM table lives in the machine settings store, section "COM Ports", keys "COM<n>"
    // holding device paths. Load replaces the table's set paths with the store's and returns how
    // many were taken; Store writes one entry (an empty path puts the default back) and sets it here too.
    static int LoadPortTable(const CSettingsStore& store);
    static bool StorePortPath(CSettingsStore& store, int n, const std::string& path);

private:
    uint32_t Result(uint32_t e)
    {
        m_lastError.store(e);
        return e;
    }
    // Checks the overlapped arguments; kSuccess when the call may go on.
    uint32_t CheckIo(CSerialOverlapped* ov, uint32_t timeoutMs) const;
    // Writes (out) or reads length bytes, as the read mode and the time-out allow.
    uint32_t Transfer(void* bytes, uint32_t length, uint32_t* moved, CSerialOverlapped* ov, uint32_t timeoutMs,
                      bool out);
    // Waits up to ms (kInfinite: no limit) for the descriptor to become ready for events (POLLIN/POLLOUT).
    // Returns 1 ready, 0 timed out, -1 error, kHangUp when the line hung up with nothing left to read.
    static constexpr int kHangUp = -2;
    int WaitReady(short events, uint32_t ms) const;

    // A reader thread and the line controls on the main thread both leave their result here.
    std::atomic<uint32_t> m_lastError{0};
    std::shared_ptr<CModemLines> m_lines;
    // A reader thread may open the port again after a hang-up while others ask whether it is open.
    std::atomic<int> m_fd{-1};
    uint32_t m_received = 0;
    uint32_t m_eventMask = 0;
    bool m_overlapped = false;
    int m_readMode = kReadNonBlocking;
    uint8_t m_eventChar = 0;
    bool m_halfStop = false; // 1.5 stop bits asked for; the tty layer can only give two
};
