// CDemoWnd: the controls of the demo window and the loop that drives their variables.
#include "tools/demo/DemoWnd.h"

#include <chrono>
#include <cmath>

#include "core/base/Oru.h"
#include "core/base/OruMsg.h"
#include "core/controls/EBtn.h"
#include "core/controls/ECheck.h"
#include "core/controls/EEdit.h"
#include "core/controls/EList.h"
#include "core/controls/EMenu.h"
#include "core/controls/EProcess.h"
#include "core/controls/ESlider.h"
#include "core/controls/EText.h"
#include "core/controls/EWnd.h"
#include "core/controls/OruGfx.h"
#include "core/math/EUnits.h"
#include "core/report/Console.h"
#include "core/report/MsgBox.h"
#include "platform/gui/Cursor.h"

// Builds a window whose controls are tied to member variables, then keeps those variables moving
// so the controls have something to show. SetupCtrls lays out the rows and hooks up the callbacks;
// the trigger, poll and info handlers and the button handlers write the members. The depth value
// alone is driven from a second thread, which StartWorker begins and StopWorker must end before
// the object goes. Elapsed time is the common clock: it feeds both the progress bar and the phase
// of the drawn wave.
ORU_IMPLEMENT_DYNCREATE(CDemoWnd, COruWnd)

CDemoWnd::CDemoWnd()
{
    m_name = "Demo";
    m_topic = "Using the Software";
    s_trigRx.AddTail(this);
    s_pollRx.AddTail(this);
    s_infoRx.AddTail(this);
    // The centre of the worker's sine, so the label has a sensible depth before the thread runs
    // and makes no jump when it starts.
    depth.Set(12.5);
}

// The worker captures this and writes depth, so it has to be joined before the members are
// destroyed. Destroying a std::thread that is still joinable would also end the program.
CDemoWnd::~CDemoWnd()
{
    Unlink();
    StopWorker();
}

void CDemoWnd::OnDestroy()
{
    closed = true;
    COruWnd::OnDestroy();
}

void CDemoWnd::StartWorker()
{
    // A second call while a worker exists does nothing; assigning over a joinable std::thread
    // would terminate the program.
    if (worker.joinable())
        return;
    // Cleared before the thread is created, since a flag left set by StopWorker would end the new
    // loop at once.
    stop = false;
    worker = std::thread([this] {
        double phase = 0;
        while (!stop) {
            // About 126 steps of 0.05 make a full turn, so at 20 ms a step depth swings between
            // 10.5 and 14.5 roughly every 2.5 seconds.
            phase += 0.05;
            depth.Set(12.5 + 2.0 * std::sin(phase));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
}

// Blocks until the loop next tests the flag, normally within one 20 ms sleep. Without a running
// worker it only sets the flag, so it may be called repeatedly, but not from the worker thread,
// which cannot join itself.
void CDemoWnd::StopWorker()
{
    stop = true;
    if (worker.joinable())
        worker.join();
}

void CDemoWnd::SetupCtrls()
{
    const int lw = 90; // label column
    InsText(380, "Lumaro control demo: every control kind on live values")->m_style = CEStyle::s_info;
    NewLn();

    InsText(lw, "Vessel");
    InsCtrl(150, ECT_EDIT, vessel, &CEFlex::s_er);
    NewLn();

    InsText(lw, "Range");
    auto* rangeLbl = InsCtrl(80, ECT_LABEL, range);
    rangeLbl->m_unit = EUnits::LENGTH;
    rangeLbl->m_decimals = 1;
    auto* rangeEdit = static_cast<CEEdit*>(InsCtrl(60, ECT_EDIT, range));
    rangeEdit->SetRange(1, 120);
    rangeEdit->SetCallback(this, &CDemoWnd::OnRange);
    NewLn();

    InsText(lw, "Gain");
    InsCtrl(40, ECT_LABEL, gain)->m_suffix = " %";
    auto* down = static_cast<CEBtn*>(InsCtrl(24, ECT_BTN, gain));
    down->Init("-");
    down->InitVal(&gain);
    down->m_type = EVT_INT;
    down->m_inc = -5;
    auto* up = static_cast<CEBtn*>(InsCtrl(24, ECT_BTN, gain));
    up->Init("+");
    up->InitVal(&gain);
    up->m_type = EVT_INT;
    up->m_inc = 5;
    auto* gainEdit = static_cast<CEEdit*>(InsCtrl(50, ECT_EDIT, gain));
    gainEdit->SetRange(0, 100);
    NewLn();

    InsText(lw, "Speed, channel");
    auto* sp = static_cast<CEEdit*>(InsCtrl(60, ECT_EDIT, speed));
    auto* ch = static_cast<CEEdit*>(InsCtrl(40, ECT_EDIT, channel));
    // Chains the edits in the order range, gain, speed, channel: the first argument is the one
    // before, the second the one after, and null marks an end. This waits until all four exist
    // because each link needs its neighbour's pointer.
    sp->SetLinks(gainEdit, ch);
    ch->SetLinks(sp, nullptr);
    gainEdit->SetLinks(rangeEdit, sp);
    rangeEdit->SetLinks(nullptr, gainEdit);
    InsCtrl(80, ECT_LABEL, noData)->m_unit = EUnits::LENGTH;
    NewLn();

    InsText(lw, "Depth (worker)");
    auto* dl = InsCtrl(80, ECT_LABEL, depth);
    dl->m_unit = EUnits::LENGTH;
    dl->m_decimals = 2;
    NewLn();

    InsText(lw, "Lamps");
    InsCtrl(16, ECT_LED, lamp);
    InsCtrl(16, ECT_LED, alarmLamp);
    ShiftX(8);
    // Two checks share one variable through separate masks, 1 and 4; with both on, bits is 5,
    // which the label at the end of the row shows.
    auto* b1 = static_cast<CECheck*>(InsCtrl(14, ECT_CHECK, bits));
    b1->m_mask = 1;
    auto* b4 = static_cast<CECheck*>(InsCtrl(14, ECT_CHECK, bits));
    b4->m_mask = 4;
    auto* tg = static_cast<CECheck*>(InsCtrl(28, ECT_CHECK, toggleOn));
    tg->m_toggleLook = 1;
    auto* three = static_cast<CECheck*>(InsCtrl(40, ECT_CHECK, threeState));
    three->m_states = 3;
    three->Init("3");
    three->InitVal(&threeState);
    three->m_type = EVT_INT;
    InsCtrl(40, ECT_LABEL, bits)->m_suffix = " bits";
    NewLn();

    InsText(lw, "Mode");
    auto* radio = static_cast<CERadio*>(InsCtrl(110, ECT_RADIO, mode));
    // The order matters: positions 0, 1 and 2 must agree with the names in OnMode and the radio
    // values in OnMenu.
    radio->AddButton("Low");
    radio->AddButton("Medium");
    radio->AddButton("High");
    radio->SetCallback(this, &CDemoWnd::OnMode);
    // Three buttons of 16 plus 2 take 50, more than a normal row; only the excess over lineH is
    // added, as NewLn moves on by the rest.
    ShiftY(3 * 16 + 2 - lineH, -1);
    NewLn();

    InsText(lw, "Activity");
    InsCtrl(200, ECT_PROCESS, activity, &CEFlex::s_er);
    NewLn();
    InsText(lw, "Progress");
    auto* pr = static_cast<CEProcess*>(InsCtrl(200, ECT_PROCESS, progress, &CEFlex::s_er));
    pr->m_mode = 2;
    // Matches the wrap at 100 in OnTrigger.
    pr->m_max = 100;
    pr->SetupLabel(50, 1.0, 0, -1, "%");
    NewLn();

    InsText(lw, "Status");
    InsCtrl(200, ECT_LABEL, status, &CEFlex::s_er)->m_style = CEStyle::s_scrn6;
    NewLn();

    InsText(lw, "Gain slider");
    auto* gs = static_cast<CESlider*>(InsCtrl(260, ECT_SLIDER, gain, &CEFlex::s_er));
    gs->SetStep(5);
    gs->SetupLabel(44, 1.0, 0, -1, " %");
    NewLn();

    InsText(lw, "Threshold (log)");
    auto* th = static_cast<CESlider*>(InsCtrl(200, ECT_SLIDER, threshold));
    // A logarithmic scale needs a lower limit above zero. From 1 to 100, the mark at 10 falls
    // halfway along and the one at 50 at about 85 percent.
    th->SetRange(1, 100, 1);
    th->m_log = 1;
    th->m_execOnRelease = 1;
    const double marks[] = {10, 50};
    th->SetupTicks(marks, 2);
    th->SetupLabel(40, 1.0, 1, -1, "");
    NewLn();

    InsText(lw, "Palette");
    auto* pal = static_cast<CECombo*>(InsCtrl(120, ECT_COMBO, palette));
    for (const char* name : {"Grey", "Amber", "Sea", "Thermal"})
        pal->AddString(name);
    pal->SetCallback(this, &CDemoWnd::OnPalette);
    NewLn();

    InsText(lw, "Cell, dome");
    InsGrid(80, "", 5, cellI, "", 3, cellJ); // 48 high: three rows of square cells
    InsCtrl(48, ECT_RADIUS, threshold);      // square
    SetCtrlY(48);                            // the chart beside them, and the row pitch below
    auto* chart = new CEWnd;
    // Makes this window the chart's target, so the drawing is done by DrawEWnd below.
    chart->SetTarget(this);
    InsCtrl(120, chart, 0);
    NewLn();
    // Ends the tall row's setting; otherwise the rows after it would keep the 48 height.
    SetCtrlY(14);

    InsText(lw, "Address");
    InsCtrl(130, ECT_ADDR, address);
    InsCtrl(130, ECT_ADDR1, peer);
    NewLn();

    InsText(lw, "Reports");
    InsBtn(50, "Menu", 0, this, &CDemoWnd::OnMenu);
    InsBtn(70, "Message", 0, this, &CDemoWnd::OnMessage);
    InsBtn(50, "Alarm", 0, this, &CDemoWnd::OnAlarm);
    InsBtn(50, "Clear", 0, this, &CDemoWnd::OnClearAlarms);
    NewLn();

    CCtrlCat* det = GetCat("Details", CAT_HEADER, 0, 1);
    det->InsText(65, "Pings");
    det->InsCtrl(60, ECT_LABEL, pings);
    det->InsText(50, "Frozen");
    det->InsCtrl(16, ECT_LED, frozen);
    det->NewLn();
    det->InsText(65, "Elapsed");
    det->InsCtrl(60, ECT_LABEL, elapsed)->m_decimals = 1;
    det->NewLn();

    CCtrlCat* act = GetCat("Actions", CAT_ANCHORED | CAT_RIGHT | CAT_BOTTOM, 0, 2);
    act->InsBtn(60, "Ping", 0, this, &CDemoWnd::OnPing);
    act->InsBtn(60, "Reset", 0, this, &CDemoWnd::OnReset);
    act->NewLn();
}

void CDemoWnd::OnTrigger(double, double dt)
{
    elapsed += dt;
    activity += 1; // frames processed: while it counts, the band moves
    // Rises by 10 per unit of elapsed and wraps: 12.3 gives 123, shown as 23.
    progress = std::fmod(elapsed * 10, 100.0);
}

void CDemoWnd::OnPoll(double)
{
    lamp = (lamp + 1) % 4;
    UpdateLabels();
}

void CDemoWnd::OnInfoMsg(int id, void* p)
{
    // The pointer serves only as an on/off flag and is not dereferenced; other messages leave the
    // lamp alone.
    if (id == ORUMSG_FREEZE)
        frozen = p ? 2 : 0;
}

void CDemoWnd::OnPing()
{
    ++pings;
    Oru::Console(0, "Ping %d", pings);
    status = "Ping " + std::to_string(pings);
}

void CDemoWnd::OnReset()
{
    pings = 0;
    gain = 50;
    range = 30;
    status = "Reset";
    // The members were changed behind the controls, so they are refreshed here.
    UpdateCtrls();
}

void CDemoWnd::OnRange(double v)
{
    // The cast drops the fraction: 29.7 reads as 29.
    status = "Range set to " + std::to_string(int(v)) + " m";
}

void CDemoWnd::OnMode(int v)
{
    static const char* names[] = {"Low", "Medium", "High"};
    // Guards the table index; any other value leaves the status text as it was.
    if (v >= 0 && v < 3)
        status = std::string("Mode ") + names[v];
}

void CDemoWnd::OnPalette(int v)
{
    status = "Palette " + std::to_string(v);
    Oru::Status(100, 0, "Palette %d chosen", v);
}

void CDemoWnd::OnMenu()
{
    auto* m = new CEMenu;
    m->AddCmd("Ping", this, &CDemoWnd::OnPing);
    m->AddSep();
    m->AddEnt(CEMEnt::CHECK, "Detailed", menuFlags, 0, this, &CDemoWnd::OnReset);
    CEMenu* sub = m->AddSubMenu("Mode");
    sub->AddEnt(CEMEnt::RADIO, "Low", mode, 0);
    sub->AddEnt(CEMEnt::RADIO, "Medium", mode, 1);
    sub->AddEnt(CEMEnt::RADIO, "High", mode, 2);
    m->AddCmd("Raise alarm", this, &CDemoWnd::OnAlarm);
    m->Popup(GetCursorPos());
}

void CDemoWnd::OnMessage()
{
    Oru::MsgBox(MB_OK_BTN, "Demo message\nThe bar hides itself after five seconds");
}

void CDemoWnd::OnAlarm()
{
    ++alarms;
    // The count goes up first, so the first alarm has code 6101 and level 2, the third 6100 and
    // level 1, and the fourth uses 6101 again.
    Oru::Alarm(6100 + uint32_t(alarms % 3), 1 + alarms % 3, "Demo alarm %d", alarms);
}

void CDemoWnd::OnClearAlarms()
{
    // Covers exactly the three codes OnAlarm can produce; change both together. The alarm count is
    // kept, so numbering carries on.
    for (uint32_t c = 6100; c < 6103; ++c)
        Oru::Alarm(c, -1, "cleared");
}

void CDemoWnd::DrawEWnd(CEWnd*, CDC* dc, CRect& r)
{
    dc->FillRect(r, &Oru::blackB);
    dc->SelectObject(&Oru::darkL);
    dc->MoveTo(r.left, r.top + r.Height() / 2);
    dc->LineTo(r.right, r.top + r.Height() / 2);
    dc->SelectObject(&Oru::greenL);
    for (int x = r.left; x < r.right; ++x) {
        // The amplitude stops 2 short of half the height: at 48 high, y stays between 2 and 46
        // below the top. Growing elapsed shifts the wave left by 20 pixels per unit.
        const int y =
            r.top + r.Height() / 2 - int(std::lround((r.Height() / 2 - 2) * std::sin((x + elapsed * 20) / 10.0)));
        // The first point only moves the pen; drawing to it would add a stray line from the right
        // end of the centre line.
        if (x == r.left)
            dc->MoveTo(x, y);
        else
            dc->LineTo(x, y);
    }
}
