// CDspPlan: the top-down display, an orthographic view centred on a world point with a width and a turn, with grid, range rings, ruler and zooms.
#pragma once

#include "core/display/Dsp.h"
#include "core/math/V3.h"
#include "display/PlanGeom.h"

#include <cstdint>

class CEMenu;
class CEWnd;

class CDspPlan : public CDsp {
    ORU_DECLARE_DYNCREATE(CDspPlan)

public:
    // The width limits of the wheel and of Zoom, metres.
    static double s_minWidth;
    static double s_maxWidth;

    CDspPlan();
    ~CDspPlan() override;

    void DrawEWnd(CEWnd* wnd, CDC* dc, CRect& rc) override;
    void AddPropCtrls(CCtrlCat* cat) override;
    void SetViewingVolume() override;
    void SetEye() override;
    void RenderScene() override;
    void GetMouseValues(CPoint pt, CV3& implicit, CV3& other) override;
    void ResolveEye(double time) override;
    // Drawn over the scene by derived views; nothing here.
    virtual void RenderOverlay() {}
    void Settings(CESetObj& obj) override;

    void UpdateRuler();
    void DrawRuler();
    void DrawZoom();
    void DrawRadials();
    void SimpleGrid(double step, const char* xFormat, const char* yFormat);
    void RotatedGrid(double step, const CV3 corners[4], const char* xFormat, const char* yFormat);
    void Zoom(double factor);
    void Pan(double dx, double dy);
    void Rotate(double degrees);
    void SetCentre(const CV3& centre);
    void SetWidth(double width);
    void SetAngle(double degrees);
    // The context menu's entries: the base's commands in model states, then the view's mouse states.
    void FillMenu(CEMenu& menu);
    PlanGeom::View View() const;

    double m_downWidth = 0;
    CV3 m_downOrigin;
    int m_btnDown = 0;
    double m_width = 100;
    double m_angle = 0;
    double m_gridSpace = 2;
    int m_grid = 1;
    int m_dwRads = 1;
    int m_drawCS = 1;
    int m_measuring = 0;
    int m_pstRuler = 0;
    int m_zoomBox = 0;
    CV3 m_startRuler, m_endRuler;
    CV3 m_zoom1, m_zoom2;
    CEWnd* m_rulerWnd = nullptr;

protected:
    // The context menu opens on the right button's release: the window layer has no menu message.
    void OnRButtonUp(uint32_t flags, CPoint p) override;
    void OnLButtonDown(uint32_t flags, CPoint p) override;
    void OnLButtonUp(uint32_t flags, CPoint p) override;
    void OnMouseMove(uint32_t flags, CPoint p) override;
    bool OnMouseWheel(uint32_t flags, short delta, CPoint screen) override;

private:
    void DrawGrid(const PlanGeom::Grid& grid, const char* xFormat, const char* yFormat, double xSize, double ySize);
    // A view the mouse changed goes to the shared position, the controls and the screen.
    void ViewChanged();
    void Changed();
    // A typed width is held to what the mouse may set: 1 m at least, in millimetres.
    void WidthTyped();
};
