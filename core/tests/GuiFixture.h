// Shared helpers of the window tests of OruCore: a shown top-level base window, an alarm tap, and event pumping.
#pragma once

#include "core/base/Oru.h"
#include "core/base/OruReport.h"
#include "core/controls/OruWnd.h"
#include "platform/gui/App.h"

#include <string>
#include <vector>

namespace TestGui {

inline void Pump(int ms = 20) { Gui::App::PumpEvents(ms); }

// A window that counts its own deletion, to show who deletes what.
class CGoneWnd : public COruWnd {
public:
    explicit CGoneWnd(int* gone) : m_gone(gone) {}
    ~CGoneWnd() override { ++*m_gone; }
    int* m_gone;
};

// Creates w as a shown top-level window of our window class with a client area of w x h.
inline void Show(COruWnd& wnd, int w = 400, int h = 300)
{
    wnd.CreateEx(0, Oru::wndClass.c_str(), wnd.m_name.c_str(), WS_OVERLAPPED | WS_VISIBLE, CRect(20, 20, 20 + w, 20 + h),
                 nullptr, 0);
    Pump();
}

// Collects alarms raised while it lives.
struct AlarmTap {
    std::vector<Oru::Report> alarms;
    AlarmTap()
    {
        Oru::SetReportHook([this](const Oru::Report& r) {
            if (r.kind == Oru::ReportKind::Alarm) alarms.push_back(r);
        });
    }
    ~AlarmTap() { Oru::SetReportHook(nullptr); }
};

} // namespace TestGui
