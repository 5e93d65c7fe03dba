// The replay tool's controls: its own, and the full and reduced player bars it builds into other
// windows. Every bar control is bound to a field of the tool, so all bars show one state, and is
// entered in the tool's five control sets, which the player state switches.
#include "app/record/ToFileRdr.h"

#include <array>

#include "core/base/Oru.h"
#include "core/controls/EBtn.h"
#include "core/controls/ECheck.h"
#include "core/controls/ESlider.h"
#include "core/controls/EStyle.h"
#include "core/controls/OruGfx.h"
#include "core/math/EUnits.h"

namespace {

// Our own bitmaps of the bar, one cell per state and the same cells lit under the pointer.
constexpr int kBmpPlay = 22009;
constexpr int kBmpRecord = 22012;
constexpr int kBmpStop = 22017;
constexpr int kBmpRepeat = 22018;
constexpr int kBmpLoad = 22019;
constexpr int kBmpOnline = 23013;
constexpr int kBmpCapture = 23015;
constexpr int kBmpVideo = 23019;

// What a control does in each player state.
enum class ESet { kOn, kOff, kHidden, kNone };
using SetRow = std::array<ESet, kPlayerStates>;
constexpr ESet On = ESet::kOn, Off = ESet::kOff, Hid = ESet::kHidden;
constexpr SetRow kTransport = {Off, Off, On, On, Off};
constexpr SetRow kLoad = {On, Off, On, Off, Off};
constexpr SetRow kCapture = {On, On, On, On, Off};
// Online Record Video takes its click to say why it records nothing there: a greyed tick that never
// answers leaves the operator guessing. A playing replay is recorded from the record on show on, as a
// paused one is.
constexpr SetRow kVideo = {Off, On, On, On, On};
constexpr SetRow kFrame = {Hid, Hid, On, On, Off};
constexpr SetRow kSpeed = {Hid, Hid, On, On, Hid};

constexpr double kSpeedTick = 100.0;
// The full bar's place in its host and the height of its rows of buttons.
constexpr int kBarX = 5, kBarY = 12, kBarBtnH = 40, kBarRowGap = 8, kReadoutH = 20;
constexpr double kMinSpeed = 1.0, kMaxSpeed = 500.0;

} // namespace

namespace {

void Enter(CCtrlState (&sets)[kPlayerStates], CECtrl* c, const SetRow& row)
{
    for (int s = 0; s < kPlayerStates; ++s) {
        switch (row[static_cast<size_t>(s)]) {
        case ESet::kOn: sets[s].SetOn(c); break;
        case ESet::kOff: sets[s].SetOff(c); break;
        case ESet::kHidden: sets[s].SetHidden(c); break;
        case ESet::kNone: break;
        }
    }
}

// Sizes of the record and speed sliders in a player layout: the slider, its title and its value box.
struct SliderSizes {
    int width, titleW, labelW;
};

// The record slider runs over the records loaded so far.
template <class T>
CESlider* InsFrameSlider(CCtrlCat* cat, T& pos, double* minRec, double* maxRec, const SliderSizes& at)
{
    auto* frame = static_cast<CESlider*>(cat->InsCtrl(at.width, ECT_SLIDER, pos));
    frame->SetTitle("Frame", at.titleW);
    frame->m_tip = "Record Number";
    frame->DynRange(minRec, maxRec, nullptr);
    frame->SetStep(1);
    frame->SetupLabel(at.labelW, 1.0, 1, EUnits::NONE, "");
    return frame;
}

template <class T> CESlider* InsSpeedSlider(CCtrlCat* cat, T& speed, const SliderSizes& at)
{
    auto* slider = static_cast<CESlider*>(cat->InsCtrl(at.width, ECT_SLIDER, speed));
    slider->SetTitle("Speed", at.titleW);
    slider->m_tip = "Playback Speed";
    slider->SetRange(kMinSpeed, kMaxSpeed, kMinSpeed);
    slider->SetStep(1);
    slider->SetupLabel(at.labelW, 1.0, 1, EUnits::RATIO, "");
    slider->SetupTicks(&kSpeedTick, 1);
    return slider;
}

} // namespace

void CToFileRdr::AddOwnCtrls()
{
    CCtrlCat* cat = this;
    cat->ShiftY(3, 5);
    InsBtn(229, "Load File into Buffer", 0, this, &CToFileRdr::OnLoad);
    cat->NewLn();
    Bind(cat->InsCtrl(75, ECT_CHECK, m_playInf.m_play));
    m_labels.GetTail()->m_text = "Play";
    InsBtn(75, "Stop", 0, this, &CToFileRdr::OnStop);
    CECtrl* repeat = cat->InsCtrl(75, ECT_CHECK, m_playInf.m_repeat);
    repeat->m_text = "Repeat";
    cat->NewLn();
    auto* rec = static_cast<CESlider*>(cat->InsCtrl(229, ECT_SLIDER, m_playInf.m_dataPos));
    rec->DynRange(&m_minRec, &m_maxRec, nullptr);
    rec->SetStep(1);
    rec->SetupLabel(50, 1.0, 2, EUnits::NONE, "");
    rec->SetSlider(1);
    rec->SetTitle("Record", 65);
    rec->SetCallback(this, &CToFileRdr::OnRecordChange);
    Bind(rec);
    cat->NewLn();
    auto* speed = static_cast<CESlider*>(cat->InsCtrl(229, ECT_SLIDER, m_playInf.m_speed));
    speed->SetRange(kMinSpeed, kMaxSpeed, kMinSpeed);
    speed->SetStep(1);
    speed->SetupLabel(50, 1.0, 2, EUnits::RATIO, "");
    speed->SetSlider(1);
    speed->SetupTicks(&kSpeedTick, 1);
    speed->SetTitle("Speed", 65);
    cat->NewLn();
    cat->InsCtrl(229, ECT_LABEL, m_txTime);
    cat->NewLn();
}

// The bar sits in the top-left corner of a sonar view, whose own panel holds the rest of a 600 x 400
// frame: its check row from x 206 across the top and its indicators from x 438 down the right. So the
// bar is three short rows that stay clear of both: Online and Record; the transport, capture and
// rate readout; then the two sliders.
void CToFileRdr::AddPlayerCtrls(COruWnd* host)
{
    CCtrlCat* cat = host;
    cat->SetPos(kBarX, kBarY);
    cat->SetCtrlY(kBarBtnH);
    auto check = [&](int w, int& var, int bmp, const char* tip, void (CToFileRdr::*fn)()) {
        auto* c = static_cast<CECheck*>(cat->InsCtrl(w, ECT_CHECK, var));
        c->LoadBitmapW(bmp);
        c->QuadBmp(w);
        c->m_tip = tip;
        if (fn)
            c->SetCallback(this, fn);
        return c;
    };
    auto button = [&](int bmp, const char* tip, void (CToFileRdr::*fn)()) {
        CEBtn* b = cat->InsBtn(40, "", bmp, this, fn);
        b->m_tip = tip;
        return b;
    };
    if (Oru::oruOnline) {
        check(120, m_online, kBmpOnline, "Online/Offline", &CToFileRdr::OnOnline);
        cat->ShiftX(10);
    }
    check(40, m_recording, kBmpRecord, "Record", &CToFileRdr::OnRec);

    cat->SetPos(kBarX, kBarY + kBarBtnH + kBarRowGap);
    const int gap = cat->gap;
    cat->gap = 0;
    CECtrl* play = check(40, m_playInf.m_play, kBmpPlay, "Play/Pause", &CToFileRdr::OnPlay);
    Bind(play);
    Enter(m_ctrlStates, play, kTransport);
    Enter(m_ctrlStates, button(kBmpStop, "Stop", &CToFileRdr::OnStop), kTransport);
    Enter(m_ctrlStates, check(40, m_playInf.m_repeat, kBmpRepeat, "Repeat", nullptr), kTransport);
    Enter(m_ctrlStates, button(kBmpLoad, "Load", &CToFileRdr::OnLoad), kLoad);
    cat->ShiftX(10);
    Enter(m_ctrlStates, button(kBmpCapture, "Capture Screen", &CToFileRdr::OnCapture), kCapture);
    Enter(m_ctrlStates, check(40, m_video, kBmpVideo, "Record Video", &CToFileRdr::OnAvi), kVideo);
    cat->gap = gap;

    // The records-per-second readout beside the buttons, level with their middle.
    const int readoutY = cat->y + (kBarBtnH - kReadoutH) / 2;
    cat->SetPos(cat->x + 10, readoutY);
    cat->SetCtrlY(kReadoutH);
    const SetRow readout = {Hid, Hid, On, On, Hid};
    for (CECtrl* c : {cat->InsCtrl(70, ECT_LABEL, "Replay"), cat->InsCtrl(25, ECT_LABEL, m_fps),
                      cat->InsCtrl(35, ECT_LABEL, "FPS")}) {
        c->m_style.font = &Oru::scrnF;
        Enter(m_ctrlStates, c, readout);
    }

    cat->SetPos(kBarX, kBarY + 2 * (kBarBtnH + kBarRowGap) + 2);
    cat->SetCtrlY(18);
    constexpr SliderSizes kFull = {340, 75, 65};
    auto* frame = InsFrameSlider(cat, m_playInf.m_dataPos, &m_minRec, &m_maxRec, kFull);
    frame->SetSlider(1);
    frame->SetCallback(this, &CToFileRdr::OnRecordChange);
    Bind(frame);
    Enter(m_ctrlStates, frame, kFrame);
    cat->ShiftY(32, kBarX);
    auto* speed = InsSpeedSlider(cat, m_playInf.m_speed, kFull);
    speed->SetSlider(1);
    Enter(m_ctrlStates, speed, kSpeed);
    cat->NewLn();
    SetState(kPlayerOffline);
}

void CToFileRdr::AddSimplePlayerCtrls(COruWnd* host)
{
    CCtrlCat* cat = host;
    cat->ShiftX(10);
    CECtrl* play = cat->InsCtrl(60, ECT_CHECK, m_playInf.m_play);
    play->m_text = "Play/Pause";
    play->SetCallback(this, &CToFileRdr::OnPlay);
    Bind(play);
    Enter(m_ctrlStates, play, kTransport);
    Enter(m_ctrlStates, cat->InsBtn(40, "Stop", 0, this, &CToFileRdr::OnStop), kTransport);
    Enter(m_ctrlStates, cat->InsBtn(40, "Load", 0, this, &CToFileRdr::OnLoad), kLoad);
    constexpr SliderSizes kSimple = {160, 40, 40};
    auto* frame = InsFrameSlider(cat, m_playInf.m_dataPos, &m_minRec, &m_maxRec, kSimple);
    frame->SetCallback(this, &CToFileRdr::OnRecordChange);
    Bind(frame);
    Enter(m_ctrlStates, frame, kFrame);
    auto* speed = InsSpeedSlider(cat, m_playInf.m_speed, kSimple);
    Enter(m_ctrlStates, speed, kSpeed);
    SetState(kPlayerOffline);
}
