// CTgtImg drawing on the GL thread: the image texture on its geometry or as a fan, the zoom fan, grid, boundaries, targets, points and blocks.
#include "data/TgtImg.h"
#include "data/TgtImgTex.h"

#include "core/base/Oru.h"
#include "core/base/OruReport.h"
#include "core/display/ColTbl.h"
#include "core/display/Dsp.h"
#include "core/display/GlProgram.h"
#include "core/math/ML.h"
#include "core/math/RangeMarkers.h"
#include "core/math/Sector.h"
#include "data/DataReportCodes.h"

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Names queued by destroyed images go first, in the context that made them (all contexts share them).
void ReleaseQueuedTextures()
{
    std::vector<uint32_t> ids;
    CTgtImg::TakeTexReleases(ids);
    if (!ids.empty())
        glDeleteTextures(GLsizei(ids.size()), ids.data());
}

// Binds the texture, making its name first, and uploads w x h RGBA texels when asked. Only the first
// usedRows rows are ever sampled (the row after the last drawn one takes part in its filtering), so a
// texture that already has the size gets just those rows: an image uses a fraction of its rows, and
// storage made anew for each image would be wasted work.
void BindTexture(uint32_t& id, bool upload, unsigned w, unsigned h, unsigned usedRows, const void* texels)
{
    if (!id)
        glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    if (!upload)
        return;
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    GLint haveW = 0, haveH = 0, haveFormat = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &haveW);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &haveH);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &haveFormat);
    const unsigned rows = std::min(h, usedRows + 1);
    if (unsigned(haveW) == w && unsigned(haveH) == h && haveFormat == GL_RGBA8)
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GLsizei(w), GLsizei(rows), GL_RGBA, GL_UNSIGNED_BYTE, texels);
    else
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(w), GLsizei(h), 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    glPopClientAttrib();
}

// Texturing and blending for one textured strip; the caller's state comes back at EndTextured.
void BeginTextured(double transparency)
{
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT | GL_TEXTURE_BIT);
    glColor4d(1.0, 1.0, 1.0, 1.0 - transparency);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}

void EndTextured()
{
    glPopAttrib();
}

// Where a fan's pixels are and what they sample: its beams, the bearing offset, the near and far radius
// and the texture row fraction at the far radius.
struct FanPlace {
    FanShader::Beams beams;
    double offset = 0.0;
    double rN = 0.0, rF = 0.0;
    double t = 0.0;
    // The black sector drawn in the same pass, when there is one.
    const CFanFill* fill = nullptr;
};

// Beams first ... first + count - 1 of the table over a texture cols wide, the first beam in the first
// column or, mirrored, in the last.
FanPlace Place(const double* brg, uint32_t first, uint32_t count, uint32_t cols, int mirror, double offset, double rN,
               double rF, double t)
{
    FanPlace f;
    f.beams = {brg, first, count, mirror ? double(cols) - 1 : 0.0, mirror ? -1.0 : 1.0, cols};
    f.offset = offset;
    f.rN = rN;
    f.rF = rF;
    f.t = t;
    return f;
}

// The fan beam by beam: a strip of two vertices per beam. Where the strip meets at the apex the texture
// is interpolated across slivers that are triangles, not sectors, so a beam's data leans towards its
// neighbour away from the far edge; this stays only for a GL that cannot run the polar shader and for
// bearing tables without an order.
void DrawStrip(const FanPlace& f)
{
    const FanShader::Beams& b = f.beams;
    glBegin(GL_TRIANGLE_STRIP);
    for (uint32_t k = 0; k < b.count; ++k) {
        const double theta = b.brg[b.first + k] + f.offset;
        const double s = (b.col0 + k * b.step + 0.5) / b.cols;
        glTexCoord2d(s, f.t);
        glVertex3d(f.rF * std::cos(theta), f.rF * std::sin(theta), 0.0);
        glTexCoord2d(s, 0.0);
        glVertex3d(f.rN * std::cos(theta), f.rN * std::sin(theta), 0.0);
    }
    glEnd();
}

const char* const kFanVertex = R"(#version 120
varying vec2 v_pos;
void main()
{
    v_pos = gl_Vertex.xy;
    gl_FrontColor = gl_Color;
    gl_Position = ftransform();
}
)";

// Range and bearing of each pixel from its fan-local position. The bearing is measured from the fan's
// middle so that a fan across the -x axis does not split where atan jumps; the column table turns it
// into the image column (evenly spaced beams need no table: the column is a straight line of the
// bearing), the range gives the row. Its version line and variant come in front.
const char* const kFanFragment = R"(
uniform sampler2D u_image;
uniform sampler1D u_columns;
uniform vec2 u_dir;     // unit vector along the fan's middle bearing
uniform vec2 u_bearing; // lowest bearing less the middle one, 1 / (bearing span)
uniform vec3 u_range;   // near radius, 1 / (far radius - near radius), row fraction at the far radius
uniform vec2 u_table;   // scale and bias onto the column table's texel centres, or onto the columns
varying vec2 v_pos;
void main()
{
    vec2 local = vec2(dot(v_pos, u_dir), u_dir.x * v_pos.y - u_dir.y * v_pos.x);
    float u = (atan(local.y, local.x) - u_bearing.x) * u_bearing.y;
    float v = (length(v_pos) - u_range.x) * u_range.y;
    if (u < 0.0 || u > 1.0 || v < 0.0 || v > 1.0) {
#ifdef OVER_FILL
        gl_FragColor = vec4(0.0, 0.0, 0.0, 1.0);
        return;
#else
        discard;
#endif
    }
#ifdef EVEN_BEARINGS
    float s = u * u_table.x + u_table.y;
#else
    float s = texture1D(u_columns, u * u_table.x + u_table.y).r;
#endif
    vec4 c = gl_Color * texture2D(u_image, vec2(s, v * u_range.z));
#ifdef OVER_FILL
    // What blending it over the opaque black fill would leave, without reading the fill back.
    gl_FragColor = vec4(c.rgb * c.a, c.a * c.a + 1.0 - c.a);
#else
    gl_FragColor = c;
#endif
}
)";

// Bearings per column table: enough that the table's straight pieces between its samples stay a small
// fraction of a beam from the beam-to-beam interpolation of the widest images.
constexpr unsigned kColumnTableSize = 4096;
// Arc points of the triangles that cover a fan, and how far beyond its arc they reach.
constexpr int kCoverArcPoints = 33;
constexpr double kCoverMargin = 1.01;
// Beams no further than this share of a beam from a straight line through the first and the last are
// drawn as evenly spaced.
constexpr double kEvenTolerance = 1e-3;
// Radians, and share of the range, by which a fan may pass its fill and still be drawn in one pass with it.
constexpr double kFillSlack = 1e-6;
// Column tables kept at once: one per head's bearing table and mirror in use.
constexpr size_t kColumnTables = 4;

// The program the fans are drawn with, built on first use in the share group; once it fails, every fan
// is drawn beam by beam and the console is told once.
struct FanProgram {
    // The program for any monotonic bearing table, and the one for evenly spaced beams; each also as
    // the fan with its black fill in one pass.
    enum Variant { kTable = 0, kEven = 1, kOverFill = 2, kVariants = 4 };
    struct Built {
        CGlProgram program;
        int image = -1, columns = -1, dir = -1, bearing = -1, range = -1, table = -1;
    };
    Built built[kVariants];
    const char* fragment = kFanFragment;
    bool failed = false;

    Built* Ready(int v)
    {
        if (failed)
            return nullptr;
        Built& b = built[v];
        if (b.program.Usable())
            return &b;
        const std::string source = std::string("#version 120\n") + (v & kEven ? "#define EVEN_BEARINGS 1\n" : "") +
                                   (v & kOverFill ? "#define OVER_FILL 1\n" : "") + fragment;
        std::string log;
        if (!b.program.Build(kFanVertex, source.c_str(), log)) {
            failed = true;
            Oru::Console(0, "Sonar fans are drawn beam by beam: the polar shader could not be built. %s", log.c_str());
            return nullptr;
        }
        b.image = b.program.Uniform("u_image");
        b.columns = b.program.Uniform("u_columns");
        b.dir = b.program.Uniform("u_dir");
        b.bearing = b.program.Uniform("u_bearing");
        b.range = b.program.Uniform("u_range");
        b.table = b.program.Uniform("u_table");
        return &b;
    }
};

FanProgram& Program()
{
    static FanProgram p;
    return p;
}

// A column table on the GL with the beams it was made from.
struct ColumnTexture {
    std::vector<double> brg;
    double col0 = 0.0, step = 0.0;
    uint32_t cols = 0;
    uint32_t id = 0;
    uint64_t used = 0;

    bool Holds(const FanShader::Beams& b) const
    {
        return id && cols == b.cols && col0 == b.col0 && step == b.step && brg.size() == b.count &&
               std::equal(brg.begin(), brg.end(), b.brg + b.first);
    }
};

// The column table of these beams bound on the current texture unit, made when no kept one fits (the
// longest unused one makes way); false when it cannot be made.
bool BindColumnTable(const FanShader::Beams& b)
{
    static std::array<ColumnTexture, kColumnTables> kept;
    static uint64_t clock = 0;
    static std::vector<float> values;
    ++clock;
    ColumnTexture* slot = nullptr;
    for (ColumnTexture& c : kept)
        if (c.Holds(b) && glIsTexture(c.id))
            slot = &c;
    if (!slot) {
        if (!FanShader::ColumnTable(b, kColumnTableSize, values))
            return false;
        slot = &*std::min_element(kept.begin(), kept.end(),
                                  [](const ColumnTexture& x, const ColumnTexture& y) { return x.used < y.used; });
        if (!slot->id || !glIsTexture(slot->id))
            glGenTextures(1, &slot->id);
        glBindTexture(GL_TEXTURE_1D, slot->id);
        glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        while (glGetError() != GL_NO_ERROR) {}
        glTexImage1D(GL_TEXTURE_1D, 0, GL_R32F, GLsizei(values.size()), 0, GL_RED, GL_FLOAT, values.data());
        if (glGetError() != GL_NO_ERROR) {
            slot->brg.clear();
            slot->cols = 0;
            return false;
        }
        slot->brg.assign(b.brg + b.first, b.brg + b.first + b.count);
        slot->col0 = b.col0;
        slot->step = b.step;
        slot->cols = b.cols;
    } else {
        glBindTexture(GL_TEXTURE_1D, slot->id);
    }
    slot->used = clock;
    return true;
}

// The fan with a range and bearing look-up per pixel, over a few large triangles that cover it; false
// (nothing drawn) when this GL or these beams cannot have it.
bool DrawPolar(const FanPlace& f)
{
    if (!(f.rF > f.rN) || !std::isfinite(f.offset))
        return false;
    const FanShader::Beams& b = f.beams;
    const double first = b.brg[b.first], last = b.brg[b.first + b.count - 1];
    const double lo = std::min(first, last) + f.offset, span = std::fabs(last - first);
    const double mid = lo + span / 2;
    // One pass with the fill only where the fill holds the whole fan: a pixel of the fan beyond it would
    // have been blended over whatever lay there.
    // The range and bearings come from the ping by other sums than the fill's, so they may differ from it
    // in the last digits; a fan beyond its fill by so little covers no pixel centre of its own.
    const CFanFill* fill = f.fill;
    if (fill && !(fill->brgStart - kFillSlack <= lo && lo + span <= fill->brgEnd + kFillSlack &&
                  f.rF <= fill->rngMax * (1.0 + kFillSlack) && fill->arcPoints >= 2))
        return false;
    const bool even = FanShader::EvenlySpaced(b);
    FanProgram::Built* fp =
        Program().Ready((even ? FanProgram::kEven : FanProgram::kTable) | (fill ? FanProgram::kOverFill : 0));
    if (!fp)
        return false;
    double scale, bias;
    if (even) {
        // The columns of the lowest and the highest bearing, and a straight line between them.
        const double colFirst = b.col0, colLast = b.col0 + (b.count - 1) * b.step;
        const double sLo = ((last > first ? colFirst : colLast) + 0.5) / b.cols;
        const double sHi = ((last > first ? colLast : colFirst) + 0.5) / b.cols;
        scale = sHi - sLo;
        bias = sLo;
    } else {
        glActiveTexture(GL_TEXTURE1);
        const bool haveTable = BindColumnTable(b);
        glActiveTexture(GL_TEXTURE0);
        if (!haveTable)
            return false;
        const double n = kColumnTableSize;
        scale = (n - 1) / n;
        bias = 0.5 / n;
    }
    fp->program.Begin();
    CGlProgram::Set(fp->image, 0);
    CGlProgram::Set(fp->columns, 1);
    CGlProgram::Set(fp->dir, float(std::cos(mid)), float(std::sin(mid)));
    CGlProgram::Set(fp->bearing, float(-span / 2), float(1.0 / span));
    CGlProgram::Set(fp->range, float(f.rN), float(1.0 / (f.rF - f.rN)), float(f.t));
    CGlProgram::Set(fp->table, float(scale), float(bias));

    // Over the fill the shader writes every pixel of the fill's own outline, so nothing is blended.
    // Alone, pixels beyond the fan are discarded, so the cover only has to reach past its arc.
    static std::vector<double> xy;
    if (fill) {
        glDisable(GL_BLEND);
        Sector::Corners(fill->arcPoints, fill->brgStart, fill->brgEnd, fill->rngMax, xy);
    } else {
        Sector::Corners(kCoverArcPoints, lo, lo + span,
                        f.rF * kCoverMargin / std::cos(span / (kCoverArcPoints - 1) / 2), xy);
    }
    glBegin(GL_TRIANGLES);
    for (size_t i = 0; i + 1 < xy.size(); i += 2)
        glVertex2d(xy[i], xy[i + 1]);
    glEnd();
    fp->program.End();

    if (!even) {
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_1D, 0);
        glActiveTexture(GL_TEXTURE0);
    }
    return true;
}

void DrawFanPlace(const FanPlace& f)
{
    if (f.fill && f.beams.count && f.beams.cols && DrawPolar(f))
        return;
    if (f.fill)
        CTgtImg::FillFan(*f.fill);
    if (!f.beams.count || !f.beams.cols)
        return;
    FanPlace alone = f;
    alone.fill = nullptr;
    if (!DrawPolar(alone))
        DrawStrip(alone);
}

void SetColour(const CRgb& c)
{
    glColor4ub(c.r, c.g, c.b, c.a);
}

// The colour of a point of value level at depth z, as targets, points and their blocks share it.
CRgb LevelColour(const CColTbl& ct, int zMode, double z0, double z1, double z, unsigned level)
{
    const unsigned n = unsigned(ct.entries.size());
    if (!zMode)
        return TexBuild::Entry(ct, level * n / 256);
    CRgb c = TexBuild::Entry(ct, unsigned(TexBuild::DepthIndex(z, z0, z1, int(n))));
    const unsigned f = std::min(level + 50u, 255u);
    c.r = uint8_t(c.r * f / 255), c.g = uint8_t(c.g * f / 255), c.b = uint8_t(c.b * f / 255);
    return c;
}

} // namespace

namespace FanShader {

bool ColumnTable(const Beams& beams, unsigned n, std::vector<float>& out)
{
    out.clear();
    const double* b = beams.brg ? beams.brg + beams.first : nullptr;
    const uint32_t count = beams.count;
    if (!b || count < 2 || n < 2 || !beams.cols)
        return false;
    const bool rising = b[1] > b[0];
    for (uint32_t k = 0; k < count; ++k) {
        if (!std::isfinite(b[k]))
            return false;
        if (k && !(rising ? b[k] > b[k - 1] : b[k] < b[k - 1]))
            return false;
    }
    // The bearing of the p-th beam counted from the lowest bearing up.
    auto at = [&](uint32_t p) { return b[rising ? p : count - 1 - p]; };
    const double lo = at(0), span = at(count - 1) - lo;
    if (!(span < ML::pi2))
        return false;
    out.resize(n);
    uint32_t p = 0;
    for (unsigned j = 0; j < n; ++j) {
        const double theta = lo + span * j / (n - 1);
        while (p + 2 < count && at(p + 1) <= theta)
            ++p;
        const double frac = std::clamp((theta - at(p)) / (at(p + 1) - at(p)), 0.0, 1.0);
        const double k = rising ? p + frac : count - 1 - (p + frac);
        out[j] = float((beams.col0 + k * beams.step + 0.5) / beams.cols);
    }
    return true;
}

bool EvenlySpaced(const Beams& beams)
{
    const double* b = beams.brg ? beams.brg + beams.first : nullptr;
    if (!b || beams.count < 2)
        return false;
    const double step = (b[beams.count - 1] - b[0]) / (beams.count - 1);
    if (!(std::fabs(step) > 0.0) || !(std::fabs(b[beams.count - 1] - b[0]) < ML::pi2))
        return false;
    for (uint32_t k = 0; k < beams.count; ++k)
        if (!(std::fabs(b[k] - (b[0] + k * step)) <= kEvenTolerance * std::fabs(step)))
            return false;
    return true;
}

void SetFragmentSource(const char* source)
{
    FanProgram& fp = Program();
    for (FanProgram::Built& b : fp.built)
        b.program.Release();
    fp.fragment = source ? source : kFanFragment;
    fp.failed = false;
}

} // namespace FanShader

void CTgtImg::DrawImg(CDsp& dsp, double transparency)
{
    ReleaseQueuedTextures();
    if (!m_pTex || !m_nBrgs || !m_nTexRows) {
        Oru::Status(DataStatus::kImageNotDrawn, 0, "Not drawing image IMG:%s Brgs:%d Height:%d", m_pTex ? "OK" : "FAIL",
                    int(m_nBrgs), int(m_nTexRows));
        return;
    }
    BeginTextured(transparency);
    BindTexture(m_texId, m_bTexDirty, m_nBrgs, m_nTexRows, m_nTexUsed, m_pTex);
    m_bTexDirty = 0;
    const double t = double(m_nTexUsed) / m_nTexRows;
    const size_t beams = std::min<size_t>({m_nBrgs, m_nearPts.size(), m_farPts.size()});
    glBegin(GL_TRIANGLE_STRIP);
    for (size_t b = 0; b < beams; ++b) {
        const CV3& nr = m_nearPts[b];
        const CV3& fr = m_farPts[b];
        if (!nr.Finite() || !fr.Finite())
            continue;
        const double s = (double(b) + 0.5) / m_nBrgs;
        glTexCoord2d(s, t);
        dsp.VertexZ(fr, -fr.z);
        glTexCoord2d(s, 0.0);
        dsp.VertexZ(nr, -nr.z);
    }
    glEnd();
    EndTextured();
}

void CTgtImg::FillFan(const CFanFill& fill)
{
    // The fill is opaque black, so blending it with what lies below would only cost a read per pixel.
    static std::vector<double> xy;
    Sector::Corners(fill.arcPoints, fill.brgStart, fill.brgEnd, fill.rngMax, xy);
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glColor3d(0, 0, 0);
    glBegin(GL_TRIANGLES);
    for (size_t i = 0; i + 1 < xy.size(); i += 2)
        glVertex2d(xy[i], xy[i + 1]);
    glEnd();
    glPopAttrib();
}

void CTgtImg::DrawFan(double brgOffset, int mirror, float transparency, const CFanFill* fill)
{
    ReleaseQueuedTextures();
    if (!m_pTex || !m_nBrgs || !m_nTexRows) {
        if (fill)
            FillFan(*fill);
        Oru::Status(DataStatus::kFanNotDrawn, 0, "Not drawing image IMG:%s Brgs:%d Height:%d", m_pTex ? "OK" : "FAIL",
                    int(m_nBrgs), int(m_nTexRows));
        return;
    }
    const CPing& ping = *Ping();
    const double perSample = ping.SamplePeriod * ping.SosAtXd * 0.5;
    const double rN = m_nStartRng * perSample, rF = m_nEndRng * perSample;
    if (m_nBrgs != uint32_t(std::max<int>(ping.NumBeams, 0)))
        Oru::Status(DataStatus::kFanBearings, 0, "m_nBrgs %d, numBeams %d", int(m_nBrgs), int(ping.NumBeams));

    BeginTextured(transparency);
    BindTexture(m_texId, m_bTexDirty, m_nBrgs, m_nTexRows, m_nTexUsed, m_pTex);
    m_bTexDirty = 0;
    // Beams beyond the bearing table have no direction to draw in.
    const uint32_t beams = ping.Bearings() ? std::min<uint32_t>(m_nBrgs, uint32_t(std::max<int>(ping.NumBeams, 0))) : 0;
    FanPlace f = Place(ping.Bearings(), 0, beams, m_nBrgs, mirror, brgOffset, rN, rF, double(m_nTexUsed) / m_nTexRows);
    f.fill = fill;
    DrawFanPlace(f);
    EndTextured();
}

void CTgtImg::DrawAZFan(double brgOffset, int mirror, double transparency)
{
    ReleaseQueuedTextures();
    const unsigned rows = m_nTexRows / 2;
    // A texture sized for another zoom geometry is not drawn either: its buffer would not match.
    const bool sized = m_nAZTexBrgs == m_nAZBrgs && m_nAZTexRows == m_nTexRows && rows;
    if (!m_pAZTex || !m_nAZBrgs || !m_nAZRngs || !sized) {
        Oru::Status(DataStatus::kZoomNotDrawn, 0, "Not drawing image IMG:%s Brgs:%d Rngs:%d", m_pAZTex ? "OK" : "FAIL",
                    int(m_nAZBrgs), int(m_nAZRngs));
        return;
    }
    const CPing& ping = *Ping();
    const CAcousticZoom& zoom = ping.AcousticZoom;
    if (m_nAZBrgs != zoom.CompressionAux)
        Oru::Alarm(DataAlarm::kZoomBearings, 1, "m_nAZBrgs %d, numBeams %d", int(m_nAZBrgs), int(zoom.CompressionAux));
    const double k = ping.BaseMF ? ping.SosAtXd * 0.5 * zoom.RangeCompression / ping.BaseMF : 0.0;
    const double rN = m_nAZStartRng * k, rF = m_nAZEndRng * k;

    BeginTextured(transparency);
    BindTexture(m_azTexId, true, m_nAZBrgs, rows, m_nAZTexUsed, m_pAZTex);
    const uint32_t lastBrg =
        ping.Bearings() && ping.NumBeams > 0 ? std::min<uint32_t>(m_nAZEndBrg, uint32_t(ping.NumBeams) - 1) : 0;
    const uint32_t beams =
        ping.Bearings() && ping.NumBeams > 0 && m_nAZStartBrg <= lastBrg ? lastBrg - m_nAZStartBrg + 1 : 0;
    DrawFanPlace(Place(ping.Bearings(), m_nAZStartBrg, beams, m_nAZBrgs, mirror, brgOffset, rN, rF,
                       double(m_nAZTexUsed) / rows));
    EndTextured();
}

void CTgtImg::DrawGrid(CDsp& dsp, int rings)
{
    ReleaseQueuedTextures();
    const CPing& ping = *Ping();
    const CMat& pose = m_tgtRec.m_pose;
    const double half = std::fabs(ping.Aperture * ML::d2r) / 2;
    const double R = ping.EndRngM;
    const double step = rings > 0 ? Oru::NearestMkr(R / rings) : 0.0;
    // A step that cannot reach the range in a sensible number of rings draws no rings.
    if (!(R > 0.0) || !(step > 0.0) || R / step > 10000.0)
        return;
    const double u = dsp.m_scaleX;

    glPushMatrix();
    const CV3 org = pose.Org();
    dsp.Translate(org.x, org.y, -org.z);
    glRotated(pose.Heading() * ML::r2d, 0, 0, -1);
    glRotated(pose.Pitch() * ML::r2d, 1, 0, 0);
    glRotated(pose.Roll() * ML::r2d, 0, 1, 0);

    const double oneDeg = ML::d2r;
    for (double ring = step; ring < R + step; ring += step) {
        const double r = std::round(std::min(ring, R) * 100.0) / 100.0;
        dsp.SetColour(CDsp::s_grdCol);
        glBegin(GL_LINE_STRIP);
        for (double a = -half;; a += oneDeg) {
            const double at = std::min(a, half);
            glVertex3d(r * std::sin(at), r * std::cos(at), 0.0);
            if (at >= half)
                break;
        }
        glEnd();
        dsp.SetColour(CDsp::s_fontCol);
        CDsp::DrawBmpText(1000, CV3(3 * u, r + 3 * u, 0), "%lg", r);
    }

    dsp.SetColour(CDsp::s_grdCol);
    glBegin(GL_LINES);
    const double spoke = 15.0 * ML::d2r;
    for (double a = 0.0; a <= half + spoke; a += spoke) {
        const double at = std::min(a, half);
        glVertex3d(0, 0, 0);
        glVertex3d(R * std::sin(at), R * std::cos(at), 0.0);
    }
    for (double a = -half; a < 0.0; a += spoke) {
        glVertex3d(0, 0, 0);
        glVertex3d(R * std::sin(a), R * std::cos(a), 0.0);
    }
    glEnd();
    glPopMatrix();
}

void CTgtImg::DrawBnds(CDsp& dsp)
{
    ReleaseQueuedTextures();
    dsp.SetColour(0xFFFF00);
    glLineWidth(1.0f);
    const CV3 org = m_tgtRec.m_pose.Org();
    const int64_t dirs = int64_t(m_beamDirs.size());
    for (COruPtr* n = m_bnds.head; n; n = n->next) {
        const CBnd* bnd = static_cast<const CBnd*>(n->data);
        if (bnd->m_type != 0 || !bnd->Rngs())
            continue;
        const CSbRng* rngs = bnd->Rngs();
        const int64_t first = int64_t(bnd->m_startBeam) - int64_t(m_nStartBrg);
        auto emit = [&](int64_t k, bool far) {
            const int64_t i = first + k;
            if (i < 0 || i >= dirs || !(rngs[k].m_near >= 0.0))
                return;
            const CV3 p = org + m_beamDirs[size_t(i)] * (far ? rngs[k].m_far : rngs[k].m_near);
            dsp.VertexZ(p, -p.z);
        };
        glBegin(GL_LINE_LOOP);
        for (int64_t k = 0; k < int64_t(bnd->m_nRngs); ++k)
            emit(k, false);
        for (int64_t k = int64_t(bnd->m_nRngs) - 1; k >= 0; --k)
            emit(k, true);
        glEnd();
    }
}

void CTgtImg::DrawTgts(CDsp& dsp)
{
    ReleaseQueuedTextures();
    if (!m_tgtRec.head)
        return;
    const bool slot1 = m_tgtRec.m_slot == 1;
    glPointSize(3.0f);
    glBegin(GL_POINTS);
    int drawn = 0, lastState = -1;
    for (COruPtr* n = m_tgtRec.head; n; n = n->next) {
        const CTgt* tgt = static_cast<const CTgt*>(n->data);
        if (tgt->m_state == 0)
            continue;
        if (tgt->m_state != lastState) {
            switch (tgt->m_state) {
            case 1: dsp.SetColour(slot1 ? 0x0000AA : 0x00AA00); break;
            case 2: dsp.SetColour(slot1 ? 0x0000FF : 0x00FF00); break;
            case 3: dsp.SetColour(slot1 ? 0x6666FF : 0x66FF66); break;
            default: break;
            }
            lastState = tgt->m_state;
        }
        dsp.Vertex(tgt->m_pos.x, tgt->m_pos.y, -tgt->m_pos.z);
        ++drawn;
    }
    glEnd();
    Oru::Status(DataStatus::kTargetsDrawn, 0, "Drawing Tgts: %d", drawn);
}

void CTgtImg::DrawTgtsAsBlocks(CDsp& dsp, CColTbl& ct, int zMode, double z0, double z1)
{
    ReleaseQueuedTextures();
    if (ct.entries.empty())
        return;
    const CV3 o = dsp.m_origin;
    glPointSize(5.0f);
    glBegin(GL_POINTS);
    for (COruPtr* n = m_tgtRec.head; n; n = n->next) {
        const CTgt* tgt = static_cast<const CTgt*>(n->data);
        const CV3& p = tgt->m_pos;
        if (tgt->m_state == 0 || !(z0 < p.z && p.z < z1))
            continue;
        SetColour(LevelColour(ct, zMode, z0, z1, p.z, tgt->m_level));
        glVertex3d(p.x - o.x, p.y - o.y, -p.z);
    }
    glEnd();
}

void CTgtImg::DrawPoints(CDsp& dsp, double threshold, CColTbl& ct, int zMode, double z0, double z1)
{
    ReleaseQueuedTextures();
    if (!m_pData || ct.entries.empty())
        return;
    const unsigned bpp = m_nBpp == 2 ? 2 : 1;
    const unsigned lines = TexBuild::HeldLines(m_nRngs, m_nBrgs, bpp, m_nDataSize);
    const size_t beams = std::min<size_t>({m_nBrgs, m_nearPts.size(), m_beamDirs.size()});
    const double floorValue = std::trunc(threshold);
    const double perSample = Ping()->SamplePeriod * m_tgtRec.m_sos * 0.5;
    const CV3 o = dsp.m_origin;
    glPointSize(5.0f);
    glBegin(GL_POINTS);
    for (size_t b = 0; b < beams; ++b) {
        int best = -1;
        unsigned peak = 0;
        for (unsigned l = 0; l + 1 < lines; ++l) {
            const unsigned v = TexBuild::Pixel(m_pData, size_t(l) * m_nBrgs + b, bpp);
            if (v > floorValue && (best < 0 || v > peak))
                best = int(l), peak = v;
        }
        if (best < 0)
            continue;
        const CV3 p = m_nearPts[b] + m_beamDirs[b] * (best * perSample);
        SetColour(LevelColour(ct, zMode, z0, z1, p.z, peak));
        glVertex3d(p.x - o.x, p.y - o.y, -p.z);
    }
    glEnd();
}

void CTgtImg::DrawBlocks(CDsp& dsp, double threshold, CColTbl& ct, int zMode, double z0, double z1, double size)
{
    ReleaseQueuedTextures();
    const int n = ct.Size();
    if (!m_pData || !n)
        return;
    threshold = std::max(threshold, 12.0);
    const unsigned bpp = m_nBpp == 2 ? 2 : 1;
    const unsigned lines = TexBuild::HeldLines(m_nRngs, m_nBrgs, bpp, m_nDataSize);
    const size_t beams = std::min<size_t>({m_nBrgs, m_nearPts.size(), m_beamDirs.size()});
    const double perSample = Ping()->SamplePeriod * m_tgtRec.m_sos * 0.5;
    const double span = z1 - z0 != 0.0 ? z1 - z0 : 1.0;
    const CV3 o = dsp.m_origin;
    for (unsigned l = 0; l < lines; ++l)
        for (size_t b = 0; b < beams; ++b) {
            const unsigned p = TexBuild::Pixel(m_pData, size_t(l) * m_nBrgs + b, bpp);
            if (!(p > threshold))
                continue;
            const CV3 pt = m_nearPts[b] + m_beamDirs[b] * (l * perSample);
            unsigned index = p * unsigned(n) / 256;
            if (zMode) {
                // Depths wrap round the table here, so a deep scene cycles through the colours.
                const double i = std::floor((std::fabs(pt.z) - z0) * n / span + 0.5);
                const double m = std::isfinite(i) ? std::fmod(i, double(n)) : 0.0;
                index = unsigned(m < 0 ? m + n : m) % unsigned(n);
            }
            SetColour(TexBuild::Entry(ct, index));
            glPushMatrix();
            glTranslated(pt.x - o.x, pt.y - o.y, -pt.z);
            const double s = p * size / 256;
            glScaled(s, s, s);
            glCallList(CDsp::s_rock);
            glPopMatrix();
        }
}
