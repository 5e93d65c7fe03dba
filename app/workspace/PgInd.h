// CPgInd: the bar of page tabs along the top of a display area with more than one page; it also carries
// the clock, the application title and the window buttons of the captionless main window, and drags it.
#pragma once

#include <string>

#include "app/workspace/WinBar.h"
#include "core/base/OruList.h"
#include "core/base/OruMode.h"

class CWkspDsp;

class CPgInd : public CWinBar {
public:
    static constexpr int kHeight = 22;
    static constexpr uint32_t kWndId = 31006;
    static constexpr const char* kWndName = "Page Index";
    static constexpr int kCatWidth = 670;
    // Bitmap of the clock label's face.
    static constexpr uint32_t kBmpClock = 23003;
    // Clock formats: profiling runs on UTC (the heads' time base), the other modes on the operator's
    // local time.
    static constexpr const char* kClockUtc = "%a %d/%m/%Y (UTC) %H:%M:%S";
    static constexpr const char* kClockLocal = "%a %d/%m/%Y  %H:%M:%S";

    CPgInd();
    ~CPgInd() override;

    void SetOwner(CWkspDsp* dsp) { m_dsp = dsp; }
    CWkspDsp* Owner() const { return m_dsp; }

    void OnPoll(double t) override;
    void Draw(CDC* dc) override;
    std::string GetTopic() override;
    // The clock text for a moment (seconds since 1970) in a sonar mode, in the C locale's day names;
    // empty when the time cannot be broken down.
    static std::string ClockText(long long unixSeconds, OruMode mode);
    // The page whose tab lies under x (y does not matter), or null.
    COruPtr* HitTest(CPoint p);

    std::string m_clock;

protected:
    int OnCreate() override;
    void OnSize(uint32_t type, int cx, int cy) override;
    void OnLButtonDown(uint32_t flags, CPoint p) override;
    void OnLButtonDblClk(uint32_t flags, CPoint p) override;

private:
    // Width of a page's tab text: bold for the current page.
    int TabTextW(CDC* dc, COruPtr* pos);

    CWkspDsp* m_dsp = nullptr;
};
