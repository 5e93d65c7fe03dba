// CSettingsStore: INI files for the values Lumaro keeps where a Windows program keeps registry values.
#include "platform/sys/SettingsStore.h"

#include "platform/sys/Locale.h"
#include "platform/sys/Paths.h"
#include "platform/sys/TextFile.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>

namespace {

// Writers of this process take turns, so two Sets never lose each other's values.
std::mutex& WriteMutex()
{
    // Allocated once and not deleted, so the mutex can still be used by code running during static
    // destruction.
    static std::mutex* m = new std::mutex;
    return *m;
}

// Folds ASCII letters only and ignores the locale, so "COM ports" equals "COM Ports" everywhere,
// while bytes above 127 must match exactly.
bool EqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = char(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

using Sys::Trim;

// Line breaks must be escaped because the file is read line by line. Backslashes are doubled so
// that text such as C:\tmp, written as C:\\tmp, does not come back with a tab in it.
std::string EncodeValue(const std::string& v)
{
    std::string out;
    for (char c : v) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: out += c;
        }
    }
    // Quotes keep blanks at the ends, and a value that itself starts with a quote intact.
    if (!out.empty() && (Sys::IsBlank(out.front()) || Sys::IsBlank(out.back()) || out.front() == '"'))
        out = "\"" + out + "\"";
    return out;
}

// Undoes EncodeValue in reverse: blanks around the value go first, then the outer quotes, then the
// escapes. Blanks inside the quotes are therefore kept.
std::string DecodeValue(std::string_view raw)
{
    std::string_view v = Trim(raw);
    // The size test keeps a lone quote from being taken as both the opening and the closing one.
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
        v = v.substr(1, v.size() - 2);
    std::string out;
    for (size_t i = 0; i < v.size(); ++i) {
        if (v[i] == '\\' && i + 1 < v.size()) {
            const char n = v[i + 1];
            // Unknown escapes stay as written, so hand-written Windows-style paths survive.
            if (n == '\\') {
                out += '\\';
                // Steps over the second backslash, so \\n in the file yields a backslash and the
                // letter n, not a line break.
                ++i;
                continue;
            }
            if (n == 'n') {
                out += '\n';
                ++i;
                continue;
            }
            if (n == 'r') {
                out += '\r';
                ++i;
                continue;
            }
            if (n == 't') {
                out += '\t';
                ++i;
                continue;
            }
        }
        out += v[i];
    }
    return out;
}

// A file as lines, looked up by section and key without disturbing comments and order.
struct IniFile {
    std::vector<std::string> lines;

    // A file that cannot be read leaves no lines and so looks like one without settings. Clearing
    // first lets one object be loaded with a second path, as CSettingsStore::GetString does.
    void Load(const std::string& path)
    {
        std::string bytes;
        lines.clear();
        if (Sys::ReadFileBytes(path, bytes))
            lines = Sys::SplitLines(bytes);
    }

    // name is a view into the caller's line and is valid only while that line is unchanged. "[ COM
    // Ports ]" gives "COM Ports".
    static bool SectionOf(std::string_view line, std::string_view& name)
    {
        line = Trim(line);
        if (line.size() < 2 || line.front() != '[' || line.back() != ']')
            return false;
        name = Trim(line.substr(1, line.size() - 2));
        return true;
    }

    static bool KeyOf(std::string_view line, std::string_view& key, std::string_view& raw)
    {
        const std::string_view t = Trim(line);
        if (t.empty() || t.front() == ';' || t.front() == '#' || t.front() == '[')
            return false;
        // Only the first '=' separates, so a value may contain more: "a=b=c" is key a with raw
        // value "b=c". The raw part is left untrimmed for DecodeValue.
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            return false;
        key = Trim(line.substr(0, eq));
        raw = line.substr(eq + 1);
        return !key.empty();
    }

    // Calls fn(index, key, raw) for every key line of the section; stops when fn returns false.
    template <class Fn> void ForEach(const std::string& section, Fn fn) const
    {
        // Lines before the first header belong to no section. A section whose header appears twice
        // is visited in both places.
        bool in = false;
        for (size_t i = 0; i < lines.size(); ++i) {
            std::string_view name, key, raw;
            if (SectionOf(lines[i], name)) {
                in = EqualNoCase(name, section);
                continue;
            }
            if (in && KeyOf(lines[i], key, raw) && !fn(i, key, raw))
                return;
        }
    }

    // The first matching key wins and ends the search; value is unchanged when nothing matches.
    bool Get(const std::string& section, const std::string& key, std::string& value) const
    {
        bool found = false;
        ForEach(section, [&](size_t, std::string_view k, std::string_view raw) {
            if (!EqualNoCase(k, key))
                return true;
            value = DecodeValue(raw);
            found = true;
            return false;
        });
        return found;
    }

    // An existing key is replaced in place, at the first match, which is the one Get reads. The
    // whole line is rewritten, so the key takes the spelling given here.
    void Set(const std::string& section, const std::string& key, const std::string& value)
    {
        const std::string line = key + "=" + EncodeValue(value);
        long at = -1;
        ForEach(section, [&](size_t i, std::string_view k, std::string_view) {
            if (EqualNoCase(k, key)) {
                at = long(i);
                return false;
            }
            return true;
        });
        if (at >= 0) {
            lines[size_t(at)] = line;
            return;
        }
        // After the last non-blank line of the section, else a new section at the end.
        long sec = -1, last = -1;
        // For the lines "[A]", "x=1", "", "[B]" and section A, sec is 0 and last is 1, so the new
        // line goes in at index 2 and the blank line still separates the sections.
        for (size_t i = 0; i < lines.size(); ++i) {
            std::string_view name;
            if (SectionOf(lines[i], name)) {
                if (sec >= 0)
                    break;
                if (EqualNoCase(name, section))
                    sec = last = long(i);
            } else if (sec >= 0 && !Trim(lines[i]).empty()) {
                last = long(i);
            }
        }
        if (sec >= 0) {
            lines.insert(lines.begin() + last + 1, line);
            return;
        }
        // Sets the new section apart with a blank line, unless the file is empty or already ends
        // in one.
        if (!lines.empty() && !Trim(lines.back()).empty())
            lines.emplace_back();
        lines.push_back("[" + section + "]");
        lines.push_back(line);
    }

    // Takes out one matching line per call; CSettingsStore::Remove repeats it for duplicates.
    bool Remove(const std::string& section, const std::string& key)
    {
        long at = -1;
        ForEach(section, [&](size_t i, std::string_view k, std::string_view) {
            if (EqualNoCase(k, key)) {
                at = long(i);
                return false;
            }
            return true;
        });
        if (at < 0)
            return false;
        lines.erase(lines.begin() + at);
        return true;
    }

    // Keys keep the spelling and order of the file, and each comes back once even if its case
    // varies between lines.
    std::vector<std::pair<std::string, std::string>> Values(const std::string& section) const
    {
        std::vector<std::pair<std::string, std::string>> out;
        ForEach(section, [&](size_t, std::string_view k, std::string_view raw) {
            for (auto& kv : out)
                if (EqualNoCase(kv.first, k))
                    return true; // the first of a repeated key counts, as Get finds it
            out.emplace_back(std::string(k), DecodeValue(raw));
            return true;
        });
        return out;
    }

    bool Save(const std::string& path) const
    {
        std::string bytes;
        for (const std::string& l : lines) {
            bytes += l;
            bytes += '\n';
        }
        // The file is written only if the folder step succeeded, and either failure makes Save
        // return false.
        return Sys::CreateParentDirs(path) && Sys::WriteFileAtomic(path, bytes);
    }
};

// Refuses names that would not read back as written, so that a stored value can be found again.
bool Storable(const std::string& section, const std::string& key)
{
    if (section.empty() || key.empty())
        return false;
    if (section.find_first_of("]\r\n") != std::string::npos)
        return false;
    // KeyOf cuts at the first '=', so key "a=b" with value 1 would read back as key a with value
    // "b=1".
    if (key.find_first_of("=\r\n") != std::string::npos)
        return false;
    const char k0 = key.front();
    // KeyOf skips lines starting with these characters as headers or comments, so the value would
    // be lost to lookups.
    if (k0 == '[' || k0 == ';' || k0 == '#')
        return false;
    // Blanks at the ends of a name would be trimmed away on reading.
    return Trim(section).size() == section.size() && Trim(key).size() == key.size();
}

} // namespace

CSettingsStore::CSettingsStore(Scope scope, const std::string& app) : m_scope(scope), m_app(app) {}

std::string CSettingsStore::UserFolder()
{
    const char* x = std::getenv("XDG_CONFIG_HOME");
    // XDG says a relative path in these variables is to be ignored.
    const std::string base = x && x[0] == '/' ? Sys::WithSlash(x) : Sys::HomeDir() + ".config/";
    return base + "Varnoch/";
}

std::string CSettingsStore::MachineFolder()
{
    // A variable that is set but empty counts as not set.
    if (const char* m = std::getenv("LUMARO_MACHINE_CONFIG"); m && *m)
        return Sys::WithSlash(m);
    return "/etc/xdg/Varnoch/";
}

// Even in machine scope, writing goes to the user's folder, under a name of its own: for app "x"
// that is x-machine.ini, beside x.ini for the user's settings. The file from MachineFile is only
// read in this class.
std::string CSettingsStore::WritableFile() const
{
    return UserFolder() + m_app + (m_scope == Scope::Machine ? "-machine.ini" : ".ini");
}

std::string CSettingsStore::MachineFile() const
{
    return MachineFolder() + m_app + ".ini";
}

// In machine scope the writable file is asked first and the machine file only if the key is
// missing there. An empty value counts as found, so it hides the machine file's entry.
bool CSettingsStore::GetString(const std::string& section, const std::string& key, std::string& value) const
{
    IniFile f;
    f.Load(WritableFile());
    if (f.Get(section, key, value))
        return true;
    if (m_scope != Scope::Machine)
        return false;
    f.Load(MachineFile());
    return f.Get(section, key, value);
}

// Leaves out the writable overlay, so the answer is what the machine file itself says even where
// the user has overridden it.
bool CSettingsStore::GetMachineOnly(const std::string& section, const std::string& key, std::string& value) const
{
    if (m_scope != Scope::Machine)
        return false;
    IniFile f;
    f.Load(MachineFile());
    return f.Get(section, key, value);
}

std::string CSettingsStore::GetString(const std::string& section, const std::string& key, const std::string& def) const
{
    std::string v;
    return GetString(section, key, v) ? v : def;
}

// Accepts hexadecimal with 0x, signed decimal, then unsigned decimal; anything else gives def,
// just as a missing key does. Values above 2147483647 come back as the negative number with the
// same 32 bits: 0xFFFFFFFF is -1.
int32_t CSettingsStore::GetInt(const std::string& section, const std::string& key, int32_t def) const
{
    std::string v;
    if (!GetString(section, key, v))
        return def;
    const std::string_view t = Trim(v);
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        uint32_t u = 0;
        for (char c : t.substr(2)) {
            int d;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            else
                return def;
            // Checked before the shift, which would push the top four bits out. With 0x123456789,
            // u is 0x12345678 after eight digits, so the ninth digit leads to def.
            if (u > 0x0FFFFFFFu)
                return def;
            u = (u << 4) | uint32_t(d);
        }
        return int32_t(u);
    }
    int32_t i;
    if (Sys::ParseInt(t, i))
        return i;
    // Double-word values of the registry were unsigned.
    uint32_t u;
    if (Sys::ParseUInt32(t, u))
        return int32_t(u);
    return def;
}

// Two hex digits make a byte. The result is collected aside, so bytes is unchanged if a digit is
// bad or the count is odd; an empty value succeeds with no bytes.
bool CSettingsStore::GetBinary(const std::string& section, const std::string& key, std::vector<uint8_t>& bytes) const
{
    std::string v;
    if (!GetString(section, key, v))
        return false;
    const std::string_view t = Trim(v);
    if (t.size() % 2)
        return false;
    std::vector<uint8_t> out;
    out.reserve(t.size() / 2);
    for (size_t i = 0; i < t.size(); i += 2) {
        const int hi = Sys::HexDigit(t[i]), lo = Sys::HexDigit(t[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        // For the digits 4 and f this is 4 * 16 + 15 = 79.
        out.push_back(uint8_t(hi * 16 + lo));
    }
    bytes = std::move(out);
    return true;
}

bool CSettingsStore::SetString(const std::string& section, const std::string& key, const std::string& value)
{
    if (!Storable(section, key)) {
        // Set by hand because no system call has failed; a caller reading errno then sees why
        // nothing was stored.
        errno = EINVAL;
        return false;
    }
    // Held from loading to saving, since the whole file is rewritten: a second writer loading in
    // between would save without this change. The mutex is not recursive, so SetInt and SetBinary
    // leave the locking to SetString.
    std::lock_guard<std::mutex> lk(WriteMutex());
    IniFile f;
    const std::string path = WritableFile();
    f.Load(path);
    f.Set(section, key, value);
    return f.Save(path);
}

bool CSettingsStore::SetInt(const std::string& section, const std::string& key, int32_t value)
{
    return SetString(section, key, Sys::FormatC("%d", int(value)));
}

bool CSettingsStore::SetBinary(const std::string& section, const std::string& key, const std::vector<uint8_t>& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string v;
    v.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        v += digits[b >> 4];
        v += digits[b & 15];
    }
    return SetString(section, key, v);
}

// Affects the writable file only. In machine scope an entry of the machine file shows through
// again afterwards, which is why hiding one takes an empty value instead.
bool CSettingsStore::Remove(const std::string& section, const std::string& key)
{
    std::lock_guard<std::mutex> lk(WriteMutex());
    IniFile f;
    const std::string path = WritableFile();
    f.Load(path);
    bool removed = false;
    // Repeated because removing the first of several equal keys would bring the next one into
    // effect.
    while (f.Remove(section, key))
        removed = true;
    // A key that was not there is a success and leaves the file unwritten.
    return !removed || f.Save(path);
}

// In machine scope the two files are merged: machine entries come first in their order, with the
// writable file's values in place of theirs, and keys known only to the writable file follow.
// Machine A=1, B=2 with writable b=3, C=4 gives A=1, B=3, C=4.
std::vector<std::pair<std::string, std::string>> CSettingsStore::Values(const std::string& section) const
{
    IniFile user;
    user.Load(WritableFile());
    std::vector<std::pair<std::string, std::string>> over = user.Values(section);
    if (m_scope != Scope::Machine)
        return over;
    IniFile mach;
    mach.Load(MachineFile());
    std::vector<std::pair<std::string, std::string>> out = mach.Values(section);
    for (auto& kv : over) {
        bool replaced = false;
        for (auto& m : out)
            if (EqualNoCase(m.first, kv.first)) {
                // Only the value is replaced, so the key keeps the machine file's spelling. An
                // empty value replaces too, and callers get the key with an empty string.
                m.second = kv.second;
                replaced = true;
            }
        if (!replaced)
            out.push_back(kv);
    }
    return out;
}
