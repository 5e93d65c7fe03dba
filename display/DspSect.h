// CDspSect: the vertical-section view, at once a display of the slice along a line and a model that draws and edits that line on the other displays.
#pragma once

#include "core/display/Dsp.h"
#include "core/display/Mdl.h"
#include "core/math/ML.h"
#include "core/math/Mat.h"
#include "core/math/V3.h"
#include "display/SectGeom.h"

#include <string>
#include <vector>

class CEWnd;
class CRoute;

class CDspSect : public CDsp, public CMdl {
    ORU_DECLARE_DYNCREATE(CDspSect)

public:
    // Aspect modes.
    static constexpr int ASPECT_NONE = 0, ASPECT_FIXED_WIDTH = 1, ASPECT_FIXED_HEIGHT = 2;
    // Grid bits.
    static constexpr int GRID_DEPTH = 1, GRID_TRACK = 2;
    // Edit states of the model on other displays.
    enum Edit { EDIT_NONE, EDIT_LEFT, EDIT_RIGHT, EDIT_LINE, EDIT_DEFINE };

    CDspSect();
    ~CDspSect() override;

    // ---- display ----
    void SetOption(const std::string& key, const std::string& value) override;
    void DrawEWnd(CEWnd* wnd, CDC* dc, CRect& rc) override;
    void AddPropCtrls(CCtrlCat* cat) override;
    void SetViewingVolume() override;
    void SetEye() override;
    void RenderScene() override;
    void GetMouseValues(CPoint pt, CV3& world, CV3& section) override;
    void ResolveEye(double time) override;
    void Settings(CESetObj& obj) override;

    // ---- model ----
    void DrawModel(CDsp& dsp) override;
    void MouseEvent(CDsp& dsp) override;
    // The hit test on another display; returns the edit state found.
    int MouseTrack(CDsp& dsp);

    // ---- drawing on any display ----
    void DrawGrid(CDsp& dsp);
    void DrawRuler(CDsp& dsp);
    void DrawExtents(CDsp& dsp);
    void Draw3DExtents(CDsp& dsp);

    // ---- the section and its view ----
    void SetSection();
    void UpdateRuler();
    void Update();
    void SetOrigin(int type, CMat& mat, CRoute* route);
    void SetAlignment(int type, CMat& mat, CRoute* route);
    void OnLocalCommand();
    void OnProperties() {}
    void Pan(double dq, double dz);
    void PanZ(double dz);
    void PanQ(double dq);
    void ZoomQ(double f);
    void ZoomZ(double f);
    void Zoom(double fq, double fz);
    void SetWidths(double wq, double hz);
    void SetCentre(double q, double z);
    void SetCentreQ(double q);
    void SetCentreZ(double z);
    void SetWidthQ(double w);
    void SetWidthZ(double h);

    // ---- fields ----
    CMat m_frame;
    double m_zTop = 5, m_zBottom = -5, m_zStep = 1;
    double m_qLeft = 0, m_qRight = 10, m_qStep = 1;
    int m_volume = 0;
    double m_tolerance = 10;
    int m_aspectMode = ASPECT_FIXED_WIDTH;
    CV3 m_left{0, 0, 0};
    CV3 m_right{0, 10, 0};
    CV3 m_zero{0, 0, 0};
    double m_angle = ML::pi / 2;
    int m_grid = GRID_DEPTH | GRID_TRACK;
    double m_depthScale = 1e-16, m_trackScale = 1e-16;
    int m_pstRuler = 0;
    CV3 m_startRuler, m_endRuler;
    CEWnd* m_rulerWnd = nullptr;
    int m_showLegend = 1;
    int m_centreText = 0;
    int m_edit = EDIT_NONE;
    CV3 m_pressPt, m_zeroAtPress;
    int m_measuring = 0;
    int m_buttonDown = 0;
    // At the last press on the view.
    CV3 m_downLeft, m_downRight, m_downDir;
    double m_downTrackCentre = 0, m_downDepthCentre = 0, m_downWidth = 0, m_downHeight = 0;
    // The route entry remembered by SetAlignment, which SetOrigin moves the zero point to.
    CV3 m_routePt;
    int m_haveRoutePt = 0;

protected:
    void OnSize(uint32_t type, int cx, int cy) override;
    void OnLButtonDown(uint32_t flags, CPoint p) override;
    void OnLButtonUp(uint32_t flags, CPoint p) override;
    void OnMouseMove(uint32_t flags, CPoint p) override;

private:
    SectGeom::Range Range() const;
    void SetRange(const SectGeom::Range& r);
    SectGeom::Section Section() const;
    // Steps 4 to 6 of resolving the eye: the frame, wide enough ranges, the anchors and the origin.
    void Reframe();
    // Moves the section's end or whole line under a drag on another display.
    void Drag(CDsp& dsp);
    void DefineAt(const CV3& m);
    // The view's own drags while the button is down.
    void DragView(CPoint p);
    void ZoomBy(CPoint p, double f);
    void Redraw();
    static void DrawSegments(CDsp& dsp, const std::vector<SectGeom::Segment>& segments);
};
