// ITaskEngine and ITaskPanels: what the sonar task asks of its detect-and-track engine and of that engine's
// panels, which both stand above it.
#pragma once

#include <string>

class COruWnd;
class CTgtImg;
class CTskLumaro;

// The engine is made by its run-time class from the task's option "MD" and owned by the task, which
// deletes it through this interface. The task never names the engine's classes: it reaches it only
// here, so the engine can change, or a test stand in for it, without the task's part knowing.
class ITaskEngine {
public:
    virtual ~ITaskEngine() = default;

    // Once, straight after it is made: the engine takes its defaults with the task, then joins the
    // poll and info lists.
    virtual void Attach(CTskLumaro* task) = 0;
    // The task's turbine layout and proximity-alarm option, taken again (after Attach, and at every later option
    // pass); the tracking mode's flags the engine reads in the task.
    virtual void TakeTaskFlags() = 0;
    // One placed image: tracked first in Detect + Track, then detected.
    virtual void TakeImage(CTgtImg* img) = 0;
    // A line of the engine's event log, written as it is: the text is never a format. Any thread.
    virtual void EventLogLine(const std::string& text) = 0;
    // True while the engine sees a replay.
    virtual bool Replaying() const = 0;
    // A detection or impact alarm that a COM port stored in the task: the engine relates it to its targets.
    virtual void TakeComDetection() = 0;
    // The task's tidal flow changed: the engine's flow-dependent zones follow.
    virtual void OnTidalFlowChange() = 0;
};

// The engine's panels are an object of their own, made beside the engine by the run-time class named after it
// with "Panels" appended ("LumMD": CLumMDPanels), owned by the task and deleted before the engine. An engine
// without such a class runs without panels.
class ITaskPanels {
public:
    virtual ~ITaskPanels() = default;

    // Once, straight after the engine is attached: the panels bind to it; false refuses an engine of
    // another class, and the task goes without panels.
    virtual bool Attach(ITaskEngine& engine) = 0;
    // The engine's rows in the task's standard and advanced panels, and its pipe-tracking panel in a window.
    virtual void AddStdCtrls(COruWnd* wnd) = 0;
    virtual void AddAdvCtrls(COruWnd* wnd) = 0;
    virtual void AddPipeCtrls(COruWnd* wnd, const std::string& topic) = 0;
    // The tracked position changed: its value labels repaint.
    virtual void UpdatePipeCounters() = 0;
};
