// Helpers of the pan-and-tilt tests: the shared thread-safe report tap and waiting for a condition.
#pragma once

#include "core/base/OruReport.h"
#include "core/tests/ReportTap.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace PtTest {

using TestReport::ReportTap;

inline bool WaitFor(const std::function<bool()>& done, int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A unit wired to a COM number through socat, as an operator links a device to a pseudo-terminal: a new
// pseudo-terminal at link, joined to the unit's device. Killing the link is pulling the cable.
class SocatLink {
public:
    static constexpr const char* kSocat = "/usr/bin/socat";
    static bool Available() { return ::access(kSocat, X_OK) == 0; }

    SocatLink(const std::string& link, const std::string& device) : m_link(link)
    {
        const std::string near = "pty,raw,echo=0,link=" + link;
        const std::string far = "FILE:" + device + ",raw,echo=0";
        char* argv[] = {const_cast<char*>(kSocat), const_cast<char*>(near.c_str()), const_cast<char*>(far.c_str()),
                        nullptr};
        if (::posix_spawn(&m_pid, kSocat, nullptr, nullptr, argv, environ) != 0)
            m_pid = -1;
    }
    ~SocatLink()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGTERM);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        ::unlink(m_link.c_str());
    }
    SocatLink(const SocatLink&) = delete;
    SocatLink& operator=(const SocatLink&) = delete;

    // Whether the link's device is there, waiting for it up to ms.
    bool Up(int ms) const
    {
        struct stat st {};
        return m_pid > 0 && WaitFor([&] { return ::stat(m_link.c_str(), &st) == 0; }, ms);
    }

private:
    std::string m_link;
    pid_t m_pid = -1;
};

} // namespace PtTest
