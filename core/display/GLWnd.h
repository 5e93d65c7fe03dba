// CGLWnd: a base window drawn with OpenGL through one Render slot, with an inset viewport, off-screen captures and 2D overlays.
#pragma once

#include "core/controls/OruWnd.h"
#include "platform/gui/GL.h"

#include <cstdint>
#include <memory>

class CGlLabels;
class CImage;

class CGLWnd : public COruWnd {
    ORU_DECLARE_DYNCREATE(CGLWnd)

public:
    // Flags of XyText: horizontal (centred, right-aligned; else left) and vertical (a third of the
    // height down, on the baseline; else two thirds down).
    static constexpr unsigned XY_CENTRE = 0x1;
    static constexpr unsigned XY_RIGHT = 0x2;
    static constexpr unsigned XY_MIDDLE = 0x4;
    static constexpr unsigned XY_BASELINE = 0x8;

    CGLWnd();
    ~CGLWnd() override;
    // Copies the fields of this class (contexts and lists are shared with the source), not the window.
    CGLWnd& operator=(const CGLWnd& o);

    void Draw(CDC* dc) override;
    // Draws the window's content with its context current; the viewport is set.
    virtual void Render() {}

    // The window's context, sharing the display lists, with its glyph and circle lists; it stays current.
    HGLRC CreateRC(CDC* dc);
    // Prepares the off-screen buffer of w x h; the context is left current.
    void InitBuffer(CDC* dc, int w, int h);
    // Renders off-screen into image, which must be a 32-bit image of the prepared size. Non-zero on
    // success; a failed capture leaves the image untouched.
    int CaptureBuffer(CImage& image);

    // 2D overlays in the coordinates Render set up; only while the context is current.
    void XyText(double x, double y, double angle, double size, unsigned flags, const char* fmt, ...)
        __attribute__((format(printf, 7, 8)));
    void XyCircle(double x, double y, double diameter, const char* fmt, ...) __attribute__((format(printf, 5, 6)));
    void XyFilledCircle(double x, double y, double diameter, const char* fmt, ...)
        __attribute__((format(printf, 5, 6)));
    void XyBmpText(unsigned, double, double, const char*, ...) {}
    // The labels this window drew, kept as textures (shared with copies of the window, freed with it).
    CGlLabels& Labels() { return *m_labels; }

    int m_passive = 0;
    HGLRC m_hRC = nullptr;
    CRect m_inset;
    int m_bufW = 0, m_bufH = 0;
    uint32_t m_fbo = 0;
    uint32_t m_rbo = 0;
    uint32_t m_fontBase = 0;
    double m_textScale = 1.0;
    uint32_t m_circle = 0;
    uint32_t m_disc = 0;
    // False for a view that never tests depth: its frames clear colour alone, which a software
    // rasteriser does in about half the time.
    bool m_usesDepth = true;
    // The rectangle of the frame being drawn (the inset viewport, or the capture's size).
    CRect m_rc;

protected:
    int OnCreate() override;
    void OnDestroy() override;

private:
    bool InitFBO(int w, int h);
    int CapFBO(CImage& image);
    void XyShape(uint32_t list, double x, double y, double diameter, const std::string& label);

    // m_hRC's holders: copies of the window share its context, and the last of them deletes it.
    std::shared_ptr<HGLRC__> m_rcHold;
    std::shared_ptr<Gui::GLFramebuffer> m_fb;
    // Advances of the outline glyphs, in units of the text height.
    std::shared_ptr<float[]> m_advance;
    std::shared_ptr<CGlLabels> m_labels;
};
