// The settings tree and the reading and writing of the settings file.
#include "core/settings/ESet.h"

#include "core/base/OruReport.h"
#include "core/base/SafeVal.h"
#include "core/math/Mat.h"
#include "core/math/V3.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Locale.h"
#include "platform/sys/TextFile.h"
#include "platform/sys/Utf.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <ctime>
#include <limits>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------------
// Value texts. Each reader mirrors a scanf conversion followed by "%c": white space before the
// number is skipped, and anything after it, a blank included, refuses the whole value.

using Sys::IsBlank;

const char* SkipSpace(const char* s)
{
    while (IsBlank(*s))
        ++s;
    return s;
}

// A digit's value in any base up to 16; 99, at or above every base, for any other character.
int DigitValue(char c)
{
    const int d = Sys::HexDigit(c);
    return d < 0 ? 99 : d;
}

// An integer as scanf's %d, %u and %x read it: optional sign, then digits of the base (base 16
// also takes a "0x" prefix). The magnitude must fit 32 bits; s is left after the number.
bool ScanMagnitude(const char*& s, int base, bool& negative, uint64_t& magnitude)
{
    const char* p = SkipSpace(s);
    negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    if (base == 16 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && DigitValue(p[2]) < 16)
        p += 2;
    if (DigitValue(*p) >= base)
        return false;
    uint64_t m = 0;
    for (; DigitValue(*p) < base; ++p) {
        m = m * uint64_t(base) + uint64_t(DigitValue(*p));
        if (m > 0xFFFFFFFFull)
            return false;
    }
    s = p;
    magnitude = m;
    return true;
}

// "%d": a signed 32-bit number and nothing after it.
bool ReadSigned(const std::string& text, int32_t& out)
{
    const char* s = text.c_str();
    bool neg;
    uint64_t m;
    if (!ScanMagnitude(s, 10, neg, m) || *s)
        return false;
    if (neg ? m > 0x80000000ull : m > 0x7FFFFFFFull)
        return false;
    out = neg ? int32_t(-int64_t(m)) : int32_t(m);
    return true;
}

// "%u" (or "%x" after a literal prefix): an unsigned 32-bit number and nothing after it. A minus
// sign negates modulo 2^32, as the C library's unsigned conversions do.
bool ReadUnsigned(const char* s, int base, uint32_t& out)
{
    bool neg;
    uint64_t m;
    if (!ScanMagnitude(s, base, neg, m) || *s)
        return false;
    out = neg ? uint32_t(0u - uint32_t(m)) : uint32_t(m);
    return true;
}

// "%lf" / "%f": one number in the "C" locale's form and nothing after it. "nan" and "inf" are no
// setting a window can use (a slider or a range would compute pixels and counts from them): the
// variable keeps its value.
bool ReadDouble(const std::string& text, double& out)
{
    const char* start = SkipSpace(text.c_str());
    char* end = nullptr;
    double v = Sys::StrToD(start, &end);
    if (end == start || *end || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

// "%lg, %lg, ...": n finite numbers separated by a comma and optional blanks; what follows the last
// number is not looked at.
bool ReadList(const std::string& text, double* out, int n)
{
    const char* s = text.c_str();
    for (int i = 0; i < n; ++i) {
        if (i > 0) {
            if (*s != ',')
                return false;
            ++s;
        }
        const char* start = SkipSpace(s);
        char* end = nullptr;
        out[i] = Sys::StrToD(start, &end);
        if (end == start || !std::isfinite(out[i]))
            return false;
        s = end;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// The file's text. We write plain ASCII that any XML 1.0 reader takes: the XML specials, tab, line
// breaks (which would split a line) and everything above code 127 as character references; what
// XML 1.0 cannot hold even as a reference (the other control characters, U+FFFE, U+FFFF) in the
// escaped form "_xHHHH_", which also carries the characters of a key that may not stand in an
// element name. An underscore that would begin such a sequence as written is itself escaped ("_x005F_"), and
// an empty key is "_x_", so every text comes back as it was. Older files were 8-bit Latin-1 with
// nothing but references escaped; their root line does not announce the escapes, so a literal
// "_x0041_" in them stays as written.

// Written on the root line of every file whose texts use the "_xHHHH_" escapes.
constexpr std::string_view kEscapesMark = " escapes=\"_xHHHH_\"";

bool IsHex(char c)
{
    return DigitValue(c) < 16;
}

bool AllHex(std::string_view s, size_t pos, size_t n)
{
    if (pos + n > s.size())
        return false;
    for (size_t i = 0; i < n; ++i)
        if (!IsHex(s[pos + i]))
            return false;
    return true;
}

// The length of the escape sequence at text[pos] and the character it stands for (cp < 0 for the
// empty sequence "_x_"); 0 when none starts there.
size_t EscapeAt(std::string_view text, size_t pos, long& cp)
{
    if (text.substr(pos, 2) != "_x")
        return 0;
    if (text.substr(pos + 2, 1) == "_") {
        cp = -1;
        return 3;
    }
    for (size_t digits : {size_t(4), size_t(8)}) {
        if (AllHex(text, pos + 2, digits) && text.substr(pos + 2 + digits, 1) == "_") {
            cp = 0;
            for (size_t i = 0; i < digits; ++i)
                cp = cp * 16 + DigitValue(text[pos + 2 + i]);
            return digits + 3;
        }
    }
    return 0;
}

void AppendEscape(std::string& out, char32_t cp)
{
    out += cp > 0xFFFF ? Sys::FormatC("_x%08X_", unsigned(cp)) : Sys::FormatC("_x%04X_", unsigned(cp));
}

// Characters that XML 1.0 allows in text, as a reference or raw.
bool IsXmlChar(char32_t cp)
{
    return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) || (cp >= 0xE000 && cp <= 0xFFFD) ||
           (cp >= 0x10000 && cp <= 0x10FFFF);
}

// The characters of a key that stand in an element name as they are: the ASCII letters and the
// underscore, and after the first also digits, '.' and '-' (a colon would read as a namespace).
bool IsNameChar(char32_t cp, bool first)
{
    if ((cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z') || cp == '_')
        return true;
    return !first && ((cp >= '0' && cp <= '9') || cp == '.' || cp == '-');
}

// Walks the UTF-8 text by character; a byte that is not UTF-8 counts as the Latin-1 character of
// that code, as older files held it.
template <class Fn> void ForEachChar(const std::string& utf8, Fn fn)
{
    size_t pos = 0;
    while (pos < utf8.size()) {
        const size_t at = pos;
        char32_t cp;
        if (!Sys::DecodeUtf8(utf8, pos, cp)) {
            pos = at + 1;
            cp = static_cast<unsigned char>(utf8[at]);
        }
        fn(at, cp);
    }
}

// The longest escape sequence: "_x", eight digits, "_".
constexpr size_t kLongestEscape = 11;

// An escape sequence would start at an underscore written before the text whose characters reversed holds,
// last first: that underscore must itself be escaped.
bool BeginsEscapeBefore(const std::string& reversed)
{
    std::string ahead = "_";
    ahead.append(reversed.rbegin(), reversed.rbegin() + std::min(reversed.size(), kLongestEscape));
    long cp;
    return EscapeAt(ahead, 0, cp) != 0;
}

// The text with each character written by write(at, cp, out), an underscore by the rule of the escapes.
// Whether an underscore reads back as the start of an escape sequence depends on what is written after it,
// not on the characters that follow it ("_x" before a blank written "_x0020_" reads as "_x_"), so the text
// is written from its last character to its first, and each underscore is judged on what follows it as
// written.
template <class Write> std::string WriteText(const std::string& utf8, Write write)
{
    // Only an underscore before an 'x' can begin a sequence: nearly every text has none, and is written
    // front to back.
    if (utf8.find("_x") == std::string::npos) {
        std::string out;
        out.reserve(utf8.size());
        ForEachChar(utf8, [&](size_t at, char32_t cp) {
            if (cp == '_')
                out += '_';
            else
                write(at, cp, out);
        });
        return out;
    }
    std::vector<std::pair<size_t, char32_t>> chars;
    chars.reserve(utf8.size());
    ForEachChar(utf8, [&chars](size_t at, char32_t cp) { chars.emplace_back(at, cp); });
    std::string reversed;
    reversed.reserve(utf8.size());
    std::string piece;
    for (auto it = chars.rbegin(); it != chars.rend(); ++it) {
        piece.clear();
        if (it->second != '_')
            write(it->first, it->second, piece);
        else if (BeginsEscapeBefore(reversed))
            AppendEscape(piece, '_');
        else
            piece = "_";
        reversed.append(piece.rbegin(), piece.rend());
    }
    return std::string(reversed.rbegin(), reversed.rend());
}

// A value, name, type or data line as written in an attribute value or element content.
std::string ToFileText(const std::string& utf8)
{
    return WriteText(utf8, [](size_t, char32_t cp, std::string& out) {
        switch (cp) {
        case '&': out += "&amp;"; return;
        case '<': out += "&lt;"; return;
        case '>': out += "&gt;"; return;
        case '"': out += "&quot;"; return;
        default: break;
        }
        if (!IsXmlChar(cp))
            AppendEscape(out, cp);
        else if (cp < 0x20 || cp > 0x7E)
            out += Sys::FormatC("&#%u;", unsigned(cp));
        else
            out += char(cp);
    });
}

// A key as an element name.
std::string ToFileName(const std::string& utf8)
{
    if (utf8.empty())
        return "_x_";
    return WriteText(utf8, [](size_t at, char32_t cp, std::string& out) {
        if (IsNameChar(cp, at == 0))
            out += char(cp);
        else
            AppendEscape(out, cp);
    });
}

// A code point a numeric reference may name; NUL and surrogates are not characters of the file.
bool IsRefCodePoint(uint64_t cp)
{
    return cp > 0 && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
}

// Decodes the reference at text[pos] ('&'); on success appends its character and returns the
// length of the reference, else 0.
size_t DecodeRef(std::string_view text, size_t pos, std::string& out)
{
    // Only as far as the longest reference: a run of '&' without ';' would be searched to its end once
    // per '&' otherwise.
    const size_t semi = text.substr(0, pos + 13).find(';', pos + 1);
    if (semi == std::string_view::npos)
        return 0;
    std::string_view name = text.substr(pos + 1, semi - pos - 1);
    static const struct {
        const char* name;
        char c;
    } kNamed[] = {
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''},
    };
    for (const auto& n : kNamed) {
        if (name == n.name) {
            out += n.c;
            return semi - pos + 1;
        }
    }
    if (name.size() < 2 || name[0] != '#')
        return 0;
    int base = 10;
    size_t first = 1;
    if (name[1] == 'x') {
        base = 16;
        first = 2;
    }
    if (first >= name.size())
        return 0;
    uint64_t cp = 0;
    for (size_t i = first; i < name.size(); ++i) {
        int d = DigitValue(name[i]);
        if (d >= base)
            return 0;
        cp = cp * uint64_t(base) + uint64_t(d);
        if (cp > 0x10FFFF)
            return 0;
    }
    if (!IsRefCodePoint(cp))
        return 0;
    Sys::AppendUtf8(out, char32_t(cp));
    return semi - pos + 1;
}

// Decodes the escape sequence at text[pos] ('_'); on success appends its character (nothing for
// "_x_") and returns its length, else 0. Surrogates and values past U+10FFFF are no characters:
// such a sequence stays as written.
size_t DecodeEscape(std::string_view text, size_t pos, std::string& out)
{
    long cp = 0;
    const size_t n = EscapeAt(text, pos, cp);
    if (!n || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    if (cp >= 0)
        Sys::AppendUtf8(out, char32_t(cp));
    return n;
}

// A run of the file's 8-bit text to UTF-8, with well-formed references (and, in a file that
// announces them, escape sequences) turned back; anything else stays as written, so older files
// load unchanged.
std::string FromFileText(std::string_view latin1, bool escapes)
{
    std::string in = Sys::Latin1ToUtf8(latin1);
    if (in.find('&') == std::string::npos && (!escapes || in.find("_x") == std::string::npos))
        return in;
    std::string out;
    out.reserve(in.size());
    for (size_t i = 0; i < in.size();) {
        size_t n = 0;
        if (in[i] == '&')
            n = DecodeRef(in, i, out);
        else if (in[i] == '_' && escapes)
            n = DecodeEscape(in, i, out);
        if (n) {
            i += n;
            continue;
        }
        out += in[i++];
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Line patterns of the reader, in the manner of the scanf patterns the format was made with. A line
// must also end the way the writer ends it, so a line cut short (a damaged or truncated file) is
// not taken with half a value.

bool Eat(std::string_view& s, std::string_view lit)
{
    if (s.substr(0, lit.size()) != lit)
        return false;
    s.remove_prefix(lit.size());
    return true;
}

void EatSpace(std::string_view& s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
}

bool EndsWith(std::string_view s, std::string_view tail)
{
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// The run of characters up to the next stop character, which must follow it.
bool Run(std::string_view& s, char stop, std::string_view& run)
{
    size_t n = s.find(stop);
    if (n == std::string_view::npos)
        return false;
    run = s.substr(0, n);
    s.remove_prefix(n);
    return true;
}

// <Collection name="NAME">
bool MatchCollection(std::string_view s, bool escapes, std::string& name)
{
    std::string_view run;
    if (!Eat(s, "<Collection name=\"") || !Run(s, '"', run) || !Eat(s, "\">"))
        return false;
    name = FromFileText(run, escapes);
    return true;
}

// <Object name="NAME" type="TYPE">
bool MatchObject(std::string_view s, bool escapes, std::string& name, std::string& type)
{
    std::string_view n, t;
    if (!Eat(s, "<Object name=\"") || !Run(s, '"', n) || !Eat(s, "\""))
        return false;
    EatSpace(s);
    if (!Eat(s, "type=\"") || !Run(s, '"', t) || !Eat(s, "\">"))
        return false;
    name = FromFileText(n, escapes);
    type = FromFileText(t, escapes);
    return true;
}

// <KEY val="VALUE"/> - the key is the run after '<' up to white space, the value the run up to the
// next quote. We write every quote of a value as "&quot;", so in our files that quote closes it; an
// older file that wrote a quote raw has its value cut there, and what lies between that quote and
// the "/>" ending the line is lost (the caller says it), so the line still loads rather than being refused.
bool MatchItem(std::string_view s, bool escapes, std::string& key, std::string& value, std::string_view& lost)
{
    if (!EndsWith(s, "/>") || !Eat(s, "<"))
        return false;
    EatSpace(s);
    size_t n = 0;
    while (n < s.size() && !IsBlank(s[n]))
        ++n;
    if (n == 0)
        return false;
    std::string_view k = s.substr(0, n);
    s.remove_prefix(n);
    EatSpace(s);
    std::string_view v;
    if (!Eat(s, "val=\"") || !Run(s, '"', v))
        return false;
    Eat(s, "\"");
    EatSpace(s);
    lost = s.substr(0, s.size() - 2);
    key = FromFileText(k, escapes);
    value = FromFileText(v, escapes);
    return true;
}

// <Data>TEXT</Data> - the text is the run up to the next '<'; what a raw '<' cuts off is lost (the caller
// says it).
bool MatchData(std::string_view s, bool escapes, std::string& text, std::string_view& lost)
{
    std::string_view run;
    if (!EndsWith(s, "</Data>") || !Eat(s, "<Data>") || !Run(s, '<', run))
        return false;
    lost = s.substr(0, s.size() - std::string_view("</Data>").size());
    text = FromFileText(run, escapes);
    return true;
}

// A value text as a note shows it: its first characters, with what is not plain ASCII as '?'.
std::string Shown(const std::string& text)
{
    constexpr size_t kShown = 24;
    std::string out;
    for (size_t i = 0; i < text.size() && i < kShown; ++i)
        out += text[i] >= 0x20 && text[i] < 0x7F ? text[i] : '?';
    if (text.size() > kShown)
        out += "...";
    return out;
}

// A number as a note shows it: as the file holds one of its kind.
std::string NumberText(int v)
{
    return Sys::FormatC("%d", v);
}

std::string NumberText(double v)
{
    return Sys::FormatC("%.9lg", v);
}

// A number of its kind read and held to lo..hi, the value held said; written as the plain kind.
template <class T> void ItemInRange(CESetObj& o, const std::string& key, T& v, T lo, T hi)
{
    if (o.IsStoring())
        return o.Item(key, v);
    T read = v;
    o.Item(key, read);
    v = std::clamp(read, lo, hi);
    if (v != read)
        o.Replaced(key, NumberText(read) + " is outside " + NumberText(lo) + " to " + NumberText(hi) + ": held to " +
                            NumberText(v));
}

// The local time in the fixed long form "Saturday, December 5, 2026 09:04:05": the day of the
// month without a padding blank.
std::string LongDate(time_t t)
{
    std::tm tm{};
    Sys::LocalParts(t, tm);
    return Sys::FormatTimeC("%A, %B ", tm) + std::to_string(tm.tm_mday) + Sys::FormatTimeC(", %Y %H:%M:%S", tm);
}

} // namespace

// =============================================================================================
// CESetObj

CESetObj::CESetObj(std::string objName, std::string objType) : name(std::move(objName)), type(std::move(objType)) {}

CESetObj::~CESetObj() = default;

int CESetObj::IsStoring() const
{
    return col ? col->IsStoring() : 1;
}

void CESetObj::Reindex()
{
    m_byKey.clear();
    m_ordinal.clear();
    size_t n = 0;
    for (COruPtr* pos = head; pos; pos = pos->next)
        ++n;
    m_byKey.reserve(n);
    m_ordinal.reserve(n);
    n = 0;
    for (COruPtr* pos = head; pos; pos = pos->next, ++n) {
        const CESetItm* item = static_cast<const CESetItm*>(pos->data);
        const Hit hit{n, item, pos->next};
        auto [slot, added] = m_byKey.try_emplace(item->key, Slot{hit, {}});
        if (!added)
            slot->second.more.push_back(hit);
        m_ordinal.emplace(pos, n);
    }
    m_lastCursor = nullptr;
    m_indexedHead = head;
    m_indexedTail = tail;
}

int CESetObj::GetItm(const std::string& key, std::string& value)
{
    if (head != m_indexedHead || tail != m_indexedTail)
        Reindex();
    ++m_steps;
    const auto found = m_byKey.find(key);
    if (found == m_byKey.end())
        return 0;
    const Slot& slot = found->second;
    // The first item with the key at or after the cursor, else (past the last item) the first of all.
    const Hit* hit = &slot.first;
    if (!slot.more.empty()) {
        size_t start = 0;
        if (cursor && cursor == m_lastCursor) {
            start = m_lastCursorOrd;
        } else if (cursor) {
            const auto from = m_ordinal.find(cursor);
            if (from != m_ordinal.end())
                start = from->second;
        }
        if (slot.first.ord < start) {
            const auto it = std::lower_bound(slot.more.begin(), slot.more.end(), start,
                                             [](const Hit& h, size_t ord) { return h.ord < ord; });
            if (it != slot.more.end())
                hit = &*it;
        }
    }
    value = hit->item->value;
    cursor = hit->next;
    m_lastCursor = cursor;
    m_lastCursorOrd = hit->ord + 1;
    return 1;
}

void CESetObj::Add(const std::string& key, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::string value = Sys::VFormatC(fmt, ap);
    va_end(ap);
    AddTail(new CESetItm(key, std::move(value)));
}

void CESetObj::Data(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::string text = Sys::VFormatC(fmt, ap);
    va_end(ap);
    lines.AddTail(new std::string(std::move(text)));
}

void CESetObj::Item(const std::string& key, unsigned char& v)
{
    if (IsStoring()) {
        Add(key, "%d", int(v));
        return;
    }
    uint32_t u;
    if (ReadLowBits(key, 8, u))
        v = static_cast<unsigned char>(u);
}

void CESetObj::Item(const std::string& key, char& v)
{
    if (IsStoring()) {
        // The character is its own value text; code 0 has no text.
        std::string text;
        if (v)
            Sys::AppendUtf8(text, char32_t(static_cast<unsigned char>(v)));
        AddTail(new CESetItm(key, std::move(text)));
        return;
    }
    std::string text;
    if (!GetItm(key, text))
        return;
    size_t pos = 0;
    char32_t cp;
    if (Sys::DecodeUtf8(text, pos, cp) && pos == text.size())
        v = static_cast<char>(cp & 0xFF);
    else if (!text.empty()) // empty is how code 0 is written
        Refused(key, text, "one character");
}

void CESetObj::Item(const std::string& key, unsigned long& v)
{
    if (IsStoring()) {
        Add(key, "0x%x", unsigned(v & 0xFFFFFFFFul));
        return;
    }
    std::string text;
    uint32_t u;
    if (!GetItm(key, text))
        return;
    if (text.compare(0, 2, "0x") != 0 || !ReadUnsigned(text.c_str() + 2, 16, u))
        return Refused(key, text, "a 0x number");
    v = u;
}

void CESetObj::Item(const std::string& key, short& v)
{
    if (IsStoring()) {
        Add(key, "%d", int(v));
        return;
    }
    std::string text;
    int32_t i;
    if (!GetItm(key, text))
        return;
    if (!ReadSigned(text, i))
        return Refused(key, text, "a whole number");
    v = static_cast<short>(static_cast<uint16_t>(i));
    if (i != v)
        Replaced(key,
                 Sys::FormatC("%s is beyond 16 bits: its low 16 bits, %d, are taken", Shown(text).c_str(), int(v)));
}

void CESetObj::Item(const std::string& key, unsigned short& v)
{
    if (IsStoring()) {
        Add(key, "%u", unsigned(v));
        return;
    }
    uint32_t u;
    if (ReadLowBits(key, 16, u))
        v = static_cast<unsigned short>(u);
}

void CESetObj::Item(const std::string& key, int& v)
{
    if (IsStoring()) {
        Add(key, "%d", v);
        return;
    }
    std::string text;
    int32_t i;
    if (!GetItm(key, text))
        return;
    if (!ReadSigned(text, i))
        return Refused(key, text, "a whole number");
    v = i;
}

void CESetObj::Item(const std::string& key, unsigned int& v)
{
    if (IsStoring()) {
        Add(key, "%u", v);
        return;
    }
    std::string text;
    uint32_t u;
    if (!GetItm(key, text))
        return;
    if (!ReadUnsigned(text.c_str(), 10, u))
        return Refused(key, text, "a whole number");
    v = u;
}

void CESetObj::Item(const std::string& key, float& v)
{
    if (IsStoring()) {
        Add(key, "%g", double(v));
        return;
    }
    std::string text;
    double d;
    if (!GetItm(key, text))
        return;
    if (!ReadDouble(text, d) || std::abs(d) > std::numeric_limits<float>::max())
        return Refused(key, text, "a number");
    v = static_cast<float>(d);
}

void CESetObj::Item(const std::string& key, double& v)
{
    if (IsStoring()) {
        Add(key, "%.9lg", v);
        return;
    }
    std::string text;
    double d;
    if (!GetItm(key, text))
        return;
    if (!ReadDouble(text, d))
        return Refused(key, text, "a number");
    v = d;
}

void CESetObj::Item(const std::string& key, std::string& v)
{
    if (IsStoring()) {
        AddTail(new CESetItm(key, v));
        return;
    }
    GetItm(key, v);
}

void CESetObj::Item(const std::string& key, CV3& v)
{
    if (IsStoring()) {
        Add(key, "%lg, %lg, %lg", v.x, v.y, v.z);
        return;
    }
    std::string text;
    double d[3];
    if (!GetItm(key, text))
        return;
    if (!ReadList(text, d, 3))
        return Refused(key, text, "three numbers");
    v = CV3(d[0], d[1], d[2]);
}

void CESetObj::Item(const std::string& key, CMat& v)
{
    const double* m = &v.m[0][0];
    if (IsStoring()) {
        Add(key, "%lg, %lg, %lg, %lg, %lg, %lg, %lg, %lg, %lg, %lg, %lg, %lg", m[0], m[1], m[2], m[3], m[4], m[5], m[6],
            m[7], m[8], m[9], m[10], m[11]);
        return;
    }
    std::string text;
    double d[12];
    if (!GetItm(key, text))
        return;
    if (!ReadList(text, d, 12))
        return Refused(key, text, "twelve numbers");
    std::memcpy(&v.m[0][0], d, sizeof d);
}

void CESetObj::Item(const std::string& key, CSafeInt& v)
{
    if (IsStoring()) {
        Add(key, "%d", v.Get());
        return;
    }
    std::string text;
    int32_t i;
    if (!GetItm(key, text))
        return;
    if (!ReadSigned(text, i))
        return Refused(key, text, "a whole number");
    v.Set(i);
}

void CESetObj::Item(const std::string& key, CSafeDbl& v)
{
    // Same text as a plain double; the value's own lock is held for the access.
    if (IsStoring()) {
        Add(key, "%.9lg", v.Get());
        return;
    }
    std::string text;
    double d;
    if (!GetItm(key, text))
        return;
    if (!ReadDouble(text, d))
        return Refused(key, text, "a number");
    v.Set(d);
}

void CESetObj::Item(const std::string& key, int& v, int lo, int hi)
{
    ItemInRange(*this, key, v, lo, hi);
}

void CESetObj::Item(const std::string& key, double& v, double lo, double hi)
{
    ItemInRange(*this, key, v, lo, hi);
}

bool CESetObj::ReadLowBits(const std::string& key, int bits, uint32_t& low)
{
    std::string text;
    uint32_t u;
    if (!GetItm(key, text))
        return false;
    if (!ReadUnsigned(text.c_str(), 10, u)) {
        Refused(key, text, "a whole number");
        return false;
    }
    const uint32_t most = (1u << bits) - 1;
    low = u & most;
    if (u > most)
        Replaced(key,
                 Sys::FormatC("%s is beyond %u: its low %d bits, %u, are taken", Shown(text).c_str(), most, bits, low));
    return true;
}

void CESetObj::Refused(const std::string& key, const std::string& text, const char* kind)
{
    Replaced(key, Sys::FormatC("\"%s\" is not %s: the value in force is kept", Shown(text).c_str(), kind));
}

void CESetObj::Replaced(const std::string& key, const std::string& why)
{
    if (col && col->set && !col->set->storing)
        col->set->NoteReplaced(this, key, why);
}

// =============================================================================================
// CESetCol

CESetCol::CESetCol(std::string colName) : name(std::move(colName)) {}

CESetCol::~CESetCol() = default;

CESetObj* CESetCol::AddObj(const std::string& objName, const std::string& objType)
{
    CESetObj* obj = new CESetObj(objName, objType);
    obj->col = this;
    AddTail(obj);
    return obj;
}

CESetObj* CESetCol::GetObj(const std::string& objName) const
{
    for (COruPtr* pos = head; pos; pos = pos->next) {
        CESetObj* obj = static_cast<CESetObj*>(pos->data);
        if (obj->name == objName)
            return obj;
    }
    return nullptr;
}

int CESetCol::IsStoring() const
{
    return set ? (set->storing ? 1 : 0) : 1;
}

// =============================================================================================
// CESet

CESet::CESet(int storingMode) : storing(storingMode) {}

CESet::~CESet() = default;

void CESet::NoteReplaced(const CESetObj* obj, const std::string& key, const std::string& why)
{
    if (m_replacedKeys.emplace(obj, key).second)
        m_replaced.push_back(obj->name + "/" + key + ": " + why);
}

CESetCol* CESet::AddCol(const std::string& colName)
{
    CESetCol* c = new CESetCol(colName);
    c->set = this;
    AddTail(c);
    return c;
}

CESetCol* CESet::GetCol(const std::string& colName) const
{
    for (COruPtr* pos = head; pos; pos = pos->next) {
        CESetCol* c = static_cast<CESetCol*>(pos->data);
        if (c->name == colName)
            return c;
    }
    return nullptr;
}

int CESet::Save(const std::string& path) const
{
    std::string out;
    // Appends piece by piece: building each line with operator+ chains made needless temporaries.
    auto line = [&out](std::string_view tabs, std::initializer_list<std::string_view> parts) {
        out += tabs;
        for (std::string_view p : parts)
            out += p;
        out += "\r\n";
    };
    line("", {"<?xml version=\"1.0\" ?>"});
    line("", {"<Marlith date=\"", ToFileText(LongDate(time(nullptr))), "\"", kEscapesMark, ">"});
    for (COruPtr* cp = head; cp; cp = cp->next) {
        const CESetCol* c = static_cast<const CESetCol*>(cp->data);
        line("\t", {"<Collection name=\"", ToFileText(c->name), "\">"});
        for (COruPtr* op = c->head; op; op = op->next) {
            const CESetObj* o = static_cast<const CESetObj*>(op->data);
            line("\t\t", {"<Object name=\"", ToFileText(o->name), "\" type=\"", ToFileText(o->type), "\">"});
            for (COruPtr* ip = o->head; ip; ip = ip->next) {
                const CESetItm* it = static_cast<const CESetItm*>(ip->data);
                line("\t\t\t", {"<", ToFileName(it->key), " val=\"", ToFileText(it->value), "\"/>"});
            }
            for (COruPtr* dp = o->lines.head; dp; dp = dp->next)
                line("\t\t\t", {"<Data>", ToFileText(*static_cast<const std::string*>(dp->data)), "</Data>"});
            line("\t\t", {"</Object>"});
        }
        line("\t", {"</Collection>"});
    }
    line("", {"</Marlith>"});
    return Sys::WriteFileAtomic(path, out) ? 1 : 0;
}

namespace {

// The node of the first element of each name in list: what a run made, looked up before any copy is added.
template <class List> std::unordered_map<std::string, COruPtr*> FirstOfEachName(const List& list)
{
    std::unordered_map<std::string, COruPtr*> first;
    for (COruPtr* pos = list.head; pos; pos = pos->next)
        first.emplace(list.GetAt(pos)->name, pos);
    return first;
}

// Puts element into list after pos, first when pos is null: its node.
template <class List, class T> COruPtr* PlaceAfter(List& list, COruPtr* pos, T* element)
{
    return pos ? list.InsertAfter(pos, element) : list.InsertBefore(list.head, element);
}

// A copy of from's items and data lines in a new object of its name and type for col, whose search begins
// at its first item.
CESetObj* CopyOf(const CESetObj& from, CESetCol* col)
{
    auto* copy = new CESetObj(from.name, from.type);
    copy->col = col;
    for (COruPtr* pos = from.head; pos; pos = pos->next) {
        const CESetItm* item = from.GetAt(pos);
        copy->AddTail(new CESetItm(item->key, item->value));
    }
    for (COruPtr* pos = from.lines.head; pos; pos = pos->next)
        copy->lines.AddTail(new std::string(*from.lines.GetAt(pos)));
    return copy;
}

// Into to, copies of from's objects of the names to lacks, each after what it followed in from. Every object
// of such a name is copied: an older file's second object of a name goes on to the run that reads it.
void KeepUnmadeObjects(const CESetCol& from, CESetCol& to)
{
    const auto made = FirstOfEachName(to);
    COruPtr* after = nullptr;
    for (COruPtr* pos = from.head; pos; pos = pos->next) {
        const CESetObj* obj = from.GetAt(pos);
        if (const auto it = made.find(obj->name); it != made.end())
            after = it->second;
        else
            after = PlaceAfter(to, after, CopyOf(*obj, &to));
    }
}

} // namespace

void CESet::KeepUnmade(const CESet& from)
{
    const auto made = FirstOfEachName(*this);
    COruPtr* after = nullptr;
    for (COruPtr* pos = from.head; pos; pos = pos->next) {
        const CESetCol* col = from.GetAt(pos);
        if (const auto it = made.find(col->name); it != made.end()) {
            KeepUnmadeObjects(*col, *GetAt(it->second));
            after = it->second;
            continue;
        }
        auto* copy = new CESetCol(col->name);
        copy->set = this;
        for (COruPtr* o = col->head; o; o = o->next)
            copy->AddTail(CopyOf(*col->GetAt(o), copy));
        after = PlaceAfter(*this, after, copy);
    }
}

int CESet::Load(const std::string& path)
{
    std::string bytes;
    if (!Sys::ReadFileBytes(path, bytes))
        return 0;
    m_damage = LoadText(bytes);
    // The items read before the damage stay: each Settings call falls back to its defaults for the
    // rest. The caller's alarm is for a file that could not be read at all.
    if (!m_damage.empty())
        Oru::Console(0, "Settings file %s is damaged: %s", path.c_str(), m_damage.c_str());
    return 1;
}

void CESet::NoteUnread(const UnreadLines& unread)
{
    if (unread.first == unread.last)
        m_replaced.push_back(
            Sys::FormatC("line %zu not read, skipped: %s", unread.first, Shown(unread.firstText).c_str()));
    else
        m_replaced.push_back(Sys::FormatC("lines %zu to %zu not read, skipped from: %s", unread.first, unread.last,
                                          Shown(unread.firstText).c_str()));
}

std::string CESet::LoadText(std::string_view bytes)
{
    std::vector<std::string> lines = Sys::SplitLines(bytes);
    const bool escapes = lines.size() > 1 && lines[1].find(kEscapesMark) != std::string::npos;
    CESetCol* c = nullptr;
    CESetObj* o = nullptr;
    std::string a, b;
    std::string_view lost;
    size_t items = 0;
    bool closed = false;
    // Lines no pattern takes (an object whose name holds a raw quote, and the items under it) would be gone
    // at the next save: each run of them is said once.
    UnreadLines unread;
    auto endUnread = [&] {
        if (unread.first)
            NoteUnread(unread);
        unread = UnreadLines();
    };
    // The declaration and the root element's line are never looked at for content.
    for (size_t i = 2; i < lines.size(); ++i) {
        if (lines[i].size() > kLongestLine) {
            endUnread();
            m_replaced.push_back(Sys::FormatC("line %zu: %zu bytes long, skipped", i + 1, lines[i].size()));
            continue;
        }
        std::string_view s = Sys::Trim(lines[i]);
        bool taken = true;
        if (s.empty()) {
            continue;
        } else if (!c) {
            if (MatchCollection(s, escapes, a))
                c = AddCol(a);
            else if (s == "</Marlith>")
                closed = true;
            else
                taken = false;
        } else if (!o) {
            if (s == "</Collection>")
                c = nullptr;
            else if (MatchObject(s, escapes, a, b))
                o = c->AddObj(a, b);
            else
                taken = false;
        } else if (s == "</Object>") {
            o = nullptr;
        } else if (MatchItem(s, escapes, a, b, lost)) {
            endUnread();
            if (!lost.empty())
                NoteReplaced(o, a,
                             Sys::FormatC("the value ends at a raw quote: \"%s\" is taken, what follows (%s) is lost",
                                          Shown(b).c_str(), Shown(std::string(lost)).c_str()));
            o->AddTail(new CESetItm(std::move(a), std::move(b)));
            ++items;
        } else if (MatchData(s, escapes, a, lost)) {
            endUnread();
            if (!lost.empty())
                m_replaced.push_back(Sys::FormatC(
                    "line %zu: %s: the data line ends at a raw '<': \"%s\" is taken, what follows (%s) is lost", i + 1,
                    o->name.c_str(), Shown(a).c_str(), Shown(std::string(lost)).c_str()));
            o->lines.AddTail(new std::string(std::move(a)));
        } else {
            taken = false;
        }
        if (taken) {
            endUnread();
        } else {
            if (!unread.first) {
                unread.first = i + 1;
                unread.firstText = std::string(s);
            }
            unread.last = i + 1;
        }
    }
    endUnread();
    if (!closed)
        return "it ends before its closing </Marlith>";
    if (!items)
        return "it holds no settings";
    return std::string();
}
