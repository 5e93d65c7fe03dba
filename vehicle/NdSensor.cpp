// Sensor nodes: acceptance of records, position fixes, depth conversion, lookups at a time, custom texts and archives.
#include "vehicle/NdSensor.h"

#include <cmath>

#include "core/base/OruReport.h"
#include "core/math/EUnits.h"
#include "core/math/ML.h"
#include "data/Geo.h"
#include "platform/sys/Archive.h"
#include "platform/sys/Locale.h"
#include "vehicle/VehicleReportCodes.h"

// Turns incoming sensor records into values that can be asked for at a given time in the vehicle
// root's frame. Each CheckSensor filters records by type and id, then buffers a copy (position,
// gyro, motion), buffers an averaged depth, or feeds a running average (altitude). The AtCRP
// lookups fetch the node's pose relative to the root and hand it to the matching AtNode method,
// which removes the mounting from the reading. Custom texts and archives carry the settings, not
// the buffered records.
ORU_IMPLEMENT_DYNCREATE(CNdPos, CNode)
ORU_IMPLEMENT_DYNCREATE(CNdGyro, CNode)
ORU_IMPLEMENT_DYNCREATE(CNdMru, CNode)
ORU_IMPLEMENT_DYNCREATE(CNdZ, CNode)
ORU_IMPLEMENT_DYNCREATE(CNdAlt, CNode)

namespace {

// The ready time of a buffered source: its chain's, capped by its newest record.
double BufferedReady(double anchorReady, const CSnsrBufBase& buf)
{
    const CSnsrInf* n = buf.Newest();
    if (!n)
        return anchorReady;
    // A negative anchor time means no limit from the chain, so the newest record decides alone.
    // With the anchor ready to 12 and the newest record at 10 the result is 10; with an empty
    // buffer it is the anchor's time unchanged.
    return anchorReady < 0 ? n->time : std::min(anchorReady, n->time);
}

double AnchorReady(CNode& node)
{
    // A node anchored to itself would recurse without end here, so it counts as having no anchor
    // and yields -1.
    return node.anchor && node.anchor != &node ? node.anchor->GetReadyTime() : -1.0;
}

CMat RelToRoot(CNode& node, double t)
{
    CMat rel;
    double aux = 0.0;
    node.GetRelAtTime(t, rel, aux, nullptr);
    return rel;
}

} // namespace

bool CNdSensor::Accepts(const CSnsrInf* rec, int recordType, int32_t id)
{
    return rec && rec->type == recordType && id >= 0 && id <= 255 && rec->sensorId == id;
}

// ---- GPS antenna

CNdPos::CNdPos()
{
    SetType(ND_POS);
}

double CNdPos::GetReadyTime()
{
    return BufferedReady(AnchorReady(*this), buffer);
}

void CNdPos::CheckSensor(CSnsrInf* rec)
{
    const auto* fix = dynamic_cast<const CSnsrPos*>(rec);
    if (!fix || !Accepts(rec, SNSR_POS, sensorId))
        return;
    // Other nodes may be offered the same record, so the sign change and conversions below are
    // made on a copy.
    auto* copy = new CSnsrPos(*fix);
    // The flip comes before the conversion so that the derived position carries the new sign too:
    // a geographic z of 3 with no grid position gives -3 in both.
    if (invertZ) {
        copy->geo.z = -copy->geo.z;
        copy->local.z = -copy->local.z;
    }
    // A grid position of exactly zero length means the fix came with geographic coordinates only.
    // Otherwise the grid position is the source and the geographic one is overwritten.
    if (copy->local.Length() > 0) {
        Geo::ENZ_LLH(copy->local, copy->geo, 1);
    } else {
        Geo::LLH_ENZ(copy->geo, copy->local, 1);
        copy->local.z = copy->geo.z;
    }
    const double conv = Geo::Conv(copy->geo);
    copy->spare1 = float(conv);
    // Position and time are taken out before the buffer receives the pointer, so nothing below has
    // to read the copy again.
    const CV3 local = copy->local;
    const double t = copy->time;
    buffer.Add(copy);
    Oru::Status(VehicleStatus::kSensorMessage, 0, "%s: New message %s, %sE, %sN, %s, C:%1.2lf", name.c_str(),
                rec->GetString(0).c_str(), EUnits::Get(0, local.x, "%1.2lf", 1).c_str(),
                EUnits::Get(0, local.y, "%1.2lf", 1).c_str(), EUnits::Get(0, local.z, "%1.2lf", 1).c_str(), conv);
    // Nothing else ages a fix out (the vehicle's trail update is offered, not called): each one does it.
    if (trail.enabled)
        trail.NewValue(t, TrailPeriod(), local);
}

void CNdPos::AddTrailValue(double t, double period, CMat&)
{
    // Only ages the trail; its points are added in CheckSensor. At t 100 with a period of 60,
    // points before 40 go.
    trail.DropBefore(t - period);
}

std::string CNdPos::GetCustomDef()
{
    return Sys::FormatC("%d,%lg,%d", sensorId, latency, invertZ);
}

int CNdPos::SetCustomDef(const std::string& text)
{
    int id, inv;
    double lat;
    int n = NodeDef::ScanC(text, "%d,%lg,%d", &id, &lat, &inv);
    // The third field is optional: a text with two fields is accepted and leaves invertZ as it
    // was. Parsing into locals keeps the node unchanged when the text is refused.
    if (n < 2)
        return 0;
    sensorId = id;
    latency = lat;
    if (n == 3)
        invertZ = inv;
    return 1;
}

void CNdPos::Serialize(CArchive& ar)
{
    // The base part comes first, and fields are read in exactly the order they were written, since
    // nothing in the stream identifies them.
    CNode::Serialize(ar);
    if (ar.IsStoring()) {
        ar.WriteI32(sensorId);
        ar.WriteDouble(latency);
        ar.WriteI32(invertZ);
    } else {
        sensorId = ar.ReadI32();
        latency = ar.ReadDouble();
        invertZ = ar.ReadI32();
    }
}

// ---- Gyro

CNdGyro::CNdGyro()
{
    SetType(ND_GYRO);
}

double CNdGyro::GetReadyTime()
{
    return BufferedReady(AnchorReady(*this), buffer);
}

void CNdGyro::CheckSensor(CSnsrInf* rec)
{
    const auto* g = dynamic_cast<const CSnsrGyro*>(rec);
    if (g && Accepts(rec, SNSR_GYRO, sensorId))
        buffer.Add(new CSnsrGyro(*g));
}

void CNdGyro::HeadAtNode(CMat& rel, double t, double& head)
{
    CSnsrGyro g;
    buffer.GetAtTime(g, t + latency);
    // The heading is in degrees and the mounting angle in radians. Adding 360 keeps fmod's
    // argument from going negative, as fmod keeps the sign: a reading of 10 with the sensor
    // mounted at 30 gives 340, not -20.
    head = std::fmod(g.heading + 360.0 - rel.Heading() * ML::r2d, 360.0);
}

void CNdGyro::HeadAtCRP(double t, double& head)
{
    CMat rel = RelToRoot(*this, t);
    HeadAtNode(rel, t, head);
}

std::string CNdGyro::GetCustomDef()
{
    return Sys::FormatC("%d,%lg", sensorId, latency);
}

int CNdGyro::SetCustomDef(const std::string& text)
{
    int id;
    double lat;
    if (NodeDef::ScanC(text, "%d,%lg", &id, &lat) != 2)
        return 0;
    sensorId = id;
    latency = lat;
    return 1;
}

void CNdGyro::Serialize(CArchive& ar)
{
    CNode::Serialize(ar);
    if (ar.IsStoring()) {
        ar.WriteI32(sensorId);
        ar.WriteDouble(latency);
    } else {
        sensorId = ar.ReadI32();
        latency = ar.ReadDouble();
    }
}

// ---- Motion sensor

CNdMru::CNdMru()
{
    SetType(ND_MRU);
    buffer.SetPeriod(20);
}

double CNdMru::GetReadyTime()
{
    return BufferedReady(AnchorReady(*this), buffer);
}

void CNdMru::CheckSensor(CSnsrInf* rec)
{
    const auto* m = dynamic_cast<const CSnsrMru*>(rec);
    if (m && Accepts(rec, SNSR_MRU, sensorId))
        buffer.Add(new CSnsrMru(*m));
}

CV3 CNdMru::MotionAtNode(CMat& rel, double t, double& heave, double& pitch, double& roll)
{
    CSnsrMru m;
    buffer.GetAtTime(m, t + latency);
    const double h = rel.Heading();
    // The measured tilt is subtracted from the mounting tilt, and the result is negated again in
    // the rotations. With a mounting pitch of 2 degrees and a reading of 5, p is -3 degrees and
    // the X turn is +3.
    const double p = rel.Pitch() - m.pitch * ML::d2r;
    const double r = rel.Roll() - m.roll * ML::d2r;
    CMat at;
    // Rotations do not commute, so heading, pitch and roll must be applied in this order before
    // the angles are read back.
    at.RotateZ(-h);
    at.RotateX(-p);
    at.RotateY(-r);
    pitch = at.InvPitch() * ML::r2d;
    roll = at.InvRoll() * ML::r2d;
    // Heave is the sensor's own value, with no lever arm applied; the returned origin gives the
    // caller the arm.
    heave = m.heave;
    return rel.Org();
}

CV3 CNdMru::MotionAtCRP(double t, double& heave, double& pitch, double& roll)
{
    CMat rel = RelToRoot(*this, t);
    return MotionAtNode(rel, t, heave, pitch, roll);
}

std::string CNdMru::GetCustomDef()
{
    return Sys::FormatC("%d,%lg,%lg", sensorId, latency, spareValue);
}

int CNdMru::SetCustomDef(const std::string& text)
{
    int id;
    double lat, spare;
    if (NodeDef::ScanC(text, "%d,%lg,%lg", &id, &lat, &spare) != 3)
        return 0;
    sensorId = id;
    latency = lat;
    spareValue = spare;
    return 1;
}

void CNdMru::Serialize(CArchive& ar)
{
    CNode::Serialize(ar);
    if (ar.IsStoring()) {
        ar.WriteI32(sensorId);
        ar.WriteDouble(latency);
        ar.WriteDouble(spareValue);
    } else {
        sensorId = ar.ReadI32();
        latency = ar.ReadDouble();
        spareValue = ar.ReadDouble();
    }
}

// ---- Depth sensor

const CZUnit CNdZ::s_unitTbl[CNdZ::kUnits] = {
    {"m H2O", 1.0}, {"Bar", 1.0}, {"mBar", 0.001}, {"PSI", 0.06894757}, {"MPa", 10.0},
};

CNdZ::CNdZ()
{
    SetType(ND_Z);
    depthStats.SetSize(kStatSamples);
    refStats.SetSize(kStatSamples);
}

double CNdZ::CalcGAnm(double latDeg)
{
    const double s = std::sin(latDeg * ML::d2r);
    const double s2 = s * s;
    // Gives 9.780318 at the equator, the same as the member's default, and about 9.8322 at the
    // poles.
    return 9.780318 * (1.0 + 0.0052788 * s2 + 2.36e-5 * s2 * s2);
}

double CNdZ::Bar2M(double bar) const
{
    // The polynomial takes decibars. One bar makes p 10 and, at the default gravity, about 9.945
    // m.
    const double p = 10.0 * bar;
    return (((-1.82e-15 * p + 2.279e-10) * p - 2.2512e-5) * p + 9.72659) * p / (gravity + 1.092e-6 * p);
}

double CNdZ::ToMetres(double value, int32_t unitIndex) const
{
    // Index 0 and any index outside the table return the value unchanged, so a bad index from a
    // text or archive never reads past the table. At index 2, 1000 becomes 1 bar and then metres.
    return unitIndex >= 1 && unitIndex < kUnits ? Bar2M(value * s_unitTbl[unitIndex].factor) : value;
}

void CNdZ::CheckSensor(CSnsrInf* rec)
{
    const auto* z = dynamic_cast<const CSnsrZ*>(rec);
    if (!z)
        return;
    const bool own = Accepts(rec, SNSR_Z, sensorId);
    const bool ref = Accepts(rec, SNSR_Z, refSensorId);
    if (!own && !ref)
        return;
    lastTime = rec->time;
    // The two tests are separate because one id may serve as both sensors. The depth is then
    // corrected with the reference average from before this record.
    if (own) {
        // Must precede the conversion, which divides by gravity. With useLatitude off, the stored
        // gravity stays in use.
        if (useLatitude)
            gravity = CalcGAnm(latitude);
        depthStats.SetValue(ToMetres(z->depth, unit));
        auto* avg = new CSnsrZ;
        avg->time = rec->time;
        // The buffer holds averaged, corrected depths: an average of 25.0 with a reference average
        // of 0.4 stores 24.6. Later reference readings do not alter depths already stored.
        avg->depth = float(depthStats.GetAvg() - refAverage);
        buffer.Add(avg);
    }
    if (ref) {
        refStats.SetValue(ToMetres(z->depth, refUnit));
        refAverage = refStats.GetAvg();
    }
}

void CNdZ::ZAtNode(CMat& rel, double t, double& z)
{
    CSnsrZ d;
    buffer.GetAtTime(d, t);
    z = d.depth - rel.Z();
    // Zero density means no scaling and avoids a division by zero. A z of 20 at density 1000
    // becomes 20.56.
    if (density != 0.0)
        z = z * 1028.0 / density;
    z -= depthOffset;
}

void CNdZ::ZAtCRP(double t, double& z)
{
    CMat rel = RelToRoot(*this, t);
    ZAtNode(rel, t, z);
}

std::string CNdZ::GetCustomDef()
{
    return Sys::FormatC("%d,%d,%d,%d,%d,%d,%d,%lg,%lg,%lg", sensorId, refSensorId, refWindow, unit, refUnit, mode,
                        useLatitude, density, depthOffset, latitude);
}

int CNdZ::SetCustomDef(const std::string& text)
{
    int v[7];
    double d[3];
    // All ten fields are required, in the order GetCustomDef writes them; otherwise nothing
    // changes.
    if (NodeDef::ScanC(text, "%d,%d,%d,%d,%d,%d,%d,%lg,%lg,%lg", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &d[0],
                       &d[1], &d[2]) != 10)
        return 0;
    sensorId = v[0];
    refSensorId = v[1];
    refWindow = v[2];
    unit = v[3];
    refUnit = v[4];
    mode = v[5];
    useLatitude = v[6];
    density = d[0];
    depthOffset = d[1];
    latitude = d[2];
    return 1;
}

void CNdZ::Serialize(CArchive& ar)
{
    CNode::Serialize(ar);
    if (ar.IsStoring()) {
        ar.WriteI32(sensorId);
        ar.WriteI32(refSensorId);
        // The reference average is archived though its samples are not, so depths after loading
        // are corrected before the first new reference record arrives.
        ar.WriteDouble(refAverage);
        ar.WriteDouble(spareValue);
        ar.WriteI32(refWindow);
        ar.WriteI32(mode);
        ar.WriteI32(unit);
        ar.WriteI32(refUnit);
        ar.WriteDouble(gravity);
        ar.WriteDouble(latitude);
        ar.WriteI32(useLatitude);
        ar.WriteDouble(density);
        ar.WriteDouble(depthOffset);
    } else {
        sensorId = ar.ReadI32();
        refSensorId = ar.ReadI32();
        refAverage = ar.ReadDouble();
        spareValue = ar.ReadDouble();
        refWindow = ar.ReadI32();
        mode = ar.ReadI32();
        unit = ar.ReadI32();
        refUnit = ar.ReadI32();
        gravity = ar.ReadDouble();
        latitude = ar.ReadDouble();
        useLatitude = ar.ReadI32();
        density = ar.ReadDouble();
        depthOffset = ar.ReadDouble();
    }
}

// ---- Altimeter

CNdAlt::CNdAlt()
{
    SetType(ND_ALT);
    altStats.SetSize(CNdZ::kStatSamples);
}

void CNdAlt::CheckSensor(CSnsrInf* rec)
{
    const auto* a = dynamic_cast<const CSnsrAlt*>(rec);
    if (a && Accepts(rec, SNSR_ALT, sensorId))
        altStats.SetValue(a->altitude);
}

void CNdAlt::AltAtNode(CMat& rel, double, double& alt)
{
    // The time is ignored, as only a running average is kept. An average of 10 with the sensor's z
    // at 2 gives 12.
    alt = altStats.GetAvg() + rel.Z();
}

void CNdAlt::AltAtCRP(double t, double& alt)
{
    CMat rel = RelToRoot(*this, t);
    AltAtNode(rel, t, alt);
}

std::string CNdAlt::GetCustomDef()
{
    return Sys::FormatC("%d", sensorId);
}

int CNdAlt::SetCustomDef(const std::string& text)
{
    int id;
    if (NodeDef::ScanC(text, "%d", &id) != 1)
        return 0;
    sensorId = id;
    return 1;
}

void CNdAlt::Serialize(CArchive& ar)
{
    CNode::Serialize(ar);
    if (ar.IsStoring())
        ar.WriteI32(sensorId);
    else
        sensorId = ar.ReadI32();
}
