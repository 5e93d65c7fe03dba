// 3D models drawn under Xvfb: faces in material lists show from both sides, faces in none do not.
#include "GLFixture.h"
#include "TestDsp.h"

#include "core/display/Dsp.h"
#include "core/display/Model.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

namespace {

struct ModelDsp : TestDsp {
    CModel* model = nullptr;
    // No shared-cursor marker in the middle of the picture.
    ModelDsp() : TestDsp("Model View")
    {
        m_viewKind = VIEW_NO_CURSOR;
        m_half = 2;
    }
    void RenderScene() override
    {
        if (model)
            model->DrawModel(*this);
    }
};

// A square of two faces around the origin, wound as given.
CModel Square(bool listed, bool reversed)
{
    CModel m;
    CMesh mesh;
    for (auto [x, y] : {std::pair{-1.0, -1.0}, {1.0, -1.0}, {1.0, 1.0}, {-1.0, 1.0}})
        mesh.verts.emplace_back(x, y, 0.0);
    CFace a, b;
    a.a = 0, a.b = reversed ? 2 : 1, a.c = reversed ? 1 : 2;
    b.a = 0, b.b = reversed ? 3 : 2, b.c = reversed ? 2 : 3;
    mesh.faces = {a, b};
    if (listed) {
        CMtrlList l;
        l.name = "Hull";
        l.faces = {0, 1, 7}; // 7 is no face: skipped
        mesh.mtrlLists.push_back(l);
    }
    m.meshes.push_back(mesh);
    CDspMtrl hull;
    hull.m_name = "Hull";
    m.materials.push_back(hull);
    return m;
}

TEST(Model, FacesInMaterialListsShowFromBothSides)
{
    SKIP_WITHOUT_GL();
    TestGL::TempImages tmp;
    ModelDsp d;
    d.Open(40, 200);
    TestGL::Pump();
    struct Case {
        bool listed, reversed, drawn;
    } const cases[] = {{true, false, true}, {true, true, true}, {false, false, false}};
    COLORREF background = 0;
    {
        d.model = nullptr;
        d.ExportImage(tmp.root + "/empty.png", 64, 64);
        CImage img;
        ASSERT_TRUE(img.Load(tmp.root + "/empty.png"));
        background = img.GetPixel(32, 32);
    }
    for (const Case& c : cases) {
        CModel m = Square(c.listed, c.reversed);
        d.model = &m;
        d.ExportImage(tmp.root + "/m.png", 64, 64);
        CImage img;
        ASSERT_TRUE(img.Load(tmp.root + "/m.png"));
        EXPECT_EQ(img.GetPixel(32, 32) != background, c.drawn) << "listed " << c.listed << " reversed " << c.reversed;
        d.model = nullptr;
    }
}

} // namespace
