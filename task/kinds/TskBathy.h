// CTskBathy and its kin (CTskSingle, CTskArea, CTskCut, CTskDual) that turn images into seabed soundings and a per-beam depth-deviation profile, and CTskFT that passes images through.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gui/Dialogs.h"
#include "task/framework/Task.h"
#include "vehicle/NdSelCB.h"

class CTgt;

class CTskBathy : public CTask {
    ORU_DECLARE_DYNCREATE(CTskBathy)

public:
    // Beams the profile holds: targets of beams at and above it stay out of it.
    static constexpr int kProfileBeams = 256;
    // Images narrower than this are not digitised: the gate-line filter reflects 3 samples at each end.
    static constexpr uint32_t kMinBeams = 5;
    // Digitising methods (DigType).
    enum DigMethod : int32_t { DIG_OFF = 0, DIG_AUTO = 1, DIG_SPLIT = 2 };
    // m_state of the targets, by the rule that made them.
    enum TgtState : uint8_t {
        TGT_DROPPED = 0,
        TGT_OBLIQUE = 1,      // refined across beams; also the automatic method's strong peak
        TGT_PERP = 2,         // the split method's central band before refinement
        TGT_REFINED_PERP = 3, // refined along the beam
    };
    // Modes of the automatic method, stored in m_state.
    enum AutoMode : uint8_t { AUTO_PEAK = 1, AUTO_NEIGHBOURS = 2, AUTO_MAXIMUM = 3, AUTO_BETWEEN = 4 };

    CTskBathy();
    ~CTskBathy() override;

    // ---- window and task slots ----
    int OnCreate() override;
    void SetupCtrls() override;
    void Digitise(CTgtImg* img) override;
    void CalcTgts(CTgtRec* rec) override;
    void AddScrnCtrls(COruWnd* wnd, CRcGrp* grp, int x, int y, int flags) override;
    void Settings(CESetObj& obj) override;
    void DrawModel(CDsp& dsp) override;

    // ---- the profile buttons ----
    void ResetProfile();
    // Asks for a file through the save dialog and writes the profile as CSV; says so when there is no
    // profile or the file cannot be written.
    void ExportProfile();
    // How ExportProfile asks for the file; tests put a stand-in here. Returns the previous one.
    using SaveDialog = bool (*)(const std::string& title, std::string& path,
                                const std::vector<Gui::FileFilter>& filters, bool promptOverwrite, CWnd* parent);
    static SaveDialog SetSaveDialog(SaveDialog dlg);
    // The profile's lines as ExportProfile writes them (without line ends).
    std::vector<std::string> ProfileLines() const;

    // ---- steps of Digitise; every pixel is read in image lines and beams through Pixel ----
    void PlnrGates(CTgtImg* img, double unused);
    void AutoGates(CTgtImg* img);
    // The working arrays hold one entry per beam of the image.
    void GenTgts(CTgtImg* img, int* peakLine, int* peakVal, int* maxLine, int* maxVal);
    void DigAuto(CTgtImg* img, int* maxLine, int* maxVal, int* peakLine, int* peakVal);
    void DigSplit(CTgtImg* img, int* maxLine, int* maxVal);
    void PerpTgt(CTgtImg* img, CTgt* tgt);
    void ObliqueTgt(CTgtImg* img, CTgt* tgt, int width);
    // Least-squares parabola y = a + b x + c x^2 through n values at x = -k .. n - 1 - k, k = (n - 1) / 2;
    // the vertex, or 1.0 when the fit has no curvature.
    static double LSBrgABC(const double* values, int n, double& a, double& b, double& c);
    // The byte at image line and beam; 0 outside the image.
    static int Pixel(const CTgtImg& img, int line, int beam);

    CNdSelCB m_rxSel;
    CNdSelCB m_txSel;
    int32_t GateType = 0; // shown and stored only
    int32_t DigType = DIG_OFF;
    int32_t GateRange = 20;
    double ZPlane = 6.0; // shown and stored only
    int32_t XOver = 75;
    int32_t LClip = 20, RClip = 20;
    // Per beam: x soundings, y summed deviation with the unscaled bearing, z summed deviation as placed.
    CV3 m_profile[kProfileBeams];
    int32_t m_profilePings = 0;

private:
    // Places a new target of beam b at its range along the beam and appends it to the image.
    void PlaceTgt(CTgtImg* img, CTgt* tgt, int beam);

    static SaveDialog s_saveDialog;
};

class CTskSingle : public CTskBathy {
    ORU_DECLARE_DYNCREATE(CTskSingle)
};

class CTskArea : public CTskBathy {
    ORU_DECLARE_DYNCREATE(CTskArea)
};

class CTskCut : public CTskBathy {
    ORU_DECLARE_DYNCREATE(CTskCut)
};

// Two pings, with a second pair of selectors for slot 2.
class CTskDual : public CTskBathy {
    ORU_DECLARE_DYNCREATE(CTskDual)

public:
    CTskDual();
    ~CTskDual() override;
    int OnCreate() override;

    CNdSelCB m_rxSel2;
    CNdSelCB m_txSel2;
};

// Images pass through with the base behaviour alone.
class CTskFT : public CTask {
    ORU_DECLARE_DYNCREATE(CTskFT)

public:
    CTskFT();
    ~CTskFT() override;
    void Digitise(CTgtImg*) override {}
    void CalcTgts(CTgtRec*) override {}
};
