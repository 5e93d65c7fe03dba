// CDspMdl: the perspective view, an eye orbiting a look-at point that the user rotates, tilts, centres, zooms and measures in.
#pragma once

#include "core/display/Dsp.h"
#include "core/math/ML.h"
#include "core/math/V3.h"
#include "display/MdlGeom.h"

#include <string>

class CEWnd;

class CDspMdl : public CDsp {
    ORU_DECLARE_DYNCREATE(CDspMdl)

public:
    CDspMdl();
    ~CDspMdl() override;

    void Settings(CESetObj& obj) override;
    void OnInfoMsg(int id, void* p) override;
    void DrawEWnd(CEWnd* wnd, CDC* dc, CRect& rc) override;
    void AddPropCtrls(CCtrlCat* cat) override;
    void SetViewingVolume() override;
    void SetEye() override;
    void RenderScene() override;
    void GetMouseValues(CPoint pt, CV3& world, CV3& other) override;
    void Adjust(CV3& a, CV3& b, double s) override;
    void ResolveEye(double time) override;
    void OnMdlPos(int id, void* p) override;
    // Nothing of its own to draw on other displays, nor to do with their mouse.
    virtual void DrawModel(CDsp&) {}
    virtual void MouseEvent(CDsp&) {}

    void UpdateArea();
    void UpdateRuler();
    void DrawRuler();

    double m_fov = MdlGeom::kDefaultFov;
    CV3 m_lookAt{0, 5, 0};
    CV3 m_headUp{0, 0, 1};
    double m_rotation = 0;
    double m_tilt = ML::pi / 4;
    double m_rng = 100;
    double m_deltaRot = 1;
    int m_spin = 0;
    double m_area = 1;
    int m_drawEnv = 0, m_drawSurface = 0, m_depthCue = 0, m_grid = 0;
    double m_gridSpace = 1;
    int m_btnDown = 0;
    double m_downRotation = 0, m_downTilt = 0;
    int m_measuring = 0;
    int m_pstRuler = 0;
    CV3 m_startRuler, m_endRuler;
    CEWnd* m_readout = nullptr;
    std::string m_rangeLabel, m_areaLabel;

protected:
    // The context menu: the window layer has no message of its own for it.
    void OnRButtonUp(uint32_t flags, CPoint p) override;
    void OnLButtonDblClk(uint32_t flags, CPoint p) override;
    void OnLButtonDown(uint32_t flags, CPoint p) override;
    void OnLButtonUp(uint32_t flags, CPoint p) override;
    void OnMouseMove(uint32_t flags, CPoint p) override;
    bool OnMouseWheel(uint32_t flags, short delta, CPoint screen) override;

private:
    MdlGeom::Orbit GetOrbit() const;
    // Takes the orbit and puts the eye (the display origin) where it says.
    void SetOrbit(const MdlGeom::Orbit& o);
    void PlaceEye();
    void MakeLabels();
    // The view changed by the user: its controls and picture follow.
    void ViewChanged();
    void ShowReadout(bool show);
    void OnOrbitEdited();
};
