// Messages for the operator from a library without windows: the client's hook shows them; without one the library stays quiet.
#pragma once

using LumMessageHook = void (*)(const char* text, const char* title);

namespace LumMessage {
// Set by the client (LUM_SetMessageHook); null: no messages.
void SetHook(LumMessageHook hook);
// Called on whatever thread found the problem, with no library lock held: the hook may call back.
// Without a hook the message is dropped: the library writes nothing of its own to standard error.
void Show(const char* text, const char* title);
// Show of a text made from a printf format (cut at 400 characters).
void ShowFormatted(const char* title, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The same for the messages an operator must see even when no hook is set (the calibration-file
// message boxes): without a hook they go to standard error.
void Alert(const char* text, const char* title);
} // namespace LumMessage
