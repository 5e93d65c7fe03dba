// Conversions between UTF-8, Latin-1 and UTF-16.
#include "platform/sys/Utf.h"

namespace Sys {

// Needs pos < text.size(), since the first byte is read unchecked. Success moves pos past the
// whole sequence; failure moves it by one byte and leaves cp unset, so the loops below always
// advance and try again at the very next byte.
bool DecodeUtf8(std::string_view text, size_t& pos, char32_t& cp)
{
    const size_t n = text.size();
    const uint8_t b0 = uint8_t(text[pos]);
    if (b0 < 0x80) {
        cp = b0;
        ++pos;
        return true;
    }
    int len;
    char32_t v;
    // The smallest code point that needs this length. The bytes C0 80 decode to 0, below 0x80, and
    // so fail the range check after the loop as an overlong form.
    char32_t min;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        v = b0 & 0x1F;
        min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        v = b0 & 0x0F;
        min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        v = b0 & 0x07;
        min = 0x10000;
    } else {
        ++pos;
        return false;
    }
    // A sequence cut off by the end of the text fails byte by byte: a final E2 82 gives two
    // failures.
    if (pos + size_t(len) > n) {
        ++pos;
        return false;
    }
    for (int i = 1; i < len; ++i) {
        const uint8_t b = uint8_t(text[pos + size_t(i)]);
        if ((b & 0xC0) != 0x80) {
            ++pos;
            return false;
        }
        // Six bits per continuation byte: E2 82 AC goes 0x2, 0x82, 0x20AC.
        v = (v << 6) | (b & 0x3F);
    }
    if (v < min || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) {
        ++pos;
        return false;
    }
    cp = v;
    pos += size_t(len);
    return true;
}

void AppendUtf8(std::string& out, char32_t cp)
{
    // Surrogates and values past U+10FFFF have no UTF-8 form; U+FFFD keeps the output well formed.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        cp = 0xFFFD;
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

std::string Latin1ToUtf8(std::string_view latin1)
{
    std::string out;
    out.reserve(latin1.size());
    // Through uint8_t, because a signed char would turn E9 into a huge value and end as U+FFFD
    // instead of C3 A9.
    for (char c : latin1)
        AppendUtf8(out, char32_t(uint8_t(c)));
    return out;
}

bool IsLatin1(std::string_view utf8)
{
    size_t pos = 0;
    while (pos < utf8.size()) {
        char32_t cp;
        if (!DecodeUtf8(utf8, pos, cp) || cp > 0xFF)
            return false;
    }
    return true;
}

bool Utf8ToLatin1(std::string_view utf8, std::string& latin1, char replacement)
{
    // Cleared before utf8 is read, so utf8 must not view this same string.
    latin1.clear();
    latin1.reserve(utf8.size());
    bool clean = true;
    size_t pos = 0;
    while (pos < utf8.size()) {
        char32_t cp;
        if (!DecodeUtf8(utf8, pos, cp) || cp > 0xFF) {
            // One replacement per valid character above U+00FF, but one per byte of a malformed
            // sequence. A replacement of 0 is appended too, as a NUL.
            latin1 += replacement;
            clean = false;
        } else {
            latin1 += char(uint8_t(cp));
        }
    }
    return clean;
}

std::string Utf8ToLatin1(std::string_view utf8, char replacement)
{
    std::string out;
    Utf8ToLatin1(utf8, out, replacement);
    return out;
}

bool Utf8ToUtf16(std::string_view utf8, std::u16string& utf16)
{
    utf16.clear();
    utf16.reserve(utf8.size());
    bool clean = true;
    size_t pos = 0;
    while (pos < utf8.size()) {
        char32_t cp;
        if (!DecodeUtf8(utf8, pos, cp)) {
            cp = 0xFFFD;
            clean = false;
        }
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600: the top ten bits 0x3D give D83D, the low ten 0x200 give DE00.
            cp -= 0x10000;
            utf16 += char16_t(0xD800 + (cp >> 10));
            utf16 += char16_t(0xDC00 + (cp & 0x3FF));
        } else {
            utf16 += char16_t(cp);
        }
    }
    return clean;
}

std::u16string Utf8ToUtf16(std::string_view utf8)
{
    std::u16string out;
    Utf8ToUtf16(utf8, out);
    return out;
}

bool Utf16ToUtf8(std::u16string_view utf16, std::string& utf8)
{
    utf8.clear();
    utf8.reserve(utf16.size());
    bool clean = true;
    for (size_t i = 0; i < utf16.size(); ++i) {
        char32_t u = utf16[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
            u = 0x10000 + ((u - 0xD800) << 10) + (char32_t(utf16[i + 1]) - 0xDC00);
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            // An unpaired surrogate uses up only itself; the unit after it is still read on its
            // own.
            u = 0xFFFD;
            clean = false;
        }
        AppendUtf8(utf8, u);
    }
    return clean;
}

std::string Utf16ToUtf8(std::u16string_view utf16)
{
    std::string out;
    Utf16ToUtf8(utf16, out);
    return out;
}

} // namespace Sys
