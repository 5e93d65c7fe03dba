// Transverse Mercator against outside programs: PROJ's cs2cs (the same classical series) and GeographicLib's exact projection.
#include "data/GeoConv.h"

#include "core/math/ML.h"
#include "platform/sys/Locale.h"
#include "platform/sys/TextFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Compares the projection in GeoConv with two command-line programs, and skips a test when its
// program is not installed. Grid supplies the points, which go out as text through RunProgram;
// Numbers turns each line of the answer back into doubles, matched to the points by position. Both
// directions are checked, with differences expressed in metres on the ground or on the grid. The
// environment declared here is passed on to the child process.
extern char** environ;

namespace {

constexpr double d2r = ML::d2r;

// WGS84 with e squared and b consistent with each other, as the outside programs derive them.
CSphd Wgs84()
{
    CSphd s;
    s.Semi_Major = 6378137.0;
    const double f = 1 / 298.257223563;
    s.Semi_Minor = s.Semi_Major * (1 - f);
    // The field holds e squared, which is 2f - f*f: 0.0067056210 - 0.0000112413 gives
    // 0.0066943800. Flattening below holds the inverse, 1/f.
    s.Eccentricity = f * (2 - f);
    s.Flattening = 298.257223563;
    return s;
}

// Looks through PATH itself because posix_spawn, unlike posix_spawnp, takes a path and does not
// search. An empty result means not found.
std::string FindProgram(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string d;
    while (std::getline(dirs, d, ':')) {
        // An empty entry in PATH stands for the current directory.
        const std::string p = (d.empty() ? "." : d) + "/" + name;
        if (access(p.c_str(), X_OK) == 0)
            return p;
    }
    return std::string();
}

// Runs the program directly (no shell) with input on its standard input; its standard output as lines.
bool RunProgram(const std::string& prog, const std::vector<std::string>& args, const std::string& input,
                std::vector<std::string>& out)
{
    char tmpl[] = "/tmp/geooracleXXXXXX";
    if (!mkdtemp(tmpl))
        return false;
    // With files at both ends, the parent need not feed and drain pipes at the same time, so
    // neither side can block on a full pipe.
    const std::string dir = tmpl, in = dir + "/in", res = dir + "/out";
    Sys::WriteFileAtomic(in, input);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, res.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The pointers refer to the strings in prog and args without copying them, so both must stay
    // unchanged until the spawn is done.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(prog.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    // The argument array has to end with a null pointer.
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, prog.c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    int status = 0;
    // The order matters: without a child, pid is still 0, and waitpid would then wait for any
    // child in the process group. A child ended by a signal counts as a failure too.
    const bool ok = rc == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    std::string bytes;
    // Output is collected even after a failure, so callers must go by the return value.
    Sys::ReadFileBytes(res, bytes);
    out = Sys::SplitLines(bytes);
    unlink(in.c_str());
    unlink(res.c_str());
    // rmdir removes only an empty directory, so both files have to go first.
    rmdir(dir.c_str());
    return ok;
}

struct Pt {
    double lat, lon;
};

// Latitudes -80 to 80, up to 3.5 degrees either side of the central meridian (3 W).
std::vector<Pt> Grid()
{
    // 17 latitudes times 15 longitudes make 255 points. Steps of 10 and 0.5 are exact in binary,
    // so the loops do reach both end values.
    std::vector<Pt> pts;
    for (double lat = -80; lat <= 80; lat += 10)
        for (double dl = -3.5; dl <= 3.5; dl += 0.5)
            pts.push_back({lat, -3 + dl});
    return pts;
}

std::vector<double> Numbers(const std::string& line)
{
    std::vector<double> v;
    const char* p = line.c_str();
    for (;;) {
        char* end = nullptr;
        const double x = Sys::StrToD(p, &end);
        // No progress means no further number, at the end of the line or at the first text that is
        // not one. Extra values, such as a height, are kept, so callers ask for at least two.
        if (end == p)
            break;
        v.push_back(x);
        p = end;
    }
    return v;
}

// Has to describe the same projection as a default CProj. It is the target of the forward run and
// the source of the inverse one.
const char* const kTmerc[] = {"+proj=tmerc", "+lat_0=0", "+lon_0=-3",    "+k=0.9996",
                              "+x_0=500000", "+y_0=0",   "+ellps=WGS84", "+approx"};

// Forward over the whole grid; inverse within the zone proper (3 degrees), beyond which the two
// inverse series part by up to 2 mm (ours has fewer terms in the latitude).
TEST(GeoOracle, AgreesWithProjClassicalSeriesWithinAMillimetre)
{
    const std::string cs2cs = FindProgram("cs2cs");
    if (cs2cs.empty())
        GTEST_SKIP() << "cs2cs not found: install the Debian package proj-bin to compare with PROJ";
    const CSphd s = Wgs84();
    const CProj p;
    const std::vector<Pt> pts = Grid();

    std::string input;
    // Longitude goes first for cs2cs; the other program below wants latitude first.
    for (const Pt& q : pts)
        input += Sys::FormatC("%.10f %.10f\n", q.lon, q.lat);
    std::vector<std::string> args = {"-f", "%.6f", "+proj=longlat", "+ellps=WGS84", "+to"};
    args.insert(args.end(), std::begin(kTmerc), std::end(kTmerc));
    std::vector<std::string> lines;
    ASSERT_TRUE(RunProgram(cs2cs, args, input, lines));
    // Results are paired with points by index, so a missing or extra line would shift all that
    // follow.
    ASSERT_EQ(lines.size(), pts.size());

    double worstFwd = 0, worstInv = 0, worstInvZone = 0;
    std::string grid;
    for (size_t i = 0; i < pts.size(); ++i) {
        const std::vector<double> v = Numbers(lines[i]);
        ASSERT_GE(v.size(), 2u) << lines[i];
        CV3 enz;
        ASSERT_TRUE(GeoConv::llh2enz(s, p, CV3(pts[i].lon * d2r, pts[i].lat * d2r, 0), enz));
        const double d = std::hypot(enz.x - v[0], enz.y - v[1]);
        worstFwd = std::max(worstFwd, d);
        EXPECT_LT(d, 0.001) << pts[i].lat << " " << pts[i].lon;
        // The inverse starts from PROJ's grid values, not ours, so a forward difference cannot
        // leak into the inverse comparison.
        grid += Sys::FormatC("%.6f %.6f\n", v[0], v[1]);
    }

    // And back: PROJ's inverse from the same grid points against ours.
    std::vector<std::string> inv(std::begin(kTmerc), std::end(kTmerc));
    // The options go before the source definition, and the longitude and latitude system after
    // +to, which turns the direction round.
    inv.insert(inv.begin(), {"-f", "%.12f"});
    inv.insert(inv.end(), {"+to", "+proj=longlat", "+ellps=WGS84"});
    ASSERT_TRUE(RunProgram(cs2cs, inv, grid, lines));
    ASSERT_EQ(lines.size(), pts.size());
    const std::vector<std::string> gridLines = Sys::SplitLines(grid);
    for (size_t i = 0; i < pts.size(); ++i) {
        const std::vector<double> v = Numbers(lines[i]);
        ASSERT_GE(v.size(), 2u) << lines[i];
        // Read back from the text that was sent, so both inverses start from the same rounded
        // numbers.
        const std::vector<double> e = Numbers(gridLines[i]);
        CV3 llh;
        ASSERT_TRUE(GeoConv::enz2llh(s, p, CV3(e[0], e[1], 0), llh));
        // The difference is taken in degrees, then turned to radians and multiplied by the earth's
        // mean radius to give metres.
        const double dn = (llh.y / d2r - v[1]) * d2r * 6371000;
        const double de = (llh.x / d2r - v[0]) * d2r * 6371000 * std::cos(llh.y);
        const double d = std::hypot(dn, de);
        worstInv = std::max(worstInv, d);
        // Adding 3 gives the distance from the central meridian at -3. The points at 3.5 degrees
        // count towards the printed maximum but are not held to the limit.
        if (std::fabs(pts[i].lon + 3) <= 3.0) {
            worstInvZone = std::max(worstInvZone, d);
            EXPECT_LT(d, 0.001) << pts[i].lat << " " << pts[i].lon;
        }
    }
    std::printf("largest difference to PROJ tmerc +approx: forward %.3f mm; inverse %.3f mm (%.3f mm within 3 "
                "degrees)\n",
                worstFwd * 1000, worstInv * 1000, worstInvZone * 1000);
}

TEST(GeoOracle, DifferenceToGeographicLibExactProjectionIsReported)
{
    const std::string prog = FindProgram("TransverseMercatorProj");
    if (prog.empty())
        GTEST_SKIP() << "TransverseMercatorProj not found: install the Debian package geographiclib-tools";
    const CSphd s = Wgs84();
    const CProj p;
    const std::vector<Pt> pts = Grid();
    std::string input;
    for (const Pt& q : pts)
        input += Sys::FormatC("%.10f %.10f\n", q.lat, q.lon);
    std::vector<std::string> lines;
    // The exact projection (the program's default) of WGS84, central meridian 3 W, scale 0.9996.
    ASSERT_TRUE(RunProgram(prog, {"-l", "-3", "-k", "0.9996", "-p", "6"}, input, lines));
    ASSERT_EQ(lines.size(), pts.size());
    double worst = 0, worstAt3 = 0;
    Pt where{};
    for (size_t i = 0; i < pts.size(); ++i) {
        const std::vector<double> v = Numbers(lines[i]);
        ASSERT_GE(v.size(), 2u) << lines[i];
        CV3 enz;
        GeoConv::llh2enz(s, p, CV3(pts[i].lon * d2r, pts[i].lat * d2r, 0), enz);
        // The program measures eastings from the central meridian, so the false easting of 500000
        // is added; the false northing is 0.
        const double d = std::hypot(enz.x - (v[0] + 500000), enz.y - v[1]);
        if (d > worst) {
            worst = d;
            where = pts[i];
        }
        if (std::fabs(pts[i].lon + 3) <= 3.0)
            worstAt3 = std::max(worstAt3, d);
    }
    // And back: the exact inverse of our grid points against our inverse of them.
    std::string grid;
    std::vector<CV3> ours(pts.size());
    for (size_t i = 0; i < pts.size(); ++i) {
        // Kept at full precision for our own inverse, while the program gets six decimals, a
        // rounding of at most half a micrometre.
        GeoConv::llh2enz(s, p, CV3(pts[i].lon * d2r, pts[i].lat * d2r, 0), ours[i]);
        grid += Sys::FormatC("%.6f %.6f\n", ours[i].x - 500000, ours[i].y);
    }
    ASSERT_TRUE(RunProgram(prog, {"-r", "-l", "-3", "-k", "0.9996", "-p", "9"}, grid, lines));
    ASSERT_EQ(lines.size(), pts.size());
    double worstInv = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
        const std::vector<double> v = Numbers(lines[i]);
        ASSERT_GE(v.size(), 2u) << lines[i];
        CV3 llh;
        GeoConv::enz2llh(s, p, ours[i], llh);
        // The reverse output has latitude first, the opposite of the cs2cs result above.
        const double dn = (llh.y / d2r - v[0]) * d2r * 6371000;
        const double de = (llh.x / d2r - v[1]) * d2r * 6371000 * std::cos(llh.y);
        worstInv = std::max(worstInv, std::hypot(dn, de));
    }
    std::printf("largest difference to GeographicLib exact: forward %.3f mm at %.1f, %.1f (%.3f mm within 3 "
                "degrees); inverse %.3f mm\n",
                worst * 1000, where.lat, where.lon, worstAt3 * 1000, worstInv * 1000);
    // Puts the figure into the test's XML report, where it can be followed without reading the
    // console output.
    RecordProperty("exact_worst_mm", std::to_string(worst * 1000));
    // The classical series is good to a few millimetres over a zone and a half.
    EXPECT_LT(worstInv, 0.05);
    EXPECT_LT(worst, 0.05);
}

} // namespace
