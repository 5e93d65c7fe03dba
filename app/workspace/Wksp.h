// CWksp, the captionless main frame that divides itself into the manager, display, tools and output areas
// between draggable bars, and CAuxFrame, its two borderless extra frames for a second monitor.
#pragma once

#include <functional>

#include "app/workspace/Pane.h"
#include "app/workspace/WkspDsp.h"
#include "app/workspace/WkspMgr.h"
#include "app/workspace/WkspOut.h"
#include "platform/gui/Wnd.h"

class CESet;
class CESetObj;
class COruWnd;
class CWkspTool;

// An extra frame: no caption, no border, no handlers of its own.
class CAuxFrame : public CWnd {
public:
    // Makes the frame's window, titled, captionless and hidden, at rect (screen coordinates).
    bool CreateFrame(const char* title, const CRect& rect);
};

class CWksp : public CWnd {
public:
    // Thickness of the frame's bars, of the bars inside panes, and height of the toolbar strip.
    static constexpr int s_sBar = 6;
    static constexpr int s_pBar = CPane::kBar;
    static constexpr int s_toolbarY = 72;

    // Window ids of the areas.
    static constexpr uint32_t kIdManager = 31000, kIdOutput = 31001, kIdDisplays = 31002, kIdToolbar = 31003,
                              kIdTools = 31004, kIdAuxDisplay = 31005, kIdAux2 = 31006;
    // Size of the frame before a placement is applied.
    static constexpr int kInitW = 1280, kInitH = 1024;

    // Bars that can be dragged.
    enum { BAR_NONE = 0, BAR_MANAGER = 1, BAR_TOOLS = 2, BAR_OUTPUT = 3 };
    // Cursors over the vertical (manager, tools) and the horizontal (output) bars.
    static constexpr uint32_t kCursorSizeWE = 7001, kCursorSizeNS = 7002;

    // What the frame's close calls to write the settings file and its dated backup (the application's
    // save); a frame without it saves nothing.
    explicit CWksp(std::function<void()> saveSettings = {});
    // A frame that never closed (a start that failed half way, a test that ended early) first tells the
    // workers to stop, as its close would; then the aux2 window, the extra frames and the toolbar; the
    // areas go with the frame.
    ~CWksp() override;

    // The frame's own window: captionless, sizing border, not yet shown, at 1280 x 1024.
    bool CreateFrame(const char* title);
    // Before the window is made. The frame owns the toolbar from then on; the toolbar learns its frame.
    void SetToolbar(CWkspTool* toolbar);
    // The one window of the second extra frame; an earlier one is neither deleted nor released.
    void SetAux2Wnd(COruWnd* wnd) { m_aux2Wnd = wnd; }

    void RepositionBars();
    int HitTest(CPoint p);
    void SetTrackCursor(int bar);
    // Shows the output area with its "Alarms" window.
    void OpenAlarmData();

    virtual void LoadSet(CESet& set);
    virtual void SaveSet(CESet& set);
    virtual void Settings(CESetObj& obj);

    CWkspTool* m_toolbar = nullptr;
    CWkspMgr m_tools;
    CWkspOut m_output;
    CWkspMgr m_mgr;
    CWkspDsp m_dsp;
    CAuxFrame* m_aux2 = nullptr;
    COruWnd* m_aux2Wnd = nullptr;
    CAuxFrame* m_aux = nullptr;
    CWkspDsp m_auxDsp;

    int toolsVis = 0;
    int mgrVis = 1;
    int outputVis = 0;
    int auxVis = 0;
    int aux2Vis = 0;
    int firstPage = 0;
    int outputY = 150;
    int mgrX = 240;
    int toolsX = 240;
    // The widest an area may be: more than any screen, and far enough from the int's limit that the
    // frame's sums of areas and bars never overflow.
    static constexpr int kMostArea = 1 << 15;
    int m_drag = BAR_NONE;

    std::function<void()> m_saveSettings;

protected:
    int OnCreate() override;
    void OnSize(uint32_t type, int cx, int cy) override;
    void OnPaint() override;
    bool OnEraseBkgnd(CDC* dc) override;
    void OnLButtonDown(uint32_t flags, CPoint p) override;
    void OnLButtonUp(uint32_t flags, CPoint p) override;
    void OnMouseMove(uint32_t flags, CPoint p) override;
    void OnClose() override;
    void OnDestroy() override;

private:
    // The workers (acquisition, recording, replay, ports) stop in their handlers of ORUMSG_CLOSING,
    // before any window goes; once.
    void StopWorkers();
    bool m_workersStopped = false;

    int Top() const { return m_toolbar ? s_toolbarY : 0; }
    int OutputBand() const { return outputVis ? outputY + s_sBar : 0; }
    // Moves an area and shows or hides it only when its state differs from the flag.
    static void Place(CWnd& w, const CRect& r, int shown);
    static void ShowIf(CWnd& w, int shown);
};
