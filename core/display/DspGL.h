// Small OpenGL helpers shared by the display windows: glyph codes of a text, pixel read-back and the
// state images are textured with.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CImage;
struct HGLRC__;
namespace Gui {
class GLFramebuffer;
}

namespace DspGL {

// The text of a printf-style format and its arguments (empty for a null format).
std::string VText(const char* fmt, va_list ap) __attribute__((format(printf, 1, 0)));
// The glyph lists hold characters 0 to 254 by Latin-1 code; anything else draws as "?".
std::string GlyphCodes(const std::string& utf8);
// Draws the text through the glyph lists at base (the list base is saved and restored).
void CallGlyphs(uint32_t base, const std::string& utf8);
// The same for glyph codes already made by GlyphCodes.
void CallGlyphCodes(uint32_t base, const std::string& codes);
// Reads w x h pixels of the bound read framebuffer as B, G, R, A bytes, bottom row first; the pixel
// store is left as it was.
std::vector<uint8_t> ReadBottomUp(int w, int h);
// Reads them into a 32-bit image of that size, upright (our images are top-down). False when the
// image is not of that size.
bool ReadToImage(int w, int h, CImage& image);
// The state an image texture is made and drawn with: the bound 2D texture clamped at its edges,
// magnified smoothly and shrunk to the nearest texel, and uploads read from tightly packed rows that
// start at the first pixel.
void ImageTextureState();
// Clears colour, and depth unless the view draws without it; the colour from a COLORREF.
void Clear(uint32_t colour, float alpha, bool depth = true);
// A window's rendering context, held by the window and every copy of it: the last holder deletes it.
using ContextHold = std::shared_ptr<HGLRC__>;
// The first hold of a context just made (empty for none).
ContextHold HoldContext(HGLRC__* rc);
// Ends a window's use of its rendering context: frees its framebuffer object while no copy of the
// window shares it, lets go of the context (deleted when no copy holds it any more) and clears the
// handle. No context is current afterwards.
void EndContext(HGLRC__*& rc, ContextHold& hold, const std::shared_ptr<Gui::GLFramebuffer>& fb);
// A display list of a circle of radius 0.5 about the origin in the z = 0 plane, drawn with mode
// (a line loop or a polygon) through the given number of vertices.
uint32_t CircleList(uint32_t mode, int vertices);

} // namespace DspGL
