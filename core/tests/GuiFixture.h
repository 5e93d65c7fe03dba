// Shared helpers of OruCore's window tests: a shown base window, colours found in a drawn window, an alarm tap, event pumping.
#pragma once

#include "core/base/Oru.h"
#include "core/base/OruReport.h"
#include "core/controls/OruWnd.h"
#include "platform/gui/App.h"
#include "platform/gui/Image.h"

#include <map>
#include <string>
#include <vector>

namespace TestGui {

inline void Pump(int ms = 20)
{
    Gui::App::PumpEvents(ms);
}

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
    wnd.CreateEx(0, Oru::wndClass.c_str(), wnd.m_name.c_str(), WS_OVERLAPPED | WS_VISIBLE,
                 CRect(20, 20, 20 + w, 20 + h), nullptr, 0);
    Pump();
}

// Where each colour shows in the window as drawn: the bounding box of its pixels, by colour. A test that
// paints each item in a colour of its own finds every item where the user sees it.
inline std::map<COLORREF, CRect> ColourBoxes(CWnd* wnd)
{
    std::map<COLORREF, CRect> boxes;
    CImage img;
    if (!Gui::RenderWindow(wnd, img))
        return boxes;
    for (int y = 0; y < img.GetHeight(); ++y)
        for (int x = 0; x < img.GetWidth(); ++x) {
            const auto [at, fresh] = boxes.try_emplace(img.GetPixel(x, y), CRect(x, y, x + 1, y + 1));
            if (!fresh)
                at->second.UnionRect(at->second, CRect(x, y, x + 1, y + 1));
        }
    return boxes;
}

// True when inner lies wholly inside outer.
inline bool LiesWithin(const CRect& inner, const CRect& outer)
{
    CRect both;
    return both.IntersectRect(inner, outer) && both == inner;
}

// Collects alarms raised while it lives.
struct AlarmTap {
    std::vector<Oru::Report> alarms;
    AlarmTap()
    {
        Oru::SetReportHook([this](const Oru::Report& r) {
            if (r.kind == Oru::ReportKind::Alarm)
                alarms.push_back(r);
        });
    }
    ~AlarmTap() { Oru::SetReportHook(nullptr); }
};

} // namespace TestGui
