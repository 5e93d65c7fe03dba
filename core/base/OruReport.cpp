// The four reporting functions, the swappable hook that carries their reports to the consoles, and the news notice.
#include "core/base/OruReport.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>

#include "platform/sys/Sync.h"

namespace Oru {

namespace {

std::atomic<ReportSink> g_sink{nullptr};
std::atomic<NewsNotice> g_news{nullptr};

void DefaultHook(const Report& r)
{
    if (ReportSink sink = g_sink.load(std::memory_order_acquire)) {
        sink(r);
        return;
    }
    switch (r.kind) {
    case ReportKind::Alarm:
        if (r.state >= 0)
            std::fprintf(stderr, "Alarm %05u (%d): %s\n", unsigned(r.code), r.state, r.text.c_str());
        break;
    case ReportKind::Console:
        if (r.level != -1)
            std::fprintf(stderr, "%s\n", r.text.c_str());
        break;
    case ReportKind::Status:
    case ReportKind::Comms: break;
    }
}

// The hook is swapped under the lock but called outside it, so a hook that reports (or blocks on
// a console lock held by a reporting thread) cannot deadlock against SetReportHook or other reporters.
// Both live until the process ends: static destructors of other objects may still report. Every
// thread reports, the time-critical ones too: the lock lends its priority to a normal thread the
// busy machine holds off its CPU inside it.
CMutex& HookLock()
{
    static constinit CMutex m;
    return m;
}
std::shared_ptr<const ReportHook>& HookSlot()
{
    static auto* hook = new std::shared_ptr<const ReportHook>;
    return *hook;
}

void Dispatch(ReportKind kind, uint32_t code, int state, int level, std::string text)
{
    std::shared_ptr<const ReportHook> hook;
    {
        std::lock_guard<CMutex> g(HookLock());
        hook = HookSlot();
    }
    Report r{kind, code, state, level, std::move(text)};
    if (hook && *hook)
        (*hook)(r);
    else
        DefaultHook(r);
}

} // namespace

ReportHook SetReportHook(ReportHook hook)
{
    auto next = hook ? std::make_shared<const ReportHook>(std::move(hook)) : nullptr;
    std::shared_ptr<const ReportHook> prev;
    {
        std::lock_guard<CMutex> g(HookLock());
        prev = std::move(HookSlot());
        HookSlot() = std::move(next);
    }
    return prev ? *prev : ReportHook();
}

void SetReportSink(ReportSink sink)
{
    g_sink.store(sink, std::memory_order_release);
}

NewsNotice SetNewsNotice(NewsNotice notice)
{
    return g_news.exchange(notice, std::memory_order_acq_rel);
}

void News(const std::string& text, NewsKind kind)
{
    if (NewsNotice notice = g_news.load(std::memory_order_acquire))
        notice(text, kind);
}

std::string VFormat(const char* fmt, va_list ap)
{
    if (!fmt)
        return {};
    char small[512];
    va_list ap2;
    va_copy(ap2, ap);
    int n = std::vsnprintf(small, sizeof small, fmt, ap2);
    va_end(ap2);
    if (n < 0)
        return {};
    if (size_t(n) < sizeof small)
        return std::string(small, size_t(n));
    std::string s(size_t(n) + 1, '\0');
    va_copy(ap2, ap);
    std::vsnprintf(s.data(), s.size(), fmt, ap2);
    va_end(ap2);
    s.resize(size_t(n));
    return s;
}

std::string Format(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::string s = VFormat(fmt, ap);
    va_end(ap);
    return s;
}

void VAlarm(uint32_t code, int state, const char* fmt, va_list ap)
{
    Dispatch(ReportKind::Alarm, code, state, 0, VFormat(fmt, ap));
}

void VStatus(uint32_t code, int state, const char* fmt, va_list ap)
{
    Dispatch(ReportKind::Status, code, state, 0, VFormat(fmt, ap));
}

void VConsole(int level, const char* fmt, va_list ap)
{
    Dispatch(ReportKind::Console, 0, 0, level, VFormat(fmt, ap));
}

void VComms(int level, const char* fmt, va_list ap)
{
    Dispatch(ReportKind::Comms, 0, 0, level, VFormat(fmt, ap));
}

void Alarm(uint32_t code, int state, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    VAlarm(code, state, fmt, ap);
    va_end(ap);
}

void Status(uint32_t code, int state, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    VStatus(code, state, fmt, ap);
    va_end(ap);
}

void Console(int level, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    VConsole(level, fmt, ap);
    va_end(ap);
}

void Comms(int level, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    VComms(level, fmt, ap);
    va_end(ap);
}

} // namespace Oru
