// The node configuration page: the node tree control over the offset and model form of the node it shows.
#include "vehicle/VhNdCfg.h"

#include "core/base/OruMsg.h"
#include "core/controls/ECtrl.h"
#include "core/controls/OruGfx.h"
#include "platform/gui/GdiObject.h"
#include "platform/gui/ImageList.h"
#include "vehicle/Node.h"
#include "vehicle/Vehicle.h"

ORU_IMPLEMENT_DYNCREATE(CVhNdCfg, COruWnd)

CVhNdCfg::OpenDialog CVhNdCfg::s_openDialog = &Gui::OpenFileDialog;

namespace {

constexpr int kLabelW = 50;
constexpr int kFieldW = 50;
constexpr int kColumnGap = 10;
constexpr int kCheckW = 14;
constexpr int kModelW = 132;
constexpr int kBrowseW = 14;
// The form starts below the tree.
constexpr int kFormTop = 5 + 250;

bool InSubtree(const CNode* root, const CNode* n)
{
    for (const CNode* p = n; p; p = p->parent)
        if (p == root)
            return true;
    return false;
}

} // namespace

CVhNdCfg::OpenDialog CVhNdCfg::SetOpenDialog(OpenDialog dlg)
{
    OpenDialog old = s_openDialog;
    s_openDialog = dlg ? dlg : &Gui::OpenFileDialog;
    return old;
}

CVhNdCfg::CVhNdCfg()
{
    m_name = "Node Configuration";
    m_topic = "Node Configuration";
    // The form edits the node the operator clicked, never the one shown before it.
    tree.onSelect = [this](CNode* n) {
        if (n != node)
            SetNode(n, 1);
    };
}

CVhNdCfg::~CVhNdCfg()
{
    tree.onSelect = nullptr;
    Unlink();
    // The vehicle may have gone first (the application frees its vehicles at exit).
    if (vehicle && CVehicle::s_vehicles.Find(vehicle))
        vehicle->DetachWnd(this);
    if (tree.GetSafeHwnd())
        tree.DestroyWindow();
    tree.SetImageList(nullptr, TVSIL_NORMAL);
    delete imageList;
}

void CVhNdCfg::SetupCtrls()
{
    if (m_formBuilt)
        return;
    m_formBuilt = true;
    SetPos(5, kFormTop);
    struct Row {
        const char* left;
        Field leftField;
        const char* right;
        Field rightField;
    };
    static const Row rows[] = {
        {"dFwd", F_FWD, "dHead", F_HEAD},
        {"dStbd", F_STBD, "dPitch", F_PITCH},
        {"dZ", F_Z, "dRoll", F_ROLL},
    };
    for (const Row& r : rows) {
        InsText(kLabelW, r.left);
        ctrls[r.leftField] = InsCtrl(kFieldW, ECT_EDIT, zero);
        ShiftX(kColumnGap);
        InsText(kLabelW, r.right);
        ctrls[r.rightField] = InsCtrl(kFieldW, ECT_EDIT, zero);
        ctrls[r.rightField]->SetRange(-180.0, 180.0);
        NewLn();
    }
    InsText(kLabelW, "Model");
    ctrls[F_SHOW] = InsCtrl(kCheckW, ECT_CHECK, modelFlag);
    ctrls[F_MODEL] = InsCtrl(kModelW, ECT_EDIT, modelText);
    InsBtn(kBrowseW, "...", 0, this, &CVhNdCfg::Browse);
    NewLn();
}

void CVhNdCfg::SetOption(const std::string& key, const std::string& value)
{
    COruWnd::SetOption(key, value);
    if (key != "Vehicle")
        return;
    CVehicle* v = CVehicle::GetVehicle(value);
    if (!v)
        return;
    if (vehicle && vehicle != v)
        vehicle->DetachWnd(this);
    const bool changed = vehicle != v;
    vehicle = v;
    vehicle->AttachWnd(this);
    tree.vehicle = v;
    // Given after creation: the page shows the new vehicle's tree, and no node of the old one.
    if (changed && tree.GetSafeHwnd()) {
        SetNode(nullptr, 1);
        tree.DeleteAllItems();
        tree.InsertIntoTree(nullptr, &vehicle->crp);
    }
}

int CVhNdCfg::OnCreate()
{
    SetupCtrls();
    if (COruWnd::OnCreate() == -1)
        return -1;
    if (!tree.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | TVS_HASLINES | TVS_EDITLABELS | TVS_SHOWSELALWAYS, kTreeRect,
                     this, kTreeId))
        return -1;
    tree.SetBkColor(RGB(0, 0, 0));
    tree.SetTextColor(RGB(255, 255, 255));
    tree.SetFont(&Oru::normalF);
    tree.vehicle = vehicle;
    if (!imageList) {
        imageList = new CImageList;
        imageList->Create(16, 16, ILC_MASK | ILC_COLOR32, 9, 2);
        CBitmap strip;
        if (strip.LoadBitmap(kIconBitmap))
            imageList->Add(&strip, kIconMask);
    }
    tree.SetImageList(imageList, TVSIL_NORMAL);
    if (vehicle)
        tree.InsertIntoTree(nullptr, &vehicle->crp);
    SetupFlex(&tree, CEFlex::s_er);
    UpdateEnables();
    return 0;
}

void CVhNdCfg::OnNfyWnd(COruWnd* sender, int id, void* payload)
{
    if (!vehicle || sender != vehicle)
        return;
    if (id == ORUNFY_NODE_DELETING) {
        // The subtree is destroyed once this returns: its items go, and no field stays bound into it.
        auto* doomed = static_cast<CNode*>(payload);
        tree.DeleteNodeItem(doomed);
        if (vehicle->selNode != node)
            SetNode(vehicle->selNode, 1);
        if (node && InSubtree(doomed, node))
            SetNode(nullptr, 1);
    } else {
        // A load or another page may have put nodes in without the tree: they get their items here.
        if (id == ORUNFY_NODE_INSERTED && tree.GetSafeHwnd())
            tree.AddMissingItems(static_cast<CNode*>(payload));
        if (vehicle->selNode != node)
            SetNode(vehicle->selNode, 1);
    }
    tree.RefreshTexts();
    UpdateEnables();
}

void CVhNdCfg::SetNode(CNode* n, int redraw)
{
    if (!GetSafeHwnd() || !ctrls[F_FWD])
        return;
    if (node) {
        for (int i = 0; i < F_SHOW; ++i)
            ctrls[i]->Retreive();
        // A commit runs no field callback: the node's pose follows its committed offsets here.
        node->CalcRelMat();
    }
    if (n) {
        ctrls[F_FWD]->Init(&n->offset.y);
        ctrls[F_STBD]->Init(&n->offset.x);
        ctrls[F_Z]->Init(&n->offset.z);
        ctrls[F_HEAD]->Init(&n->dHead);
        ctrls[F_PITCH]->Init(&n->dPitch);
        ctrls[F_ROLL]->Init(&n->dRoll);
        ctrls[F_MODEL]->Init(&n->modelFile);
        ctrls[F_SHOW]->Init(&n->showModel);
        // A moved node moves its children at once.
        for (int i = 0; i <= F_ROLL; ++i)
            ctrls[i]->SetCallback(n, &CNode::CalcRelMat);
    } else {
        for (int i = 0; i <= F_ROLL; ++i) {
            ctrls[i]->Init(&zero);
            ctrls[i]->SetCallback(static_cast<CObject*>(nullptr), CEVal::Cb0(nullptr));
        }
        ctrls[F_MODEL]->Init(&modelText);
        ctrls[F_SHOW]->Init(&modelFlag);
    }
    if (redraw) {
        for (int i = 0; i < F_SHOW; ++i)
            ctrls[i]->Update(1);
        ctrls[F_SHOW]->Update(1);
        ctrls[F_SHOW]->Invalidate();
    }
    node = n;
    UpdateEnables();
}

void CVhNdCfg::UpdateEnables()
{
    if (!ctrls[F_FWD])
        return;
    const bool on = node && vehicle && !vehicle->locked && node->type != ND_CRP && node->type != ND_ARR;
    for (int i = 0; i <= F_ROLL; ++i) {
        if (((ctrls[i]->m_flags & ECF_ENABLED) != 0) == on)
            continue;
        ctrls[i]->SetFlag(ECF_ENABLED, on);
        if (ctrls[i]->GetSafeHwnd())
            ctrls[i]->Update(1);
    }
}

void CVhNdCfg::Browse()
{
    if (!node)
        return;
    std::string path = "*.3ds";
    const size_t slash = node->modelFile.find_last_of('/');
    if (slash != std::string::npos)
        path = node->modelFile.substr(0, slash + 1) + path;
    if (!s_openDialog("Select 3DS to Import", path, {{"3DS Files (*.3ds)", "*.3ds"}, {"All Files", "*.*"}}, this))
        return;
    // The model itself is read where nodes are drawn, on its first use under this name.
    node->modelFile = path;
    ctrls[F_MODEL]->Update(1);
}
