// The running program's event queue, read on the monotonic clock instead of the system time base
// (which needs its synchronisation thread); shared by the main loop's GUI test and its benchmark.
#pragma once

#include "app/AppLoop.h"
#include "platform/sys/Clock.h"

#include <functional>
#include <memory>
#include <string>

struct RealQueue : CLoopIo {
    std::unique_ptr<CLoopIo> real = CLoopIo::Real();
    double Now() override { return Sys::MonotonicSeconds(); }
    int LeftButton() override { return real->LeftButton(); }
    CECtrl* TipAt(std::string& tip) override { return real->TipAt(tip); }
    bool Pump(int maxMs, const std::function<void()>& onMouse, int& code) override
    {
        return real->Pump(maxMs, onMouse, code);
    }
    bool Waiting() override { return real->Waiting(); }
    void Wait(int ms) override { real->Wait(ms); }
};
