// OpenGL drawing of nodes, trails and vehicles; 3D models are read once per file and shared by the nodes naming them.
#include <GL/gl.h>

#include <map>
#include <string>

#include "core/controls/EMenu.h"
#include "core/display/Dsp.h"
#include "core/display/Model.h"
#include "core/math/ML.h"
#include "vehicle/NdXd.h"
#include "vehicle/Trail.h"
#include "vehicle/Vehicle.h"

namespace {

// Models by file name, read on first use (main thread only, as all drawing).
CModel* ModelOf(const std::string& file)
{
    static std::map<std::string, CModel> models;
    if (file.empty() || file == "None")
        return nullptr;
    // try_emplace adds an empty entry on the first request and added is true just then, so a file
    // that yields no meshes is remembered too: later calls return null without reading it again.
    auto [it, added] = models.try_emplace(file);
    if (added)
        it->second.Read3DS(file);
    return it->second.meshes.empty() ? nullptr : &it->second;
}

// OpenGL applies the last call to the vertices first, so a point is rolled, then pitched, then
// turned to the heading. The axis (0, 0, -1) makes headings run clockwise seen from +z: at 90
// degrees the point (0, 1, 0) goes to (1, 0, 0).
void RotateLike(const CMat& p)
{
    glRotated(p.Heading() * ML::r2d, 0, 0, -1);
    glRotated(p.Pitch() * ML::r2d, 1, 0, 0);
    glRotated(p.Roll() * ML::r2d, 0, 1, 0);
}

void DrawArray(CNdArr& arr, CDsp& dsp, double t)
{
    const CArrType* row = arr.Details();
    if (!arr.showModel || !row)
        return;
    // The array is a strip centred on its own origin: 100 elements at a pitch of 0.01 give w = 1,
    // drawn from x = -0.5 to 0.5.
    const double w = row->Elements * double(row->Pitch);
    CMat p;
    double aux = 0.0;
    glPushMatrix();
    arr.GetRelAtTime(t, p, aux, nullptr);
    glTranslated(p.X(), p.Y(), -p.Z());
    RotateLike(p);
    dsp.SetColour(0);
    glBegin(GL_QUADS);
    glVertex3d(-w / 2, 0.01, 0);
    glVertex3d(-w / 2, -0.01, 0);
    glVertex3d(w / 2, -0.01, 0);
    glVertex3d(w / 2, 0.01, 0);
    glEnd();
    glPopMatrix();
}

void DrawOne(CNode& n, CDsp& dsp, double t)
{
    if (auto* arr = dynamic_cast<CNdArr*>(&n)) {
        DrawArray(*arr, dsp, t);
        return;
    }
    CMat p;
    double aux = 0.0;
    glPushMatrix();
    n.GetRelAtTime(t, p, aux, nullptr);
    glTranslated(p.X(), p.Y(), -p.Z());
    if (n.showMarker) {
        // GL_ENABLE_BIT brings back lighting, texturing and point smoothing at the pop, but
        // neither the colour nor the point size, so later drawing has to set its own.
        glPushAttrib(GL_ENABLE_BIT);
        glDisable(GL_LIGHTING);
        glDisable(GL_TEXTURE_2D);
        dsp.SetColour(n.markerColour);
        glPointSize(n.markerSize);
        glEnable(GL_POINT_SMOOTH);
        glBegin(GL_POINTS);
        glVertex3d(0, 0, 0);
        glEnd();
        if (n.showLabel)
            CDsp::DrawBmpText(CDsp::LIST_SMALL_FONT, CV3(), "%s", n.name.c_str());
        glPopAttrib();
    }
    RotateLike(p);
    if (n.showModel) {
        if (CModel* m = ModelOf(n.modelFile)) {
            // The marker colour survives glPopAttrib, so without this call it would carry over to
            // the model.
            dsp.SetColour(0xFFFFFF);
            m->DrawModel(dsp);
        }
    }
    // Popped before the children are visited, so each child's pose applies to the matrix this node
    // was entered with, not on top of this node's own pose.
    glPopMatrix();
    for (COruPtr* c = n.GetHeadPos(); c; c = c->next)
        static_cast<CNode*>(c->data)->DrawNode(dsp, t);
}

void DrawTrail(CTrail& trail, CDsp& dsp)
{
    if (!trail.enabled)
        return;
    auto each = [&](GLenum mode) {
        glBegin(mode);
        for (COruPtr* p = trail.GetHeadPos(); p; p = p->next) {
            const auto* e = static_cast<CTrlEnt*>(p->data);
            dsp.Vertex(CV3(e->x, e->y, e->z), 0);
        }
        glEnd();
    };
    // Width, size and colour are set before each() runs, because OpenGL refuses glLineWidth and
    // glPointSize between glBegin and glEnd.
    if (trail.showLine) {
        dsp.SetColour(trail.lineColour);
        glLineWidth(trail.lineWidth);
        each(GL_LINE_STRIP);
    }
    if (trail.showPoints) {
        dsp.SetColour(trail.pointColour);
        glPointSize(trail.pointSize);
        glEnable(GL_POINT_SMOOTH);
        each(GL_POINTS);
    }
}

const bool s_drawHooked = [] {
    CNode::s_drawNode = DrawOne;
    return true;
}();

} // namespace

void CVehicle::DrawModel(CDsp& dsp)
{
    if (dsp.m_viewKind == CDsp::VIEW_NO_CURSOR)
        return;
    glEnable(GL_CULL_FACE);
    glEnable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);
    glFrontFace(GL_CW);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glColor3f(1, 1, 1);
    CMat m;
    double heave = 0.0;
    crp.GetMatAtTime(dsp.m_eyeTime, m, heave, true);
    glPushMatrix();
    // The origin is subtracted in double before OpenGL gets the numbers: near 500000 a float moves
    // in steps of about 0.03, which would make the vehicle jitter.
    glTranslated(m.X() - dsp.m_drawOrg.x, m.Y() - dsp.m_drawOrg.y, -m.Z());
    RotateLike(m);
    crp.DrawNode(dsp, dsp.m_eyeTime);
    glPopMatrix();
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    // Trail entries are world positions, so they are drawn after the vehicle's matrix is popped.
    // The walk covers the root and its direct children, not deeper nodes.
    if (drawTrails) {
        DrawTrail(crp.trail, dsp);
        for (COruPtr* c = crp.GetHeadPos(); c; c = c->next)
            DrawTrail(static_cast<CNode*>(c->data)->trail, dsp);
    }
}

int CVehicle::OnMenu(CDsp&, CEMenu& menu)
{
    if (!crp.posNode)
        return 0;
    menu.AddCmd("Centre Display", this, &CVehicle::CentreOnVehicle);
    // The label names what a click will do, so it is chosen from the state at the moment the menu
    // is built.
    menu.AddCmd(drawTrails ? "Disable Snail Trails" : "Enable Snail Trails", this, &CVehicle::ToggleTrail);
    return 1;
}
