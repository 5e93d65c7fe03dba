// CWkspTool: the 72-pixel toolbar strip of the captionless main window, with its window buttons and
// drag, and CWkspAbout, the system data panel it owns.
#pragma once

#include "app/workspace/WinBar.h"
#include "core/controls/ECtrl.h"

#include <string>
#include <vector>

class CWksp;
class CWkspTool;
struct CXdStatus;

class CWkspAbout : public CECtrl {
public:
    static constexpr int kW = 570, kH = 268;
    static constexpr COLORREF kTextCol = 0xdddddd;

    // One text of the panel, where it goes and in which face.
    struct CLine {
        int x, y;
        bool bold;
        std::string text;
    };

    CWkspAbout();
    void Draw(CDC* dc) override;
    // Everything the panel writes, in drawing order: the system data, then one line per sonar slot
    // that holds a sonar (an empty slot keeps its place blank).
    static std::vector<CLine> Lines();
    static std::string SonarLine(int number, const CXdStatus& s);

    CWkspTool* m_owner = nullptr;

protected:
    void OnLButtonDown(uint32_t flags, CPoint p) override;
};

class CWkspTool : public CWinBar {
public:
    static constexpr int kHeight = 72;
    static constexpr int kCloseX = 703, kSizeX = 685, kMinX = 667;

    CWkspTool();
    ~CWkspTool() override;

    void SetOwner(CWksp* wksp) { m_wksp = wksp; }
    void UpdateDisplay();
    void Draw(CDC* dc) override;

    CWksp* m_wksp = nullptr;
    int m_panelShown = 0;
    CWkspAbout m_panel;

protected:
    int OnCreate() override;
    void OnSize(uint32_t type, int cx, int cy) override;
    void OnLButtonDown(uint32_t flags, CPoint p) override;
};
