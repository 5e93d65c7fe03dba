// The sync window under Xvfb: its own context with glyph lists the shared contexts never see, no work
// while hidden, and a frame whose viewport leaves out the bottom strip.
#include "app/tools/ToSync.h"
#include "core/tests/GLFixture.h"
#include "platform/gui/GL.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Exercises the sync window's GL state from outside: the tests create the window, make its context
// current to plant or read state, and release it again before calling Draw. Viewport does the
// reading for the second test. If the context cannot be made current it returns four times -1,
// which matches no expected viewport, so a dead context fails the comparison.
std::array<GLint, 4> Viewport(HGLRC rc)
{
    std::array<GLint, 4> v{-1, -1, -1, -1};
    if (Gui::MakeCurrent(rc)) {
        glGetIntegerv(GL_VIEWPORT, v.data());
        Gui::DoneCurrent();
    }
    return v;
}

TEST(ToSyncGL, OwnContextWithGlyphListsOutsideTheShareGroup)
{
    SKIP_WITHOUT_GL();
    std::unique_ptr<CToSync> sync(dynamic_cast<CToSync*>(CRuntimeClass::CreateObject("CToSync")));
    ASSERT_TRUE(sync);
    sync->CreateEx(0, Oru::wndClass.c_str(), "Sync", WS_OVERLAPPED, CRect(0, 0, 200, 100), nullptr, 0);
    ASSERT_TRUE(sync->m_rc);
    ASSERT_TRUE(Gui::MakeCurrent(sync->m_rc));
    EXPECT_TRUE(glIsList(CToSync::kGlyphBase + 'A'));
    Gui::DoneCurrent();
    HGLRC shared = Gui::CreateOffscreenContext();
    ASSERT_TRUE(shared);
    // The refusal alone would not show that the glyph lists stay private, so the same list number
    // is looked up in the other context as well.
    EXPECT_FALSE(Gui::ShareLists(shared, sync->m_rc));
    ASSERT_TRUE(Gui::MakeCurrent(shared));
    EXPECT_FALSE(glIsList(CToSync::kGlyphBase + 'A'));
    Gui::DoneCurrent();
    Gui::DeleteContext(shared);
    // Gone with its window.
    sync->DestroyWindow();
    EXPECT_EQ(sync->m_rc, nullptr);
}

TEST(ToSyncGL, HiddenDrawsNothingShownSetsTheViewportAboveTheStrip)
{
    SKIP_WITHOUT_GL();
    CToSync sync;
    sync.CreateEx(0, Oru::wndClass.c_str(), "Sync", WS_OVERLAPPED, CRect(0, 0, 200, 100), nullptr, 0);
    ASSERT_TRUE(Gui::MakeCurrent(sync.m_rc));
    // An odd viewport planted beforehand: if the hidden window's Draw set one of its own, these
    // four numbers would be gone.
    glViewport(1, 2, 3, 4);
    Gui::DoneCurrent();
    sync.Draw(nullptr);
    EXPECT_EQ(Viewport(sync.m_rc), (std::array<GLint, 4>{1, 2, 3, 4})) << "hidden: untouched";

    struct Case {
        int clientH;
        int viewportH;
    };
    // The strip takes 18 pixels: 100 leaves 82 and 19 leaves 1, while 18 and 10 both give 0, never
    // a negative height.
    const Case cases[] = {{100, 82}, {18, 0}, {10, 0}, {19, 1}};
    sync.ShowWindow(SW_SHOW);
    TestGL::Pump(50);
    for (const Case& c : cases) {
        sync.MoveWindow(0, 0, 200, c.clientH);
        TestGL::Pump(20);
        CRect client;
        sync.GetClientRect(&client);
        ASSERT_EQ(client.Height(), c.clientH);
        sync.Draw(nullptr);
        EXPECT_EQ(Viewport(sync.m_rc), (std::array<GLint, 4>{0, 0, client.Width(), c.viewportH})) << c.clientH;
    }
}

} // namespace
