// OpenGL windows, rendering contexts, the shared context, framebuffer objects and glyph display lists.
//
// What our display code expects of OpenGL windows and contexts, and how it maps here:
// - A window marked with SetGLWindow before Create gets a native window that shows the frames its
//   rendering context draws. Its paints reach OnPaint like any window's.
// - HGLRC is a stand-in for a rendering context. Every context is a compatibility-profile context in
//   one share group (display lists and textures are common to all). A window's context draws into a
//   framebuffer object of the window's size, its "window framebuffer", bound by MakeCurrent, also
//   for a window that is hidden or was never shown; EndFrame is the buffer swap: the frame is shown
//   in the window. CreateOffscreenContext makes a context without a window: the process's shared
//   context for the display lists every window uses.
// - GLFramebuffer is a framebuffer object with a colour and a depth buffer, for captures and depth
//   picks: nothing is ever read back from a buffer after a swap.
// - Glyph lists: BuildBitmapGlyphs and BuildOutlineGlyphs make display lists for the characters 0 to
//   254 (Latin-1 codes) of a font at a list base, in the current context.
// All of it runs on the main thread, and everything but SetGLWindow and CreateContext needs the
// application object on a platform with OpenGL (not the offscreen platform).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class CFont;
class CWnd;

struct HGLRC__;
using HGLRC = HGLRC__*;

namespace Gui {

// Marks a window as an OpenGL window; call before Create.
void SetGLWindow(CWnd* wnd);
bool IsGLWindow(const CWnd* wnd);

// A rendering context for the window (an OpenGL window with a native window), else null. The handle
// stays valid until DeleteContext, also after the window is gone.
HGLRC CreateContext(CWnd* wnd);
// The same, outside the share group: a window whose lists sit at bases the shared lists also use
// keeps its own.
HGLRC CreateOwnContext(CWnd* wnd);
// A context with an offscreen surface of its own, sharing objects with every window's context; null
// when OpenGL is not available.
HGLRC CreateOffscreenContext();
void DeleteContext(HGLRC rc);
// Makes the context current, a window's context with its window framebuffer bound (at the window's
// current size); false when it cannot.
bool MakeCurrent(HGLRC rc);
// Makes no context current.
void DoneCurrent();
// True when some context is current on this thread.
bool HasCurrentContext();
// Ends the frame drawn into a window's framebuffer and shows it in the window (the swap).
void EndFrame(HGLRC rc);
// Reads w x h pixels of the bound read framebuffer into a top-down 32-bit image at bits, pitch bytes a
// row: B, G, R, A bytes, alpha opaque. False when no context is current or the rows do not fit.
bool ReadUpright(int w, int h, uint8_t* bits, int pitch);
// True when the current context reads 8-bit pixels fastest as B, G, R, A bytes (its preferred read
// format); false when as R, G, B, A, which is also what a read with no context current gets.
bool ReadsBgra();
// True when objects (display lists, textures) of a are visible in b.
bool ShareLists(HGLRC a, HGLRC b);
// The context's window framebuffer is bound again (after drawing into a framebuffer object).
void BindWindowFramebuffer(HGLRC rc);
// Version and vendor strings of the current context (empty without one).
std::string GLVersion();
std::string GLVendor();

// A framebuffer object with an RGBA colour buffer and a depth buffer, made in the current context.
class GLFramebuffer {
public:
    GLFramebuffer();
    ~GLFramebuffer();
    GLFramebuffer(const GLFramebuffer&) = delete;
    GLFramebuffer& operator=(const GLFramebuffer&) = delete;

    // (Re)allocates the buffers at w x h when the size changed; the context that made it must be
    // current. Returns the completeness status (GL_FRAMEBUFFER_COMPLETE on success).
    uint32_t Allocate(int w, int h);
    // Binds it as the draw and read framebuffer; false when it has no buffers.
    bool Bind();
    // Completeness status of the bound framebuffer object.
    uint32_t Status() const;
    int Width() const;
    int Height() const;
    // The GL name of the framebuffer and its colour renderbuffer (0 without buffers).
    uint32_t Name() const;
    uint32_t ColourName() const;
    // Deletes the buffers (its context must be current).
    void Free();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// A buffer object of vertices with their colours (x, y, z and r, g, b floats), kept by the driver: a
// mesh drawn every frame goes up once, when it changes, instead of being copied from our memory at
// each draw. Buffer objects are shared by every context of the process.
class GLVertexBuffer {
public:
    GLVertexBuffer();
    ~GLVertexBuffer();
    GLVertexBuffer(const GLVertexBuffer&) = delete;
    GLVertexBuffer& operator=(const GLVertexBuffer&) = delete;

    // Replaces the content with n vertices; a context must be current. False without one (the buffer
    // is then empty).
    bool Upload(const float* xyz, const float* rgb, int n);
    // Draws the vertices as primitives of mode (GL_TRIANGLES, GL_LINES...) with the current matrices;
    // the array binding and client arrays are left as they were. False when it holds nothing or no
    // context is current.
    bool Draw(uint32_t mode) const;
    int Count() const;
    // Deletes the buffer (a context must be current, else the name is only forgotten).
    void Free();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Bitmap glyphs of the font for characters 0 to 254 at lists base + code: each list draws the glyph
// at the raster position (glBitmap) and advances it. False when no context is current.
bool BuildBitmapGlyphs(const CFont* font, uint32_t base);
// Outline glyphs of the font for characters 0 to 254 at lists base + code: filled polygons in the
// z = 0 plane, em height 1, baseline at y = 0, each list translating x by the glyph's advance.
// advance (256 entries) receives each glyph's advance in em units. False when no context is current.
bool BuildOutlineGlyphs(const CFont* font, uint32_t base, float* advance);

} // namespace Gui
