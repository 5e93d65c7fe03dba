// FanDemo: the sequencer, the sonar task "Lumaro" on a vehicle with one head per slot, and one sonar view of it; the demo program and its test drive it.
#include "tools/demo/FanDemo.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/base/Oru.h"
#include "core/base/OruMsg.h"
#include "core/controls/OruWnd.h"
#include "data/PingTrigger.h"
#include "data/TgtImg.h"
#include "platform/gui/App.h"
#include "platform/gui/GL.h"
#include "platform/gui/Image.h"
#include "sequencer/acq/Kel4Seq.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "task/view/TskWnd.h"
#include "vehicle/NdXd.h"
#include "vehicle/Vehicle.h"

namespace {

// The main loop's trigger period and the poll period, seconds.
constexpr double kTrigger = 0.05;
constexpr double kPoll = 1.0;
// Heads sit this far apart across the vehicle, metres, so their fans lie side by side.
constexpr double kHeadSpacing = 24.0;
// The heading, degrees, that turns a head's fan up the screen.
constexpr double kFacingAhead = 90.0;

// A palette from black through amber to white, so a fan's echoes stand out from its black fill.
void AmberTable(CColTbl& t)
{
    for (unsigned i = 0; i < unsigned(t.entries.size()); ++i) {
        const unsigned r = std::min(255u, i * 2), g = i > 64 ? std::min(255u, (i - 64) * 3 / 2) : 0u,
                       b = i > 192 ? (i - 192) * 4 : 0u;
        t.SetElement(i, r | g << 8 | std::min(255u, b) << 16);
    }
}

} // namespace

// The sonar view, counting its frames.
class FanDemo::CountingView : public CTskWnd {
public:
    void Render() override
    {
        CTskWnd::Render();
        ++frames;
    }
    int frames = 0;
};

CTskWnd& FanDemo::View()
{
    return *m_view;
}

int FanDemo::Frames() const
{
    return m_view->frames;
}

double FanDemo::Now()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

FanDemo::FanDemo(const std::vector<Head>& heads) : m_heads(heads)
{
    m_seq = std::make_unique<CKel4Seq>();
    m_task = std::make_unique<CTskLumaro>();
    m_vehicle = std::make_unique<CVehicle>();
    m_task->COruWnd::m_name = "Lumaro";
    m_seq->m_task = m_task.get();
    m_task->NPings = int(heads.size());
    // The simulated heads run on their own once a configuration with the run bit reaches them.
    m_task->m_ping.Trigger = PingTrigger::kRun;
    AmberTable(m_task->m_colTbl);

    // One head on each side of the vehicle's reference point, each slot bound to its own arrays.
    m_vehicle->COruWnd::m_name = "Demo Vehicle";
    for (size_t i = 0; i < heads.size(); ++i) {
        const Head& h = heads[i];
        DemoArgs::Address(h);
        m_task->SelectedId(int(i) + 1) = h.id;
        m_task->ConfiguredId(int(i) + 1) = h.id;
        auto* xd = new CNdXd;
        xd->sonarId = h.id;
        xd->name = "Head " + std::to_string(h.id);
        xd->offset = CV3((double(i) - (heads.size() - 1) / 2.0) * kHeadSpacing, 0.0, 1.0);
        // Facing ahead: the fan opens up the screen.
        xd->dHead = kFacingAhead;
        m_vehicle->crp.AddChild(xd);
        xd->SetXdType("720kHz Lumaro");
        CTskPing& slot = *m_task->Slot(int(i) + 1);
        slot.key[CTskPing::RX1] = xd->GetHead()->key;
        slot.key[CTskPing::TX1] = xd->GetTail()->key;
    }
    m_vehicle->crp.CalcRelMat();
    m_task->SetVehicle(m_vehicle.get());
    m_task->BindSlots();

    m_view = std::make_unique<CountingView>();
    m_view->SetOption("Task", "Lumaro");
    m_view->SetOption("DwData", "1");
    m_view->SetupCtrls();
}

FanDemo::~FanDemo()
{
    Stop();
    if (m_view && m_view->GetSafeHwnd())
        m_view->DestroyWindow();
    m_view.reset();
    m_task.reset();
    m_seq.reset();
    m_vehicle.reset();
}

void FanDemo::Open(bool show, int w, int h)
{
    m_view->CreateEx(0, Oru::wndClass.c_str(), "Lumaro", WS_OVERLAPPEDWINDOW | (show ? WS_VISIBLE : 0),
                     CRect(40, 40, 40 + w, 40 + h), nullptr, 0);
}

bool FanDemo::Identified() const
{
    return DemoArgs::Identified(m_heads);
}

bool FanDemo::GoOnline(int seconds)
{
    const double give = Now() + seconds;
    while (!Identified() && Now() < give)
        Step();
    if (!Identified())
        return false;
    COruWnd::InfoMsg(ORUMSG_ONLINE, COruWnd::IntPayload(1));
    m_online = true;
    return true;
}

void FanDemo::Step()
{
    Gui::App::PumpEvents(10);
    const double t = Now();
    if (m_lastTrigger == 0.0)
        m_lastTrigger = m_lastPoll = t;
    if (t - m_lastTrigger >= kTrigger) {
        COruWnd::Trigger(t, t - m_lastTrigger);
        m_lastTrigger = t;
    }
    if (t - m_lastPoll >= kPoll) {
        COruWnd::Poll(t);
        m_lastPoll = t;
    }
    Gui::App::WaitEvents(5);
}

void FanDemo::Stop()
{
    if (!m_seq)
        return;
    if (m_online) {
        COruWnd::InfoMsg(ORUMSG_ONLINE, nullptr);
        m_online = false;
    }
    m_seq->OnInfoMsg(ORUMSG_CLOSING, nullptr);
    CMutexLock hold(m_task->m_preLock);
    while (CTgtImg* img = m_task->m_preBuf.RemoveHead())
        CTgtImg::DelImg(img);
    m_task->m_nPreBuf = 0;
}

bool FanDemo::Capture(CImage& img, int w, int h)
{
    m_view->InitBuffer(nullptr, w, h);
    Gui::DoneCurrent();
    return img.Create(w, h, 32) && m_view->CaptureBuffer(img);
}
