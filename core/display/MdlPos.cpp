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

CMdlPos::CMdlPos() { s_mdlPos.AddTail(this); }

CMdlPos::CMdlPos(const CMdlPos& o) : CMat(o) { *this = o; }

CMdlPos& CMdlPos::operator=(const CMdlPos& o)
{
    if (this == &o) return *this;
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
        if (p->m_name == name) return p;
    }
    return nullptr;
}

void CMdlPos::DeRegDspAll(CDsp* dsp)
{
    for (COruPtr* pos = s_mdlPos.GetHeadPos(); pos;) {
        CMdlPos* p = s_mdlPos.GetNext(pos);
        while (COruPtr* at = p->m_dsps.Find(dsp)) p->m_dsps.RemoveAt(at);
    }
}

void CMdlPos::DeRegMdlAll(CMdl* mdl)
{
    for (COruPtr* pos = s_mdlPos.GetHeadPos(); pos;) {
        CMdlPos* p = s_mdlPos.GetNext(pos);
        while (COruPtr* at = p->m_mdls.Find(mdl)) p->m_mdls.RemoveAt(at);
    }
}

void CMdlPos::Update(void* sender)
{
    // Copies of the lists: a display or model that goes while it is told must not break the walk.
    const CList_Ptr<CDsp> dsps = m_dsps;
    for (COruPtr* pos = dsps.GetHeadPos(); pos;) {
        CDsp* d = dsps.GetNext(pos);
        if (static_cast<void*>(d) != sender && m_dsps.Find(d)) d->OnMdlPos(MSG_CHANGED, sender);
    }
    const CList_Ptr<CMdl> mdls = m_mdls;
    for (COruPtr* pos = mdls.GetHeadPos(); pos;) {
        CMdl* m = mdls.GetNext(pos);
        if (static_cast<void*>(m) != sender && m_mdls.Find(m)) m->OnMdlPos(MSG_CHANGED, sender);
    }
}

void CMdlPos::DspMsg(int id, void* payload)
{
    const CList_Ptr<CDsp> dsps = m_dsps;
    for (COruPtr* pos = dsps.GetHeadPos(); pos;) {
        CDsp* d = dsps.GetNext(pos);
        if (m_dsps.Find(d)) d->OnMdlPos(id, payload);
    }
}

void CMdlPos::MdlMsg(int id, void* payload)
{
    const CList_Ptr<CMdl> mdls = m_mdls;
    for (COruPtr* pos = mdls.GetHeadPos(); pos;) {
        CMdl* m = mdls.GetNext(pos);
        if (m_mdls.Find(m)) m->OnMdlPos(id, payload);
    }
}

bool CMdlPos::Take(void* sender, bool pan, bool zoom, bool align, const CV3& centre, double zoom_, double alignment)
{
    bool changed = false;
    if (pan) { SetOrg(centre); changed = true; }
    if (zoom) { m_zoom = zoom_; changed = true; }
    if (align) { m_align = alignment; changed = true; }
    if (changed) Update(sender);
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
