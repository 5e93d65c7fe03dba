// Messages for the operator: through the client's hook, else to standard error.
#include "sonarnet/LumMessage.h"

#include <atomic>
#include <cstdio>

namespace {
std::atomic<LumMessageHook> g_hook{nullptr};
} // namespace

void LumMessage::SetHook(LumMessageHook hook) { g_hook = hook; }

void LumMessage::Show(const char* text, const char* title)
{
    if (LumMessageHook hook = g_hook.load())
        hook(text, title);
    else
        std::fprintf(stderr, "%s: %s\n", title, text);
}
