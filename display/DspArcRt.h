// CDspArc and CDspRt: two displays that add nothing to the display base but the empty view a creatable display needs, which they share from CDspBlank.
#pragma once

#include "core/display/Dsp.h"

// The base leaves the view to its derived displays; a blank one has none of its own, so it draws
// nothing and maps no mouse point.
class CDspBlank : public CDsp {
public:
    void AddPropCtrls(CCtrlCat*) override {}
    void SetViewingVolume() override {}
    void SetEye() override {}
    void RenderScene() override {}
    void GetMouseValues(CPoint, CV3& implicit, CV3& other) override;
};

class CDspArc : public CDspBlank {
    ORU_DECLARE_DYNCREATE(CDspArc)

public:
    CDspArc() = default;
    ~CDspArc() override = default;
    CDspArc& operator=(const CDspArc& o);
};

class CDspRt : public CDspBlank {
    ORU_DECLARE_DYNCREATE(CDspRt)

public:
    CDspRt() = default;
    ~CDspRt() override = default;
    CDspRt& operator=(const CDspRt& o);
};
