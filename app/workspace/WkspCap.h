// CWkspCap: pictures of the display area or the whole application, on demand, on every trigger or on
// every replayed frame, and sizing of the display area to a video resolution.
#pragma once

#include "core/controls/OruWnd.h"

#include <cstdint>
#include <functional>
#include <string>

class CWksp;

class CWkspCap : public COruWnd {
    ORU_DECLARE_DYNCREATE(CWkspCap)

public:
    // Auto capture stops below this much free space on the image disk: the logger needs the rest.
    static constexpr int64_t kMinFree = 1073741824;
    // How often auto capture looks at the image disk, in trigger seconds.
    static constexpr double kFreeCheckEvery = 1.0;
    enum { RES_720x576 = 0, RES_1280x720 = 1, RES_1920x1080 = 2 };

    using DsrFn = std::function<int64_t(const std::string& folder, double& percent)>;

    CWkspCap();
    ~CWkspCap() override;

    void SetupCtrls() override;
    void OnTrigger(double t, double dt) override;
    void OnDataMsg(int id, void* p) override;

    // Saves the next picture; 1 when written.
    int PrntDsp();
    // The "Capture" button.
    void Capture() { PrntDsp(); }
    void SetupDsp();
    void ResetInd();
    // The file the next picture goes to.
    std::string NextFile() const;
    // Size of a resolution choice; false for a value that names none.
    static bool ResolutionSize(int res, int& w, int& h);

    // The frame whose display area is captured. The builder makes this window before the frame has a
    // window of its own and becomes the main window, so an empty one is looked up again when needed.
    CWksp* Main();

    CWksp* m_main = nullptr;
    int m_res = RES_720x576;
    int m_index = 1;
    std::string m_picName = "DspArea";
    int m_whole = 1;
    int m_auto = 0;
    int m_data = 0;
    // Where the image disk's free space comes from; tests put their own in.
    DsrFn m_dsr;
    double m_lastFreeCheck = -1.0;
};
