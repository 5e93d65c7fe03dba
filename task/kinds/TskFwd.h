// CTskFwd: the forward-looking task (transmit mode, post-processing panel, two range markers) and its image correlation against a held reference image.
#pragma once

#include <cstdint>

#include "data/DataImg.h"
#include "data/TgtImg.h"
#include "task/framework/Task.h"
#include "vehicle/NdSelCB.h"

class CTskFwd : public CTask {
    ORU_DECLARE_DYNCREATE(CTskFwd)

public:
    static constexpr int kDefaultWindow = 11;
    // Transmit radius of the wide beam ("Forward Looking").
    static constexpr float kWideRadius = 100.0f;

    CTskFwd();
    ~CTskFwd() override;

    void SetupCtrls() override;
    void Digitise(CTgtImg* img) override;
    void CalcTgts(CTgtRec*) override {}
    void AddScrnCtrls(COruWnd* wnd, CRcGrp* grp, int x, int y, int flags) override;
    void Settings(CESetObj& obj) override;
    void DrawModel(CDsp& dsp) override;

    void SetWide();
    // The next correlated image becomes the reference.
    void ResetTrack();
    void Hold(CTgtImg& img);
    // Sum-of-absolute-differences search of image against reference over offsets of up to half the
    // window (nx beams by ny rows) either way; publishes the surface as ORUMSG_CORR_IMAGE. 1 when a
    // surface was published; 0 for images of different sizes or a window not smaller than the image.
    int CorrlImg(CTgtImg& reference, CTgtImg& image, int nx, int ny, double& offsetX, double& offsetY);

    CNdSelCB m_rxCombo, m_txCombo;
    int32_t WideBeam = 0;
    CMutex m_corrLock;     // guards the reference image and the correlation image
    int32_t Correlate = 0; // settings key "Correlate": Digitise correlates when non-zero
    int32_t m_refHeld = 0;
    CTgtImg m_refImg;
    double m_offsetX = 0.0, m_offsetY = 0.0;
    int32_t m_winW = kDefaultWindow, m_winH = kDefaultWindow;
    CDataImg m_corrImg;
    double Radius1 = 0.0, Radius2 = 0.0;

protected:
    int OnCreate() override;
};
