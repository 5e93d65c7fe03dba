// CToSync: its own context, glyph lists at 10000, and a frame of nothing under an ortho projection.
#include "app/tools/ToSync.h"

#include "core/controls/OruGfx.h"
#include "platform/gui/GL.h"

#include <GL/gl.h>

#include <algorithm>

ORU_IMPLEMENT_DYNCREATE(CToSync, COruWnd)

CToSync::CToSync()
{
    Gui::SetGLWindow(this);
}

CToSync::~CToSync()
{
    // Done here while the object is still a CToSync; in the base destructor a virtual call would
    // no longer reach this class's OnDestroy.
    if (GetSafeHwnd())
        DestroyWindow();
    Gui::DeleteContext(m_rc);
}

int CToSync::OnCreate()
{
    if (COruWnd::OnCreate() == -1)
        return -1;
    m_rc = Gui::CreateOwnContext(this);
    // Display lists go into whichever context is current, so the glyphs are built only once this
    // one is.
    if (Gui::MakeCurrent(m_rc)) {
        Gui::BuildBitmapGlyphs(&Oru::normalF, kGlyphBase);
        Gui::DoneCurrent();
    }
    return 0;
}

void CToSync::OnDestroy()
{
    COruWnd::OnDestroy();
    if (Gui::HasCurrentContext())
        Gui::DoneCurrent();
    Gui::DeleteContext(m_rc);
    // Cleared so the destructor does not delete the same context again.
    m_rc = nullptr;
}

void CToSync::Draw(CDC*)
{
    if (!GetSafeHwnd() || !IsWindowVisible() || !Gui::MakeCurrent(m_rc))
        return;
    CRect client;
    GetClientRect(&client);
    // A client area lower than the strip, say 10 - 18 = -8, would give a negative height, which
    // OpenGL rejects.
    glViewport(0, 0, client.Width(), std::max(0, client.Height() - kStripH));
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // glOrtho multiplies the current matrix, so without the reset above the projection would build
    // up from frame to frame.
    glOrtho(0, 60, 0, 1, -1, 1);
    Gui::EndFrame(m_rc);
    Gui::DoneCurrent();
}
