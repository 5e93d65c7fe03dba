// CScanWnd: a diagnostic view of one raw buffer of one ping (QI, phase, amplitude, beamformed scan or a
// correlation image) with value read-out, row and column profiles, zoom windows and its own GL context.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/display/DspMtrl.h"
#include "core/display/GLWnd.h"
#include "data/Tgt.h"

class CPal;
class CTgtImg;
class CDataImg;

class CScanWnd : public CGLWnd {
    ORU_DECLARE_DYNCREATE(CScanWnd)

public:
    enum Source { SRC_QI = 0, SRC_PHASE = 1, SRC_AMP = 2, SRC_SCAN = 3 };
    // Height of the control row above the picture, pixels.
    static constexpr int kCtrlRowH = 18;
    // Gap between a zoom window and the window edge, pixels.
    static constexpr int kZoomMargin = 60;
    static constexpr int kOutside = -999;
    static constexpr int kMinZoomPct = 1, kMaxZoomPct = 100;
    static constexpr int kScanCountWrap = 1000;

    CScanWnd();
    ~CScanWnd() override;

    void SetOption(const std::string& key, const std::string& value) override;
    void Settings(CESetObj& obj) override;
    void OnDataMsg(int id, void* payload) override;
    void OnNfyWnd(COruWnd* wnd, int code, void* payload) override;
    void Render() override;

    void IncZoom();
    void DecZoom();
    void On16Bit();
    // Copies the attached palette's colours, 256 entries.
    void UpdatePalette();
    // Takes rows of byteW bytes from src (null: no buffer), then counts, reads and redraws.
    void TakeBuffer(const uint8_t* src, int byteW, int rows);
    // Rebuilds the texture from the buffer.
    void CreateImg();
    // Selects the buffer sample under client point p (a zoom window maps into its region).
    void SetXYVal(CPoint p);

    // Texture height for rows of data: with any-size textures the smaller of maxTex and rows, else the
    // first of maxTex, maxTex / 2, ... not above rows.
    static int TexHeight(int maxTex, int rows, bool anySize);
    // Palette index of a 16-bit sample already stretched over 0..65535.
    static int Index16(int stretched);
    // The sample at 0-based (row, col), or kOutside.
    int SampleAt(int row, int col) const;
    int Width() const { return DWORD ? m_byteW / 2 : m_byteW; }
    int Rows() const { return m_rows; }
    // The image region shown in the zoom windows, kept inside the image.
    void CalcZoomRgn();
    // The lower and upper zoom windows in client coordinates (top-down) for a client of w x h.
    CRect LowerZoomRect(int w, int h) const;
    CRect UpperZoomRect(int w, int h) const;

    int32_t TaskID = 0;
    int32_t PingID = 0;
    int32_t m_iBeam = 0;
    int32_t Src = SRC_SCAN;
    int32_t DWORD = 0;
    int32_t DrawRow = 1, DrawCol = 1;
    int32_t DrawData = 0, DrawGates = 0;
    int32_t Zoom = 1;
    int32_t ZoomPCT = 20;
    int32_t nX = 0, nY = 0;
    int32_t ZX = 0, ZY = 0;
    int32_t m_iValue = 0;
    int32_t m_iScanCount = 0;
    int32_t m_iProfilePx = 50;
    std::vector<uint8_t> m_data;
    std::vector<uint8_t> m_tex;
    int32_t m_iTexH = 0, m_iTexStep = 0, m_iTexRows = 0;
    int32_t m_iMaxTex = 256;
    int32_t m_bAnySizeTex = 0;
    CRgb m_palette[256];
    CPal* m_pPal = nullptr;
    CTgtRec m_tgtRec;                         // gates and targets of the last scan image
    int32_t m_iDataOffX = 0, m_iDataOffY = 0; // beam and line of the last scan image at its data's origin
    int32_t m_zoomRgn[4] = {};
    CRect m_rcZoom;

protected:
    int OnCreate() override;
    void OnLButtonDown(uint32_t flags, CPoint p) override;
    void OnMouseMove(uint32_t flags, CPoint p) override;

private:
    void Refresh();
    // The last scan image's gate lines and targets in its task's colours.
    void DrawOverlay();
    // Where a beam and a line of the scan image's records (gates and targets, in target lines) fall
    // in the data: shifted by the data's offsets, the lines reduced by the gate-row decimation.
    double OverlayX(double beam) const;
    double OverlayY(double line) const;
    // Draws the texture, tracers and profiles of image region (x0, y0)-(x1, y1) into the current viewport.
    void DrawRegion(double x0, double y0, double x1, double y1, int pxW, int pxH, bool nearest);
    int m_byteW = 0;
    int m_rows = 0;
    uint32_t m_texName = 0;
};
