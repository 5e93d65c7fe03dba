// CToSet: turns the controls the operator changes while recording into settings records of the log.
#pragma once

#include "core/controls/OruWnd.h"

#include <string>

class CECtrl;

class CToSet : public COruWnd {
    ORU_DECLARE_DYNCREATE(CToSet)

public:
    CToSet();
    ~CToSet() override;

    void OnTrigger(double t, double dt) override;
    void OnInfoMsg(int id, void* p) override;

    // The text a changed control leaves in the log ("Gain: 50"); empty when it leaves nothing.
    static std::string RecordText(CECtrl& ctrl);
};
