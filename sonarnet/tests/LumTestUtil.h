// Helpers of the sonar network tests: private network namespaces, a raw peer, the lumsim process and a handler recorder.
#pragma once

#include "sonarnet/LumPingBuild.h"
#include "sonarnet/LumRecords.h"
#include "sonarnet/LumaroComms.h"

#include "platform/sys/Thread.h"
#include "platform/sys/UdpSocket.h"

#include "tools/lumsim/LumSimClient.h"
#include "tools/lumsim/SimFlash.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <sched.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace LumTest {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kLib = Sys::MakeIPv4(127, 0, 0, 1);
constexpr uint32_t kHead = Sys::MakeIPv4(127, 0, 0, 2);
constexpr uint32_t kOther = Sys::MakeIPv4(127, 0, 0, 3);

// Runs body on a thread of its own in a fresh network namespace with only loopback up, when the
// process may make one (root); everything the body starts (library threads, child processes)
// lives there, so nothing can leave the machine and the fixed ports are private. Otherwise the
// body runs on plain loopback. Returns whether the namespace was made.
inline bool RunIsolated(const std::function<void()>& body)
{
    bool isolated = false;
    std::thread t([&] {
        if (::geteuid() == 0 && ::unshare(CLONE_NEWNET) == 0) {
            isolated = std::system("ip link set lo up") == 0;
        }
        body();
    });
    t.join();
    return isolated;
}

// Whether the calling thread runs in a namespace made by RunIsolated (only loopback exists).
inline bool OnlyLoopback()
{
    FILE* f = ::popen("ip -o link show | grep -vc ': lo:'", "r");
    if (!f)
        return false;
    int n = -1;
    if (std::fscanf(f, "%d", &n) != 1)
        n = -1;
    pclose(f);
    return n == 0;
}

// Waits until done holds, looking every few milliseconds; answers whether it came within ms. The
// time-out only bounds a fault: a busy machine delays what is waited for, it must not fail the test.
inline bool Await(const std::function<bool()>& done, int ms = 30000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A UDP socket standing where a head listens (127.0.0.2:52901), catching what the library sends.
class CRawHead {
public:
    explicit CRawHead(uint32_t addr = kHead, uint16_t port = 52901)
    {
        EXPECT_TRUE(m_s.Open() && m_s.Bind(addr, port)) << "cannot bind the head's port";
    }
    // Every datagram that arrives within ms milliseconds of quiet.
    // The sender ports are stored when asked for.
    std::vector<Bytes> Collect(int ms = 150, std::vector<uint16_t>* fromPorts = nullptr)
    {
        std::vector<Bytes> out;
        uint8_t buf[4096];
        for (;;) {
            uint16_t port = 0;
            int n = m_s.Receive(buf, sizeof buf, ms, nullptr, &port);
            if (n < 0)
                return out;
            out.emplace_back(buf, buf + n);
            if (fromPorts)
                fromPorts->push_back(port);
        }
    }
    // Every datagram up to and with the first that last accepts, which is waited for up to ms: the
    // last one is that one unless the time ran out.
    std::vector<Bytes> Until(const std::function<bool(const Bytes&)>& last, int ms = 30000)
    {
        std::vector<Bytes> out;
        uint8_t buf[4096];
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return out;
            const int n = m_s.Receive(buf, sizeof buf, int(left.count()), nullptr);
            if (n <= 0)
                continue;
            out.emplace_back(buf, buf + n);
            if (last(out.back()))
                return out;
        }
    }
    // Every datagram up to and with the first of the given type (byte 0).
    std::vector<Bytes> Until(uint8_t type, int ms = 30000)
    {
        return Until([type](const Bytes& b) { return b[0] == type; }, ms);
    }
    // Sends bytes to the library's receive port from this socket's address.
    void SendToLib(const Bytes& b, uint16_t port = 52900) { m_s.SendTo(b.data(), int(b.size()), kLib, port); }

private:
    CUdpSocket m_s;
};

inline std::vector<Bytes> OfType(const std::vector<Bytes>& all, uint8_t type)
{
    std::vector<Bytes> out;
    for (const auto& b : all)
        if (!b.empty() && b[0] == type)
            out.push_back(b);
    return out;
}

// What the client handler saw: code, length and the first byte of the record.
struct Call {
    int code;
    int length;
    int type;
};

class CRecorder {
public:
    static CRecorder& Get()
    {
        static CRecorder r;
        return r;
    }
    static void Handler(int code, int length, void* packet)
    {
        std::lock_guard<std::mutex> l(Get().m_mx);
        Get().m_calls.push_back({code, length, packet ? static_cast<uint8_t*>(packet)[0] : -1});
    }
    void Clear()
    {
        std::lock_guard<std::mutex> l(m_mx);
        m_calls.clear();
    }
    std::vector<Call> Calls()
    {
        std::lock_guard<std::mutex> l(m_mx);
        return m_calls;
    }
    int Count(int code)
    {
        int n = 0;
        for (const Call& c : Calls())
            n += c.code == code;
        return n;
    }
    // Waits up to ms for at least n calls with code.
    bool WaitFor(int code, int n = 1, int ms = 10000)
    {
        return Await([&] { return Count(code) >= n; }, ms);
    }

private:
    std::mutex m_mx;
    std::vector<Call> m_calls;
};

// The simulated head as a child process, driven through its command pipe. Tests look at what it
// received, so it keeps every datagram unless the arguments say otherwise.
class CLumSim : public CLumSimClient {
public:
    explicit CLumSim(const std::vector<std::string>& args) : CLumSimClient(WithKeep(args), BuiltIn())
    {
        EXPECT_TRUE(Ready()) << "lumsim did not start (LUMSIM_PATH): " << WhyNotReady();
    }

    // Whether the simulated flash from address holds data, padded with erased bytes to length:
    // "flashcheck" compares the sum of that span.
    bool FlashHolds(uint32_t address, const Bytes& data, size_t length)
    {
        CFlashSum sum;
        for (size_t i = 0; i < length; ++i)
            sum.Add(i < data.size() ? data[i] : LumRec::FlashWrite::kErased);
        return Cmd("flashcheck " + std::to_string(address) + " " + std::to_string(length) + " " +
                   std::to_string(sum.value));
    }
    // The flash writes the head received since it started, answered or not; -1 when it does not say.
    int FlashWrites()
    {
        const std::string answer = Ask("flashwrites");
        const std::string word = "flashwrites ";
        return answer.rfind(word, 0) == 0 ? std::atoi(answer.c_str() + word.size()) : -1;
    }

private:
    static std::vector<std::string> WithKeep(std::vector<std::string> args)
    {
        bool keep = false;
        for (const std::string& a : args)
            keep = keep || a == "--keep";
        if (!keep)
            args.insert(args.end(), {"--keep", "all"});
        return args;
    }
    static const char* BuiltIn()
    {
#ifdef LUMSIM_FILE
        return LUMSIM_FILE;
#else
        return nullptr;
#endif
    }
};

// Threads of this process.
inline int ThreadCount()
{
    return int(Sys::ProcessThreads().size());
}

using LumPingBuild::Status;

// A record of the given type, id and length (zeros after the header; a shorter record is cut).
inline Bytes Record(uint8_t type, uint16_t id, int length)
{
    Bytes p{type, 2, uint8_t(id), uint8_t(id >> 8)};
    p.resize(size_t(length), 0);
    return p;
}

inline uint16_t U16(const Bytes& b, int off)
{
    return uint16_t(b[off] | (b[off + 1] << 8));
}

// The progress callback's reports of the library's jobs, in order, for the whole program.
struct Report {
    int code, v1, v2, v3, v4, v5;
};
struct ProgressLog {
    static inline std::mutex mx;
    static inline std::vector<Report> reports;
};
inline void OnProgress(int code, int a, int b, int c, int d, int e)
{
    std::lock_guard<std::mutex> l(ProgressLog::mx);
    ProgressLog::reports.push_back({code, a, b, c, d, e});
}
inline void ClearReports()
{
    std::lock_guard<std::mutex> l(ProgressLog::mx);
    ProgressLog::reports.clear();
}
inline std::vector<Report> Reports()
{
    std::lock_guard<std::mutex> l(ProgressLog::mx);
    return ProgressLog::reports;
}
inline std::vector<int> Codes()
{
    std::vector<int> c;
    for (const Report& r : Reports())
        c.push_back(r.code);
    return c;
}

// The library's messages for the operator (LUM_SetMessageHook) while the tap lives, in the order they
// came, each as "title: text". One tap at a time.
class CMessageTap {
public:
    CMessageTap()
    {
        {
            std::lock_guard<std::mutex> l(Store().mx);
            Store().said.clear();
        }
        LUM_SetMessageHook(&Take);
    }
    ~CMessageTap() { LUM_SetMessageHook(nullptr); }
    CMessageTap(const CMessageTap&) = delete;
    CMessageTap& operator=(const CMessageTap&) = delete;

    std::vector<std::string> Said() const
    {
        std::lock_guard<std::mutex> l(Store().mx);
        return Store().said;
    }

private:
    struct Shared {
        std::mutex mx;
        std::vector<std::string> said;
    };
    static Shared& Store()
    {
        static Shared shared;
        return shared;
    }
    static void Take(const char* text, const char* title)
    {
        std::lock_guard<std::mutex> l(Store().mx);
        Store().said.push_back(std::string(title) + ": " + text);
    }
};

} // namespace LumTest
