// CTgtImg drawing on the GL thread: the image texture on its geometry or as a fan, the zoom fan, grid, boundaries, targets, points and blocks.
#include "data/TgtImg.h"
#include "data/TgtImgTex.h"

#include "core/base/Oru.h"
#include "core/display/ColTbl.h"
#include "core/display/Dsp.h"
#include "core/math/ML.h"
#include "core/report/OruReport.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Names queued by destroyed images go first, in the context that made them (all contexts share them).
void ReleaseQueuedTextures()
{
    std::vector<uint32_t> ids;
    CTgtImg::TakeTexReleases(ids);
    if (!ids.empty()) glDeleteTextures(GLsizei(ids.size()), ids.data());
}

// Binds the texture, making its name first, and uploads w x h RGBA texels when asked. Only the first
// usedRows rows are ever sampled (the row after the last drawn one takes part in its filtering), so a
// texture that already has the size gets just those rows: an image uses a fraction of its rows, and
// storage made anew for each image would be wasted work.
void BindTexture(uint32_t& id, bool upload, unsigned w, unsigned h, unsigned usedRows, const void* texels)
{
    if (!id) glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    if (!upload) return;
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

void EndTextured() { glPopAttrib(); }

void FanEdge(double theta, double rN, double rF, double s, double t)
{
    glTexCoord2d(s, t);
    glVertex3d(rF * std::cos(theta), rF * std::sin(theta), 0.0);
    glTexCoord2d(s, 0.0);
    glVertex3d(rN * std::cos(theta), rN * std::sin(theta), 0.0);
}

void SetColour(const CRgb& c) { glColor4ub(c.r, c.g, c.b, c.a); }

// The colour of a point of value level at depth z, as targets, points and their blocks share it.
CRgb LevelColour(const CColTbl& ct, int zMode, double z0, double z1, double z, unsigned level)
{
    const unsigned n = unsigned(ct.entries.size());
    if (!zMode) return TexBuild::Entry(ct, level * n / 256);
    CRgb c = TexBuild::Entry(ct, unsigned(TexBuild::DepthIndex(z, z0, z1, int(n))));
    const unsigned f = std::min(level + 50u, 255u);
    c.r = uint8_t(c.r * f / 255), c.g = uint8_t(c.g * f / 255), c.b = uint8_t(c.b * f / 255);
    return c;
}

} // namespace

void CTgtImg::DrawImg(CDsp& dsp, double transparency)
{
    ReleaseQueuedTextures();
    if (!m_pTex || !m_nBrgs || !m_nTexRows) {
        Oru::Status(6040, 0, "Not drawing image IMG:%s Brgs:%d Height:%d", m_pTex ? "OK" : "FAIL", int(m_nBrgs),
                    int(m_nTexRows));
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
        if (!nr.Finite() || !fr.Finite()) continue;
        const double s = (double(b) + 0.5) / m_nBrgs;
        glTexCoord2d(s, t);
        dsp.VertexZ(fr, -fr.z);
        glTexCoord2d(s, 0.0);
        dsp.VertexZ(nr, -nr.z);
    }
    glEnd();
    EndTextured();
}

void CTgtImg::DrawFan(double brgOffset, int mirror, float transparency)
{
    ReleaseQueuedTextures();
    if (!m_pTex || !m_nBrgs || !m_nTexRows) {
        Oru::Status(6041, 0, "Not drawing image IMG:%s Brgs:%d Height:%d", m_pTex ? "OK" : "FAIL", int(m_nBrgs),
                    int(m_nTexRows));
        return;
    }
    const CPing& ping = *Ping();
    const double perSample = ping.SamplePeriod * ping.SosAtXd * 0.5;
    const double rN = m_nStartRng * perSample, rF = m_nEndRng * perSample;
    if (m_nBrgs != uint32_t(std::max<int>(ping.NumBeams, 0)))
        Oru::Status(6042, 0, "m_nBrgs %d, numBeams %d", int(m_nBrgs), int(ping.NumBeams));

    BeginTextured(transparency);
    BindTexture(m_texId, m_bTexDirty, m_nBrgs, m_nTexRows, m_nTexUsed, m_pTex);
    m_bTexDirty = 0;
    const double t = double(m_nTexUsed) / m_nTexRows;
    // Beams beyond the bearing table have no direction to draw in.
    const uint32_t beams = ping.Bearings() ? std::min<uint32_t>(m_nBrgs, uint32_t(std::max<int>(ping.NumBeams, 0))) : 0;
    glBegin(GL_TRIANGLE_STRIP);
    for (uint32_t b = 0; b < beams; ++b) {
        const uint32_t col = mirror ? m_nBrgs - b - 1 : b;
        FanEdge(ping.Bearings()[b] + brgOffset, rN, rF, (col + 0.5) / m_nBrgs, t);
    }
    glEnd();
    EndTextured();
}

void CTgtImg::DrawAZFan(double brgOffset, int mirror, double transparency)
{
    ReleaseQueuedTextures();
    const unsigned rows = m_nTexRows / 2;
    // A texture sized for another zoom geometry is not drawn either: its buffer would not match.
    const bool sized = m_nAZTexBrgs == m_nAZBrgs && m_nAZTexRows == m_nTexRows && rows;
    if (!m_pAZTex || !m_nAZBrgs || !m_nAZRngs || !sized) {
        Oru::Status(6043, 0, "Not drawing image IMG:%s Brgs:%d Rngs:%d", m_pAZTex ? "OK" : "FAIL", int(m_nAZBrgs),
                    int(m_nAZRngs));
        return;
    }
    const CPing& ping = *Ping();
    const CAcousticZoom& zoom = ping.AcousticZoom;
    if (m_nAZBrgs != zoom.CompressionAux)
        Oru::Alarm(6044, 1, "m_nAZBrgs %d, numBeams %d", int(m_nAZBrgs), int(zoom.CompressionAux));
    const double k = ping.BaseMF ? ping.SosAtXd * 0.5 * zoom.RangeCompression / ping.BaseMF : 0.0;
    const double rN = m_nAZStartRng * k, rF = m_nAZEndRng * k;

    BeginTextured(transparency);
    BindTexture(m_azTexId, true, m_nAZBrgs, rows, m_nAZTexUsed, m_pAZTex);
    const double t = double(m_nAZTexUsed) / rows;
    const uint32_t lastBrg = ping.Bearings() && ping.NumBeams > 0
                                 ? std::min<uint32_t>(m_nAZEndBrg, uint32_t(ping.NumBeams) - 1)
                                 : 0;
    glBegin(GL_TRIANGLE_STRIP);
    for (uint32_t b = m_nAZStartBrg; ping.Bearings() && b <= lastBrg && ping.NumBeams > 0; ++b) {
        const double col = mirror ? double(m_nAZStartBrg) - b - 1 + m_nAZBrgs : double(b - m_nAZStartBrg);
        FanEdge(ping.Bearings()[b] + brgOffset, rN, rF, (col + 0.5) / m_nAZBrgs, t);
    }
    glEnd();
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
    if (!(R > 0.0) || !(step > 0.0) || R / step > 10000.0) return;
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
            if (at >= half) break;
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
        if (bnd->m_type != 0 || !bnd->Rngs()) continue;
        const CSbRng* rngs = bnd->Rngs();
        const int64_t first = int64_t(bnd->m_startBeam) - int64_t(m_nStartBrg);
        auto emit = [&](int64_t k, bool far) {
            const int64_t i = first + k;
            if (i < 0 || i >= dirs || !(rngs[k].m_near >= 0.0)) return;
            const CV3 p = org + m_beamDirs[size_t(i)] * (far ? rngs[k].m_far : rngs[k].m_near);
            dsp.VertexZ(p, -p.z);
        };
        glBegin(GL_LINE_LOOP);
        for (int64_t k = 0; k < int64_t(bnd->m_nRngs); ++k) emit(k, false);
        for (int64_t k = int64_t(bnd->m_nRngs) - 1; k >= 0; --k) emit(k, true);
        glEnd();
    }
}

void CTgtImg::DrawTgts(CDsp& dsp)
{
    ReleaseQueuedTextures();
    if (!m_tgtRec.head) return;
    const bool slot1 = m_tgtRec.m_slot == 1;
    glPointSize(3.0f);
    glBegin(GL_POINTS);
    int drawn = 0, lastState = -1;
    for (COruPtr* n = m_tgtRec.head; n; n = n->next) {
        const CTgt* tgt = static_cast<const CTgt*>(n->data);
        if (tgt->m_state == 0) continue;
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
    Oru::Status(6031, 0, "Drawing Tgts: %d", drawn);
}

void CTgtImg::DrawTgtsAsBlocks(CDsp& dsp, CColTbl& ct, int zMode, double z0, double z1)
{
    ReleaseQueuedTextures();
    if (ct.entries.empty()) return;
    const CV3 o = dsp.m_origin;
    glPointSize(5.0f);
    glBegin(GL_POINTS);
    for (COruPtr* n = m_tgtRec.head; n; n = n->next) {
        const CTgt* tgt = static_cast<const CTgt*>(n->data);
        const CV3& p = tgt->m_pos;
        if (tgt->m_state == 0 || !(z0 < p.z && p.z < z1)) continue;
        SetColour(LevelColour(ct, zMode, z0, z1, p.z, tgt->m_level));
        glVertex3d(p.x - o.x, p.y - o.y, -p.z);
    }
    glEnd();
}

void CTgtImg::DrawPoints(CDsp& dsp, double threshold, CColTbl& ct, int zMode, double z0, double z1)
{
    ReleaseQueuedTextures();
    if (!m_pData || ct.entries.empty()) return;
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
            if (v > floorValue && (best < 0 || v > peak)) best = int(l), peak = v;
        }
        if (best < 0) continue;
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
    if (!m_pData || !n) return;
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
            if (!(p > threshold)) continue;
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
