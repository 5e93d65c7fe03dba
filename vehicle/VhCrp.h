// CVhCrp: the page that chooses which nodes and tide table a vehicle's reference point fuses, its depth correction, squat and periods.
#pragma once

#include <string>

#include "core/controls/OruWnd.h"
#include "data/TideObj.h"
#include "vehicle/NdSelCB.h"

class CVehicle;

class CVhCrp : public COruWnd {
    ORU_DECLARE_DYNCREATE(CVhCrp)
public:
    CVhCrp();
    ~CVhCrp() override;
    CVhCrp(const CVhCrp&) = delete;
    CVhCrp& operator=(const CVhCrp&) = delete;

    // "Vehicle" names the vehicle edited here; the page attaches itself to it.
    void SetOption(const std::string& key, const std::string& value) override;
    // The form bound to the vehicle's root; nothing without a vehicle.
    void SetupCtrls() override;
    // Inserted and renamed nodes show in the selectors at once.
    void OnNfyWnd(COruWnd* sender, int id, void* payload) override;

    // The correction modes offered, by mode index.
    static const char* const s_zTypes[6];

    CVehicle* vehicle = nullptr;
    CNdSelCB posSel;
    CNdSelCB gyroSel;
    CNdSelCB mruSel;
    CNdSelCB zSel;
    CTideCb tideSel;

protected:
    // The selectors fill from the tree only once they have windows, so they are bound here.
    int OnCreate() override;
};
