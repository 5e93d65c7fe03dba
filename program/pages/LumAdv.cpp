// CLumAdv: the engineering page: acquisition, beamforming and imaging rows of the sonar task, its counters, channel inhibit, transmit roles and digitisation colours.
#include "program/pages/LumAdv.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "core/base/Oru.h"
#include "core/base/OruMode.h"
#include "core/base/OruMsg.h"
#include "core/controls/CtrlCat.h"
#include "core/controls/EBtn.h"
#include "core/controls/EList.h"
#include "core/controls/ESlider.h"
#include "core/controls/EStyle.h"
#include "core/controls/EText.h"
#include "core/controls/OruGfx.h"
#include "core/math/EUnits.h"
#include "data/SpdSnd.h"
#include "program/pages/LumCfg.h"
#include "program/pages/PageRows.h"
#include "sequencer/detectpanels/LumColorDialog.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "task/framework/TaskCtrls.h"

// Builds the engineering page over one sonar task. SetOption picks the task, then SetupCtrls lays
// out rows bound directly to the task's fields, so an operator's change lands in the task without
// being copied by the page. Rows whose change needs more work carry a handler of the task, of its
// speed-of-sound object or of this page. In the other direction OnInfoMsg turns broadcast rates
// and counts into text that labels show. The inhibit table is shared with the acquisition thread
// under its lock, and some sliders sit in a list of the task that outlives them, so they must
// leave it before they are destroyed.
ORU_IMPLEMENT_DYNCREATE(CLumAdv, COruWnd)

namespace {

// Wide enough for the longest row title in the interface font ("SW Gain Ramp (Mk1)").
constexpr int kTextW = 125;
constexpr int kCtrlW = 150;
constexpr int kSliderLabelW = 35;
constexpr int kWideLabelW = 50;
constexpr int kCheckW = 14;
constexpr int kCheckTextW = 196;
// Room for the longest caption drawn in a box of a pair row ("Draw Points").
constexpr int kPairCheckW = 68;
constexpr int kHeadingW = 214;
constexpr int kChannelsPerRow = 12;
// Bounds the loops over m_txText and the task's TxRole, so both need at least this many entries.
// The captions count from 1, the arrays from 0.
constexpr int kMaxSonars = 4;
// The value that the "Single" entry of the Ping Trigger combo stores. OnScanRate compares the
// trigger with it, so the two must stay equal.
constexpr uint16_t kTriggerSingle = 0;

// Asked while rows are being laid out, so a change of mode shows in them only after the next
// layout.
bool ProfilerModes()
{
    return ProfilingOrQ51(Oru::oruMode);
}
// Gain modes 0 and 2 are the percent gains of the first generation; 1 the decibel gains of the second.
bool PercentGain(const CTskLumaro* task)
{
    // Callers test for mode 1 separately, so a mode outside 0 to 2 gets neither set of gain rows.
    return task->m_ping.GainMode == 0 || task->m_ping.GainMode == 2;
}

using PageRows::Choice;

// A task combo with its caption and, where given, the task's handler of a change.
template <class T, size_t N>
CECombo* Combo(CCtrlCat* cat, CTask* task, int w, T& field, const Choice (&entries)[N], const char* caption,
               void (CTask::*changed)() = nullptr)
{
    CECombo* c = PageRows::TaskCombo(*cat, task, w, field, entries);
    if (!c)
        return nullptr;
    c->m_text = caption;
    // Without a handler the combo keeps whatever callback state TaskCombo left it with.
    if (changed)
        c->SetCallback(task, changed);
    return c;
}

// A slider with its value label (width, scale, decimals, unit) and caption.
template <class T>
CESlider* Slider(CCtrlCat* cat, CTask* task, int w, T& field, double min, double max, const char* caption, int labelW,
                 double scale, int decimals, int unit, void (CTask::*changed)() = nullptr)
{
    // A null handler is passed on as it is, so a row without one still gets its bound slider.
    CESlider* s = TaskCtrls::Slider(cat, task, w, field, min, max, changed);
    if (!s)
        return nullptr;
    // The scale brings the field's range to the one shown: 100/255 maps 0 to 255 onto 0 to 100,
    // and 100 maps 0 to 1 onto the same.
    s->SetupLabel(labelW, scale, decimals, unit, "");
    s->m_text = caption;
    return s;
}

// Hands a null slider straight through, so it can wrap a call of Slider and the caller needs to
// test only the final result.
CESlider* Stepped(CESlider* s)
{
    if (s)
        s->SetStep(1.0);
    return s;
}

void Heading(CCtrlCat* cat, int w, const char* text)
{
    if (CEText* t = cat->InsText(w, text))
        t->m_style = CEStyle::s_scrn6;
}

} // namespace

// Messages may arrive from here on, before SetOption has named a task, which is why OnInfoMsg
// begins by testing m_task.
CLumAdv::CLumAdv()
{
    s_infoRx.AddTail(this);
}

CLumAdv::~CLumAdv()
{
    // The engine keeps pointers into the panels this page holds: it lets go of them here.
    Leave();
    // Has to run in this body, while the controls and categories can still be walked; the base
    // destructor comes later.
    ReleaseScreenCtrls();
    m_ampBrush.DeleteObject();
    m_phaseBrush.DeleteObject();
}

void CLumAdv::SetOption(const std::string& key, const std::string& value)
{
    COruWnd::SetOption(key, value);
    // The rows are bound to this task's fields when they are laid out, so the option must arrive
    // before SetupCtrls, which builds no row without a task.
    if (key == "Task")
        m_task = CLumCfg::TaskNamed(value);
}

// ---- messages ----

void CLumAdv::OnInfoMsg(int id, void* p)
{
    if (!m_task)
        return;
    const auto value = PayloadInt(p);
    char text[64];
    switch (id) {
    case ORUMSG_SONARS_CHANGED:
        // Only the flags change: the page lays itself out again when it is next shown.
        for (int n = 1; n <= kMaxSonars; ++n)
            if (m_txText[n - 1])
                m_txText[n - 1]->SetFlag(ECF_COLLAPSED, m_task->NPings < n);
        // Several sonars ping free-running: the trigger is theirs, not the operator's.
        for (CECtrl* c : {m_triggerText, m_triggerCombo})
            if (c)
                c->SetFlag(ECF_ENABLED, m_task->NPings < 2);
        break;
    case ORUMSG_ACQ_RATE:
        // The rate is read directly through the pointer below, so an empty payload leaves the old
        // text standing.
        if (!p)
            return;
        // The payload counts tenths of a hertz: 125 is shown as "12.5Hz".
        std::snprintf(text, sizeof text, "%1.1lfHz", *static_cast<const int32_t*>(p) / 10.0);
        m_task->RateText = text;
        UpdateLabels();
        break;
    case ORUMSG_ACQ_COUNT1:
        // The two counts come in separate messages but share one label, so each is kept until the
        // other changes.
        m_validCount = value;
        ShowCounts();
        break;
    case ORUMSG_ACQ_COUNT2:
        m_invalidCount = value;
        ShowCounts();
        break;
    case ORUMSG_ACQ_COUNT3:
        m_task->ThirdCountText = std::to_string(value);
        UpdateLabels();
        break;
    default: break;
    }
}

void CLumAdv::ShowCounts()
{
    // The valid count runs on for the whole session: its last four digits are enough to see it move.
    char text[64];
    // 12345 valid and 7 invalid pings read "2345 (7)". The remainder has no leading zeros, so
    // 10005 valid ones read "5 (7)".
    std::snprintf(text, sizeof text, "%d (%d)", int(m_validCount % 10000), int(m_invalidCount));
    m_task->CountsText = text;
    UpdateLabels();
}

// ---- handlers ----

void CLumAdv::OnScanRate()
{
    if (!m_task)
        return;
    intptr_t rate = m_task->Delay;
    // A single-shot profiler pings at its own delay, whatever the slider says.
    if (Oru::oruMode == OruMode::kProfiling && m_task->m_ping.Trigger == kTriggerSingle)
        rate = intptr_t(std::floor(double(m_task->m_ping.PingDelay) + 0.5));
    COruWnd::InfoMsg(ORUMSG_PING_RATE, IntPayload(int(rate)));
}

// Runs after a channel box has changed its entry and works out the summary flag afresh from the
// whole table. Clearing one of two ticked channels leaves the flag at 1; clearing the last one
// brings it to 0.
void CLumAdv::OnChannelInhibit()
{
    if (!m_task || !m_task->InhibitTable)
        return;
    {
        // The inner block ends the hold before CountInhibitChange, which takes the same lock
        // itself.
        CMutexLock hold(m_task->InhibitLock);
        int32_t any = 0;
        for (int c = 0; c < m_task->InhibitCount; ++c)
            if (m_task->InhibitTable[c])
                any = 1;
        m_task->ExtInhibit = any;
    }
    CountInhibitChange();
}

void CLumAdv::OnSetAllChannels()
{
    if (!m_task || !m_task->InhibitTable)
        return;
    {
        // Table and flag change under one hold, so a reader that takes the lock can't find the
        // channels set and the flag still clear.
        CMutexLock hold(m_task->InhibitLock);
        for (int c = 0; c < m_task->InhibitCount; ++c)
            m_task->InhibitTable[c] = 1;
        m_task->ExtInhibit = 1;
    }
    CountInhibitChange();
}

void CLumAdv::OnClearAllChannels()
{
    if (!m_task || !m_task->InhibitTable)
        return;
    {
        // As when setting, one hold covers both, so no locked reader meets a half-cleared table.
        CMutexLock hold(m_task->InhibitLock);
        for (int c = 0; c < m_task->InhibitCount; ++c)
            m_task->InhibitTable[c] = 0;
        m_task->ExtInhibit = 0;
    }
    CountInhibitChange();
}

// Raises the counter only once the callers have finished the table and the flag, so a thread that
// sees it move finds the new state. The callers have already tested m_task. The controls are
// refreshed after the lock is released, because the channel boxes are tied to that same mutex.
void CLumAdv::CountInhibitChange()
{
    {
        CMutexLock hold(m_task->InhibitLock);
        ++m_task->InhibitChanged;
    }
    UpdateCtrls();
}

void CLumAdv::OnAmplitudeColour()
{
    if (m_task)
        ChooseColour(m_task->TgtCols0, m_ampBrush, m_ampButton, "Colour for amplitude digitisation");
}

void CLumAdv::OnPhaseColour()
{
    if (m_task)
        ChooseColour(m_task->TgtCols1, m_phaseBrush, m_phaseButton, "Colour for phase digitisation");
}

// Serves both colours: it stores the choice in the task, renews the page's brush and repaints the
// button. A cancelled dialog returns before anything is changed.
void CLumAdv::ChooseColour(uint32_t& colour, CBrush& brush, CEBtn* button, const char* caption)
{
    CLumColorDialog dialog(COLORREF(colour), caption);
    if (!dialog.DoModal(this))
        return;
    colour = uint32_t(dialog.GetColor());
    // The old drawing object has to go before a new one is made in the same member.
    brush.DeleteObject();
    brush.CreateSolidBrush(COLORREF(colour));
    if (button) {
        // The style keeps the address of the page's member brush, not a copy. Before the first
        // choice the button had no such brush, so it is assigned here each time.
        button->m_style.brush = &brush;
        // The button can exist without its window, and then there is nothing to repaint yet.
        if (button->GetSafeHwnd())
            button->Update(1);
    }
    // Told last, when the task already holds the new colour.
    if (m_cfg)
        m_cfg->RefreshDigitisation();
}

// ---- controls ----

void CLumAdv::ClearCtrls()
{
    // Must come before the base class clears the controls: the release walks them to find which
    // pointers the task's list has to lose.
    ReleaseScreenCtrls();
    COruWnd::ClearCtrls();
}

void CLumAdv::ReleaseScreenCtrls()
{
    // The task outlives the page and lays its screen controls out again after every change.
    if (!m_task)
        return;
    // Offers each control for removal instead of remembering which ones were added, so a row newly
    // put into the task's list needs no change here.
    auto release = [&](const CCtrlCat& cat) {
        for (CECtrl* c : cat.ctrls)
            m_task->m_scrnCtrls.Remove(c);
    };
    // The page is itself a category with controls of its own, so it is walked as well as the
    // categories in m_cats.
    release(*this);
    for (const CCtrlCat* cat : m_cats)
        release(*cat);
}

void CLumAdv::SetupCtrls()
{
    // The pointers from an earlier layout may refer to controls that are gone. They are emptied
    // before the task test, so that OnInfoMsg and the colour handlers find null even when no rows
    // are built.
    m_triggerText = m_triggerCombo = nullptr;
    for (CECtrl*& c : m_txText)
        c = nullptr;
    m_ampButton = m_phaseButton = nullptr;
    m_startGP = m_endGP = nullptr;
    // Every row is bound to the task; the builder always names one.
    if (!m_task)
        return;
    // Goes first because it sets the position from which the rows below continue.
    AddHeading();
    AddScanRateCtrls();
    AddGainCtrls(this, m_task);
    AddPostProcessingCtrls(this, m_task);
    // These rows belong to an object that a task may lack; without it they are left out.
    if (m_task->m_md)
        m_task->AddMDAdvCtrls(this);
    AddBeamformCtrls(this, m_task);
    AddKel4Ctrls();
    AddOptionCtrls();
    AddChannelInhibitCtrls();
    AddMultipleSonarCtrls();
    AddDigitisationCtrls();
}

void CLumAdv::AddHeading()
{
    SetPos(5, 5);
    // A line of the large font and the frame's bottom row below it.
    SetCtrlY(17);
    if (CEText* t = InsText(230, "Engineering Configuration Options")) {
        t->m_style.font = &Oru::largeF;
        t->m_style.brush = &Oru::backB;
        t->m_style.textCol = 0xDDDDDD;
    }
    ShiftY(16, 5);
    ShiftY(12, 5);
}

void CLumAdv::AddScanRateCtrls()
{
    // In the plain profiling mode the scan rate rows go straight onto the page. In other modes
    // this is replaced by a category, after one for the manual sound velocity.
    CCtrlCat* cat = this;
    if (Oru::oruMode != OruMode::kProfiling) {
        cat = GetCat("Manual Speed of Sound", CAT_HEADER, 0, 0);
        // Without a speed-of-sound object the category stays, but gets no rows.
        if (CSpdSnd* sos = m_task->m_spdSnd) {
            cat->InsText(100, "Man Snd Vel");
            if (CECtrl* e = cat->InsCtrl(105, ECT_EDIT, sos->m_sosManual)) {
                e->m_unit = EUnits::SPEED;
                // The velocity and its switch below are guarded by the speed-of-sound object's own
                // lock, and changes are reported to that object, not to the task.
                e->SetMutex(&sos->m_lock);
                e->SetCallback(sos, &CSpdSnd::CtrlChanged);
            }
            cat->NewLn();
            if (CECtrl* c = cat->InsCtrl(200, ECT_CHECK, sos->m_useManual)) {
                c->m_text = "Use Manual Sound Velocity";
                c->SetMutex(&sos->m_lock);
                c->SetCallback(sos, &CSpdSnd::CtrlChanged);
            }
            cat->NewLn();
        }
        cat = GetCat("Scan Rate", CAT_HEADER, 0, 0);
    }
    cat->InsText(kTextW, "Scan Rate");
    if (CESlider* s = TaskCtrls::Slider(cat, m_task, 120 - cat->margin, m_task->Delay, 1, 100)) {
        s->SetupLabel(40, 1.0, CEVal::kAutoDecimals, EUnits::RATIO, "");
        s->m_text = "Scan Rate";
        // The page's own handler is needed here, as the rate it sends out can differ from the
        // slider's value.
        s->SetCallback(this, &CLumAdv::OnScanRate);
    }
    // Bound to the text in the task that OnInfoMsg rewrites; UpdateLabels then brings the new text
    // to the screen.
    cat->InsCtrl(kWideLabelW, ECT_LABEL, m_task->RateText);
    cat->NewLn();
    cat->InsText(kTextW, "Valid (Invalid)");
    cat->InsCtrl(kWideLabelW, ECT_LABEL, m_task->CountsText);
    cat->NewLn();
}

// Uses only the window and the task it is given and no member of this page, so another window can
// show the same rows. That is why it tests both pointers itself, where AddKel4Ctrls relies on
// SetupCtrls.
void CLumAdv::AddGainCtrls(COruWnd* wnd, CTskLumaro* task)
{
    if (!wnd || !task)
        return;
    CCtrlCat* cat = wnd->GetCat("Gain Options", CAT_HEADER, 0, 0);
    CPing& p = task->m_ping;
    if (PercentGain(task)) {
        cat->InsText(kTextW, "Gain (Mk1)");
        Stepped(Slider(cat, task, kCtrlW, p.MainGain, 0, 4095, "Main Gain", kSliderLabelW, 1.0, CEVal::kAutoDecimals,
                       EUnits::NONE, &CTask::CtrlChanged));
        cat->NewLn();
        cat->InsText(kTextW, "T.V.G. (Mk1)");
        TaskCtrls::Check(cat, task, kCtrlW, p.AutoXdGain, "Auto within Sonar");
        cat->NewLn();
        cat->InsText(kTextW, "TV Spread");
        if (CESlider* s = Stepped(Slider(cat, task, kCtrlW, p.SpreadGain, 0, 40, "Spreading Gain", kSliderLabelW, 1.0,
                                         CEVal::kAutoDecimals, EUnits::NONE, &CTask::PercentGainCtrlChanged)))
            task->m_scrnCtrls.AddTail(s);
        cat->NewLn();
        cat->InsText(kTextW, "TV Absorb");
        Stepped(Slider(cat, task, kCtrlW, p.AbsorbGain, 0, 4095, "Absorption Gain", kSliderLabelW, 1.0,
                       CEVal::kAutoDecimals, EUnits::NONE));
        cat->NewLn();
        cat->InsText(kTextW, "Tx Level (Mk2)");
        // The levels are stored as decibels of zero or less, which leaves 1 free to stand for
        // "Auto".
        Combo(cat, task, kCtrlW, p.TxSrcLevel,
              {{"Auto", 1}, {"0dB (Full)", 0}, {"-6dB", -6}, {"-12dB", -12}, {"-18dB", -18}, {"-24dB", -24}},
              "Tx Level");
        cat->NewLn();
    } else if (p.GainMode == 1) {
        // The decibel gains are sent once the operator lets go: every step would reconfigure the head.
        cat->InsText(kTextW, "TV Spread");
        if (CESlider* s = Stepped(Slider(cat, task, kCtrlW, p.SpreadGain, 0, 40, "Spreading Gain", kSliderLabelW, 1.0,
                                         CEVal::kAutoDecimals, EUnits::NONE)))
            s->m_execOnRelease = 1;
        cat->NewLn();
        cat->InsText(kTextW, "TV Absorb");
        // The same field as in the percent modes but on another scale: 70 to 200 here, 0 to 4095
        // there. A value set in one mode need not lie within the range of the other.
        if (CESlider* s = Stepped(Slider(cat, task, kCtrlW, p.AbsorbGain, 70, 200, "Absorption Gain", kSliderLabelW,
                                         1.0, 0, EUnits::NONE)))
            s->m_execOnRelease = 1;
        cat->NewLn();
        cat->InsText(kTextW, "Tx Level");
        // Offers fewer steps than the percent modes, ending at -12 dB; "Auto" is stored as 1 here
        // too.
        Combo(cat, task, kCtrlW, p.TxSrcLevel, {{"Auto", 1}, {"0dB (Full)", 0}, {"-6dB", -6}, {"-12dB", -12}},
              "Tx Level");
        cat->NewLn();
    }
    cat->InsText(kTextW, "Tx Length");
    TaskCtrls::Check(cat, task, 40, task->AutoTxLen, "Auto", &CTask::CtrlChanged);
    // The box of 40, the margin and this slider add up to 150, the width of the single controls
    // above, so the right edges line up.
    if (CESlider* s = Stepped(Slider(cat, task, 110 - cat->margin, p.TxLength, 0, CTask::s_maxTx, "Tx Length",
                                     kSliderLabelW, 1.0, CEVal::kAutoDecimals, EUnits::NONE, &CTask::CtrlChanged))) {
        s->m_tip = "Pulse length is the length of time that the transmitter fires";
        task->m_scrnCtrls.AddTail(s);
    }
    cat->NewLn();
}

// Like the gain rows, works for the window and task handed in. It fills two categories, one for
// how images are combined over time and one for how they are drawn.
void CLumAdv::AddPostProcessingCtrls(COruWnd* wnd, CTskLumaro* task)
{
    if (!wnd || !task)
        return;
    CCtrlCat* cat = wnd->GetCat("Post Processing Options", CAT_HEADER, 0, 0);
    cat->ShiftY(4, -1);
    cat->InsText(kTextW, "Post");
    Combo(cat, task, kCtrlW, task->AccImg,
          {{"No Post Process", 0}, {"Accumulate Image", 1}, {"Persist Image", 2}, {"Pst - Acc Image", 3}}, "Post");
    cat->NewLn();
    cat->InsText(kTextW, "Acc Img");
    // The stored number is the remainder to one of the percentage in the caption: 20% stores 0.8,
    // 80% stores 0.2 and 99% stores 0.01.
    Combo(cat, task, kCtrlW, task->AccVal,
          {{"Partial Accumulate (20%)", 0.8},
           {"Partial Accumulate (40%)", 0.6},
           {"Medium Accumulate (50%)", 0.5},
           {"Long Accumulate (60%)", 0.4},
           {"Long Accumulate (80%)", 0.2},
           {"Long Accumulate (90%)", 0.1},
           {"Extreme Accumulate (99%)", 0.01}},
          "Acc Img");
    cat->NewLn();
    cat->InsText(kTextW, "Persist");
    Combo(cat, task, kCtrlW, task->PstVal, PageRows::kPersistences, "Persist");
    cat->NewLn();
    cat->InsText(kTextW, "Mv Fader");
    // The field runs from 0 to 1 and is shown times 100, so 0.25 reads as 25.
    Slider(cat, task, kCtrlW, task->SctVal, 0, 1, "Mv Fader", kWideLabelW, 100.0, 2, EUnits::RATIO);
    cat->NewLn();
    TaskCtrls::Check(cat, task, 105, task->UsePP, "Log Filtered");
    TaskCtrls::Check(cat, task, 105, task->Use16, "Use 16 bit");
    cat->NewLn();

    // From here on the rows go into the second category, through the same variable.
    cat = wnd->GetCat("Image Display Options", CAT_HEADER, 0, 0);
    cat->ShiftY(4, -1);
    TaskCtrls::Check(cat, task, 210 + cat->margin, task->m_genImg, "Generate Task Image");
    cat->NewLn();
    cat->InsText(kTextW, "Img Type");
    // This choice and the Delay and Ramp sliders below share one handler, since the palette is
    // calculated again after a change to one of them.
    Combo(cat, task, kCtrlW, task->AlphaType, {{"Opaque", 0}, {"Base Ramp", 1}, {"Clipped Ramp", 2}, {"User Ramp", 3}},
          "Img Type", &CTask::CalcPalette);
    cat->NewLn();
    cat->InsText(kTextW, "Delay");
    // Kept as 0 to 255 and shown as a percentage: 51 reads as 20.
    Slider(cat, task, kCtrlW, task->AlphaBias, 0, 255, "Delay", kWideLabelW, 100.0 / 255.0, 2, EUnits::RATIO,
           &CTask::CalcPalette);
    cat->NewLn();
    cat->InsText(kTextW, "Ramp");
    // The ramp may go beyond one: its upper end of 4 is shown as 400.
    Slider(cat, task, kCtrlW, task->AlphaRamp, 0, 4, "Ramp", kWideLabelW, 100.0, 2, EUnits::RATIO, &CTask::CalcPalette);
    cat->NewLn();
    cat->InsText(kTextW, "Quality");
    Stepped(Slider(cat, task, kCtrlW, task->ImgQual, 2, 7, "Quality", kSliderLabelW, 1.0, 0, EUnits::NONE));
    cat->NewLn();
    TaskCtrls::Check(cat, task, kPairCheckW, task->ZPal, "Z Palette");
    if (CESlider* s =
            Slider(cat, task, kCtrlW, task->Z0, -30, 30, "Z Palette Top", kWideLabelW, 1.0, 2, EUnits::LENGTH))
        s->m_tip = "Top of palette";
    cat->NewLn();
    // This row has no box in front, so it moves right by a box and a margin to put the slider
    // beneath the one for the top of the palette.
    cat->ShiftX(kPairCheckW + cat->margin);
    if (CESlider* s = Slider(cat, task, kCtrlW, task->Z1, 0, 30, "Z Palette Btm", kWideLabelW, 1.0, 2, EUnits::LENGTH))
        s->m_tip = "Bottom of palette and 3D grid";
    cat->NewLn();
    TaskCtrls::Check(cat, task, kPairCheckW, task->ZBase, "Solid Base");
    cat->NewLn();
    TaskCtrls::Check(cat, task, kPairCheckW, task->DWPoints, "Draw Points");
    // Stored on the 0 to 255 scale and shown as a percentage: 128 reads as 50.20.
    if (CESlider* s = Slider(cat, task, kCtrlW, task->ExpThresh, 0, 255, "Intensity Threshold", kWideLabelW,
                             100.0 / 255.0, 2, EUnits::RATIO))
        s->m_tip = "Intensity threshold for drawing";
    cat->NewLn();
    cat->InsText(kTextW, "Size");
    Slider(cat, task, kCtrlW, task->BlkSize, 0, 2, "Block Size", kWideLabelW, 1.0, 2, EUnits::LENGTH);
    cat->NewLn();
}

void CLumAdv::AddBeamformCtrls(COruWnd* wnd, CTskLumaro* task)
{
    if (!wnd || !task)
        return;
    CCtrlCat* cat = wnd->GetCat("Beamform Configuration", CAT_HEADER, 0, 0);
    CPing& p = task->m_ping;
    cat->InsText(kTextW, "Shading");
    // The field holds an index, not decibels. From 1 on each step adds 5 dB: 1 is -15 dB, 3 is -25
    // dB and 6 is -40 dB.
    Combo(cat, task, kCtrlW, p.Shading,
          {{"None", 0}, {"-15 dB", 1}, {"-20 dB", 2}, {"-25 dB", 3}, {"-30 dB", 4}, {"-35 dB", 5}, {"-40 dB", 6}},
          "Shading");
    cat->NewLn();
    if (PercentGain(task)) {
        if (CESlider* s = Stepped(Slider(cat, task, kCtrlW, p.bfGain, 0, 96, "SW Gain", kSliderLabelW, 1.0, 0,
                                         EUnits::NONE, &CTask::CtrlChanged)))
            s->m_suffix = "dB";
        cat->NewLn();
    } else if (p.GainMode == 1) {
        cat->InsText(kTextW, "SW Gain");
        // In the decibel mode the same field has a handler of its own, and the slider also joins
        // the task's list of screen controls, with the same duty to take it out again.
        if (CESlider* s = Stepped(Slider(cat, task, kCtrlW, p.bfGain, 0, 96, "SW Gain", kSliderLabelW, 1.0, 0,
                                         EUnits::NONE, &CTask::BfGainCtrlChanged))) {
            s->m_suffix = "dB";
            task->m_scrnCtrls.AddTail(s);
        }
        cat->NewLn();
    }
}

void CLumAdv::AddKel4Ctrls()
{
    CCtrlCat* cat = GetCat("Kel4 Setup", CAT_HEADER, 0, 0);
    CTskLumaro* task = m_task;
    CPing& p = task->m_ping;
    // Caption and combo are both kept, because OnInfoMsg enables or disables them as a pair when
    // the number of sonars changes.
    m_triggerText = cat->InsText(kTextW, "Ping Trigger");
    m_triggerCombo =
        Combo(cat, task, kCtrlW, p.Trigger,
              {{"Single", 0}, {"Continuous", 1}, {"TTL +ve edge", 2}, {"TTL -ve edge", 3}}, "Ping Trigger");
    cat->NewLn();
    cat->InsText(kTextW, "Return Size");
    // The field stores the index 0 or 1, not the number of bits.
    Combo(cat, task, kCtrlW, p.bfBits, {{"8 Bits", 0}, {"16 Bits", 1}}, "Return Size", &CTask::CtrlChanged);
    cat->NewLn();
    cat->InsText(kTextW, "Return Type");
    Combo(cat, task, kCtrlW, p.DataType,
          {{"Beamformed Magnitudes", 0}, {"Beamformed QI", 1}, {"Channel QI Data", 2}, {"Channel Sample Data", 3}},
          "Return Type", &CTask::CtrlChanged);
    cat->NewLn();
    cat->InsText(kTextW, "Chan Samp");
    Slider(cat, task, kCtrlW, p.SamChannel, 0, 92, "Chan Samp", kWideLabelW, 1.0, CEVal::kAutoDecimals, EUnits::NONE);
    cat->NewLn();
    cat->InsText(kTextW, "Base Gain");
    Combo(cat, task, kCtrlW, p.BaseGain, {{"0 dB", 0}, {"5.5 dB", 1}, {"11 dB", 2}, {"16.5 dB", 3}}, "Base Gain");
    cat->NewLn();
    cat->InsText(kTextW, "Focus Mode");
    Combo(cat, task, kCtrlW, p.FocusMode, {{"Two way focus", 0}, {"One way focus", 1}, {"Disable focus", 2}},
          "Focus Mode");
    cat->NewLn();
    cat->InsText(kTextW, "Filter Bank");
    // The index counts steps of 10 kHz from 30 kHz: 2 is 50 kHz and 7 is 100 kHz.
    Combo(cat, task, kCtrlW, p.FilterBank,
          {{"30kHz", 0},
           {"40kHz", 1},
           {"50kHz", 2},
           {"60kHz", 3},
           {"70kHz", 4},
           {"80kHz", 5},
           {"90kHz", 6},
           {"100kHz", 7}},
          "Filter Bank");
    cat->NewLn();
    TaskCtrls::Check(cat, task, kPairCheckW, p.RLEEnable, "Enable RLE");
    Slider(cat, task, kCtrlW, p.RLELevel, 0, 255, "RLE Level", kWideLabelW, 1.0, CEVal::kAutoDecimals, EUnits::NONE);
    cat->NewLn();
    // Only the heading depends on the mode; the two filter rows below it are laid out in each one.
    if (ProfilerModes()) {
        Heading(cat, kHeadingW, "Profiler SAC Phase Filter");
        cat->NewLn();
    }
    cat->InsText(kTextW, "WindowSize");
    if (CECombo* c =
            Combo(cat, task, kCtrlW, task->SACWindowSize, {{"0", 0}, {"2", 2}, {"4", 4}, {"8", 8}}, "SAC Window Size"))
        c->SetCallback(task, &CTskLumaro::SendSACPhaseFilterCoefficients);
    cat->NewLn();
    cat->InsText(kTextW, "PhaseRamp");
    if (CECombo* c = Combo(cat, task, kCtrlW, task->SACPhaseRamp,
                           {{"PI", 1}, {"3/4 PI", 2}, {"PI/2", 3}, {"PI/4", 4}, {"PI/8", 5}}, "SAC Phase Ramp"))
        c->SetCallback(task, &CTskLumaro::SendSACPhaseFilterCoefficients);
    cat->NewLn();
}

void CLumAdv::AddOptionCtrls()
{
    CCtrlCat* cat = GetCat("Options", CAT_HEADER, 0, 0);
    CTskLumaro* task = m_task;
    CPing& p = task->m_ping;
    // A bare box: a box draws its caption over itself, and a box this narrow would show a cut one over
    // the caption beside it.
    auto option = [&](int32_t& field, const char* text) {
        TaskCtrls::Bind(cat, task, kCheckW, ECT_CHECK, field);
        cat->InsText(kCheckTextW, text);
        cat->NewLn();
    };
    option(p.TdbFlag, "Apply Time Delay Beamforming");
    option(p.bfGenPA, "Generate Phase/Amplitude");
    option(p.DisableOOW, "Disable Out of Water Detection");
    if (ProfilerModes())
        option(task->InhibitPhase, "Inhibit Phase Digitisation");
    option(task->PowerDownAmps, "Power Down Amplifiers");
    cat->InsText(kTextW, "RngComp");
    if (CECombo* c = Combo(cat, task, kCtrlW, task->RngCompress,
                           {{"Disabled", 0}, {"Enabled: Averaging", 1}, {"Enabled: Peak", 2}}, "Range Compression"))
        c->SetCallback(task, &CTskLumaro::SetRangeCompression);
    cat->NewLn();
    // The same test as for the gain rows, so the ramp appears together with the percent gains.
    if (PercentGain(task)) {
        cat->InsText(kTextW, "SW Gain Ramp (Mk1)");
        Stepped(Slider(cat, task, kCtrlW, p.SWGainRamp, 0, 255, "SW Gain Ramp", kSliderLabelW, 1.0,
                       CEVal::kAutoDecimals, EUnits::NONE));
        cat->NewLn();
    }
    option(task->HideWarnings, "Hide Warnings");
}

void CLumAdv::AddChannelInhibitCtrls()
{
    CCtrlCat* cat = GetCat("Simulation", CAT_HEADER, 0, 0);
    CTskLumaro* task = m_task;
    Heading(cat, kHeadingW, "Channel Inhibit");
    cat->NewLn();
    // Without a table no boxes are made, but the buttons below still are; their handlers test the
    // table again.
    for (int c = 0; task->InhibitTable && c < task->InhibitCount; ++c) {
        // The acquisition thread reads the table under the channel lock when it sends it.
        if (CECtrl* box = cat->InsCtrl(16, ECT_CHECK, task->InhibitTable[c])) {
            box->SetMutex(&task->InhibitLock);
            // Channels are labelled from 1: entry 0 carries the caption "1".
            box->m_text = std::to_string(c + 1);
            box->SetCallback(this, &CLumAdv::OnChannelInhibit);
        }
        // Breaks the row after entries 11, 23 and so on. With 30 channels the last row holds six
        // boxes and the buttons follow on that same row.
        if ((c + 1) % kChannelsPerRow == 0)
            cat->NewLn();
    }
    cat->InsBtn(52, "Set All", 0, this, &CLumAdv::OnSetAllChannels);
    cat->InsBtn(52, "Clear All", 0, this, &CLumAdv::OnClearAllChannels);
    // Bound to the summary flag that the three channel handlers write, so it follows the boxes and
    // the two buttons.
    if (CECtrl* any = cat->InsCtrl(106, ECT_CHECK, task->ExtInhibit)) {
        any->SetMutex(&task->InhibitLock);
        any->m_text = "Inhibit";
    }
    cat->NewLn();
}

void CLumAdv::AddMultipleSonarCtrls()
{
    CCtrlCat* cat = GetCat("Multiple Sonar Options", CAT_HEADER, 0, 0);
    // Rows are made for the full four sonars whatever the task has now. The captions are kept so
    // that OnInfoMsg can collapse those above NPings: with 2 sonars, numbers 3 and 4.
    for (int n = 1; n <= kMaxSonars; ++n) {
        char text[32];
        std::snprintf(text, sizeof text, "Sonar %d TX", n);
        m_txText[n - 1] = cat->InsText(kTextW, text);
        Combo(cat, m_task, kCtrlW, m_task->TxRole[n - 1],
              {{"Normal", CTskLumaro::TX_NORMAL},
               {"Disabled", CTskLumaro::TX_OFF},
               {"Every Ping", CTskLumaro::TX_WITH_PINGING}},
              text);
        cat->NewLn();
    }
    SetCtrlY(20);
}

void CLumAdv::AddDigitisationCtrls()
{
    CCtrlCat* cat = GetCat("Digitisation", CAT_HEADER, 0, 0);
    cat->ShiftY(5, 10);
    // Builds caption and button alike for both colours and returns the button, which ChooseColour
    // later needs to show a new choice.
    auto colourRow = [&](const char* text, const char* tip, CBrush& brush, void (CLumAdv::*choose)()) {
        if (CEText* t = cat->InsText(81, text)) {
            t->m_style = CEStyle::s_scrn3;
            t->m_tip = tip;
        }
        CEBtn* b = cat->InsBtn(20, "", 0, this, choose);
        if (b) {
            b->m_tip = "Click to set colour";
            // The brush exists only after a colour has been chosen, and the button keeps its
            // normal look until then. The brush belongs to the page, so a chosen colour is still
            // there after a new layout.
            if (brush.IsCreated())
                b->m_style.brush = &brush;
        }
        return b;
    };
    m_ampButton = colourRow("Amplitude", "Amplitude digitisation colour used", m_ampBrush, &CLumAdv::OnAmplitudeColour);
    cat->ShiftX(2);
    m_phaseButton = colourRow("Phase", "Phase digitisation colour used", m_phaseBrush, &CLumAdv::OnPhaseColour);
    cat->NewLn();
    cat->ShiftY(5, 10);
    if (CEText* t = cat->InsText(315, "Automatic bottom tracking advanced setup"))
        t->m_style = CEStyle::s_scrn6;
    cat->NewLn();
    cat->ShiftY(5, 10);
    // The field is a byte and the slider ends at 95 in both rows; only the lower limit differs.
    auto percentileRow = [&](const char* label, const char* tip, uint8_t& field, double min, const char* caption) {
        if (CEText* t = cat->InsText(55, label)) {
            t->m_style = CEStyle::s_scrn3;
            t->m_tip = tip;
        }
        CESlider* s = Stepped(Slider(cat, m_task, 180, field, min, 95, caption, 30, 1.0, 0, EUnits::NONE));
        // The slider may be null, in which case the row still ends normally and null is returned.
        if (s)
            s->m_style.font = &Oru::largeF;
        cat->NewLn();
        cat->ShiftY(5, 10);
        return s;
    };
    // The start gate may go down to 1, the end gate below only to 5.
    m_startGP =
        percentileRow("StartGP", "Set Percentage of points above Start gate", m_task->StartGatePercentile, 1, "SGP");
    m_endGP = percentileRow("EndGP", "Set Percentage of points below end gate", m_task->StopGatePercentile, 5, "EGP");
    SetCtrlY(20);
}
