// CTskVol: the volume task: images of a sweeping transmitter filed by transmit angle into two alternating volume buffers, peak targets, grids, range markers and volume files.
#pragma once

#include <cstdint>
#include <string>

#include "task/framework/Task.h"
#include "task/kinds/TskVolBuf.h"
#include "task/kinds/TskWF.h"
#include "vehicle/NdSelCB.h"

class CTskVol : public CTask {
    ORU_DECLARE_DYNCREATE(CTskVol)

public:
    static double s_step[5];   // degrees per slot, chosen by GrdStep (the area grid labels with it)
    static double s_extent[5]; // half sweep, degrees, chosen by GrdExtent
    // Grids step at least this far whatever the range, metres.
    static constexpr double kMinGridStep = 0.5;
    static constexpr int kTargetCountValue = 6;

    CTskVol();
    ~CTskVol() override;

    int OnCreate() override;
    void SetupCtrls() override;
    void OnInfoMsg(int id, void* payload) override;
    void OnNfyWnd(COruWnd* wnd, int id, void* payload) override;
    void Digitise(CTgtImg* img) override;
    void CalcTgts(CTgtRec*) override {}
    void AddScrnCtrls(COruWnd* wnd, CRcGrp* grp, int x, int y, int flags) override;
    void UpdateImgs() override;
    void Settings(CESetObj& obj) override;
    void DrawModel(CDsp& dsp) override;

    // Drawing (TskVolDraw.cpp).
    void DrawBounds(CDsp& dsp);
    static void DrawFan(double r0, double r1, double half, double depth);
    // Moves the current matrix into rx's frame now: its position less the display origin, turned to
    // its heading (the display origin alone without a pose). depth: the receiver's depth, or 0.
    static void ReceiverFrame(CDsp& dsp, CNode* rx, double& depth);
    void DrawGrid(CDsp& dsp);
    void DrawGrid2(CDsp& dsp);
    void DrawGrid3(CDsp& dsp);
    // The grids' look, which the pan-and-tilt head's volume shares: unblended, untextured lines with
    // back faces culled, drawn in the line colour and labelled in the label colour.
    static void GridGlState();
    static void GridLineColour();
    static void GridLabelColour();
    // The grids' step and outer radius for the ping's range: floor(R / 5) x 0.5 m, at least
    // kMinGridStep, and R rounded up to it.
    void GridStep(double& step, double& outer) const;

    // Volume files and the buffers.
    void AutoExportBuf();
    void ExportBuf();
    void ImportBuf();
    void ExportXYZ();
    void Next();
    void Prev();
    void ClearBuf();
    void SetupExtents();
    // The snapshot's full name for the current VolDir and Index.
    std::string SnapshotPath() const;
    // The neighbour of name by its trailing number: step +1 or -1. Empty when the name has no
    // digits right before its last four characters, or when stepping would go below zero.
    static std::string StepName(const std::string& name, int step);

    // Dialogs, replaceable by tests.
    using OpenDlg = CTskWF::OpenDlg;
    using SaveDlg = CTskWF::SaveDlg;
    static OpenDlg s_openDlg;
    static SaveDlg s_saveDlg;

    CNdSelCB m_rxSel;
    CNdSelCB m_txSel;
    CTskVolBuf* m_front = nullptr;
    CTskVolBuf* m_back = nullptr;
    CTskVolBuf m_bufA;
    CTskVolBuf m_bufB;
    std::string LastBuf;
    std::string VolDir = "c:\\volumes\\";
    int32_t Index = 1;
    int32_t Ouline = 0;
    int32_t Grid = 0;
    int32_t m_slices = 0; // slice switch of the buffers' Normalise; never set here
    int32_t Mode = 0;
    std::string LastXYZ;
    int32_t GrdStep = 2;
    int32_t GrdExtent = 2;
    double Radius1 = 0.0, Radius2 = 0.0;
    double m_prevAngle = 0.0, m_angleBefore = 0.0;
    int32_t m_justSwapped = 0;
    int32_t m_anglesSeen = 0; // angles of the sweep so far, up to 2: a turning point needs two before it

private:
    void StepTo(int step);
    void SizeBuffer(CTskVolBuf& buf);
    void LoadFront(const std::string& path);
};
