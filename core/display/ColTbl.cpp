// CColTbl without drawing: the ".clt" reader, the registry and the colour-space helpers (no Qt, no GL).
#include "core/display/ColTbl.h"

#include "core/base/Oru.h"
#include "core/base/OruReport.h"
#include "core/base/ReportCodes.h"
#include "core/settings/ESet.h"
#include "platform/sys/Paths.h"
#include "platform/sys/TextFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

// Turns colour table text into RGB entries, keeps a shared list of tables that can be found by
// name, and converts between RGB and HSL. EnumColTbls loads each matching file of a folder through
// Load and LoadText, where the first line decides the layout and the remaining lines are parsed by
// the Scan helper. Tables that load join s_colTbls, which GetColTbl searches and the settings
// methods read and extend. Filling, copying and editing entries all stop at nominalLen as well as
// at the size of the entry vector.
CList_Mgd<CColTbl> CColTbl::s_colTbls;

namespace {

// Longest name taken from a header; further characters are dropped.
constexpr size_t kMaxNameLen = 1023;

// A scanner over one line with the meaning of scanf's directives, without its locale or its
// undefined behaviour on numbers out of range.
struct Scan {
    // Points into the caller's line without copying it, so the line must outlive the scanner.
    const char* p;
    const char* end;

    bool AtEnd() const { return p >= end; }
    void SkipBlanks()
    {
        // The cast matters: isspace is undefined for a negative char, which bytes above 127 can
        // be.
        while (p < end && std::isspace(static_cast<unsigned char>(*p)))
            ++p;
    }
    // "%d": optional sign and digits; values beyond int are held at its limits.
    bool Int(int& v)
    {
        SkipBlanks();
        // Works on a copy, so a failed conversion leaves p at the sign or first non-blank and v
        // untouched.
        const char* q = p;
        bool neg = false;
        if (q < end && (*q == '+' || *q == '-'))
            neg = (*q++ == '-');
        if (q >= end || !std::isdigit(static_cast<unsigned char>(*q)))
            return false;
        long long acc = 0;
        // Holding the value at 2^40 keeps the multiplication from overflowing however many digits
        // follow, yet stays beyond int, so the clamp below still gives the limit.
        for (; q < end && std::isdigit(static_cast<unsigned char>(*q)); ++q)
            acc = std::min<long long>(acc * 10 + (*q - '0'), 1LL << 40);
        if (neg)
            acc = -acc;
        v = int(std::clamp<long long>(acc, INT_MIN, INT_MAX));
        p = q;
        return true;
    }
};

// Counted has a header with a count and lines of r g b; LookUp has a header with a name and lines
// of index r g b; Plain has no header, and its r g b levels run from 0 to 63.
enum class Layout { Counted, LookUp, Plain };

// The defaults describe the plain layout: 64 entries and a name taken from the file.
struct Header {
    Layout layout = Layout::Plain;
    int count = 64;
    bool hasName = false;
    std::string name;
};

// The counted header "COLOURTABLE n "name"": counted when the count converts, or when the line ends
// while it still matches the start of the header.
bool ScanCounted(const std::string& line, Header& h)
{
    static const char kKeyword[] = "COLOURTABLE";
    Scan s{line.data(), line.data() + line.size()};
    for (const char* k = kKeyword; *k; ++k, ++s.p) {
        // An empty first line ends here at once, so it counts as this header with no entries.
        if (s.AtEnd()) {
            h.count = 0;
            return true;
        }
        if (*s.p != *k)
            return false;
    }
    s.SkipBlanks();
    if (s.AtEnd()) {
        h.count = 0;
        return true;
    }
    if (!s.Int(h.count))
        return false;
    h.name.clear();
    h.hasName = true;
    s.SkipBlanks();
    // Without an opening quote the name stays empty; a missing closing quote lets it run to the
    // end of the line.
    if (!s.AtEnd() && *s.p == '"') {
        ++s.p;
        while (!s.AtEnd() && *s.p != '"' && h.name.size() < kMaxNameLen)
            h.name += *s.p++;
    }
    return true;
}

// "LookUpTable %s".
bool ScanLookUp(const std::string& line, Header& h)
{
    static const char kKeyword[] = "LookUpTable";
    Scan s{line.data(), line.data() + line.size()};
    for (const char* k = kKeyword; *k; ++k, ++s.p)
        if (s.AtEnd() || *s.p != *k)
            return false;
    s.SkipBlanks();
    // A keyword without a name is not this header, so the file falls back to the plain layout and
    // this line is read as data.
    if (s.AtEnd())
        return false;
    h.name.clear();
    while (!s.AtEnd() && !std::isspace(static_cast<unsigned char>(*s.p)) && h.name.size() < kMaxNameLen)
        h.name += *s.p++;
    h.hasName = true;
    h.count = 256;
    return true;
}

Header ReadHeader(const std::string& first)
{
    Header h;
    if (ScanCounted(first, h)) {
        // The counted layout always names the table from its header, empty when the name is missing.
        h.layout = Layout::Counted;
        h.hasName = true;
        return h;
    }
    h = Header();
    if (ScanLookUp(first, h)) {
        h.layout = Layout::LookUp;
        return h;
    }
    return Header();
}

// Reads numbers from a data line; the count of numbers read before the first that failed.
int ReadNumbers(const std::string& line, int* v, int n)
{
    // Values read before a failure stay in v, so callers must check the count before using them.
    Scan s{line.data(), line.data() + line.size()};
    for (int i = 0; i < n; ++i)
        if (!s.Int(v[i]))
            return i;
    return n;
}

} // namespace

CColTbl::CColTbl() : entries(256, CRgb(0, 0, 0, 0xFF)) {}

// Unlike assignment, this takes over nominalLen and the other table's source pointer.
CColTbl::CColTbl(const CColTbl& o)
    : id(o.id), name(o.name), path(o.path), source(o.source), entries(o.entries), nominalLen(o.nominalLen)
{}

// src is not const because its address is kept in source. This table's own nominalLen stays and
// limits the copy.
CColTbl& CColTbl::operator=(CColTbl& src)
{
    if (this == &src) {
        source = &src;
        return *this;
    }
    entries.resize(src.entries.size(), CRgb());
    // A negative nominalLen is raised to 0 first, since as size_t it would become a huge limit.
    const size_t n = std::min({entries.size(), src.entries.size(), size_t(std::max(nominalLen, 0))});
    for (size_t i = 0; i < n; ++i)
        SetRgb(entries[i], src.entries[i].r, src.entries[i].g, src.entries[i].b);
    name = src.name;
    path = src.path;
    source = &src;
    return *this;
}

CColTbl::~CColTbl() = default;

// Keeps the low eight bits instead of clamping: 256 becomes 0 and -1 becomes 255.
void CColTbl::SetRgb(CRgb& e, int r, int g, int b)
{
    e.r = uint8_t(r & 0xFF);
    e.g = uint8_t(g & 0xFF);
    e.b = uint8_t(b & 0xFF);
}

int CColTbl::Load(std::string filePath)
{
    std::string text;
    if (!Sys::ReadFileBytes(filePath, text)) {
        // When errno is 0, ENOENT stands in so that the alarm still names a cause.
        Oru::Alarm(OruAlarm::kColTbl, 1, "Colour Table <%s>: Unable to open %s cause:%s", name.c_str(),
                   filePath.c_str(), std::strerror(errno ? errno : ENOENT));
        return 0;
    }
    return LoadText(filePath, text);
}

int CColTbl::LoadText(const std::string& filePath, const std::string& text)
{
    const std::vector<std::string> lines = Sys::SplitLines(text);
    Header h;
    if (!lines.empty()) {
        h = ReadHeader(lines[0]);
        // Checked before anything is changed, so a rejected count leaves path, name and entries as
        // they were.
        if (h.count > kMaxEntries) {
            Oru::Alarm(OruAlarm::kColTbl, 1, "Colour Table <%s>: Unable to open %s cause:%s", name.c_str(),
                       filePath.c_str(), "Bad count");
            return 0;
        }
    }
    path = filePath;
    Oru::NamePart(filePath, name);
    // Empty text counts as success: path and name are set, and the entries stay.
    if (lines.empty())
        return 1;
    if (h.hasName)
        name = h.name;

    // A negative count gives a table without entries.
    const size_t n = size_t(std::max(h.count, 0));
    // Resizing keeps earlier entries, so when the data lines run out early the rest hold their
    // former or default values.
    entries.resize(n, CRgb());
    const size_t limit = std::min(n, size_t(std::max(nominalLen, 0)));
    size_t filled = 0;
    // The plain layout has no header: its first line is already data.
    for (size_t li = (h.layout == Layout::Plain ? 0 : 1); li < lines.size() && filled < limit; ++li) {
        const std::string& line = lines[li];
        int v[4] = {0, 0, 0, 0};
        switch (h.layout) {
        case Layout::Counted:
            // A bad line still uses up an entry, as black, so later lines keep their positions.
            if (ReadNumbers(line, v, 3) < 3)
                v[0] = v[1] = v[2] = 0;
            SetRgb(entries[filled++], v[0], v[1], v[2]);
            break;
        case Layout::LookUp:
            // The index column is read and ignored: entries fill in file order.
            if (ReadNumbers(line, v, 4) < 4)
                break;
            SetRgb(entries[filled++], v[1], v[2], v[3]);
            break;
        case Layout::Plain: {
            if (ReadNumbers(line, v, 3) < 3)
                v[0] = v[1] = v[2] = 0;
            // Stretches 0 to 63 onto 0 to 255, so 32 gives 129. The product can exceed int, hence
            // the wider cast before masking.
            auto scale = [](int x) { return int(static_cast<long long>(double(x) / 63.0 * 255.0) & 0xFF); };
            SetRgb(entries[filled++], scale(v[0]), scale(v[1]), scale(v[2]));
            break;
        }
        }
    }
    return 1;
}

void CColTbl::SetElement(unsigned index, uint32_t colour)
{
    // The sign test comes before the cast, which would turn a negative nominalLen into a large
    // limit.
    if (index >= entries.size() || nominalLen < 0 || index >= unsigned(nominalLen))
        return;
    // Red is in the lowest byte: 0xFF8040 gives r 0x40, g 0x80 and b 0xFF.
    SetRgb(entries[index], colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

void CColTbl::GenGrey()
{
    const size_t n = std::min(entries.size(), size_t(std::max(nominalLen, 0)));
    for (size_t i = 0; i < n; ++i) {
        // The last entry reaches exactly 255; with 64 entries, entry 32 gets 129. A single entry
        // becomes black, avoiding a division by zero.
        const int level = n > 1 ? int(i * 255 / (n - 1)) : 0;
        SetRgb(entries[i], level, level, level);
    }
}

void CColTbl::Rgb2Hsl(double r, double g, double b, double& h, double& s, double& l)
{
    const double mn = std::min({r, g, b});
    const double mx = std::max({r, g, b});
    l = (mn + mx) * 0.5;
    s = 0;
    // Black and white are left at saturation 0, as the divisor would be zero there.
    if (l > 0 && l < 1)
        s = (mx - mn) / (l < 0.5 ? 2 * l : 2 - 2 * l);
    h = 0;
    const double d = mx - mn;
    if (d > 0) {
        // Each test that holds adds its term, in this order; the hue is not wrapped into 0 to 360.
        if (r == mx && g != mx)
            h += (g - b) / d;
        // When two components tie for the maximum, only one test holds: r = g = 1, b = 0 skips the
        // first and gives 60 here.
        if (g == mx && b != mx)
            h += (b - r) / d + 2;
        if (b == mx && r != mx)
            h += (r - g) / d + 4;
        h *= 60;
    }
}

void CColTbl::Hsl2Rgb(double h, double s, double l, double& r, double& g, double& b)
{
    // fmod of an infinity is NaN, so such hues are treated as 0.
    if (!std::isfinite(h))
        h = 0;
    h = std::fmod(h, 360.0);
    // fmod keeps the sign, so a hue of -30, which Rgb2Hsl can return, becomes 330.
    if (h < 0)
        h += 360;
    // Weights of red, green and blue, each peaking at 2 on its own hue and cut to 1 below, which
    // gives flat tops.
    double w[3];
    if (h < 120) {
        w[0] = (120 - h) / 60;
        w[1] = h / 60;
        w[2] = 0;
    } else if (h < 240) {
        w[0] = 0;
        w[1] = (240 - h) / 60;
        w[2] = (h - 120) / 60;
    } else {
        w[0] = (h - 240) / 60;
        w[1] = 0;
        w[2] = (360 - h) / 60;
    }
    double* out[3] = {&r, &g, &b};
    for (int c = 0; c < 3; ++c) {
        // With h 0, s 1 and l 0.5, red has cc 2 and ends at 1 while the others have cc 0 and end
        // at 0. With s 0, cc is 1 and all three equal l.
        const double cc = 1 - s + std::min(w[c], 1.0) * 2 * s;
        *out[c] = l < 0.5 ? cc * l : 2 * l + cc * (1 - l) - 1;
    }
}

// The match is exact, including case; of several tables with one name, the earliest added is
// found.
CColTbl* CColTbl::GetColTbl(const std::string& tblName)
{
    COruPtr* pos = s_colTbls.GetHeadPos();
    while (pos) {
        CColTbl* t = s_colTbls.GetNext(pos);
        if (t->name == tblName)
            return t;
    }
    return nullptr;
}

void CColTbl::EnumColTbls(std::string folder)
{
    // An empty folder stays empty, since adding a slash would turn it into the root.
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\')
        folder += '/';
    for (const Sys::DirEntry& e : Sys::ListDir(folder)) {
        if (e.isDir || e.name.size() < 4)
            continue;
        std::string ext = e.name.substr(e.name.size() - 4);
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        if (ext != ".clt")
            continue;
        auto* t = new CColTbl;
        // Names are not checked for duplicates, so enumerating a folder twice adds its tables
        // twice.
        if (t->Load(folder + e.name))
            s_colTbls.AddTail(t);
        else
            delete t;
    }
}

void CColTbl::LoadSet(CESet& set, int create)
{
    CESetCol* col = set.GetCol("Colour Tables");
    if (!col)
        return;
    COruPtr* pos = col->GetHeadPos();
    while (pos) {
        CESetObj* obj = col->GetNext(pos);
        // Looking up each name first also stops a name repeated in the settings from being added
        // twice.
        if (GetColTbl(obj->name) || !create)
            continue;
        // Only the name is restored; the entries are the constructor's 256 black ones.
        auto* t = new CColTbl;
        t->name = obj->name;
        s_colTbls.AddTail(t);
    }
}

void CColTbl::SaveSet(CESet& set)
{
    CESetCol* col = set.AddCol("Colour Tables");
    COruPtr* pos = s_colTbls.GetHeadPos();
    // Only the name matters to LoadSet, so the colours themselves are not saved.
    while (pos)
        col->AddObj(s_colTbls.GetNext(pos)->name, "No Data");
}
