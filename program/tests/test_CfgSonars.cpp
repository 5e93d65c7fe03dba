// The configuration page's sonar selection: the equipment table over sonar counts and modes, the vessel's mounts and transducers, fore and aft, and latitude/longitude positions checked against PROJ.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "app/application/OruApp.h"
#include "core/base/Oru.h"
#include "core/base/OruMode.h"
#include "core/controls/ESlider.h"
#include "core/math/EUnits.h"
#include "platform/sys/tests/Command.h"
#include "program/pages/LumCfg.h"
#include "program/tests/PageRig.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "task/view/TskWnd.h"
#include "vehicle/NdArt.h"
#include "vehicle/NdXd.h"
#include "vehicle/Vehicle.h"

namespace {

class VesselApp : public COruApp {
public:
    ~VesselApp() override { FreeWorkspace(); }
};

// The running mode for the life of a rig: the page builds and lays out its table by it.
struct ModeGuard {
    explicit ModeGuard(OruMode m) : saved(Oru::oruMode) { Oru::oruMode = m; }
    ~ModeGuard() { Oru::oruMode = saved; }
    OruMode saved;
};

// The product's vessel: "Mount1" to "Mount4" under its reference point, each with the transducers of ids
// (the builder gives mount n one of id n).
CVehicle* MakeVessel(VesselApp& app, const std::vector<std::vector<int>>& ids)
{
    CVehicle* v = app.AddVehicle("Vessel");
    for (int n = 1; n <= 4; ++n) {
        const std::string mount = Oru::Format("Mount%d", n);
        app.AddNodeToVehicle("Vessel", "CRP", mount, ORU_RUNTIME_CLASS(CNdArt), "");
        for (int id : ids.empty() ? std::vector<int>{n} : ids[size_t(n - 1)])
            app.AddNodeToVehicle("Vessel", mount, "720kHz Lumaro", ORU_RUNTIME_CLASS(CNdXd),
                                 Oru::Format("Id = %d", id));
    }
    return v;
}

// A configuration page on a real sonar task whose vessel is the product's, in the given mode.
struct Rig {
    explicit Rig(OruMode m, const std::string& taskOptions = {}, const std::vector<std::vector<int>>& ids = {})
        : mode(m), vessel(MakeVessel(app, ids)),
          task("Vehicle = Vessel" + (taskOptions.empty() ? "" : ", " + taskOptions)), page(task)
    {}
    // Builds the page on sonars sonars and does what a settings load does to the mounts, then lays out.
    void Open(int sonars)
    {
        task.task.NPings = sonars;
        page.Open();
        page.page->RebuildMounts();
        page.page->LayoutEquipment();
    }
    CLumCfg& Cfg() { return *page.page; }
    CTskLumaro& Task() { return task.task; }
    CNode* Mount(int n) { return vessel->crp.FindChildWithName(Oru::Format("Mount%d", n)); }
    CECtrl* Cell(int row, int i) { return Cfg().m_equipCell[row][i]; }

    ModeGuard mode;
    VesselApp app;
    CVehicle* vessel;
    PageRig::Task task;
    PageRig::Page<> page;
};

bool Visible(const CECtrl* c)
{
    return PageRig::Shown(c) && !(c->m_flags & ECF_COLLAPSED);
}

std::string Metres(const char* what)
{
    return Oru::Format("%s (%s)", what, EUnits::Get(EUnits::LENGTH).c_str());
}

// Cells firstCell..4 of sonar rows from..3 (0-based) are hidden with their rows closed.
void ExpectRowsClosed(Rig& rig, int from, int firstCell = 0)
{
    for (int r = from; r < 4; ++r)
        for (int i = firstCell; i <= 4; ++i) {
            SCOPED_TRACE(Oru::Format("row %d cell %d", r + 1, i));
            EXPECT_FALSE(Visible(rig.Cell(r, i)));
        }
}

} // namespace

TEST(CfgSonars, ImagingTableFollowsTheSonarCount)
{
    Rig rig(OruMode::kImaging);
    rig.Task().SelectedId(1) = 3;
    rig.Open(0);
    CLumCfg& cfg = rig.Cfg();

    // Automatic: nothing to choose or place.
    EXPECT_FALSE(PageRig::Shown(cfg.m_equipHeading));
    EXPECT_FALSE(PageRig::Shown(cfg.m_titleCtrl[0]));
    for (int r = 0; r < 4; ++r)
        EXPECT_FALSE(PageRig::Shown(rig.Cell(r, 0))) << r;
    ExpectRowsClosed(rig, 0);

    // One sonar: only its id, on the title row, and it sits at the vessel's origin looking ahead.
    rig.Mount(1)->offset = CV3(3.0, 4.0, 0.0);
    rig.Mount(1)->dHead = 30.0;
    rig.Task().NPings = 1;
    cfg.LayoutEquipment();
    EXPECT_EQ(cfg.m_equipHeading->m_text, "Choose which Sonar ID to use");
    EXPECT_EQ(cfg.m_posTitle[0], "Sonar");
    EXPECT_TRUE(PageRig::Shown(cfg.m_titleCtrl[0]));
    for (int i = 1; i < CLumCfg::kEquipCells; ++i)
        EXPECT_FALSE(PageRig::Shown(cfg.m_titleCtrl[i])) << i;
    ASSERT_TRUE(PageRig::Shown(rig.Cell(0, 0)));
    EXPECT_EQ(rig.Cell(0, 0)->m_pVal, &rig.Task().SelectedId(1));
    EXPECT_EQ(rig.Cell(0, 0)->GetText(), "3");
    EXPECT_EQ(rig.Cell(0, 0)->m_rect.top, cfg.m_titleCtrl[0]->m_rect.top);
    for (int r = 1; r < 4; ++r)
        EXPECT_FALSE(PageRig::Shown(rig.Cell(r, 0))) << r;
    for (int i = 1; i <= 4; ++i)
        EXPECT_FALSE(rig.Cell(0, i)->IsBound()) << i;
    ExpectRowsClosed(rig, 0, 1);
    EXPECT_EQ(rig.Mount(1)->offset.x, 0.0);
    EXPECT_EQ(rig.Mount(1)->offset.y, 0.0);
    EXPECT_EQ(rig.Mount(1)->dHead, 0.0);
    EXPECT_EQ(cfg.m_posValue[0].x, 0.0);
    EXPECT_EQ(cfg.m_posValue[0].y, 0.0);

    // Two sonars, chosen by the operator: forward, starboard and heading come back for rows 1 and 2 only.
    rig.Mount(2)->offset = CV3(-1.5, 2.25, 0.0);
    PageRig::Pick(static_cast<CECombo*>(cfg.m_nPingsCtrl), 2);
    ASSERT_EQ(rig.Task().NPings, 2);
    cfg.LayoutEquipment();
    EXPECT_EQ(cfg.m_equipHeading->m_text, "Choose and position the equipment");
    const std::string titles[] = {"Sonar ID", Metres("Fwd"), Metres("Stbd"), "Heading (\xC2\xB0)"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(cfg.m_posTitle[i], titles[i]);
        EXPECT_TRUE(PageRig::Shown(cfg.m_titleCtrl[i])) << i;
    }
    EXPECT_FALSE(PageRig::Shown(cfg.m_titleCtrl[4]));
    for (int r = 0; r < 2; ++r) {
        SCOPED_TRACE(r + 1);
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(Visible(rig.Cell(r, i))) << i;
        EXPECT_FALSE(Visible(rig.Cell(r, 4)));
        EXPECT_EQ(rig.Cell(r, 1)->m_pVal, &cfg.m_posValue[r].y);
        EXPECT_EQ(rig.Cell(r, 2)->m_pVal, &cfg.m_posValue[r].x);
        EXPECT_EQ(rig.Cell(r, 3)->m_pVal, &rig.Mount(r + 1)->dHead);
        EXPECT_EQ(rig.Cell(r, 1)->m_text, Oru::Format("Fwd %d", r + 1));
        EXPECT_EQ(rig.Cell(r, 3)->m_text, Oru::Format("Heading %d", r + 1));
        EXPECT_EQ(rig.Cell(r, 1)->m_decimals, 2);
    }
    EXPECT_EQ(cfg.m_posValue[1].x, -1.5);
    EXPECT_EQ(cfg.m_posValue[1].y, 2.25);
    // What the operator reads in the cells.
    EXPECT_EQ(rig.Cell(1, 1)->GetWindowText(), "2.25");
    EXPECT_EQ(rig.Cell(1, 2)->GetWindowText(), "-1.50");
    ExpectRowsClosed(rig, 2);
    // The motion sensor has no row in imaging.
    for (CECtrl* c : cfg.m_equipCell[4]) {
        if (c) {
            EXPECT_FALSE(Visible(c));
        }
    }
}

TEST(CfgSonars, SonarTypeOffersQ51OnlyInQ51OrDevelopment)
{
    struct Case {
        OruMode mode;
        const char* options;
        int entries;
    } const cases[] = {{OruMode::kImaging, "", 2},
                       {OruMode::kImaging, "Development = Yes", 3},
                       {OruMode::kProfiling, "", 2},
                       {OruMode::kQ51, "", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(Oru::Format("mode %d, options \"%s\"", int(c.mode), c.options));
        Rig rig(c.mode, c.options);
        rig.Open(1);
        CECombo* type = PageRig::Combo(*rig.page.page, &rig.Cfg().m_selMode);
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(type->GetCount(), c.entries);
        EXPECT_EQ(static_cast<CECombo*>(rig.Cfg().m_nPingsCtrl)->GetCount(), 5);
    }
}

TEST(CfgSonars, EditedPositionMovesTheMount)
{
    Rig rig(OruMode::kImaging);
    rig.Open(2);
    CECtrl* fwd = rig.Cell(1, 1);
    ASSERT_TRUE(fwd->IsBound());
    fwd->SetText("7.5");
    fwd->Execute();
    EXPECT_DOUBLE_EQ(rig.Mount(2)->offset.y, 7.5);
    // A rebuild keeps the place and takes the head of the slot.
    rig.Task().SelectedId(2) = 9;
    rig.Cfg().RebuildMounts();
    EXPECT_DOUBLE_EQ(rig.Mount(2)->offset.y, 7.5);
    auto* xd = dynamic_cast<CNdXd*>(rig.Mount(2)->FindChildContainingStr("XD:"));
    ASSERT_NE(xd, nullptr);
    EXPECT_EQ(xd->sonarId, 9);
    EXPECT_EQ(xd->dHead, 90.0);
}

TEST(CfgSonars, ProfilerForeTurnsItsTransducerOver)
{
    Rig rig(OruMode::kProfiling);
    rig.Task().SelectedId(1) = 4;
    rig.Task().ForeAft[0] = 1.0;
    rig.Open(1);
    CLumCfg& cfg = rig.Cfg();
    // Views of this task follow the sides; a view of another task keeps its own.
    CTskWnd view, otherView;
    view.m_task = &rig.Task();
    CTskLumaro other;
    otherView.m_task = &other;
    otherView.m_slotMirror[0] = 7;

    auto* side = static_cast<CECombo*>(rig.Cell(0, 5));
    ASSERT_NE(side, nullptr);
    ASSERT_TRUE(Visible(side));
    CNode* xd = cfg.FindMountTransducer(0);
    ASSERT_NE(xd, nullptr);
    EXPECT_EQ(xd->dRoll, 0.0);
    EXPECT_EQ(xd->dPitch, -90.0);

    PageRig::Pick(side, 0);
    ASSERT_EQ(rig.Task().ForeAft[0], 0.0);
    EXPECT_EQ(cfg.FindMountTransducer(0), xd);
    EXPECT_EQ(xd->dRoll, 180.0);
    EXPECT_EQ(view.m_slotMirror[0], 0);

    PageRig::Pick(side, 1);
    EXPECT_EQ(xd->dRoll, 0.0);
    EXPECT_EQ(view.m_slotMirror[0], 1);
    EXPECT_EQ(otherView.m_slotMirror[0], 7);

    // The table places depth and roll too, and the motion sensor the rebuild added.
    EXPECT_EQ(cfg.m_posTitle[3], Metres("Depth"));
    EXPECT_EQ(cfg.m_posTitle[5], "TX");
    EXPECT_EQ(rig.Cell(0, 4)->m_pVal, &rig.Mount(1)->dRoll);
    CNode* mru = rig.vessel->crp.FindChildContainingStr("MRU");
    ASSERT_NE(mru, nullptr);
    EXPECT_EQ(mru->type, ND_MRU);
    EXPECT_TRUE(Visible(rig.Cell(4, 1)));
    EXPECT_EQ(rig.Cell(4, 1)->m_pVal, &mru->offset.y);
    EXPECT_EQ(rig.Cell(4, 1)->m_text, "Fwd MRU");
}

TEST(CfgSonars, AngleAndAddressRowsFollowTheSonarCount)
{
    Rig rig(OruMode::kProfiling, "ForceIP = Yes");
    rig.Open(1);
    CLumCfg& cfg = rig.Cfg();
    struct Row {
        int k;
        const char* one; // caption with one sonar
        const char* two; // with two
    } const rows[] = {{0, "Start Angle", "Start Angle 1"},
                      {1, "End Angle", "End Angle 1"},
                      {2, "Start Angle", "Start Angle 2"},
                      {3, "End Angle", "End Angle 2"},
                      {6, "Start Angle", "Start Angle 4"}};
    for (int sonars : {1, 2}) {
        rig.Task().NPings = sonars;
        cfg.LayoutEquipment();
        for (const Row& r : rows) {
            SCOPED_TRACE(Oru::Format("%d sonars, angle row %d", sonars, r.k));
            CECtrl* label = cfg.m_angleLabels[r.k];
            CECtrl* slider = cfg.m_angleSliders[r.k];
            ASSERT_NE(label, nullptr);
            ASSERT_NE(slider, nullptr);
            const bool inUse = r.k / 2 < sonars;
            EXPECT_EQ(label->m_text, sonars == 1 ? r.one : r.two);
            EXPECT_EQ(Visible(label), inUse);
            EXPECT_EQ(Visible(slider), inUse);
        }
        for (int n = 1; n <= 4; ++n) {
            SCOPED_TRACE(Oru::Format("%d sonars, address of sonar %d", sonars, n));
            ASSERT_NE(cfg.m_forcedAddrCtrl[n - 1], nullptr);
            EXPECT_EQ(Visible(cfg.m_forcedAddrLabel[n - 1]), n == 1 || n <= sonars);
            EXPECT_EQ(Visible(cfg.m_forcedAddrCtrl[n - 1]), n == 1 || n <= sonars);
        }
    }
}

TEST(CfgSonars, MountOfTheWrongClassIsMadeAgain)
{
    Rig rig(OruMode::kImaging);
    rig.vessel->DestroyNode(rig.Mount(2));
    CNode* wrong = rig.app.AddNodeToVehicle("Vessel", "CRP", "Mount2", ORU_RUNTIME_CLASS(CNode), "");
    ASSERT_NE(wrong, nullptr);
    rig.Task().SelectedId(2) = 6;
    rig.Open(2);

    CNode* mount = rig.Mount(2);
    ASSERT_NE(mount, nullptr);
    EXPECT_NE(dynamic_cast<CNdArt*>(mount), nullptr);
    EXPECT_EQ(mount->GetCount(), 1);
    auto* xd = dynamic_cast<CNdXd*>(mount->FindChildContainingStr("XD:"));
    ASSERT_NE(xd, nullptr);
    EXPECT_EQ(xd->sonarId, 6);
    EXPECT_EQ(rig.Task().MountNode[1], mount);
    EXPECT_EQ(rig.Cell(1, 3)->m_pVal, &mount->dHead);
    // One mount of each number.
    int mounts = 0;
    for (COruPtr* p = rig.vessel->crp.head; p; p = p->next)
        mounts += static_cast<CNode*>(p->data)->name == "Mount2";
    EXPECT_EQ(mounts, 1);
}

TEST(CfgSonars, EachSlotFindsTheTransducerOfItsOwnId)
{
    // Names hold other numbers: "XD:11 [720kHz Lumaro]" contains both 1 and 7.
    Rig rig(OruMode::kImaging, {}, {{11, 7, 1}, {11, 1, 7}, {1, 7, 11}, {11}});
    CLumCfg& cfg = rig.Cfg();
    struct Case {
        int slot, id;
        bool found;
    } const cases[] = {{0, 1, true}, {1, 7, true}, {2, 11, true}, {3, 7, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(Oru::Format("slot %d id %d", c.slot, c.id));
        rig.Task().SelectedId(c.slot + 1) = c.id;
        auto* xd = dynamic_cast<CNdXd*>(cfg.FindMountTransducer(c.slot));
        ASSERT_EQ(xd != nullptr, c.found);
        if (!xd)
            continue;
        EXPECT_EQ(xd->sonarId, c.id);
        EXPECT_EQ(xd->parent, rig.Mount(c.slot + 1));
    }
    // Only an articulation node is a mount.
    rig.vessel->DestroyNode(rig.Mount(1));
    CNode* plain = rig.app.AddNodeToVehicle("Vessel", "CRP", "Mount1", ORU_RUNTIME_CLASS(CNode), "");
    rig.app.AddNodeToVehicle("Vessel", plain->name, "720kHz Lumaro", ORU_RUNTIME_CLASS(CNdXd), "Id = 1");
    EXPECT_EQ(cfg.FindMountTransducer(0), nullptr);
    EXPECT_EQ(cfg.FindMountTransducer(4), nullptr);
}

namespace {

// PROJ's answer for one point: two numbers, or false when cs2cs is missing or failed.
bool Proj(const std::string& from, const std::string& to, double a, double b, double& outA, double& outB)
{
    char line[512];
    std::snprintf(line, sizeof line, "echo '%.12f %.12f' | cs2cs -f %%.12f %s +to %s 2>/dev/null", a, b, from.c_str(),
                  to.c_str());
    const CommandResult r = RunCommand(line);
    std::istringstream in(r.FirstLine());
    return r.status == 0 && bool(in >> outA >> outB);
}

bool HaveCs2cs()
{
    return RunCommand("command -v cs2cs >/dev/null 2>&1").status == 0;
}

} // namespace

TEST(CfgSonars, LatLongAgreesWithProj)
{
    if (!HaveCs2cs())
        GTEST_SKIP() << "cs2cs (Debian package proj-bin) is not installed";
    Rig rig(OruMode::kImaging, "MD = LumMD");
    rig.Task().EditionFlag = 1;
    rig.Open(1);
    CLumCfg& cfg = rig.Cfg();
    ASSERT_EQ(cfg.m_latLong, 1) << "engine and edition flag give latitude and longitude";

    const double refLat = 50.1234567, refLon = -4.5678901;
    const double stbd = 12.5, fwd = 30.25;
    cfg.m_posMode = 1;
    cfg.m_refPos = CV3(refLat, refLon, 0.0);
    rig.Mount(1)->offset = CV3(stbd, fwd, 0.0);
    cfg.UpdatePositionTitles();
    cfg.LayoutEquipment();

    // PROJ: the reference onto its own UTM zone, the offsets added on the grid, and back.
    const int zone = int(std::floor((refLon + 180.0) / 6.0)) + 1;
    const std::string geo = "+proj=longlat +datum=WGS84";
    const std::string utm = Oru::Format("+proj=utm +zone=%d +datum=WGS84", zone);
    double e0 = 0, n0 = 0, lon = 0, lat = 0;
    ASSERT_TRUE(Proj(geo, utm, refLon, refLat, e0, n0));
    ASSERT_TRUE(Proj(utm, geo, e0 + stbd, n0 + fwd, lon, lat));

    EXPECT_NEAR(cfg.m_posValue[0].x, lat, 1e-8);
    EXPECT_NEAR(cfg.m_posValue[0].y, lon, 1e-8);
    // The table: longitude under "Long" in the forward column, latitude under "Lat", in degrees.
    EXPECT_EQ(cfg.m_posTitle[1], "Long");
    EXPECT_EQ(cfg.m_posTitle[2], "Lat");
    CECtrl* lonCell = rig.Cell(0, 1);
    CECtrl* latCell = rig.Cell(0, 2);
    EXPECT_TRUE(Visible(lonCell));
    EXPECT_EQ(lonCell->m_pVal, &cfg.m_posValue[0].y);
    EXPECT_EQ(latCell->m_pVal, &cfg.m_posValue[0].x);
    EXPECT_EQ(lonCell->m_decimals, 6);
    EXPECT_EQ(latCell->GetText(), Oru::Format("%.6f", lat));

    // Back to the mount, through the cell's own callback.
    rig.Mount(1)->offset = CV3();
    latCell->Execute();
    EXPECT_NEAR(rig.Mount(1)->offset.x, stbd, 1e-3);
    EXPECT_NEAR(rig.Mount(1)->offset.y, fwd, 1e-3);
}
