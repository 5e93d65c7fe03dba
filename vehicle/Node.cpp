// The node base: type table, keys, options, definition lines, relative matrices, poses, searches, trails and the archive.
#include "vehicle/Node.h"

#include "vehicle/NdArt.h"
#include "vehicle/NdCrp.h"
#include "vehicle/NdSensor.h"
#include "vehicle/NdXd.h"

#include "core/math/ML.h"
#include "platform/sys/Archive.h"
#include "platform/sys/Locale.h"

// Holds the tree of mounted nodes and works out where each one sits. CalcRelMat folds offsets and
// angles into relMat, relative to the nearest anchor, and the pose methods then climb from anchor
// to anchor and append these matrices. SetOption, SetDef and Serialize change the mounting values
// without touching relMat, so CalcRelMat has to run after them before poses are asked for.
// Definition lines carry a parent's key as text, while the archive nests children inside their
// parent. Destroying, drawing and the trail period go through static hooks, with a fallback while
// a hook is null.
ORU_IMPLEMENT_DYNCREATE(CNode, CObject)

int CNode::s_keyNo = 1;
void (*CNode::s_destroyNode)(CVehicle*, CNode*) = nullptr;
void (*CNode::s_drawNode)(CNode&, CDsp&, double) = nullptr;
double (*CNode::s_trailPeriod)(const CVehicle*) = nullptr;

// Indexed directly by node type in Info and Create, so the entries must stand in the order of the
// NodeType enum.
CNdInf CNode::s_info[ND_TYPES] = {
    {0, ND_CRP, "CRP", ORU_RUNTIME_CLASS(CNdCrp)},          {0, ND_NODE, "Node", ORU_RUNTIME_CLASS(CNode)},
    {0, ND_ART, "Articulation", ORU_RUNTIME_CLASS(CNdArt)}, {1, ND_POS, "GPS Antenna", ORU_RUNTIME_CLASS(CNdPos)},
    {1, ND_GYRO, "Gyro", ORU_RUNTIME_CLASS(CNdGyro)},       {1, ND_MRU, "MRU", ORU_RUNTIME_CLASS(CNdMru)},
    {1, ND_Z, "Depth Sensor", ORU_RUNTIME_CLASS(CNdZ)},     {1, ND_ALT, "Altimeter", ORU_RUNTIME_CLASS(CNdAlt)},
    {1, ND_CAM, "Camera", ORU_RUNTIME_CLASS(CNdCam)},       {1, ND_XD, "Transducer", ORU_RUNTIME_CLASS(CNdXd)},
    {1, ND_ARR, "Array", ORU_RUNTIME_CLASS(CNdArr)},        {0, ND_TOW, "Tow", ORU_RUNTIME_CLASS(CNdTow)},
};

namespace {
// Nesting of the archive being loaded or stored on this thread.
thread_local int t_archiveDepth = 0;
} // namespace

CNode::CNode()
{
    // Takes a key as a plain node; a subclass takes another through SetType. With the counter at
    // 1, a new transducer therefore ends up as "02-Transducer" and the counter at 3.
    SetKey();
}

CNode::~CNode()
{
    // The subtree goes with its node: whoever destroyed the node has told the windows already.
    while (COruPtr* pos = head) {
        delete static_cast<CNode*>(pos->data);
        RemoveAt(pos);
    }
}

// A null pos destroys nothing, so callers can pass the end of the list.
void CNode::DestroyChildrenFrom(COruPtr* pos)
{
    while (pos) {
        COruPtr* next = pos->next;
        DestroyChild(static_cast<CNode*>(pos->data));
        pos = next;
    }
}

void CNode::SetType(int32_t t)
{
    type = t;
    SetKey();
}

void CNode::SetKey()
{
    const CNdInf* inf = Info();
    // The counter is shared by all nodes, not kept per vehicle. Two digits are a minimum: 7 gives
    // "07-" and 100 gives "100-".
    key = Sys::FormatC("%02d-%s", s_keyNo, inf ? inf->typeName.c_str() : "Node");
    ++s_keyNo;
}

CNode* CNode::Create(int t)
{
    if (t < 0 || t >= ND_TYPES || !s_info[t].runtimeClass)
        return nullptr;
    CObject* o = s_info[t].runtimeClass->CreateObject();
    CNode* n = dynamic_cast<CNode*>(o);
    if (!n)
        delete o;
    return n;
}

CNdInf* CNode::GetInf(const std::string& typeName)
{
    for (CNdInf& inf : s_info)
        if (inf.typeName == typeName)
            return &inf;
    return nullptr;
}

// Sets the vehicle on the child alone, not on nodes already below it.
void CNode::AddChild(CNode* child)
{
    child->vehicle = vehicle;
    child->parent = this;
    AddTail(child);
}

void CNode::DestroyChild(CNode* child)
{
    if (vehicle && s_destroyNode) {
        s_destroyNode(vehicle, child);
        // The hook has taken over both unlinking and deleting, so child must not be touched after
        // it.
        return;
    }
    Remove(child);
    delete child;
}

void CNode::ParseOptions(const std::string& options)
{
    for (const auto& [k, v] : NodeDef::SplitOptions(options)) {
        if (k == "Name")
            name = v;
        // "Name" is passed on as well, so an override can react to it. Pairs apply in order, and a
        // repeated key ends with its last value.
        SetOption(k, v);
    }
}

void CNode::SetOption(const std::string& k, const std::string& v)
{
    // An entry sets one of the two member pointers and leaves the other null: angles live in the
    // node itself, distances in its offset. "dDepth=2" thus ends in offset.z.
    struct Field {
        const char* key;
        double CNode::*angle;
        double CV3::*axis;
    };
    static const Field fields[] = {
        {"dFwd", nullptr, &CV3::y},        {"dStbd", nullptr, &CV3::x},         {"dDepth", nullptr, &CV3::z},
        {"dHead", &CNode::dHead, nullptr}, {"dPitch", &CNode::dPitch, nullptr}, {"dRoll", &CNode::dRoll, nullptr},
    };
    if (k == "Model") {
        modelFile = v;
        return;
    }
    for (const Field& f : fields) {
        if (k != f.key)
            continue;
        double d;
        // A value that is not a number leaves the field as it was.
        if (!Sys::ParseDouble(v, d))
            return;
        if (f.angle)
            this->*f.angle = d;
        else
            offset.*f.axis = d;
        return;
    }
}

std::string CNode::GetDef() const
{
    CNodeDefFields f;
    f.name = name;
    f.key = key;
    // Comes from the live parent pointer, not from the parentKey member, which holds what SetDef
    // last read.
    f.parentKey = parent ? parent->key : "NULL";
    f.dStbd = offset.x;
    f.dFwd = offset.y;
    f.dDepth = offset.z;
    f.dHead = dHead;
    f.dPitch = dPitch;
    f.dRoll = dRoll;
    f.showModel = showModel;
    f.modelFile = modelFile;
    f.showMarker = showMarker;
    f.markerSize = markerSize;
    f.markerColour = markerColour;
    f.showLabel = showLabel;
    f.trailEnabled = trail.enabled;
    f.trailPointSize = trail.pointSize;
    f.trailPointColour = trail.pointColour;
    return NodeDef::Format(f);
}

// A line that does not parse changes nothing. The parent is recorded by key only; the parent
// pointer and the child lists stay as they are.
int CNode::SetDef(const std::string& line)
{
    CNodeDefFields f;
    if (!NodeDef::Parse(line, f))
        return 0;
    name = f.name;
    key = f.key;
    parentKey = f.parentKey;
    offset = CV3(f.dStbd, f.dFwd, f.dDepth);
    dHead = f.dHead;
    dPitch = f.dPitch;
    dRoll = f.dRoll;
    showModel = f.showModel;
    modelFile = f.modelFile == "None" ? std::string() : f.modelFile;
    showMarker = f.showMarker;
    markerSize = f.markerSize;
    markerColour = f.markerColour;
    showLabel = f.showLabel;
    trail.enabled = f.trailEnabled;
    trail.pointSize = f.trailPointSize;
    trail.pointColour = f.trailPointColour;
    // A node made later must never repeat a loaded key: otherwise the next load resolves parents and
    // sources to the wrong node.
    int n = NodeDef::KeyNumber(key);
    // With the counter at 5, loading "12-MRU" moves it to 13. A key without a number gives -1 and
    // leaves it alone.
    if (n >= s_keyNo)
        s_keyNo = n + 1;
    return 1;
}

std::string CNode::GetCustomDef()
{
    return "None";
}

int CNode::SetCustomDef(const std::string& text)
{
    std::string t = text;
    if (!t.empty() && t.back() == '\r')
        t.pop_back();
    return t == "None" ? 1 : 0;
}

// Uses the parent's anchor and relMat, so start at the root or at a node whose parent is already
// up to date.
void CNode::CalcRelMat()
{
    relMat.Ident();
    if (isAnchor) {
        anchor = this;
    } else {
        anchor = parent ? parent->anchor : nullptr;
        // Below an ordinary parent the chain goes on from the parent's matrix. Directly below an
        // anchor it starts from identity, because the pose methods add the anchor's own matrix and
        // counting it here would apply it twice.
        if (parent && !parent->isAnchor)
            relMat = parent->relMat;
    }
    // The order of these four steps is part of the mounting convention: offset first, then
    // heading, pitch and roll. Swapping them gives another pose as soon as more than one value is
    // nonzero.
    relMat.Translate(offset.x, offset.y, offset.z);
    relMat.RotateZ(-dHead * ML::d2r);
    relMat.RotateX(-dPitch * ML::d2r);
    relMat.RotateY(-dRoll * ML::d2r);
    for (COruPtr* p = head; p; p = p->next)
        static_cast<CNode*>(p->data)->CalcRelMat();
}

double CNode::GetReadyTime()
{
    // An anchor has itself as anchor, so without the second test this would call itself forever.
    return anchor && anchor != this ? anchor->GetReadyTime() : -1.0;
}

// The anchor fills m with its pose at time t, and the fixed mounting is appended to it. Without
// another anchor, m is just relMat and heave keeps the caller's value.
int CNode::GetMatAtTime(double t, CMat& m, double& heave, bool withMotion)
{
    m.Ident();
    if (anchor && anchor != this)
        anchor->GetMatAtTime(t, m, heave, withMotion);
    m.Append(&relMat);
    return 1;
}

int CNode::GetRelAtTime(double t, CMat& m, double& aux, CNode* relTo)
{
    m.Ident();
    // The climb stops below relTo, leaving its matrix out. A null relTo lets it run on to the
    // topmost anchor.
    if (anchor && anchor != relTo && anchor != this)
        anchor->GetRelAtTime(t, m, aux, relTo);
    m.Append(&relMat);
    return 1;
}

void CNode::CheckSensor(CSnsrInf* rec)
{
    for (COruPtr* p = head; p; p = p->next)
        static_cast<CNode*>(p->data)->CheckSensor(rec);
}

void CNode::EnumerateList(int kind, CList_Ptr<CNode>& list)
{
    // A negative kind collects the whole subtree, with a node listed ahead of its descendants.
    if (kind < 0 || kind == type)
        list.AddTail(this);
    for (COruPtr* p = head; p; p = p->next)
        static_cast<CNode*>(p->data)->EnumerateList(kind, list);
}

void CNode::DrawNode(CDsp& dsp, double t)
{
    if (s_drawNode)
        s_drawNode(*this, dsp, t);
}

void CNode::AddTrailValue(double t, double period, CMat& vehiclePose)
{
    if (trail.enabled) {
        CMat r;
        double aux = 0.0;
        GetRelAtTime(t, r, aux, nullptr);
        // Push and Pop hand the vehicle pose back unchanged, so the children below start from the
        // same matrix. They are visited even when this node's trail is off.
        vehiclePose.Push();
        vehiclePose.Append(&r);
        trail.NewValue(t, period, vehiclePose.Org());
        vehiclePose.Pop();
    }
    for (COruPtr* p = head; p; p = p->next)
        static_cast<CNode*>(p->data)->AddTrailValue(t, period, vehiclePose);
}

double CNode::TrailPeriod() const
{
    return vehicle && s_trailPeriod ? s_trailPeriod(vehicle) : CTrail::kDefaultPeriod;
}

void CNode::ClearTrail()
{
    trail.ClearTrail();
    for (COruPtr* p = head; p; p = p->next)
        static_cast<CNode*>(p->data)->ClearTrail();
}

// Searches depth first, starting with this node itself; among duplicates the first in child order
// wins.
template <class Match> CNode* CNode::FindFirst(const Match& match)
{
    if (match(*this))
        return this;
    for (COruPtr* p = head; p; p = p->next)
        if (CNode* n = static_cast<CNode*>(p->data)->FindFirst(match))
            return n;
    return nullptr;
}

CNode* CNode::FindChildWithKey(const std::string& k)
{
    return FindFirst([&](const CNode& n) { return n.key == k; });
}

CNode* CNode::FindChildWithName(const std::string& n)
{
    return FindFirst([&](const CNode& x) { return x.name == n; });
}

CNode* CNode::FindChildContainingStr(const std::string& part)
{
    // An empty part is found in any name, so it returns this node.
    return FindFirst([&](const CNode& x) { return x.name.find(part) != std::string::npos; });
}

void CNode::Serialize(CArchive& ar)
{
    // Children come back through this method, so the counter holds the nesting level. The root
    // enters at 0 and the 64th level at 63; a 65th sets the error and is not entered.
    if (t_archiveDepth >= kMaxArchiveDepth) {
        ar.SetError();
        return;
    }
    ++t_archiveDepth;
    SerializeNode(ar, t_archiveDepth);
    --t_archiveDepth;
}

void CNode::SerializeNode(CArchive& ar, int)
{
    if (ar.IsStoring()) {
        ar << offset.x << offset.y << offset.z;
        trail.Serialize(ar);
        ar.WriteI32(type);
        ar << key << name << dHead << dPitch << dRoll;
        ar.WriteI32(showModel);
        ar.WriteI32(showMarker);
        ar.WriteU32(markerColour);
        ar.WriteFloat(markerSize);
        ar.WriteI32(showLabel);
        ar.WriteI32(GetCount());
        for (COruPtr* p = head; p; p = p->next) {
            CNode* c = static_cast<CNode*>(p->data);
            // Written ahead of the child's own record, so that the reader can pick the class
            // before it calls Serialize.
            ar.WriteI32(c->type);
            c->Serialize(ar);
        }
        return;
    }

    ar >> offset.x >> offset.y >> offset.z;
    trail.Serialize(ar);
    // The stored type is read past: a node keeps the class it was made with.
    ar.ReadI32();
    ar >> key >> name >> dHead >> dPitch >> dRoll;
    showModel = ar.ReadI32();
    showMarker = ar.ReadI32();
    markerColour = ar.ReadU32();
    markerSize = ar.ReadFloat();
    showLabel = ar.ReadI32();
    int32_t n = ar.ReadI32();
    // A child takes at least its type and a node part of fixed fields; a count the data cannot hold fails.
    constexpr int64_t kMinChildBytes = 4 + 24 + 28 + 4 + 2 + 24 + 20 + 4;
    int64_t left = ar.Remaining();
    // The minimum adds up to 110 bytes: with 500 bytes left, 4 children (440) pass and 5 (550)
    // fail. The 64-bit product cannot overflow, and a negative left skips the size test. Existing
    // children are still untouched at this point.
    if (ar.Failed() || n < 0 || (left >= 0 && int64_t(n) * kMinChildBytes > left)) {
        ar.SetError();
        return;
    }
    COruPtr* pos = head;
    for (int32_t i = 0; i < n; ++i) {
        int32_t childType = ar.ReadI32();
        CNode* child = pos ? static_cast<CNode*>(pos->data) : nullptr;
        // A child of the stored type at the same place is loaded in place, so pointers to it stay
        // valid.
        if (!child || child->type != childType) {
            CNode* made = ar.Failed() || !ChildTypeAllowed(childType) ? nullptr : Create(childType);
            if (!made) {
                // Unknown or misplaced type: the tree keeps what was loaded so far and nothing beyond it.
                ar.SetError();
                DestroyChildrenFrom(pos);
                return;
            }
            // Set before the child loads, because it hands its vehicle on to the nodes it creates
            // below itself.
            made->vehicle = vehicle;
            made->parent = this;
            if (child) {
                // The replaced node leaves through its vehicle, so nothing keeps pointing into it.
                pos = InsertBefore(pos, made);
                // Comes after the insertion: pos already stands on the new entry and survives the
                // removal of the old one.
                DestroyChild(child);
            } else {
                pos = AddTail(made);
            }
            child = made;
        }
        child->Serialize(ar);
        if (ar.Failed()) {
            // The child that failed stays with what it has read; the siblings after it go.
            DestroyChildrenFrom(pos->next);
            return;
        }
        pos = pos->next;
    }
    // Destroys the old children beyond the stored count.
    DestroyChildrenFrom(pos);
}
