// Glyph codes, glyph drawing, pixel read-back and image texture state shared by the display windows.
#include "core/display/DspGL.h"

#include "core/base/OruReport.h"
#include "core/math/ML.h"
#include "platform/gui/GL.h"
#include "platform/gui/Image.h"
#include "platform/sys/Utf.h"

#include <GL/gl.h>

#include <cmath>
#include <cstring>

namespace DspGL {

std::string VText(const char* fmt, va_list ap)
{
    return fmt ? Oru::VFormat(fmt, ap) : std::string();
}

std::string GlyphCodes(const std::string& utf8)
{
    std::string codes = Sys::Utf8ToLatin1(utf8, '?');
    for (char& c : codes)
        if (static_cast<unsigned char>(c) == 255)
            c = '?';
    return codes;
}

void CallGlyphs(uint32_t base, const std::string& utf8)
{
    CallGlyphCodes(base, GlyphCodes(utf8));
}

void CallGlyphCodes(uint32_t base, const std::string& codes)
{
    if (codes.empty())
        return;
    glPushAttrib(GL_LIST_BIT);
    glListBase(base);
    glCallLists(GLsizei(codes.size()), GL_UNSIGNED_BYTE, codes.data());
    glPopAttrib();
}

std::vector<uint8_t> ReadBottomUp(int w, int h)
{
    std::vector<uint8_t> px(size_t(w) * size_t(h) * 4);
    // The read follows the driver's own order: asked for the other one, it converts the whole frame on
    // its side first, several times the cost of the read and of our swapping red and blue afterwards.
    const bool bgra = Gui::ReadsBgra();
    // Whoever reads or uploads pixels next expects the store the context had.
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    glReadPixels(0, 0, w, h, bgra ? GL_BGRA : GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    glPopClientAttrib();
    if (!bgra) {
        // A pixel at a time as one word, through locals the stores cannot alias, so that the compiler
        // makes vector shuffles of it.
        uint8_t* const bytes = px.data();
        const size_t n = px.size();
        for (size_t i = 0; i < n; i += 4) {
            uint32_t p;
            std::memcpy(&p, bytes + i, 4);
            p = (p & 0xFF00FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16);
            std::memcpy(bytes + i, &p, 4);
        }
    }
    return px;
}

bool ReadToImage(int w, int h, CImage& image)
{
    // The rows go straight into the image, which every capture keeps between frames: a scratch copy of
    // the frame per capture cost more than the read itself.
    if (image.IsNull() || image.GetWidth() != w || image.GetHeight() != h)
        return false;
    return Gui::ReadUpright(w, h, image.GetBits(), image.GetPitch());
}

void ImageTextureState()
{
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
}

void Clear(uint32_t colour, float alpha, bool depth)
{
    glClearColor((colour & 0xFF) / 255.0f, ((colour >> 8) & 0xFF) / 255.0f, ((colour >> 16) & 0xFF) / 255.0f, alpha);
    glClear(GL_COLOR_BUFFER_BIT | (depth ? GL_DEPTH_BUFFER_BIT : 0u));
}

ContextHold HoldContext(HGLRC__* rc)
{
    return rc ? ContextHold(rc, &Gui::DeleteContext) : ContextHold();
}

void EndContext(HGLRC__*& rc, ContextHold& hold, const std::shared_ptr<Gui::GLFramebuffer>& fb)
{
    if (fb && fb.use_count() == 1 && fb->Name() && Gui::MakeCurrent(rc))
        fb->Free();
    Gui::DoneCurrent();
    hold.reset();
    rc = nullptr;
}

uint32_t CircleList(uint32_t mode, int vertices)
{
    const double step = ML::pi2 / vertices;
    const GLuint list = glGenLists(1);
    glNewList(list, GL_COMPILE);
    glBegin(mode);
    for (int i = 0; i < vertices; ++i)
        glVertex2d(0.5 * std::cos(i * step), 0.5 * std::sin(i * step));
    glEnd();
    glEndList();
    return list;
}

} // namespace DspGL
