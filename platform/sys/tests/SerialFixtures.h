// Test helpers for serial ports: a pseudo-terminal pair whose master plays the instrument, and modem lines a test can see.
#pragma once

#include "platform/sys/SerialPort.h"

#include <chrono>
#include <fcntl.h>
#include <pty.h>
#include <string>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>

namespace SerialTest {

// The slave end is closed at once: the port under test opens it by path.
struct Pty {
    int master = -1;
    std::string path;
    Pty()
    {
        char name[128] = {};
        int slave = -1;
        if (::openpty(&master, &slave, name, nullptr, nullptr) == 0) {
            path = name;
            ::close(slave);
            ::fcntl(master, F_SETFL, O_NONBLOCK);
        }
    }
    ~Pty()
    {
        if (master >= 0)
            ::close(master);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    bool Write(const std::string& s) const { return ::write(master, s.data(), s.size()) == ssize_t(s.size()); }
    // What the port wrote, until want bytes came or waitMs passed.
    std::string Read(size_t want, int waitMs = 3000) const
    {
        std::string out;
        for (int i = 0; i < waitMs / 5 && out.size() < want; ++i) {
            char b[512];
            const ssize_t n = ::read(master, b, sizeof b);
            if (n > 0)
                out.append(b, size_t(n));
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return out;
    }
    // What the port wrote until the line went quiet after its first bytes, or nothing once waitMs
    // passed without any.
    std::string ReadAll(int waitMs = 300) const
    {
        std::string out;
        for (int i = 0; i < waitMs / 10; ++i) {
            char b[512];
            const ssize_t n = ::read(master, b, sizeof b);
            if (n > 0)
                out.append(b, size_t(n));
            else if (!out.empty())
                break;
            ::usleep(10000);
        }
        return out;
    }
};

// Lines that keep what they were set to; CTS follows RTS when loopCts is set, as on a looped cable.
class LatchedLines : public CModemLines {
public:
    explicit LatchedLines(uint32_t initial = 0, bool loopCts = false) : state(initial), m_loopCts(loopCts) {}
    uint32_t Get(int, uint32_t& lines) override
    {
        lines = state | (m_loopCts && (state & kRts) ? uint32_t(kCts) : 0u);
        return CSerial::kSuccess;
    }
    uint32_t Change(int, uint32_t lines, bool raise) override
    {
        state = raise ? (state | lines) : (state & ~lines);
        return CSerial::kSuccess;
    }
    uint32_t state;

private:
    bool m_loopCts;
};

// Every open of a device path, as the kernel reports it: a test shows that nothing opened a port merely
// to look at it.
class OpenWatch {
public:
    explicit OpenWatch(const std::string& path) : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (m_fd >= 0 && ::inotify_add_watch(m_fd, path.c_str(), IN_OPEN) < 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~OpenWatch()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;
    bool Valid() const { return m_fd >= 0; }
    // True when the device was opened since the last call (the events are queued at the open itself).
    bool Opened()
    {
        char buffer[4096];
        bool any = false;
        while (::read(m_fd, buffer, sizeof buffer) > 0)
            any = true;
        return any;
    }

private:
    int m_fd;
};

} // namespace SerialTest
