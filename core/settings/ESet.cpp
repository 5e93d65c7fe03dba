// The settings tree and the reading and writing of the settings file.
#include "core/settings/ESet.h"

#include "core/math/Mat.h"
#include "core/base/SafeVal.h"
#include "core/math/V3.h"
#include "platform/sys/Locale.h"
#include "platform/sys/TextFile.h"
#include "platform/sys/Utf.h"

#include <cstdarg>
#include <cstring>
#include <ctime>
#include <locale.h>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------------
// Value texts. Each reader mirrors a scanf conversion followed by "%c": white space before the
// number is skipped, and anything after it, a blank included, refuses the whole value.

bool IsCSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

const char* SkipSpace(const char* s)
{
    while (IsCSpace(*s)) ++s;
    return s;
}

int DigitValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 99;
}

// An integer as scanf's %d, %u and %x read it: optional sign, then digits of the base (base 16
// also takes a "0x" prefix). The magnitude must fit 32 bits; s is left after the number.
bool ScanMagnitude(const char*& s, int base, bool& negative, uint64_t& magnitude)
{
    const char* p = SkipSpace(s);
    negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (base == 16 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && DigitValue(p[2]) < 16) p += 2;
    if (DigitValue(*p) >= base) return false;
    uint64_t m = 0;
    for (; DigitValue(*p) < base; ++p) {
        m = m * uint64_t(base) + uint64_t(DigitValue(*p));
        if (m > 0xFFFFFFFFull) return false;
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
    if (!ScanMagnitude(s, 10, neg, m) || *s) return false;
    if (neg ? m > 0x80000000ull : m > 0x7FFFFFFFull) return false;
    out = neg ? int32_t(-int64_t(m)) : int32_t(m);
    return true;
}

// "%u" (or "%x" after a literal prefix): an unsigned 32-bit number and nothing after it. A minus
// sign negates modulo 2^32, as the C library's unsigned conversions do.
bool ReadUnsigned(const char* s, int base, uint32_t& out)
{
    bool neg;
    uint64_t m;
    if (!ScanMagnitude(s, base, neg, m) || *s) return false;
    out = neg ? uint32_t(0u - uint32_t(m)) : uint32_t(m);
    return true;
}

// "%lf" / "%f": one number in the "C" locale's form and nothing after it.
bool ReadDouble(const std::string& text, double& out)
{
    const char* start = SkipSpace(text.c_str());
    char* end = nullptr;
    double v = Sys::StrToD(start, &end);
    if (end == start || *end) return false;
    out = v;
    return true;
}

// "%lg, %lg, ...": n numbers separated by a comma and optional blanks; what follows the last
// number is not looked at.
bool ReadList(const std::string& text, double* out, int n)
{
    const char* s = text.c_str();
    for (int i = 0; i < n; ++i) {
        if (i > 0) {
            if (*s != ',') return false;
            ++s;
        }
        const char* start = SkipSpace(s);
        char* end = nullptr;
        out[i] = Sys::StrToD(start, &end);
        if (end == start) return false;
        s = end;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// The file's 8-bit text. Characters up to U+00FF are one byte each; the XML specials, line breaks
// (which would split a line) and everything above U+00FF are written as references.

std::string ToFileText(const std::string& utf8)
{
    std::string out;
    out.reserve(utf8.size());
    size_t pos = 0;
    while (pos < utf8.size()) {
        size_t at = pos;
        char32_t cp;
        if (!Sys::DecodeUtf8(utf8, pos, cp)) {
            // Not UTF-8: keep the byte as the Latin-1 character it would have been.
            pos = at + 1;
            out += utf8[at];
            continue;
        }
        switch (cp) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\r': out += "&#13;"; break;
        case '\n': out += "&#10;"; break;
        default:
            if (cp > 0xFF) out += Sys::FormatC("&#%u;", unsigned(cp));
            else out += char(uint8_t(cp));
        }
    }
    return out;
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
    size_t semi = text.find(';', pos + 1);
    if (semi == std::string_view::npos || semi - pos > 12) return 0;
    std::string_view name = text.substr(pos + 1, semi - pos - 1);
    static const struct { const char* name; char c; } kNamed[] = {
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''},
    };
    for (const auto& n : kNamed) {
        if (name == n.name) {
            out += n.c;
            return semi - pos + 1;
        }
    }
    if (name.size() < 2 || name[0] != '#') return 0;
    int base = 10;
    size_t first = 1;
    if (name[1] == 'x') {
        base = 16;
        first = 2;
    }
    if (first >= name.size()) return 0;
    uint64_t cp = 0;
    for (size_t i = first; i < name.size(); ++i) {
        int d = DigitValue(name[i]);
        if (d >= base) return 0;
        cp = cp * uint64_t(base) + uint64_t(d);
        if (cp > 0x10FFFF) return 0;
    }
    if (!IsRefCodePoint(cp)) return 0;
    Sys::AppendUtf8(out, char32_t(cp));
    return semi - pos + 1;
}

// A run of the file's 8-bit text to UTF-8, with well-formed references turned back; anything
// else that starts with & stays as written, so older files without references load unchanged.
std::string FromFileText(std::string_view latin1)
{
    std::string in = Sys::Latin1ToUtf8(latin1);
    if (in.find('&') == std::string::npos) return in;
    std::string out;
    out.reserve(in.size());
    for (size_t i = 0; i < in.size();) {
        if (in[i] == '&') {
            size_t n = DecodeRef(in, i, out);
            if (n) {
                i += n;
                continue;
            }
        }
        out += in[i++];
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Line patterns of the reader, in the manner of the scanf patterns the format was made with.

bool Eat(std::string_view& s, std::string_view lit)
{
    if (s.substr(0, lit.size()) != lit) return false;
    s.remove_prefix(lit.size());
    return true;
}

void EatSpace(std::string_view& s)
{
    while (!s.empty() && IsCSpace(s.front())) s.remove_prefix(1);
}

// The run of characters up to stop (or the end of the line). An empty run counts only when stop
// follows it, so "name=\"\"" is an empty name while a line cut short is not.
bool Run(std::string_view& s, char stop, std::string_view& run)
{
    size_t n = s.find(stop);
    if (n == std::string_view::npos) n = s.size();
    if (n == 0 && s.empty()) return false;
    run = s.substr(0, n);
    s.remove_prefix(n);
    return true;
}

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && IsCSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsCSpace(s.back())) s.remove_suffix(1);
    return s;
}

// <Collection name="NAME">
bool MatchCollection(std::string_view s, std::string& name)
{
    std::string_view run;
    if (!Eat(s, "<Collection name=\"") || !Run(s, '"', run)) return false;
    name = FromFileText(run);
    return true;
}

// <Object name="NAME" type="TYPE">
bool MatchObject(std::string_view s, std::string& name, std::string& type)
{
    std::string_view n, t;
    if (!Eat(s, "<Object name=\"") || !Run(s, '"', n) || !Eat(s, "\"")) return false;
    EatSpace(s);
    if (!Eat(s, "type=\"") || !Run(s, '"', t)) return false;
    name = FromFileText(n);
    type = FromFileText(t);
    return true;
}

// <KEY val="VALUE"/> - the key is the run after '<' up to white space.
bool MatchItem(std::string_view s, std::string& key, std::string& value)
{
    if (!Eat(s, "<")) return false;
    EatSpace(s);
    size_t n = 0;
    while (n < s.size() && !IsCSpace(s[n])) ++n;
    if (n == 0) return false;
    std::string_view k = s.substr(0, n);
    s.remove_prefix(n);
    EatSpace(s);
    std::string_view v;
    if (!Eat(s, "val=\"") || !Run(s, '"', v)) return false;
    key = FromFileText(k);
    value = FromFileText(v);
    return true;
}

// <Data>TEXT</Data>
bool MatchData(std::string_view s, std::string& text)
{
    std::string_view run;
    if (!Eat(s, "<Data>") || !Run(s, '<', run)) return false;
    text = FromFileText(run);
    return true;
}

// The "C" locale for the English day and month names of the date line.
locale_t CLocale()
{
    static locale_t loc = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return loc;
}

// The local time in the fixed long form "Saturday, December 5, 2026 09:04:05": the day of the
// month without a padding blank.
std::string LongDate(time_t t)
{
    struct tm tm {};
    localtime_r(&t, &tm);
    char head[64], tail[64];
    strftime_l(head, sizeof head, "%A, %B ", &tm, CLocale());
    strftime_l(tail, sizeof tail, ", %Y %H:%M:%S", &tm, CLocale());
    return Sys::FormatC("%s%d%s", head, tm.tm_mday, tail);
}

}  // namespace

// =============================================================================================
// CESetObj

CESetObj::CESetObj(std::string objName, std::string objType) : name(std::move(objName)), type(std::move(objType)) {}

CESetObj::~CESetObj() = default;

int CESetObj::IsStoring() const
{
    return col ? col->IsStoring() : 1;
}

int CESetObj::GetItm(const std::string& key, std::string& value)
{
    COruPtr* start = cursor ? cursor : head;
    if (!start) return 0;
    COruPtr* pos = start;
    do {
        const CESetItm* itm = static_cast<const CESetItm*>(pos->data);
        pos = pos->next;
        ++m_steps;
        if (itm->key == key) {
            value = itm->value;
            cursor = pos;
            return 1;
        }
        // A search that runs past the last item goes on at the head.
        if (!pos) pos = head;
    } while (pos != start);
    return 0;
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
    std::string text;
    uint32_t u;
    if (GetItm(key, text) && ReadUnsigned(text.c_str(), 10, u)) v = static_cast<unsigned char>(u & 0xFF);
}

void CESetObj::Item(const std::string& key, char& v)
{
    if (IsStoring()) {
        // The character is its own value text; code 0 has no text.
        std::string text;
        if (v) Sys::AppendUtf8(text, char32_t(static_cast<unsigned char>(v)));
        AddTail(new CESetItm(key, std::move(text)));
        return;
    }
    std::string text;
    if (!GetItm(key, text)) return;
    size_t pos = 0;
    char32_t cp;
    if (Sys::DecodeUtf8(text, pos, cp) && pos == text.size()) v = static_cast<char>(cp & 0xFF);
}

void CESetObj::Item(const std::string& key, unsigned long& v)
{
    if (IsStoring()) {
        Add(key, "0x%x", unsigned(v & 0xFFFFFFFFul));
        return;
    }
    std::string text;
    uint32_t u;
    if (GetItm(key, text) && text.compare(0, 2, "0x") == 0 && ReadUnsigned(text.c_str() + 2, 16, u)) v = u;
}

void CESetObj::Item(const std::string& key, short& v)
{
    if (IsStoring()) {
        Add(key, "%d", int(v));
        return;
    }
    std::string text;
    int32_t i;
    if (GetItm(key, text) && ReadSigned(text, i)) v = static_cast<short>(static_cast<uint16_t>(i));
}

void CESetObj::Item(const std::string& key, unsigned short& v)
{
    if (IsStoring()) {
        Add(key, "%u", unsigned(v));
        return;
    }
    std::string text;
    uint32_t u;
    if (GetItm(key, text) && ReadUnsigned(text.c_str(), 10, u)) v = static_cast<unsigned short>(u & 0xFFFF);
}

void CESetObj::Item(const std::string& key, int& v)
{
    if (IsStoring()) {
        Add(key, "%d", v);
        return;
    }
    std::string text;
    int32_t i;
    if (GetItm(key, text) && ReadSigned(text, i)) v = i;
}

void CESetObj::Item(const std::string& key, unsigned int& v)
{
    if (IsStoring()) {
        Add(key, "%u", v);
        return;
    }
    std::string text;
    uint32_t u;
    if (GetItm(key, text) && ReadUnsigned(text.c_str(), 10, u)) v = u;
}

void CESetObj::Item(const std::string& key, float& v)
{
    if (IsStoring()) {
        Add(key, "%g", double(v));
        return;
    }
    std::string text;
    double d;
    if (GetItm(key, text) && ReadDouble(text, d)) v = static_cast<float>(d);
}

void CESetObj::Item(const std::string& key, double& v)
{
    if (IsStoring()) {
        Add(key, "%.9lg", v);
        return;
    }
    std::string text;
    double d;
    if (GetItm(key, text) && ReadDouble(text, d)) v = d;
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
    if (GetItm(key, text) && ReadList(text, d, 3)) v = CV3(d[0], d[1], d[2]);
}

void CESetObj::Item(const std::string& key, CMat& v)
{
    const double* m = &v.m[0][0];
    if (IsStoring()) {
        Add(key, "%lg, %lg, %lg, %lg, %lg, %lg, %lg, %lg, %lg, %lg, %lg, %lg", m[0], m[1], m[2], m[3], m[4], m[5],
            m[6], m[7], m[8], m[9], m[10], m[11]);
        return;
    }
    std::string text;
    double d[12];
    if (GetItm(key, text) && ReadList(text, d, 12)) std::memcpy(&v.m[0][0], d, sizeof d);
}

void CESetObj::Item(const std::string& key, CSafeInt& v)
{
    if (IsStoring()) {
        Add(key, "%d", v.Get());
        return;
    }
    std::string text;
    int32_t i;
    if (GetItm(key, text) && ReadSigned(text, i)) v.Set(i);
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
    if (GetItm(key, text) && ReadDouble(text, d)) v.Set(d);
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
        if (obj->name == objName) return obj;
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
        if (c->name == colName) return c;
    }
    return nullptr;
}

int CESet::Save(const std::string& path) const
{
    std::string out;
    auto line = [&out](std::string_view tabs, std::string_view text) {
        out += tabs;
        out += text;
        out += "\r\n";
    };
    line("", "<?xml version=\"1.0\" ?>");
    line("", "<Marlith date=\"" + ToFileText(LongDate(time(nullptr))) + "\">");
    for (COruPtr* cp = head; cp; cp = cp->next) {
        const CESetCol* c = static_cast<const CESetCol*>(cp->data);
        line("\t", "<Collection name=\"" + ToFileText(c->name) + "\">");
        for (COruPtr* op = c->head; op; op = op->next) {
            const CESetObj* o = static_cast<const CESetObj*>(op->data);
            line("\t\t", "<Object name=\"" + ToFileText(o->name) + "\" type=\"" + ToFileText(o->type) + "\">");
            for (COruPtr* ip = o->head; ip; ip = ip->next) {
                const CESetItm* it = static_cast<const CESetItm*>(ip->data);
                line("\t\t\t", "<" + ToFileText(it->key) + " val=\"" + ToFileText(it->value) + "\"/>");
            }
            for (COruPtr* dp = o->lines.head; dp; dp = dp->next)
                line("\t\t\t", "<Data>" + ToFileText(*static_cast<const std::string*>(dp->data)) + "</Data>");
            line("\t\t", "</Object>");
        }
        line("\t", "</Collection>");
    }
    line("", "</Marlith>");
    return Sys::WriteFileAtomic(path, out) ? 1 : 0;
}

int CESet::Load(const std::string& path)
{
    std::string bytes;
    if (!Sys::ReadFileBytes(path, bytes)) return 0;
    LoadText(bytes);
    return 1;
}

void CESet::LoadText(std::string_view bytes)
{
    std::vector<std::string> lines = Sys::SplitLines(bytes);
    CESetCol* c = nullptr;
    CESetObj* o = nullptr;
    std::string a, b;
    // The declaration and the root element's line are never looked at.
    for (size_t i = 2; i < lines.size(); ++i) {
        std::string_view s = Trim(lines[i]);
        if (!c) {
            if (MatchCollection(s, a)) c = AddCol(a);
        } else if (!o) {
            if (s == "</Collection>") c = nullptr;
            else if (MatchObject(s, a, b)) o = c->AddObj(a, b);
        } else if (s == "</Object>") {
            o = nullptr;
        } else if (MatchItem(s, a, b)) {
            o->AddTail(new CESetItm(std::move(a), std::move(b)));
        } else if (MatchData(s, a)) {
            o->lines.AddTail(new std::string(std::move(a)));
        }
    }
}
