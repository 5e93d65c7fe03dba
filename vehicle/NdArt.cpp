// Articulation joints: turning by the reported angle, stabilisation by a gyro and a motion sensor below them; camera and tow nodes.
#include "vehicle/NdArt.h"

#include <cmath>

#include "core/math/ML.h"
#include "data/Geo.h"
#include "platform/sys/Archive.h"
#include "platform/sys/Locale.h"

// Poses a joint of the vehicle's node tree from its parent's pose, its own fixed offsets and a
// reported angle. CNdArt buffers the angle records that match its sensor id, and both pose queries
// end in ApplyArt, which adds the turn. A gyro or motion sensor chosen from the subtree then
// replaces the heading, or the pitch and roll, with measured values. The camera node carries three
// values to and from archives and text.
ORU_IMPLEMENT_DYNCREATE(CNdArt, CNode)
ORU_IMPLEMENT_DYNCREATE(CNdCam, CNode)
ORU_IMPLEMENT_DYNCREATE(CNdTow, CNode)

CNdArt::CNdArt()
{
    SetType(ND_ART);
    isAnchor = 1;
}

void CNdArt::CheckSensor(CSnsrInf* rec)
{
    const auto* a = dynamic_cast<const CSnsrArt*>(rec);
    if (a && CNdSensor::Accepts(rec, SNSR_ART, sensorId))
        buffer.Add(new CSnsrArt(*a));
    CNode::CheckSensor(rec);
}

// Takes the earliest of the parent's ready time and the newest records here, a negative value
// meaning none yet. A chosen gyro or motion sensor without records counts as 0.0 and holds the
// result down, while an empty angle buffer is passed over, as ApplyArt then adds no turn.
double CNdArt::GetReadyTime()
{
    double r = parent ? parent->GetReadyTime() : -1.0;
    auto fold = [&r](double v) { r = r < 0 ? v : std::min(r, v); };
    if (const CSnsrInf* n = buffer.Newest())
        fold(n->time);
    if (gyroNode)
        fold(gyroNode->buffer.Newest() ? gyroNode->buffer.Newest()->time : 0.0);
    if (mruNode)
        fold(mruNode->buffer.Newest() ? mruNode->buffer.Newest()->time : 0.0);
    return r;
}

int CNdArt::GetMatAtTime(double t, CMat& m, double& heave, bool withMotion)
{
    if (parent)
        parent->GetMatAtTime(t, m, heave, withMotion);
    m.Append(&relMat);
    ApplyArt(t, m, heave);
    return 1;
}

int CNdArt::GetRelAtTime(double t, CMat& m, double& aux, CNode* relTo)
{
    // ApplyArt passes the joint itself when it locates its sensors, so a query that comes back
    // here must stop at the fixed offsets instead of entering ApplyArt again.
    if (relTo == this) {
        m = relMat;
        aux = 0.0;
        return 1;
    }
    if (parent)
        parent->GetRelAtTime(t, m, aux, nullptr);
    m.Append(&relMat);
    ApplyArt(t, m, aux);
    return 1;
}

int CNdArt::ApplyArt(double t, CMat& m, double&)
{
    CSnsrArt a;
    buffer.GetAtTime(a, t + latency);
    if (buffer.Newest()) {
        const double angle = -a.angle * ML::d2r;
        switch (a.axis) {
        case 0: m.RotateX(angle); break;
        case 1: m.RotateY(angle); break;
        case 2: m.RotateZ(angle); break;
        default: break;
        }
    }
    if (!gyroNode && !mruNode)
        return 1;
    const CV3 o = m.Org();
    double h = m.Heading(), p = m.Pitch(), r = m.Roll();
    CMat rel;
    double x = 0.0;
    if (mruNode) {
        double hv;
        mruNode->GetRelAtTime(t, rel, x, this);
        mruNode->MotionAtNode(rel, t, hv, p, r);
        p *= ML::d2r;
        r *= ML::d2r;
    }
    if (gyroNode) {
        gyroNode->GetRelAtTime(t, rel, x, this);
        gyroNode->HeadAtNode(rel, t, h);
        // Convergence is reused while t stays within 5 s of its last calculation, before or after.
        // The initial time of -10 makes a first call at t = 0 calculate it.
        if (std::fabs(convergenceTime - t) > 5.0) {
            convergenceTime = t;
            CV3 g;
            Geo::ENZ_LLH(o, g, 1);
            convergence = Geo::Conv(g);
        }
        h = (h - convergence) * ML::d2r;
    }
    // Only the position survives; the angles are rebuilt, and one without a source keeps the value
    // read from the turned pose.
    m.Ident();
    m.Translate(o.x, o.y, o.z);
    m.RotateZ(-h);
    m.RotateX(-p);
    m.RotateY(-r);
    return 1;
}

void CNdArt::ResolveSources(const std::string& gyroKey, const std::string& mruKey)
{
    // A key that finds a node of another type gives null, which switches that stabilisation off.
    gyroNode = gyroKey == "NULL" ? nullptr : dynamic_cast<CNdGyro*>(FindChildWithKey(gyroKey));
    mruNode = mruKey == "NULL" ? nullptr : dynamic_cast<CNdMru*>(FindChildWithKey(mruKey));
}

std::string CNdArt::GetCustomDef()
{
    return Sys::FormatC("%d,%lg,%s,%s", sensorId, latency, gyroNode ? gyroNode->key.c_str() : "NULL",
                        mruNode ? mruNode->key.c_str() : "NULL");
}

int CNdArt::SetCustomDef(const std::string& text)
{
    int id;
    double lat;
    char gyroKey[NodeDef::kMaxQuoted + 1], mruKey[NodeDef::kMaxQuoted + 1];
    // Members change only after all four values have been read, so a rejected text leaves the
    // joint as it was.
    if (NodeDef::ScanC(text, "%d,%lg,%4095[^,^\n],%4095[^,^\n]", &id, &lat, gyroKey, mruKey) != 4)
        return 0;
    sensorId = id;
    latency = lat;
    ResolveSources(gyroKey, mruKey);
    return 1;
}

void CNdArt::Serialize(CArchive& ar)
{
    CNode::Serialize(ar);
    if (ar.IsStoring()) {
        ar.WriteI32(sensorId);
        ar.WriteDouble(latency);
        ar.WriteString(gyroNode ? gyroNode->key : "NULL");
        ar.WriteString(mruNode ? mruNode->key : "NULL");
    } else {
        sensorId = ar.ReadI32();
        latency = ar.ReadDouble();
        // Reading into variables first fixes the order; as arguments of one call the two reads
        // could run either way round.
        std::string g = ar.ReadString(), m = ar.ReadString();
        ResolveSources(g, m);
    }
}

CNdCam::CNdCam()
{
    SetType(ND_CAM);
}

void CNdCam::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar.WriteDouble(camValue1);
        ar.WriteDouble(camValue2);
        ar.WriteDouble(camValue3);
    } else {
        camValue1 = ar.ReadDouble();
        camValue2 = ar.ReadDouble();
        camValue3 = ar.ReadDouble();
    }
}

std::string CNdCam::GetCustomDef()
{
    return Sys::FormatC("%g,%g,%g", camValue1, camValue2, camValue3);
}

int CNdCam::SetCustomDef(const std::string& text)
{
    double a, b, c;
    if (NodeDef::ScanC(text, "%lg,%lg,%lg", &a, &b, &c) != 3)
        return 0;
    camValue1 = a;
    camValue2 = b;
    camValue3 = c;
    return 1;
}

CNdTow::CNdTow()
{
    SetType(ND_TOW);
    isAnchor = 1;
}
