// A serial line's error in words for the operator (the system's, or ours where the system's would
// mislead), and what to do about it on a PC port's row. Shared with the other readers of serial units.
#pragma once

#include <cstdint>
#include <string>

std::string LineErrorText(uint32_t code);
const char* LineErrorAdvice(uint32_t code);
