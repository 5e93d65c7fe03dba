// Still images: a 32-bit pixel buffer that can be drawn into, saved and loaded, and window captures.
//
// CImage is the image object our screenshots and exports use: Create, a DC to
// draw into (GetDC/ReleaseDC), Save with the format taken from the extension (".png", ".jpg"/".jpeg",
// ".bmp"), Load. Rows are top-down, 4 bytes per pixel (B, G, R, and a fourth byte), GetPitch bytes
// apart. Gui::RenderWindow draws any window (and its children) into an image: for tests and
// screenshots, also on the offscreen platform.
#pragma once

#include "platform/gui/Geom.h"

#include <cstdint>
#include <memory>
#include <string>

class CDC;
class CWnd;

class CImage {
public:
    CImage();
    ~CImage();
    CImage(const CImage&) = delete;
    CImage& operator=(const CImage&) = delete;

    // A black opaque image; bitsPerPixel 24 or 32 (both are kept as 32 bits in memory).
    bool Create(int width, int height, int bitsPerPixel = 32);
    void Destroy();
    bool IsNull() const;
    bool Load(const std::string& path);
    // Saves in the format of the file's extension; false on failure or an unknown extension.
    bool Save(const std::string& path) const;

    int GetWidth() const;
    int GetHeight() const;
    int GetBPP() const;
    int GetPitch() const;
    uint8_t* GetBits();
    const uint8_t* GetBits() const;
    COLORREF GetPixel(int x, int y) const;
    void SetPixel(int x, int y, COLORREF c);

    // A DC drawing into the image, valid until ReleaseDC (or the image is destroyed).
    CDC* GetDC();
    void ReleaseDC();

    struct Impl;
    Impl* impl() const { return d.get(); }

private:
    std::unique_ptr<Impl> d;
};

namespace Gui {
// Draws the window (with its children) as it would appear on screen into out. False without a
// native window.
bool RenderWindow(CWnd* wnd, CImage& out);
} // namespace Gui
