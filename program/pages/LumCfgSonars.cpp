// CLumCfg's sonar selection: sonar type and count, the equipment table and the vessel's mount nodes.
#include "program/pages/LumCfg.h"

#include <string>
#include <vector>

#include "app/application/OruApp.h"
#include "core/base/Oru.h"
#include "core/base/OruMsg.h"
#include "core/controls/EEdit.h"
#include "core/controls/EList.h"
#include "core/controls/ESlider.h"
#include "core/controls/EText.h"
#include "core/controls/OruGfx.h"
#include "core/math/EUnits.h"
#include "kits/geodetics/Mercator.h"
#include "program/pages/PageRows.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "task/view/TskWnd.h"
#include "vehicle/NdArt.h"
#include "vehicle/NdCrp.h"
#include "vehicle/NdSensor.h"
#include "vehicle/NdXd.h"
#include "vehicle/Vehicle.h"

namespace {

constexpr int kImaging = int(OruMode::kImaging);
constexpr int kProfiling = int(OruMode::kProfiling);
constexpr int kQ51 = int(OruMode::kQ51);

using PageRows::Choice;
using PageRows::kConfigurationOptions;
using PageRows::kLeft;
using PageRows::kRowH;
using PageRows::kRowToRow;

// Widths and steps of the selection rows.
constexpr int kRollHeadingW = 317;
constexpr int kRollComboW = 315;
constexpr int kTableDrop = 32;
constexpr int kTitleW = 60;
constexpr int kIdW = 60;
constexpr int kCellW = 62;
constexpr int kTitleGap = 2;

constexpr int kMetreDecimals = 2;
constexpr int kDegreeDecimals = 6;
constexpr double kTurnLimit = 360.0;

// Head types whose transducer differs from the mode's usual one.
constexpr int kProfiler720Type = 208;
constexpr int kImager620Type = 2;
constexpr const char* k620 = "620kHz Lumaro";
constexpr const char* k720 = "720kHz Lumaro";

// Transducer orientation on its mount per mode (heading, pitch, roll): imaging heads look ahead,
// profilers down, Q51 heads across.
constexpr double kXdTurns[3][3] = {{90.0, 0.0, 0.0}, {0.0, -90.0, 0.0}, {0.0, 0.0, 90.0}};
// A profiler mounted facing forward is turned over.
constexpr double kForeRoll = 180.0;

// Horizontal extents of table columns, pixels from the page's left.
struct Span {
    int x0, x1;
};
// Imaging: id, then three value columns (the fourth unused). Each title spans its column, so the
// interface font's widest titles ("Sonar ID", "Depth (ft)") are read whole.
constexpr Span kImgTitles[4] = {{10, 70}, {72, 155}, {157, 240}, {242, 325}};
constexpr Span kImgId{10, 70};
// One imaging sonar: the id alone, on the title row.
constexpr Span kSingleTitle{36, 115};
constexpr Span kSingleId{117, 327};
// Profiling and Q51: id, four value columns, transmit side.
constexpr Span kProfTitles[6] = {{10, 60}, {62, 112}, {114, 168}, {170, 230}, {232, 278}, {280, 325}};
constexpr Span kProfId{10, 60};

constexpr Choice kForeAft[] = {{"Fore", 0}, {"Aft", 1}};
constexpr Choice kRollSigns[] = {{"Starboard Negative", 0}, {"Starboard Positive", 1}};

bool Profiling(int mode)
{
    return mode == kProfiling || mode == kQ51;
}

void Show(CECtrl* c, bool on)
{
    if (!c)
        return;
    c->SetFlag(ECF_SHOWN, on);
    PageRows::Refresh(c);
}

// Shown, or hidden with its row closed up.
void ShowRow(CECtrl* c, bool on)
{
    if (!c)
        return;
    c->SetFlag(ECF_COLLAPSED, !on);
    Show(c, on);
}

// Hidden with its row left open: a blank cell beside cells in use must not close the row they stand on.
void Blank(CECtrl* c)
{
    if (!c)
        return;
    c->SetFlag(ECF_COLLAPSED, false);
    Show(c, false);
}

void PlaceAt(CECtrl* c, Span s, int top)
{
    if (c)
        c->m_rect = CRect(s.x0, top, s.x1, top + kRowH);
}

// A table cell bound to var (unbound when null) with its caption, unit and decimals.
void BindCell(CECtrl* c, double* var, const std::string& caption, int unit, int decimals)
{
    if (!c)
        return;
    c->Init(var);
    c->m_text = caption;
    c->m_unit = unit;
    c->m_decimals = decimals;
    c->m_rangeOn = 0;
    if (unit == EUnits::ANGLE)
        c->SetRange(-kTurnLimit, kTurnLimit);
}

void UnbindCell(CECtrl* c)
{
    BindCell(c, nullptr, "", EUnits::NONE, CEVal::kAutoDecimals);
}

// The first node of the subtree of the given node type.
CNode* FindOfType(CNode& n, int type)
{
    if (n.type == type)
        return &n;
    for (COruPtr* p = n.head; p; p = p->next)
        if (CNode* hit = FindOfType(*static_cast<CNode*>(p->data), type))
            return hit;
    return nullptr;
}

std::string LengthTitle(const char* what)
{
    return Oru::Format("%s (%s)", what, EUnits::Get(EUnits::LENGTH).c_str());
}

// The first five titles of the imaging table: places in degrees show longitude forward and latitude to starboard.
void ImagingTitles(std::string* titles, bool degrees)
{
    titles[0] = "Sonar ID";
    titles[1] = degrees ? "Long" : LengthTitle("Fwd");
    titles[2] = degrees ? "Lat" : LengthTitle("Stbd");
    titles[3] = "Heading (\xC2\xB0)";
    titles[4].clear();
}

} // namespace

// ---- controls ----

void CLumCfg::AddSonarSelectionCtrls()
{
    if (!m_task)
        return;
    CCtrlCat& cat = *GetCat(kConfigurationOptions, CAT_HEADER, 0, 0);
    const int mode = int(Oru::oruMode);
    PageRows::Heading(cat, "Choose the type and number of Lumaro Sonars");
    if (CECtrl* l = PageRows::Label(cat, "Sonar Type"))
        m_onlineLocked.AddTail(l);
    if (CECombo* c = PageRows::SonarTypeCombo(cat, m_selMode, m_task->Development)) {
        c->SetCallback(this, &CLumCfg::OnSonarTypeChanged);
        m_onlineLocked.AddTail(c);
    }
    if (CECombo* c = PageRows::ValueCombo(cat, PageRows::kCountComboW, m_task->NPings, PageRows::kSonarCounts)) {
        c->m_text = "Number of sonars";
        c->SetCallback(m_task, &CTskLumaro::OnNPings);
        m_onlineLocked.AddTail(c);
        m_nPingsCtrl = c;
    }
    cat.ShiftY(kTableDrop, kLeft);
    AddEquipmentTable(cat, mode);
    if (mode == kProfiling) {
        if (CEText* t = PageRows::Heading(cat, "Roll Sign Convention (+/-)"))
            t->m_rect.right = t->m_rect.left + kRollHeadingW;
        m_rollSign = CNdCrp::s_invertRoll.load();
        if (CECombo* c = PageRows::ValueCombo(cat, kRollComboW, m_rollSign, kRollSigns))
            c->SetCallback(this, &CLumCfg::OnRollSign);
        cat.ShiftY(kRowToRow, kLeft);
    }
    PageRows::EndGroup(cat);
}

void CLumCfg::AddEquipmentTable(CCtrlCat& cat, int mode)
{
    m_equipHeading = PageRows::Heading(cat, "Choose.");
    for (int i = 0; i < kEquipCells; ++i) {
        m_titleCtrl[i] = cat.InsCtrl(kTitleW, ECT_LABEL, m_posTitle[i]);
        if (m_titleCtrl[i])
            m_titleCtrl[i]->SetFlag(ECF_ENABLED | ECF_SHOWN, true);
    }
    if (m_titleCtrl[0])
        m_onlineLocked.AddTail(m_titleCtrl[0]);
    cat.ShiftY(kRowToRow, kLeft);
    for (int r = 0; r < kEquipRows; ++r) {
        AddEquipmentRow(cat, mode, r);
        cat.ShiftY(kRowToRow, kLeft);
    }
    // Tab and arrow keys walk the table's edits in the order they were made: row by row.
    std::vector<CEEdit*> edits;
    for (CECtrl** row : m_equipCell)
        for (int i = 0; i < kEquipCells; ++i)
            if (row[i] && row[i]->m_ctlType == ECT_EDIT)
                edits.push_back(static_cast<CEEdit*>(row[i]));
    for (size_t i = 0; i < edits.size(); ++i)
        edits[i]->SetLinks(i ? edits[i - 1] : nullptr, i + 1 < edits.size() ? edits[i + 1] : nullptr);
}

void CLumCfg::AddEquipmentRow(CCtrlCat& cat, int mode, int r)
{
    CECtrl** row = m_equipCell[r];
    const bool sonar = r < CTskLumaro::kHeads;
    if (sonar) {
        row[0] = cat.InsCtrl(kIdW, ECT_EDIT, m_task->SelectedId(r + 1));
        row[0]->m_style.font = &Oru::largeF;
        row[0]->m_text = Oru::Format("Sonar ID %d", r + 1);
        row[0]->SetCallback(m_task, &CTskLumaro::OnId);
        m_onlineLocked.AddTail(row[0]);
    } else {
        row[0] = cat.InsCtrl(kIdW, ECT_LABEL, "MRU");
        row[0]->m_style = CEStyle::s_scrn5;
    }
    for (int i = 1; i <= 4; ++i) {
        row[i] = cat.NewCtrl(kCellW, ECT_EDIT);
        row[i]->m_style.font = &Oru::largeF;
        row[i]->SetCallback(this, &CLumCfg::OnPositionChanged);
    }
    if (sonar && mode == kProfiling) {
        row[5] = PageRows::ValueCombo(cat, kCellW, m_task->ForeAft[r], kForeAft);
        row[5]->m_style.font = &Oru::normalF;
        row[5]->SetCallback(this, &CLumCfg::OnForeAftChanged);
    }
}

void CLumCfg::OnRollSign()
{
    CNdCrp::s_invertRoll.store(m_rollSign);
}

// ---- layout of the table ----

void CLumCfg::LayoutEquipment()
{
    if (!m_task || !m_equipHeading)
        return;
    NodesToPositions();
    const int mode = int(Oru::oruMode);
    if (Profiling(mode))
        LayoutProfilingTable();
    else if (m_task->NPings < 2 && !m_latLong)
        LayoutSingleSonar();
    else
        LayoutImagingTable();
    LayoutAngleRows();
    LayoutRebootRows();
    LayoutForcedAddressRows();
    UpdateCtrls();
    LayoutWnd(1);
}

void CLumCfg::LayoutAngleRows()
{
    const int count = m_task->NPings;
    for (int k = 0; k < 2 * CTskLumaro::kHeads; ++k) {
        const int slot = k / 2;
        const char* edge = k % 2 ? "End" : "Start";
        // One sonar needs no number.
        const std::string caption =
            count < 2 ? Oru::Format("%s Angle", edge) : Oru::Format("%s Angle %d", edge, slot + 1);
        for (CECtrl* c : {m_angleLabels[k], static_cast<CECtrl*>(m_angleSliders[k])}) {
            if (!c)
                continue;
            c->m_text = caption;
            ShowRow(c, slot < count);
        }
    }
}

void CLumCfg::LayoutForcedAddressRows()
{
    // Sonar 1's address is always offered; the others only while that many sonars are in use.
    for (int n = 2; n <= CTskLumaro::kHeads; ++n) {
        ShowRow(m_forcedAddrLabel[n - 1], m_task->NPings >= n);
        ShowRow(m_forcedAddrCtrl[n - 1], m_task->NPings >= n);
    }
}

void CLumCfg::EnableTitle(int i)
{
    // The first title is online-locked: the page's online handler owns its enabled flag.
    if (i > 0 && m_titleCtrl[i])
        m_titleCtrl[i]->SetFlag(ECF_ENABLED, true);
}

int CLumCfg::EquipRowTop(int row) const
{
    return m_equipHeading->m_rect.bottom + kTitleGap + kRowToRow * row;
}

void CLumCfg::LayoutImagingTable()
{
    m_equipHeading->m_text = "Choose and position the equipment";
    Show(m_equipHeading, true);
    ImagingTitles(m_posTitle, m_latLong);
    m_posTitle[5].clear();
    for (int i = 0; i < kEquipCells; ++i) {
        if (i < 4)
            PlaceAt(m_titleCtrl[i], kImgTitles[i], EquipRowTop(0));
        EnableTitle(i);
        Show(m_titleCtrl[i], i < 4);
    }
    for (int r = 0; r < CTskLumaro::kHeads; ++r) {
        CECtrl** row = m_equipCell[r];
        const bool used = r < m_task->NPings;
        PlaceAt(row[0], kImgId, EquipRowTop(r + 1));
        for (int i = 1; i < 4; ++i)
            PlaceAt(row[i], kImgTitles[i], EquipRowTop(r + 1));
        BindImagingRow(r);
        for (int i = 0; i < 4; ++i)
            ShowRow(row[i], used);
        if (used)
            Blank(row[4]);
        else
            ShowRow(row[4], false);
    }
    HideMruRow();
}

void CLumCfg::BindImagingRow(int r)
{
    CECtrl** row = m_equipCell[r];
    const int n = r + 1;
    CNode* mount = m_task->MountNode[r];
    if (!mount) {
        for (int i = 1; i <= 4; ++i)
            UnbindCell(row[i]);
        return;
    }
    // Latitude and longitude are degrees whatever the length unit.
    const int unit = m_latLong ? EUnits::NONE : EUnits::LENGTH;
    const int decimals = m_latLong ? kDegreeDecimals : kMetreDecimals;
    BindCell(row[1], &m_posValue[r].y, Oru::Format("Fwd %d", n), unit, decimals);
    BindCell(row[2], &m_posValue[r].x, Oru::Format("Stbd %d", n), unit, decimals);
    BindCell(row[3], &mount->dHead, Oru::Format("Heading %d", n), EUnits::ANGLE, CEVal::kAutoDecimals);
    UnbindCell(row[4]);
}

void CLumCfg::LayoutSingleSonar()
{
    const int count = m_task->NPings;
    m_equipHeading->m_text = "Choose which Sonar ID to use";
    Show(m_equipHeading, count > 0);
    m_posTitle[0] = "Sonar";
    PlaceAt(m_titleCtrl[0], kSingleTitle, EquipRowTop(0));
    Show(m_titleCtrl[0], count > 0);
    for (int i = 1; i < kEquipCells; ++i) {
        m_posTitle[i].clear();
        if (m_titleCtrl[i])
            m_titleCtrl[i]->SetFlag(ECF_ENABLED, false);
        Show(m_titleCtrl[i], false);
    }
    for (int r = 0; r < CTskLumaro::kHeads; ++r) {
        CECtrl** row = m_equipCell[r];
        PlaceAt(row[0], kSingleId, EquipRowTop(0));
        // All ids share the title row: none may close it.
        if (row[0])
            row[0]->SetFlag(ECF_COLLAPSED, false);
        Show(row[0], r < count);
        for (int i = 1; i <= 4; ++i) {
            UnbindCell(row[i]);
            ShowRow(row[i], false);
        }
    }
    HideMruRow();
    // A lone sonar is the vessel's reference: it sits at its origin, looking ahead.
    bool moved = false;
    for (int r = 0; r < count && r < CTskLumaro::kHeads; ++r) {
        if (CNode* mount = m_task->MountNode[r]) {
            mount->offset.x = mount->offset.y = mount->dHead = 0.0;
            moved = true;
        }
    }
    if (!moved)
        return;
    NodesToPositions();
    MountsMoved();
}

void CLumCfg::LayoutProfilingTable()
{
    m_equipHeading->m_text = "Choose and position the equipment";
    Show(m_equipHeading, true);
    const std::string titles[kEquipCells] = {"Sonar ID",           LengthTitle("Fwd"), LengthTitle("Stbd"),
                                             LengthTitle("Depth"), "Roll (\xC2\xB0)",  "TX"};
    for (int i = 0; i < kEquipCells; ++i) {
        m_posTitle[i] = titles[i];
        PlaceAt(m_titleCtrl[i], kProfTitles[i], EquipRowTop(0));
        if (m_titleCtrl[i])
            m_titleCtrl[i]->m_style.font = &Oru::normalF;
        EnableTitle(i);
        Show(m_titleCtrl[i], true);
    }
    for (int r = 0; r < kEquipRows; ++r) {
        CECtrl** row = m_equipCell[r];
        PlaceAt(row[0], kProfId, EquipRowTop(r + 1));
        for (int i = 1; i < kEquipCells; ++i)
            PlaceAt(row[i], kProfTitles[i], EquipRowTop(r + 1));
    }
    CNode* mru = m_task->m_vehicle ? FindOfType(m_task->m_vehicle->crp, ND_MRU) : nullptr;
    for (int r = 0; r < kEquipRows; ++r) {
        const bool sonar = r < CTskLumaro::kHeads;
        CNode* node = sonar ? m_task->MountNode[r] : mru;
        BindProfilingRow(r, node);
        const bool shown = sonar ? r < m_task->NPings : mru != nullptr;
        for (CECtrl* c : m_equipCell[r])
            ShowRow(c, shown);
    }
}

void CLumCfg::BindProfilingRow(int r, CNode* node)
{
    CECtrl** row = m_equipCell[r];
    if (!node) {
        for (int i = 1; i <= 4; ++i)
            UnbindCell(row[i]);
        return;
    }
    const bool sonar = r < CTskLumaro::kHeads;
    const std::string tag = sonar ? std::to_string(r + 1) : "MRU";
    // A sonar's place is its position value; the motion sensor's is its node's own.
    CV3& at = sonar ? m_posValue[r] : node->offset;
    BindCell(row[1], &at.y, "Fwd " + tag, EUnits::LENGTH, kMetreDecimals);
    BindCell(row[2], &at.x, "Stbd " + tag, EUnits::LENGTH, kMetreDecimals);
    BindCell(row[3], &at.z, "Depth " + tag, EUnits::LENGTH, kMetreDecimals);
    BindCell(row[4], &node->dRoll, "Roll " + tag, EUnits::ANGLE, CEVal::kAutoDecimals);
}

void CLumCfg::HideMruRow()
{
    CECtrl** row = m_equipCell[kEquipRows - 1];
    for (int i = 1; i <= 4; ++i)
        UnbindCell(row[i]);
    for (CECtrl* c : m_equipCell[kEquipRows - 1])
        ShowRow(c, false);
}

void CLumCfg::UpdatePositionTitles()
{
    ImagingTitles(m_posTitle, m_posMode == 1);
    NodesToPositions();
    UpdateCtrls();
    LayoutWnd(1);
}

// ---- positions ----

void CLumCfg::NodesToPositions()
{
    if (!m_task)
        return;
    CMercator grid(CMercator::kWgs84);
    const CLatLong ref = m_latLong ? CLatLong(m_refPos.x, m_refPos.y) : CLatLong(0.0, 0.0);
    for (int r = 0; r < CTskLumaro::kHeads; ++r) {
        const CNode* mount = m_task->MountNode[r];
        if (!mount)
            continue;
        if (m_posMode == 0) {
            m_posValue[r] = mount->offset;
        } else if (m_posMode == 1) {
            const CLatLong p = grid.Offset(ref, mount->offset.x, mount->offset.y, 0.0);
            m_posValue[r].x = p.lat;
            m_posValue[r].y = p.lon;
        }
    }
}

void CLumCfg::PositionsToNodes()
{
    if (!m_task)
        return;
    // One converter: the reference latches its zone, and every position is measured on that grid.
    CMercator grid(CMercator::kWgs84);
    const CLatLong ref = m_latLong ? CLatLong(m_refPos.x, m_refPos.y) : CLatLong(0.0, 0.0);
    double refE = 0.0, refN = 0.0;
    if (m_posMode == 1 && !grid.ToEN(ref, refE, refN))
        return;
    for (int r = 0; r < CTskLumaro::kHeads; ++r) {
        CNode* mount = m_task->MountNode[r];
        if (!mount)
            continue;
        if (m_posMode == 0) {
            mount->offset = m_posValue[r];
        } else if (m_posMode == 1) {
            double e = 0.0, n = 0.0;
            if (!grid.ToEN(CLatLong(m_posValue[r].x, m_posValue[r].y), e, n))
                continue;
            mount->offset.x = e - refE;
            mount->offset.y = n - refN;
        }
    }
}

void CLumCfg::OnPositionChanged()
{
    PositionsToNodes();
    MountsMoved();
}

void CLumCfg::MountsMoved()
{
    if (m_task && m_task->m_vehicle)
        m_task->m_vehicle->crp.CalcRelMat();
    RefreshDigitisation();
    COruWnd::InfoMsg(ORUMSG_VIEW_CHANGED, nullptr);
}

// ---- fore and aft ----

void CLumCfg::OnForeAftChanged()
{
    if (!m_task)
        return;
    for (int slot = 0; slot < CTskLumaro::kHeads; ++slot)
        if (CNode* xd = FindMountTransducer(slot))
            xd->dRoll = XdRoll(slot);
    UpdateForeAft(m_task);
    RebuildMounts();
}

double CLumCfg::XdRoll(int slot) const
{
    return m_task->ForeAft[slot] == 0.0 ? kForeRoll : 0.0;
}

void CLumCfg::UpdateForeAft(CTskLumaro* task)
{
    if (!task)
        return;
    for (COruPtr* p = CTskWnd::s_syncList.head; p; p = p->next) {
        auto* view = static_cast<CTskWnd*>(p->data);
        if (view->m_task != task)
            continue;
        for (int slot = 0; slot < CTskLumaro::kHeads; ++slot) {
            if (task->ForeAft[slot] == 0.0)
                view->m_slotMirror[slot] = 0;
            else if (Oru::oruMode == OruMode::kProfiling)
                view->m_slotMirror[slot] = 1;
        }
        view->OnDspUpd();
    }
}

CNode* CLumCfg::FindMountTransducer(int slot)
{
    if (!m_task || !m_task->m_vehicle || slot < 0 || slot >= CTskLumaro::kHeads)
        return nullptr;
    CNode* mount = m_task->m_vehicle->crp.FindChildWithName(Oru::Format("Mount%d", slot + 1));
    if (!mount || mount->type != ND_ART)
        return nullptr;
    // By the transducer's own id: its name holds other numbers too ("XD:11 [720kHz Lumaro]").
    const int id = m_task->SelectedId(slot + 1);
    for (COruPtr* p = mount->head; p; p = p->next) {
        auto* xd = dynamic_cast<CNdXd*>(static_cast<CNode*>(p->data));
        if (xd && xd->type == ND_XD && xd->sonarId == id)
            return xd;
    }
    return nullptr;
}

// ---- mounts ----

void CLumCfg::RebuildMounts()
{
    // A settings load may have changed the roll sign behind the combo's copy.
    m_rollSign = CNdCrp::s_invertRoll.load();
    if (!m_task || !m_task->m_vehicle)
        return;
    const int mode = int(Oru::oruMode);
    for (int n = 1; n <= CTskLumaro::kHeads; ++n) {
        CNode* mount = EnsureMount(n);
        if (!mount)
            continue;
        SetUpTransducer(n, mount, mode);
        if (mode == kImaging) {
            mount->offset.z = mount->dPitch = mount->dRoll = 0.0;
            if (m_equipHeading)
                BindImagingRow(n - 1);
        }
        mount->CalcRelMat();
    }
    CVehicle* vessel = m_task->m_vehicle;
    if (Profiling(mode) && !FindOfType(vessel->crp, ND_MRU))
        if (COruApp* app = COruApp::TheApp())
            app->AddNodeToVehicle(vessel->COruWnd::m_name, vessel->crp.name, "MRU", ORU_RUNTIME_CLASS(CNdMru), "");
    // The task takes its mounts, slot nodes and motion sensor from the tree as it is now, and the
    // table's values follow the mounts as rebuilt (a value left behind would move a mount back).
    m_task->UpdateVehicle();
    NodesToPositions();
}

std::string CLumCfg::XdTypeName(int n) const
{
    const int type = m_task->HeadType[n - 1];
    if (Profiling(int(Oru::oruMode)))
        return type == kProfiler720Type ? k720 : k620;
    return type == kImager620Type ? k620 : k720;
}

CNode* CLumCfg::EnsureMount(int n)
{
    CVehicle* vessel = m_task->m_vehicle;
    const std::string name = Oru::Format("Mount%d", n);
    CNode* mount = vessel->crp.FindChildContainingStr(name);
    if (mount && !dynamic_cast<CNdArt*>(mount)) {
        // The vessel tells its windows before and after the node goes.
        vessel->DestroyNode(mount);
        mount = nullptr;
    }
    if (mount)
        return mount;
    COruApp* app = COruApp::TheApp();
    if (!app)
        return nullptr;
    const std::string& vesselName = vessel->COruWnd::m_name;
    mount = app->AddNodeToVehicle(vesselName, vessel->crp.name, name, ORU_RUNTIME_CLASS(CNdArt), "");
    if (mount)
        app->AddNodeToVehicle(vesselName, name, XdTypeName(n), ORU_RUNTIME_CLASS(CNdXd), Oru::Format("Id = %d", n));
    return mount;
}

void CLumCfg::SetUpTransducer(int n, CNode* mount, int mode)
{
    auto* xd = dynamic_cast<CNdXd*>(mount->FindChildContainingStr("XD:"));
    if (!xd)
        return;
    xd->SetId(m_task->SelectedId(n));
    xd->SetXdType(XdTypeName(n));
    xd->offset = CV3();
    TurnTransducer(*xd, mode);
    // A rebuild keeps the profiler's chosen side.
    if (mode == kProfiling)
        xd->dRoll = XdRoll(n - 1);
}

void CLumCfg::TurnTransducer(CNode& xd, int mode)
{
    const double* turns = kXdTurns[mode >= kImaging && mode <= kQ51 ? mode : kImaging];
    xd.dHead = turns[0];
    xd.dPitch = turns[1];
    xd.dRoll = turns[2];
}
