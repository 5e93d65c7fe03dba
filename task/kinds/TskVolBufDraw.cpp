// CTskVolBuf drawn into an OpenGL display: scans, slices, a 3D texture, points and blocks.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/display/Dsp.h"
#include "core/math/ML.h"
#include "task/framework/Task.h"
#include "task/kinds/TskVolBuf.h"

namespace {

// Orientation codes of the drawing and their normals.
struct Orientation {
    double x, y, z;
};
// Indexed by the owner's Quadrant. Codes 0 and 1 are opposite along z, 2 and 3 along x, which is
// why the culling order differs within each pair.
constexpr Orientation kNormals[] = {{0, 0, -1}, {0, 0, 1}, {-1, 0, 0}, {1, 0, 0}};

int OwnerQuadrant(const CTask* owner)
{
    // A buffer without an owner is drawn as code 0.
    return owner ? owner->Quadrant : 0;
}

void SetNormal(int q)
{
    // A code outside the table leaves the current normal in force.
    if (q >= 0 && q < int(std::size(kNormals)))
        glNormal3d(kNormals[q].x, kNormals[q].y, kNormals[q].z);
}

// Codes 1 and 3 look from the other side, so their first pass culls front faces.
GLenum FirstCull(int q)
{
    return q == 0 || q == 2 ? GL_BACK : GL_FRONT;
}

GLenum Other(GLenum face)
{
    return face == GL_BACK ? GL_FRONT : GL_BACK;
}

// The 3D texture's surfaces: radii and bearings of the sweep it is laid over.
constexpr double kT3DRadius = 18.0, kT3DRadiusStep = 0.15, kT3DRadiusMin = 1.0;
// The bearing step is in radians, about 2.9 degrees, to match the converted half bearing; a strip
// takes about 42 steps across the 120 degrees.
constexpr double kT3DHalfBearing = 60.0 * ML::d2r, kT3DBearingStep = 0.05;
constexpr double kT3DTopTilt = -3.0 * ML::d2r, kT3DBottomTilt = -47.0 * ML::d2r;

} // namespace

void CTskVolBuf::Draw(CDsp& dsp, int outline)
{
    const int q = OwnerQuadrant(m_owner);
    SetNormal(q);
    const GLenum first = FirstCull(q);
    // The scans are drawn twice, once for each facing and in opposite slot order, because blending
    // depends on the order in which surfaces are laid down.
    glEnable(GL_CULL_FACE);
    glCullFace(first);

    // The buffer may have been resized since the last image was filed, so the slot is checked
    // against the present count.
    if (outline && m_lastSlot >= 0 && uint32_t(m_lastSlot) < count) {
        const CTgtImg& img = *items[m_lastSlot];
        // The shortest of the three lengths, so that neither edge is read past its end.
        const size_t beams = std::min({size_t(img.m_nBrgs), img.m_nearPts.size(), img.m_farPts.size()});
        glColor3d(0.2, 0.2, 0.0);
        glDisable(GL_BLEND);
        glDisable(GL_TEXTURE_2D);
        glBegin(GL_LINE_LOOP);
        // Out along the near edge and back along the far one, so the loop closes round the scan
        // without crossing itself.
        for (size_t b = 0; b < beams; ++b)
            dsp.VertexZ(img.m_nearPts[b], -img.m_nearPts[b].z);
        for (size_t b = beams; b-- > 0;)
            dsp.VertexZ(img.m_farPts[b], -img.m_farPts[b].z);
        glEnd();
    }
    for (uint32_t k = 0; k < count; ++k)
        items[k]->DrawImg(dsp, 0);
    // The second pass shows the faces hidden in the first, from the last slot down to the first.
    glCullFace(Other(first));
    for (uint32_t k = count; k-- > 0;)
        items[k]->DrawImg(dsp, 0);
}

void CTskVolBuf::DrawPoints(CDsp& dsp)
{
    if (!m_owner)
        return;
    for (uint32_t k = 0; k < count; ++k)
        items[k]->DrawTgtsAsBlocks(dsp, m_owner->m_colTbl, m_owner->ZPal, m_owner->Z0, m_owner->Z1);
}

void CTskVolBuf::DrawBlocks(CDsp& dsp, double size)
{
    if (!m_owner)
        return;
    for (uint32_t k = 0; k < count; ++k)
        items[k]->DrawBlocks(dsp, m_owner->ExpThresh, m_owner->m_colTbl, m_owner->ZPal, m_owner->Z0, m_owner->Z1, size);
}

void CTskVolBuf::DrawImgs(CDsp& dsp, int first, int last)
{
    // One normal serves all the strips, as none is set per vertex.
    SetNormal(OwnerQuadrant(m_owner));
    DrawSliceStrips(dsp, first, last);
}

void CTskVolBuf::DrawSliceStrips(CDsp& dsp, int first, int last)
{
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glEnable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    const int n = int(m_slices.GetSize());
    if (n < 2)
        return;
    // The ends may come in either order and beyond the slices: 12 and 3 with ten slices become 3
    // to 9.
    const int lo = std::clamp(std::min(first, last), 0, n - 1);
    const int hi = std::clamp(std::max(first, last), 0, n - 1);

    auto slice = [&](int r) {
        const CTskImg& s = *m_slices[unsigned(r)];
        // A strip lies between two neighbouring beams, so one column is not enough.
        if (!s.cells || s.width < 2)
            return;
        // The slice's picture is loaded into the bound texture just before its strips, so loading
        // and drawing must stay together.
        glTexImage2D(GL_TEXTURE_2D, 0, 4, GLsizei(s.width), GLsizei(s.height), 0, GL_RGBA, GL_UNSIGNED_BYTE, s.cells);
        // Places the slice between the near and far edges of the scans: row 50 of 200 lies a
        // quarter of the way out.
        const double t = double(r) / n;
        // Rows of the slice are the images; a slice wider than an image's beams stops at its edge.
        for (uint32_t a = 0; a + 1 < s.width; ++a) {
            glBegin(GL_TRIANGLE_STRIP);
            // The strip runs from image to image. The slices may date from a larger volume than
            // the present one, hence the check against count as well.
            for (uint32_t j = 0; j < s.height && j < count; ++j) {
                const CTgtImg& img = *items[j];
                if (a + 1 >= img.m_nearPts.size() || a + 1 >= img.m_farPts.size())
                    continue;
                const CV3 &n0 = img.m_nearPts[a], &f0 = img.m_farPts[a];
                const CV3 &n1 = img.m_nearPts[a + 1], &f1 = img.m_farPts[a + 1];
                // An image with a point that is not finite is left out, and the strip joins its
                // neighbours directly.
                if (!n0.Finite() || !f0.Finite() || !n1.Finite() || !f1.Finite())
                    continue;
                const CV3 v0 = n0 + (f0 - n0) * t, v1 = n1 + (f1 - n1) * t;
                // The half puts the coordinate on the centre of a beam's texel: in a slice 100
                // wide, beam 0 reads 0.005 and beam 1 reads 0.015.
                glTexCoord2d((a + 0.5) / s.width, double(j) / s.height);
                dsp.Vertex(v0.x, v0.y, -v0.z);
                glTexCoord2d((a + 1.5) / s.width, double(j) / s.height);
                dsp.Vertex(v1.x, v1.y, -v1.z);
            }
            glEnd();
        }
    };
    // From the highest row down for one facing, then upwards for the other, as the blending order
    // has to turn with the side being seen.
    for (int r = hi; r >= lo; --r)
        slice(r);
    glCullFace(GL_FRONT);
    for (int r = lo; r < hi; ++r)
        slice(r);
}

void CTskVolBuf::DrawT3D(CDsp& dsp)
{
    uint32_t w = 0, h = 0;
    for (uint32_t k = 0; k < count; ++k) {
        // The texture takes the largest width and height found, with one layer for each slot.
        w = std::max(w, items[k]->m_nBrgs);
        h = std::max(h, items[k]->m_nTexRows);
    }
    if (!count || !w || !h)
        return;
    // Cells that no image covers stay zero, alpha included.
    std::vector<uint32_t> cells(size_t(w) * h * count, 0u);
    for (uint32_t k = 0; k < count; ++k) {
        const CTgtImg& img = *items[k];
        if (!img.m_pTex)
            continue;
        // Copied row by row because an image narrower than w has shorter rows than its layer. The
        // volume is put together again at each draw, so changed images show at once.
        for (uint32_t r = 0; r < img.m_nTexRows; ++r)
            std::memcpy(&cells[size_t(k) * w * h + size_t(r) * w], img.m_pTex + size_t(r) * img.m_nBrgs * 4,
                        size_t(img.m_nBrgs) * 4);
    }
    glEnable(GL_CULL_FACE);
    glCullFace(GL_FRONT);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_TEXTURE_3D);
    glEnable(GL_BLEND);
    // A texture name of our own, so no other 3D texture bound in the shared context is replaced.
    GLint previous = 0;
    // Remembered so that the binding can be put back at the end.
    glGetIntegerv(GL_TEXTURE_BINDING_3D, &previous);
    // Made at the first draw and used again later, until ReleaseT3D or the destructor gives it up.
    if (!m_t3dTex)
        glGenTextures(1, &m_t3dTex);
    glBindTexture(GL_TEXTURE_3D, m_t3dTex);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    // Linked directly: the entry point is resolved once, when the library loads.
    glTexImage3D(GL_TEXTURE_3D, 0, 4, GLsizei(w), GLsizei(h), GLsizei(count), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 cells.data());
    glColor4d(1.0, 1.0, 1.0, 0.5);
    // From the outermost surface inwards: 18 m down to just above 1 m in steps of 0.15 makes 114
    // surfaces. The radius also picks the texture row, so 9 m reads the middle one.
    for (double l = kT3DRadius; l > kT3DRadiusMin; l -= kT3DRadiusStep) {
        const double t = l / kT3DRadius;
        glBegin(GL_QUAD_STRIP);
        for (double a = -kT3DHalfBearing; a < kT3DHalfBearing; a += kT3DBearingStep) {
            const double s = (a + kT3DHalfBearing) / (2.0 * kT3DHalfBearing);
            const double x = l * std::cos(a), y = l * std::sin(a);
            // The third coordinate runs through the slots: the upper edge shows the last layer and
            // the lower edge the first.
            glTexCoord3d(s, t, 1.0);
            // Both edges share x and y, so the surface stands upright. At 18 m it reaches from
            // about -0.9 to -13.2 in z.
            dsp.Vertex(x, y, l * std::sin(kT3DTopTilt));
            glTexCoord3d(s, t, 0.0);
            dsp.Vertex(x, y, l * std::sin(kT3DBottomTilt));
        }
        glEnd();
    }
    // Puts the earlier texture back before 3D texturing is switched off.
    glBindTexture(GL_TEXTURE_3D, GLuint(previous));
    glDisable(GL_TEXTURE_3D);
}

void CTskVolBuf::ReleaseT3D()
{
    if (m_t3dTex)
        glDeleteTextures(1, &m_t3dTex);
    // With the name at zero the destructor does not queue it again, and a later DrawT3D makes a
    // new one.
    m_t3dTex = 0;
}
