// CTgtImgBuf drawn into an OpenGL display: the slices oldest to newest and back, their targets and range slices.
#include <GL/gl.h>

#include <algorithm>

#include "core/base/OruReport.h"
#include "core/display/Dsp.h"
#include "data/TgtImg.h"
#include "sequencer/pantilt/TgtImgBuf.h"
#include "sequencer/rx/Kel4ReportCodes.h"

namespace {

// Reversed volumes are seen from below: the normal flips and the other face is culled first.
void FaceTheViewer(int reverse)
{
    glNormal3d(0.0, 0.0, reverse ? 1.0 : -1.0);
}

} // namespace

void CTgtImgBuf::Draw(CDsp& dsp, int outline, int all)
{
    FaceTheViewer(m_reverse);
    const GLenum first = m_reverse ? GL_FRONT : GL_BACK;
    glCullFace(first);
    glEnable(GL_CULL_FACE);

    const int newest = Newest();
    if (outline && newest >= 0) {
        const CTgtImg& img = *items[newest];
        const size_t beams = std::min({size_t(img.m_nBrgs), img.m_nearPts.size(), img.m_farPts.size()});
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        glDisable(GL_LIGHTING);
        glDisable(GL_TEXTURE_2D);
        glColor3d(0.2, 0.2, 0.0);
        glBegin(GL_LINE_LOOP);
        for (size_t b = 0; b < beams; ++b)
            dsp.VertexZ(img.m_nearPts[b], -img.m_nearPts[b].z);
        for (size_t b = beams; b-- > 0;)
            dsp.VertexZ(img.m_farPts[b], -img.m_farPts[b].z);
        glEnd();
        glPopAttrib();
    }

    // The slots to draw, oldest first: the whole ring from head, or the newest alone.
    std::vector<CTgtImg*> order;
    if (all) {
        const uint32_t from = m_head >= 0 && uint32_t(m_head) < count ? uint32_t(m_head) : 0u;
        for (uint32_t i = 0; i < count; ++i)
            order.push_back(items[(from + i) % count]);
    } else if (newest >= 0) {
        order.push_back(items[newest]);
    }
    for (CTgtImg* img : order)
        img->DrawImg(dsp, 0.0);
    glCullFace(first == GL_BACK ? GL_FRONT : GL_BACK);
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        (*it)->DrawImg(dsp, 0.0);
    Oru::Status(Kel4Status::kVolumeDraw, StatusState::kShown, "Drawing %d images", all ? int(count) : 1);
}

void CTgtImgBuf::DwPts(CDsp& dsp)
{
    for (uint32_t k = 0; k < count; ++k)
        items[k]->DrawTgts(dsp);
}

void CTgtImgBuf::DwImgs(CDsp& dsp, int from, int to)
{
    FaceTheViewer(m_reverse);
    DrawSliceStrips(dsp, from, to);
}
