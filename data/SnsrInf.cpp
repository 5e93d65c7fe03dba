// Sensor records: type names, the factory by type code and the archive layout of every record class.
#include "data/SnsrInf.h"

#include "core/base/EUtil.h"
#include "platform/sys/Archive.h"

#include <algorithm>
#include <vector>

const std::string CSnsrInf::s_types[SNSR_TYPES] = {
    "Raw",      "Geo Position", "Heading",  "Motion", "Depth", "Articulation", "SOS", "ZDA Time", "Altitude",
    "Client",   "Course/Speed", "Settings", "",       "",      "Marker",       "PPS", "Annotate", "Temperature",
    "Pressure", "Client Binary"};

namespace {

// The class a type code stands for: the plain record carries 0, 15 and 16.
uint8_t ClassOf(uint8_t code)
{
    return code == SNSR_PPS || code == SNSR_ANNOTATE ? uint8_t(SNSR_RAW) : code;
}

template <class T> CSnsrInf* Make()
{
    return new T();
}

template <class T> CSnsrInf* CopyOf(const CSnsrInf& src)
{
    return new T(static_cast<const T&>(src));
}

// How the factory makes and copies the record of one type code. A binary client record owns its
// bytes and has no copy.
struct SnsrClass {
    uint8_t type;
    CSnsrInf* (*create)();
    CSnsrInf* (*copy)(const CSnsrInf&);
};

// Every type code with a record class; codes 12 and 13 (SCADA, stall ping) have none.
constexpr SnsrClass kClasses[] = {
    {SNSR_RAW, Make<CSnsrInf>, CopyOf<CSnsrInf>},
    {SNSR_POS, Make<CSnsrPos>, CopyOf<CSnsrPos>},
    {SNSR_GYRO, Make<CSnsrGyro>, CopyOf<CSnsrGyro>},
    {SNSR_MRU, Make<CSnsrMru>, CopyOf<CSnsrMru>},
    {SNSR_Z, Make<CSnsrZ>, CopyOf<CSnsrZ>},
    {SNSR_ART, Make<CSnsrArt>, CopyOf<CSnsrArt>},
    {SNSR_SOS, Make<CSnsrSOS>, CopyOf<CSnsrSOS>},
    {SNSR_TIME, Make<CSnsrTime>, CopyOf<CSnsrTime>},
    {SNSR_ALT, Make<CSnsrAlt>, CopyOf<CSnsrAlt>},
    {SNSR_CLT, Make<CSnsrClt>, CopyOf<CSnsrClt>},
    {SNSR_VTG, Make<CSnsrVTG>, CopyOf<CSnsrVTG>},
    {SNSR_SET, Make<CSnsrSet>, CopyOf<CSnsrSet>},
    {SNSR_MARKER, Make<CSnsrMarker>, CopyOf<CSnsrMarker>},
    {SNSR_PPS, Make<CSnsrInf>, CopyOf<CSnsrInf>},
    {SNSR_ANNOTATE, Make<CSnsrInf>, CopyOf<CSnsrInf>},
    {SNSR_TMP, Make<CSnsrTmp>, CopyOf<CSnsrTmp>},
    {SNSR_PRESSURE, Make<CSnsrPressure>, CopyOf<CSnsrPressure>},
    {SNSR_CLIENT_BINARY, Make<CSensorClientBinaryData>, nullptr},
};

const SnsrClass* ClassFor(int type)
{
    for (const SnsrClass& c : kClasses)
        if (c.type == type)
            return &c;
    return nullptr;
}

} // namespace

CSnsrInf* CSnsrInf::Create(int type)
{
    const SnsrClass* c = ClassFor(type);
    return c ? c->create() : nullptr;
}

CSnsrInf* CSnsrInf::CreateCopy(const CSnsrInf* src)
{
    // The type code decides the class; a code that names another class than the record's own
    // would make the copy read past the record, so such a record is not copied.
    if (!src || ClassOf(src->type) != src->ClassType())
        return nullptr;
    const SnsrClass* c = ClassFor(src->type);
    return c && c->copy ? c->copy(*src) : nullptr;
}

void CSnsrInf::SerializeBase(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << type << sensorId << text << status << time;
        return;
    }
    ar >> type >> sensorId >> text >> status >> time;
    // A stored code of another class (a damaged file, or a header that disagrees with its record)
    // would send every reader that casts by the code into the wrong class: the record keeps its own
    // code and the archive is marked bad, so the reader drops it.
    if (ClassOf(type) != ClassType()) {
        type = ClassType();
        ar.SetError();
    }
}

void CSnsrInf::Serialize(CArchive& ar)
{
    SerializeBase(ar);
}

void CSnsrPos::Serialize(CArchive& ar)
{
    SerializeBase(ar);
    if (ar.IsStoring())
        ar << geo.x << geo.y << geo.z << local.x << local.y << local.z << spare1 << spare2 << hdop << satellites;
    else
        ar >> geo.x >> geo.y >> geo.z >> local.x >> local.y >> local.z >> spare1 >> spare2 >> hdop >> satellites;
}

void CSnsrGyro::Serialize(CArchive& ar)
{
    SerializeBase(ar);
    if (ar.IsStoring())
        ar << heading << spare;
    else
        ar >> heading >> spare;
}

void CSnsrMru::Serialize(CArchive& ar)
{
    SerializeBase(ar);
    // spare2 precedes spare1 in stored records; files already written depend on it.
    if (ar.IsStoring())
        ar << pitch << roll << heave << spare2 << spare1;
    else
        ar >> pitch >> roll >> heave >> spare2 >> spare1;
}

void CSnsrZ::Serialize(CArchive& ar)
{
    SerializeBase(ar);
    if (ar.IsStoring())
        ar << depth << scale << plain;
    else
        ar >> depth >> scale >> plain;
}

void CSnsrArt::Serialize(CArchive& ar)
{
    SerializeBase(ar);
    if (ar.IsStoring())
        ar << axis << angle << minAngle << maxAngle;
    else
        ar >> axis >> angle >> minAngle >> maxAngle;
}

namespace {

// The one routine behind every record that carries a single float.
void SerializeFloat(CArchive& ar, float& v)
{
    if (ar.IsStoring())
        ar << v;
    else
        ar >> v;
}

} // namespace

void CSnsrSOS::Serialize(CArchive& ar)
{
    SerializeBase(ar);
    SerializeFloat(ar, sos);
}

void CSnsrAlt::Serialize(CArchive& ar)
{
    SerializeBase(ar);
    SerializeFloat(ar, altitude);
}

void CSnsrMarker::Serialize(CArchive& ar)
{
    SerializeBase(ar);
    SerializeFloat(ar, distance);
}

void CSnsrTmp::Serialize(CArchive& ar)
{
    SerializeBase(ar);
    SerializeFloat(ar, temperature);
}

void CSnsrTime::Serialize(CArchive& ar)
{
    SerializeBase(ar);
    if (ar.IsStoring())
        ar << utc.m_tm << zoneHours << zoneMinutes;
    else
        ar >> utc.m_tm >> zoneHours >> zoneMinutes;
}

void CStrDbl::Serialize(CArchive& ar)
{
    if (ar.IsStoring())
        ar << name << value;
    else
        ar >> name >> value;
}

void CSnsrClt::Serialize(CArchive& ar)
{
    SerializeBase(ar);
    // The stored count is not trusted: pairs are made one at a time as their bytes arrive, and a
    // record cut short keeps only the pairs that were complete.
    values.Serialize(ar);
}

void CSnsrVTG::Serialize(CArchive& ar)
{
    SerializeBase(ar);
    if (ar.IsStoring())
        ar << courseTrue << courseMagnetic << speedKnots << speedKmh;
    else
        ar >> courseTrue >> courseMagnetic >> speedKnots >> speedKmh;
}

void CSnsrPressure::Serialize(CArchive& ar)
{
    SerializeBase(ar);
    if (ar.IsStoring())
        ar << pressure << pressureUnit << temperature << temperatureUnit;
    else
        ar >> pressure >> pressureUnit >> temperature >> temperatureUnit;
}

CSensorClientBinaryData::~CSensorClientBinaryData()
{
    EUtil::FreeIt(data);
}

void CSensorClientBinaryData::Serialize(CArchive& ar)
{
    SerializeBase(ar);
    if (ar.IsStoring()) {
        ar << length;
        if (length)
            ar.Write(data, length);
        return;
    }
    uint32_t n = 0;
    ar >> n;
    EUtil::FreeIt(data);
    data = nullptr;
    length = 0;
    if (ar.Failed() || n == 0)
        return;
    // The length is read from outside bytes: the block grows only as its bytes arrive, so a false
    // length costs one chunk, not the four gigabytes it may claim.
    constexpr uint32_t kChunk = 64 * 1024;
    std::vector<uint8_t> bytes;
    while (bytes.size() < n) {
        const size_t have = bytes.size();
        const size_t k = std::min<size_t>(kChunk, n - have);
        bytes.resize(have + k);
        if (ar.Read(bytes.data() + have, k) != k)
            return; // cut short: the record keeps no data
    }
    data = static_cast<uint8_t*>(EUtil::Malloc(n));
    std::copy(bytes.begin(), bytes.end(), data);
    length = n;
}
