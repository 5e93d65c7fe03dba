// CDspScope: the A-scan scope window (world-to-screen projection, drawing in world units, scroll position, display settings) and CScopeData, its 4096-sample record.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "core/controls/OruWnd.h"
#include "platform/sys/Sync.h"

class CArchive;
class CDC;
class CESetObj;
struct CLumPingLine;

// One scope line. The time value travels beside the samples in memory but never with them: copies
// and the archive carry the samples only.
class CScopeData {
public:
    static constexpr int kSamples = 4096;
    static constexpr int kArchiveBytes = kSamples * 2;

    CScopeData();
    CScopeData(const CScopeData& other);
    CScopeData& operator=(const CScopeData& other);

    // The samples as 16-bit little-endian words in index order, stored or loaded by the archive's mode.
    void Serialize(CArchive& ar);

    double m_time = 0.0; // each copy keeps its own
    uint16_t m_samples[kSamples];
};

// The window keeps its projection and its display settings and is told of every scope line, but it
// paints only its background: no trace is drawn, and the sequencer attaches no scope window.
class CDspScope : public COruWnd {
    ORU_DECLARE_DYNCREATE(CDspScope)

public:
    // Horizontal scroll codes, with the framework's values.
    static constexpr int kLineLeft = 0;
    static constexpr int kLineRight = 1;
    static constexpr int kPageLeft = 2;
    static constexpr int kPageRight = 3;
    static constexpr int kThumbTrack = 5;
    // A page is this fraction of the world width.
    static constexpr double kPageFraction = 0.25;

    CDspScope();
    ~CDspScope() override;
    CDspScope(const CDspScope&) = delete;
    CDspScope& operator=(const CDspScope&) = delete;

    void Settings(CESetObj& obj) override;
    void Draw(CDC* dc) override;

    // ---- projection ----
    void SetProjection(double x0, double y0, double x1, double y1);
    void UpdateProjection();
    double XC(double x) const;
    double YC(double y) const;
    double XS(double sx) const;
    double YS(double sy) const;

    // ---- drawing in world units, during a paint only ----
    void MoveTo(double x, double y);
    void LineTo(double x, double y);
    void Line(double x0, double y0, double x1, double y1);
    void Bar(double x0, double y0, double x1, double y1);
    void TextOutXY(double x, double y, const std::string& text);

    // ---- data ----
    // Called on the network's receive thread for each scope line; never waits. The line itself is
    // not kept: the window only asks the main thread for a repaint.
    void NewData(const CLumPingLine* line);
    void EndOfData() {}
    void ResetData() {}

    // ---- scrolling and set-up ----
    void OnScroll(int) { Invalidate(true); }
    void OnHScroll(int code, int position);
    void OnInitialUpdate();
    int GetScrollPos() const { return m_scrollPos; }

    // World window shown.
    double m_x0 = 0.0, m_x1 = 10.0, m_y0 = 0.0, m_y1 = 10.0;
    // Client pixels the world window maps to.
    int m_left = 0, m_right = 10, m_top = 0, m_bottom = 10;
    // Whole pixels per world x unit.
    int m_xStep = 0;
    double m_scale = 1.2;

    // Display settings, kept for the settings file.
    int m_persist = 0;
    int m_persistL = 0;
    int m_eventMode = 0;
    int m_hex = 0;
    int m_negEdge = 0;
    int m_noEdge = 0;
    int m_trigger = 0;
    double m_win1 = 0.0;
    double m_win2 = 0.0;

    // The world x range at the last paint (under m_scopeLock).
    double m_drawnX0 = 0.0, m_drawnX1 = 0.0;
    std::string m_text;
    int m_samples = 2048;
    // Non-zero: lines are not announced.
    std::atomic<int> m_hold{0};
    CScopeData m_data; // under m_scopeLock
    CMutex m_scopeLock;

protected:
    void OnSize(uint32_t type, int cx, int cy) override;
    void OnMouseMove(uint32_t, CPoint) override {}
    void OnLButtonDown(uint32_t, CPoint) override {}
    void OnLButtonUp(uint32_t, CPoint) override {}
    void OnLButtonDblClk(uint32_t, CPoint) override {}
    void OnRButtonDown(uint32_t, CPoint) override {}
    void OnRButtonUp(uint32_t, CPoint) override {}
    void OnRButtonDblClk(uint32_t, CPoint) override {}

private:
    void TakeClientRect();

    CDC* m_dc = nullptr; // the paint in progress
    int m_scrollPos = 0;
    // One repaint request waits on the main loop at a time; the job finds the window through m_self
    // and does nothing once the window is gone.
    std::atomic<bool> m_repaintPending{false};
    std::shared_ptr<CDspScope*> m_self;
};
