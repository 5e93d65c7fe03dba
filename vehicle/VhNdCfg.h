// CVhNdCfg: the "Node Configuration" page: a vehicle's node tree over a form of the shown node's offsets and 3D model.
#pragma once

#include <string>
#include <vector>

#include "core/controls/OruWnd.h"
#include "platform/gui/Dialogs.h"
#include "vehicle/NdTreeCtrl.h"

class CECtrl;
class CImageList;
class CNode;
class CVehicle;

class CVhNdCfg : public COruWnd {
    ORU_DECLARE_DYNCREATE(CVhNdCfg)

public:
    // The tree's child id and place in the window.
    static constexpr uint32_t kTreeId = 31000;
    static constexpr CRect kTreeRect{5, 5, 221, 245};
    // The bitmap strip of the node-type icons, one per type in type order, and its mask colour.
    static constexpr uint32_t kIconBitmap = 7012;
    static constexpr COLORREF kIconMask = RGB(255, 0, 255);
    // Positions in ctrls.
    enum Field { F_FWD, F_STBD, F_Z, F_HEAD, F_PITCH, F_ROLL, F_MODEL, F_SHOW, F_COUNT };

    CVhNdCfg();
    ~CVhNdCfg() override;

    void SetupCtrls() override;
    // The window's options, then "Vehicle": the named vehicle is shown and this window attached to it.
    void SetOption(const std::string& key, const std::string& value) override;
    // From the vehicle: shows its selected node; on a removal, first lets go of the doomed subtree.
    void OnNfyWnd(COruWnd* sender, int id, void* payload) override;

    // Binds the form to node (null: to nothing); nothing happens before the window exists.
    void SetNode(CNode* n, int redraw);
    // "...": chooses the shown node's model file.
    void Browse();

    // How Browse asks for the file; tests put a stand-in here. Returns the previous one.
    using OpenDialog = bool (*)(const std::string& title, std::string& path,
                                const std::vector<Gui::FileFilter>& filters, CWnd* parent);
    static OpenDialog SetOpenDialog(OpenDialog dlg);

    CNdTreeCtrl tree;
    CImageList* imageList = nullptr;
    CVehicle* vehicle = nullptr;
    CNode* node = nullptr;
    double zero = 0.0;
    std::string modelText;
    int modelFlag = 0;
    CECtrl* ctrls[F_COUNT] = {};

protected:
    int OnCreate() override;

private:
    // The six offsets are editable only for a mounted node of an unlocked vehicle.
    void UpdateEnables();
    bool m_formBuilt = false;
    static OpenDialog s_openDialog;
};
