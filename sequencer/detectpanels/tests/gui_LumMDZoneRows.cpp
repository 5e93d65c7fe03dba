// The zone and alarm rows on a shown panel: the switches, the second zone following the downstream mode, corners, colours, and the alarm port listed from the COM table without an open.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/controls/EBtn.h"
#include "core/controls/ECheck.h"
#include "core/controls/EEdit.h"
#include "core/controls/EList.h"
#include "core/controls/EText.h"
#include "platform/sys/tests/SerialFixtures.h"
#include "sequencer/detect/LumMDProximityAlarm.h"
#include "sequencer/detect/tests/EngineRig.h"
#include "sequencer/detectpanels/LumColorDialog.h"
#include "sequencer/detectpanels/tests/PanelRig.h"

namespace {

using Alarm = CLumMDProximityCommPortAlarm;
using PanelRig::Bound;
using PanelRig::Find;
using PanelRig::PanelsOf;

constexpr int kPipeTrackingMode = 4;
// The task's corners, in the order it keeps them.
constexpr int kNearLeft = 0, kFarRight = 1, kNearRight = 2, kFarLeft = 3;

// A sonar task's engine whose zone rows (and, with an alarm object, the alarm rows) fill a panel's
// category, shown so that every control has its window.
struct ZoneRig {
    explicit ZoneRig(bool alarm = false)
    {
        if (alarm)
            rig.md->InitProximityAlarm();
        cat = panel.GetCat("Zones", CAT_PLAIN, 0, 2);
        PanelsOf(*rig.md).AddSideViewGateHeadings(cat);
        // The heading's switch row is left open for the host; the zone panel starts on a row of its own.
        cat->NewLn();
        PanelsOf(*rig.md).AddTELGateControls(cat);
        PanelsOf(*rig.md).AddProximityCommPortAlarmControls(cat);
        panel.Show();
    }
    // How often the event log holds exactly this line.
    long Events(const std::string& line)
    {
        const std::vector<std::string> all = EngineEvents(rig.dir.Dir().path());
        return std::count(all.begin(), all.end(), line);
    }
    CECheck* Check(const char* caption) { return Find<CECheck>(cat, caption); }

    EngineRig rig;
    CTskLumaro& task = rig.task;
    CLumMD& md = *rig.md;
    // Made after the engine and gone before it: the engine keeps pointers into the panel's controls.
    PanelRig::Panel panel{"Zones"};
    CCtrlCat* cat = nullptr;
};

// The COM table for a test's life: the numbers given map to pseudo-terminals, every other number from 1 to
// 128 to a path that does not exist.
class ComTable {
public:
    static constexpr int kLast = 128;
    explicit ComTable(const std::vector<int>& present)
    {
        for (int n = 1; n <= kLast; ++n) {
            const bool here = std::find(present.begin(), present.end(), n) != present.end();
            if (here)
                m_ptys.push_back(std::make_unique<SerialTest::Pty>());
            CSerial::SetPortPath(n, here ? m_ptys.back()->path : "/nonexistent/zone-rows-com" + std::to_string(n));
        }
    }
    ~ComTable()
    {
        for (int n = 1; n <= kLast; ++n)
            CSerial::SetPortPath(n, "");
    }
    ComTable(const ComTable&) = delete;
    ComTable& operator=(const ComTable&) = delete;
    // The slave of the i-th number given.
    const std::string& Slave(size_t i) const { return m_ptys[i]->path; }

private:
    std::vector<std::unique_ptr<SerialTest::Pty>> m_ptys;
};

std::string CornerText(const char* what, const CV3* c)
{
    return Oru::Format("%s (NL:NR:FL:FR): (%f,%f) : (%f,%f) : (%f,%f) : (%f,%f)", what, c[kNearLeft].x, c[kNearLeft].y,
                       c[kNearRight].x, c[kNearRight].y, c[kFarLeft].x, c[kFarLeft].y, c[kFarRight].x, c[kFarRight].y);
}

} // namespace

TEST(ZoneRows, SwitchesHoldTheAreasToTheExclusionZone)
{
    ZoneRig z;
    struct Case {
        const char* name;
        bool pipeTracking;
        uint8_t tidora;
        int excl, risk, alert; // before the click
        const char* click;
        int exclAfter, riskAfter, alertAfter;
        uint8_t notedAfter; // the three areas' "not active" notes, each set before the click
        const char* event;  // the line the click adds to the event log
        int events;         // 0: the event log is silent in pipe tracking
    } cases[] = {
        {"risk without the zone", false, 0, 0, 0, 0, "Use Collision Risk Warning Area", 0, 0, 0, 1,
         "MD: Enable Collision Risk OFF", 1},
        {"alert without the zone", false, 0, 0, 0, 0, "Use Collision Alert Zone", 0, 0, 0, 1,
         "MD: Enable Collision Alert OFF", 1},
        {"a stale alert goes with the zone off", false, 0, 0, 0, 1, "Use Collision Risk Warning Area", 0, 0, 0, 1,
         "MD: Enable Collision Risk OFF", 1},
        {"risk with the zone", false, 0, 1, 0, 0, "Use Collision Risk Warning Area", 1, 1, 0, 1,
         "MD: Enable Collision Risk ON", 1},
        {"zone alone", false, 0, 0, 0, 0, "Use Exclusion Zone", 1, 0, 0, 0, "MD: Draw Exclusion Zone ON", 1},
        {"turbine zone on", false, 1, 0, 0, 0, "Use Exclusion Zone", 1, 1, 1, 0, "MD: Draw Exclusion Zone ON", 1},
        {"turbine zone off", false, 1, 1, 1, 1, "Use Exclusion Zone", 0, 0, 0, 1, "MD: Draw Exclusion Zone OFF", 1},
        {"pipe tracking", true, 1, 0, 0, 0, "Use Exclusion Zone", 1, 0, 0, 1, "MD: Draw Exclusion Zone ON", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        z.md.MD_TrackingMode = c.pipeTracking ? kPipeTrackingMode : 0;
        z.md.OnTrackingModeChange();
        ASSERT_EQ(z.task.Tracking().pipeTracking, c.pipeTracking ? 1 : 0);
        z.task.m_bTidoraMode = c.tidora;
        z.task.m_bUseExclZone = c.excl;
        z.task.m_bUseCollisionRisk = c.risk;
        z.task.m_bUseCollisionAlert = c.alert;
        z.md.m_bExclNotActiveNoted = z.md.m_bRiskNotActiveNoted = z.md.m_bAlertNotActiveNoted = 1;
        const long before = z.Events(c.event);

        CECheck* check = z.Check(c.click);
        ASSERT_NE(check, nullptr);
        PanelRig::Click(check);

        EXPECT_EQ(z.task.m_bUseExclZone, c.exclAfter);
        EXPECT_EQ(z.task.m_bUseCollisionRisk, c.riskAfter);
        EXPECT_EQ(z.task.m_bUseCollisionAlert, c.alertAfter);
        // A zone switched on notes its three areas afresh; an area switched on, its own.
        const bool riskOn = std::string(c.click) == "Use Collision Risk Warning Area" && c.riskAfter;
        EXPECT_EQ(z.md.m_bExclNotActiveNoted, c.notedAfter);
        EXPECT_EQ(z.md.m_bRiskNotActiveNoted, riskOn ? 0 : c.notedAfter);
        EXPECT_EQ(z.md.m_bAlertNotActiveNoted, c.notedAfter);
        EXPECT_EQ(z.Events(c.event), before + c.events);
    }
    // The alert zone's own note goes when it is switched on.
    z.md.MD_TrackingMode = 0;
    z.md.OnTrackingModeChange();
    z.task.m_bTidoraMode = 0;
    z.task.m_bUseExclZone = 1;
    z.task.m_bUseCollisionAlert = 0;
    z.md.m_bAlertNotActiveNoted = z.md.m_bRiskNotActiveNoted = 1;
    PanelRig::Click(z.Check("Use Collision Alert Zone"));
    EXPECT_EQ(z.task.m_bUseCollisionAlert, 1);
    EXPECT_EQ(z.md.m_bAlertNotActiveNoted, 0);
    EXPECT_EQ(z.md.m_bRiskNotActiveNoted, 1);
    EXPECT_EQ(z.Events("MD: Enable Collision Alert ON"), 1);
}

TEST(ZoneRows, TheSecondZonesRowsAreEditableOnlyWhileTheGatedNoiseAreaIsExcluded)
{
    ZoneRig z;
    CLumMD& md = z.md;
    // The twelve controls are the second zone's: its two row labels, two separators and eight corner fields.
    std::set<CECtrl*> expected;
    for (CV3& corner : z.task.m_vExclZone2) {
        expected.insert(Bound(z.cat, &corner.x, ECT_EDIT));
        expected.insert(Bound(z.cat, &corner.y, ECT_EDIT));
    }
    CECtrl* farLabel = Find(z.cat, "2) Far L:R (x,y) m");
    CECtrl* nearLabel = Find(z.cat, "2) Nr L:R (x,y)");
    ASSERT_TRUE(farLabel && nearLabel);
    expected.insert(farLabel);
    expected.insert(nearLabel);
    expected.insert(PanelRig::After(z.cat, farLabel, 3));
    expected.insert(PanelRig::After(z.cat, nearLabel, 3));
    expected.erase(nullptr);
    ASSERT_EQ(expected.size(), size_t(CLumMDPanels::kExclZone2Ctrls));
    EXPECT_EQ(std::set<CECtrl*>(std::begin(PanelsOf(md).m_exclZone2Ctrls), std::end(PanelsOf(md).m_exclZone2Ctrls)),
              expected);
    for (CECtrl* c : expected) {
        if (c->m_ctlType == ECT_TEXT && c != farLabel && c != nearLabel) {
            EXPECT_EQ(c->m_text, ":");
        }
    }

    auto* mode = Bound<CECombo>(z.cat, &z.task.m_iDownstreamMode, ECT_COMBO);
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(PanelRig::Entries(mode),
              (std::vector<std::string>{"Exclude Gated Noise Area", "Exclude Downstream Detection"}));
    CECtrl* gateField = Bound(z.cat, &z.task.m_vGate[kFarLeft].x, ECT_EDIT);
    ASSERT_NE(gateField, nullptr);

    // Built with the default, downstream detection excluded: the rows start disabled.
    ASSERT_EQ(z.task.m_iDownstreamMode, 0);
    for (CECtrl* c : expected)
        EXPECT_FALSE(c->IsWindowEnabled());
    struct Step {
        int entry;
        int mode;
        const char* event;
    } steps[] = {{0, 1, "MD: Draw Exclusion Zone 2 ON"}, {1, 0, "MD: Draw Exclusion Zone 2 OFF"}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.event);
        const long before = z.Events(s.event);
        PanelRig::Choose(mode, s.entry);
        EXPECT_EQ(z.task.m_iDownstreamMode, s.mode);
        for (CECtrl* c : expected) {
            EXPECT_EQ((c->m_flags & ECF_ENABLED) != 0, s.mode != 0);
            EXPECT_EQ(c->IsWindowEnabled(), s.mode != 0);
        }
        EXPECT_TRUE(gateField->IsWindowEnabled());
        EXPECT_EQ(z.Events(s.event), before + 1);
    }
}

TEST(ZoneRows, TheSecondZonesSwitchNeedsItsRows)
{
    EngineRig rig;
    PanelsOf(*rig.md).OnBnEnableDrawExclZone2();
    for (const std::string& line : EngineEvents(rig.dir.Dir().path()))
        EXPECT_EQ(line.find("Exclusion Zone 2"), std::string::npos) << line;
}

TEST(ZoneRows, CornerFieldsTakeMetresWithinAHundredAndLogTheirZone)
{
    ZoneRig z;
    z.task.m_iDownstreamMode = 1; // the second zone's fields take input
    PanelsOf(z.md).OnBnEnableDrawExclZone2();
    struct Case {
        CV3 (CTask::*zone)[4];
        int corner;
        bool y;
        const char* text;
        double stored;    // what the corner holds afterwards
        const char* what; // the event's head; null: refused
    } cases[] = {
        {&CTask::m_vGate, kFarLeft, false, "12.5", 12.5, "MD:Gate Changed"},
        {&CTask::m_vGate, kNearRight, true, "-100", -100.0, "MD:Gate Changed"},
        {&CTask::m_vGate, kFarLeft, false, "100.5", 12.5, nullptr},
        {&CTask::m_vGate, kFarRight, true, "-100.01", 3.0, nullptr},
        {&CTask::m_vExclZone2, kNearRight, true, "-7.25", -7.25, "MD:Gate Changed"},
        {&CTask::m_vExclZone2, kFarLeft, false, "101", 0.0, nullptr},
        {&CTask::m_vCollisionAlert, kFarRight, false, "30", 30.0, "MD:Collision Alert Zone Changed"},
        {&CTask::m_vCollisionAlert, kNearLeft, true, "100", 100.0, "MD:Collision Alert Zone Changed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " into corner " + std::to_string(c.corner));
        CV3* zone = z.task.*c.zone;
        double& value = c.y ? zone[c.corner].y : zone[c.corner].x;
        auto* field = Bound<CEEdit>(z.cat, &value, ECT_EDIT);
        ASSERT_NE(field, nullptr);
        const std::vector<std::string> before = EngineEvents(z.rig.dir.Dir().path());
        TestGui::AlarmTap alarms;
        PanelRig::Type(field, c.text);
        EXPECT_DOUBLE_EQ(value, c.stored);
        std::vector<std::string> added = EngineEvents(z.rig.dir.Dir().path());
        for (const std::string& line : before)
            added.erase(std::find(added.begin(), added.end(), line));
        if (c.what) {
            EXPECT_EQ(added, std::vector<std::string>{CornerText(c.what, zone)});
            EXPECT_TRUE(alarms.alarms.empty());
        } else {
            EXPECT_TRUE(added.empty());
            EXPECT_EQ(alarms.alarms.size(), 1u) << "the refusal is raised";
        }
    }
}

TEST(ZoneRows, ColourButtonsChooseTheirZonesColour)
{
    ZoneRig z;
    struct Case {
        int button; // in the order the rows place them
        uint32_t CTask::*colour;
        int brush;
        const char* caption;
    } cases[] = {
        {0, &CTask::MD_ColourGate, 0, "Colour for exclusion zone shaded box"},
        {1, &CTask::MD_ColourProximityArea, 2, "Colour for Collision Risk Warning Area outline"},
        {2, &CTask::MD_ColourCollisionAlert, 3, "Colour for Collision Alert Zone outline"},
        {3, &CTask::MD_ColourGate2, 1, "Colour for downstream exclusion area shaded box"},
    };
    std::string asked;
    const COLORREF chosen = 0x123456;
    auto previous = CLumColorDialog::SetHook([&](const std::string& caption, COLORREF& colour) {
        asked = caption;
        colour = chosen;
        return true;
    });
    for (const Case& c : cases) {
        SCOPED_TRACE("button " + std::to_string(c.button));
        auto* button = Find<CEBtn>(z.cat, "Click to set colour", c.button);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->m_style.brush, &z.task.m_zoneBrushes[c.brush]);
        EXPECT_TRUE(button->m_text.empty());
        asked.clear();
        z.task.*c.colour = 0;
        PanelRig::Click(button);
        EXPECT_EQ(z.task.*c.colour, chosen);
        EXPECT_EQ(asked, c.caption);
    }
    CLumColorDialog::SetHook(previous);
    EXPECT_EQ(Find(z.cat, "Click to set colour", 4), nullptr);
}

// Headings with a switch below them and the alarm switch beside its lamp are moved off the row's line:
// nothing may land on anything else or leave the panel's width.
TEST(ZoneRows, NoControlCoversAnotherOrLeavesThePanelsWidth)
{
    constexpr int kRowX = 10, kFullWidth = 315;
    ComTable table({});
    ZoneRig z(true);
    const std::vector<CECtrl*> all = PanelRig::Ctrls(z.cat);
    ASSERT_GT(all.size(), 50u);
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_GE(all[i]->m_rect.left, kRowX - 1) << all[i]->m_text << all[i]->m_tip;
        EXPECT_LE(all[i]->m_rect.right, kRowX + kFullWidth + 2 * z.cat->gap) << all[i]->m_text << all[i]->m_tip;
        for (size_t j = i + 1; j < all.size(); ++j) {
            CRect both;
            EXPECT_FALSE(both.IntersectRect(all[i]->m_rect, all[j]->m_rect))
                << "\"" << all[i]->m_text << all[i]->m_tip << "\" and \"" << all[j]->m_text << all[j]->m_tip << "\"";
        }
    }
}

TEST(ZoneRows, AlarmRowsComeOnlyWithTheAlarmObject)
{
    ZoneRig z;
    ASSERT_FALSE(z.md.m_pProxAlarm);
    EXPECT_EQ(Find(z.cat, "Proximity Alarm"), nullptr);
    EXPECT_EQ(Find(z.cat, "COM Port"), nullptr);
}

// The port list asks the COM table which ports exist and opens none: an open moves RTS, which lights the
// alarm's lamp. Only a list with a port in it changes anything.
TEST(ZoneRows, ThePortListOffersTheTablesPortsWithoutOpeningThem)
{
    struct Case {
        std::vector<int> ports;
        std::vector<std::string> entries;
        std::vector<double> values;
    } cases[] = {
        {{3, 7}, {"Off", "COM3", "COM7"}, {0, 3, 7}},
        {{}, {"Off"}, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.ports.size()) + " ports");
        ComTable table(c.ports);
        std::vector<std::unique_ptr<SerialTest::OpenWatch>> watches;
        for (size_t i = 0; i < c.ports.size(); ++i) {
            watches.push_back(std::make_unique<SerialTest::OpenWatch>(table.Slave(i)));
            ASSERT_TRUE(watches.back()->Valid());
        }
        ZoneRig z(true);
        Alarm& alarm = *z.md.m_pProxAlarm;
        auto* port = Bound<CECombo>(z.cat, &alarm.PA_CommID, ECT_COMBO);
        ASSERT_NE(port, nullptr);
        EXPECT_EQ(PanelRig::Entries(port), c.entries);
        std::vector<double> values;
        for (const CELEnt& e : port->m_list.m_ents)
            values.push_back(e.m_val);
        EXPECT_EQ(values, c.values);
        EXPECT_EQ(port->m_cbObj, c.ports.empty() ? nullptr : static_cast<CObject*>(&alarm));
        for (auto& w : watches)
            EXPECT_FALSE(w->Opened());
    }
}

TEST(ZoneRows, AlarmRowsOpenThePortTheOperatorChooses)
{
    ComTable table({3, 7});
    SerialTest::OpenWatch com3(table.Slave(0)), com7(table.Slave(1));
    ASSERT_TRUE(com3.Valid() && com7.Valid());
    ZoneRig z(true);
    Alarm& alarm = *z.md.m_pProxAlarm;
    auto* lamp = Bound(z.cat, &alarm.PA_LED, ECT_LED);
    ASSERT_NE(lamp, nullptr);
    EXPECT_EQ(alarm.m_pLed, lamp);
    auto* port = Bound<CECombo>(z.cat, &alarm.PA_CommID, ECT_COMBO);
    auto* baud = Bound<CECombo>(z.cat, &alarm.PA_BaudRate, ECT_COMBO);
    CECheck* enable = z.Check("Proximity Alarm");
    ASSERT_TRUE(port && baud && enable);
    EXPECT_EQ(PanelRig::Entries(baud),
              (std::vector<std::string>{"2400", "4800", "9600", "19200", "38400", "57600", "115200"}));

    // Chosen while the alarm is off: nothing opens.
    PanelRig::Choose(port, 2);
    EXPECT_EQ(alarm.PA_CommID, 7);
    EXPECT_FALSE(com7.Opened());
    // The switch opens the chosen port and the lamp says so.
    PanelRig::Click(enable);
    EXPECT_EQ(alarm.PA_Enabled, 1);
    EXPECT_TRUE(com7.Opened());
    EXPECT_EQ(alarm.PA_LED, Alarm::kActive);
    EXPECT_EQ(lamp->m_tip, alarm.StatusText());
    // A new rate or port opens again with it.
    PanelRig::Choose(baud, 2);
    EXPECT_EQ(alarm.PA_BaudRate, 9600);
    EXPECT_TRUE(com7.Opened());
    EXPECT_EQ(alarm.Port().GetBaudRate(), 9600);
    PanelRig::Choose(port, 1);
    EXPECT_TRUE(com3.Opened());
    EXPECT_FALSE(com7.Opened());
    // Off closes the port; the lamp goes dark.
    PanelRig::Click(enable);
    EXPECT_EQ(alarm.PA_LED, Alarm::kInactive);

    const long before = z.Events("MD: Enable Proximity Alarm OFF");
    PanelsOf(z.md).OnBnEnableProxAlarm();
    EXPECT_EQ(z.Events("MD: Enable Proximity Alarm OFF"), before + 1);
}
