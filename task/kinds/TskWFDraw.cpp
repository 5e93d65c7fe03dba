// CTskWF's drawing: a list of images as points, blocks or both faces of each image, culled by the drawing direction; the volume viewer draws its list the same way.
#include <GL/gl.h>

#include "core/display/Dsp.h"
#include "data/TgtImg.h"
#include "task/kinds/TskWF.h"

namespace {

// The face normal of each orientation code; other codes set none.
struct Orientation {
    GLfloat normal[3];
    bool cullFront;
};
constexpr Orientation kOrientations[] = {
    {{0.0f, 0.0f, -1.0f}, false},
    {{0.0f, 0.0f, 1.0f}, true},
    {{-1.0f, 0.0f, 0.0f}, false},
    {{1.0f, 0.0f, 0.0f}, true},
};
constexpr int kOrientationCount = int(sizeof kOrientations / sizeof kOrientations[0]);

// Each image from head to tail, then the other faces from tail to head, so either side of the trail
// shows whichever way it is seen.
void DrawFaces(CDsp& dsp, const CList_Ptr<CTgtImg>& imgs, int direction)
{
    const bool known = direction >= 0 && direction < kOrientationCount;
    if (known)
        glNormal3fv(kOrientations[direction].normal);
    // Codes other than 0 and 2 cull front faces first.
    const bool cullFront = known ? kOrientations[direction].cullFront : true;
    glEnable(GL_CULL_FACE);
    glCullFace(cullFront ? GL_FRONT : GL_BACK);
    for (COruPtr* pos = imgs.GetHeadPos(); pos;)
        imgs.GetNext(pos)->DrawImg(dsp, 0.0);
    glCullFace(cullFront ? GL_BACK : GL_FRONT);
    for (COruPtr* pos = imgs.GetTailPos(); pos;)
        imgs.GetPrev(pos)->DrawImg(dsp, 0.0);
    glDisable(GL_CULL_FACE);
}

} // namespace

void CTskWF::DrawModel(CDsp& dsp)
{
    DrawImgList(*this, dsp, m_imgs, Direction);
}

void CTskWF::DrawImgList(CTask& task, CDsp& dsp, const CList_Ptr<CTgtImg>& imgs, int direction)
{
    if (dsp.m_viewKind == CDsp::VIEW_NO_CURSOR)
        return;
    if (task.ZBase)
        task.DrawZBase(dsp);
    if (!task.m_palValid)
        task.CalcPalette();

    ImageGlState();

    if (task.DWPoints) {
        glEnable(GL_DEPTH_TEST);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_BLEND);
        for (COruPtr* pos = imgs.GetHeadPos(); pos;) {
            CTgtImg* img = imgs.GetNext(pos);
            if (task.BlkSize == 0.0) {
                img->DrawPoints(dsp, task.ExpThresh, task.m_colTbl, task.ZPal, task.Z0, task.Z1);
            } else {
                glEnable(GL_LIGHTING);
                glShadeModel(GL_SMOOTH);
                img->DrawBlocks(dsp, task.ExpThresh, task.m_colTbl, task.ZPal, task.Z0, task.Z1, task.BlkSize);
            }
        }
        glDisable(GL_LIGHTING);
        return;
    }
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    DrawFaces(dsp, imgs, direction);
}
