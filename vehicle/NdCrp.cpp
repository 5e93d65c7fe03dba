// The common reference point: fusion of position, heading, motion, depth and tide into the root's pose, its samples, course and speed made good.
#include "vehicle/NdCrp.h"

#include <cmath>

#include "core/base/NoData.h"
#include "core/base/OruReport.h"
#include "core/math/ML.h"
#include "core/settings/ESet.h"
#include "platform/sys/Archive.h"
#include "vehicle/CrpTide.h"
#include "vehicle/NdSensor.h"
#include "vehicle/VehicleReportCodes.h"

// Fuses the records of the chosen source nodes into one pose for the root of the vehicle. A new
// position record becomes a sample in crpBuf with a provisional position, and CalcReadyCrpNodes
// makes it final once the position, heading and motion sources have all reached its time.
// GetMatAtTime joins the orientation from GetOrientAtTime with a position looked up in crpBuf and
// a height chosen by zType. CalcCSOG fits course and speed to the same samples. The source nodes
// and the tide table are borrowed pointers, so each has to be dropped when its object goes.
ORU_IMPLEMENT_DYNCREATE(CNdCrp, CNode)

std::atomic<int> CNdCrp::s_invertRoll{1};

namespace {
constexpr double kReadyMargin = 0.005; // seconds kept back from a source's newest record

template <class N> N* As(CNode* n)
{
    return dynamic_cast<N*>(n);
}

double SourceLatency(CNode* n)
{
    if (auto* p = As<CNdPos>(n))
        return p->latency;
    if (auto* g = As<CNdGyro>(n))
        return g->latency;
    if (auto* m = As<CNdMru>(n))
        return m->latency;
    return 0.0;
}

// Null for a missing node or one of another kind, which NewestTime reports as having no record.
const CSnsrBufBase* SourceBuffer(CNode* n)
{
    if (auto* p = As<CNdPos>(n))
        return &p->buffer;
    if (auto* g = As<CNdGyro>(n))
        return &g->buffer;
    if (auto* m = As<CNdMru>(n))
        return &m->buffer;
    return nullptr;
}

double NewestTime(CNode* n, bool& has)
{
    const CSnsrBufBase* b = SourceBuffer(n);
    const CSnsrInf* r = b ? b->Newest() : nullptr;
    has = r != nullptr;
    return r ? r->time : 0.0;
}
} // namespace

void CSnsrCrp::Interpolate(double t, const CSnsrCrp* a, const CSnsrCrp* b, CSnsrCrp* out)
{
    if (b && b->time != a->time) {
        const double f = (t - a->time) / (b->time - a->time);
        out->position = a->position + (b->position - a->position) * f;
    } else {
        out->position = a->position;
    }
}

CNdCrp::CNdCrp()
{
    SetType(ND_CRP);
    name = "CRP";
    isAnchor = 1;
}

int CNdCrp::GetRelAtTime(double, CMat& m, double&)
{
    m.Ident();
    return 1;
}

// One node may fill several roles, so all four pointers are checked. Call this before a source
// node is deleted, or later queries would follow a dangling pointer.
void CNdCrp::ClearNode(CNode* node)
{
    for (CNode** src : {&posNode, &gyroNode, &mruNode, &zNode})
        if (*src == node)
            *src = nullptr;
}

// The slowest source decides. Position newest at 100.0 s with 0.2 s latency gives 99.795, a gyro
// at 99.9 s without latency gives 99.895, and the result is 99.795. A source that has no records
// yet counts as 0.0, which keeps later samples waiting; with no source at all the result is -1.
double CNdCrp::GetReadyTime()
{
    double result = -1.0;
    bool first = true;
    for (CNode* src : {posNode, gyroNode, mruNode}) {
        if (!src) {
            first = false;
            continue;
        }
        bool has;
        double n = NewestTime(src, has);
        double cand = has ? n - SourceLatency(src) - kReadyMargin : 0.0;
        if (first || result < 0)
            result = cand;
        else
            result = std::min(result, cand);
        first = false;
    }
    return result;
}

// Takes the furthest source with neither latency nor margin removed, so it can run ahead of
// GetReadyTime. It is -1 when no source has a record.
double CNdCrp::GetLatestTime()
{
    double latest = -1.0;
    for (CNode* src : {posNode, gyroNode, mruNode}) {
        bool has;
        double n = src ? NewestTime(src, has) : 0.0;
        if (src && has)
            latest = std::max(latest, n);
    }
    return latest;
}

void CNdCrp::CheckSensor(CSnsrInf* rec)
{
    // Runs first, so that a record it hands to a source node is seen by the checks below. These
    // compare each source's newest time with the one remembered, and an unchanged time costs no
    // recalculation.
    CNode::CheckSensor(rec);
    if (auto* pos = As<CNdPos>(posNode)) {
        CSnsrPos* newest = pos->buffer.GetNewest();
        if (newest && newest->time != lastPosTime) {
            lastPosTime = newest->time;
            AddCrpPos(newest);
            CalcReadyCrpNodes();
        }
    }
    bool has;
    if (gyroNode) {
        double n = NewestTime(gyroNode, has);
        if (has && n != lastGyroTime) {
            lastGyroTime = n;
            CalcReadyCrpNodes();
        }
    }
    if (mruNode) {
        double n = NewestTime(mruNode, has);
        if (has && n != lastMruTime) {
            lastMruTime = n;
            CalcReadyCrpNodes();
        }
    }
}

CV3 CNdCrp::LeverAt(double t)
{
    CMat r, a;
    double h, p, rl, aux = 0.0;
    // Without motion, pitch and roll stay zero, so the lever arm to the antenna turns with heading
    // alone.
    GetOrientAtTime(t, r, h, p, rl, false);
    if (posNode)
        posNode->GetRelAtTime(t, a, aux, nullptr);
    r.Append(&a);
    return r.Org();
}

void CNdCrp::AddCrpPos(CSnsrPos* rec)
{
    const CV3 lever = LeverAt(rec->time);
    auto* s = new CSnsrCrp;
    s->time = rec->time;
    s->antenna = CV3(rec->local.x, rec->local.y, -rec->local.z);
    // Provisional, as the heading for this time may not have arrived. The antenna position is kept
    // in the sample so that CalcReadyCrpNodes can take a better lever off it later.
    s->position = s->antenna - lever;
    gridConv = rec->spare1;
    crpBuf.Add(s);
}

// Runs after news from any source, since each of them can move the ready time on. With a ready
// time of 99.795, a waiting sample at 99.7 is made final and one at 99.9 stays provisional.
void CNdCrp::CalcReadyCrpNodes()
{
    const double ready = GetReadyTime();
    // The buffer's mark stands on the newest ready sample. The samples after it are not ready and in
    // time order, so those the ready time has reached follow it directly: a silent source costs one
    // look instead of a walk over every sample waiting for it.
    COruPtr* last = crpBuf.GetMark();
    // A purge from the newer end may have moved the mark onto a sample that came in late.
    while (last && !static_cast<CSnsrCrp*>(last->data)->ready) {
        ++readyLooks;
        last = last->prev;
    }
    for (COruPtr* p = last ? last->next : crpBuf.GetHeadPos(); p; p = p->next) {
        ++readyLooks;
        auto* s = static_cast<CSnsrCrp*>(p->data);
        if (s->time > ready)
            break;
        s->position = s->antenna - LeverAt(s->time);
        s->ready = 1;
        last = p;
    }
    crpBuf.SetMark(last);
}

// Averages pitch and roll over the last avgPeriod seconds, once per new motion record. With the
// newest at 60 s and a period of 10, records from 50 s onwards count, 50 s included.
void CNdCrp::CalcAvgPitchRoll()
{
    auto* mru = As<CNdMru>(mruNode);
    const CSnsrMru* newest = mru ? mru->buffer.GetNewest() : nullptr;
    if (!newest || newest->time == lastAvgTime)
        return;
    lastAvgTime = newest->time;
    double sp = 0.0, sr = 0.0;
    int n = 0;
    for (COruPtr* p = mru->buffer.GetTailPos(); p; p = p->prev) {
        auto* r = static_cast<CSnsrMru*>(p->data);
        if (r->time < lastAvgTime - avgPeriod)
            break;
        sp += r->pitch;
        sr += r->roll;
        ++n;
    }
    if (n == 0)
        return; // a negative period leaves even the newest record outside
    CMat m, at;
    double aux = 0.0;
    // The means are in the sensor's frame and in degrees. Combining them with the mounting angles,
    // which are in radians, and taking the inverse angles gives the means at the reference point
    // itself.
    mru->GetRelAtTime(lastAvgTime, m, aux, nullptr);
    at.RotateZ(-m.Heading());
    at.RotateX(-(m.Pitch() - sp / n * ML::d2r));
    at.RotateY(-(m.Roll() - sr / n * ML::d2r));
    avgPitch = at.InvPitch() * ML::r2d;
    avgRoll = at.InvRoll() * ML::r2d;
}

int CNdCrp::GetOrientAtTime(double t, CMat& m, double& heave, double& pitch, double& roll, bool withMotion)
{
    double heading = 0.0, mruHeave = 0.0;
    pitch = roll = 0.0;
    CV3 lever;
    m.Ident();
    // A negative time leaves the averages as they were last calculated.
    if (t >= 0)
        CalcAvgPitchRoll();
    if (auto* g = As<CNdGyro>(gyroNode))
        g->HeadAtCRP(t, heading);
    if (auto* mru = As<CNdMru>(mruNode); mru && withMotion)
        lever = mru->MotionAtCRP(t, mruHeave, pitch, roll);
    if (applyHeave) {
        CMat h;
        h.RotateX(-(pitch - avgPitch) * ML::d2r);
        h.RotateY(-(roll - avgRoll) * ML::d2r);
        // Adds the rise of the lever caused by the departure from the average attitude. At exactly
        // the average the two lever terms cancel and the sensor's heave remains, so a steady trim
        // does not count as heave; the squat term brings in that steady part, scaled.
        heave = mruHeave + h.ZC(lever.x, lever.y, lever.z) - lever.z;
        if (squat) {
            CMat s;
            s.RotateX(-avgPitch * ML::d2r);
            heave += s.ZC(lever.x, lever.y, 0.0) * squatScale;
        }
    } else {
        heave = 0.0;
    }
    // Subtracting the convergence turns the gyro's heading into a grid heading, to match the
    // sample positions.
    m.RotateZ(-(heading - gridConv) * ML::d2r);
    m.RotateX(-pitch * ML::d2r);
    m.RotateY(s_invertRoll.load() ? -roll * ML::d2r : roll * ML::d2r);
    return 1;
}

CTideObj* CNdCrp::Tide()
{
    // The tables do not tell who chose them when they go, so the choice is checked where it is used.
    if (tide && !CrpTide::Exists(tide))
        tide = nullptr;
    return tide;
}

// Returns base less the tide height, so base 0 with a tide of 1.5 gives -1.5. Without samples or a
// height it returns base unchanged and sets noTide. A negative t stands for the ready time, and
// statusWithoutTable affects the message alone.
double CNdCrp::TideZ(double t, double base, bool statusWithoutTable, bool* noTide)
{
    double first, last;
    if (!CrpTide::Span(Tide(), first, last)) {
        if (statusWithoutTable)
            Oru::Status(VehicleStatus::kTideSelection, 0, "No tide selection");
        *noTide = true;
        return base;
    }
    const double u = t < 0 ? GetReadyTime() : t;
    const double h = CrpTide::Height(tide, u);
    *noTide = h == ORU_NO_DATA;
    return *noTide ? base : base - h;
}

int CNdCrp::GetMatAtTime(double t, CMat& m, double& heave, bool withMotion)
{
    double p, r;
    GetOrientAtTime(t, m, heave, p, r, withMotion);
    CSnsrCrp s;
    const double latency = As<CNdPos>(posNode) ? As<CNdPos>(posNode)->latency : 0.0;
    // Samples carry the position record's own time, so the latency is added to t for the lookup.
    crpBuf.GetAtTime(s, t + latency);
    double z = 0.0, sensorZ = 0.0;
    if (auto* zn = As<CNdZ>(zNode))
        zn->ZAtCRP(t, sensorZ);
    bool noTide = false;
    switch (zType) {
    case CRPZ_DATUM: {
        z = TideZ(t, 0.0, true, &noTide);
        double first, last;
        // The tide pointer can be used directly here, because TideZ has just gone through Tide(),
        // which clears a table that no longer exists.
        if (!noTide && t >= 0 && CrpTide::Span(tide, first, last))
            Oru::Status(VehicleStatus::kTideSelection, 0, "Tide sel %1.2lf  %1.0lf inside %1.0lf %1.0lf", z, t, first,
                        last);
        break;
    }
    case CRPZ_POS: z = s.position.z; break;
    case CRPZ_SENSOR: z = sensorZ; break;
    case CRPZ_SENSOR_DATUM: z = TideZ(t, sensorZ, true, &noTide); break;
    case CRPZ_POS_DATUM: z = TideZ(t, s.position.z, false, &noTide); break;
    default: z = 0.0; break;
    }
    // The range test depends on the order of the CRPZ values, so a new height type needs care over
    // where it is placed.
    if (zType >= CRPZ_DATUM && zType <= CRPZ_POS_DATUM && z == ORU_NO_DATA)
        z = 0.0;
    if (applyHeave)
        z -= heave;
    // Set last, as the origin goes into the matrix that already holds the orientation.
    m.SetOrg(CV3(s.position.x, s.position.y, z));
    return 1;
}

// Fits a straight line by least squares to the samples of the last csmgPeriod seconds, including
// the one that reaches the limit. Times and offsets are relative to the newest sample, which is
// why n starts at 1 with all sums zero. An empty buffer leaves both outputs untouched.
void CNdCrp::CalcCSOG(double& course, double& speed)
{
    COruPtr* p = crpBuf.GetTailPos();
    if (!p)
        return;
    const auto* ref = static_cast<CSnsrCrp*>(p->data);
    const double T0 = ref->time;
    double n = 1, sx = 0, sy = 0, st = 0, sxt = 0, syt = 0, stt = 0, t1 = T0;
    for (p = p->prev; p; p = p->prev) {
        const auto* s = static_cast<CSnsrCrp*>(p->data);
        const CV3 d = s->position - ref->position;
        const double dt = s->time - T0;
        sx += d.x;
        sy += d.y;
        st += dt;
        sxt += d.x * dt;
        syt += d.y * dt;
        stt += dt * dt;
        n += 1;
        t1 = s->time;
        if (T0 - t1 >= csmgPeriod)
            break;
    }
    if (n < 3 || T0 == t1) {
        course = speed = 0.0;
        return;
    }
    // D and both numerators carry the same reversed sign, which cancels. For x offsets 0, -2, -4
    // at 0, -1, -2 s: D = 9 - 15 = -6 and vx = (18 - 30) / -6 = 2.
    const double D = st * st - n * stt;
    const double vx = D == 0 ? 0.0 : (sx * st - n * sxt) / D;
    const double vy = D == 0 ? 0.0 : (sy * st - n * syt) / D;
    const double span = T0 - t1;
    const double X = vx * span, Y = vy * span;
    speed = std::sqrt(X * X + Y * Y) / span;
    // Changes an angle counted anticlockwise from x into a course clockwise from y. Motion along x
    // gives 810, so 90; the 720 keeps the sum positive for fmod.
    course = std::fmod(720.0 - std::atan2(Y, X) * ML::r2d + 90.0, 360.0);
}

void CNdCrp::Settings(CESetObj& obj)
{
    // Item needs a plain int to read or write, so the atomic is copied out and stored back.
    int invert = s_invertRoll.load();
    obj.Item("Heave", applyHeave);
    obj.Item("ZType", zType);
    obj.Item("CSMPPrd", csmgPeriod);
    obj.Item("AvgPrd", avgPeriod);
    obj.Item("Squat", squat);
    obj.Item("SquatScale", squatScale);
    obj.Item("RollInvert", invert);
    s_invertRoll.store(invert);
    struct Source {
        const char* key;
        CNode* CNdCrp::*node;
    };
    static const Source sources[] = {
        {"Pos", &CNdCrp::posNode}, {"Gyro", &CNdCrp::gyroNode}, {"Mru", &CNdCrp::mruNode}, {"Depth", &CNdCrp::zNode}};
    for (const Source& s : sources) {
        std::string key = this->*s.node ? (this->*s.node)->key : "NULL";
        obj.Item(s.key, key);
        // On loading, an empty or "NULL" key keeps the present source, whereas Serialize clears
        // it.
        if (obj.IsLoading() && !key.empty() && key != "NULL")
            this->*s.node = FindChildWithKey(key);
    }
    std::string tideName = CrpTide::Name(Tide());
    if (obj.IsStoring()) {
        obj.Item("Tide", tideName);
    } else if (obj.GetItm("Tide", tideName)) {
        tide = tideName.empty() || tideName == "NULL" ? nullptr : CrpTide::Find(tideName);
    }
}

void CNdCrp::Serialize(CArchive& ar)
{
    CNode::Serialize(ar);
    // This order is the order of the keys in the archive, so changing it would assign stored
    // sources to the wrong roles.
    CNode* CNdCrp::*const sources[] = {&CNdCrp::posNode, &CNdCrp::gyroNode, &CNdCrp::mruNode, &CNdCrp::zNode};
    if (ar.IsStoring()) {
        ar.WriteI32(applyHeave);
        ar.WriteI32(zType);
        ar.WriteDouble(csmgPeriod);
        ar.WriteDouble(avgPeriod);
        for (auto src : sources)
            ar.WriteString(this->*src ? (this->*src)->key : "NULL");
    } else {
        applyHeave = ar.ReadI32();
        zType = ar.ReadI32();
        csmgPeriod = ar.ReadDouble();
        avgPeriod = ar.ReadDouble();
        for (auto src : sources) {
            std::string key = ar.ReadString();
            this->*src = key == "NULL" ? nullptr : FindChildWithKey(key);
        }
    }
}
