// Raw memory blocks whose failure ends the program, fatal-error exits and disk-space queries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace EUtil {

// A zero-filled block of size bytes. Never returns null: a block the allocator refuses ends the
// program through FatalMemErr ("Malloc cannot allocate %zu bytes").
void* Malloc(size_t size);
// The block resized (it may move; null behaves as Malloc). New bytes are not cleared. A refusal
// ends the program through FatalMemErr ("Realloc cannot allocate %zu bytes"). A size of 0 keeps
// a valid minimal block rather than freeing, so the caller's pointer never dangles.
void* Realloc(void* block, size_t size);
// Frees a block of Malloc or Realloc; null is ignored.
void FreeIt(void* block);

// Shows "<Oru::appTitle> has to exit due to insufficient memory\nCause: <text>" on standard error
// and through the fatal hook, then ends the process with exit code 1.
[[noreturn]] void FatalMemErr(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// The same with " has to exit due to an error\nCause: ".
[[noreturn]] void FatalErr(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Receives the whole fatal message just before the process ends, e.g. to show a message box
// (the GUI layer sets it). It runs on the failing thread and must not return control elsewhere.
// Null restores the default (standard error only).
using FatalHook = void (*)(const char* title, const char* text);
void SetFatalHook(FatalHook hook);

// Free bytes on the disk holding folder; percent = free / total * 100. -1 in both on failure.
int64_t GetDSR(const std::string& folder, double& percent);
// GetDSR in GB (2^30 bytes); -1 in both on failure.
double GetDSR_GB(const std::string& folder, double& percent);
// A free space in GB as an operator reads it: "%.1fGB" from 1 GB up, "%.0fMB" below, so a nearly full
// disk never reads as the 1.0 GB a recording needs; "an unknown amount" for a failed reading (negative).
std::string FreeSpaceText(double gb);

} // namespace EUtil
