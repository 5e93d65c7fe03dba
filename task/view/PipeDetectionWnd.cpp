// CPipeDetectionWnd: construction, the pipe-tracking messages, the history, the loss test and the frame's pure geometry.
#include "task/view/PipeDetectionWnd.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/base/OruMsg.h"
#include "platform/gui/App.h"

ORU_IMPLEMENT_DYNCREATE(CPipeDetectionWnd, CGLWnd)

namespace {

const CV3 kGreen(0, 1, 0), kRed(1, 0, 0), kAmber(1, 1, 0);

// Whole pixels of a panel side, as the frame is laid out.
int Px(double v)
{
    return int(v);
}

} // namespace

CPipeDetectionWnd::CPipeDetectionWnd()
{
    // The panels are flat and drawn in order: nothing tests depth.
    m_usesDepth = false;
    m_inset.left = m_inset.right = 0;
    m_inset.top = kMarginTop;
    m_inset.bottom = kMarginBottom;
    s_pollRx.AddTail(this);
    s_dataRx.AddTail(this);
    s_infoRx.AddTail(this);
}

CPipeDetectionWnd::~CPipeDetectionWnd()
{
    Unlink();
}

void CPipeDetectionWnd::RequestRedraw()
{
    if (GetSafeHwnd() && IsWindowVisible())
        Invalidate(false);
}

// ---- messages ----

void CPipeDetectionWnd::OnInfoMsg(int id, void* payload)
{
    switch (id) {
    case ORUMSG_REPLAY_RESTART: ClearHistory(); break;
    case ORUMSG_REPLAY_STOPPED: OnReplayStopped(payload); break;
    case ORUMSG_PIPE_STATUS:
        if (payload)
            OnPipeStatus(static_cast<const CV3*>(payload));
        break;
    case ORUMSG_PIPE_DATA:
        if (payload)
            OnPipeData(*static_cast<const float*>(payload));
        break;
    case ORUMSG_PIPE_GATE:
        if (payload)
            OnPipeGate(*static_cast<const CBoundingBox*>(payload));
        break;
    case ORUMSG_PIPE_SIZE:
        if (payload)
            m_dPipeDiam = *static_cast<const double*>(payload) / 1000.0;
        break;
    case ORUMSG_PIPE_IN_GATE:
        if (payload)
            OnPipeInGate(*static_cast<const int*>(payload));
        break;
    case ORUMSG_PIPE_HIST_TIME:
        // The history itself is trimmed at the next report, so the graph shortens as the pipe moves on.
        if (payload) {
            m_iHistTime = *static_cast<const int*>(payload);
            RequestRedraw();
        }
        break;
    case ORUMSG_PIPE_SEEN:
        if (payload)
            m_dTime = m_dLastSeen = *static_cast<const double*>(payload);
        break;
    case ORUMSG_PIPE_TIME:
        if (payload)
            m_dTime = *static_cast<const double*>(payload);
        break;
    case ORUMSG_PIPE_LOST: OnPipeLost(); break;
    case ORUMSG_PAGE_OPENED:
        if (payload && *static_cast<const std::string*>(payload) == kPageName)
            m_bDrawn = false;
        break;
    default: break;
    }
}

// 11100 "pipe at 12.4 m, 3.5 degrees; x 0.8, y 12.3": the report that moves the pipe and grows the history.
void CPipeDetectionWnd::OnPipeStatus(const CV3* rngBrgAndPos)
{
    m_vPipeRngBrg = rngBrgAndPos[0];
    m_vPipePos = rngBrgAndPos[1];
    m_vPipeViewPos = PipeViewPos(m_vPipePos, m_gate, m_vVpScale[PANEL_PIPE]);
    AddHistory();
    RequestRedraw();
}

// 11101 "30.0": the image range. Only a change of a range already known is the operator's doing; the
// first one after start-up or a replay stop just tells what the range is.
void CPipeDetectionWnd::OnPipeData(double range)
{
    m_dRange = range;
    if (m_bRangeKnown && m_dRange != m_dPrevRange) {
        SetState(STATE_RANGE_CHANGED);
        m_vPipeViewPos = PipeViewPos(m_vPipePos, m_gate, m_vVpScale[PANEL_PIPE]);
        RequestRedraw();
    }
    m_dPrevRange = m_dRange;
    m_bRangeKnown = true;
}

// 11102: a new gate makes the old history meaningless, even when the vertices did not change.
void CPipeDetectionWnd::OnPipeGate(const CBoundingBox& gate)
{
    m_gate = gate;
    m_vGateMid = gate.GetSize() ? gate.GetBBoxMidPoint() : CV3();
    ClearHistory();
    RequestRedraw();
}

// 11104 "1": the gate test's verdict; the screen changes only when the verdict does.
void CPipeDetectionWnd::OnPipeInGate(int state)
{
    SetState(state);
    if (m_iState != m_iPrevState)
        RequestRedraw();
    m_iPrevState = m_iState;
}

void CPipeDetectionWnd::OnPipeLost()
{
    SetState(STATE_LOST);
    if (m_iPrevState != STATE_LOST)
        RequestRedraw();
    m_iPrevState = STATE_LOST;
}

// The log reader stops with a payload when the replay ends: its times are gone, so the loss test must
// wait for the next sighting and a range of the next replay is not a change.
void CPipeDetectionWnd::OnReplayStopped(void* payload)
{
    if (!payload)
        return;
    m_dTime = m_dLastSeen = 0.0;
    m_bRangeKnown = false;
    ClearHistory();
}

void CPipeDetectionWnd::SetState(int state)
{
    m_iState = state;
    m_vStatusCol = StateColour(state);
}

// ---- history and the loss test ----

void CPipeDetectionWnd::AddHistory()
{
    while (int(m_history.size()) > m_iHistTime && !m_history.empty())
        m_history.pop_front();
    m_history.push_back({m_vPipePos, m_vPipeViewPos, m_vStatusCol});
    double x = 0, y = 0;
    for (const SHistory& h : m_history) {
        x += h.pos.x;
        y += h.pos.y;
    }
    m_dMeanLateral = x / double(m_history.size());
    m_dMeanClearance = y / double(m_history.size());
}

void CPipeDetectionWnd::ClearHistory()
{
    m_history.clear();
}

// Once a second: a pipe not seen for a while is shown outside, quietly; the next report repaints.
void CPipeDetectionWnd::OnPoll(double)
{
    if (m_dLastSeen != 0.0 && m_dTime - m_dLastSeen > kLossSeconds)
        SetState(STATE_OUTSIDE);
}

// ---- the first frame ----

void CPipeDetectionWnd::Draw(CDC* dc)
{
    if (!m_bDrawn) {
        m_bDrawn = true;
        Announce();
    }
    CGLWnd::Draw(dc);
}

// The announcement switches the detector into pipe tracking, which lays out panels and redraws every
// window: it runs after this frame, never inside it, and only while the display still exists.
void CPipeDetectionWnd::Announce()
{
    std::weak_ptr<int> life = m_life;
    Gui::PostToMain([this, life] {
        if (life.expired())
            return;
        int one = 1;
        COruWnd::InfoMsg(ORUMSG_PIPE_DRAWN, &one);
        if (!life.expired())
            RequestRedraw();
    });
}

// ---- geometry ----

void CPipeDetectionWnd::LayoutPanels(int w, int h, SPanelRect panels[PANELS])
{
    const int m = std::min(w, h), n = std::max(w, h);
    const int a = Px(0.45 * m);
    const int lowH = Px(m - 0.45 * m), rightW = Px(n - 0.45 * m);
    panels[PANEL_LATERAL] = {0, 0, a, lowH};
    panels[PANEL_SUMMARY] = {a, 0, rightW, lowH};
    panels[PANEL_PIPE] = {0, lowH, a, a};
    panels[PANEL_CLEARANCE] = {a, lowH, rightW, a};
}

CV3 CPipeDetectionWnd::OrthoMargin(int w, int h)
{
    return CV3(std::max(0.1 * w, 50.0), std::max(0.1 * h, 50.0), 0);
}

CV3 CPipeDetectionWnd::PanelToFrame(const SPanelRect& p, double x, double y)
{
    const CV3 uv = OrthoMargin(p.w, p.h);
    const double fx = (x + p.w / 2.0 + uv.x) / (p.w + 2 * uv.x);
    const double fy = (y + p.h / 2.0 + uv.y) / (p.h + 2 * uv.y);
    return CV3(p.x + fx * p.w, p.y + fy * p.h, 0);
}

void CPipeDetectionWnd::GateExtent(const CBoundingBox& gate, CV3& lo, CV3& hi)
{
    lo = hi = CV3();
    if (gate.GetSize())
        gate.GetXYSpans(lo, hi);
    hi.z = 0;
}

CV3 CPipeDetectionWnd::GateSpan(const CBoundingBox& gate)
{
    CV3 lo, hi;
    GateExtent(gate, lo, hi);
    const auto span = [](double d) { return std::isfinite(d) && d > 0 ? d : kFlatSpan; };
    return CV3(span(hi.x - lo.x), span(hi.y - lo.y), 0);
}

CV3 CPipeDetectionWnd::PanelScale(int w, int h, const CBoundingBox& gate)
{
    const CV3 span = GateSpan(gate);
    return CV3(w / span.x, h / span.y, 1);
}

CV3 CPipeDetectionWnd::PipeViewPos(const CV3& pos, const CBoundingBox& gate, const CV3& scale)
{
    CV3 lo, hi;
    GateExtent(gate, lo, hi);
    const CV3 mid((lo.x + hi.x) / 2, (lo.y + hi.y) / 2, 0);
    return CV3(hi.x > lo.x ? (pos.x - mid.x) * scale.x : 0.0, hi.y > lo.y ? (pos.y - mid.y) * scale.y : 0.0, 0);
}

CPipeDetectionWnd::SGridData CPipeDetectionWnd::GateGrid(const CBoundingBox& gate)
{
    CV3 lo, hi;
    GateExtent(gate, lo, hi);
    SGridData g;
    g.xMin = lo.x - 0.5;
    g.yMin = lo.y - 0.5;
    g.xMax = hi.x + 0.5;
    g.yMax = hi.y + 0.5;
    return g;
}

void CPipeDetectionWnd::GridSteps(SGridData& g)
{
    // A step under half a pixel would ask for more lines than the view has pixels.
    const auto steps = [](double view, double span, double inc, double& px, double& n) {
        px = span > 0 ? view / span * inc : 0.0;
        n = px > 0.5 ? std::min(std::floor(view / (px - 0.5)), view) : 0.0;
    };
    g.origin = CV3();
    steps(g.viewW, g.xMax - g.xMin, g.xInc, g.step.x, g.count.x);
    steps(g.viewH, g.yMax - g.yMin, g.yInc, g.step.y, g.count.y);
}

int CPipeDetectionWnd::EvalIndivLabelGridLineIncrement(double step, double labelWidth)
{
    if (step <= 0)
        return 1;
    if (step >= 1.5 * labelWidth)
        return 1;
    return std::max(1, int(std::ceil(2 * labelWidth / step)));
}

std::string CPipeDetectionWnd::EvalStringFormat(double inc, double value)
{
    char text[64];
    if (inc == std::floor(inc))
        std::snprintf(text, sizeof text, "%d", int(std::lround(value)));
    else
        std::snprintf(text, sizeof text, "%2.01f", value);
    return text;
}

CV3 CPipeDetectionWnd::StateColour(int state)
{
    switch (state) {
    case STATE_INSIDE: return kGreen;
    case STATE_NEAR_EDGE: return kAmber;
    default: return kRed;
    }
}

const char* CPipeDetectionWnd::StateText(int state)
{
    switch (state) {
    case STATE_LOST: return "Tracking lost";
    case STATE_RANGE_CHANGED: return "Tracking lost due to Range change by user";
    case STATE_EXCESS_MOVE: return "Excessive Movement";
    default: return nullptr;
    }
}

CPipeDetectionWnd::SSummaryMetrics CPipeDetectionWnd::SummaryMetrics(int top)
{
    SSummaryMetrics m;
    if (top >= 800)
        return m;
    m.s = top >= 600 ? 24 : 24 * 0.6;
    m.q = top >= 600 ? 0.8 : 0.48;
    m.r = 0.8;
    const double mid[3] = {184, 328, 472}, small[3] = {73.6, 217.6, 361.6};
    std::copy(top >= 600 ? mid : small, (top >= 600 ? mid : small) + 3, m.lightCols);
    return m;
}

double CPipeDetectionWnd::LightRowDepth(double s)
{
    return s / 3 + 2 * s + s + s + 3 * s;
}
