// Conversions between UTF-8 (text in memory) and the encodings met at boundaries: Latin-1 and UTF-16.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Sys {

// Every byte is one character U+0000..U+00FF.
std::string Latin1ToUtf8(std::string_view latin1);

// True when every character of the UTF-8 text is at most U+00FF (and the text is valid UTF-8).
bool IsLatin1(std::string_view utf8);

// Converts UTF-8 to Latin-1. Characters above U+00FF and invalid bytes become replacement;
// the result tells whether the text converted without any replacement.
bool Utf8ToLatin1(std::string_view utf8, std::string& latin1, char replacement = '?');
std::string Utf8ToLatin1(std::string_view utf8, char replacement = '?');

// UTF-8 to UTF-16 code units (surrogate pairs above U+FFFF). Invalid UTF-8 bytes become U+FFFD;
// the result tells whether the text was valid.
bool Utf8ToUtf16(std::string_view utf8, std::u16string& utf16);
std::u16string Utf8ToUtf16(std::string_view utf8);

// UTF-16 to UTF-8. Unpaired surrogates become U+FFFD; the result tells whether none occurred.
bool Utf16ToUtf8(std::u16string_view utf16, std::string& utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

// Decodes one character of UTF-8 at text[pos], advancing pos. Returns false (and advances by
// one byte) on an invalid sequence, overlong form, surrogate or value above U+10FFFF.
bool DecodeUtf8(std::string_view text, size_t& pos, char32_t& cp);
// Appends the UTF-8 form of cp (U+FFFD for surrogates and values above U+10FFFF).
void AppendUtf8(std::string& out, char32_t cp);

} // namespace Sys
