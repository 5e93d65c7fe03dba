// The sensor buffer window: four bars of one-second bands, the period list, and the import and clear buttons.
#include "vehicle/VhBuf.h"

#include <cmath>

#include "core/base/OruReport.h"
#include "core/controls/EList.h"
#include "core/controls/OruGfx.h"
#include "core/time/Tm80.h"
#include "platform/sys/Locale.h"
#include "vehicle/NdSensor.h"
#include "vehicle/Vehicle.h"

// Shows which seconds of a vehicle's four buffers hold records, and lets the operator change the
// buffered period or empty the buffers. SetOption looks the vehicle up by name and has to run
// before SetupCtrls, which builds no controls without one. A choice in the list lands in period
// and goes through OnPeriod to the vehicle, while OnPoll copies the vehicle's period back and asks
// for a repaint. Draw and ClrData both take their buffers from Buffers, so clearing empties
// exactly the ones that are painted.
ORU_IMPLEMENT_DYNCREATE(CVhBuf, COruWnd)

const CVhBuf::Period CVhBuf::s_periods[12] = {
    {"1 min", 60},       {"2 min", 120},      {"1 hour", 3600},     {"2 hours", 7200},
    {"4 hours", 14400},  {"6 hours", 21600},  {"8 hours", 28800},   {"12 hours", 43200},
    {"18 hours", 64800}, {"24 hours", 86400}, {"36 hours", 129600}, {"48 hours", 172800},
};

CVhBuf::OpenDialog CVhBuf::s_openDialog = &Gui::OpenFilesDialog;

namespace {
const char* const kBarNames[4] = {"CRP", "POM", "Gyro", "MRU"};
constexpr COLORREF kTextCol = RGB(204, 204, 204);
} // namespace

CVhBuf::CVhBuf()
{
    m_buffered = 1;
    SetExtents(100, 600);
    s_pollRx.AddTail(this);
}

CVhBuf::~CVhBuf()
{
    Unlink();
}

CVhBuf::OpenDialog CVhBuf::SetOpenDialog(OpenDialog dlg)
{
    OpenDialog old = s_openDialog;
    s_openDialog = dlg ? dlg : &Gui::OpenFilesDialog;
    return old;
}

void CVhBuf::SetOption(const std::string& key, const std::string& value)
{
    COruWnd::SetOption(key, value);
    // The result is stored even when the name is not found; Draw, OnPoll and ClrData test for a
    // null vehicle.
    if (key == "Vehicle")
        vehicle = CVehicle::GetVehicle(value);
}

void CVhBuf::SetupCtrls()
{
    if (!vehicle)
        return;
    period = vehicle->bufPeriod;
    InsText(80, "Buffer Size");
    if (auto* combo = static_cast<CECombo*>(InsCtrl(150, ECT_COMBO, period))) {
        for (const Period& p : s_periods)
            combo->AddValue(p.text, p.seconds);
        combo->SetCallback(this, &CVhBuf::OnPeriod);
    }
    InsBtn(80, "Import Buffer", 0, this, &CVhBuf::ImpData);
    InsBtn(80, "Clear Buffer", 0, this, &CVhBuf::ClrData);
}

// Relies on the list having put the choice in period. If the vehicle ends up with another value,
// the next OnPoll shows that one instead.
void CVhBuf::OnPeriod()
{
    if (vehicle)
        vehicle->SetBufPrd(period);
}

void CVhBuf::OnPoll(double)
{
    // The period may also change elsewhere (a settings load): the list keeps showing the vehicle's.
    if (vehicle && period != vehicle->bufPeriod) {
        period = vehicle->bufPeriod;
        UpdateCtrls();
    }
    if (GetSafeHwnd() && IsWindowVisible())
        Invalidate();
}

// Callers must have a vehicle. The casts give null for an unchosen source and also for a node of
// another class, so only the root's own buffer is certain to be there.
void CVhBuf::Buffers(CSnsrBufBase* out[4]) const
{
    CNdCrp& root = vehicle->crp;
    auto* pos = dynamic_cast<CNdPos*>(root.posNode);
    auto* gyro = dynamic_cast<CNdGyro*>(root.gyroNode);
    auto* mru = dynamic_cast<CNdMru*>(root.mruNode);
    out[0] = &root.crpBuf;
    out[1] = pos ? &pos->buffer : nullptr;
    out[2] = gyro ? &gyro->buffer : nullptr;
    out[3] = mru ? &mru->buffer : nullptr;
}

void CVhBuf::Draw(CDC* dc)
{
    if (!vehicle)
        return;
    CRect client;
    GetClientRect(&client);
    dc->FillRect(CRect(client.left, client.top, client.right, client.bottom - 30), &Oru::blackB);
    dc->SetBkMode(TRANSPARENT);
    // In a client area 600 high the bar runs from 70 to 550, leaving room for two lines of text
    // above and one below.
    CRect bar(20, client.top + 70, 40, client.bottom - 50);
    CSnsrBufBase* bufs[4];
    Buffers(bufs);
    for (int i = 0; i < 4; ++i) {
        dc->FillRect(bar, &Oru::greyB);
        if (bufs[i])
            DwBuf(dc, kBarNames[i], *bufs[i], bar);
        bar.OffsetRect(100, 0);
    }
}

void CVhBuf::DwBuf(CDC* dc, const std::string& name, CSnsrBufBase& buf, CRect r)
{
    const int n = buf.GetPeriod();
    // Returning here also keeps a zero n out of the division in edge.
    if (n == 0) {
        dc->FillRect(r, &Oru::cyanB);
        return;
    }
    const CSnsrInf* newest = buf.Newest();
    if (!newest)
        return;
    const double h = r.Height();
    // Second 0 lies at the bottom, and neighbouring bands share an edge, so rounding leaves no
    // gaps. With h 240 and n 60, second 0 fills the lowest 4 rows. With n 3600, fifteen seconds
    // share one row, and a band whose edges round to the same row is not drawn.
    auto edge = [&](int i) { return r.bottom - int(std::floor(i * h / n + 0.5)); };
    for (int i = 0; i < n; ++i) {
        if (!buf.SecondHasRecord(i))
            continue;
        const int top = edge(i + 1), bottom = edge(i);
        if (top < bottom)
            dc->FillRect(CRect(r.left, top, r.right, bottom), &Oru::greenB);
    }
    dc->SelectObject(&Oru::normalF);
    dc->SetTextColor(kTextCol);
    dc->SetTextAlign(TA_CENTER | TA_BOTTOM);
    const int cx = (r.left + r.right) / 2;
    CTm80 t;
    t = buf.t0;
    dc->TextOut(cx, r.bottom + 15, t.Format("%H:%M:%S"));
    dc->TextOut(cx, r.top - 22, CountText(name, buf));
    t = newest->time;
    dc->TextOut(cx, r.top - 2, t.Format("%H:%M:%S"));
}

std::string CVhBuf::CountText(const std::string& name, const CSnsrBufBase& buf)
{
    return Sys::FormatC("(%s - %d)", name.c_str(), buf.count);
}

void CVhBuf::ImpData()
{
    std::vector<std::string> paths;
    s_inhibitFocus = 1;
    const bool ok = s_openDialog("Select Data Files", "*.sdf", paths, {{"Data Files (*.sdf)", "*.sdf"}}, this);
    // Dropped before the result is looked at, so cancelling cannot leave the flag set.
    s_inhibitFocus = 0;
    if (!ok || paths.empty())
        return;
    // No layout of these files is known: say so rather than let the choice vanish.
    Oru::Console(0, "Import Buffer: %zu file(s) not imported: the sensor data file layout is not supported",
                 paths.size());
}

void CVhBuf::ClrData()
{
    if (!vehicle)
        return;
    CSnsrBufBase* bufs[4];
    Buffers(bufs);
    for (CSnsrBufBase* b : bufs)
        if (b)
            b->Clear();
    if (GetSafeHwnd())
        Invalidate();
}
