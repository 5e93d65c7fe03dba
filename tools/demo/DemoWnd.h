// CDemoWnd: a window holding one of every control kind, bound to live variables that a trigger and poll loop and a worker thread drive.
#pragma once

#include <atomic>
#include <string>
#include <thread>

#include "core/base/NoData.h"
#include "core/base/SafeVal.h"
#include "core/controls/OruWnd.h"

class CEBtn;
class CEProcess;
class CEWnd;

class CDemoWnd : public COruWnd {
    ORU_DECLARE_DYNCREATE(CDemoWnd)

public:
    CDemoWnd();
    ~CDemoWnd() override;

    void SetupCtrls() override;
    void OnTrigger(double t, double dt) override;
    void OnPoll(double t) override;
    void OnInfoMsg(int id, void* p) override;

    // Starts and stops the worker that writes the guarded depth.
    void StartWorker();
    void StopWorker();

    // Callbacks of the controls.
    void OnPing();
    void OnReset();
    void OnRange(double v);
    void OnMode(int v);
    void OnMenu();
    void OnMessage();
    void OnAlarm();
    void OnClearAlarms();
    void OnPalette(int v);
    void DrawEWnd(CEWnd* e, CDC* dc, CRect& r) override;

    // The live variables.
    double range = 30.0;
    int gain = 50;
    double speed = 1.5;
    std::string vessel = "Survey One";
    unsigned short channel = 3;
    int lamp = 0;
    int alarmLamp = 3;
    int bits = 5;
    int toggleOn = 1;
    int threeState = 1;
    int mode = 1;
    double activity = 0.0;
    double progress = 0.0;
    double noData = ORU_NO_DATA;
    int pings = 0;
    int frozen = 0;
    double elapsed = 0.0;
    CSafeDbl depth;
    std::string status = "Ready";
    int palette = 1;
    double threshold = 10.0;
    int cellI = 1, cellJ = 1;
    uint32_t address = 192u | 168u << 8 | 2u << 16 | 1u << 24;
    uint32_t peer = 10u | 0u << 8 | 0u << 16 | 7u << 24;
    int menuFlags = 1;
    int menuMode = 0;
    int alarms = 0;

    bool closed = false;

protected:
    void OnDestroy() override;

private:
    std::atomic<bool> stop{false};
    std::thread worker;
};
