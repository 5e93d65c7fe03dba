// The vehicle status page: 32 lines of the vehicle state record, drawn once a second.
#include "vehicle/VhStatus.h"

#include <algorithm>
#include <cmath>

#include "core/controls/OruGfx.h"
#include "core/math/EUnits.h"
#include "core/time/Tm80.h"
#include "platform/sys/Locale.h"
#include "vehicle/Vehicle.h"

// Turns the vehicle's state record into a list of text lines and paints them. A poll merely
// invalidates the window; the paint that follows calls Lines, which reads the record afresh, and
// Draw then picks font and colour by the kind of line. Building the texts is kept apart from
// painting, so Lines needs neither a window nor a device context. Both work from the vehicle
// pointer that the "Vehicle" option sets.
ORU_IMPLEMENT_DYNCREATE(CVhStatus, COruWnd)

namespace {
constexpr COLORREF kHeadCol = RGB(255, 255, 0);
constexpr COLORREF kBlockCol = RGB(204, 204, 204);
constexpr COLORREF kDataCol = RGB(0, 255, 0);
constexpr COLORREF kStaleCol = RGB(51, 51, 51);
constexpr int kValueBox = 2;

std::string Len(double v)
{
    return EUnits::Get(EUnits::LENGTH, v, "%1.2lf", 1);
}

std::string Time(double t)
{
    CTm80 tm;
    tm = t;
    return tm.Format("%Y/%m/%d %H:%M:%S");
}

// A grid direction made true by the convergence, in 0..360.
double TrueDir(double grid, double conv)
{
    // fmod keeps the sign of its dividend, so 360 is added first: grid 1 with convergence -2 gives
    // fmod(359, 360) = 359, not -1. A sum of exactly 360 comes out as 0.
    return std::fmod(grid + 360.0 + conv, 360.0);
}

// Texts of a status word by code; codes past the end read as an empty text.
template <size_t N> const char* CodeText(const char* const (&texts)[N], int code)
{
    // N is deduced from the table, so the bound follows when a text is added. Negative codes also
    // give the empty text.
    return code >= 0 && code < int(N) ? texts[code] : "";
}

const char* const kGgaFix[] = {"Not Valid",        "Autonomous", "Differential", "PPS Mode (Valid)", "RTK Mode (Fixed)",
                               "RTK Mode (Float)", "Estimated",  "Manual Input", "Simulated"};
const char* const kFastFix[] = {"Not Valid", "Unfiltered Fix", "Filtered Fix"};
const char* const kGyroStatus[] = {"Alignment Mode", "Nominal Mode"};
const char* const kMruStatus[] = {"Alignment Mode", "Nominal Mode", "General Alarm"};
} // namespace

CVhStatus::CVhStatus()
{
    s_pollRx.AddTail(this);
    m_buffered = 1;
    SetExtents(100, 600);
}

CVhStatus::~CVhStatus()
{
    Unlink();
}

void CVhStatus::SetOption(const std::string& key, const std::string& value)
{
    COruWnd::SetOption(key, value);
    // The lookup result is stored as it comes: a null replaces the vehicle shown before and leaves
    // the page without lines.
    if (key == "Vehicle")
        vehicle = CVehicle::GetVehicle(value);
}

void CVhStatus::OnPoll(double)
{
    // The handle is tested first, so visibility is asked only of a window that exists.
    if (GetSafeHwnd() && IsWindowVisible())
        Invalidate(true);
}

std::string CVhStatus::FixText(int status, bool fast)
{
    // The same number reads differently by source: status 2 is "Filtered Fix" for a fast source
    // and "Differential" otherwise, and status 3 has no text in the fast table.
    return fast ? CodeText(kFastFix, status) : CodeText(kGgaFix, status);
}

std::vector<CVhStatus::Line> CVhStatus::Lines() const
{
    std::vector<Line> lines;
    if (!vehicle)
        return lines;
    const CVhInf& inf = vehicle->inf;
    const CNdCrp& root = vehicle->crp;
    // Data lines of a sensor without valid data still show its last values, dimmed.
    bool valid = true;
    auto head = [&](const char* text) { lines.push_back({Line::HEAD, text, "", true, 0}); };
    auto block = [&](const std::string& label, const std::string& value) {
        lines.push_back({Line::BLOCK, label, value, true, 0});
    };
    // valid is captured by reference, so a data line takes the flag as the latest source call left
    // it. Call source before the data lines of its sensor; the CRP lines come before the first
    // such call and stay bright.
    auto data = [&](const char* label, const std::string& value) {
        lines.push_back({Line::DATA, label, value, valid, 0});
    };
    auto gap = [&](int dy) { lines.push_back({Line::GAP, "", "", true, dy}); };
    auto num = [](const char* fmt, double v) { return Sys::FormatC(fmt, v); };
    auto geoText = [](const CV3& g) {
        // y holds the north-south angle and x the east-west one, so latitude is printed first.
        return CSnsrPos::GetDegString(g.y, "NS") + ". " + CSnsrPos::GetDegString(g.x, "EW");
    };
    // The block line of a sensor: its name and last time, or the bare label and "No valid data".
    auto source = [&](const char* label, const std::string& name, int ok, double t) {
        valid = ok != 0;
        block(valid ? std::string(label) + " " + name : std::string(label), valid ? Time(t) : "No valid data");
    };

    head("CRP");
    block(inf.crpName, Time(inf.time));
    data("Geo", geoText(inf.geo));
    data("Grid", Len(inf.grid.x) + "E " + Len(inf.grid.y) + "N");
    data("Depth", Len(inf.grid.z) + "Z");
    gap(4);
    // Heading 359 with convergence 2 prints as "1.00°T (+2.00°)"; the signed convergence lets the
    // reader get back to the grid heading.
    data("Heading", Sys::FormatC("%1.2lf°T (%+1.2lf°)", TrueDir(inf.heading, inf.conv), inf.conv));
    gap(4);
    data("Heave", Len(inf.heave));
    data("Pitch (Avg)", Sys::FormatC("%1.2lf° (%1.2lf°)", inf.pitch, root.avgPitch));
    data("Roll (Avg)", Sys::FormatC("%1.2lf° (%1.2lf°)", inf.roll, root.avgRoll));
    gap(4);
    // The factor turns metres per second into knots, so an smg of 2 also shows as 3.89kts. The
    // temporary string behind c_str() lives until the whole call has ended.
    data("Course", Sys::FormatC("%1.2lf°T at %s (%1.2lfkts)", TrueDir(inf.cmg, inf.conv),
                                EUnits::Get(EUnits::SPEED, inf.smg, "%1.2lf", 1).c_str(), inf.smg * 1.943844));
    gap(8);

    head("Sensor Information");
    source("GPS:", inf.posName, inf.posValid, inf.pos.time);
    data("Geo", geoText(inf.pos.geo));
    data("Grid", Len(inf.pos.local.x) + "E " + Len(inf.pos.local.y) + "N");
    data("Height", Len(inf.pos.local.z) + "Z");
    // The record's spare fields carry values here: spare1 the convergence, spare2 the pDop.
    data("Conv", num("%1.2lf°", inf.pos.spare1));
    // Dilutions of precision are plain numbers, not lengths.
    data("hDop", num("%1.2lf", inf.pos.hdop));
    data("pDop", num("%1.2lf", inf.pos.spare2));
    data("nSats", Sys::FormatC("%d", int(inf.pos.satellites)));
    // The choice of status table hangs on the node's name, with case respected. Without a position
    // node the longer table is used.
    const bool fast = root.posNode && root.posNode->name.find("Fast") != std::string::npos;
    data("Status", FixText(inf.pos.status, fast));
    gap(4);

    source("Gyro:", inf.gyroName, inf.gyroValid, inf.gyro.time);
    data("Heading", num("%1.2lf°T", inf.gyro.heading));
    data("Status", CodeText(kGyroStatus, inf.gyro.status));
    gap(4);

    source("MRU:", inf.mruName, inf.mruValid, inf.mru.time);
    data("Heave", Len(inf.mru.heave));
    data("Pitch", num("%1.2lf°", inf.mru.pitch));
    data("Roll", num("%1.2lf°", inf.mru.roll));
    data("Status", CodeText(kMruStatus, inf.mru.status));
    gap(4);

    source("Pressure:", inf.zName, inf.zValid, inf.zTime);
    data("Depth", Len(inf.zDepth));
    data("Tare", Len(inf.zTare));
    data("Result", Len(inf.zDepth - inf.zTare));
    return lines;
}

void CVhStatus::Draw(CDC* dc)
{
    if (!vehicle)
        return;
    CRect client;
    GetClientRect(&client);
    // Starts empty at the margin and is handed from line to line; its right and bottom become the
    // extents after the loop, so it must not be reset in between.
    CRect r(10, 10, 10, 10);
    auto font = [dc](CFont& f) {
        if (f.IsCreated())
            dc->SelectObject(&f);
    };

    font(Oru::largeF);
    dc->SetTextColor(kDataCol);
    // Columns are counted in digit widths of the font now selected, so the large font has to be
    // set before measuring. With w = 12 labels end at 120 and values at 480, unless the client
    // area is narrower.
    const int w = dc->GetTextExtent("8").cx;
    m_labelRight = std::min(10 * w, int(client.right));
    m_valueRight = std::min(int(client.right), m_labelRight + 30 * w);
    dc->FillRect(client, &Oru::blackB);
    dc->SetBkMode(TRANSPARENT);

    for (const Line& l : Lines()) {
        switch (l.kind) {
        case Line::HEAD:
            font(Oru::headF);
            dc->SetTextColor(kHeadCol);
            StdTxt(dc, r, "%s", l.label.c_str());
            break;
        case Line::BLOCK:
            font(Oru::normalF);
            dc->SetTextColor(kBlockCol);
            DualTxt(dc, r, 0, l.label, "%s", l.value.c_str());
            break;
        case Line::DATA:
            font(Oru::largeF);
            dc->SetTextColor(l.valid ? kDataCol : kStaleCol);
            DualTxt(dc, r, kValueBox, l.label, "%s", l.value.c_str());
            break;
        case Line::GAP: r.OffsetRect(0, l.gap); break;
        }
    }
    SetExtents(r.right, r.bottom);
}
