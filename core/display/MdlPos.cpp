// Shared model positions: registry, flags, and the displays and models that follow each position.
#include "core/display/MdlPos.h"

#include "core/display/Dsp.h"
#include "core/display/Mdl.h"

CList_Mgd<CMdlPos> CMdlPos::s_mdlPos;

namespace {

// Plugs the positions into the displays: the "MdlPos" option, synchronisation queries and clean-up.
const bool s_linked = [] {
    CDsp::s_grpLink.findMdlPos = [](const std::string& name) { return CMdlPos::GetMdlPos(name); };
    CDsp::s_grpLink.regOnMdlPos = [](CMdlPos* p, CDsp* d) { p->RegDsp(d); };
    CDsp::s_grpLink.deRegOnMdlPos = [](CMdlPos*, CDsp* d) { CMdlPos::DeRegDspAll(d); };
    CDsp::s_grpLink.mdlPosFlags = [](const CMdlPos* p) { return p->m_flags; };
    CDsp::s_grpLink.mdlGone = [](CMdl* m) { CMdlPos::DeRegMdlAll(m); };
    return true;
}();

} // namespace

CMdlPos::CMdlPos()
{
    s_mdlPos.AddTail(this);
}

CMdlPos::CMdlPos(const CMdlPos& o) : CMat(o)
{
    *this = o;
}

CMdlPos& CMdlPos::operator=(const CMdlPos& o)
{
    if (this == &o)
        return *this;
    CMat::operator=(o);
    m_name = o.m_name;
    m_zoom = o.m_zoom;
    m_align = o.m_align;
    m_centre = o.m_centre;
    m_flags = o.m_flags;
    m_dsps = o.m_dsps;
    m_mdls = o.m_mdls;
    return *this;
}

CMdlPos::~CMdlPos() = default;

CMdlPos* CMdlPos::GetMdlPos(const std::string& name)
{
    for (COruPtr* pos = s_mdlPos.GetHeadPos(); pos;) {
        CMdlPos* p = s_mdlPos.GetNext(pos);
        if (p->m_name == name)
            return p;
    }
    return nullptr;
}

namespace {

// Takes x off the given list of every position.
template <class T> void ForgetEverywhere(CList_Ptr<T> CMdlPos::*list, T* x)
{
    for (COruPtr* pos = CMdlPos::s_mdlPos.GetHeadPos(); pos;) {
        CList_Ptr<T>& l = CMdlPos::s_mdlPos.GetNext(pos)->*list;
        while (COruPtr* at = l.Find(x))
            l.RemoveAt(at);
    }
}

// Tells every member of the list but skip. A copy is walked: a member that goes while it is told
// must not break the walk, and one that went is not told.
template <class T> void Tell(const CList_Ptr<T>& list, int id, void* payload, const void* skip)
{
    const CList_Ptr<T> copy = list;
    for (COruPtr* pos = copy.GetHeadPos(); pos;) {
        T* x = copy.GetNext(pos);
        if (static_cast<const void*>(x) != skip && list.Find(x))
            x->OnMdlPos(id, payload);
    }
}

} // namespace

void CMdlPos::DeRegDspAll(CDsp* dsp)
{
    ForgetEverywhere(&CMdlPos::m_dsps, dsp);
}

void CMdlPos::DeRegMdlAll(CMdl* mdl)
{
    ForgetEverywhere(&CMdlPos::m_mdls, mdl);
}

void CMdlPos::Update(void* sender)
{
    Tell(m_dsps, MSG_CHANGED, sender, sender);
    Tell(m_mdls, MSG_CHANGED, sender, sender);
}

void CMdlPos::DspMsg(int id, void* payload)
{
    Tell(m_dsps, id, payload, nullptr);
}

void CMdlPos::MdlMsg(int id, void* payload)
{
    Tell(m_mdls, id, payload, nullptr);
}

bool CMdlPos::Take(void* sender, bool pan, bool zoom, bool align, const CV3& centre, double zoom_, double alignment)
{
    bool changed = false;
    if (pan) {
        SetOrg(centre);
        changed = true;
    }
    if (zoom) {
        m_zoom = zoom_;
        changed = true;
    }
    if (align) {
        m_align = alignment;
        changed = true;
    }
    if (changed)
        Update(sender);
    return changed;
}

void CMdlPos::SetFromDsp(CDsp* dsp, const CV3& centre, double zoom, double alignment)
{
    Take(dsp, (m_flags & CTRL_PAN) && (m_flags & USER_PAN), (m_flags & CTRL_ZOOM) && (m_flags & USER_ZOOM),
         (m_flags & CTRL_ALIGN) && (m_flags & USER_ALIGN), centre, zoom, alignment);
}

void CMdlPos::SetFromMdl(CMdl* mdl, const CV3& centre, double zoom, double alignment)
{
    Take(mdl, m_flags & CTRL_PAN, m_flags & CTRL_ZOOM, m_flags & CTRL_ALIGN, centre, zoom, alignment);
}
