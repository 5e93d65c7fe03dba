// Tests of the engine's output rows on a real sonar task: the daily report time fields, the JSON, heartbeat and buoy rows, and the logging check boxes, driven through their controls.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/base/OruMsg.h"
#include "core/controls/ECheck.h"
#include "core/controls/EEdit.h"
#include "core/controls/EList.h"
#include "platform/gui/Synth.h"
#include "sequencer/detect/tests/EngineRig.h"
#include "sequencer/detectpanels/tests/PanelRig.h"
#include "sequencer/targets/TidoraParentTgt.h"

using PanelRig::Bound;
using PanelRig::Find;
using PanelRig::PanelsOf;

namespace {

// Every output row on one shown panel of the task's engine.
struct OutputPanel {
    // The layout flag is set before the rows are added, because the builders choose their rows by
    // it; setting it later would leave the wrong rows in the category. Show comes last, when the
    // category is complete. The struct keeps a reference into the rig, so the rig must be declared
    // first and outlive it.
    explicit OutputPanel(EngineRig& rig, bool tidora = false) : md(*rig.md)
    {
        md.m_bTidoraMode = tidora;
        cat = panel.GetCat("Outputs");
        PanelsOf(md).AddDailyReportControls(cat);
        PanelsOf(md).AddTimeZoneOffsetControls(nullptr, cat);
        PanelsOf(md).AddJSONPayloadFrequencyControls(cat);
        PanelsOf(md).AddJSONHeartbeatHealthcheckControls(cat);
        PanelsOf(md).AddHTTPPostControls(cat);
        PanelsOf(md).AddBuoyLatLongControls(cat);
        panel.Show();
    }
    // A row is found by the address of the variable it is bound to, not by its label, so renaming
    // a label does not break these lookups. Callers check the result for null before typing.
    CEEdit* Edit(const void* field) { return Bound<CEEdit>(cat, field, ECT_EDIT); }
    CECheck* Check(const char* text) { return Find<CECheck>(cat, text); }

    CLumMD& md;
    PanelRig::Panel panel{"Outputs"};
    CCtrlCat* cat = nullptr;
};

// Compares whole lines, so a changed prefix, space or number format counts as not logged. The log
// is read again on each call, which lets a test ask right after it has driven a control.
bool Logged(EngineRig& rig, const std::string& line)
{
    const std::vector<std::string> all = EngineEvents(rig.dir.Dir().path());
    return std::find(all.begin(), all.end(), line) != all.end();
}

} // namespace

TEST(LumMDOutputRows, ReportTimeFieldsTakeWholeNumbersInRangeAndShowTwoDigits)
{
    struct Case {
        int field; // 0 hour, 1 minute, 2 second
        const char* typed;
        const char* shown;
        int value;
    };
    // A value out of range becomes 0 and is not clamped to the nearest limit: "24" hours gives 0,
    // not 23, and "60" minutes gives 0, not 59. Text that is not a number ends the same way.
    const Case cases[] = {
        {0, "7", "07", 7},   {0, "24", "00", 0}, {0, "x", "00", 0}, {0, "0", "00", 0},  {0, "23", "23", 23},
        {1, "59", "59", 59}, {1, "60", "00", 0}, {2, "5", "05", 5}, {2, "-3", "00", 0},
    };
    EngineRig rig;
    OutputPanel p(rig);
    CLumMD& md = p.md;
    // Case::field indexes both arrays, so they must stay in the same order: hour, minute, second.
    std::string* texts[] = {&md.m_sReportHour, &md.m_sReportMinute, &md.m_sReportSecond};
    int* values[] = {&md.m_iReportHour, &md.m_iReportMinute, &md.m_iReportSecond};
    // The cases share one panel, so a field enters a case with the value the former one left.
    // After "7" stores 7, "24" must bring the hour back to 0, which shows that bad text resets the
    // field instead of keeping its old value.
    for (const Case& c : cases) {
        CEEdit* edit = p.Edit(texts[c.field]);
        ASSERT_NE(edit, nullptr);
        PanelRig::Type(edit, c.typed);
        EXPECT_EQ(*values[c.field], c.value) << c.field << " \"" << c.typed << "\"";
        EXPECT_EQ(*texts[c.field], c.shown) << c.field << " \"" << c.typed << "\"";
        EXPECT_EQ(edit->GetWindowText(), c.shown) << c.field << " \"" << c.typed << "\"";
    }
}

TEST(LumMDOutputRows, ReportTimeFieldsShowTheStoredTimeAndTabFromHourToSecond)
{
    EngineRig rig;
    // The numbers are stored before the panel is built, and the texts must follow from them: 6 is
    // shown as "06". The second is left as the rig sets it and reads "00".
    rig.md->m_iReportHour = 6;
    rig.md->m_iReportMinute = 30;
    OutputPanel p(rig);
    CEEdit* hour = p.Edit(&p.md.m_sReportHour);
    CEEdit* minute = p.Edit(&p.md.m_sReportMinute);
    CEEdit* second = p.Edit(&p.md.m_sReportSecond);
    ASSERT_TRUE(hour && minute && second);
    EXPECT_EQ(hour->GetWindowText(), "06");
    EXPECT_EQ(minute->GetWindowText(), "30");
    EXPECT_EQ(second->GetWindowText(), "00");

    hour->SetFocus();
    // The message queue is pumped after each key, before the focus is read, so that a focus change
    // still waiting there is carried out first.
    Gui::Synth::Key(hour, VK_TAB);
    TestGui::Pump();
    EXPECT_EQ(CWnd::GetFocus(), minute);
    Gui::Synth::Key(minute, VK_TAB);
    TestGui::Pump();
    EXPECT_EQ(CWnd::GetFocus(), second);
    // The last argument reverses the direction, as Shift+Tab does, so the focus goes from second
    // back to minute.
    Gui::Synth::Key(second, VK_TAB, true);
    TestGui::Pump();
    EXPECT_EQ(CWnd::GetFocus(), minute);
}

TEST(LumMDOutputRows, HeartbeatMinutesSetTheFrequencyInSeconds)
{
    EngineRig rig;
    OutputPanel p(rig);
    CEEdit* minutes = p.Edit(&p.md.m_iHealthCheckMinutes);
    ASSERT_NE(minutes, nullptr);
    PanelRig::Type(minutes, "5");
    EXPECT_EQ(p.md.m_iHealthCheckMinutes, 5);
    // The field holds minutes and the frequency seconds: 5 * 60 = 300. The log line gives the
    // minutes as typed.
    EXPECT_EQ(p.md.JSONHealthCheckFrequency, 300.0);
    EXPECT_TRUE(Logged(rig, "MD:JSON Health Check Frequency Changed: 5"));

    // Beyond the hour the field refuses the text and the frequency stays.
    PanelRig::Type(minutes, "61");
    // Unlike the report time fields, which fall to 0 on bad input, this one keeps the last good
    // value.
    EXPECT_EQ(p.md.m_iHealthCheckMinutes, 5);
    EXPECT_EQ(p.md.JSONHealthCheckFrequency, 300.0);
}

TEST(LumMDOutputRows, JsonFrequencyLogsItsNewValue)
{
    EngineRig rig;
    OutputPanel p(rig);
    CEEdit* freq = p.Edit(&p.md.JSONPostingFrequency);
    ASSERT_NE(freq, nullptr);
    PanelRig::Type(freq, "2.5");
    EXPECT_EQ(p.md.JSONPostingFrequency, 2.5);
    // The value is logged in short form, "2.5", while the buoy line further down prints six
    // decimals.
    EXPECT_TRUE(Logged(rig, "MD:JSON Posting Frequency Changed: 2.5"));
}

TEST(LumMDOutputRows, BuoyEditsBroadcastThePosition)
{
    EngineRig rig;
    OutputPanel p(rig);
    CEEdit* lat = p.Edit(&p.md.m_vBuoyLatLong.x);
    CEEdit* lon = p.Edit(&p.md.m_vBuoyLatLong.y);
    ASSERT_TRUE(lat && lon);
    // Counted after the panel is up, so that messages sent while the rig and rows were being built
    // do not enter the result.
    const int before = rig.rec.Count(ORUMSG_BUOY_POS);
    PanelRig::Type(lat, "-34.5");
    PanelRig::Type(lon, "150.25");
    // Each of the two edits sends one message, even though the first changes just half of the
    // position. The last message carries both halves, latitude first.
    EXPECT_EQ(rig.rec.Count(ORUMSG_BUOY_POS), before + 2);
    const auto heard = rig.rec.Last(ORUMSG_BUOY_POS);
    ASSERT_TRUE(heard.has_value());
    EXPECT_EQ(heard->values[0], -34.5);
    EXPECT_EQ(heard->values[1], 150.25);
    EXPECT_TRUE(Logged(rig, "MD: Buoy LatLong Changed: -34.500000 150.250000"));

    // Beyond the poles the text is refused: nothing more is broadcast.
    PanelRig::Type(lat, "91");
    EXPECT_EQ(p.md.m_vBuoyLatLong.x, -34.5);
    EXPECT_EQ(rig.rec.Count(ORUMSG_BUOY_POS), before + 2);
}

TEST(LumMDOutputRows, HttpChoiceIsKeptWithoutAHandler)
{
    EngineRig rig;
    OutputPanel p(rig);
    auto* http = Bound<CECombo>(p.cat, &p.md.EnableHTTP_POSTs, ECT_COMBO);
    ASSERT_NE(http, nullptr);
    EXPECT_EQ(PanelRig::Entries(http), (std::vector<std::string>{"Do not prepare or transmit target data",
                                                                 "Create JSON payloads for COM port"}));
    // No object is set to be called back, so the stored choice must come from the control's own
    // binding to the field.
    EXPECT_EQ(http->m_cbObj, nullptr);
    PanelRig::Choose(http, 0);
    EXPECT_EQ(p.md.EnableHTTP_POSTs, 0);
}

TEST(LumMDOutputRows, LoggingChecksLogTheirStateAndTheTurbineLayoutAddsTwo)
{
    struct Case {
        const char* check;
        int CLumMD::*field;
        const char* on;
        const char* off;
    };
    const Case cases[] = {
        {"Log Target Data", &CLumMD::MD_LogTgtData, "MD: LOG:MD LOGGING ON", "MD: LOG:MD LOGGING OFF"},
        {"Incl. Potentials", &CLumMD::m_bInclPotentials, "MD: LOG:INCL. POTENTIALS ON", "MD: LOG:INCL. POTENTIALS OFF"},
        {"Log All Tgts", &CLumMD::m_bLogAllTgts, "MD: LOG:LOG ALL TGTS ON", "MD: LOG:LOG ALL TGTS OFF"},
    };
    EngineRig rig;
    OutputPanel p(rig, true);
    for (const Case& c : cases) {
        CECheck* check = p.Check(c.check);
        ASSERT_NE(check, nullptr) << c.check;
        // Two clicks bring the field back to where it began, so both the ON and the OFF line must
        // appear whichever state the box started in.
        const int was = p.md.*c.field;
        PanelRig::Click(check);
        EXPECT_NE(p.md.*c.field, was) << c.check;
        PanelRig::Click(check);
        EXPECT_EQ(p.md.*c.field, was) << c.check;
        EXPECT_TRUE(Logged(rig, c.on)) << c.check;
        EXPECT_TRUE(Logged(rig, c.off)) << c.check;
    }

    // The plain layout needs its own rig and panel, since the first panel's rows were already
    // chosen with the turbine flag set.
    EngineRig plain;
    OutputPanel q(plain, false);
    EXPECT_NE(q.Check("Log Target Data"), nullptr);
    EXPECT_EQ(q.Check("Incl. Potentials"), nullptr);
    EXPECT_EQ(q.Check("Log All Tgts"), nullptr);
    EXPECT_NE(q.Check("Target CSVs"), nullptr);
    EXPECT_NE(q.Check("Replay All Frames"), nullptr);
}

TEST(LumMDOutputRows, LocalTimeReachesEveryParentTarget)
{
    EngineRig rig;
    OutputPanel p(rig);
    auto a = std::make_shared<CTidoraParentTgt>();
    auto b = std::make_shared<CTidoraParentTgt>();
    // The targets join the list after the rows are built, so the click handler has to walk the
    // list as it stands at that moment. The test keeps its own shared pointers to read the flags
    // back.
    p.md.m_tidoraParentList = {a, b};
    CECheck* local = p.Check("Use local time for reporting");
    ASSERT_NE(local, nullptr);
    PanelRig::Click(local);
    EXPECT_EQ(p.md.UseLocalTimeForReporting, 1);
    EXPECT_TRUE(a->m_bUseLocalTime);
    EXPECT_TRUE(b->m_bUseLocalTime);
    EXPECT_TRUE(Logged(rig, "MD: Enable Use Local Time: 1"));
    PanelRig::Click(local);
    EXPECT_FALSE(a->m_bUseLocalTime);
    EXPECT_FALSE(b->m_bUseLocalTime);
}
