// FanDemo: the sequencer, the sonar task "Lumaro" on a vehicle with one head per slot, and one sonar view of it, driven by a small main loop (trigger, poll, pump); the live fan demo and its test share it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tools/demo/DemoArgs.h"

class CImage;
class CKel4Seq;
class CTskLumaro;
class CTskWnd;
class CVehicle;

class FanDemo {
public:
    using Head = DemoArgs::Head;
    // Seconds of a steady clock.
    static double Now();

    // Sets the heads' addresses in the sonar network library and builds the task and its view (not
    // yet a window).
    explicit FanDemo(const std::vector<Head>& heads);
    ~FanDemo();
    FanDemo(const FanDemo&) = delete;
    FanDemo& operator=(const FanDemo&) = delete;

    void Open(bool show, int w, int h);
    // Every head has answered with its status.
    bool Identified() const;
    // Runs the loop until every head has answered (at most seconds), then broadcasts going online.
    bool GoOnline(int seconds);
    // One pass of the main loop: events, the trigger every 50 ms, the poll every second.
    void Step();
    // Offline and the acquisition stopped; the images still waiting are returned to the pool.
    void Stop();
    // The view rendered off-screen at w x h.
    bool Capture(CImage& img, int w, int h);

    CTskWnd& View();
    // Frames the view has drawn so far (on screen or off).
    int Frames() const;
    CTskLumaro& Task() { return *m_task; }

private:
    std::vector<Head> m_heads;
    std::unique_ptr<CVehicle> m_vehicle;
    std::unique_ptr<CKel4Seq> m_seq;
    std::unique_ptr<CTskLumaro> m_task;
    class CountingView;
    std::unique_ptr<CountingView> m_view;
    bool m_online = false;
    double m_lastTrigger = 0.0, m_lastPoll = 0.0;
};
