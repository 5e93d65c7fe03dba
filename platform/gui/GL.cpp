// OpenGL windows, the context stand-in, the offscreen shared context, framebuffer objects and glyph lists.
#include "platform/gui/GL.h"

#include "platform/gui/GuiPrivate.h"
#include "platform/gui/WndPrivate.h"
#include "platform/sys/CpuClones.h"

#include <QEvent>
#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFunctions>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QWidget>

#include <GL/gl.h>
#include <GL/glu.h>
#include <malloc.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <deque>
#include <set>
#include <vector>

namespace {

// The native window of an OpenGL window: a plain widget showing the last frame its context rendered.
// Every context of the process (windows' and the shared one) is made by us with the same share
// context, so display lists and textures reach every window whether it was ever shown or not; a
// window's frames are drawn into a framebuffer object of its size and shown from there.
class GLWidget : public QWidget, public WndOwned {
public:
    GLWidget(CWnd* o, QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags)
    {
        owner = o;
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    HGLRC rc = nullptr; // the window's context, when made
    QImage frame;       // the last frame, top-down
    bool inPaint = false;

    static bool BaseEvent(QWidget* w, QEvent* e)
    {
        return GuiPriv::InputGoesNowhere(e) || static_cast<GLWidget*>(w)->QWidget::event(e);
    }

protected:
    bool event(QEvent* e) override
    {
        if (!owner)
            return QWidget::event(e);
        return CWnd::Impl::Dispatch(this, e, &GLWidget::BaseEvent);
    }
    void paintEvent(QPaintEvent*) override
    {
        if (owner) {
            inPaint = true;
            owner->impl()->PaintGL();
            inPaint = false;
        }
        QPainter p(this);
        if (frame.isNull())
            p.fillRect(rect(), Qt::black);
        else
            p.drawImage(0, 0, frame);
    }
    bool focusNextPrevChild(bool) override { return false; }
};

// A software rasteriser bins each frame's triangles in blocks it allocates while the frame is drawn and
// frees when it ends. glibc gives the free top of its heap back to the system once it passes 128 KB, so
// the next frame faulted every page of its bins in again: some 700 page faults a frame for a seabed of
// 20 000 triangles at 1920 x 1080, dearer than drawing it. The heap keeps up to 64 MB free at its top
// instead, and blocks up to 32 MB come from it (where glibc's own threshold would rise to at the most),
// so a frame's memory is the last frame's. Set once, when the process makes its first context.
void KeepFrameMemory()
{
    static const bool kept = [] {
        mallopt(M_TRIM_THRESHOLD, 64 << 20);
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        return true;
    }();
    (void)kept;
}

QOpenGLContext* NewSharedContext(bool shared = true)
{
    KeepFrameMemory();
    auto* ctx = new QOpenGLContext;
    if (shared)
        ctx->setShareContext(QOpenGLContext::globalShareContext());
    if (!ctx->create()) {
        delete ctx;
        return nullptr;
    }
    return ctx;
}

} // namespace

struct HGLRC__ {
    QOpenGLContext* ctx = nullptr;
    QOffscreenSurface* surface = nullptr;
    QPointer<GLWidget> widget; // the window whose frames this context draws, if any
    Gui::GLFramebuffer* windowFb = nullptr;
};

void CWnd::Impl::PaintGL()
{
    dirty = false;
    erase = false;
    self->OnPaint();
}

QWidget* GuiPriv::MakeGLWidget(CWnd* owner, QWidget* parent, int qtWindowFlags)
{
    return new GLWidget(owner, parent, Qt::WindowFlags(qtWindowFlags));
}

namespace {

// Contexts not yet deleted, ended with the application object.
std::set<HGLRC>& LiveContexts()
{
    static auto* live = new std::set<HGLRC>;
    return *live;
}

HGLRC NewContext(GLWidget* w, bool shared = true)
{
    QOpenGLContext* ctx = NewSharedContext(shared);
    if (!ctx)
        return nullptr;
    auto* surface = new QOffscreenSurface;
    surface->setFormat(ctx->format());
    surface->create();
    auto* rc = new HGLRC__;
    rc->ctx = ctx;
    rc->surface = surface;
    rc->widget = w;
    if (w)
        rc->windowFb = new Gui::GLFramebuffer;
    LiveContexts().insert(rc);
    return rc;
}

// Ends the context; its handle stays valid and can no longer be made current.
void EndContext(HGLRC rc)
{
    if (!rc->ctx)
        return;
    if (rc->windowFb && rc->ctx->makeCurrent(rc->surface))
        rc->windowFb->Free();
    if (QOpenGLContext::currentContext() == rc->ctx)
        rc->ctx->doneCurrent();
    if (rc->widget && rc->widget->rc == rc)
        rc->widget->rc = nullptr;
    delete rc->ctx;
    delete rc->surface;
    rc->ctx = nullptr;
    rc->surface = nullptr;
    LiveContexts().erase(rc);
}

} // namespace

void GuiPriv::ReleaseGL()
{
    const std::set<HGLRC> live = LiveContexts();
    for (HGLRC rc : live)
        EndContext(rc);
}

namespace {

// Built twice: with AVX2 a frame's pixels go through in half the time.
// A row of read-back pixels as B, G, R, A bytes (swap: they came as R, G, B, A), opaque whatever alpha
// the scene left. in may be out.
LUMARO_CPU_CLONES void ToOpaqueBgra(const uint32_t* in, uint32_t* out, int n, bool swap)
{
    constexpr uint32_t kOpaque = 0xFF000000u;
    if (!swap) {
        for (int x = 0; x < n; ++x)
            out[x] = in[x] | kOpaque;
        return;
    }
    for (int x = 0; x < n; ++x) {
        const uint32_t p = in[x];
        out[x] = (p & 0x0000FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16) | kOpaque;
    }
}

} // namespace

namespace Gui {

void SetGLWindow(CWnd* wnd)
{
    if (wnd && !wnd->GetSafeHwnd())
        wnd->impl()->gl = true;
}

bool IsGLWindow(const CWnd* wnd)
{
    return wnd && wnd->impl()->gl;
}

HGLRC CreateContext(CWnd* wnd)
{
    auto* w = dynamic_cast<GLWidget*>(GuiPriv::WidgetOf(wnd));
    if (!w)
        return nullptr;
    HGLRC rc = NewContext(w);
    if (rc)
        w->rc = rc;
    return rc;
}

HGLRC CreateOwnContext(CWnd* wnd)
{
    auto* w = dynamic_cast<GLWidget*>(GuiPriv::WidgetOf(wnd));
    if (!w)
        return nullptr;
    HGLRC rc = NewContext(w, false);
    if (rc)
        w->rc = rc;
    return rc;
}

HGLRC CreateOffscreenContext()
{
    return NewContext(nullptr);
}

void DeleteContext(HGLRC rc)
{
    if (!rc)
        return;
    EndContext(rc);
    LiveContexts().erase(rc);
    delete rc->windowFb;
    delete rc;
}

bool MakeCurrent(HGLRC rc)
{
    if (!rc || !rc->ctx || !rc->ctx->makeCurrent(rc->surface))
        return false;
    if (rc->windowFb) {
        // The window's framebuffer follows the window's size.
        GLWidget* w = rc->widget;
        const int width = w ? std::max(1, w->width()) : 1, height = w ? std::max(1, w->height()) : 1;
        rc->windowFb->Allocate(width, height);
        rc->windowFb->Bind();
    }
    return true;
}

void DoneCurrent()
{
    if (QOpenGLContext* c = QOpenGLContext::currentContext())
        c->doneCurrent();
}

bool HasCurrentContext()
{
    return QOpenGLContext::currentContext() != nullptr;
}

void EndFrame(HGLRC rc)
{
    if (!rc || !rc->ctx || QOpenGLContext::currentContext() != rc->ctx)
        return;
    glFlush();
    GLWidget* w = rc->widget;
    if (!w || !rc->windowFb->Name())
        return;
    // Show the frame: the window's framebuffer read straight into the frame image and turned upright.
    const int width = rc->windowFb->Width(), height = rc->windowFb->Height();
    if (w->frame.width() != width || w->frame.height() != height)
        w->frame = QImage(width, height, QImage::Format_RGB32);
    GLint previous = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
    rc->ctx->extraFunctions()->glBindFramebuffer(GL_READ_FRAMEBUFFER, rc->windowFb->Name());
    ReadUpright(width, height, w->frame.bits(), int(w->frame.bytesPerLine()));
    rc->ctx->extraFunctions()->glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(previous));
    if (!w->inPaint)
        w->update();
}

bool ReadUpright(int w, int h, uint8_t* bits, int pitch)
{
    QOpenGLContext* c = QOpenGLContext::currentContext();
    const size_t row = size_t(w) * 4;
    if (!c || w <= 0 || h <= 0 || !bits || pitch < int(row) || pitch % 4)
        return false;
    // Pixels are read in the order the driver keeps them and put into B, G, R, A order by us afterwards:
    // a read in another order makes the driver convert the whole frame on its side first, which costs
    // more than the read.
    const bool bgra = ReadsBgra();
    // A driver that can hand the rows over top row first saves turning them upright here.
    const bool topDown = c->hasExtension(QByteArrayLiteral("GL_MESA_pack_invert"));
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, pitch / 4);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    if (topDown)
        glPixelStorei(GL_PACK_INVERT_MESA, GL_TRUE);
    glReadPixels(0, 0, w, h, bgra ? GL_BGRA : GL_RGBA, GL_UNSIGNED_BYTE, bits);
    if (topDown)
        glPixelStorei(GL_PACK_INVERT_MESA, GL_FALSE);
    glPopClientAttrib();
    auto convert = [w, bgra](const uint32_t* in, uint32_t* out) { ToOpaqueBgra(in, out, w, !bgra); };
    auto rowAt = [bits, pitch](int y) { return reinterpret_cast<uint32_t*>(bits + ptrdiff_t(y) * pitch); };
    if (topDown) {
        for (int y = 0; y < h; ++y)
            convert(rowAt(y), rowAt(y));
        return true;
    }
    std::vector<uint32_t> spare(static_cast<size_t>(w));
    for (int top = 0, bottom = h - 1; top <= bottom; ++top, --bottom) {
        uint32_t *a = rowAt(top), *b = rowAt(bottom);
        if (a == b) {
            convert(a, a);
            continue;
        }
        convert(a, spare.data());
        convert(b, a);
        std::memcpy(b, spare.data(), row);
    }
    return true;
}

bool ReadsBgra()
{
    if (!QOpenGLContext::currentContext())
        return false;
    GLint format = 0, type = 0;
    glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_FORMAT, &format);
    glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_TYPE, &type);
    return format == GL_BGRA && (type == GL_UNSIGNED_BYTE || type == GL_UNSIGNED_INT_8_8_8_8_REV);
}

bool ShareLists(HGLRC a, HGLRC b)
{
    return a && b && a->ctx && b->ctx && QOpenGLContext::areSharing(a->ctx, b->ctx);
}

void BindWindowFramebuffer(HGLRC rc)
{
    QOpenGLContext* c = QOpenGLContext::currentContext();
    if (!c)
        return;
    if (rc && rc->ctx && rc->ctx == c && rc->windowFb && rc->windowFb->Bind())
        return;
    c->extraFunctions()->glBindFramebuffer(GL_FRAMEBUFFER, c->defaultFramebufferObject());
}

std::string GLVersion()
{
    const auto* s = QOpenGLContext::currentContext() ? glGetString(GL_VERSION) : nullptr;
    return s ? reinterpret_cast<const char*>(s) : "";
}

std::string GLVendor()
{
    const auto* s = QOpenGLContext::currentContext() ? glGetString(GL_VENDOR) : nullptr;
    return s ? reinterpret_cast<const char*>(s) : "";
}

// ---- framebuffer objects ----

struct GLFramebuffer::Impl {
    GLuint fbo = 0, colour = 0, depth = 0;
    int w = 0, h = 0;
};

GLFramebuffer::GLFramebuffer() : d(std::make_unique<Impl>()) {}
GLFramebuffer::~GLFramebuffer() = default;

uint32_t GLFramebuffer::Allocate(int w, int h)
{
    QOpenGLContext* c = QOpenGLContext::currentContext();
    if (!c || w <= 0 || h <= 0)
        return 0;
    QOpenGLExtraFunctions* f = c->extraFunctions();
    if (d->fbo && d->w == w && d->h == h)
        return GL_FRAMEBUFFER_COMPLETE;
    if (!d->colour)
        f->glGenRenderbuffers(1, &d->colour);
    if (!d->depth)
        f->glGenRenderbuffers(1, &d->depth);
    f->glBindRenderbuffer(GL_RENDERBUFFER, d->colour);
    f->glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
    f->glBindRenderbuffer(GL_RENDERBUFFER, d->depth);
    f->glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
    f->glBindRenderbuffer(GL_RENDERBUFFER, 0);
    if (!d->fbo)
        f->glGenFramebuffers(1, &d->fbo);
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    f->glBindFramebuffer(GL_FRAMEBUFFER, d->fbo);
    f->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, d->colour);
    f->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, d->depth);
    const GLenum status = f->glCheckFramebufferStatus(GL_FRAMEBUFFER);
    f->glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        Free();
        return status;
    }
    d->w = w;
    d->h = h;
    return status;
}

bool GLFramebuffer::Bind()
{
    QOpenGLContext* c = QOpenGLContext::currentContext();
    if (!c || !d->fbo)
        return false;
    c->extraFunctions()->glBindFramebuffer(GL_FRAMEBUFFER, d->fbo);
    return true;
}

uint32_t GLFramebuffer::Status() const
{
    QOpenGLContext* c = QOpenGLContext::currentContext();
    return c ? c->extraFunctions()->glCheckFramebufferStatus(GL_FRAMEBUFFER) : 0;
}

int GLFramebuffer::Width() const
{
    return d->w;
}
int GLFramebuffer::Height() const
{
    return d->h;
}
uint32_t GLFramebuffer::Name() const
{
    return d->fbo;
}
uint32_t GLFramebuffer::ColourName() const
{
    return d->colour;
}

void GLFramebuffer::Free()
{
    QOpenGLContext* c = QOpenGLContext::currentContext();
    if (c) {
        QOpenGLExtraFunctions* f = c->extraFunctions();
        if (d->fbo)
            f->glDeleteFramebuffers(1, &d->fbo);
        if (d->colour)
            f->glDeleteRenderbuffers(1, &d->colour);
        if (d->depth)
            f->glDeleteRenderbuffers(1, &d->depth);
    }
    *d = Impl{};
}

// ---- vertex buffers ----

struct GLVertexBuffer::Impl {
    GLuint name = 0;
    int count = 0;
};

GLVertexBuffer::GLVertexBuffer() : d(std::make_unique<Impl>()) {}
GLVertexBuffer::~GLVertexBuffer()
{
    Free();
}

bool GLVertexBuffer::Upload(const float* xyz, const float* rgb, int n)
{
    QOpenGLContext* c = QOpenGLContext::currentContext();
    d->count = 0;
    if (!c || n < 0 || (n && (!xyz || !rgb)))
        return false;
    QOpenGLFunctions* f = c->functions();
    if (!d->name)
        f->glGenBuffers(1, &d->name);
    GLint previous = 0;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &previous);
    // Positions first, then colours, in one buffer: one binding draws them both.
    const auto half = GLsizeiptr(size_t(n) * 3 * sizeof(float));
    f->glBindBuffer(GL_ARRAY_BUFFER, d->name);
    f->glBufferData(GL_ARRAY_BUFFER, 2 * half, nullptr, GL_STATIC_DRAW);
    if (n) {
        f->glBufferSubData(GL_ARRAY_BUFFER, 0, half, xyz);
        f->glBufferSubData(GL_ARRAY_BUFFER, half, half, rgb);
    }
    f->glBindBuffer(GL_ARRAY_BUFFER, GLuint(previous));
    d->count = n;
    return true;
}

bool GLVertexBuffer::Draw(uint32_t mode) const
{
    QOpenGLContext* c = QOpenGLContext::currentContext();
    if (!c || !d->name || !d->count)
        return false;
    QOpenGLFunctions* f = c->functions();
    GLint previous = 0;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &previous);
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    f->glBindBuffer(GL_ARRAY_BUFFER, d->name);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    // With a buffer bound, the array "pointers" are offsets into it.
    glVertexPointer(3, GL_FLOAT, 0, nullptr);
    glColorPointer(3, GL_FLOAT, 0, reinterpret_cast<const void*>(size_t(d->count) * 3 * sizeof(float)));
    glDrawArrays(GLenum(mode), 0, d->count);
    glPopClientAttrib();
    f->glBindBuffer(GL_ARRAY_BUFFER, GLuint(previous));
    return true;
}

int GLVertexBuffer::Count() const
{
    return d->count;
}

void GLVertexBuffer::Free()
{
    if (QOpenGLContext* c = QOpenGLContext::currentContext(); c && d->name)
        c->functions()->glDeleteBuffers(1, &d->name);
    *d = Impl{};
}

// ---- glyph lists ----

namespace {

constexpr int kGlyphs = 255; // characters 0 to 254

QFont GlyphFont(const CFont* font, bool aliased)
{
    QFont f = GuiPriv::FontOf(font);
    if (aliased)
        f.setStyleStrategy(QFont::NoAntialias);
    return f;
}

// Glyphs of our fonts are Latin-1 characters; control characters have none.
QString GlyphText(int code)
{
    if (code < 32 || (code >= 127 && code < 160))
        return QString();
    return QString(QChar(char16_t(code)));
}

// Vertices handed to the GLU tessellator must outlive the polygon.
struct Tess {
    std::deque<std::array<GLdouble, 3>> store;
};

void TessBegin(GLenum type)
{
    glBegin(type);
}
void TessVertex(void* v)
{
    glVertex3dv(static_cast<GLdouble*>(v));
}
void TessEnd()
{
    glEnd();
}
void TessCombine(GLdouble coords[3], void* [4], GLfloat[4], void** out, void* user)
{
    auto* t = static_cast<Tess*>(user);
    t->store.push_back({coords[0], coords[1], coords[2]});
    *out = t->store.back().data();
}

using TessFn = _GLUfuncptr;

} // namespace

bool BuildBitmapGlyphs(const CFont* font, uint32_t base)
{
    if (!QOpenGLContext::currentContext())
        return false;
    const QFont f = GlyphFont(font, true);
    const QFontMetrics fm(f);
    const int ascent = fm.ascent(), descent = fm.descent();
    const int h = std::max(1, ascent + descent);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    for (int code = 0; code < kGlyphs; ++code) {
        const QString text = GlyphText(code);
        const int advance = text.isEmpty() ? 0 : fm.horizontalAdvance(text);
        const QRect ink = text.isEmpty() ? QRect() : fm.boundingRect(text);
        const int x0 = std::min(0, ink.left()) - 1;
        const int x1 = std::max(advance, ink.right() + 1) + 1;
        const int w = std::max(1, x1 - x0);
        const int rowBytes = (w + 7) / 8;
        std::vector<GLubyte> bits(size_t(rowBytes) * size_t(h), 0);
        if (!text.isEmpty()) {
            QImage img(w, h, QImage::Format_Grayscale8);
            img.fill(0);
            QPainter p(&img);
            p.setFont(f);
            p.setPen(Qt::white);
            p.drawText(-x0, ascent, text);
            p.end();
            // glBitmap rows run from the bottom up, most significant bit first.
            for (int y = 0; y < h; ++y) {
                const uchar* src = img.constScanLine(h - 1 - y);
                for (int x = 0; x < w; ++x)
                    if (src[x] > 127)
                        bits[size_t(y) * size_t(rowBytes) + size_t(x / 8)] |= GLubyte(0x80 >> (x % 8));
            }
        }
        glNewList(base + GLuint(code), GL_COMPILE);
        glBitmap(w, h, GLfloat(-x0), GLfloat(descent), GLfloat(advance), 0, bits.data());
        glEndList();
    }
    return glGetError() == GL_NO_ERROR;
}

bool BuildOutlineGlyphs(const CFont* font, uint32_t base, float* advance)
{
    if (!QOpenGLContext::currentContext())
        return false;
    const QFont f = GlyphFont(font, false);
    const QFontMetricsF fm(f);
    const double em = std::max(1, QFontInfo(f).pixelSize());
    GLUtesselator* tess = gluNewTess();
    if (!tess)
        return false;
    gluTessCallback(tess, GLU_TESS_BEGIN, reinterpret_cast<TessFn>(&TessBegin));
    gluTessCallback(tess, GLU_TESS_VERTEX, reinterpret_cast<TessFn>(&TessVertex));
    gluTessCallback(tess, GLU_TESS_END, reinterpret_cast<TessFn>(&TessEnd));
    gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<TessFn>(&TessCombine));
    gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_NONZERO);
    gluTessNormal(tess, 0, 0, 1);
    for (int code = 0; code < kGlyphs; ++code) {
        const QString text = GlyphText(code);
        const double adv = text.isEmpty() ? 0.0 : fm.horizontalAdvance(text) / em;
        if (advance)
            advance[code] = float(adv);
        Tess store;
        glNewList(base + GLuint(code), GL_COMPILE);
        if (!text.isEmpty()) {
            QPainterPath path;
            path.addText(0, 0, f, text);
            const QList<QPolygonF> outlines = path.toSubpathPolygons();
            if (!outlines.isEmpty()) {
                glNormal3f(0, 0, 1);
                gluTessBeginPolygon(tess, &store);
                for (const QPolygonF& poly : outlines) {
                    gluTessBeginContour(tess);
                    for (const QPointF& pt : poly) {
                        // Qt's y grows downwards; the glyph's grows upwards from the baseline.
                        store.store.push_back({pt.x() / em, -pt.y() / em, 0.0});
                        gluTessVertex(tess, store.store.back().data(), store.store.back().data());
                    }
                    gluTessEndContour(tess);
                }
                gluTessEndPolygon(tess);
            }
        }
        glTranslated(adv, 0, 0);
        glEndList();
    }
    if (advance)
        advance[255] = 0;
    gluDeleteTess(tess);
    return glGetError() == GL_NO_ERROR;
}

} // namespace Gui
