// CLumaroFirmwareLoader: the "Updating Firmware..." popup that asks, programs the planned sonar heads one after the other through the network library, and shows the library's progress.
#pragma once

#include "core/controls/OruWnd.h"
#include "platform/sys/Sync.h"
#include "platform/sys/Thread.h"
#include "program/firmware/FirmwareFiles.h"
#include "sequencer/rx/LockedValue.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CEBtn;
class CLumStatus;

// One head to update and the files it gets; an empty path is a kind it does not get.
struct FirmwarePlanEntry {
    int sonarId = 0;
    std::string from;
    std::string to;
    std::string path1; // kind 2
    std::string path2; // kind 4
    int kind1 = 0;
    int kind2 = 0;
};

// A progress report of the library as its callback received it. The job that carries it to the main
// thread owns it.
struct FirmwareProgress {
    int code = -1;
    int retry = 0;
    int packet = 0;
    int block = 0;
    int blockCount = 0; // the total packet count for code 32
    int extra = 0;      // an address or a count of differences
};

// Made hidden by the sonar status window, shown by its own update. Every window call (show, centre,
// hide, buttons, repaint) happens on the main thread: the worker and the library's thread post them.
class CLumaroFirmwareLoader : public COruWnd {
public:
    // How long the worker sleeps and waits. Tests shorten them.
    struct Timing {
        uint32_t beforeRebootMs = 5000;   // for the success line to be read
        uint32_t afterRebootMs = 15000;   // for the head to restart and announce itself
        uint32_t programLimitMs = 300000; // silence of the library that fails a file
        uint32_t abortWaitMs = 30000;     // for the library's "aborted" after a time-out
        uint32_t settleMs = 500;          // for answers sent before the head heard its reboot to land
    };
    static Timing s_timing;

    CLumaroFirmwareLoader();
    ~CLumaroFirmwareLoader() override;

    // The table of image files every popup shares; rebuilt when a popup is made.
    static FirmwareTable& Files();

    // True while this popup's update runs or any other does.
    bool IsBusy() const;
    // Empties the plan, the flags, the progress and the text lines; both buttons off. Nothing while
    // this popup's update runs.
    void Reset();
    // Adds the head to the plan when it needs an update; nothing while an update runs.
    void PlanSonar(const CLumStatus& st);
    // Starts the update of the plan; false while an update runs or with an empty plan.
    bool Start();

    void OnOk();
    void OnCancel();
    void Draw(CDC* dc) override;

    // The library's progress callback, on the library's thread: it touches no window.
    static void ProgressCallback(int code, int retry, int packet, int block, int blockCount, int extra);
    // On the main thread: the report of the running update.
    void OnProgress(const FirmwareProgress& p);

    // What the popup shows, copied under its lock.
    std::string Line1() const;
    std::string Line2() const;
    double Progress() const;
    size_t PlanSize() const { return m_plan.size(); }
    const std::vector<FirmwarePlanEntry>& Plan() const { return m_plan; }
    // The reports given to a popup since the program started (tests watch dropped ones).
    static int HandledReports();

    CEBtn* m_okBtn = nullptr;
    CEBtn* m_cancelBtn = nullptr;

private:
    enum ButtonState { kOff = 0, kOkOn = 1, kCancelOn = 2 };

    void WorkerThread();
    void RunUpdate();
    // One entry: false when it ended without asking for the acknowledgement.
    bool UpdateSonar(const FirmwarePlanEntry& e);
    // One file: true when the library reported "Programming Complete" for it.
    bool ProgramFile(int id, const std::string& path, int kind);
    // The head was given the out-of-water override for programming and is not rebooted: off again.
    static void RestoreHead(int id);
    // Stops the library's job on the head and waits a while for it to end.
    void WaitForAbort(int id);
    // The file's job is over for the worker: no report of it wakes the worker any more.
    void EndProgramming();
    void RebootSonar(int id);
    // Waits for the event; false when the popup is being closed or the wait timed out.
    bool WaitEvent(uint32_t ms);
    // Sleeps ms unless the popup is being closed.
    void Nap(uint32_t ms);
    void SetLines(const std::string& line1, const std::string& line2);
    void SetLine1(const std::string& line1);
    void SetLine2(const std::string& line2);
    // Sets the buttons and repaints, on the main thread.
    void Publish(int buttons);
    void ApplyButtons(int buttons);
    void ShowCentred();
    // On the main thread once the worker is done: popup hidden, plan reset, library back to normal.
    void Finish();
    // A report code's line: the block detail first or not, the text (a printf format where it shows
    // the extra value), and whether the report ends the library's job.
    struct CodeText {
        int code;
        bool detail;
        const char* text;
        bool endsJob;
    };
    static const CodeText* FindCode(int code);
    static std::string ProgressText(const FirmwareProgress& p, const CodeText& c);

    CLockedValue<int> m_busy;
    CLockedValue<int> m_success;
    CLockedValue<int> m_answer;
    CLockedValue<int> m_programming;
    CLockedValue<int> m_sonarId;
    CLockedValue<int> m_closing;
    CLockedValue<int> m_aborted; // code 27 seen for the file being programmed

    // Guards the text lines, the progress and the packet total, and joins the end of a job to its signal.
    mutable CMutex m_lock;
    double m_progress = 0;
    int m_packetTotal = 0;
    std::string m_line1, m_line2;

    std::vector<FirmwarePlanEntry> m_plan;
    CEvent m_event{false, false};
    CEvent m_stop{true, false};
    CThread m_worker;
    // Posted jobs hold a weak copy: a popup destroyed before its job runs is skipped.
    std::shared_ptr<CLumaroFirmwareLoader*> m_self;
};
