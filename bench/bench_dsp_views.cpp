// Benchmarks of the plan, section and perspective views: a 1920 x 1080 frame of a seabed, a route and a section drawn through each view beside the same triangles and lines drawn bare, the floor of the GL implementation for that frame.
//
// The scene is a seabed of 20 000 triangles (a model drawing one vertex array kept in a buffer object), a
// route of 1000 points and a section (the section view, which is also a model), with every view's grid,
// range rings, ruler and labels on. A bare frame draws the seabed's triangles from the same buffer object
// and every line segment the view would draw, taken from the views' own geometry functions, from one
// vertex array, in the view's context with its projection and eye, after the same clear. Labels and markers are the view's alone:
// the bare frame has no text, so the ratio of the two rates shows what the view costs above the floor.
// Every frame ends in glFinish; a frame is an item, so items per second are frames per second. Each run
// also counts the page faults of a frame, and BM_PlanViewOverlays times the plan view with its grid, rings
// and ruler switched off in turn, so that a slow frame can be taken apart. Mesa's software rasteriser
// takes LP_NUM_THREADS when the program starts (0: the drawing thread alone). BM_CoreShareBesideTheLoop runs
// the main loop drawing the perspective view at every trigger on one CPU beside a normal-priority program
// pinned to the same CPU, and gives the share of it that program kept.
#include "app/application/AppLoop.h"
#include "bench/RatioReporter.h"
#include "core/base/Oru.h"
#include "core/base/OruReport.h"
#include "core/display/Dsp.h"
#include "core/display/DspGrp.h"
#include "core/display/Mdl.h"
#include "core/math/ML.h"
#include "core/math/V3.h"
#include "core/report/OruInit.h"
#include "core/settings/ESet.h"
#include "display/DspMdl.h"
#include "display/DspPlan.h"
#include "display/DspSect.h"
#include "display/PlanGeom.h"
#include "display/SectGeom.h"
#include "display/ViewParts.h"
#include "platform/gui/App.h"
#include "platform/gui/GL.h"
#include "platform/sys/Clock.h"

#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <dlfcn.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Allocations that the Mesa driver and D-Bus (reached by Qt's xcb platform) keep until exit are
// theirs, not ours. The driver is kept loaded so that the leak report can still name it.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:_dri.so\n"
           "leak:libdbus-1.so\n";
}

namespace {

constexpr int kW = 1920, kH = 1080;
constexpr int kCells = 100;         // 100 x 100 squares of two triangles: 20 000 triangles
constexpr double kSeabedSide = 120; // metres, a little more than the plan view's 100 m
constexpr int kRoutePoints = 1000;
constexpr double kTime = 1.0; // the redraw tick's time handed to ResolveEye
constexpr int kWarmUpFrames = 10;

// The views' settings, which the bare frames draw from too.
constexpr double kPlanWidth = 100, kPlanGrid = 2;
const CV3 kPlanRuler[2] = {CV3(-20, -10, 0), CV3(25, 15, 0)};
const CV3 kPerspRuler[2] = {CV3(-20, -10, -12), CV3(25, 15, -10)};
// The section runs north across the route, 100 m long, from the surface to 30 m down, between the plan
// grid's lines (which are drawn over the models).
const CV3 kSectZero(1, -50, 0);
constexpr double kSectAngle = ML::pi_2;
constexpr double kSectQ[2] = {0, 100}, kSectZ[2] = {0, -30};
constexpr double kSectQStep = 5, kSectZStep = 2;
constexpr int kSectGrid = 3;
const CV3 kSectRuler[2] = {CV3(1, -20, -3), CV3(1, 20, -13)};

bool HaveDisplay()
{
    const char* d = std::getenv("DISPLAY");
    return d && *d;
}

// Vertices with their colours, drawn from one client-side array of one primitive kind, relative to the
// display's drawing origin in x and y as the display draws every vertex.
struct VertexArray {
    std::vector<float> xyz, rgb;

    void Add(const CV3& p, float r, float g, float b)
    {
        xyz.insert(xyz.end(), {float(p.x), float(p.y), float(p.z)});
        rgb.insert(rgb.end(), {r, g, b});
    }
    void Segment(const CV3& a, const CV3& b, float r, float g, float bl)
    {
        Add(a, r, g, bl);
        Add(b, r, g, bl);
    }
    // A polyline as separate segments.
    void Strip(const std::vector<CV3>& pts, float r, float g, float b)
    {
        for (size_t i = 1; i < pts.size(); ++i)
            Segment(pts[i - 1], pts[i], r, g, b);
    }
    int Count() const { return int(xyz.size() / 3); }
    void Draw(GLenum mode, const CV3& org) const
    {
        glPushMatrix();
        glTranslated(-org.x, -org.y, 0);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        glVertexPointer(3, GL_FLOAT, 0, xyz.data());
        glColorPointer(3, GL_FLOAT, 0, rgb.data());
        glDrawArrays(mode, 0, Count());
        glDisableClientState(GL_COLOR_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
        glPopMatrix();
    }
};

// A seabed of gentle swells about 12 m down, shaded by depth.
VertexArray SeabedTriangles()
{
    VertexArray a;
    const double cell = kSeabedSide / kCells, x0 = -kSeabedSide / 2;
    auto at = [&](int i, int j) {
        const double x = x0 + i * cell, y = x0 + j * cell;
        return CV3(x, y, -12.0 + 3.0 * std::sin(x / 7.0) * std::cos(y / 9.0));
    };
    auto put = [&](const CV3& p) {
        const float shade = float(0.35 + 0.1 * (p.z + 12.0));
        a.Add(p, 0.2f * shade, 0.5f * shade, shade);
    };
    for (int i = 0; i < kCells; ++i)
        for (int j = 0; j < kCells; ++j) {
            const CV3 p00 = at(i, j), p10 = at(i + 1, j), p01 = at(i, j + 1), p11 = at(i + 1, j + 1);
            for (const CV3& p : {p00, p10, p11, p00, p11, p01})
                put(p);
        }
    return a;
}

// A survey line weaving across the seabed 5 m down (between the section's 2 m depth lines, which are
// drawn over the models).
std::vector<CV3> RoutePoints()
{
    std::vector<CV3> pts;
    for (int i = 0; i < kRoutePoints; ++i) {
        const double f = double(i) / (kRoutePoints - 1);
        pts.emplace_back(-50.0 + 100.0 * f, 30.0 * std::sin(f * 6.0 * ML::pi), -5.0);
    }
    return pts;
}

// A model drawing one vertex array from a buffer object, which goes up at the first draw after the
// array changed: drawn from our memory instead, the 1.4 MB seabed would be copied by the driver into a
// fresh allocation at every draw. The bare frames draw the seabed from the same buffer.
struct ArrayMdl : CMdl {
    VertexArray array;
    GLenum mode;
    Gui::GLVertexBuffer buffer;
    bool changed = true;
    ArrayMdl(const char* name, VertexArray a, GLenum m) : array(std::move(a)), mode(m) { m_name = name; }
    void Draw(const CV3& org)
    {
        if (changed)
            changed = !buffer.Upload(array.xyz.data(), array.rgb.data(), array.Count());
        glPushMatrix();
        glTranslated(-org.x, -org.y, 0);
        buffer.Draw(mode);
        glPopMatrix();
    }
    void DrawModel(CDsp& d) override { Draw(d.m_drawOrg); }
    void MouseEvent(CDsp&) override {}
};

VertexArray RouteStrip()
{
    VertexArray a;
    for (const CV3& p : RoutePoints())
        a.Add(p, 1.0f, 1.0f, 0.0f);
    return a;
}

// Settings items loaded into a view as the settings file loads them.
void Load(CDsp& v, std::initializer_list<std::pair<const char*, std::string>> items)
{
    CESet set(0);
    CESetObj* obj = set.AddCol("Bench")->AddObj(v.m_name, "No Data");
    for (const auto& [key, value] : items)
        obj->Add(key, "%s", value.c_str());
    v.Settings(*obj);
}

std::string Text(double d)
{
    return Oru::Format("%.17g", d);
}
std::string Text(const CV3& v)
{
    return Oru::Format("%.17g, %.17g, %.17g", v.x, v.y, v.z);
}

// The scene and the three views, hidden windows of 1920 x 1080 (a window's framebuffer has the window's
// size whether it is shown or not).
struct Scene {
    CDspGrp grp;
    ArrayMdl seabed{"Seabed", SeabedTriangles(), GL_TRIANGLES};
    ArrayMdl route{"Route", RouteStrip(), GL_LINE_STRIP};
    CDspPlan plan;
    CDspMdl persp;
    CDspSect sect;
    bool ok = false;

    Scene()
    {
        plan.m_name = "Plan";
        persp.m_name = "Perspective";
        sect.SetOption("Name", "Section");
        // Every view with its grid, rings, ruler and labels on; the section across the route.
        Load(plan, {{"Width", Text(kPlanWidth)},
                    {"Angle", "0"},
                    {"Grid", "1"},
                    {"GridSpace", Text(kPlanGrid)},
                    {"DwRads", "1"},
                    {"PstRuler", "1"},
                    {"StartRuler", Text(kPlanRuler[0])},
                    {"EndRuler", Text(kPlanRuler[1])}});
        Load(persp, {{"PstRuler", "1"}, {"StartRuler", Text(kPerspRuler[0])}, {"EndRuler", Text(kPerspRuler[1])}});
        Load(sect, {{"Zero", Text(kSectZero)},
                    {"Angle", Text(kSectAngle)},
                    {"QLeft", Text(kSectQ[0])},
                    {"QRight", Text(kSectQ[1])},
                    {"ZTop", Text(kSectZ[0])},
                    {"ZBottom", Text(kSectZ[1])},
                    {"QStep", Text(kSectQStep)},
                    {"ZStep", Text(kSectZStep)},
                    {"Aspect", "1"},
                    {"Grid", Text(kSectGrid)},
                    {"PstRuler", "1"},
                    {"StartRuler", Text(kSectRuler[0])},
                    {"EndRuler", Text(kSectRuler[1])}});
        for (CDsp* v : Views())
            v->CreateEx(0, CDsp::s_dspClass.c_str(), v->m_name.c_str(), WS_OVERLAPPED, CRect(0, 0, kW, kH), nullptr, 0);
        Gui::App::PumpEvents(50);
        // The redraw tick resolves every eye before any view draws: the section's anchors, which the
        // other views draw, are placed there.
        for (CDsp* v : Views())
            v->ResolveEye(kTime);
        ok = true;
        for (CDsp* v : Views())
            ok = ok && v->m_hRC && v->BeginView() && (v->EndView(), v->m_client.Width() == kW);
    }
    std::vector<CDsp*> Views() { return {&plan, &persp, &sect}; }
};

// Made at first use and gone before the application object: windows never outlive it.
std::unique_ptr<Scene> g_scene;

Scene* TheScene(benchmark::State& state)
{
    if (!HaveDisplay()) {
        state.SkipWithError("needs a display: run under xvfb-run -s \"-screen 0 1920x1080x24\"");
        return nullptr;
    }
    if (!g_scene)
        g_scene = std::make_unique<Scene>();
    if (!g_scene->ok) {
        state.SkipWithError("no OpenGL context of 1920 x 1080");
        return nullptr;
    }
    return g_scene.get();
}

// A frame through the view: what its paint draws (eye, clear, scene), without the swap.
void ViewFrame(CDsp& v)
{
    v.ResolveEye(kTime);
    if (!v.BeginView())
        return;
    v.RenderInit();
    v.RenderScene();
    glFinish();
    v.EndView();
}

// The floor: the same clear, projection and eye, then the seabed's triangles from its buffer and the
// lines from one array.
void BareFrame(CDsp& v, ArrayMdl& seabed, const VertexArray& lines)
{
    v.ResolveEye(kTime);
    if (!v.BeginView())
        return;
    v.RenderInit();
    seabed.Draw(v.m_drawOrg);
    lines.Draw(GL_LINES, v.m_drawOrg);
    glFinish();
    v.EndView();
}

// Minor page faults of the process so far: a frame that allocates and frees large blocks (the driver's
// vertex buffers, which a sanitizer's allocator maps and unmaps each time) pays for them here.
long MinorFaults()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_minflt;
}

// Frames as items, and the page faults a frame took.
template <class Frame> void Run(benchmark::State& state, Frame frame)
{
    // The eye resolved, every list built and the heap grown to its working size before the timing.
    for (int i = 0; i < kWarmUpFrames; ++i)
        frame();
    const long faults = MinorFaults();
    for (auto _ : state)
        frame();
    state.SetItemsProcessed(state.iterations());
    state.counters["faults"] = benchmark::Counter(double(MinorFaults() - faults), benchmark::Counter::kAvgIterations);
}

void RunViews(benchmark::State& state, CDsp& v)
{
    Run(state, [&] { ViewFrame(v); });
}

void RunBare(benchmark::State& state, CDsp& v, ArrayMdl& seabed, const VertexArray& lines)
{
    ViewFrame(v); // the view's state (area of interest, scales) as its own frame leaves it
    Run(state, [&] { BareFrame(v, seabed, lines); });
    state.counters["lines"] = lines.Count() / 2;
}

// ---- the line segments of each view, from its geometry functions ----

// The ruler's grey line and, with legs, its two dark legs to the corner at the start's depth.
void RulerLines(VertexArray& a, const CV3& start, const CV3& end, ViewParts::Rim rim)
{
    const std::vector<CV3> ends = ViewParts::RulerLines(start, end, rim);
    a.Segment(ends[0], ends[1], 0.9f, 0.9f, 0.9f);
    for (size_t i = 2; i + 1 < ends.size(); i += 2)
        a.Segment(ends[i], ends[i + 1], 0.2f, 0.2f, 0.0f);
}

// The circle the plan view draws about the ruler's start, in the display's steps of one degree.
void RulerCircle(VertexArray& a, const CV3& centre, double r)
{
    std::vector<CV3> pts;
    for (double t = 0; t <= ML::pi2; t += ML::d2r)
        pts.emplace_back(centre.x + r * std::cos(t), centre.y + r * std::sin(t), centre.z);
    pts.push_back(pts.front());
    a.Strip(pts, 0.2f, 0.2f, 0.0f);
}

SectGeom::Section TheSection(const SectGeom::Range& r)
{
    SectGeom::Section s;
    s.zero = kSectZero;
    s.angle = kSectAngle;
    s.qLeft = r.qLeft;
    s.qRight = r.qRight;
    return s;
}

// The section's track and depth ranges as its view keeps them once its window has a size.
SectGeom::Range SectionRange(const Scene& s)
{
    SectGeom::Range r;
    r.qLeft = kSectQ[0];
    r.qRight = kSectQ[1];
    r.zTop = kSectZ[0];
    r.zBottom = kSectZ[1];
    return SectGeom::ViewingVolume(r, 1, s.sect.m_aspect).range;
}

void AddGrid(VertexArray& a, const SectGeom::Grid& g)
{
    for (const auto* lines : {&g.trackLines, &g.depthLines})
        for (const SectGeom::Segment& l : *lines)
            a.Segment(l.a, l.b, 0.0f, 0.2f, 0.0f);
}

VertexArray RouteLines()
{
    VertexArray a;
    a.Strip(RoutePoints(), 1.0f, 1.0f, 0.0f);
    return a;
}

// The plan view: grid, range rings and bearing lines, the ruler with its circle, the section line
// and the route.
VertexArray PlanLines(Scene& s)
{
    PlanGeom::View view;
    view.origin = s.plan.m_origin;
    view.width = kPlanWidth;
    const PlanGeom::Box aoi = PlanGeom::AreaOfInterest(view, s.plan.m_aspect);
    VertexArray a = RouteLines();
    for (const PlanGeom::Segment& l : PlanGeom::SimpleGrid(aoi, kPlanGrid).lines)
        a.Segment(l.a, l.b, 0.0f, 0.2f, 0.0f);
    const PlanGeom::Fan fan = PlanGeom::Radials(aoi);
    for (const PlanGeom::Ring& r : fan.rings)
        a.Strip(r.points, 0.0f, 0.33f, 0.33f);
    for (const PlanGeom::Bearing& b : fan.bearings)
        a.Segment(CV3(), b.end, 0.0f, 0.33f, 0.33f);
    RulerLines(a, kPlanRuler[0], kPlanRuler[1], ViewParts::Rim::Circle);
    RulerCircle(a, kPlanRuler[0], (kPlanRuler[1] - kPlanRuler[0]).Length());
    const SectGeom::Range r = SectionRange(s);
    const auto [left, right] = SectGeom::Anchors(TheSection(r), r.zTop);
    a.Segment(left, right, 1.0f, 1.0f, 1.0f);
    return a;
}

// The section view: its grid between its anchors, its ruler with legs, and the route.
VertexArray SectionLines(Scene& s)
{
    const SectGeom::Range r = SectionRange(s);
    const auto [left, right] = SectGeom::Anchors(TheSection(r), r.zTop);
    VertexArray a = RouteLines();
    AddGrid(a, SectGeom::GridOf(r, kSectQStep, kSectZStep, kSectGrid, left, right));
    RulerLines(a, kSectRuler[0], kSectRuler[1], ViewParts::Rim::Legs);
    return a;
}

// The perspective view: the section's face outline with its grid, the ruler with legs, and the route.
VertexArray PerspectiveLines(Scene& s)
{
    const SectGeom::Range r = SectionRange(s);
    const auto [left, right] = SectGeom::Anchors(TheSection(r), r.zTop);
    VertexArray a = RouteLines();
    const CV3 lt(left.x, left.y, r.zTop), rt(right.x, right.y, r.zTop), rb(right.x, right.y, r.zBottom),
        lb(left.x, left.y, r.zBottom);
    a.Strip({lt, rt, rb, lb, lt}, 0.0f, 0.0f, 1.0f);
    AddGrid(a, SectGeom::GridOf(r, kSectQStep, kSectZStep, kSectGrid, left, right));
    RulerLines(a, kPerspRuler[0], kPerspRuler[1], ViewParts::Rim::Legs);
    return a;
}

// ---- benchmarks ----

void BM_PlanView(benchmark::State& state)
{
    if (Scene* s = TheScene(state))
        RunViews(state, s->plan);
}

void BM_SectionView(benchmark::State& state)
{
    if (Scene* s = TheScene(state))
        RunViews(state, s->sect);
}

void BM_PerspectiveView(benchmark::State& state)
{
    if (Scene* s = TheScene(state))
        RunViews(state, s->persp);
}

void BM_BarePlan(benchmark::State& state)
{
    if (Scene* s = TheScene(state))
        RunBare(state, s->plan, s->seabed, PlanLines(*s));
}

void BM_BareSection(benchmark::State& state)
{
    if (Scene* s = TheScene(state))
        RunBare(state, s->sect, s->seabed, SectionLines(*s));
}

void BM_BarePerspective(benchmark::State& state)
{
    if (Scene* s = TheScene(state))
        RunBare(state, s->persp, s->seabed, PerspectiveLines(*s));
}

// What each of the plan view's overlays costs: the view with its grid (lines and labels), its range rings
// and bearing lines (with their labels) and its ruler each on or off.
void BM_PlanViewOverlays(benchmark::State& state)
{
    Scene* s = TheScene(state);
    if (!s)
        return;
    auto on = [&](int i) { return std::string(state.range(i) ? "1" : "0"); };
    Load(s->plan, {{"Grid", on(0)}, {"DwRads", on(1)}, {"PstRuler", on(2)}});
    RunViews(state, s->plan);
    Load(s->plan, {{"Grid", "1"}, {"DwRads", "1"}, {"PstRuler", "1"}});
}

// ---- a normal program beside the main loop ----

// The CPUs this thread may run on; the last of them is the one the loop and its neighbour share.
int SharedCpu()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0)
        return -1;
    for (int c = CPU_SETSIZE - 1; c >= 0; --c)
        if (CPU_ISSET(c, &set))
            return c;
    return -1;
}

void PinTo(int cpu)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    sched_setaffinity(0, sizeof(set), &set);
}

// A program of its own, at normal priority on the given CPU, that wants all of it for the given seconds;
// it writes the CPU seconds it got to fd.
pid_t StartNeighbour(int cpu, double seconds, int fd)
{
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    PinTo(cpu);
    const double end = Sys::MonotonicSeconds() + seconds;
    volatile unsigned long spin = 0;
    while (Sys::MonotonicSeconds() < end)
        for (int i = 0; i < 100000; ++i)
            spin = spin + 1;
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    const double cpuSeconds = double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
    (void)!write(fd, &cpuSeconds, sizeof(cpuSeconds));
    _exit(0);
}

// The perspective view drawn at every trigger of the main loop, the heaviest drawing a pass makes: once,
// or several times for a scene as heavy as several of it (the fans of four heads on a slower processor).
class PerspectiveOnTrigger : public COruWnd {
public:
    PerspectiveOnTrigger(CDsp& view, int times) : m_view(view), m_times(times) { s_trigRx.AddTail(this); }
    ~PerspectiveOnTrigger() override { Unlink(); }
    void OnTrigger(double, double) override
    {
        const double start = Sys::MonotonicSeconds();
        for (int i = 0; i < m_times; ++i)
            ViewFrame(m_view);
        m_frameSeconds += Sys::MonotonicSeconds() - start;
        ++m_frames;
    }
    CDsp& m_view;
    int m_times;
    double m_frameSeconds = 0.0;
    int m_frames = 0;
};

// The neighbour's share of the last run, by views drawn a pass, for the goals after the table.
std::map<int, double> g_neighbourShare;

// The share of one CPU that a normal-priority program keeps while the main loop, on the same CPU, draws the
// perspective view of the scene at every trigger (once, or three times: a pass past its cycle). The loop waits at real-time priority where the process
// may have it: the share shows whether it gives the CPU back while it draws. Run with LP_NUM_THREADS=0, so
// the rasteriser draws on the loop's own thread and CPU. LUMARO_BENCH_SHARE_S seconds (10 by default).
void BM_CoreShareBesideTheLoop(benchmark::State& state)
{
    Scene* s = TheScene(state);
    if (!s)
        return;
    const char* env = std::getenv("LUMARO_BENCH_SHARE_S");
    const double seconds = env ? std::max(2.0, std::atof(env)) : 10.0;
    const int cpu = SharedCpu();
    if (cpu < 0) {
        state.SkipWithError("no CPU to pin to");
        return;
    }
    cpu_set_t own;
    sched_getaffinity(0, sizeof(own), &own);
    const uint32_t keepOptions = Oru::options;
    Oru::options = 0;
    for (auto _ : state) {
        int fds[2];
        if (pipe(fds) != 0) {
            state.SkipWithError("no pipe");
            break;
        }
        PinTo(cpu);
        PerspectiveOnTrigger draw(s->persp, int(state.range(0)));
        bool realTime = false;
        const pid_t neighbour = StartNeighbour(cpu, seconds, fds[1]);
        {
            const std::unique_ptr<CLoopIo> io = CLoopIo::Real(&Sys::MonotonicSeconds);
            COruLoop loop(*io);
            const double end = Sys::MonotonicSeconds() + seconds;
            int code = 0;
            while (Sys::MonotonicSeconds() < end && !loop.Pass(code))
                realTime = realTime || loop.RealTime();
        }
        double neighbourCpu = 0.0;
        (void)!read(fds[0], &neighbourCpu, sizeof(neighbourCpu));
        waitpid(neighbour, nullptr, 0);
        close(fds[0]);
        close(fds[1]);
        sched_setaffinity(0, sizeof(own), &own);
        state.counters["neighbour_share"] = neighbourCpu / seconds;
        g_neighbourShare[int(state.range(0))] = neighbourCpu / seconds;
        state.counters["draw_ms"] = draw.m_frames ? 1000.0 * draw.m_frameSeconds / draw.m_frames : 0.0;
        state.counters["passes_drawn"] = draw.m_frames;
        state.counters["loop_took_real_time"] = realTime ? 1 : 0;
    }
    Oru::options = keepOptions;
}

BENCHMARK(BM_PlanView)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BarePlan)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SectionView)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareSection)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PerspectiveView)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BarePerspective)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlanViewOverlays)
    ->ArgNames({"grid", "rings", "ruler"})
    ->Args({0, 1, 1})
    ->Args({1, 0, 1})
    ->Args({1, 1, 0})
    ->Args({0, 0, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_CoreShareBesideTheLoop)
    ->ArgName("views_a_pass")
    ->Arg(1)
    ->Arg(3)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    setenv("QT_QPA_PLATFORM", HaveDisplay() ? "xcb" : "offscreen", 0);
    if (HaveDisplay())
        for (const char* driver :
             {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "/usr/lib/x86_64-linux-gnu/dri/kms_swrast_dri.so"})
            dlopen(driver, RTLD_NOW | RTLD_NODELETE);
    Gui::App app(argc, argv);
    Oru::Init();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Each view's frame rate against its bare frame's. The perspective view's goal was raised once it
    // held 0.96 to 1.08 of its bare frame: its frame is mostly the bare draw's own work. The plan and
    // section views' was raised from 0.50 once they held 0.75 to 0.99 on two processors: the labels and
    // markers that the bare frame leaves out cost them at most a third of its time.
    std::printf("\nFrame rate of each view / its bare frame:\n");
    for (auto [kind, goal] : {std::pair{"Plan", 0.70}, std::pair{"Section", 0.70}, std::pair{"Perspective", 0.80}}) {
        const std::string view = std::string("BM_") + kind + "View/real_time";
        const std::string bare = std::string("BM_Bare") + kind + "/real_time";
        auto v = reporter.times.find(view), b = reporter.times.find(bare);
        if (v != reporter.times.end() && b != reporter.times.end())
            std::printf("  %-12s %6.2f (goal >= %.2f)\n", kind, b->second / v->second, goal);
    }
    // A pass within its cycle leaves the program the rest of each cycle; one past it shares the CPU at
    // normal priority, leaving the program about the fair half less what the kernel's own work takes.
    std::printf("\nShare of the loop's CPU kept by a normal-priority program:\n");
    for (auto [views, goal] : {std::pair{1, 0.50}, std::pair{3, 0.35}}) {
        const auto share = g_neighbourShare.find(views);
        if (share != g_neighbourShare.end())
            std::printf("  %d view(s) a pass, %-22s %6.2f (goal >= %.2f)%s\n", views,
                        views == 1 ? "within the cycle" : "past the cycle", share->second, goal,
                        share->second < goal ? "  UNDER THE GOAL" : "");
    }
    std::fflush(stdout);
    g_scene.reset();
    benchmark::Shutdown();
    return 0;
}
