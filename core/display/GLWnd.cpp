// The OpenGL window: its context and lists, painting through Render, off-screen captures and the 2D overlays.
#include "core/display/GLWnd.h"

#include "core/base/Oru.h"
#include "core/base/OruReport.h"
#include "core/base/ReportCodes.h"
#include "core/controls/OruGfx.h"
#include "core/display/Dsp.h"
#include "core/display/DspGL.h"
#include "core/display/GlLabels.h"
#include "platform/gui/Image.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdarg>

// Runs an OpenGL window from the creation of its context to its end, and draws 2D text and circles
// over the scene. OnCreate makes the context with its glyph and circle lists, Draw paints the
// client area through Render, and OnDestroy gives up the context. A capture needs InitBuffer first
// and then CaptureBuffer with an image of the same size; it calls the same Render on an off-screen
// buffer. Assigned copies use the source's context, buffer, advances and labels.
ORU_IMPLEMENT_DYNCREATE(CGLWnd, COruWnd)

namespace {

// The outline and the disc use the same count, so their edges match.
constexpr int kCircleVertices = 500;

} // namespace

CGLWnd::CGLWnd()
    : m_fb(std::make_shared<Gui::GLFramebuffer>()), m_advance(new float[256]()), m_labels(std::make_shared<CGlLabels>())
{
    Gui::SetGLWindow(this);
}

CGLWnd::~CGLWnd()
{
    // Destroyed here, OnDestroy still reaches this class and frees the context and buffers.
    if (GetSafeHwnd())
        DestroyWindow();
    // A copy that never made a window of its own still holds its source's context.
    if (m_hRC)
        DspGL::EndContext(m_hRC, m_rcHold, m_fb);
}

// Shares instead of duplicating: context, buffer, advances and labels are those of the source, and
// the list names are plain numbers copied along. The window itself and m_rc are not taken over.
CGLWnd& CGLWnd::operator=(const CGLWnd& o)
{
    if (this == &o)
        return *this;
    m_passive = o.m_passive;
    m_hRC = o.m_hRC;
    m_rcHold = o.m_rcHold;
    m_inset = o.m_inset;
    m_bufW = o.m_bufW;
    m_bufH = o.m_bufH;
    m_fbo = o.m_fbo;
    m_rbo = o.m_rbo;
    m_fontBase = o.m_fontBase;
    m_textScale = o.m_textScale;
    m_circle = o.m_circle;
    m_disc = o.m_disc;
    m_usesDepth = o.m_usesDepth;
    m_fb = o.m_fb;
    m_advance = o.m_advance;
    m_labels = o.m_labels;
    return *this;
}

HGLRC CGLWnd::CreateRC(CDC*)
{
    HGLRC rc = Gui::CreateContext(this);
    if (!Gui::MakeCurrent(rc))
        return rc;
    // Sharing is set up before the new context makes any lists of its own.
    if (!Gui::ShareLists(CDsp::s_sharedRC, rc))
        Oru::Alarm(OruAlarm::kGlShareLists, 1, "Error in sharing display lists code = %s",
                   "the contexts do not share objects");
    // One list for each byte value, so a glyph's list is m_fontBase plus its code. A base of 0
    // means that none could be reserved, and XyText and XyShape then draw no text.
    m_fontBase = glGenLists(256);
    if (!m_fontBase || !Gui::BuildOutlineGlyphs(&Oru::largeF, m_fontBase, m_advance.get()))
        Oru::Alarm(OruAlarm::kGlFont, 1, "Error in generating drawn font code = %s", "no glyph lists");
    m_circle = DspGL::CircleList(GL_LINE_LOOP, kCircleVertices);
    m_disc = DspGL::CircleList(GL_POLYGON, kCircleVertices);
    return rc;
}

int CGLWnd::OnCreate()
{
    CDC* dc = GetDC();
    // Runs before CreateRC, which shares its objects with CDsp::s_sharedRC.
    CDsp::InitLists(dc);
    m_hRC = CreateRC(dc);
    m_rcHold = DspGL::HoldContext(m_hRC);
    ReleaseDC(dc);
    if (COruWnd::OnCreate() == -1)
        return -1;
    if (Gui::MakeCurrent(m_hRC)) {
        Oru::Status(OruStatus::kGlVersion, 2, "OpenGL Version: %s %s", Gui::GLVersion().c_str(),
                    Gui::GLVendor().c_str());
        Gui::DoneCurrent();
    }
    return 0;
}

// The labels are freed here just when no copy holds them too, hence the test for a use count of 1.
void CGLWnd::OnDestroy()
{
    COruWnd::OnDestroy();
    // The capture buffers and kept labels go with the window while its context can still be made current.
    if (m_labels.use_count() == 1 && m_labels->Count() && Gui::MakeCurrent(m_hRC))
        m_labels->Free();
    DspGL::EndContext(m_hRC, m_rcHold, m_fb);
    // With names and size at 0, CaptureBuffer refuses until a buffer is allocated again.
    m_fbo = m_rbo = 0;
    m_bufW = m_bufH = 0;
}

void CGLWnd::Draw(CDC*)
{
    if (!GetSafeHwnd() || !IsWindowVisible() || !Gui::MakeCurrent(m_hRC))
        return;
    GetClientRect(&m_rc);
    // OpenGL counts rows from the bottom, so the bottom inset raises the viewport.
    m_rc.left += m_inset.left;
    m_rc.right -= m_inset.right;
    m_rc.top += m_inset.bottom;
    m_rc.bottom -= m_inset.top;
    // With a client height of 600, a bottom inset of 20 and a top inset of 50, m_rc runs from 20
    // to 550: the viewport starts 20 above the lower edge and is 530 high.
    glViewport(m_rc.left, m_rc.top, m_rc.Width(), m_rc.Height());
    Render();
    Gui::EndFrame(m_hRC);
    Gui::DoneCurrent();
}

void CGLWnd::InitBuffer(CDC*, int w, int h)
{
    if (!m_hRC || !Gui::MakeCurrent(m_hRC)) {
        Oru::Alarm(OruAlarm::kGlNotCurrent, 1, "CGLWnd::InitBuffer - wglMakeCurrent failed.");
        return;
    }
    InitFBO(w, h);
}

// A buffer of the right size is kept, so repeated captures do not allocate again.
bool CGLWnd::InitFBO(int w, int h)
{
    if (m_fbo && w == m_bufW && h == m_bufH)
        return true;
    // The size is cleared first and set again on success, so a failed allocation cannot leave a
    // size that CaptureBuffer would accept.
    m_bufW = m_bufH = 0;
    const uint32_t status = m_fb->Allocate(w, h);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        Oru::Alarm(OruAlarm::kGlFboInit, 1, "CGLWnd::InitFBO - FBO status check failed: %d", int(status));
        m_fb->Free();
        m_fbo = m_rbo = 0;
        return false;
    }
    m_fbo = m_fb->Name();
    m_rbo = m_fb->ColourName();
    m_bufW = w;
    m_bufH = h;
    return true;
}

int CGLWnd::CaptureBuffer(CImage& image)
{
    if (!m_hRC || m_bufW == 0 || m_bufH == 0) {
        Oru::Alarm(OruAlarm::kGlNoBuffer, 1, "CGLWnd::CapBuffer failed 0x%08X, %d, %d",
                   unsigned(reinterpret_cast<uintptr_t>(m_hRC)), m_bufW, m_bufH);
        return 0;
    }
    if (!CapFBO(image)) {
        Oru::Alarm(OruAlarm::kGlCapture, 1, "CGLWnd::CapBuffer failed:");
        return 0;
    }
    return 1;
}

int CGLWnd::CapFBO(CImage& image)
{
    // An image of another size would be written past its end.
    if (!m_fbo || image.IsNull() || image.GetWidth() != m_bufW || image.GetHeight() != m_bufH ||
        !Gui::MakeCurrent(m_hRC))
        return 0;
    m_fb->Bind();
    const uint32_t status = m_fb->Status();
    if (status != GL_FRAMEBUFFER_COMPLETE)
        Oru::Alarm(OruAlarm::kGlFboCapture, 1, "CGLWnd::CapFBO - FBO status check failed: %d", int(status));
    // The capture covers the whole buffer without insets. Draw works out m_rc afresh at the next
    // paint.
    m_rc = CRect(0, 0, m_bufW, m_bufH);
    glViewport(0, 0, m_bufW, m_bufH);
    DspGL::Clear(Oru::back, 1.0f, m_usesDepth);
    Render();
    glFlush();
    // The pixels must be read while the off-screen buffer is still bound; after the next call
    // reads would come from the window.
    DspGL::ReadToImage(m_bufW, m_bufH, image);
    Gui::BindWindowFramebuffer(m_hRC);
    Gui::DoneCurrent();
    return 1;
}

void CGLWnd::XyText(double x, double y, double angle, double size, unsigned flags, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    const std::string text = DspGL::VText(fmt, ap);
    va_end(ap);
    if (text.empty() || !m_fontBase)
        return;
    // The text's width in units of its height, from the advances of the very glyphs drawn.
    const std::string codes = DspGL::GlyphCodes(text);
    double w = 0;
    for (unsigned char c : codes)
        w += m_advance[c];
    glPushMatrix();
    glTranslated(x, y, 0);
    glRotated(angle, 0, 0, 1);
    // OpenGL applies the last transformation first: the text is shifted in units of its height,
    // then scaled, rotated and moved to x, y. The alignment therefore follows the angle.
    const double s = m_textScale * size;
    glScaled(s, s, 1);
    // For a width of 6 units, centring shifts by -3 and right alignment by -6; centring wins if
    // both flags are set.
    const double dx = (flags & XY_CENTRE) ? -w / 2 : (flags & XY_RIGHT) ? -w : 0.0;
    // At a final scale of 30, the baseline lies 20 below the point by default, 10 below with
    // XY_MIDDLE and on it with XY_BASELINE.
    const double dy = (flags & XY_MIDDLE) ? -1.0 / 3 : (flags & XY_BASELINE) ? 0.0 : -2.0 / 3;
    glTranslated(dx, dy, 0);
    m_labels->Draw(m_fontBase, m_advance.get(), codes);
    glPopMatrix();
}

void CGLWnd::XyShape(uint32_t list, double x, double y, double diameter, const std::string& label)
{
    glPushMatrix();
    glTranslated(x, y, 0);
    glScaled(diameter, diameter, 1);
    glCallList(list);
    if (!label.empty() && diameter != 0 && m_fontBase) {
        // The matrix already holds the diameter, so dividing by it gives the label a net scale of
        // 20 times m_textScale for a circle of any size. The test above keeps a diameter of 0 out
        // of the division.
        const double s = m_textScale * 20 / diameter;
        glScaled(s, s, 1);
        m_labels->Draw(m_fontBase, m_advance.get(), DspGL::GlyphCodes(label));
    }
    glPopMatrix();
}

void CGLWnd::XyCircle(double x, double y, double diameter, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    const std::string label = DspGL::VText(fmt, ap);
    va_end(ap);
    XyShape(m_circle, x, y, diameter, label);
}

// Differs from XyCircle just in the list drawn. Both format the label themselves, because variable
// arguments cannot be handed on to XyShape directly.
void CGLWnd::XyFilledCircle(double x, double y, double diameter, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    const std::string label = DspGL::VText(fmt, ap);
    va_end(ap);
    XyShape(m_disc, x, y, diameter, label);
}
