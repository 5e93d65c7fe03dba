// A client handler for the ping tests that keeps a copy of every record it is handed, sized by what its code carries.
#pragma once

#include "platform/sys/Sync.h"
#include "sonarnet/LumaroComms.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace LumTest {

// Copies what the library passes to its client callback, so tests can examine it after the call
// has returned. Handler files each call in one process-wide list under a mutex; Of, Count and
// WaitFor read that list by code. The list outlives a single test, so Clear must run before each
// new scenario.
struct Got {
    int code;
    int length;
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> samples; // beam records: the bytes their pointer leads to
};

class CPingRecorder {
public:
    static CPingRecorder& Get()
    {
        static CPingRecorder r;
        return r;
    }
    static void Handler(int code, int length, void* packet)
    {
        Got g{code, length, {}, {}};
        const auto* p = static_cast<const uint8_t*>(packet);
        // Codes without a case keep just the four leading bytes.
        size_t n = 4;
        switch (code) {
        case PING_HEAD: n = 48; break;
        case AZ_PING_HEAD: n = 56; break;
        case PING_LINE:
        // A negative length adds no samples; 64 gives 16 + 64 = 80 bytes.
        case AZ_PING_LINE: n = 16 + size_t(length > 0 ? length : 0); break;
        case PING_TAIL:
        case AZ_PING_TAIL: n = 12; break;
        case PING_TAIL_EX:
        case AZ_PING_TAIL_EX: n = 36; break;
        case LUM_DMG_DATA: n = 44 + 8 * size_t(length > 0 ? length : 0); break;
        case BEAM_DATA: n = 12 + sizeof(void*); break;
        case LUM_STATUS: n = 112; break;
        default: break;
        }
        if (p)
            g.bytes.assign(p, p + n);
        if (code == BEAM_DATA && p) {
            const uint8_t* s = nullptr;
            // The pointer sits at offset 12, which need not be aligned for a pointer, hence
            // memcpy. Its samples are copied during the call, while the pointer is current.
            std::memcpy(&s, p + 12, sizeof s);
            g.samples.assign(s, s + length);
        }
        std::lock_guard<CMutex> l(Get().m_mx);
        Get().m_got.push_back(std::move(g));
    }
    void Clear()
    {
        std::lock_guard<CMutex> l(m_mx);
        m_got.clear();
    }
    std::vector<Got> Of(int code)
    {
        std::lock_guard<CMutex> l(m_mx);
        std::vector<Got> out;
        for (const Got& g : m_got)
            if (g.code == code)
                out.push_back(g);
        return out;
    }
    size_t Count(int code) { return Of(code).size(); }
    // Polls without holding the lock between looks, so Handler can append from another thread.
    bool WaitFor(int code, size_t n, int ms)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            if (Count(code) >= n)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // A last look catches records that came during the final sleep.
        return Count(code) >= n;
    }

private:
    CMutex m_mx;
    std::vector<Got> m_got;
};

} // namespace LumTest
