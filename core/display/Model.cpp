// CModel: reading a ".3ds" file into meshes and materials, and immediate-mode two-sided drawing.
#include "core/display/Model.h"

#include "core/base/OruReport.h"
#include "core/base/ReportCodes.h"
#include "platform/sys/Paths.h"
#include "platform/sys/TextFile.h"

#include <GL/gl.h>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>

CModel::~CModel()
{
    Clear();
}

void CModel::Clear()
{
    // Only a model that holds a display list makes a GL call here, and that call needs the list's
    // context current. Resetting the flag lets Clear run again without deleting the list twice.
    if (dispListValid) {
        glDeleteLists(dispList, 1);
        dispListValid = 0;
    }
    meshes.clear();
    materials.clear();
}

void CModel::Read3DS(std::string filePath)
{
    // Clearing comes before every check, so "None", an unreadable file or a wrong format all leave
    // an empty model.
    Clear();
    if (filePath.empty() || filePath == "None")
        return;
    path = filePath;
    // The folder keeps its separator because the reader puts it straight in front of texture
    // names: "models/ship.3ds" gives "models/", a bare file name gives an empty folder.
    const size_t cut = filePath.find_last_of("/\\");
    folder = cut == std::string::npos ? std::string() : filePath.substr(0, cut + 1);

    std::string bytes;
    std::error_code ec;
    const bool regular = Sys::IsRegularFile(Sys::NativePath(filePath));
    const auto size = regular ? std::filesystem::file_size(Sys::NativePath(filePath), ec) : 0;
    const char* cause = nullptr;
    // The size is tested before the read, so an oversized file is never loaded into memory. A
    // failed read that leaves errno at 0 is reported as EIO, since 0 would read as success.
    if (!regular)
        cause = "Not a file";
    else if (ec || size > Model3ds::kMaxFileBytes)
        cause = ec ? "Unable to read" : "File too large";
    else if (!Sys::ReadFileBytes(Sys::NativePath(filePath), bytes))
        cause = std::strerror(errno ? errno : EIO);
    if (cause) {
        Oru::Alarm(OruAlarm::kModelFile, 1, "Model Read: Unable to load %s, cause=%s", filePath.c_str(), cause);
        return;
    }
    Model3ds::Contents c;
    if (Model3ds::Read(bytes, Sys::NativePath(folder), c) == Model3ds::Result::NotIn3ds) {
        Oru::Alarm(OruAlarm::kModelFormat, 1, "Model Read: Unable to load %s, cause=Not in 3DS format",
                   filePath.c_str());
        return;
    }
    // Damage raises the alarm but does not return: the meshes and materials read before it are
    // still used.
    if (c.damaged)
        Oru::Alarm(OruAlarm::kModelFile, 1, "Model Read: Unable to load %s, cause=%s", filePath.c_str(),
                   "Damaged chunk");
    meshes = std::move(c.meshes);
    materials.reserve(c.materials.size());
    for (const C3dsMtrl& m : c.materials) {
        CDspMtrl d;
        d.m_name = m.name;
        d.m_ambient = CRgbf(m.ambient[0], m.ambient[1], m.ambient[2], 1.0f);
        d.m_diffuse = CRgbf(m.diffuse[0], m.diffuse[1], m.diffuse[2], 1.0f);
        d.m_specular = CRgbf(m.specular[0], m.specular[1], m.specular[2], 1.0f);
        d.m_shininess = 128.0f;
        d.m_transparency = m.transparency;
        d.m_dblSided = m.dblSided;
        d.m_texFile = m.texFile;
        materials.push_back(std::move(d));
    }
}

void CModel::DrawModel(CDsp&)
{
    glEnable(GL_COLOR_MATERIAL);
    glEnable(GL_CULL_FACE);
    glEnable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);
    glFrontFace(GL_CCW);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    for (const CMesh& mesh : meshes) {
        const size_t nv = mesh.verts.size();
        const bool textured = !mesh.texCds.empty();
        for (const CMtrlList& list : mesh.mtrlLists) {
            // The material is chosen before glBegin, because GL allows few state calls inside a
            // begin/end pair. If several share the name, the last one applied stays in force.
            for (CDspMtrl& m : materials)
                if (m.m_name == list.name)
                    m.SetMtrl();
            glBegin(GL_TRIANGLES);
            for (uint16_t fi : list.faces) {
                if (fi >= mesh.faces.size())
                    continue;
                const CFace& f = mesh.faces[fi];
                // Corner numbers are signed 16-bit values straight from the file: 40000 arrives as
                // -25536, fails the test for k >= 0, and the face is skipped.
                const int idx[3] = {f.a, f.b, f.c};
                bool inside = true, withTex = textured;
                for (int k : idx) {
                    inside = inside && k >= 0 && size_t(k) < nv;
                    // One corner without a texture coordinate turns them off for the whole face.
                    withTex = withTex && k >= 0 && size_t(k) < mesh.texCds.size();
                }
                if (!inside)
                    continue;
                const CV3 &p = mesh.verts[size_t(f.a)], &q = mesh.verts[size_t(f.b)], &r = mesh.verts[size_t(f.c)];
                // The cross product of edges p to q and q to r faces the side from which the
                // corners run counter-clockwise: (0,0,0), (1,0,0), (0,1,0) give (0,0,1).
                const double ux = q.x - p.x, uy = q.y - p.y, uz = q.z - p.z;
                const double vx = r.x - q.x, vy = r.y - q.y, vz = r.z - q.z;
                double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
                const double len = std::sqrt(nx * nx + ny * ny + nz * nz);
                // A face with no area keeps a zero normal instead of dividing by zero.
                if (len != 0) {
                    nx /= len;
                    ny /= len;
                    nz /= len;
                }
                auto vertex = [&](int k) {
                    // The coordinate must precede glVertex3d, which emits the vertex with the
                    // current attributes.
                    if (withTex)
                        glTexCoord2f(mesh.texCds[size_t(k)].u, mesh.texCds[size_t(k)].v);
                    const CV3& v = mesh.verts[size_t(k)];
                    glVertex3d(v.x, v.y, v.z);
                };
                // Both sides: the front as written, the back reversed, so culling never hides a face.
                glNormal3d(nx, ny, nz);
                vertex(f.a);
                vertex(f.b);
                vertex(f.c);
                glNormal3d(-nx, -ny, -nz);
                vertex(f.c);
                vertex(f.b);
                vertex(f.a);
            }
            glEnd();
        }
    }
}

CMdlDb::~CMdlDb()
{
    RemoveAll();
}
