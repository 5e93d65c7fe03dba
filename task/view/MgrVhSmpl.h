// CMgrVhSmpl: the "Vehicle" page that sets up one sonar on a vehicle without the node tree: its id, mount
// offsets, heading and pitch, connector orientation, motion sensor and the two 3D models.
#pragma once

#include <string>
#include <vector>

#include "core/controls/OruWnd.h"
#include "platform/gui/Dialogs.h"
#include "vehicle/NdSelCB.h"

class CNdXd;
class CNode;
class CVehicle;
class CEText;

class CMgrVhSmpl : public COruWnd {
    ORU_DECLARE_DYNCREATE(CMgrVhSmpl)

public:
    // The connector bitmaps, up, left, down and right.
    static constexpr int kXdBitmap[4] = {22001, 22002, 22003, 22004};
    // The roll of each connector choice, degrees.
    static constexpr double kXdRoll[4] = {0.0, 90.0, 180.0, -90.0};

    CMgrVhSmpl();
    ~CMgrVhSmpl() override;

    // "Vehicle": the page sets up the named vehicle; other keys are ignored.
    void SetOption(const std::string& key, const std::string& value) override;
    void SetupCtrls() override;
    void OnPoll(double t) override;
    void OnInfoMsg(int id, void* payload) override;
    // From the vehicle: a mount or head about to be removed is let go, and the form loses its rows.
    void OnNfyWnd(COruWnd* sender, int id, void* payload) override;
    void Settings(CESetObj& obj) override;

    void InitVh(CVehicle* vehicle);
    void AutoXd();
    void UpdateId();
    // Binds each task's first slot to the transducer's receiver/transmitter pair that faces the way
    // the connectors point; swap 1 for connectors left or right.
    void SetupXd(int swap);
    void Xd1() { ChooseXd(0); }
    void Xd2() { ChooseXd(1); }
    void Xd3() { ChooseXd(2); }
    void Xd4() { ChooseXd(3); }
    void BrowseCrp();
    void BrowseXd();

    // How the browse buttons ask for a file; tests put a stand-in here. Returns the previous one.
    using OpenDialog = bool (*)(const std::string& title, std::string& path,
                                const std::vector<Gui::FileFilter>& filters, CWnd* parent);
    static OpenDialog SetOpenDialog(OpenDialog dlg);

    CVehicle* m_vehicle = nullptr;
    CNode* m_mount = nullptr;
    CNdXd* m_xd = nullptr;
    CNdSelCB m_mruSel;
    int m_sonarId = 0;
    int32_t XD1 = 0, XD2 = 0, XD3 = 0, XD4 = 0;
    std::string m_unitText;

protected:
    int OnCreate() override;

private:
    void ChooseXd(int index);
    // Asks for a 3DS file starting beside node's model; on OK stores it as the node's model.
    void BrowseModel(CNode& node);
    // The id steps shared by UpdateId and AutoXd.
    void ApplyId();
    // Builds the form again for the nodes now known, in the window when it exists.
    void Rebuild();
    std::vector<CEText*> m_unitLabels;
    static OpenDialog s_openDialog;
};
