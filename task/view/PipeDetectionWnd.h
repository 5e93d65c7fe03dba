// CPipeDetectionWnd: the pipe-detection display, showing where the tracked pipe lies in its gate, how it moved and one status light.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "core/display/GLWnd.h"
#include "core/math/BoundingBox.h"
#include "core/math/V3.h"

class CPipeDetectionWnd : public CGLWnd {
    ORU_DECLARE_DYNCREATE(CPipeDetectionWnd)

public:
    // What the display shows; pipe tracking reports 0, 1, 2 and 5, the display adds 4 and 6.
    enum State : int {
        STATE_INSIDE = 0,
        STATE_OUTSIDE = 1,
        STATE_NEAR_EDGE = 2,
        STATE_LOST = 4,
        STATE_EXCESS_MOVE = 5,
        STATE_RANGE_CHANGED = 6,
    };
    // The panels in the order they are drawn.
    enum Panel : int { PANEL_LATERAL = 0, PANEL_SUMMARY = 1, PANEL_PIPE = 2, PANEL_CLEARANCE = 3, PANELS = 4 };

    // The workspace page that holds the display; its opening makes the next frame announce again.
    static constexpr const char* kPageName = "HoltmarkView";
    static constexpr int kMarginTop = 55, kMarginBottom = 20;
    // Without a sighting for longer than this (image time, seconds) the pipe counts as outside.
    static constexpr double kLossSeconds = 5.0;
    // Span given to a gate axis without extent, metres: a gate of one point or one line still has
    // finite panel scales.
    static constexpr double kFlatSpan = 1.0;

    struct SHistory {
        CV3 pos;     // metres
        CV3 viewPos; // pixels of the pipe view
        CV3 col;     // status colour at the time of the report
    };

    // One panel's grid: its extent and steps (metres or history steps), looks and the view it fills;
    // DrawPipeViewGrid fills in the last three.
    struct SGridData {
        double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
        double xInc = 0.5, yInc = 0.5;
        double labelSize = 0;
        CV3 col;
        uint16_t colMode = 0; // 0 plain, 1 ramped line by line, 2 fading along each line
        double viewW = 1, viewH = 1;
        uint8_t labelsBelow = 1, labelsLeft = 1;
        int spare = 2;
        CV3 origin; // (0, 0)
        CV3 step;   // pixels between lines in x and y
        CV3 count;  // lines after the first in x and y
    };

    // A panel's place in the frame: pixels from its lower left corner.
    struct SPanelRect {
        int x = 0, y = 0, w = 0, h = 0;
    };

    // Text size, range-row column factor, light size factor and light columns of the summary panel for
    // the height of the panels' top above the window's bottom.
    struct SSummaryMetrics {
        double s = 30, q = 1, r = 1;
        double lightCols[3] = {230, 350, 470};
    };

    CPipeDetectionWnd();
    ~CPipeDetectionWnd() override;

    void OnPoll(double t) override;
    void OnInfoMsg(int id, void* payload) override;
    // Announces the display on its first frame (after the frame), then draws through Render.
    void Draw(CDC* dc) override;
    void Render() override;

    // ---- the frame's geometry, free of GL ----
    // The four panels of a frame of w x h pixels.
    static void LayoutPanels(int w, int h, SPanelRect panels[PANELS]);
    // The margins of a panel's projection, (u, v): the panel's content is drawn inside them.
    static CV3 OrthoMargin(int w, int h);
    // Where a point of a panel, in its centre-origin units, lands in the frame, pixels from its lower left.
    static CV3 PanelToFrame(const SPanelRect& p, double x, double y);
    // Smallest and largest x and y of the gate's vertices; both 0 for a gate without vertices.
    static void GateExtent(const CBoundingBox& gate, CV3& lo, CV3& hi);
    // Spans of the gate in x and y, kFlatSpan in an axis without extent.
    static CV3 GateSpan(const CBoundingBox& gate);
    // Pixels per metre in x and y of a panel of w x h showing the gate.
    static CV3 PanelScale(int w, int h, const CBoundingBox& gate);
    // The pipe position relative to the gate's mid point in pixels of a view of that scale; at the
    // view's centre in an axis where the gate has no extent.
    static CV3 PipeViewPos(const CV3& pos, const CBoundingBox& gate, const CV3& scale);
    // The gate's grid: its vertices widened by half a metre each way, lines every half metre.
    static SGridData GateGrid(const CBoundingBox& gate);
    // Pixel steps and line counts of a grid, into its step and count.
    static void GridSteps(SGridData& g);
    // How many grid lines lie between two labels of that width on lines that far apart.
    static int EvalIndivLabelGridLineIncrement(double step, double labelWidth);
    // A grid label: whole numbers on a whole-numbered grid, else one decimal.
    static std::string EvalStringFormat(double inc, double value);
    static CV3 StateColour(int state);
    // The words shown for a state, null when it has none.
    static const char* StateText(int state);
    static SSummaryMetrics SummaryMetrics(int top);
    // Distance of the status lights below the summary panel's top edge for text size s.
    static double LightRowDepth(double s);

    int m_iState = STATE_INSIDE;
    int m_iPrevState = STATE_INSIDE;
    CV3 m_vStatusCol{0.0, 0.07, 0.15};
    CV3 m_vPipeRngBrg;
    CV3 m_vPipePos;
    CV3 m_vPipeViewPos;
    CV3 m_vGateMid{0.0, 1.0, 0.0};
    CBoundingBox m_gate;
    double m_dPipeDiam = 0.325;
    double m_dPipeCircle = 100.0;
    int m_iHistTime = 30;
    std::list<SHistory> m_history;
    double m_dMeanLateral = 0.0, m_dMeanClearance = 0.0;
    double m_dRange = 0.0, m_dPrevRange = 0.0;
    double m_dTime = 0.0, m_dLastSeen = 0.0;
    bool m_bDrawn = false;
    int m_iVpW[PANELS] = {}, m_iVpH[PANELS] = {};
    CV3 m_vVpScale[PANELS] = {CV3(1, 1, 1), CV3(1, 1, 1), CV3(1, 1, 1), CV3(1, 1, 1)};
    double m_dVpFrac = 0.45;
    CV3 m_vBackCol;
    CV3 m_vTextCol{0.5, 0.5, 0.5};
    CV3 m_vValueCol{0.8, 0.8, 0.8};

protected:
    // Asks for a repaint after the current event; never paints from inside a message or a frame.
    virtual void RequestRedraw();

private:
    void SetState(int state);
    void AddHistory();
    void ClearHistory();
    void OnPipeStatus(const CV3* rngBrgAndPos);
    void OnPipeData(double range);
    void OnPipeGate(const CBoundingBox& gate);
    void OnPipeInGate(int state);
    void OnPipeLost();
    void OnReplayStopped(void* payload);
    void Announce();

    // Drawing (PipeDetectionDraw.cpp).
    class CLabelRuler;
    void DrawPanel(int panel, const SPanelRect& rect);
    void DrawPipeViewGrid(SGridData& g);
    void DrawGridLabels(const SGridData& g, int kx, int ky, const CLabelRuler& ruler);
    void RenderPipeView(int w, int h);
    void DrawPipeGate(const CV3& scale);
    void DrawPipeAbstraction();
    // The gate's grid of a history panel, lines fading by colMode; the caller sets the time axis.
    SGridData HistoryGrid(int w, int h, int colMode) const;
    void RenderPipeVerticalPositionHistogram(int w, int h);
    void RenderPipeHoriziontalPositionHistogram(int w, int h);
    void RenderPipeSummaryData(int w, int h);
    void DrawSummaryArrows(int w, int h);
    void DrawValueRow(double y, double s, double q, const char* label1, double value1, const char* unit1,
                      const char* label2, double value2, const char* unit2);
    void DrawStatusLights(double y, const SSummaryMetrics& m);

    // The frame's top above the window's bottom, for the summary's text sizes.
    int m_iPanelsTop = 0;
    // The range of the last 11101 is known: a later change of it is the operator's doing.
    bool m_bRangeKnown = false;
    // Jobs posted for after the frame hold this weakly: a display gone by then is left alone.
    std::shared_ptr<int> m_life = std::make_shared<int>(0);
};
