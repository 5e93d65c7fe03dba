// Messages for the operator from a library without windows: the client's hook shows them, else standard error.
#pragma once

using LumMessageHook = void (*)(const char* text, const char* title);

namespace LumMessage {
// Set by the client (LUM_SetMessageHook); null: standard error.
void SetHook(LumMessageHook hook);
// Called on whatever thread found the problem, with no library lock held: the hook may call back.
void Show(const char* text, const char* title);
} // namespace LumMessage
