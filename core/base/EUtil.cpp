// Raw memory blocks whose failure ends the program, fatal-error exits and disk-space queries.
#include "core/base/EUtil.h"

#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/base/Oru.h"
#include "core/base/OruReport.h"
#include "platform/sys/Paths.h"

namespace EUtil {

namespace {

std::atomic<FatalHook> s_fatalHook{nullptr};

// No allocator hands out more than this; refusing it here also keeps sanitizer builds on the
// fatal path instead of their own abort.
constexpr size_t kMaxBlock = size_t(PTRDIFF_MAX);

[[noreturn]] void Die(const char* why, const char* fmt, va_list ap)
{
    std::string text = Oru::appTitle + why + Oru::VFormat(fmt, ap);
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    if (FatalHook hook = s_fatalHook.load())
        hook(Oru::appTitle.c_str(), text.c_str());
    std::fflush(nullptr);
    // No static destructors: other threads may be inside the state they would tear down.
    _exit(1);
}

} // namespace

void SetFatalHook(FatalHook hook)
{
    s_fatalHook.store(hook);
}

void FatalMemErr(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    Die(" has to exit due to insufficient memory\nCause: ", fmt, ap);
}

void FatalErr(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    Die(" has to exit due to an error\nCause: ", fmt, ap);
}

void* Malloc(size_t size)
{
    void* p = size <= kMaxBlock ? std::calloc(size ? size : 1, 1) : nullptr;
    if (!p)
        FatalMemErr("Malloc cannot allocate %zu bytes", size);
    return p;
}

void* Realloc(void* block, size_t size)
{
    void* p = size <= kMaxBlock ? std::realloc(block, size ? size : 1) : nullptr;
    if (!p)
        FatalMemErr("Realloc cannot allocate %zu bytes", size);
    return p;
}

void FreeIt(void* block)
{
    std::free(block);
}

int64_t GetDSR(const std::string& folder, double& percent)
{
    const std::string path = Sys::NativePath(folder);
    uint64_t freeBytes = 0, total = 0;
    if (!Sys::DiskSpace(path, freeBytes, total)) {
        percent = -1.0;
        return -1;
    }
    percent = double(freeBytes) / double(total) * 100.0;
    return int64_t(freeBytes);
}

double GetDSR_GB(const std::string& folder, double& percent)
{
    int64_t b = GetDSR(folder, percent);
    if (b < 0)
        return -1.0;
    return double(b) / double(int64_t(1) << 30);
}

std::string FreeSpaceText(double gb)
{
    char text[64];
    if (gb < 0.0)
        return "an unknown amount";
    if (gb >= 1.0)
        std::snprintf(text, sizeof text, "%.1fGB", gb);
    else
        // Rounded down: 1023.9 MB is still less than a gigabyte.
        std::snprintf(text, sizeof text, "%.0fMB", std::floor(gb * 1024.0));
    return text;
}

} // namespace EUtil
