// Labels kept as textures of their own pixels. A label's glyphs are drawn once by the rasteriser into a
// texture, with the very transform they have in the window, and from then on the texture is put back as a
// quad on the same pixel grid: the same pixels are covered, in the current colour. Under a software
// rasteriser every glyph is a draw of its own, of many small triangles, every frame; the quad is one draw
// of the label's ink box.
#define GL_GLEXT_PROTOTYPES 1
#include "core/display/GlLabels.h"

#include "core/display/DspGL.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace {

// The box around a label's ink, in units of the text height from the start of its baseline: the outline
// glyphs stay inside their advances and between a descender and an accent above a capital, with room
// to spare.
constexpr double kPadX = 0.5;
constexpr double kBelow = 0.6;
constexpr double kAbove = 1.4;
// A label larger than this many texels on screen is drawn from its glyphs, never kept.
constexpr long kMaxLabelTexels = 512L * 512L;
// Coverage is kept as opaque white on transparent black: a texel lit by a glyph has alpha one, so the
// fragment's alpha is the colour's own where the glyphs cover and zero elsewhere, which the alpha test
// drops. (A colour of alpha zero would be dropped everywhere: such a label is drawn from its glyphs.)
constexpr GLfloat kCovered = 0.0f;

// States under which the glyphs' pixels are their coverage in the current colour and nothing else:
// anything that lights, textures, fogs, culls, clips, shades by program or tests depth or alpha would
// make the quad look otherwise. A 3D or cube map texture would be used in place of the quad's own, and
// generated texture coordinates in place of its corners'.
constexpr GLenum kMustBeOff[] = {
    GL_LIGHTING,      GL_TEXTURE_1D,    GL_TEXTURE_2D,     GL_DEPTH_TEST,      GL_ALPHA_TEST,  GL_STENCIL_TEST,
    GL_FOG,           GL_CULL_FACE,     GL_POLYGON_SMOOTH, GL_POLYGON_STIPPLE, GL_CLIP_PLANE0, GL_CLIP_PLANE1,
    GL_CLIP_PLANE2,   GL_CLIP_PLANE3,   GL_CLIP_PLANE4,    GL_CLIP_PLANE5,     GL_TEXTURE_3D,  GL_TEXTURE_CUBE_MAP,
    GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_Q};

bool PlainState()
{
    for (GLenum cap : kMustBeOff)
        if (glIsEnabled(cap))
            return false;
    GLint mode = 0, program = 0, unit = 0;
    GLint polygon[2] = {};
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    glGetIntegerv(GL_POLYGON_MODE, polygon);
    // The quad's texture coordinates go through the texture matrix, which the glyphs never meet.
    GLdouble tm[16];
    glGetDoublev(GL_TEXTURE_MATRIX, tm);
    for (int i = 0; i < 16; ++i)
        if (tm[i] != (i % 5 == 0 ? 1.0 : 0.0))
            return false;
    // The glyph lists translate the current matrix, which is the modelview only in this mode.
    return mode == GL_MODELVIEW && program == 0 && unit == GL_TEXTURE0 && polygon[0] == GL_FILL &&
           polygon[1] == GL_FILL;
}

void HashIn(size_t& h, size_t v)
{
    h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
}

} // namespace

bool CGlLabels::Key::operator==(const Key& o) const
{
    return base == o.base && fx == o.fx && fy == o.fy && m[0] == o.m[0] && m[1] == o.m[1] && m[2] == o.m[2] &&
           m[3] == o.m[3] && codes == o.codes;
}

size_t CGlLabels::KeyHash::operator()(const Key& k) const
{
    size_t h = std::hash<std::string>()(k.codes);
    HashIn(h, k.base);
    for (double v : {k.m[0], k.m[1], k.m[2], k.m[3], k.fx, k.fy})
        HashIn(h, std::hash<double>()(v));
    return h;
}

CGlLabels::CGlLabels(size_t maxLabels, size_t maxTexels) : m_maxLabels(maxLabels), m_maxTexels(maxTexels) {}

// Deleting textures needs a current context, which a destructor cannot count on: the window frees them
// (Free) while its context can still be made current.
CGlLabels::~CGlLabels() = default;

void CGlLabels::Draw(uint32_t base, const float* advance, const std::string& codes)
{
    if (codes.empty())
        return;
    GLfloat colour[4] = {};
    glGetFloatv(GL_CURRENT_COLOR, colour);
    if (!enabled || !advance || !(colour[3] > 0.0f) || !PlainState()) {
        DspGL::CallGlyphCodes(base, codes);
        return;
    }
    GLdouble mv[16], pj[16];
    GLint vp[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, mv);
    glGetDoublev(GL_PROJECTION_MATRIX, pj);
    glGetIntegerv(GL_VIEWPORT, vp);
    // Columns x, y and the translation of projection x modelview (column-major), rows x, y, z and w.
    auto at = [&](int row, int col) {
        double s = 0;
        for (int k = 0; k < 4; ++k)
            s += pj[k * 4 + row] * mv[col * 4 + k];
        return s;
    };
    const double w = at(3, 3);
    double advanceSum = 0;
    for (unsigned char c : codes)
        advanceSum += advance[c];
    // Only a mapping that keeps the text's plane flat on the screen (no perspective) can be kept as
    // pixels; anything else is drawn from the glyphs.
    bool flat = at(3, 0) == 0.0 && at(3, 1) == 0.0 && w > 0.0;
    const double sx = vp[2] / 2.0, sy = vp[3] / 2.0;
    Key key;
    key.base = base;
    key.m[0] = at(0, 0) / w * sx;
    key.m[1] = at(0, 1) / w * sx;
    key.m[2] = at(1, 0) / w * sy;
    key.m[3] = at(1, 1) / w * sy;
    const double tx = (at(0, 3) / w + 1.0) * sx, ty = (at(1, 3) / w + 1.0) * sy;
    double lox = HUGE_VAL, hix = -HUGE_VAL, loy = HUGE_VAL, hiy = -HUGE_VAL;
    for (double gx : {-kPadX, advanceSum + kPadX})
        for (double gy : {-kBelow, kAbove}) {
            const double px = key.m[0] * gx + key.m[1] * gy, py = key.m[2] * gx + key.m[3] * gy;
            lox = std::min(lox, px), hix = std::max(hix, px);
            loy = std::min(loy, py), hiy = std::max(hiy, py);
            // A corner beyond the near or far plane would be clipped among the glyphs but not on a quad.
            flat = flat && std::fabs((at(2, 0) * gx + at(2, 1) * gy + at(2, 3)) / w) <= 1.0;
        }
    const double ix = std::floor(tx), iy = std::floor(ty);
    key.fx = tx - ix + 0.0;
    key.fy = ty - iy + 0.0;
    const double dx = std::floor(key.fx + lox), dy = std::floor(key.fy + loy);
    const double tw = std::ceil(key.fx + hix) - dx, th = std::ceil(key.fy + hiy) - dy;
    // A label squashed to a line or a point has no inverse to draw its quad with.
    const double det = key.m[0] * key.m[3] - key.m[1] * key.m[2];
    if (!flat || !std::isfinite(ix + iy + tw + th + det) || std::fabs(det) < 1e-9 || std::fabs(ix) > 1e6 ||
        std::fabs(iy) > 1e6 || tw * th > double(kMaxLabelTexels)) {
        DspGL::CallGlyphCodes(base, codes);
        return;
    }
    key.codes = codes;
    const int originX = int(ix), originY = int(iy);
    const Entry* e = nullptr;
    if (auto it = m_index.find(key); it != m_index.end()) {
        m_entries.splice(m_entries.begin(), m_entries, it->second);
        e = &m_entries.front();
        // A label the viewport's edge cut is kept cut: elsewhere in the viewport it is drawn whole.
        if (e->cut &&
            (e->cutAt[0] != originX || e->cutAt[1] != originY || e->cutAt[2] != vp[2] || e->cutAt[3] != vp[3]))
            e = nullptr;
        else
            ++m_hits;
    } else if (m_seen.insert(key).second) {
        if (m_seen.size() > 4 * m_maxLabels) {
            m_seen.clear();
            m_seen.insert(key);
        }
        DspGL::CallGlyphCodes(base, codes);
        return;
    } else {
        m_seen.erase(key);
        e = Make(key, int(dx), int(dy), int(tw), int(th), originX, originY, vp);
        m_misses += e != nullptr;
    }
    if (!e) {
        DspGL::CallGlyphCodes(base, codes);
        return;
    }
    if (e->ink)
        DrawQuad(*e);
    // As the glyph lists leave them: the normal they set, the pen past the text.
    glNormal3f(0, 0, 1);
    glTranslated(advanceSum, 0, 0);
}

void CGlLabels::DrawQuad(const Entry& e)
{
    // Only what differs from the plain state checked above is set, and put back afterwards: every state
    // change costs the rasteriser more than the quad itself.
    GLint boundTex = 0, envMode = 0, alphaFunc = 0;
    GLfloat alphaRef = 0, texCoord[4] = {};
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &boundTex);
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &envMode);
    glGetIntegerv(GL_ALPHA_TEST_FUNC, &alphaFunc);
    glGetFloatv(GL_ALPHA_TEST_REF, &alphaRef);
    glGetFloatv(GL_CURRENT_TEXTURE_COORDS, texCoord);
    glBindTexture(GL_TEXTURE_2D, e.tex);
    if (envMode != GL_MODULATE)
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    if (alphaFunc != GL_GREATER || alphaRef != kCovered)
        glAlphaFunc(GL_GREATER, kCovered);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_ALPHA_TEST);
    glBegin(GL_QUADS);
    glTexCoord2f(e.s0, e.t0), glVertex2dv(e.corner[0]);
    glTexCoord2f(e.s1, e.t0), glVertex2dv(e.corner[1]);
    glTexCoord2f(e.s1, e.t1), glVertex2dv(e.corner[2]);
    glTexCoord2f(e.s0, e.t1), glVertex2dv(e.corner[3]);
    glEnd();
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_TEXTURE_2D);
    if (alphaFunc != GL_GREATER || alphaRef != kCovered)
        glAlphaFunc(GLenum(alphaFunc), alphaRef);
    if (envMode != GL_MODULATE)
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, envMode);
    glBindTexture(GL_TEXTURE_2D, GLuint(boundTex));
    glTexCoord4fv(texCoord);
}

CGlLabels::Entry* CGlLabels::Make(const Key& key, int dx, int dy, int w, int h, int originX, int originY,
                                  const int viewport[4])
{
    if (w <= 0 || h <= 0)
        return nullptr;
    GLint drawFb = 0, readFb = 0, boundTex = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFb);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFb);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &boundTex);
    GLuint tex = 0, fbo = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, GLuint(boundTex));
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    std::vector<uint8_t> px;
    if (complete) {
        // The window's own transform, with the viewport moved so that the texture's corner is the pixel
        // at (dx, dy) from the origin's: every glyph vertex lands at the same place inside its pixel.
        // The colour is put back by hand: a popped current colour does not always reach the next vertex.
        GLfloat colour[4] = {};
        glGetFloatv(GL_CURRENT_COLOR, colour);
        glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_VIEWPORT_BIT | GL_LIST_BIT);
        glDisable(GL_BLEND);
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_COLOR_LOGIC_OP);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glViewport(-(originX + dx), -(originY + dy), viewport[2], viewport[3]);
        glColor4f(1, 1, 1, 1);
        glPushMatrix();
        DspGL::CallGlyphCodes(key.base, key.codes);
        glPopMatrix();
        glPopAttrib();
        glColor4fv(colour);
        // Read from the label's own framebuffer while it is bound: the ink box below needs the alpha.
        px = DspGL::ReadBottomUp(w, h);
    }
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(drawFb));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(readFb));
    glDeleteFramebuffers(1, &fbo);
    if (!complete) {
        glDeleteTextures(1, &tex);
        return nullptr;
    }
    Entry e;
    e.key = key;
    e.tex = tex;
    e.texels = w * h;
    // The quad covers the lit texels only: the rasteriser's cost grows with the pixels it shades.
    int lx = w, ly = h, hx = -1, hy = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (px[(size_t(y) * size_t(w) + size_t(x)) * 4 + 3] > 127) {
                lx = std::min(lx, x), hx = std::max(hx, x);
                ly = std::min(ly, y), hy = std::max(hy, y);
            }
    e.ink = hx >= 0;
    // Nothing reaches the texels beyond the viewport: ink at its edge may go on past it, and the texture
    // holds the label as that edge cut it, which is its look only at the same place in a viewport as large.
    const int left = originX + dx, bottom = originY + dy;
    e.cut = e.ink && (lx <= -left || ly <= -bottom || hx >= viewport[2] - left - 1 || hy >= viewport[3] - bottom - 1);
    if (e.cut) {
        e.cutAt[0] = originX, e.cutAt[1] = originY;
        e.cutAt[2] = viewport[2], e.cutAt[3] = viewport[3];
    }
    if (e.ink) {
        // Corners in pixels from the label's origin, taken back into the label's units, so the quad is
        // drawn with the caller's own transform and lands on whole pixels.
        const double det = key.m[0] * key.m[3] - key.m[1] * key.m[2];
        const double px0 = dx + lx - key.fx, px1 = dx + hx + 1 - key.fx;
        const double py0 = dy + ly - key.fy, py1 = dy + hy + 1 - key.fy;
        const double pts[4][2] = {{px0, py0}, {px1, py0}, {px1, py1}, {px0, py1}};
        for (int i = 0; i < 4; ++i) {
            e.corner[i][0] = (key.m[3] * pts[i][0] - key.m[1] * pts[i][1]) / det;
            e.corner[i][1] = (-key.m[2] * pts[i][0] + key.m[0] * pts[i][1]) / det;
        }
        e.s0 = float(lx) / float(w), e.s1 = float(hx + 1) / float(w);
        e.t0 = float(ly) / float(h), e.t1 = float(hy + 1) / float(h);
    }
    m_entries.push_front(e);
    m_index.emplace(key, m_entries.begin());
    m_texels += size_t(e.texels);
    Evict();
    return &m_entries.front();
}

void CGlLabels::Evict()
{
    // The label drawn last stays, whatever the bounds: it may be about to be drawn.
    while (m_entries.size() > 1 && (m_entries.size() > m_maxLabels || m_texels > m_maxTexels)) {
        Entry& old = m_entries.back();
        glDeleteTextures(1, &old.tex);
        m_texels -= size_t(old.texels);
        m_index.erase(old.key);
        m_entries.pop_back();
    }
}

void CGlLabels::SetBounds(size_t maxLabels, size_t maxTexels)
{
    m_maxLabels = maxLabels;
    m_maxTexels = maxTexels;
    Evict();
}

void CGlLabels::Free()
{
    for (Entry& e : m_entries)
        glDeleteTextures(1, &e.tex);
    m_entries.clear();
    m_index.clear();
    m_seen.clear();
    m_texels = 0;
}
