// TaskCtrls: the shared control panels that task windows and configuration pages build for a task, and their option lists.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <list>
#include <string>
#include <unordered_set>

#include "core/controls/CtrlCat.h"

class CEBtn;
class CECombo;
class CECtrl;
class CEFlex;
class CERadio;
class CESlider;
class CNdSelCB;
class CNode;
class COruWnd;
class CRcGrp;
class CTask;
class CTskPing;

// Static builders only. Every control they make is bound to a field of the task and writes it under
// the task's main mutex (the filter's parameters under the filter's lock), whatever window holds the
// control: the acquisition thread reads those fields while it prepares and sharpens an image.
class TaskCtrls {
public:
    TaskCtrls() = default;
    TaskCtrls(const TaskCtrls&) = default;
    // Nothing to assign: the class holds no state of its own.
    TaskCtrls& operator=(const TaskCtrls&) { return *this; }

    // Fills the option lists below; the program calls it once at start-up (a second call refills them).
    static void Init();

    static void AddAreaCtrl(COruWnd* wnd, CTask* task);
    static void AddGainCtrl(COruWnd* wnd, CTask* task);
    static void AddArtxCtrl(COruWnd* wnd, CTask* task);
    static void AddHResCtrl(COruWnd*, CTask*) {}
    static void AddBeamCtrl(COruWnd* wnd, CTask* task);
    static void AddStdCtrls(COruWnd* wnd, CTask* task);
    static void AddFltCtrls(COruWnd* wnd, CTask* task);
    static void AddSweepCtrls(COruWnd* wnd, CTask* task);
    static void AddExtentCtrls(CCtrlCat* cat, CTask* task);
    // The post-processing rows of the sonar tasks from the insertion point: the post mode (none,
    // average, persist, movement), the average and persistence weights, the movement fader, the log
    // and 16-bit switches, and the software gain, whose change recomputes the task.
    static void AddSonarPostCtrls(CCtrlCat* cat, CTask* task);

    // Every control placed in the window's catalogues (its own and its categories'). Those who keep
    // pointers to a window's controls drop these as it tells them it is going (ORUNFY_GOING), while its
    // catalogues still stand; the pointers are only compared, never followed.
    static std::unordered_set<const CECtrl*> HeldBy(const COruWnd& wnd);

    // Gives a control just bound to a field of the task the lock that field is written under (the
    // filter's lock for the filter's parameters, else the main mutex); returns the control (null stays
    // null). Task types building their own panels bind through this.
    static CECtrl* Guard(CTask* task, CECtrl* ctrl, const void* field);
    // A control of the given type inserted on a task field and guarded as above.
    template <class T> static CECtrl* Bind(CCtrlCat* cat, CTask* task, int w, int type, T& field)
    {
        return Guard(task, cat->InsCtrl(w, type, field), &field);
    }
    // A check box on a task field with its caption, guarded as above; changed (null: none) runs after
    // each change. Null stays null.
    template <class T>
    static CECtrl* Check(CCtrlCat* cat, CTask* task, int w, T& field, const char* caption,
                         void (CTask::*changed)() = nullptr)
    {
        return Captioned(Bind(cat, task, w, ECT_CHECK, field), task, caption, changed);
    }
    // A check box of the screen as above, with its tip, on the task's screen-control list so it follows
    // the task's changes.
    static CECtrl* ScreenCheck(CCtrlCat* cat, CTask* task, int w, int32_t& field, const char* caption, const char* tip,
                               void (CTask::*changed)() = nullptr);
    // A combo of texts on an int field of the task, which holds the chosen index; guarded as above,
    // changed (null: none) runs after each change. Null stays null.
    static CECombo* TextCombo(CCtrlCat* cat, CTask* task, int w, int32_t& field,
                              std::initializer_list<const char*> texts, void (CTask::*changed)() = nullptr);
    // A slider on a task field from min to max, guarded as above, its origin at min; changed (null:
    // none) runs after each change. Null stays null.
    template <class T>
    static CESlider* Slider(CCtrlCat* cat, CTask* task, int w, T& field, double min, double max,
                            void (CTask::*changed)() = nullptr)
    {
        return SliderRange(Bind(cat, task, w, ECT_SLIDER, field), task, min, max, changed);
    }
    // A titled group of radio buttons (values 0, 1, ...) on an int field of the task.
    static CERadio* Radio(CCtrlCat* cat, CTask* task, int w, int32_t& field, std::initializer_list<const char*> buttons,
                          const char* title, const char* tip, const CEFlex* flex = nullptr);
    // Node selectors: the transducer arrays that receive or transmit, shown as "parent->name", the
    // chosen one written to a node pointer of a ping slot. Bind once the task has its vehicle.
    static constexpr unsigned kReceiveArrays = 1, kTransmitArrays = 4;
    static void BindSelector(CNdSelCB& sel, CTask* task, CNode*& node, unsigned arrays);
    // The pair every sonar slot has: its first receiver and its transmitter.
    static void BindSelectors(CTask* task, CTskPing& slot, CNdSelCB& rx, CNdSelCB& tx);
    // A labelled row holding a node selector that writes node under the task's main mutex: the
    // acquisition thread reads a slot's node pointers under it.
    static void SelectorRow(CCtrlCat* cat, CTask* task, int labelW, const char* label, CNdSelCB& sel, CNode*& node);
    // The "Receiver" and "Transmitter" rows of the pair above.
    static void AddSelectorRows(CCtrlCat* cat, CTask* task, CTskPing& slot, CNdSelCB& rx, CNdSelCB& tx);
    // The switches of a volume view, each joining the task's screen controls: "Buffer Data" on mode,
    // "Sharpen", "Use Depths" (recomputes the palette), "Draw Points" (a control change) and "Show
    // Grid" on grid; w wide, each on a row of its own when rowEach, else one row of them.
    static void AddVolumeChecks(CCtrlCat* cat, CTask* task, int w, int32_t& mode, int32_t& grid, bool rowEach);
    // A volume view's "Depth" slider on Z1 (the bottom of the palette and 3D grid: the images are
    // redrawn and the remote group's "Z Scale" follows it) and "Angle" slider on TxCentre (the centre
    // of the transmit sweep), each on a row of its own and both among the task's screen controls; the
    // angle's value label is angleLabelW wide with angleDigits decimals.
    static void AddDepthAngleSliders(CCtrlCat* cat, CTask* task, CRcGrp* grp, int angleLabelW, int angleDigits);
    // The handlers of a volume view's file buttons.
    template <class T> struct VolumeFileFns {
        void (T::*clear)();
        void (T::*snapshot)();
        void (T::*save)();
        void (T::*load)();
        void (T::*prev)();
        void (T::*next)();
    };
    // A volume view's file buttons: "Clear Buffer", "Snapshot", "Save To File" and "Load From File",
    // w wide, one to a row, then "Prev" and "Next" side by side, stepW wide.
    template <class T>
    static void AddVolumeFileBtns(CCtrlCat* cat, T* task, int w, int stepW, const VolumeFileFns<T>& f)
    {
        void (T::*const rows[])() = {f.clear, f.snapshot, f.save, f.load};
        for (int k = 0; k < kVolumeRowBtns; ++k) {
            VolumeBtnTip(cat->InsBtn(w, VolumeBtnText(k), 0, task, rows[k]), k);
            cat->NewLn();
        }
        VolumeBtnTip(cat->InsBtn(stepW, VolumeBtnText(kVolumePrev), 0, task, f.prev), kVolumePrev);
        VolumeBtnTip(cat->InsBtn(stepW, VolumeBtnText(kVolumeNext), 0, task, f.next), kVolumeNext);
        cat->NewLn();
    }
    // The view switches of the bathymetric and profile screens, one above the other from the
    // insertion point at x: "Sharpen", "Filter Mode" on AccImg and "Display Mode" on AlphaType (which
    // recomputes the palette); none of them joins the task's screen-control list.
    static void AddViewModeCtrls(CCtrlCat* cat, CTask* task, int x);

private:
    // The volume file buttons by place: the rows, then Prev and Next.
    static constexpr int kVolumeRowBtns = 4, kVolumePrev = 4, kVolumeNext = 5;
    static CECtrl* Captioned(CECtrl* ctrl, CTask* task, const char* caption, void (CTask::*changed)());
    static CESlider* SliderRange(CECtrl* ctrl, CTask* task, double min, double max, void (CTask::*changed)());
    static const char* VolumeBtnText(int k);
    static void VolumeBtnTip(CEBtn* btn, int k);

public:
    // Texts of the transmit sweep modes and of the transmit correction modes, by mode number.
    static std::list<std::string> artxSweep;
    static std::list<std::string> artxCrtn;
};
