// Messages for the operator: through the client's hook; only alerts fall back to standard error.
#include "sonarnet/LumMessage.h"

#include "platform/sys/Thread.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace {
std::atomic<LumMessageHook> g_hook{nullptr};

// The platform layer's notices (a small receive buffer, real-time priority refused) would go to
// standard error; inside the library they reach the client's hook or nobody.
void ForwardNotice(const char* text)
{
    LumMessage::Show(text, "LumaroComms");
}

struct NoticeRoute {
    NoticeRoute() { Sys::SetNoticeHook(&ForwardNotice); }
} g_noticeRoute;
} // namespace

void LumMessage::SetHook(LumMessageHook hook)
{
    g_hook = hook;
}

void LumMessage::Show(const char* text, const char* title)
{
    if (LumMessageHook hook = g_hook.load())
        hook(text, title);
}

void LumMessage::ShowFormatted(const char* title, const char* format, ...)
{
    if (!g_hook.load())
        return;
    char text[400];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    Show(text, title);
}

void LumMessage::Alert(const char* text, const char* title)
{
    if (LumMessageHook hook = g_hook.load())
        hook(text, title);
    else
        std::fprintf(stderr, "%s: %s\n", title, text);
}
