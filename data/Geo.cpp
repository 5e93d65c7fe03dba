// Geo: database lists and selection, "GeoDB.csv" lines, settings and archive forms, and the degree/grid conversions.
#include "data/Geo.h"

#include "core/base/OruReport.h"
#include "core/math/ML.h"
#include "core/settings/ESet.h"
#include "data/DataReportCodes.h"
#include "data/GeoConvLS.h"
#include "platform/sys/Archive.h"
#include "platform/sys/Locale.h"
#include "platform/sys/TextFile.h"
#include "platform/sys/Utf.h"

#include <cmath>
#include <cstring>
#include <vector>

CList_Mgd<CSphd> Geo::sphds;
CList_Mgd<CProj> Geo::projs;
CList_Mgd<CShft> Geo::shfts;
CSphd* Geo::pSphdP = nullptr;
CProj* Geo::pProjP = nullptr;
CShft* Geo::pShift = nullptr;
CSphd* Geo::pSphdS = nullptr;
CProj* Geo::pProjS = nullptr;
int Geo::type = 0;
int Geo::concession = 1;
int Geo::loSystem = 17;
int Geo::degreeFmt = 2;
int Geo::dirFmt = 2;
int Geo::s_failing = 0;

namespace {

// Longest line piece of a database file, and longest name, as the file format has always had them.
constexpr size_t kMaxLine = 2047;
constexpr size_t kMaxName = 1023;

size_t CodePoints(const std::string& s)
{
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80)
            ++n;
    return n;
}

// "<KEYWORD>,<name>,<n numbers>": the keyword starts the line and a comma follows it directly; the
// name runs to the next comma; each number may have leading blanks; text after the last is ignored.
bool ParseForm(const std::string& line, const char* keyword, int count, std::string& name, double* nums)
{
    const size_t k = std::strlen(keyword);
    if (line.compare(0, k, keyword) != 0 || line.size() <= k || line[k] != ',')
        return false;
    size_t pos = k + 1;
    const size_t comma = line.find(',', pos);
    if (comma == std::string::npos || comma == pos)
        return false;
    name = line.substr(pos, comma - pos);
    if (CodePoints(name) > kMaxName)
        return false;
    pos = comma;
    const char* p = line.c_str() + pos;
    for (int i = 0; i < count; ++i) {
        if (*p != ',')
            return false;
        ++p;
        char* end = nullptr;
        nums[i] = Sys::StrToD(p, &end);
        if (end == p)
            return false;
        p = end;
    }
    return true;
}

template <class T, class FindFn> void AddUnique(CList_Mgd<T>& list, T* rec, FindFn find)
{
    if (find(*rec))
        delete rec;
    else
        list.AddTail(rec);
}

// The database as the lines of "GeoDB.csv" (without line ends).
std::vector<std::string> DbLines()
{
    std::vector<std::string> out;
    out.push_back("% -- SPHEROIDS --");
    out.push_back("% SPHD, Name, Semi_Minor, Semi_Major, Eccentricity, Flattening");
    for (COruPtr* p = Geo::sphds.head; p; p = p->next) {
        const CSphd* s = static_cast<const CSphd*>(p->data);
        out.push_back(Sys::FormatC("SPHD, %s, %0.14lg, %0.14lg, %0.14lg, %0.14lg", s->Name.c_str(), s->Semi_Minor,
                                   s->Semi_Major, s->Eccentricity, s->Flattening));
    }
    out.push_back("% -- PROJECTIONS --");
    out.push_back("% PROJ, Name, False_East, False_North, Longitude_Origin, Latitude_Origin, Scale_Factor_on_CM");
    for (COruPtr* p = Geo::projs.head; p; p = p->next) {
        const CProj* r = static_cast<const CProj*>(p->data);
        out.push_back(Sys::FormatC("PROJ, %s, %0.14lg, %0.14lg, %0.14lg, %0.14lg, %0.14lg", r->Name.c_str(),
                                   r->False_East, r->False_North, r->Longitude_Origin * ML::r2d,
                                   r->Latitude_Origin * ML::r2d, r->Scale_Factor_on_CM));
    }
    out.push_back("% -- DATUM SHIFTS --");
    out.push_back("% SHIFT, Name, X, Y, Z, AX, AY, AZ, Scale");
    for (COruPtr* p = Geo::shfts.head; p; p = p->next) {
        const CShft* r = static_cast<const CShft*>(p->data);
        out.push_back(Sys::FormatC("SHIFT, %s, %0.14lg, %0.14lg, %0.14lg, %0.14lg, %0.14lg, %0.14lg, %0.14lg",
                                   r->Name.c_str(), r->X, r->Y, r->Z, r->AX, r->AY, r->AZ, r->Scale));
    }
    return out;
}

template <class T> T* AtIndex(const CList_Mgd<T>& list, int i)
{
    return i < 0 ? nullptr : list.GetAt(list.FindIndex(i));
}

template <class T> int IndexOf(const CList_Mgd<T>& list, const T* p)
{
    return p ? list.GetIndex(p) : -1;
}

// The first record of a list that pred accepts, or null.
template <class T, class Pred> T* FirstWhere(const CList_Mgd<T>& list, Pred pred)
{
    for (COruPtr* p = list.head; p; p = p->next)
        if (pred(*static_cast<const T*>(p->data)))
            return static_cast<T*>(p->data);
    return nullptr;
}

template <class T> T* EqualIn(const CList_Mgd<T>& list, const T& r)
{
    return FirstWhere(list, [&](const T& x) { return x == r; });
}

template <class T> T* NamedIn(const CList_Mgd<T>& list, const std::string& name)
{
    return FirstWhere(list, [&](const T& x) { return x.Name == name; });
}

// The record kinds of the database, one line each: keyword, the numbers after the name, and the builder
// that files a record (a record equal to one already there is dropped).
struct RecordForm {
    const char* tag;
    int fields;
    void (*build)(const std::string& name, const double* v);
};

// "SPHD, WGS 84, 6356752.3142, 6378137, 0.081819190842622, 0.0033528106647475"
// (semi-minor and semi-major axes in metres, eccentricity, flattening)
void BuildSphd(const std::string& name, const double* v)
{
    CSphd* r = new CSphd();
    r->Semi_Minor = v[0];
    r->Semi_Major = v[1];
    r->Eccentricity = v[2];
    r->Flattening = v[3];
    r->Name = name;
    AddUnique(Geo::sphds, r, Geo::FindSphd);
}

// "PROJ, UTM 31N, 500000, 0, 3, 0, 0.9996"
// (false easting and northing in metres, origin longitude and latitude in degrees, scale on the meridian)
void BuildProj(const std::string& name, const double* v)
{
    CProj* r = new CProj();
    r->False_East = v[0];
    r->False_North = v[1];
    r->Longitude_Origin = v[2] * ML::d2r;
    r->Latitude_Origin = v[3] * ML::d2r;
    r->Scale_Factor_on_CM = v[4];
    r->Name = name;
    AddUnique(Geo::projs, r, Geo::FindProj);
}

// "SHIFT, ED50 to WGS 84, -87, -98, -121, 0, 0, 0, 0"
// (translations in metres, rotations, scale)
void BuildShft(const std::string& name, const double* v)
{
    CShft* r = new CShft();
    r->X = v[0];
    r->Y = v[1];
    r->Z = v[2];
    r->AX = v[3];
    r->AY = v[4];
    r->AZ = v[5];
    r->Scale = v[6];
    r->Name = name;
    AddUnique(Geo::shfts, r, Geo::FindShft);
}

constexpr RecordForm kForms[] = {
    {"SPHD", 4, BuildSphd},
    {"PROJ", 5, BuildProj},
    {"SHIFT", 7, BuildShft},
};
constexpr int kMostFields = 7;
static_assert([] {
    for (const RecordForm& f : kForms)
        if (f.fields > kMostFields)
            return false;
    return true;
}());

// Reasons a conversion fails, for the one status line.
enum { kOk = 0, kEmptyDb, kNoSelection, kBadInput, kBadType };

} // namespace

// ---- Database ---------------------------------------------------------------------------------

int Geo::ParseLine(const std::string& line)
{
    std::string name;
    double v[kMostFields];
    for (const RecordForm& form : kForms)
        if (ParseForm(line, form.tag, form.fields, name, v)) {
            form.build(std::string(Sys::Trim(name)), v);
            return 1;
        }
    return 0;
}

void Geo::ReadDb(std::string path)
{
    std::string bytes;
    if (!Sys::ReadFileBytes(path, bytes)) {
        Oru::Console(0, "Geo: Unable to open %s", path.c_str());
        return;
    }
    // Pieces of at most kMaxLine bytes, the line end counted: a longer line is taken in pieces,
    // each a line of its own. CR LF and LF both end a line.
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t end = pos;
        while (end < bytes.size() && end - pos < kMaxLine && bytes[end] != '\n')
            ++end;
        if (end < bytes.size() && bytes[end] == '\n' && end - pos < kMaxLine)
            ++end;
        std::string piece = bytes.substr(pos, end - pos);
        pos = end;
        if (piece[0] == '%')
            continue;
        if (!ParseLine(Sys::Latin1ToUtf8(piece)))
            Oru::Console(0, "Geo: Unable to open %s", path.c_str());
    }
}

void Geo::WriteDb(std::string path)
{
    if (!Sys::WriteLatin1Lines(path, DbLines(), '?'))
        Oru::Console(0, "Geo: Unable to open %s", path.c_str());
}

void Geo::ClearDb()
{
    sphds.RemoveAll();
    projs.RemoveAll();
    shfts.RemoveAll();
    pSphdP = pSphdS = nullptr;
    pProjP = pProjS = nullptr;
    pShift = nullptr;
}

CSphd* Geo::FindSphd(const CSphd& r)
{
    return EqualIn(sphds, r);
}
CProj* Geo::FindProj(const CProj& r)
{
    return EqualIn(projs, r);
}
CShft* Geo::FindShft(const CShft& r)
{
    return EqualIn(shfts, r);
}
CSphd* Geo::GetSphd(const std::string& name)
{
    return NamedIn(sphds, name);
}
CProj* Geo::GetProj(const std::string& name)
{
    return NamedIn(projs, name);
}
CShft* Geo::GetShft(const std::string& name)
{
    return NamedIn(shfts, name);
}

// ---- Persistence --------------------------------------------------------------------------------

namespace {

// Stored counts are not trusted: records are made one at a time as their bytes arrive, and the first
// one the archive cannot deliver ends the list.
template <class T> void SerializeList(CArchive& ar, CList_Mgd<T>& list)
{
    if (ar.IsStoring()) {
        ar << uint32_t(list.GetCount());
        for (COruPtr* p = list.head; p; p = p->next)
            static_cast<T*>(p->data)->Serialize(ar);
        return;
    }
    uint32_t n = 0;
    ar >> n;
    for (uint32_t i = 0; i < n && !ar.Failed(); ++i) {
        T* r = new T();
        r->Serialize(ar);
        if (ar.Failed()) {
            delete r;
            break;
        }
        list.AddTail(r);
    }
}

// The selection as indices in the lists (-1: none), in the order both stored forms keep them, with
// the settings keys that hold them.
enum { kPriSphd, kPriProj, kShift, kSecSphd, kSecProj, kSelections };
constexpr const char* kSelectionKeys[kSelections] = {"PriSphd", "PriProj", "DtmShift", "SecSphd", "SecProj"};

void SelectionIndices(int32_t (&i)[kSelections])
{
    i[kPriSphd] = IndexOf(Geo::sphds, Geo::pSphdP);
    i[kPriProj] = IndexOf(Geo::projs, Geo::pProjP);
    i[kShift] = IndexOf(Geo::shfts, Geo::pShift);
    i[kSecSphd] = IndexOf(Geo::sphds, Geo::pSphdS);
    i[kSecProj] = IndexOf(Geo::projs, Geo::pProjS);
}

void SelectByIndices(const int32_t (&i)[kSelections])
{
    Geo::pSphdP = AtIndex(Geo::sphds, i[kPriSphd]);
    Geo::pProjP = AtIndex(Geo::projs, i[kPriProj]);
    Geo::pShift = AtIndex(Geo::shfts, i[kShift]);
    Geo::pSphdS = AtIndex(Geo::sphds, i[kSecSphd]);
    Geo::pProjS = AtIndex(Geo::projs, i[kSecProj]);
}

} // namespace

void Geo::Serialize(CArchive& ar)
{
    SerializeList(ar, sphds);
    SerializeList(ar, projs);
    SerializeList(ar, shfts);
    int32_t sel[kSelections] = {};
    if (ar.IsStoring()) {
        SelectionIndices(sel);
        for (int32_t k : sel)
            ar << k;
        ar << int32_t(degreeFmt) << int32_t(dirFmt);
        return;
    }
    int32_t fmt[2] = {};
    for (int32_t& k : sel)
        ar >> k;
    for (int32_t& k : fmt)
        ar >> k;
    if (ar.Failed())
        return;
    SelectByIndices(sel);
    degreeFmt = fmt[0];
    dirFmt = fmt[1];
}

void Geo::Settings(CESetObj& obj)
{
    // A missing index counts as 0: the first record.
    int32_t sel[kSelections] = {};
    if (obj.IsStoring()) {
        for (const std::string& line : DbLines())
            obj.Data("%s", line.c_str());
        SelectionIndices(sel);
    } else {
        for (COruPtr* p = obj.lines.head; p; p = p->next) {
            const std::string& line = *static_cast<std::string*>(p->data);
            if (!line.empty() && line[0] == '%')
                continue;
            if (!ParseLine(line))
                Oru::Console(0, "Geo: Unrecognised string %s", line.c_str());
        }
    }
    for (int k = 0; k < kSelections; ++k)
        obj.Item(kSelectionKeys[k], sel[k]);
    obj.Item("DegreeFmt", degreeFmt);
    obj.Item("DirFmt", dirFmt);
    if (!obj.IsStoring())
        SelectByIndices(sel);
}

void Geo::SelectionSettings(CESetObj& obj)
{
    if (obj.IsStoring()) {
        std::string n[5] = {pSphdP ? pSphdP->Name : "NULL", pProjP ? pProjP->Name : "NULL",
                            pShift ? pShift->Name : "NULL", pSphdS ? pSphdS->Name : "NULL",
                            pProjS ? pProjS->Name : "NULL"};
        obj.Item("SphdPSel", n[0]);
        obj.Item("ProjPSel", n[1]);
        obj.Item("ShiftSel", n[2]);
        obj.Item("SphdSSel", n[3]);
        obj.Item("ProjSSel", n[4]);
        return;
    }
    // An unknown name selects nothing, as an empty one or "NULL" does.
    obj.Item("SphdPSel", pSphdP, [](const std::string& s) { return GetSphd(s); });
    obj.Item("ProjPSel", pProjP, [](const std::string& s) { return GetProj(s); });
    obj.Item("ShiftSel", pShift, [](const std::string& s) { return GetShft(s); });
    obj.Item("SphdSSel", pSphdS, [](const std::string& s) { return GetSphd(s); });
    obj.Item("ProjSSel", pProjS, [](const std::string& s) { return GetProj(s); });
}

void Geo::Units(std::string& eName, std::string& eUnit, std::string& nName, std::string& nUnit)
{
    if (type == 0) {
        eName = "Easting";
        eUnit = "mE";
        nName = "Northing";
        nUnit = "mN";
    } else if (type == 1) {
        eName = "Sample";
        eUnit = "mS";
        nName = "Line";
        nUnit = "mL";
    }
}

// ---- Conversions --------------------------------------------------------------------------------

// Callers keep their last values when a conversion fails, so the reason goes on a status line, once
// per reason, and the line is cleared when conversions work again.
void Geo::Fail(int why)
{
    if (why == s_failing)
        return;
    s_failing = why;
    switch (why) {
    case kEmptyDb:
        Oru::Status(DataStatus::kGeoConversion, 1, "Geo: the geodetic database is empty: positions are not converted");
        break;
    case kNoSelection:
        Oru::Status(DataStatus::kGeoConversion, 1,
                    "Geo: no spheroid or projection selected: positions are not converted");
        break;
    case kBadInput:
        Oru::Status(DataStatus::kGeoConversion, 1,
                    "Geo: a position could not be converted (not a number or out of range)");
        break;
    default:
        Oru::Status(DataStatus::kGeoConversion, 1, "Geo: unknown coordinate mode %d: positions are not converted",
                    type);
        break;
    }
}

void Geo::Succeed()
{
    if (s_failing == kOk)
        return;
    s_failing = kOk;
    Oru::Status(DataStatus::kGeoConversion, -1, "%s", "");
}

int Geo::Settle(int why)
{
    if (why != kOk) {
        Fail(why);
        return 0;
    }
    Succeed();
    return 1;
}

namespace {

int MissingReason()
{
    return Geo::sphds.IsEmpty() && Geo::projs.IsEmpty() ? kEmptyDb : kNoSelection;
}

enum class Use { kPrimary, kSecondary, kAcross };

// The records a grid conversion works on: across a datum shift both sets, with a shift the secondary
// set, else the primary one. False when one of them is not selected.
bool RecordsFor(int datum, Use& use)
{
    use = datum && Geo::pShift ? Use::kAcross : Geo::pShift ? Use::kSecondary : Use::kPrimary;
    const bool primary = use != Use::kSecondary, secondary = use != Use::kPrimary;
    return !(primary && (!Geo::pSphdP || !Geo::pProjP)) && !(secondary && (!Geo::pSphdS || !Geo::pProjS));
}

// Both directions of a grid conversion pick their records alike and differ only in the steps: across
// a datum shift the whole chain, else one step on the secondary or the primary records. kOk, or why
// the conversion failed.
template <class Across, class Single> int OnGrid(int datum, Across across, Single single)
{
    Use use;
    if (!RecordsFor(datum, use))
        return MissingReason();
    const bool ok = use == Use::kAcross      ? across()
                    : use == Use::kSecondary ? single(*Geo::pSphdS, *Geo::pProjS)
                                             : single(*Geo::pSphdP, *Geo::pProjP);
    return ok ? kOk : kBadInput;
}

} // namespace

int Geo::LLH_ENZ(CV3 llh, CV3& enz, int datum)
{
    CV3 out = enz;
    int why = kBadType;
    if (type == 1) {
        double line = 0, sample = 0;
        const bool ok = GeoConvLS::ConvertLatLon2LineSample(llh.y, llh.x, &line, &sample, concession, loSystem);
        why = ok ? kOk : kBadInput;
        out = CV3(-sample, line, llh.z);
    } else if (type == 0) {
        const CV3 rad(llh.x * ML::d2r, llh.y * ML::d2r, llh.z);
        why = OnGrid(
            datum,
            [&] {
                CV3 xyz, xyz2, llh2;
                return GeoConv::llh2xyz(*pSphdP, rad, xyz) && GeoConv::DShift(*pShift, xyz, xyz2, 0) &&
                       GeoConv::xyz2llh(*pSphdS, xyz2, llh2) && GeoConv::llh2enz(*pSphdS, *pProjS, llh2, out);
            },
            [&](const CSphd& sphd, const CProj& proj) { return GeoConv::llh2enz(sphd, proj, rad, out) != 0; });
        // A grid position keeps the height it had.
        out.z = enz.z;
    }
    if (!Settle(why))
        return 0;
    enz = out;
    return 1;
}

int Geo::ENZ_LLH(CV3 enz, CV3& llh, int datum)
{
    CV3 out = llh;
    int why = kBadType;
    if (type == 1) {
        double y = 0, x = 0, lat = 0, lon = 0, wlat = 0, wlon = 0;
        const bool ok = GeoConvLS::CalcLoYX(enz.y, -enz.x, &y, &x, concession) &&
                        GeoConvLS::CalcClarke1880LatLon(y, x, &lat, &lon, loSystem) &&
                        GeoConvLS::CalcWGS84LatLon(lat, lon, &wlat, &wlon);
        why = ok ? kOk : kBadInput;
        out = CV3(wlon, -wlat, enz.z);
    } else if (type == 0) {
        why = OnGrid(
            datum,
            [&] {
                CV3 geo2, xyz, xyz2;
                return GeoConv::enz2llh(*pSphdS, *pProjS, enz, geo2) && GeoConv::llh2xyz(*pSphdS, geo2, xyz) &&
                       GeoConv::DShift(*pShift, xyz, xyz2, 1) && GeoConv::xyz2llh(*pSphdP, xyz2, out);
            },
            [&](const CSphd& sphd, const CProj& proj) { return GeoConv::enz2llh(sphd, proj, enz, out) != 0; });
        out.x *= ML::r2d;
        out.y *= ML::r2d;
    }
    if (!Settle(why))
        return 0;
    llh = out;
    return 1;
}

double Geo::Conv(CV3 llh)
{
    if (type == 1)
        return -50.0;
    if (type != 0)
        return 0.0;
    if (!pSphdP || !pProjP) {
        Fail(MissingReason());
        return 0.0;
    }
    const double c = GeoConv::GetConv(*pSphdP, *pProjP, CV3(llh.x * ML::d2r, llh.y * ML::d2r, 0.0)) * ML::r2d;
    if (!std::isfinite(c)) {
        Fail(kBadInput);
        return 0.0;
    }
    return c;
}
