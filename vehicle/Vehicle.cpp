// The vehicle: its list, settings with one definition line per node, sensor and poll handling, buffer periods, node files and node removal.
#include "vehicle/Vehicle.h"

#include <type_traits>
#include <utility>

#include "core/base/OruMsg.h"
#include "core/base/OruReport.h"
#include "core/math/ML.h"
#include "core/settings/ESet.h"
#include "data/Geo.h"
#include "platform/sys/TextFile.h"
#include "vehicle/NdArt.h"
#include "vehicle/NdSelCB.h"
#include "vehicle/NdSensor.h"

CList_Ptr<CVehicle> CVehicle::s_vehicles;

namespace {
// Nodes that remove their own children (a transducer's surplus arrays) reach DestroyNode through this,
// and nodes that feed their own trail (a GPS antenna) learn how much of it to keep.
const bool s_nodeHooks = [] {
    CNode::s_destroyNode = [](CVehicle* v, CNode* n) { v->DestroyNode(n); };
    CNode::s_trailPeriod = [](const CVehicle* v) { return v->trailPeriod; };
    return true;
}();
} // namespace

CVehicle::CVehicle()
{
    COruWnd::m_name = "Vehicle";
    CMdl::m_name = "Vehicle";
    m_noSave = 1;
    crp.vehicle = this;
    s_vehicles.AddTail(this);
    s_snsrRx.AddTail(this);
    s_pollRx.AddTail(this);
}

// Leaves the three lists joined in the constructor; otherwise sensor and poll messages, or a
// lookup by name, would still reach a destroyed vehicle.
CVehicle::~CVehicle()
{
    s_vehicles.Remove(this);
    s_snsrRx.Remove(this);
    s_pollRx.Remove(this);
}

// Compares the window's name, not the model's. Every vehicle starts out as "Vehicle", so while
// names are shared the first one registered is returned.
CVehicle* CVehicle::GetVehicle(const std::string& name)
{
    for (COruPtr* p = s_vehicles.GetHeadPos(); p; p = p->next)
        if (static_cast<CVehicle*>(p->data)->COruWnd::m_name == name)
            return static_cast<CVehicle*>(p->data);
    return nullptr;
}

void CVehicle::LoadSet(CESet& set, int)
{
    CESetCol* col = set.GetCol("Vehicles");
    if (!col)
        return;
    // Stored settings go to vehicles that already exist under the same name; an entry without a
    // match is skipped and creates nothing.
    for (COruPtr* p = col->GetHeadPos(); p; p = p->next) {
        auto* obj = static_cast<CESetObj*>(p->data);
        if (CVehicle* v = GetVehicle(obj->name))
            v->Settings(*obj);
    }
}

void CVehicle::SaveSet(CESet& set)
{
    CESetCol* col = set.AddCol("Vehicles");
    for (COruPtr* p = s_vehicles.GetHeadPos(); p; p = p->next) {
        auto* v = static_cast<CVehicle*>(p->data);
        v->Settings(*col->AddObj(v->COruWnd::m_name, "No Data"));
    }
}

void CVehicle::OnSnsrMsg(int, void* rec)
{
    crp.CheckSensor(static_cast<CSnsrInf*>(rec));
}

void CVehicle::OnPoll(double t)
{
    CalcVhInf(t, inf);
}

// Used for both the settings and exported node files. ReadDefLines attaches a node only to a
// parent it already knows, so the enumeration order kept here has to put parents before their
// children.
std::vector<std::string> CVehicle::DefLines()
{
    crp.key = "CRP";
    CList_Ptr<CNode> all;
    crp.EnumerateList(-1, all);
    std::vector<std::string> lines;
    for (COruPtr* p = all.GetHeadPos(); p; p = p->next) {
        auto* n = static_cast<CNode*>(p->data);
        lines.push_back(NodeDef::JoinQuoted(n->Info()->typeName, n->GetDef(), n->GetCustomDef()));
    }
    return lines;
}

void CVehicle::Settings(CESetObj& obj)
{
    CMdl::Settings(obj);
    CMdl::m_name = COruWnd::m_name;
    // Read into a local, because SetBufPrd compares the new value with bufPeriod: loading straight
    // into the member would make the two equal and the buffers would never be resized.
    int period = bufPeriod;
    obj.Item("DrawCMG", drawTrails);
    obj.Item("Period", period);
    obj.Item("Locked", locked);
    obj.Item("TrlRate", trailRate);
    obj.Item("TrlPrd", trailPeriod);
    obj.Item("FName", logFile);
    if (obj.IsStoring()) {
        for (const std::string& line : DefLines())
            obj.Data("%s", line.c_str());
    } else {
        std::vector<std::string> lines;
        for (COruPtr* p = obj.lines.GetHeadPos(); p; p = p->next)
            lines.push_back(*static_cast<std::string*>(p->data));
        ReadDefLines(lines);
        crp.CalcRelMat();
        // Comes after ReadDefLines because SetBufPrd walks the node tree, which has to be in place
        // by then.
        SetBufPrd(period);
    }
    crp.Settings(obj);
    if (!obj.IsStoring())
        NodesLoaded();
}

void CVehicle::NodesLoaded()
{
    // The old nodes left one by one through DestroyNode; the new ones arrived without a word.
    NotifyWnd(ORUNFY_NODE_INSERTED, &crp);
    CNdSelCB::UpdateAll(this);
}

// Clears what still points into the subtree before it is deleted: the root's references, the
// selection, and the gyro and MRU of joints. The joints are gathered from the whole vehicle, since
// one outside the subtree may use a sensor inside it. The two lists only borrow the nodes.
void CVehicle::ForgetSubtree(CNode* node)
{
    CList_Ptr<CNode> doomed, joints;
    node->EnumerateList(-1, doomed);
    crp.EnumerateList(ND_ART, joints);
    for (COruPtr* p = doomed.GetHeadPos(); p; p = p->next) {
        auto* n = static_cast<CNode*>(p->data);
        crp.ClearNode(n);
        if (selNode == n)
            selNode = nullptr;
        for (COruPtr* j = joints.GetHeadPos(); j; j = j->next) {
            auto* art = static_cast<CNdArt*>(j->data);
            if (art->gyroNode == n)
                art->gyroNode = nullptr;
            if (art->mruNode == n)
                art->mruNode = nullptr;
        }
    }
}

void CVehicle::DestroyNode(CNode* node)
{
    // The root is a member of the vehicle, not a heap object, so it must never reach the delete
    // below.
    if (!node || node == &crp)
        return;
    ForgetSubtree(node);
    // Displays registered with the model and the windows attached to the vehicle (its pages) both
    // hold node pointers, so both hear of the removal.
    SendWndMsg(ORUNFY_NODE_DELETING, node);
    NotifyWnd(ORUNFY_NODE_DELETING, node);
    // Unlinked before the delete, so the parent never holds a freed child. The DELETING messages
    // went out while the node was still whole; the DELETED ones carry null because there is
    // nothing left to point at.
    if (CNode* parent = node->parent)
        parent->Remove(node);
    delete node;
    SendWndMsg(ORUNFY_NODE_DELETED, nullptr);
    NotifyWnd(ORUNFY_NODE_DELETED, nullptr);
    CNdSelCB::UpdateAll(this);
}

void CVehicle::ReadDefLines(const std::vector<std::string>& lines)
{
    std::vector<std::pair<CNode*, std::string>> pending;
    for (const std::string& line : lines) {
        std::string typeName, def, custom;
        if (!NodeDef::SplitQuoted(line, typeName, def, custom))
            continue;
        CNdInf* inf = CNode::GetInf(typeName);
        if (!inf)
            continue;
        if (inf->type == ND_CRP) {
            // Takes the head anew each time, as DestroyNode unlinks the child it is given. A root
            // line therefore replaces the whole tree, while lines without one add to the present
            // tree.
            while (CNode* child = crp.GetHead())
                DestroyNode(child);
            crp.SetDef(def);
            // Nodes queued so far have just been destroyed, so their pointers must not reach the
            // loop at the end.
            pending.clear();
            pending.emplace_back(&crp, custom);
            continue;
        }
        CNode* node = CNode::Create(inf->type);
        if (!node)
            continue;
        if (!node->SetDef(def)) {
            Oru::Console(0, "%s: Cannot set node definition:%s", COruWnd::m_name.c_str(), def.c_str());
            delete node;
            continue;
        }
        // Looked up after SetDef, since the key belongs to the node's definition. A child listed
        // before its parent finds none and is dropped as an orphan; it was never attached, so a
        // plain delete is enough.
        CNode* parent = crp.FindChildWithKey(node->parentKey);
        if (parent && !parent->ChildTypeAllowed(node->type)) {
            Oru::Console(0, "%s: Cannot set node definition:%s", COruWnd::m_name.c_str(), def.c_str());
            delete node;
            continue;
        }
        if (!parent) {
            Oru::Console(0, "%s: Orphaned Node:%s-%s", COruWnd::m_name.c_str(), node->name.c_str(),
                         node->parentKey.c_str());
            delete node;
            continue;
        }
        parent->AddChild(node);
        pending.emplace_back(node, custom);
    }
    // Custom definitions wait until every accepted node is attached, so SetCustomDef sees the
    // complete tree whatever the order of the lines.
    for (auto& [node, custom] : pending)
        node->SetCustomDef(custom);
}

void CVehicle::SetBufPrd(int seconds)
{
    if (seconds == bufPeriod)
        return;
    // Every buffer takes the same periods: one the root's refuses stays out, and the old one in force.
    if (!crp.crpBuf.SetPeriod(seconds))
        return;
    CList_Ptr<CNode> all;
    crp.EnumerateList(-1, all);
    for (COruPtr* p = all.GetHeadPos(); p; p = p->next) {
        auto* n = static_cast<CNode*>(p->data);
        if (auto* art = dynamic_cast<CNdArt*>(n))
            art->buffer.SetPeriod(seconds);
        else if (auto* pos = dynamic_cast<CNdPos*>(n))
            pos->buffer.SetPeriod(seconds);
        else if (auto* g = dynamic_cast<CNdGyro*>(n))
            g->buffer.SetPeriod(seconds);
        else if (auto* m = dynamic_cast<CNdMru*>(n))
            m->buffer.SetPeriod(seconds);
    }
    bufPeriod = seconds;
}

void CVehicle::SelectNode(CNode* node)
{
    // Set before the message goes out: it carries no node, so a receiver has to read selNode.
    selNode = node;
    SendWndMsg(ORUNFY_SELECT, nullptr);
}

void CVehicle::UpdateSampledObjects(double t, CVhInf& state)
{
    crp.AddTrailValue(t, trailPeriod, state.pose);
}

void CVehicle::ExportSettings(const std::string& path)
{
    if (!Sys::WriteLatin1Lines(path, DefLines(), '?'))
        Oru::Console(0, "%s: Unable to open file %s", COruWnd::m_name.c_str(), path.c_str());
}

void CVehicle::ImportSettings(const std::string& path)
{
    std::vector<std::string> lines;
    // A file that cannot be read returns here, before the present tree is touched.
    if (!Sys::ReadLatin1Lines(path, lines)) {
        Oru::Console(0, "%s: Unable to open file %s", COruWnd::m_name.c_str(), path.c_str());
        return;
    }
    ReadDefLines(lines);
    crp.CalcRelMat();
    NodesLoaded();
}

void CVehicle::CalcVhInf(double t, CVhInf& state)
{
    state.crpName = crp.name;
    // A source that is gone (deleted or de-selected) leaves no name, flag or record behind to show.
    auto source = [&t](CNode* n, std::string& name, int32_t& valid, auto& copy, const auto* newest) {
        if (!n) {
            name.clear();
            valid = 0;
            copy = std::remove_reference_t<decltype(copy)>();
            return;
        }
        name = n->name;
        valid = newest ? 1 : 0;
        if (!newest)
            return;
        copy = *newest;
        if (newest->time >= t)
            t = newest->time;
    };
    auto* pos = dynamic_cast<CNdPos*>(crp.posNode);
    auto* gyro = dynamic_cast<CNdGyro*>(crp.gyroNode);
    auto* mru = dynamic_cast<CNdMru*>(crp.mruNode);
    source(pos, state.posName, state.posValid, state.pos, pos ? pos->buffer.GetNewest() : nullptr);
    source(gyro, state.gyroName, state.gyroValid, state.gyro, gyro ? gyro->buffer.GetNewest() : nullptr);
    source(mru, state.mruName, state.mruValid, state.mru, mru ? mru->buffer.GetNewest() : nullptr);
    // Stored after the three calls above because each may raise t; the pose below uses the same
    // time.
    state.time = t;
    if (auto* z = dynamic_cast<CNdZ*>(crp.zNode)) {
        state.zName = z->name;
        // Means that a depth source is chosen, not that data has arrived, and its time does not
        // move t.
        state.zValid = 1;
        state.zTime = z->lastTime;
        state.zDepth = z->depthStats.GetAvg();
        state.zTare = z->refStats.GetAvg();
    } else {
        state.zName.clear();
        state.zValid = 0;
        state.zTime = state.zDepth = state.zTare = 0.0;
    }
    crp.GetMatAtTime(t, state.pose, state.heave, true);
    state.grid = state.pose.Org();
    double heading;
    state.pose.Orientation(&state.pitch, &state.roll, &heading);
    // Adding 360 before fmod brings negative headings into 0 to 360: -90 becomes 270, while 90
    // becomes 450 and then 90 again.
    state.heading = std::fmod(heading * ML::r2d + 360.0, 360.0);
    state.pitch *= ML::r2d;
    state.roll *= ML::r2d;
    crp.CalcCSOG(state.cmg, state.smg);
    Geo::ENZ_LLH(state.grid, state.geo, 1);
    state.conv = Geo::Conv(state.geo);
}
