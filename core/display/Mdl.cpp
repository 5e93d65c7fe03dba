// Models: registration with the display group, windows that hear a model, the vector rotation; the display records.
#include "core/display/Mdl.h"

#include "core/controls/OruWnd.h"
#include "core/display/Dsp.h"
#include "core/math/ML.h"
#include "core/settings/ESet.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

// ---- CMdl ----

CMdl::CMdl()
{
    if (CDsp::s_pDspGrp && CDsp::s_grpLink.regMdl)
        CDsp::s_grpLink.regMdl(CDsp::s_pDspGrp, this);
}

// Delegating to the default constructor registers the copy with the display group in its own
// right; the assignment then fills in its fields.
CMdl::CMdl(const CMdl& o) : CMdl()
{
    *this = o;
}

CMdl& CMdl::operator=(const CMdl& o)
{
    if (this == &o)
        return *this;
    m_colour = o.m_colour;
    m_width = o.m_width;
    m_mtrl = o.m_mtrl;
    m_category = o.m_category;
    m_name = o.m_name;
    m_reserved = o.m_reserved;
    m_wnds = o.m_wnds;
    return *this;
}

CMdl::~CMdl()
{
    // The group must never draw or call a model that is gone.
    if (CDsp::s_pDspGrp && CDsp::s_grpLink.deRegMdl)
        CDsp::s_grpLink.deRegMdl(CDsp::s_pDspGrp, this);
    // Unlike the deregistration above, this call does not depend on a display group existing.
    if (CDsp::s_grpLink.mdlGone)
        CDsp::s_grpLink.mdlGone(this);
}

void CMdl::Settings(CESetObj& obj)
{
    obj.Item("Colour", m_colour);
    obj.Item("Width", m_width);
    obj.Item("MdlName", m_name);
    m_mtrl.Settings(obj);
}

void CMdl::RegWnd(COruWnd* wnd)
{
    // A window already listed is skipped, so each listing added here matches exactly one count in
    // refs.
    if (!wnd || m_wnds.Find(wnd))
        return;
    m_wnds.AddTail(wnd);
    ++wnd->refs;
}

void CMdl::DeRegWnd(COruWnd* wnd)
{
    // An unlisted window is ignored, so a repeated call cannot drop a second reference. Releasing
    // the last reference deletes the window, so the caller must not use wnd afterwards unless it
    // holds its own count.
    COruPtr* pos = wnd ? m_wnds.Find(wnd) : nullptr;
    if (!pos)
        return;
    m_wnds.RemoveAt(pos);
    if (wnd->refs > 0 && --wnd->refs == 0)
        delete wnd;
}

void CMdl::SendWndMsg(int id, void* payload)
{
    for (COruPtr* pos = m_wnds.GetHeadPos(); pos;) {
        // GetNext moves pos on before the handler runs, so the walk no longer needs the entry of
        // w.
        COruWnd* w = m_wnds.GetNext(pos);
        w->OnMdlMsg(this, id, payload);
    }
}

void CMdl::ModelChanged(int how)
{
    if (CDsp::s_pDspGrp && CDsp::s_grpLink.mdlUpdated)
        CDsp::s_grpLink.mdlUpdated(CDsp::s_pDspGrp, this, how);
}

void CMdl::RotateVectorToVector(const CV3& a, const CV3& b)
{
    // Both vectors must be of unit length for the dot product to be the cosine. Rounding can push
    // it just past 1, where acos gives NaN, hence the clamp.
    const double dot = std::clamp(a.x * b.x + a.y * b.y + a.z * b.z, -1.0, 1.0);
    const double angle = std::acos(dot) * ML::r2d;
    // The axis is the cross product a x b: from (1,0,0) to (0,1,0) the dot is 0, giving 90 degrees
    // about (0,0,1).
    glRotated(angle, a.y * b.z - b.y * a.z, b.x * a.z - a.x * b.z, a.x * b.y - b.x * a.y);
}

// ---- CDspState ----

CDspState::CDspState(const std::string& name, const std::string& help, int view, uint32_t cursorId)
    : m_name(name), m_help(help), m_view(view), m_cursorId(cursorId)
{
    LoadCursorW();
}

void CDspState::LoadCursorW()
{
    // An id of 0 gives a null cursor, with which SetCursor leaves the current one showing.
    m_cursor = m_cursorId ? LoadCursorById(m_cursorId) : nullptr;
}

void CDspState::SetCursor() const
{
    if (m_cursor)
        ::SetCursor(m_cursor);
}

// ---- CDspMInf ----

CDspMInf::~CDspMInf()
{
    ClearHits();
}

CDspMInf& CDspMInf::operator=(const CDspMInf& o)
{
    // The hits are not copied: each object deletes its own, so shared pointers would be deleted
    // twice.
    if (this != &o)
        CopyFields(o);
    return *this;
}

void CDspMInf::CopyFields(const CDspMInf& o)
{
    m_event = o.m_event;
    m_valid = o.m_valid;
    m_downPt = o.m_downPt;
    m_downPick = o.m_downPick;
    m_downImplicit = o.m_downImplicit;
    m_downOther = o.m_downOther;
    m_curPt = o.m_curPt;
    m_pick = o.m_pick;
    m_implicit = o.m_implicit;
    m_other = o.m_other;
    m_pos = o.m_pos;
}

void CDspMInf::ClearHits()
{
    while (!IsEmpty())
        delete RemoveHead();
}
