// The A-scan scope window and its sample record.
#include "sequencer/scope/DspScope.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/controls/OruGfx.h"
#include "core/settings/ESet.h"
#include "platform/gui/App.h"
#include "platform/gui/Cursor.h"
#include "platform/gui/DC.h"
#include "platform/sys/Archive.h"

// ---------------------------------------------------------------- CScopeData

CScopeData::CScopeData()
{
    // The array has no initialiser of its own, so without this a new record would hold
    // indeterminate samples.
    std::memset(m_samples, 0, sizeof m_samples);
}

// The time is left out on purpose: a copy-constructed record starts at the 0.0 of the member's
// initialiser, whatever the source holds.
CScopeData::CScopeData(const CScopeData& other)
{
    std::memcpy(m_samples, other.m_samples, sizeof m_samples);
}

CScopeData& CScopeData::operator=(const CScopeData& other)
{
    // memcpy must not be given overlapping ranges, so self-assignment has to be skipped.
    if (this != &other)
        std::memcpy(m_samples, other.m_samples, sizeof m_samples);
    return *this;
}

// No count or header goes with the samples, so a reader relies on kSamples matching the writer's.
// The stream is 4096 words, 8192 bytes.
void CScopeData::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        for (uint16_t s : m_samples)
            ar.WriteU16(s);
    } else {
        for (uint16_t& s : m_samples)
            s = ar.ReadU16();
    }
}

// ---------------------------------------------------------------- CDspScope

ORU_IMPLEMENT_DYNCREATE(CDspScope, COruWnd)

CDspScope::CDspScope() : m_self(std::make_shared<CDspScope*>(this)) {}

CDspScope::~CDspScope()
{
    // A repaint still queued finds nothing to paint.
    m_self.reset();
}

void CDspScope::Settings(CESetObj& obj)
{
    // The scope's own items only: its window options are not stored.
    obj.Item("Hex", m_hex);
    obj.Item("Persist", m_persist);
    obj.Item("PersistL", m_persistL);
    obj.Item("EventMode", m_eventMode);
    obj.Item("NoEdge", m_noEdge);
    obj.Item("NegEdge", m_negEdge);
    obj.Item("Trigger", m_trigger);
    obj.Item("Win1", m_win1);
    obj.Item("Win2", m_win2);
}

void CDspScope::SetProjection(double x0, double y0, double x1, double y1)
{
    m_x0 = x0;
    m_y0 = y0;
    m_x1 = x1;
    m_y1 = y1;
    UpdateProjection();
}

void CDspScope::UpdateProjection()
{
    // Rounded to the nearest whole pixel: 320 pixels over a world range of 3 to 7 give 80. An
    // empty or reversed range would divide by zero or turn negative, so it gets 1.
    m_xStep = m_x0 < m_x1 ? int(std::floor(double(m_right - m_left) / (m_x1 - m_x0) + 0.5)) : 1;
}

// Linear and unclamped: with pixels 0 to 500 showing world 0 to 10, x = -1 gives -50. XS is its
// inverse as long as neither range is empty.
double CDspScope::XC(double x) const
{
    if (m_x1 == m_x0)
        return m_left;
    return m_left + (x - m_x0) / (m_x1 - m_x0) * (m_right - m_left);
}

double CDspScope::YC(double y) const
{
    // m_y0 belongs to the top edge, so a caller who wants y to grow upwards passes the larger
    // value as y0.
    if (m_y1 == m_y0)
        return m_top;
    return m_top + (y - m_y0) / (m_y1 - m_y0) * (m_bottom - m_top);
}

double CDspScope::XS(double sx) const
{
    if (m_right == m_left)
        return m_x0;
    return m_x0 + (sx - m_left) / (m_right - m_left) * (m_x1 - m_x0);
}

double CDspScope::YS(double sy) const
{
    if (m_bottom == m_top)
        return m_y0;
    return m_y0 + (sy - m_top) / (m_bottom - m_top) * (m_y1 - m_y0);
}

void CDspScope::MoveTo(double x, double y)
{
    // m_dc is set only while Draw runs, which makes the drawing helpers do nothing at other times.
    // The cast drops the fraction towards zero.
    if (m_dc)
        m_dc->MoveTo(int(XC(x)), int(YC(y)));
}

void CDspScope::LineTo(double x, double y)
{
    if (m_dc)
        m_dc->LineTo(int(XC(x)), int(YC(y)));
}

void CDspScope::Line(double x0, double y0, double x1, double y1)
{
    MoveTo(x0, y0);
    LineTo(x1, y1);
}

void CDspScope::Bar(double x0, double y0, double x1, double y1)
{
    if (m_dc)
        m_dc->Rectangle(int(XC(x0)), int(YC(y0)), int(XC(x1)), int(YC(y1)));
}

void CDspScope::TextOutXY(double x, double y, const std::string& text)
{
    if (m_dc)
        m_dc->TextOut(int(XC(x)), int(YC(y)), text);
}

void CDspScope::Draw(CDC* dc)
{
    m_dc = dc;
    CRect r;
    GetClientRect(&r);
    dc->FillRect(r, &Oru::whiteB);
    {
        // Held just for the range copy, since a NewData call that meets this lock gives up its
        // announcement.
        CMutexLock lock(m_scopeLock);
        m_drawnX0 = m_x0;
        m_drawnX1 = m_x1;
    }
    // Cleared before returning, so that no helper can draw later through a context whose paint is
    // over.
    m_dc = nullptr;
}

void CDspScope::NewData(const CLumPingLine*)
{
    if (m_hold.load(std::memory_order_relaxed))
        return;
    // The receive thread never waits on a paint: a line that meets one is simply not announced.
    if (!m_scopeLock.TryLock())
        return;
    // exchange returns the previous value, so of a burst of lines only the first posts a job.
    if (!m_repaintPending.exchange(true, std::memory_order_acq_rel)) {
        // A weak reference keeps the queued job from prolonging the life of m_self; after the
        // destructor's reset, lock() yields null.
        std::weak_ptr<CDspScope*> self = m_self;
        Gui::PostToMain([self] {
            // The flag is cleared before the repaint is requested, so a line arriving from here on
            // can queue another.
            if (auto p = self.lock()) {
                (*p)->m_repaintPending.store(false, std::memory_order_release);
                if ((*p)->GetSafeHwnd())
                    (*p)->Invalidate(true);
            }
        });
    }
    m_scopeLock.Unlock();
}

void CDspScope::OnHScroll(int code, int position)
{
    // For a world width of 10 a page is 2.5: from 10, page right reaches 12.5 and rounds to 13,
    // page left reaches 7.5 and rounds to 8.
    const double page = kPageFraction * (m_x1 - m_x0);
    int pos = m_scrollPos;
    switch (code) {
    case kLineLeft: pos = std::max(0, pos - 1); break;
    case kLineRight: pos = pos + 1; break;
    case kPageLeft: pos = std::max(0, int(std::lround(pos - page))); break;
    case kPageRight: pos = int(std::lround(pos + page)); break;
    case kThumbTrack: pos = position; break;
    // Unhandled codes leave before the repaint request and keep the position.
    default: return;
    }
    if (GetSafeHwnd())
        Invalidate(true);
    m_scrollPos = pos;
}

void CDspScope::TakeClientRect()
{
    CRect r;
    GetClientRect(&r);
    m_left = r.left;
    m_right = r.right;
    m_top = r.top;
    m_bottom = r.bottom;
}

void CDspScope::OnInitialUpdate()
{
    SetCursor(LoadCursorById(IDC_CROSS));
    TakeClientRect();
}

void CDspScope::OnSize(uint32_t type, int cx, int cy)
{
    COruWnd::OnSize(type, cx, cy);
    // The projection methods read these edges, so they are refreshed before the repaint is
    // requested.
    TakeClientRect();
    Invalidate(true);
}
