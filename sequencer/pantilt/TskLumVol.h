// CTskLumVol: the sonar task of the pan-and-tilt head: every image becomes the slice of a 360-degree
// volume by its heading, drawn with range rings and a sector grid, saved as numbered snapshots, ".buf"
// files and XYZI text.
#pragma once

#include <cstdint>
#include <string>

#include "sequencer/pantilt/TgtImgBuf.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "task/kinds/TskWF.h"

class CDsp;

class CTskLumVol : public CTskLumaro {
    ORU_DECLARE_DYNCREATE(CTskLumVol)

public:
    // Screen-control sets that get the depth sliders and the volume panel.
    static constexpr int kDepthSet = 0x1104;
    static constexpr int kVolumeSet = 0x1404;
    // A full turn of the head in five-degree steps, where every load and clear starts.
    static constexpr double kTurnStep = 5.0;
    // The largest export threshold, percent: the XYZI export keeps everything above it.
    static constexpr double kMaxXyzThreshold = 5.0;

    CTskLumVol();
    ~CTskLumVol() override;

    void SetupCtrls() override;
    void Digitise(CTgtImg* img) override;
    void AddScrnCtrls(COruWnd* wnd, CRcGrp* grp, int x, int y, int flags) override;
    void UpdateImgs() override;
    void Settings(CESetObj& obj) override;
    void DrawModel(CDsp& dsp) override;

    // The sweep and the volume.
    void SetupExt();
    void UpdateExt();
    void ClrBuf();

    // Files.
    void AutoExpBuf();
    void ExpBuf();
    void ImpBuf();
    void ExpXyz();
    void Next();
    void Prev();
    // The next snapshot's full name for VolDir and Index, under the data folder.
    std::string SnapshotPath() const;

    // Drawing (TskLumVolDraw.cpp).
    void DwBnds(CDsp& dsp);
    static void DwFan(double r1, double r2, double halfAperture, double z);
    void DwGrid(CDsp& dsp);
    // The grid's step for an end range: a tenth of it in half metres, at least kMinGridStep.
    static double GridStep(double endRange);
    static constexpr double kMinGridStep = 0.1;

    // Dialogs, replaceable by tests.
    static CTskWF::OpenDlg s_openDlg;
    static CTskWF::SaveDlg s_saveDlg;

    CTgtImgBuf m_buf;
    std::string LastBuf;
    std::string VolDir = "c:\\volumes\\";
    int32_t Index = 1;
    int32_t Outline = 0;
    int32_t Grid = 0;
    int32_t Mode = 0; // "Buffer Data": kept with the settings
    std::string LastXYZ;
    double Radius1 = 0.0, Radius2 = 0.0; // range rings, metres; 0: none

private:
    void StepTo(int step);
};
