// CDspArc and CDspRt: two displays that add nothing to the display base but the empty view a creatable display needs.
#pragma once

#include "core/display/Dsp.h"

// The base leaves the view to its derived displays; these two have none of their own, so they draw
// nothing and map no mouse point.
class CDspArc : public CDsp {
    ORU_DECLARE_DYNCREATE(CDspArc)

public:
    CDspArc() = default;
    ~CDspArc() override = default;
    CDspArc& operator=(const CDspArc& o);

    void AddPropCtrls(CCtrlCat*) override {}
    void SetViewingVolume() override {}
    void SetEye() override {}
    void RenderScene() override {}
    void GetMouseValues(CPoint, CV3& implicit, CV3& other) override;
};

class CDspRt : public CDsp {
    ORU_DECLARE_DYNCREATE(CDspRt)

public:
    CDspRt() = default;
    ~CDspRt() override = default;
    CDspRt& operator=(const CDspRt& o);

    void AddPropCtrls(CCtrlCat*) override {}
    void SetViewingVolume() override {}
    void SetEye() override {}
    void RenderScene() override {}
    void GetMouseValues(CPoint, CV3& implicit, CV3& other) override;
};
