// Benchmarks of geographic to grid and back: GeoConv's transverse Mercator beside PROJ's proj_trans on the same points.
#include "core/math/ML.h"
#include "data/GeoConv.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#ifdef LUMARO_HAVE_PROJ
#include <proj.h>
#endif

namespace {

// WGS84 with b and e squared derived from a and 1/f, as PROJ derives them.
CSphd Wgs84()
{
    CSphd s;
    const double f = 1 / 298.257223563;
    s.Semi_Major = kWgs84SemiMajor;
    s.Semi_Minor = s.Semi_Major * (1 - f);
    s.Eccentricity = f * (2 - f);
    s.Flattening = 298.257223563;
    return s;
}

// 4096 points over UTM zone 30 (3 W), latitudes -80 to 80, radians.
const std::vector<CV3>& Points()
{
    static const std::vector<CV3> pts = [] {
        std::vector<CV3> v;
        for (int i = 0; i < 64; ++i)
            for (int j = 0; j < 64; ++j)
                v.emplace_back((-3 - 3.5 + 7.0 * j / 63) * ML::d2r, (-80 + 160.0 * i / 63) * ML::d2r, 0.0);
        return v;
    }();
    return pts;
}

const std::vector<CV3>& Grid()
{
    static const std::vector<CV3> grid = [] {
        const CSphd s = Wgs84();
        const CProj p;
        std::vector<CV3> g(Points().size());
        for (size_t i = 0; i < g.size(); ++i)
            GeoConv::llh2enz(s, p, Points()[i], g[i]);
        return g;
    }();
    return grid;
}

// Every point of the set through one conversion per iteration; a template argument, so the
// call is as direct as in the round trip below.
using Conversion = int (*)(const CSphd&, const CProj&, CV3, CV3&);
template <Conversion Convert> void ConvertEach(benchmark::State& state, const std::vector<CV3>& in)
{
    const CSphd s = Wgs84();
    const CProj p;
    CV3 out;
    for (auto _ : state) {
        for (const CV3& g : in) {
            Convert(s, p, g, out);
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}

void BM_GeoConv_Forward(benchmark::State& state)
{
    ConvertEach<&GeoConv::llh2enz>(state, Points());
}
BENCHMARK(BM_GeoConv_Forward);

void BM_GeoConv_Inverse(benchmark::State& state)
{
    ConvertEach<&GeoConv::enz2llh>(state, Grid());
}
BENCHMARK(BM_GeoConv_Inverse);

void BM_GeoConv_RoundTrip(benchmark::State& state)
{
    const CSphd s = Wgs84();
    const CProj p;
    const std::vector<CV3>& pts = Points();
    CV3 grid, back;
    for (auto _ : state) {
        for (const CV3& g : pts) {
            GeoConv::llh2enz(s, p, g, grid);
            GeoConv::enz2llh(s, p, grid, back);
            benchmark::DoNotOptimize(back);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(pts.size()));
}
BENCHMARK(BM_GeoConv_RoundTrip);

#ifdef LUMARO_HAVE_PROJ

// A prepared transformation: the classical series (+approx, the same accuracy class as ours) or
// PROJ's default extended transverse Mercator.
struct Proj {
    explicit Proj(bool approx)
    {
        ctx = proj_context_create();
        pj =
            proj_create(ctx, approx ? "+proj=tmerc +lat_0=0 +lon_0=-3 +k=0.9996 +x_0=500000 +y_0=0 +ellps=WGS84 +approx"
                                    : "+proj=tmerc +lat_0=0 +lon_0=-3 +k=0.9996 +x_0=500000 +y_0=0 +ellps=WGS84");
    }
    ~Proj()
    {
        proj_destroy(pj);
        proj_context_destroy(ctx);
    }
    PJ_CONTEXT* ctx;
    PJ* pj;
};

// The largest distance between our grid points and PROJ's, in metres, as a counter.
double WorstDifference(PJ* pj)
{
    double worst = 0;
    for (size_t i = 0; i < Points().size(); ++i) {
        const PJ_COORD c = proj_trans(pj, PJ_FWD, proj_coord(Points()[i].x, Points()[i].y, 0, 0));
        worst = std::max(worst, std::hypot(c.enu.e - Grid()[i].x, c.enu.n - Grid()[i].y));
    }
    return worst;
}

// The largest distance on the ground between our geographic points from the grid and PROJ's, in
// metres (a sphere of 6371 km is close enough for a difference this small).
double WorstInverseDifference(PJ* pj)
{
    const CSphd s = Wgs84();
    const CProj p;
    double worst = 0;
    for (const CV3& g : Grid()) {
        const PJ_COORD c = proj_trans(pj, PJ_INV, proj_coord(g.x, g.y, 0, 0));
        CV3 llh;
        GeoConv::enz2llh(s, p, g, llh);
        const double dn = (c.lp.phi - llh.y) * 6371000, de = (c.lp.lam - llh.x) * 6371000 * std::cos(llh.y);
        worst = std::max(worst, std::hypot(dn, de));
    }
    return worst;
}

// Every point of the set through PROJ one way per iteration, with the worst difference from ours.
void ProjEach(benchmark::State& state, bool approx, PJ_DIRECTION direction)
{
    Proj p(approx);
    if (!p.pj) {
        state.SkipWithError("PROJ could not create the projection");
        return;
    }
    const std::vector<CV3>& in = direction == PJ_FWD ? Points() : Grid();
    for (auto _ : state) {
        for (const CV3& g : in) {
            PJ_COORD c = proj_trans(p.pj, direction, proj_coord(g.x, g.y, 0, 0));
            benchmark::DoNotOptimize(c);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(in.size()));
    state.counters["worst_diff_mm"] =
        (direction == PJ_FWD ? WorstDifference(p.pj) : WorstInverseDifference(p.pj)) * 1000;
}

void ProjRoundTrip(benchmark::State& state, bool approx)
{
    Proj p(approx);
    if (!p.pj) {
        state.SkipWithError("PROJ could not create the projection");
        return;
    }
    const std::vector<CV3>& pts = Points();
    for (auto _ : state) {
        for (const CV3& g : pts) {
            const PJ_COORD c = proj_trans(p.pj, PJ_FWD, proj_coord(g.x, g.y, 0, 0));
            PJ_COORD b = proj_trans(p.pj, PJ_INV, c);
            benchmark::DoNotOptimize(b);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(pts.size()));
}

// What an application usually prepares: WGS84 latitude and longitude in degrees to UTM zone 30 N.
void BM_Proj_Forward_CrsToCrs(benchmark::State& state)
{
    PJ_CONTEXT* ctx = proj_context_create();
    PJ* pj = proj_create_crs_to_crs(ctx, "EPSG:4326", "EPSG:32630", nullptr);
    if (!pj) {
        proj_context_destroy(ctx);
        state.SkipWithError("PROJ has no EPSG:4326 to EPSG:32630 (proj.db missing?)");
        return;
    }
    const std::vector<CV3>& pts = Points();
    for (auto _ : state) {
        for (const CV3& g : pts) {
            PJ_COORD c = proj_trans(pj, PJ_FWD, proj_coord(g.y / ML::d2r, g.x / ML::d2r, 0, 0));
            benchmark::DoNotOptimize(c);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(pts.size()));
    double worst = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
        const PJ_COORD c = proj_trans(pj, PJ_FWD, proj_coord(pts[i].y / ML::d2r, pts[i].x / ML::d2r, 0, 0));
        worst = std::max(worst, std::hypot(c.xy.x - Grid()[i].x, c.xy.y - Grid()[i].y));
    }
    state.counters["worst_diff_mm"] = worst * 1000;
    proj_destroy(pj);
    proj_context_destroy(ctx);
}
BENCHMARK(BM_Proj_Forward_CrsToCrs);

void BM_Proj_RoundTrip_Approx(benchmark::State& state)
{
    ProjRoundTrip(state, true);
}
void BM_Proj_RoundTrip_Exact(benchmark::State& state)
{
    ProjRoundTrip(state, false);
}
BENCHMARK(BM_Proj_RoundTrip_Approx);
BENCHMARK(BM_Proj_RoundTrip_Exact);

void BM_Proj_Forward_Approx(benchmark::State& state)
{
    ProjEach(state, true, PJ_FWD);
}
void BM_Proj_Inverse_Approx(benchmark::State& state)
{
    ProjEach(state, true, PJ_INV);
}
void BM_Proj_Forward_Exact(benchmark::State& state)
{
    ProjEach(state, false, PJ_FWD);
}
void BM_Proj_Inverse_Exact(benchmark::State& state)
{
    ProjEach(state, false, PJ_INV);
}
BENCHMARK(BM_Proj_Forward_Approx);
BENCHMARK(BM_Proj_Inverse_Approx);
BENCHMARK(BM_Proj_Forward_Exact);
BENCHMARK(BM_Proj_Inverse_Exact);

#endif

} // namespace

BENCHMARK_MAIN();
