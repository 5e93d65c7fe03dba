// Small OpenGL helpers shared by the display windows: glyph codes of a text and pixel read-back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CImage;

namespace DspGL {

// The glyph lists hold characters 0 to 254 by Latin-1 code; anything else draws as "?".
std::string GlyphCodes(const std::string& utf8);
// Draws the text through the glyph lists at base (the list base is saved and restored).
void CallGlyphs(uint32_t base, const std::string& utf8);
// Reads w x h pixels of the bound read framebuffer as B, G, R, A bytes, bottom row first.
std::vector<uint8_t> ReadBottomUp(int w, int h);
// Reads them into a 32-bit image of that size, upright (our images are top-down). False when the
// image is not of that size.
bool ReadToImage(int w, int h, CImage& image);
// Clears colour and depth, the colour from a COLORREF.
void Clear(uint32_t colour, float alpha);

} // namespace DspGL
