// Colours, lights and materials, and the table of named default materials.
#include "core/display/DspMtrl.h"

#include "core/base/OruReport.h"
#include "core/base/ReportCodes.h"
#include "core/display/Dsp.h"
#include "core/display/DspGL.h"
#include "core/display/Mdl.h"
#include "core/settings/ESet.h"
#include "platform/gui/App.h"
#include "platform/gui/GL.h"
#include "platform/gui/Image.h"
#include "platform/sys/Archive.h"
#include "platform/sys/Paths.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdio>
#include <vector>

// ---- CRgb ----

namespace {

// Does the colour arithmetic, derives the values of a light, and applies materials and their
// textures to OpenGL, with a table of default materials at the end. Byte colours are scaled and
// divided through clamping helpers, while lights and materials keep floats in the layout that
// OpenGL reads. A material gets its texture late: SetMtrl calls Load when a file is named and no
// texture is held, and copies made afterwards share the result. SetupLight, Load, Bind and SetMtrl
// need a current context.
uint8_t ClampByte(double v)
{
    return uint8_t(std::clamp(v, 0.0, 255.0));
}

// The product is clamped and then cut, not rounded: 200 * 1.5 gives 255, and 101 * 0.5 gives 50.
uint8_t Scaled(uint8_t c, double factor)
{
    return ClampByte(c * std::max(factor, 0.0));
}

// Zero is handled apart because 0 / 0 is not a number, which clamping would let through to the
// byte conversion. Otherwise 100 / 0.25 is 400 and becomes 255.
uint8_t Divided(uint8_t c, double divisor)
{
    divisor = std::max(divisor, 0.0);
    if (divisor == 0.0)
        return c ? 255 : 0;
    return ClampByte(c / divisor);
}

} // namespace

// 0x00FF8000 gives r = 0, g = 0x80 and b = 0xFF. The top byte is not read, so the fourth component
// keeps its value.
void CRgb::SetCol(uint32_t colour)
{
    r = uint8_t(colour);
    g = uint8_t(colour >> 8);
    b = uint8_t(colour >> 16);
}

CRgb CRgb::operator+(const CRgb& o) const
{
    CRgb c = *this;
    c += o;
    // The compound operator leaves the fourth byte alone, so the result would otherwise inherit it
    // from the left operand. The operators * and / do the same.
    c.a = 255;
    return c;
}

// The sums are formed as int, so 255 + 255 does not overflow, and halves are dropped: 255 and 0
// give 127. The order of a chain matters: in a + b + c, c counts for half and a and b for a
// quarter each.
CRgb& CRgb::operator+=(const CRgb& o)
{
    r = uint8_t((r + o.r) / 2);
    g = uint8_t((g + o.g) / 2);
    b = uint8_t((b + o.b) / 2);
    return *this;
}

CRgb CRgb::operator*(double factor) const
{
    CRgb c = *this;
    c *= factor;
    c.a = 255;
    return c;
}

// Each call cuts to whole bytes, so steps do not cancel out: 101 scaled by 0.5 and then by 2 ends
// at 100.
CRgb& CRgb::operator*=(double factor)
{
    r = Scaled(r, factor);
    g = Scaled(g, factor);
    b = Scaled(b, factor);
    return *this;
}

CRgb CRgb::operator/(double divisor) const
{
    CRgb c = *this;
    c /= divisor;
    c.a = 255;
    return c;
}

CRgb& CRgb::operator/=(double divisor)
{
    r = Divided(r, divisor);
    g = Divided(g, divisor);
    b = Divided(b, divisor);
    return *this;
}

void CRgb::Serialize(CArchive& ar)
{
    // Both branches must keep the same order of four bytes, or archived colours would be read with
    // their components exchanged.
    if (ar.IsStoring()) {
        ar.WriteU8(r);
        ar.WriteU8(g);
        ar.WriteU8(b);
        ar.WriteU8(a);
    } else {
        r = ar.ReadU8();
        g = ar.ReadU8();
        b = ar.ReadU8();
        a = ar.ReadU8();
    }
}

void CRgb::Settings(const std::string& key, CESetObj& obj)
{
    if (obj.IsStoring()) {
        // The fourth byte is not written, and reading leaves it as it is.
        obj.Add(key, "%d, %d, %d", r, g, b);
        return;
    }
    std::string text;
    int red, green, blue;
    // The numbers go into locals first, so a text such as "10, 20" changes no component. Blanks
    // after the commas are optional: "10,20,30" is read too.
    if (obj.GetItm(key, text) && std::sscanf(text.c_str(), "%d, %d, %d", &red, &green, &blue) == 3) {
        r = uint8_t(red);
        g = uint8_t(green);
        b = uint8_t(blue);
    }
}

// ---- CRgbf ----

void CRgbf::Serialize(CArchive& ar)
{
    // One list of addresses gives storing and loading the same component order.
    float* v[] = {&r, &g, &b, &a};
    for (float* f : v) {
        if (ar.IsStoring())
            ar.WriteFloat(*f);
        else
            *f = ar.ReadFloat();
    }
}

// ---- CDspLight ----

CDspLight::CDspLight()
{
    // The three term arrays start as zeros. With the default white colour and factors this makes
    // each ambient colour component 0.4, diffuse 1 and specular 0.
    CalculateValues();
}

void CDspLight::ConfigureColour(uint32_t colour)
{
    m_red = (colour & 0xFF) / 255.0;
    m_green = ((colour >> 8) & 0xFF) / 255.0;
    m_blue = ((colour >> 16) & 0xFF) / 255.0;
    CalculateValues();
}

// Must run after any direct change to the base colour or a factor, since SetupLight reads just the
// derived arrays. A strong factor saturates: 0.8 * 2 becomes 1.
void CDspLight::CalculateValues()
{
    auto term = [this](float* out, double factor) {
        out[0] = std::clamp(float(m_red * factor), 0.0f, 1.0f);
        out[1] = std::clamp(float(m_green * factor), 0.0f, 1.0f);
        out[2] = std::clamp(float(m_blue * factor), 0.0f, 1.0f);
        // Fixed-function lighting takes the resulting alpha from the material's diffuse colour, so
        // the light's fourth component does not affect it.
        out[3] = 0.0f;
    };
    term(m_ambient, m_ambFactor);
    term(m_diffuse, m_difFactor);
    term(m_specular, m_specFactor);
}

void CDspLight::SetupLight() const
{
    if (!m_enabled) {
        glDisable(m_light);
        return;
    }
    glEnable(m_light);
    glLightfv(m_light, GL_AMBIENT, m_ambient);
    glLightfv(m_light, GL_DIFFUSE, m_diffuse);
    glLightfv(m_light, GL_SPECULAR, m_specular);
    // A fourth component of 0, the default, makes the light directional: the first three give a
    // direction and not a place.
    glLightfv(m_light, GL_POSITION, m_position);
}

// ---- CDspMtrl ----

// One texture name shared by the copies of a material. The last copy deletes it on the main thread
// with a context of the share group current.
struct CDspMtrl::Tex {
    GLuint name = 0;
    ~Tex()
    {
        if (!name)
            return;
        // The deletion may be posted and run after this object is gone, so the lambda carries the
        // name by value and does not touch the object.
        const GLuint n = name;
        auto drop = [n] {
            if (Gui::HasCurrentContext()) {
                glDeleteTextures(1, &n);
                return;
            }
            // The names belong to the whole share group, so the shared context can delete a
            // texture that was made in another context.
            if (Gui::MakeCurrent(CDsp::s_sharedRC)) {
                glDeleteTextures(1, &n);
                Gui::DoneCurrent();
            }
        };
        if (Gui::IsMainThread())
            drop();
        else
            Gui::PostToMain(drop);
    }
};

CDspMtrl::CDspMtrl() = default;

CDspMtrl::CDspMtrl(const std::string& name, double ar, double ag, double ab, double aa, double dr, double dg, double db,
                   double da, double sr, double sg, double sb, double sa, double shininess)
    : m_name(name), m_ambient(float(ar), float(ag), float(ab), float(aa)),
      m_diffuse(float(dr), float(dg), float(db), float(da)), m_specular(float(sr), float(sg), float(sb), float(sa)),
      m_shininess(float(shininess))
{}

CDspMtrl::~CDspMtrl() = default;

uint32_t CDspMtrl::Texture() const
{
    return m_tex ? m_tex->name : 0;
}

// Item is called alike for reading and writing; the colours are packed into one text each and need
// their own two branches. Their alpha is not part of that text.
void CDspMtrl::Settings(CESetObj& obj)
{
    obj.Item("MatName", m_name);
    obj.Item("Shininess", m_shininess);
    obj.Item("Transparency", m_transparency);
    obj.Item("DblSided", m_dblSided);
    obj.Item("TexName", m_texFile);
    struct Colour {
        const char* key;
        CRgbf* c;
    } colours[] = {{"Ambient", &m_ambient}, {"Diffuse", &m_diffuse}, {"Specular", &m_specular}};
    for (const Colour& e : colours) {
        if (obj.IsStoring()) {
            obj.Add(e.key, "%f,%f,%f", double(e.c->r), double(e.c->g), double(e.c->b));
            continue;
        }
        std::string text;
        float r, g, b;
        char rest;
        // The trailing %c catches surplus text: "1,0,0" converts three values and is accepted,
        // while "1,0,0,1" converts a fourth and leaves the colour unchanged.
        if (obj.GetItm(e.key, text) && std::sscanf(text.c_str(), "%f,%f,%f %c", &r, &g, &b, &rest) == 3) {
            e.c->r = r;
            e.c->g = g;
            e.c->b = b;
        }
    }
}

namespace {

// The texture file as it lies on disk: names from settings and model files were made on a file system
// that ignores case. Empty when there is no such regular file.
std::string TextureFile(const std::string& path)
{
    // The exact name is tried first; the search that ignores case runs just when that fails.
    const std::string native = Sys::NativePath(path);
    if (Sys::IsRegularFile(native))
        return native;
    std::string found;
    // The search takes a start directory and a path below it: "/data/Tex.bmp" becomes "/" and
    // "data/Tex.bmp", while a relative path starts at the working directory.
    if (!native.empty() && native[0] == '/')
        found = Sys::ResolveCaseInsensitive("/", native.substr(1));
    else
        found = Sys::ResolveCaseInsensitive(".", native);
    return Sys::IsRegularFile(found) ? found : std::string();
}

} // namespace

// A missing, unreadable or refused image leaves the present texture in place, because the old one
// is released after those checks.
int CDspMtrl::Load(std::string path)
{
    const std::string file = TextureFile(path);
    CImage img;
    if (file.empty() || !img.Load(file) || img.IsNull())
        return 0;
    const int w = img.GetWidth(), h = img.GetHeight();
    // The proxy target asks whether such a texture would be accepted without storing one; a width
    // of 0 read back means it was refused.
    glTexImage2D(GL_PROXY_TEXTURE_2D, 0, GL_RGB, w, h, 0, GL_BGR, GL_UNSIGNED_BYTE, nullptr);
    GLint proxyW = 0;
    glGetTexLevelParameteriv(GL_PROXY_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &proxyW);
    if (proxyW == 0) {
        Oru::Alarm(OruAlarm::kTextureSize, 1,
                   "DspMdl: BMP Texture File: %s is too large, or texture dimensions are not a Power of 2",
                   path.c_str());
        return 0;
    }
    // Gives up this material's hold on the old texture; other copies that share it keep it.
    m_tex.reset();
    GLuint name = 0;
    glGenTextures(1, &name);
    if (!name) {
        // Uploading now would overwrite the default texture (name 0) of the whole share group.
        Oru::Alarm(OruAlarm::kTextureLoad, 1, "Model Load: Cannot load texture for model %s", path.c_str());
        return 0;
    }
    m_tex = std::make_shared<Tex>();
    m_tex->name = name;
    glBindTexture(GL_TEXTURE_2D, name);
    DspGL::ImageTextureState();
    // Our images are top-down; OpenGL's first row is the picture's bottom row.
    std::vector<uint8_t> bgr(size_t(w) * size_t(h) * 3);
    const uint8_t* bits = img.GetBits();
    const int pitch = img.GetPitch();
    for (int row = 0; row < h; ++row) {
        // For a height of 4, row 0 reads source row 3. Rows are stepped by the pitch, which need
        // not equal the width times four, and the signed cast keeps the offset right for a
        // negative pitch as well.
        const uint8_t* src = bits + ptrdiff_t(h - 1 - row) * pitch;
        uint8_t* dst = bgr.data() + size_t(row) * size_t(w) * 3;
        for (int x = 0; x < w; ++x) {
            // A source pixel has four bytes and the fourth is dropped. The order of the other
            // three stays, as GL_BGR expects.
            dst[3 * x] = src[4 * x];
            dst[3 * x + 1] = src[4 * x + 1];
            dst[3 * x + 2] = src[4 * x + 2];
        }
    }
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, w, h, 0, GL_BGR, GL_UNSIGNED_BYTE, bgr.data());
    return 1;
}

// Without a texture this binds name 0 and so removes the previous binding, whereas SetMtrl leaves
// the binding alone in that case.
void CDspMtrl::Bind() const
{
    glBindTexture(GL_TEXTURE_2D, Texture());
}

void CDspMtrl::SetMtrl()
{
    // Remembering the failed name avoids a new disk search and alarm each time the material is
    // applied. A success clears it.
    if (!m_tex && !m_texFile.empty() && m_texFile != m_failedFile) {
        if (Load(m_texFile))
            m_failedFile.clear();
        else
            m_failedFile = m_texFile;
    }
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, m_ambient.Data());
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, m_diffuse.Data());
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, m_specular.Data());
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, m_shininess);
    if (m_tex)
        glBindTexture(GL_TEXTURE_2D, m_tex->name);
}

// ---- the default materials ----

// Alphas are equal across a material's three colours and given once.
#define ORU_MTRL(name, ar, ag, ab, dr, dg, db, sr, sg, sb, alpha, shine)                                               \
    CDspMtrl(name, ar, ag, ab, alpha, dr, dg, db, alpha, sr, sg, sb, alpha, shine)

// Each row gives ambient, diffuse and specular triples, then the common alpha and the shininess.
// OpenGL accepts a shininess from 0 to 128; the largest here is 89.6. The constructors make no
// OpenGL calls, which matters because the table is built before any context exists.
CDspMtrl CMdl::s_defaultMtrl[CMdl::kDefaultMtrls] = {
    ORU_MTRL("Brass", 0.329412, 0.223529, 0.027451, 0.780392, 0.568627, 0.113725, 0.992157, 0.941176, 0.807843, 1.0,
             27.8974),
    ORU_MTRL("Bronze", 0.2125, 0.1275, 0.054, 0.714, 0.4284, 0.18144, 0.393548, 0.271906, 0.166721, 1.0, 25.6),
    ORU_MTRL("Polished Bronze", 0.25, 0.148, 0.06475, 0.4, 0.2368, 0.1036, 0.774597, 0.458561, 0.200621, 1.0, 76.8),
    ORU_MTRL("Chrome", 0.25, 0.25, 0.25, 0.4, 0.4, 0.4, 0.774597, 0.774597, 0.774597, 1.0, 76.8),
    ORU_MTRL("Copper", 0.19125, 0.0735, 0.0225, 0.7038, 0.27048, 0.0828, 0.256777, 0.137622, 0.086014, 1.0, 12.8),
    ORU_MTRL("Polished Copper", 0.2295, 0.08825, 0.0275, 0.5508, 0.2118, 0.066, 0.580594, 0.223257, 0.0695701, 1.0,
             51.2),
    ORU_MTRL("Gold", 0.24725, 0.1995, 0.0745, 0.75164, 0.60648, 0.22648, 0.628281, 0.555802, 0.366065, 1.0, 51.2),
    ORU_MTRL("Polished Gold", 0.24725, 0.2245, 0.0645, 0.34615, 0.3143, 0.0903, 0.797357, 0.723991, 0.208006, 1.0,
             83.2),
    ORU_MTRL("Pewter", 0.105882, 0.058824, 0.113725, 0.427451, 0.470588, 0.541176, 0.333333, 0.333333, 0.521569, 1.0,
             9.84615),
    ORU_MTRL("Silver", 0.19225, 0.19225, 0.19225, 0.50754, 0.50754, 0.50754, 0.508273, 0.508273, 0.508273, 1.0, 51.2),
    ORU_MTRL("Polished Silver", 0.23125, 0.23125, 0.23125, 0.2775, 0.2775, 0.2775, 0.773911, 0.773911, 0.773911, 1.0,
             89.6),
    ORU_MTRL("Emerald", 0.0215, 0.1745, 0.0215, 0.07568, 0.61424, 0.07568, 0.633, 0.727811, 0.633, 0.55, 76.8),
    ORU_MTRL("Jade", 0.135, 0.2225, 0.1575, 0.54, 0.89, 0.63, 0.316228, 0.316228, 0.316228, 0.95, 12.8),
    ORU_MTRL("Obsidian", 0.05375, 0.05, 0.06625, 0.18275, 0.17, 0.22525, 0.332741, 0.328634, 0.346435, 0.82, 38.4),
    ORU_MTRL("Pearl", 0.25, 0.20725, 0.20725, 1.0, 0.829, 0.829, 0.296648, 0.296648, 0.296648, 0.922, 11.264),
    ORU_MTRL("Ruby", 0.1745, 0.01175, 0.01175, 0.61424, 0.04136, 0.04136, 0.727811, 0.626959, 0.626959, 0.55, 76.8),
    ORU_MTRL("Turquoise", 0.1, 0.18725, 0.1745, 0.396, 0.74151, 0.69102, 0.297254, 0.30829, 0.306678, 0.8, 12.8),
    ORU_MTRL("Black Plastic", 0.0, 0.0, 0.0, 0.01, 0.01, 0.01, 0.5, 0.5, 0.5, 1.0, 32.0),
    ORU_MTRL("Black Rubber", 0.02, 0.02, 0.02, 0.01, 0.01, 0.01, 0.4, 0.4, 0.4, 1.0, 10.0),
    ORU_MTRL("Black Rubber", 0.02, 0.02, 0.02, 0.01, 0.01, 0.01, 0.4, 0.4, 0.4, 1.0, 10.0),
};

#undef ORU_MTRL
