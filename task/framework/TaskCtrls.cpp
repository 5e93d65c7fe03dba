// Task control panels (TaskCtrls), the task's screen and remote controls, and the handlers that run when one of them changes.
#include <algorithm>
#include <cstdio>

#include "core/controls/CtrlCat.h"
#include "core/controls/EBtn.h"
#include "core/controls/ECheck.h"
#include "core/controls/EList.h"
#include "core/controls/ESlider.h"
#include "core/controls/EText.h"
#include "core/controls/OruWnd.h"
#include "core/controls/RemoteCtrl.h"
#include "core/display/ColTblCb.h"
#include "core/display/MdlPos.h"
#include "core/display/Pal.h"
#include "core/math/EUnits.h"
#include "task/framework/Task.h"
#include "task/framework/TaskCtrls.h"
#include "vehicle/NdSelCB.h"
#include "vehicle/Node.h"

// Builds the panels through which a user edits a task's ping, filter, sweep and display fields,
// and handles the changes they make. The builders fill a catalogue row by row, using shared
// helpers that bind a control to a field by reference, choose its lock from the field's address
// and set its texts, range or handler. The gain, range, aperture and step handlers end in
// CTask::CtrlChanged, which clamps the transmit elements and calls Update; that keeps the end
// range above the start and refreshes the controls. Screen controls are also listed in
// m_scrnCtrls, which UpdateScrnCtrls walks and DropScrnCtrlsOf prunes, so a listed pointer must
// not outlive its window.
std::list<std::string> TaskCtrls::artxSweep;
std::list<std::string> TaskCtrls::artxCrtn;

namespace {

// Widths of a row: its label, a control, a value label.
constexpr int kLabelW = 60;
constexpr int kCtrlW = 150;
constexpr int kValueW = 50;
constexpr int kHalfW = 72;
constexpr int kBtnW = 16;
// Screen controls are built only for a control set anchored at the window's top left.
constexpr int kScrnCtrlSet = CAT_ANCHORED | CAT_LEFT | CAT_TOP;
constexpr int kPalBarW = 20;
constexpr int kPalBarH = 100;
// Measured from the top of the screen controls, not from the last row, so it has to clear the
// colour table, range and gain rows above the bar.
constexpr int kPalBarDrop = 90;
constexpr const char* kPulseTip = "Pulse length is the length of time that the transmitter fires";
constexpr const char* kColTblTopic = "Colour Tables";
// Node selectors show an array as "parent->name".
constexpr int kSelectorStyle = 2;

// The lock a control on a task field writes under, whatever window holds it: the task's main mutex,
// under which GetImg copies the ping block and steps the sweep on the acquisition thread; for the
// filter's parameters the filter's own lock, which a sharpening run holds there throughout.
CMutex* LockOf(CTask* task, const void* field)
{
    // The choice rests on the address alone, so callers must pass the address of the real member;
    // a pointer to a local copy would fall outside the filter and get the main mutex.
    const auto* at = static_cast<const char*>(field);
    const auto* flt = reinterpret_cast<const char*>(&task->m_flt);
    // The range is half open: the first byte of m_flt belongs to the filter, the byte just past
    // its end no longer does.
    if (at >= flt && at < flt + sizeof(CTgtImgFlt))
        return task->m_flt.ParamLock();
    return &task->m_mainLock;
}

// Differs from TextCombo in taking a ready-made list, such as artxSweep, and in setting the
// handler without a test, so changed is expected to be a real handler.
CECombo* ListCombo(CCtrlCat* cat, CTask* task, int w, int32_t& field, const std::list<std::string>& texts,
                   void (CTask::*changed)())
{
    auto* c = static_cast<CECombo*>(TaskCtrls::Bind(cat, task, w, ECT_COMBO, field));
    if (!c)
        return nullptr;
    c->LoadSList(texts);
    c->SetCallback(task, changed);
    return c;
}

// One entry of a combo that stores a number of its own instead of the entry's index.
struct NamedValue {
    const char* text;
    double value;
};

// The accumulation and persistence weights offered by the post-processing panel; the sonar tasks
// call the same weights averaging.
constexpr NamedValue kAccValues[] = {
    {"Partial Accumulate (20%)", 0.8},  {"Partial Accumulate (40%)", 0.6}, {"Medium Accumulate (50%)", 0.5},
    {"Long Accumulate (60%)", 0.4},     {"Long Accumulate (80%)", 0.2},    {"Long Accumulate (90%)", 0.1},
    {"Extreme Accumulate (99%)", 0.01},
};
// Here and in the accumulation table the value is one minus the percentage in the caption: 20%
// gives 0.8 and 99% gives 0.01. A new entry has to follow the same rule.
constexpr NamedValue kAvgValues[] = {
    {"Partial Average (20%)", 0.8},  {"Partial Average (40%)", 0.6}, {"Medium Average (50%)", 0.5},
    {"Long Average (60%)", 0.4},     {"Long Average (80%)", 0.2},    {"Long Average (90%)", 0.1},
    {"Extreme Average (99%)", 0.01},
};
// Unlike the two tables above, the value is the caption's percentage itself: 90% gives 0.9 and
// 99.5% gives 0.995.
constexpr NamedValue kPstValues[] = {
    {"Short Persist (90%)", 0.9},       {"Short Persist (92%)", 0.92}, {"Medium Persist (94%)", 0.94},
    {"Long Persist (96%)", 0.96},       {"Long Persist (98%)", 0.98},  {"Extreme Persist (99%)", 0.99},
    {"Extreme Persist (99.5%)", 0.995},
};

// Binds a combo to a double field and gives each entry its own value, so picking "Medium Average
// (50%)" stands for 0.5 and not for position 2. The array is taken by reference so that its length
// comes from the type and the tables need no end marker.
template <size_t N> CECombo* ValueCombo(CCtrlCat* cat, CTask* task, int w, double& field, const NamedValue (&values)[N])
{
    auto* c = static_cast<CECombo*>(TaskCtrls::Bind(cat, task, w, ECT_COMBO, field));
    if (!c)
        return nullptr;
    for (const NamedValue& v : values)
        c->AddValue(v.text, v.value);
    return c;
}

// Puts the task's window name into a tip. The format must hold exactly one %s and no other
// conversion, as the name is the only argument passed.
std::string ForTask(const char* fmt, const CTask* task)
{
    char text[512];
    // snprintf writes at most 512 bytes including the terminator, so a very long name is cut short
    // rather than overrunning the buffer.
    std::snprintf(text, sizeof text, fmt, task->COruWnd::m_name.c_str());
    return text;
}

// Labels hold the plain text of the task window's own style.
void Label(CCtrlCat* cat, const char* text, int w = kLabelW)
{
    cat->InsText(w, text);
}

// The pulse length row: automatic choice or a length from min up to the task limit.
void PulseRow(CCtrlCat* cat, CTask* task, const char* label, int min)
{
    Label(cat, label);
    // The check takes 40 and the slider 150 - 42 = 108, which leaves 2 between them inside the
    // usual control width of 150. Both run CtrlChanged, since either one alters the pulse.
    TaskCtrls::Check(cat, task, 40, task->AutoTxLen, "Auto", &CTask::CtrlChanged)->m_tip = kPulseTip;
    TaskCtrls::Slider(cat, task, kCtrlW - 42, task->m_ping.TxLength, min, CTask::s_maxTx, &CTask::CtrlChanged)->m_tip =
        kPulseTip;
    cat->NewLn();
}

// The post-processing rows every imaging task shares: the post mode, the accumulation weight (under
// the task kind's own caption), the persistence weight, the movement fader and the log and 16-bit
// switches.
template <size_t N>
void PostRows(CCtrlCat* cat, CTask* task, std::initializer_list<const char*> modes, const char* accLabel,
              const NamedValue (&accValues)[N])
{
    Label(cat, "Post");
    // AccImg receives the index of the chosen text, so the order of the modes carries their
    // meaning. Both callers put the persist mode third, as value 2; keep that when adding a mode.
    TaskCtrls::TextCombo(cat, task, kCtrlW, task->AccImg, modes);
    cat->NewLn();
    Label(cat, accLabel);
    ValueCombo(cat, task, kCtrlW, task->AccVal, accValues);
    cat->NewLn();
    Label(cat, "Persist");
    ValueCombo(cat, task, kCtrlW, task->PstVal, kPstValues);
    cat->NewLn();
    Label(cat, "Mv Fader");
    // The field runs from 0 to 1 and the label multiplies it by 100, so 0.25 reads as 25.00.
    TaskCtrls::Slider(cat, task, kCtrlW, task->SctVal, 0, 1)->SetupLabel(kValueW, 100.0, 2, EUnits::RATIO, "");
    cat->NewLn();
    TaskCtrls::Check(cat, task, kHalfW + 33, task->UsePP, "Log Filtered");
    TaskCtrls::Check(cat, task, kHalfW + 33, task->Use16, "Use 16 bit");
    cat->NewLn();
}

} // namespace

// ---- TaskCtrls ----

std::unordered_set<const CECtrl*> TaskCtrls::HeldBy(const COruWnd& wnd)
{
    // A set, so a control found in more than one catalogue is reported once.
    std::unordered_set<const CECtrl*> held;
    const auto take = [&held](const CCtrlCat& cat) { held.insert(cat.ctrls.begin(), cat.ctrls.end()); };
    // The window is itself a catalogue, so its own controls are taken first; the loop then adds
    // those of its categories and passes over empty slots.
    take(wnd);
    for (const CCtrlCat* cat : wnd.m_cats)
        if (cat)
            take(*cat);
    return held;
}

// Uses the averaging captions where the filter panel uses the accumulation ones, but both write
// the same AccVal field with the same weights.
void TaskCtrls::AddSonarPostCtrls(CCtrlCat* cat, CTask* task)
{
    if (!cat || !task)
        return;
    PostRows(cat, task, {"No Post Process", "Average Image", "Persist Image", "Movement"}, "Avg Img", kAvgValues);
    Label(cat, "SW Gain");
    Slider(cat, task, kCtrlW, task->m_ping.bfGain, 0, 1000, &CTask::CtrlChanged)
        ->SetupLabel(kValueW, 1.0, 0, EUnits::RATIO, "");
    cat->NewLn();
}

// Joining m_scrnCtrls is what makes the box show later changes, as Update redraws the controls on
// that list. A control that could not be made is left off, so the list gains no null entry from
// here.
CECtrl* TaskCtrls::ScreenCheck(CCtrlCat* cat, CTask* task, int w, int32_t& field, const char* caption, const char* tip,
                               void (CTask::*changed)())
{
    CECtrl* c = Check(cat, task, w, field, caption, changed);
    if (!c)
        return nullptr;
    c->m_tip = tip;
    task->m_scrnCtrls.AddTail(c);
    return c;
}

// The strings are added in the order given and the field holds the position, so reordering a
// caller's texts changes what a stored number selects.
CECombo* TaskCtrls::TextCombo(CCtrlCat* cat, CTask* task, int w, int32_t& field,
                              std::initializer_list<const char*> texts, void (CTask::*changed)())
{
    auto* c = static_cast<CECombo*>(Bind(cat, task, w, ECT_COMBO, field));
    if (!c)
        return nullptr;
    for (const char* t : texts)
        c->AddString(t);
    if (changed)
        c->SetCallback(task, changed);
    return c;
}

// Second half of Check: it works on the bound control, whatever the type of the field, which lets
// the template in the header stay one line long.
CECtrl* TaskCtrls::Captioned(CECtrl* ctrl, CTask* task, const char* caption, void (CTask::*changed)())
{
    if (!ctrl)
        return nullptr;
    ctrl->m_text = caption;
    if (changed)
        ctrl->SetCallback(task, changed);
    return ctrl;
}

// Second half of Slider. The cast is unchecked, so ctrl must have been made as ECT_SLIDER; a null
// passes through the cast unchanged and is caught by the test after it.
CESlider* TaskCtrls::SliderRange(CECtrl* ctrl, CTask* task, double min, double max, void (CTask::*changed)())
{
    auto* s = static_cast<CESlider*>(ctrl);
    if (!s)
        return nullptr;
    s->SetRange(min, max, min);
    if (changed)
        s->SetCallback(task, changed);
    return s;
}

// Wraps the insertion call, so a control gets its lock in the same statement that creates it. With
// a null control or task nothing is set and the control comes back as it was.
CECtrl* TaskCtrls::Guard(CTask* task, CECtrl* ctrl, const void* field)
{
    if (ctrl && task)
        ctrl->SetMutex(LockOf(task, field));
    return ctrl;
}

// Walks a small table whose entries point at the task's own fields. Since the pointers lead to the
// real members, "Sharpen" still gets the filter's lock while the others get the main mutex.
void TaskCtrls::AddVolumeChecks(CCtrlCat* cat, CTask* task, int w, int32_t& mode, int32_t& grid, bool rowEach)
{
    const struct {
        const char* caption;
        int32_t* field;
        void (CTask::*changed)();
        const char* tip;
    } checks[] = {
        {"Buffer Data", &mode, nullptr, "Only update image every buffer"},
        {"Sharpen", &task->m_flt.m_bActive, nullptr, "Toggle the sharpening filter on and off"},
        {"Use Depths", &task->ZPal, &CTask::CalcPalette, "Draw depth data rather than intensity"},
        {"Draw Points", &task->DWPoints, &CTask::CtrlChanged, "Draw the volume as points not scans"},
        {"Show Grid", &grid, nullptr, "Show the 3D grid display"},
    };
    for (const auto& k : checks) {
        // A box that could not be made is passed over together with its line break, so it leaves
        // no blank row.
        if (!ScreenCheck(cat, task, w, *k.field, k.caption, k.tip, k.changed))
            continue;
        if (rowEach)
            cat->NewLn();
    }
    // Without rowEach the loop has broken no line, so the shared row is closed once here.
    if (!rowEach)
        cat->NewLn();
}

// The remote group is optional: with a null grp the depth slider works on its own. The angle
// slider has no handler and no remote link, whereas moving the depth slider runs UpdateImgs.
void TaskCtrls::AddDepthAngleSliders(CCtrlCat* cat, CTask* task, CRcGrp* grp, int angleLabelW, int angleDigits)
{
    constexpr int kShortLabelW = 40;
    constexpr double kDepthMax = 10.0, kAngleMax = 10.0;
    cat->InsText(kShortLabelW, "Depth");
    if (CESlider* depth = Slider(cat, task, kCtrlW, task->Z1, 0.0, kDepthMax)) {
        depth->m_tip = "Bottom of palette and 3D grid";
        depth->SetupLabel(kValueW, 1.0, 2, EUnits::LENGTH, "");
        depth->SetCallback(task, &CTask::UpdateImgs);
        task->m_scrnCtrls.AddTail(depth);
        if (grp)
            grp->AddSet("Z Scale")->LinkSlider(depth);
    }
    // Outside the if, so the "Angle" row starts on a fresh line even when no depth slider was
    // made.
    cat->NewLn();
    cat->InsText(kShortLabelW, "Angle");
    if (CESlider* angle = Slider(cat, task, kCtrlW, task->TxCentre, -kAngleMax, kAngleMax)) {
        angle->m_tip = "Centre angle of tx sweep";
        angle->SetupLabel(angleLabelW, 1.0, angleDigits, EUnits::NONE, "");
        task->m_scrnCtrls.AddTail(angle);
    }
    cat->NewLn();
}

namespace {

// Caption and tip of one file button. The table's order is fixed by AddVolumeFileBtns: entries 0
// to 3 pair with the clear, snapshot, save and load handlers, 4 is Prev and 5 is Next. Moving an
// entry here without moving its handler would put a caption on the wrong action.
struct VolumeBtn {
    const char* text;
    const char* tip;
};
// "Save To File" saves the volume, as its caption says.
constexpr VolumeBtn kVolumeBtns[] = {
    {"Clear Buffer", "Clear contents of buffer"},
    {"Snapshot", "Save volume to current indexed disk location"},
    {"Save To File", "Select file to save volume to"},
    {"Load From File", "Load volume from the selected file"},
    {"Prev", "Load the previous volume relative to the last selected"},
    {"Next", "Load the next volume relative to the last selected"},
};

} // namespace

// The index is not checked; k must lie between 0 and 5.
const char* TaskCtrls::VolumeBtnText(int k)
{
    return kVolumeBtns[k].text;
}

void TaskCtrls::VolumeBtnTip(CEBtn* btn, int k)
{
    if (btn)
        btn->m_tip = kVolumeBtns[k].tip;
}

// The node pointer goes in by address, since the choice is written straight into the slot. The
// slot must therefore stay in place for as long as the selector is in use.
void TaskCtrls::BindSelector(CNdSelCB& sel, CTask* task, CNode*& node, unsigned arrays)
{
    sel.dispStyle = kSelectorStyle;
    sel.Init(task->m_vehicle, &node, ND_ARR, arrays);
}

// Only the RX1 and TX1 nodes of the slot are bound; a task using further receivers binds those
// itself through BindSelector.
void TaskCtrls::BindSelectors(CTask* task, CTskPing& slot, CNdSelCB& rx, CNdSelCB& tx)
{
    BindSelector(rx, task, slot.node[CTskPing::RX1], kReceiveArrays);
    BindSelector(tx, task, slot.node[CTskPing::TX1], kTransmitArrays);
}

// Inserts a selector the caller already has, so it only places and locks it. BindSelector is a
// separate step that ties it to the node; the node given here must be the same one, as its address
// chooses the lock.
void TaskCtrls::SelectorRow(CCtrlCat* cat, CTask* task, int labelW, const char* label, CNdSelCB& sel, CNode*& node)
{
    cat->InsText(labelW, label);
    Guard(task, cat->InsCtrl(kCtrlW, &sel, 1), &node);
    cat->NewLn();
}

void TaskCtrls::AddSelectorRows(CCtrlCat* cat, CTask* task, CTskPing& slot, CNdSelCB& rx, CNdSelCB& tx)
{
    SelectorRow(cat, task, kLabelW, "Receiver", rx, slot.node[CTskPing::RX1]);
    SelectorRow(cat, task, kLabelW, "Transmitter", tx, slot.node[CTskPing::TX1]);
}

// Buttons are added in the order given, and that order decides which value each one stands for. No
// handler is set; a caller that needs one sets it on the returned group after testing for null.
CERadio* TaskCtrls::Radio(CCtrlCat* cat, CTask* task, int w, int32_t& field, std::initializer_list<const char*> buttons,
                          const char* title, const char* tip, const CEFlex* flex)
{
    auto* r = static_cast<CERadio*>(Guard(task, cat->InsCtrl(w, ECT_RADIO, field, flex), &field));
    if (!r)
        return nullptr;
    for (const char* b : buttons)
        r->AddButton(b);
    r->m_text = title;
    r->m_tip = tip;
    return r;
}

void TaskCtrls::AddViewModeCtrls(CCtrlCat* cat, CTask* task, int x)
{
    if (!cat || !task)
        return;
    constexpr int kModeW = 110;
    // Below the check and below the three-button group.
    constexpr int kCheckDrop = 22, kGroupDrop = 58;
    const CEFlex* flex = &CEFlex::s_sr;
    // Bind has no parameter for the flex, so the control is inserted directly and Guard is called
    // by hand. Without Guard the check would lack the filter's lock.
    if (CECtrl* sharpen =
            Guard(task, cat->InsCtrl(kModeW, ECT_CHECK, task->m_flt.m_bActive, flex), &task->m_flt.m_bActive)) {
        sharpen->m_text = "Sharpen";
        sharpen->m_tip = "Toggle the sharpening filter on and off";
    }
    cat->ShiftY(kCheckDrop, x);
    // AccImg is the field behind the post mode combo as well, so the three buttons match its first
    // three entries: 0 none, 1 average, 2 persist.
    Radio(cat, task, kModeW, task->AccImg, {"Standard", "Average", "Persist"}, "Filter Mode",
          "Toggle between different display filters", flex);
    // The drop is a fixed 58 made for three buttons; a fourth would need a larger one, or the next
    // group would overlap it.
    cat->ShiftY(kGroupDrop, x);
    if (CERadio* display = Radio(cat, task, kModeW, task->AlphaType, {"Opaque", "Ramped", "Clipped"}, "Display Mode",
                                 "Toggle between different intensity displays", flex))
        display->SetCallback(task, &CTask::CalcPalette);
}

// Has to run before AddSweepCtrls builds its combos, which would otherwise be loaded from empty
// lists. Each text's position is the mode number, and assigning whole lists means a repeated call
// does not double the entries.
void TaskCtrls::Init()
{
    artxSweep = {"Fixed at Zero", "Manual", "Min to Max", "Max to Min", "Alternate Dir"};
    artxCrtn = {"No Correction", "Manual", "To Vertical", "To Horizontal"};
}

void TaskCtrls::AddAreaCtrl(COruWnd* wnd, CTask* task)
{
    if (!wnd || !task)
        return;
    CCtrlCat* cat = wnd->GetCat("Scan Area Options", CAT_HEADER, 0, 0);
    CPing& p = task->m_ping;
    Label(cat, "Start Range");
    TaskCtrls::Bind(cat, task, kValueW, ECT_EDIT, p.StartRngM);
    TaskCtrls::Bind(cat, task, kValueW, ECT_LABEL, p.StartRngL);
    cat->NewLn();
    Label(cat, "End Range");
    // CtrlChanged leads to Update, which lifts an end range that is too near: with a start of 5,
    // typing 3 gives 6.
    TaskCtrls::Bind(cat, task, kValueW, ECT_EDIT, p.EndRngM)->SetCallback(task, &CTask::CtrlChanged);
    TaskCtrls::Bind(cat, task, kValueW, ECT_LABEL, p.EndRngL);
    cat->NewLn();
    Label(cat, "Aperture");
    TaskCtrls::Bind(cat, task, kValueW, ECT_EDIT, p.Aperture);
    cat->NewLn();
}

void TaskCtrls::AddGainCtrl(COruWnd* wnd, CTask* task)
{
    if (!wnd || !task)
        return;
    CCtrlCat* cat = wnd->GetCat("Gain Options", CAT_HEADER, 0, 0);
    CPing& p = task->m_ping;
    Label(cat, "Gain");
    Slider(cat, task, kCtrlW, p.MainGain, 0, 4095, &CTask::CtrlChanged);
    // A second control on MainGain, showing the raw number beside the slider.
    TaskCtrls::Bind(cat, task, kValueW, ECT_LABEL, p.MainGain);
    cat->NewLn();
    Label(cat, "T.V.G.");
    Check(cat, task, kCtrlW, p.AutoXdGain, "Auto within Sonar");
    cat->NewLn();
    Label(cat, "Blank");
    TaskCtrls::Bind(cat, task, kValueW, ECT_EDIT, p.GainBlank);
    Label(cat, "ADC", 30);
    TaskCtrls::Bind(cat, task, kValueW, ECT_EDIT, p.AdcInput);
    cat->NewLn();
    Label(cat, "TV Spread");
    // Runs PercentGainCtrlChanged in place of CtrlChanged, so Aux8 is refreshed before the common
    // change handling.
    Slider(cat, task, kCtrlW, p.SpreadGain, 0, 40, &CTask::PercentGainCtrlChanged);
    cat->NewLn();
    Label(cat, "TV Absorb");
    Slider(cat, task, kCtrlW, p.AbsorbGain, 0, 100);
    cat->NewLn();
    PulseRow(cat, task, "Tx Length", 1);
}

void TaskCtrls::AddArtxCtrl(COruWnd* wnd, CTask* task)
{
    if (!wnd || !task)
        return;
    CCtrlCat* cat = wnd->GetCat("Artx Configuration", CAT_HEADER, 0, 0);
    CPing& p = task->m_ping;
    Label(cat, "Focus");
    Slider(cat, task, kCtrlW, p.TxRng, 0, 10, &CTask::CtrlChanged)->SetupLabel(kValueW, 1.0, 2, EUnits::LENGTH, "");
    cat->NewLn();
    Label(cat, "De-Focus");
    Slider(cat, task, kCtrlW, p.TxRadius, 0, 100, &CTask::CtrlChanged)->SetupLabel(kValueW, 1.0, 0, EUnits::RATIO, "");
    cat->NewLn();
    Label(cat, "Start Tx");
    // The slider gives up room for two buttons of 16 with 2 before each: 150 - 2 * 18 = 114. Its
    // fixed upper end is not the final limit; CtrlChanged clamps the field to the elements the
    // array has.
    Slider(cat, task, kCtrlW - 2 * (kBtnW + 2), p.TxStart, 0, 126, &CTask::CtrlChanged);
    cat->InsBtn(kBtnW, "-", 0, task, &CTask::TxStartDown);
    cat->InsBtn(kBtnW, "+", 0, task, &CTask::TxStartUp);
    cat->NewLn();
    Label(cat, "N Tx El");
    Slider(cat, task, kCtrlW - 2 * (kBtnW + 2), p.TxLen, 0, 127, &CTask::CtrlChanged);
    cat->InsBtn(kBtnW, "-", 0, task, &CTask::TxLenDown);
    cat->InsBtn(kBtnW, "+", 0, task, &CTask::TxLenUp);
    cat->NewLn();
}

void TaskCtrls::AddBeamCtrl(COruWnd* wnd, CTask* task)
{
    if (!wnd || !task)
        return;
    CCtrlCat* cat = wnd->GetCat("Beamform Configuration", CAT_HEADER, 0, 0);
    CPing& p = task->m_ping;
    Label(cat, "Shading");
    auto* shading = static_cast<CECombo*>(TaskCtrls::Bind(cat, task, kCtrlW, ECT_COMBO, p.Shading));
    for (const char* t : {"None", "-15 dB", "-20 dB", "-25 dB", "-30 dB", "-35 dB", "-40 dB"})
        shading->AddString(t);
    cat->NewLn();
    Label(cat, "SW Gain");
    // The same field and range as in AddSonarPostCtrls, so a change to the limits belongs in both
    // places.
    Slider(cat, task, kCtrlW, p.bfGain, 0, 1000, &CTask::CtrlChanged)->SetupLabel(kValueW, 1.0, 0, EUnits::RATIO, "");
    cat->NewLn();
    Label(cat, "Focus");
    TextCombo(cat, task, kCtrlW, p.bfFocus, {"None", "One Way", "Two Way", "Fixed"});
    cat->NewLn();
}

void TaskCtrls::AddStdCtrls(COruWnd* wnd, CTask* task)
{
    if (!wnd || !task)
        return;
    // The rows go into the window's own catalogue and not into a named category, so they follow
    // whatever was last placed there.
    CCtrlCat* cat = wnd;
    CPing& p = task->m_ping;
    Label(cat, "Range");
    CESlider* range = Slider(cat, task, kCtrlW, p.EndRngM, CTask::s_minRng, CTask::s_maxRng, &CTask::CtrlChanged);
    range->SetStep(1.0);
    range->SetupLabel(kValueW, 1.0, 2, EUnits::LENGTH, "");
    cat->NewLn();
    Label(cat, "Gain");
    Slider(cat, task, kCtrlW, p.MainGain, 0, 4095, &CTask::CtrlChanged)
        ->SetupLabel(kValueW, 100.0 / 4095.0, 2, EUnits::RATIO, "");
    cat->NewLn();
    Label(cat, "TVG");
    Slider(cat, task, kCtrlW, p.SpreadGain, 0, 27, &CTask::PercentGainCtrlChanged)->m_tip =
        ForTask("Time Varying Gain (TVG) control for %s", task);
    cat->NewLn();
    PulseRow(cat, task, "Pulse Length", CTask::s_minTx);
}

void TaskCtrls::AddFltCtrls(COruWnd* wnd, CTask* task)
{
    if (!wnd || !task)
        return;
    CTgtImgFlt& f = task->m_flt;
    CCtrlCat* cat = wnd->GetCat("Signal Processing Options", CAT_HEADER, 0, 0);
    Check(cat, task, kLabelW, f.m_bActive, "Active");
    Label(cat, "Threads", 45);
    // The count starts at 1, so the slider cannot ask for zero threads. Its handler passes the new
    // count on to the filter through SetupThreads.
    CESlider* threads = Slider(cat, task, kCtrlW - 47, f.m_nThreads, 1, 16, &CTask::OnFltThreadsChanged);
    threads->SetupLabel(30, 1.0, 0, EUnits::NONE, "x");
    cat->NewLn();
    Label(cat, "Filter");
    TextCombo(cat, task, kCtrlW, f.m_nFilterId, {"Linear", "Sigma D", "Area", "Filter 3", "Sigma D2"});
    cat->NewLn();
    Label(cat, "Low Tgt");
    // Combo and check share one row: 150 - 60 - 2 = 88 for the combo, then a gap of 2 and 60 for
    // the check.
    TextCombo(cat, task, kCtrlW - kLabelW - 2, f.m_nLowTgt, {"Reduce", "Normal", "Brighten"});
    Check(cat, task, kLabelW, f.m_bPreRoot, "Pre Root");
    cat->NewLn();
    Label(cat, "Threshold");
    Slider(cat, task, kCtrlW, f.m_bias, 0, 1)->SetupLabel(kValueW, 100.0, 2, EUnits::RATIO, "");
    cat->NewLn();
    Label(cat, "Offset");
    Slider(cat, task, kCtrlW, f.m_offset, 0, 1)->SetupLabel(kValueW, 100.0, 2, EUnits::RATIO, "");
    cat->NewLn();
    Label(cat, "Scale");
    Slider(cat, task, kCtrlW, f.m_scale, 1, 3)->SetupLabel(kValueW, 1.0, 1, EUnits::NONE, "x");
    cat->NewLn();

    cat = wnd->GetCat("Post Processing Options", CAT_HEADER, 0, 0);
    PostRows(cat, task, {"No Post Process", "Accumulate Image", "Persist Image", "Pst - Acc Image"}, "Acc Img",
             kAccValues);

    cat = wnd->GetCat("Image Display Options", CAT_HEADER, 0, 0);
    Check(cat, task, kCtrlW + kLabelW, task->m_genImg, "Generate Task Image");
    cat->NewLn();
    Label(cat, "Img Type");
    TextCombo(cat, task, kCtrlW, task->AlphaType, {"Opaque", "Base Ramp", "Clipped Ramp", "User Ramp"},
              &CTask::CalcPalette);
    cat->NewLn();
    Label(cat, "Delay");
    // Type, delay and ramp all shape the palette, so each of them recalculates it on a change. The
    // label scales 0 to 255 into percent: 51 reads as 20.
    Slider(cat, task, kCtrlW, task->AlphaBias, 0, 255, &CTask::CalcPalette)
        ->SetupLabel(kValueW, 100.0 / 255.0, 0, EUnits::RATIO, "");
    cat->NewLn();
    Label(cat, "Ramp");
    Slider(cat, task, kCtrlW, task->AlphaRamp, 0, 4, &CTask::CalcPalette)
        ->SetupLabel(kValueW, 100.0, 0, EUnits::RATIO, "");
    cat->NewLn();
    Check(cat, task, kLabelW, task->ZPal, "Z Palette");
    // Z0 and Z1 are the two fields the screen's palette bar is built on, and Z1 is also the field
    // of the volume view's "Depth" slider.
    CESlider* z0 = Slider(cat, task, kHalfW, task->Z0, -30, 30);
    z0->SetupLabel(0, 1.0, 2, EUnits::LENGTH, "");
    z0->m_tip = "Top of palette";
    CESlider* z1 = Slider(cat, task, kHalfW, task->Z1, 0, 30);
    z1->SetupLabel(0, 1.0, 2, EUnits::LENGTH, "");
    z1->m_tip = "Bottom of palette and 3D grid";
    cat->NewLn();
    Check(cat, task, kLabelW + 20, task->ZBase, "Solid Base");
    cat->NewLn();
    Check(cat, task, kLabelW + 20, task->DWPoints, "Draw Points");
    CESlider* thresh = Slider(cat, task, kCtrlW - 22, task->ExpThresh, 0, 255);
    thresh->SetupLabel(kValueW, 100.0 / 255.0, 0, EUnits::RATIO, "");
    thresh->m_tip = "Intensity threshold for drawing";
    cat->NewLn();
    Label(cat, "Size");
    Slider(cat, task, kCtrlW, task->BlkSize, 0, 2)->SetupLabel(kValueW, 1.0, 2, EUnits::LENGTH, "");
    cat->NewLn();
}

// Opens with the extent row because the two angle sliders below take their limits from TxMin and
// TxMax, which that row edits.
void TaskCtrls::AddSweepCtrls(COruWnd* wnd, CTask* task)
{
    if (!wnd || !task)
        return;
    CCtrlCat* cat = wnd->GetCat("Tx Sweep Options", CAT_HEADER, 0, 0);
    AddExtentCtrls(cat, task);
    Label(cat, "Tx Angle");
    CESlider* angle = Slider(cat, task, kCtrlW, task->TxSweepAngle, task->TxMin, task->TxMax);
    // The slider was given the limits as plain numbers read once; handing over their addresses
    // lets its range follow later edits of Min and Max. Both must outlive the slider, as members
    // of the task do.
    angle->DynRange(&task->TxMin, &task->TxMax, nullptr);
    angle->SetupLabel(kValueW, 1.0, 2, EUnits::ANGLE, "");
    cat->NewLn();
    Label(cat, "Auto");
    ListCombo(cat, task, kCtrlW, task->TxSweep, artxSweep, &CTask::CtrlChanged);
    cat->NewLn();
    Label(cat, "Correction");
    ListCombo(cat, task, kCtrlW, task->TxCorrect, artxCrtn, &CTask::CtrlChanged);
    cat->NewLn();
    Label(cat, "cRange Angle");
    CESlider* corr = Slider(cat, task, kCtrlW, task->m_txCorrection, task->TxMin, task->TxMax);
    corr->DynRange(&task->TxMin, &task->TxMax, nullptr);
    corr->SetupLabel(kValueW, 1.0, 2, EUnits::ANGLE, "");
    cat->NewLn();
}

void TaskCtrls::AddExtentCtrls(CCtrlCat* cat, CTask* task)
{
    if (!cat || !task)
        return;
    // An empty label as wide as the "Sweep" label below, so the three headings stand over their
    // edit boxes.
    Label(cat, "");
    Label(cat, "Min", kValueW);
    Label(cat, "Max", kValueW);
    Label(cat, "Step", kValueW);
    cat->NewLn();
    Label(cat, "Sweep");
    // Goes through the addresses of the two members, so each edit is bound to the real field and
    // not to a copy. The order must match the "Min" and "Max" headings.
    for (double* limit : {&task->TxMin, &task->TxMax}) {
        CECtrl* e = TaskCtrls::Bind(cat, task, kValueW, ECT_EDIT, *limit);
        e->SetRange(-25, 25);
        e->SetCallback(task, &CTask::CtrlChanged);
    }
    TaskCtrls::Bind(cat, task, kValueW, ECT_EDIT, task->TxStep);
    cat->NewLn();
}

// ---- the task's own controls ----

void CTask::AddScrnCtrls(COruWnd* wnd, CRcGrp* grp, int x, int y, int flags)
{
    // All three flags must be present; a set with only some of them builds nothing, and the window
    // is not attached either.
    if (!wnd || (flags & kScrnCtrlSet) != kScrnCtrlSet)
        return;
    // The window holds the controls the task lists below: the task hears when it goes.
    wnd->AttachWnd(this);
    CCtrlCat* cat = wnd;
    cat->SetPos(x + 5, y + 5);

    auto* tables = new CColTblCb(&m_colTbl);
    // Bound whether or not the table has a source yet, so a first choice reaches it.
    tables->Init(reinterpret_cast<void**>(&m_colTbl.source));
    tables->SetCallback(this, &CTask::UserPalSelect);
    tables->m_topic = kColTblTopic;
    cat->InsCtrl(kCtrlW + 42, tables, 0);
    // Made with new and inserted directly, the control has not passed through Guard, so its lock
    // is set here by hand. The palette bar below needs the same.
    tables->SetMutex(&m_mainLock);
    m_scrnCtrls.AddTail(tables);
    cat->NewLn();

    Label(cat, "Range", 40);
    CESlider* range = TaskCtrls::Slider(cat, this, kCtrlW, m_ping.EndRngM, s_minRng, s_maxRng, &CTask::CtrlChanged);
    range->SetStep(1.0);
    range->m_tip = ForTask("Range control for %s", this);
    m_scrnCtrls.AddTail(range);
    cat->NewLn();
    Label(cat, "Gain", 40);
    CESlider* gain = TaskCtrls::Slider(cat, this, kCtrlW, m_ping.MainGain, 0, 4095, &CTask::CtrlChanged);
    gain->m_tip = ForTask("Gain control for %s", this);
    m_scrnCtrls.AddTail(gain);
    cat->NewLn();
    // Linked to the sliders themselves, while AddRemoteCtrls links the same set names to the
    // task's fields and so needs no screen controls.
    if (grp) {
        grp->AddSet("Range")->LinkSlider(range);
        grp->AddSet("Gain")->LinkSlider(gain);
    }

    cat->SetPos(x + 5, y + 5 + kPalBarDrop);
    auto* bar = new CPalBar(m_colTbl, Z0, Z1);
    cat->InsCtrl(kPalBarW, bar, 0);
    bar->SetMutex(&m_mainLock);
    // The insertion takes only a width, so the height is set afterwards by counting the bottom
    // edge from the top.
    bar->m_rect.bottom = bar->m_rect.top + kPalBarH;
    m_scrnCtrls.AddTail(bar);
    cat->NewLn();
}

// Links remote sets straight to fields of m_ping, so the task must outlive the group's use of
// them. The set called "Power" drives TxLength, the pulse length.
void CTask::AddRemoteCtrls(CRcGrp& grp)
{
    grp.AddSet("Range")->LinkSlider(this, &m_ping.EndRngM);
    grp.AddSet("Gain")->LinkSlider(this, &m_ping.MainGain);
    grp.AddSet("TVG")->LinkSlider(this, &m_ping.SpreadGain);
    grp.AddSet("Power")->LinkSlider(this, &m_ping.TxLength);
}

void CTask::DropScrnCtrlsOf(const COruWnd& wnd)
{
    for (const CECtrl* c : TaskCtrls::HeldBy(wnd))
        while (COruPtr* pos = m_scrnCtrls.Find(c))
            m_scrnCtrls.RemoveAt(pos);
}

void CTask::UpdateScrnCtrls()
{
    for (COruPtr* pos = m_scrnCtrls.GetHeadPos(); pos;) {
        // GetNext returns the current entry and moves pos on, which is also what ends the loop.
        CECtrl* c = m_scrnCtrls.GetNext(pos);
        // Listed controls without a window are skipped, as there is nothing on screen to refresh.
        if (c && c->GetSafeHwnd())
            c->Update(1);
    }
}

// ---- change handlers ----

void CTask::CtrlChanged()
{
    {
        // The inner block releases the lock before the model position and the controls are
        // updated; Update takes the same lock again for itself.
        CMutexLock lock(m_mainLock);
        const int elements = int(m_ping.GetTx1()->Elements);
        // The order matters: negatives are lifted to 0, then the start is capped, and only then is
        // the length cut to what remains after it. With 64 elements, start 60 and length 20 become
        // 60 and 4; start 70 becomes 64 and leaves length 0.
        m_ping.TxStart = int16_t(std::max<int>(m_ping.TxStart, 0));
        m_ping.TxLen = int16_t(std::max<int>(m_ping.TxLen, 0));
        m_ping.TxStart = int16_t(std::min<int>(m_ping.TxStart, elements));
        m_ping.TxLen = int16_t(std::min<int>(m_ping.TxLen, elements - m_ping.TxStart));
    }
    // The model position object is optional; a task without one goes straight to Update.
    if (m_mdlPos) {
        UpdateMdlPos();
        m_mdlPos->Update(static_cast<CMdl*>(this));
    }
    Update();
}

// Copies the gain to Aux8 under the lock and lets go of it before CtrlChanged, so the refresh that
// follows already sees the new value.
void CTask::PercentGainCtrlChanged()
{
    {
        CMutexLock lock(m_mainLock);
        m_ping.Aux8 = m_ping.PercentGain;
    }
    CtrlChanged();
}

// The same pattern for the software gain, which is copied to Aux9.
void CTask::BfGainCtrlChanged()
{
    {
        CMutexLock lock(m_mainLock);
        m_ping.Aux9 = m_ping.bfGain;
    }
    CtrlChanged();
}

void CTask::RangeCtrlChanged()
{
    CtrlChanged();
}

// The flag is ignored; the handler does the same whatever its value.
void CTask::ApertureCtrlChanged(bool)
{
    CtrlChanged();
}

void CTask::Update()
{
    {
        CMutexLock lock(m_mainLock);
        // Keeps the range at least 1 long by moving the end and never the start: start 5 with end
        // 5.5 gives 6. It comes before the refresh so the controls show the corrected value.
        m_ping.EndRngM = std::max(m_ping.EndRngM, m_ping.StartRngM + 1.0f);
    }
    UpdateCtrls();
    UpdateScrnCtrls();
}

void CTask::OnFltThreadsChanged()
{
    m_flt.SetupThreads();
}

// Adds the step unchecked and leaves the limits to CtrlChanged, so field must be TxStart or TxLen,
// the two it clamps. A step down from 0 gives -1 and is brought back to 0.
void CTask::StepTxField(int16_t& field, int delta)
{
    {
        CMutexLock lock(m_mainLock);
        field = int16_t(field + delta);
    }
    CtrlChanged();
    // The sliders of the field may sit on any window.
    COruWnd::UpdateAllWnds();
}

void CTask::TxStartDown()
{
    StepTxField(m_ping.TxStart, -1);
}
// Moving the start up can shorten the length too: with 64 elements, start 32 and length 32 become
// 33 and 31. Stepping back down does not restore the lost element.
void CTask::TxStartUp()
{
    StepTxField(m_ping.TxStart, +1);
}
void CTask::TxLenDown()
{
    StepTxField(m_ping.TxLen, -1);
}
// At the end of the array the step has no effect: with 64 elements and start 32, a length of 32
// goes to 33 and is cut back to 32.
void CTask::TxLenUp()
{
    StepTxField(m_ping.TxLen, +1);
}
