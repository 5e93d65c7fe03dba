// CToSync: an OpenGL tool window with a rendering context of its own and an empty picture.
#pragma once

#include "core/controls/OruWnd.h"

struct HGLRC__;

class CToSync : public COruWnd {
    ORU_DECLARE_DYNCREATE(CToSync)

public:
    // List base of its glyphs: the same number as shared glyph lists use, so its context must not
    // share their space.
    static constexpr uint32_t kGlyphBase = 10000;
    // Rows at the bottom of the client area left out of the picture.
    static constexpr int kStripH = 18;

    CToSync();
    ~CToSync() override;

    void Draw(CDC* dc) override;

    HGLRC__* m_rc = nullptr;

protected:
    int OnCreate() override;
    void OnDestroy() override;
    void OnSize(uint32_t, int, int) override {}
    void OnMouseMove(uint32_t, CPoint) override {}
    void OnLButtonDown(uint32_t, CPoint) override {}
};
