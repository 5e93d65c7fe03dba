// Speed-of-sound sources: bank filtering, the live average against the limits, manual values, SetSOS and its lock, where the value comes from, and the "SpdSnd" collection.
#include "core/controls/ECtrl.h"
#include "core/settings/ESet.h"
#include "data/Ping.h"
#include "data/SnsrInf.h"
#include "data/SpdSnd.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

// Broadcasts a speed-of-sound record to every sensor receiver, as a port decoder does.
void Feed(float sos, int bank = 0, double time = 100.0)
{
    CSnsrSOS rec;
    rec.sos = sos;
    rec.sensorId = uint8_t(bank);
    rec.time = time;
    COruWnd::SnsrMsg(SNSR_SOS, &rec);
}

TEST(SpdSnd, LiveAverageIsTakenOnlyWithinTheLimits)
{
    CSpdSnd s;
    // Another bank's record is ignored, and so is a plain record that only says it is type 6.
    Feed(1480.0f, 2);
    CSnsrInf plain;
    plain.type = SNSR_SOS;
    COruWnd::SnsrMsg(SNSR_SOS, &plain);
    EXPECT_EQ(s.GetXd(0.0), 1500.0);
    EXPECT_EQ(s.m_stat.GetCount(), 0u);
    // A first reading of 1700 averages to 1700: refused, time cleared.
    Feed(1700.0f, 0, 50.0);
    EXPECT_EQ(s.GetXd(0.0), 1500.0);
    EXPECT_EQ(s.GetTmSos(), 0.0);

    CSpdSnd t;
    for (int i = 0; i < 25; ++i)
        Feed(1480.0f, 0, 10.0 + i);
    EXPECT_EQ(t.GetAvg(), 1480.0);
    EXPECT_EQ(t.GetTmSos(), 34.0);
    Feed(1700.0f, 0, 40.0);
    EXPECT_NEAR(t.GetAvg(), 1488.8, 1e-9);
    EXPECT_NEAR(t.GetXd(0.0), 1488.8, 1e-9);
    EXPECT_NEAR(t.GetXd(250.0), 1488.8, 1e-9);
    EXPECT_EQ(t.GetTmSos(), 40.0);
}

// A record no water has (a log written before the ports refused such lines) stays out of the average: the good
// readings after it are taken at once, not after the window has forgotten it.
TEST(SpdSnd, ASpeedNoWaterHasNeverEntersTheAverage)
{
    CSpdSnd s;
    for (int i = 0; i < 25; ++i)
        Feed(1490.25f, 0, 10.0 + i);
    for (float wrong : {10.0f, 2500.0f, 1.0f})
        Feed(wrong, 0, 40.0);
    EXPECT_EQ(s.GetXd(0.0), 1490.25);
    EXPECT_EQ(s.GetTmSos(), 34.0);
    Feed(1490.25f, 0, 41.0);
    EXPECT_EQ(s.GetXd(0.0), 1490.25);
    EXPECT_EQ(s.GetAvg(), 1490.25);
    EXPECT_EQ(s.GetTmSos(), 41.0);
}

// A file that kept a speed no water has (saved by a run that took a misread line) gives it to no start: the
// value in force stays, and the file's value is said.
TEST(SpdSnd, ASavedSpeedNoWaterHasIsNotTakenBack)
{
    CSpdSnd s;
    s.m_name = "Sonar";
    CESet in(0);
    CESetObj* o = in.AddCol("SpdSnd")->AddObj("Sonar", "No Data");
    o->Add("SosXd", "10");
    o->Add("SosAvg", "1490.25");
    o->Add("SosUseManual", "2500");
    CSpdSnd::LoadSet(in, 0);
    EXPECT_EQ(s.GetXd(0.0), 1500.0);
    EXPECT_EQ(s.GetAvg(), 1490.25);
    EXPECT_EQ(s.m_sosManual, 1499.2);
    const std::vector<std::string> said = {
        "Sonar/SosXd: 10 m/s is no speed of sound in water (1300 to 1800 m/s): 1500 is kept",
        "Sonar/SosUseManual: 2500 m/s is no speed of sound in water (1300 to 1800 m/s): 1499.2 is kept",
    };
    EXPECT_EQ(in.Replaced(), said);
}

TEST(SpdSnd, ManualValueWinsAndLiveRecordsOnlyFillTheBuffer)
{
    CSpdSnd s;
    s.m_useManual = 1;
    s.CtrlChanged();
    EXPECT_EQ(s.GetXd(0.0), 1499.2);
    EXPECT_EQ(s.GetAvg(), 1499.2);
    Feed(1450.0f);
    EXPECT_EQ(s.m_stat.GetCount(), 1u);
    EXPECT_EQ(s.GetXd(0.0), 1499.2);
    s.SetSOS(1520.0, 9.0);
    EXPECT_EQ(s.GetXd(0.0), 1499.2);
    // Back to live: the buffer's average applies at once.
    s.m_useManual = 0;
    s.CtrlChanged();
    EXPECT_EQ(s.GetXd(0.0), 1450.0);
    // Live off also means the manual value.
    s.m_live = 0;
    s.CtrlChanged();
    EXPECT_EQ(s.GetXd(0.0), 1499.2);
}

TEST(SpdSnd, SetSOSHonoursTheLimits)
{
    CSpdSnd s;
    s.SetSOS(1510.0, 7.0);
    EXPECT_EQ(s.GetXd(0.0), 1510.0);
    EXPECT_EQ(s.GetTmSos(), 7.0);
    s.SetSOS(1200.0, 8.0);
    EXPECT_EQ(s.GetXd(0.0), 1510.0);
    EXPECT_EQ(s.GetAvg(), 1510.0);
    EXPECT_EQ(s.GetTmSos(), 0.0);
    s.SetMinMax(1000.0, 2000.0);
    double lo, hi;
    s.GetMinMax(lo, hi);
    EXPECT_EQ(lo, 1000.0);
    EXPECT_EQ(hi, 2000.0);
    s.SetSOS(1200.0, 9.0);
    EXPECT_EQ(s.GetXd(0.0), 1200.0);
}

TEST(SpdSnd, CollectionKeepsItsSwappedKeysAndCreatesOnlyWhenAsked)
{
    {
        CSpdSnd a;
        a.m_name = "Sonar";
        a.m_useManual = 1;
        a.m_sosManual = 1490.5;
        a.m_bank = 3;
        a.CtrlChanged();
        CESet out;
        CSpdSnd::SaveSet(out);
        CESetObj* o = out.GetCol("SpdSnd")->GetObj("Sonar");
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->type, "No Data");
        std::string v;
        ASSERT_EQ(o->GetItm("SosManual", v), 1);
        EXPECT_EQ(v, "1");
        ASSERT_EQ(o->GetItm("SosUseManual", v), 1);
        EXPECT_EQ(v, "1490.5");
    }
    EXPECT_EQ(CSpdSnd::GetSpdSnd("Sonar"), nullptr);

    CESet in(0);
    CESetObj* o = in.AddCol("SpdSnd")->AddObj("Tow", "No Data");
    o->Add("SosManual", "1");
    o->Add("SosUseManual", "1477.25");
    o->Add("SosBank", "4");
    CSpdSnd::LoadSet(in, 0);
    EXPECT_EQ(CSpdSnd::GetSpdSnd("Tow"), nullptr);
    CSpdSnd::LoadSet(in, 1);
    CSpdSnd* made = CSpdSnd::GetSpdSnd("Tow");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->m_useManual, 1);
    EXPECT_EQ(made->m_sosManual, 1477.25);
    EXPECT_EQ(made->m_bank, 4);
    delete made;
    EXPECT_EQ(CSpdSnd::GetSpdSnd("Tow"), nullptr);
    EXPECT_EQ(CSpdSnd::s_spdSnd.GetCount(), 0);
}

TEST(SpdSnd, DestroyedSourceHearsNoMoreRecords)
{
    auto* s = new CSpdSnd;
    s->m_name = "Gone";
    delete s;
    Feed(1480.0f); // would reach freed memory if the source were still a receiver
    EXPECT_EQ(CSpdSnd::GetSpdSnd("Gone"), nullptr);
}

TEST(SpdSnd, SetSOSFromAnotherThreadWhileTheMainThreadReads)
{
    CSpdSnd s;
    std::atomic<bool> stop{false};
    std::thread acq([&] {
        for (int i = 0; !stop; ++i)
            s.SetSOS(i % 2 ? 1450.0 : 1550.0, i);
    });
    for (int i = 0; i < 20000; ++i) {
        const double v = s.GetXd(0.0);
        ASSERT_TRUE(v == 1500.0 || v == 1450.0 || v == 1550.0) << v;
        (void)s.GetAvg();
        (void)s.GetTmSos();
    }
    stop = true;
    acq.join();
}

TEST(SpdSnd, TheSourceSaysWhereItsValueComesFrom)
{
    CSpdSnd s;
    struct Step {
        const char* what;
        void (*act)(CSpdSnd&);
        int16_t source;
    };
    const Step steps[] = {
        {"live, nothing taken yet: waiting for an instrument", [](CSpdSnd&) {}, PingSosSource::kExternal},
        {"the heads' mean", [](CSpdSnd& s) { s.SetSOS(1510.0, 7.0); }, PingSosSource::kMeasured},
        {"an instrument's record", [](CSpdSnd&) { Feed(1480.0f); }, PingSosSource::kExternal},
        {"a mean outside the limits still names the heads", [](CSpdSnd& s) { s.SetSOS(1200.0, 9.0); },
         PingSosSource::kMeasured},
        {"manual", [](CSpdSnd& s) { s.m_useManual = 1; }, PingSosSource::kFixed},
        {"manual ignores the heads", [](CSpdSnd& s) { s.SetSOS(1520.0, 10.0); }, PingSosSource::kFixed},
        {"manual ignores records", [](CSpdSnd&) { Feed(1490.0f); }, PingSosSource::kFixed},
        {"live again: the last live value's kind", [](CSpdSnd& s) { s.m_useManual = 0; }, PingSosSource::kMeasured},
        {"live updates off", [](CSpdSnd& s) { s.m_live = 0; }, PingSosSource::kFixed},
    };
    for (const Step& st : steps) {
        st.act(s);
        EXPECT_EQ(s.GetSource(), st.source) << st.what;
    }
}

TEST(SpdSnd, SetSOSWaitsForTheManualCheckBoxBeingWritten)
{
    CSpdSnd s;
    CECtrl* manual = nullptr;
    for (CECtrl* c : s.ctrls)
        if (c->m_text == "Use Manual SOS")
            manual = c;
    ASSERT_NE(manual, nullptr);
    ASSERT_NE(manual->m_mutex, nullptr);
    // The check box holds its lock while it writes; the acquisition thread's mean arrives meanwhile.
    manual->m_mutex->Lock();
    std::promise<void> started;
    std::thread acq([&] {
        started.set_value();
        s.SetSOS(1510.0, 7.0);
    });
    started.get_future().wait();
    manual->SetVal(1);
    manual->m_mutex->Unlock();
    acq.join();
    // The mean read the choice after the write: the manual value stays.
    EXPECT_EQ(s.GetXd(0.0), 1500.0);
    EXPECT_EQ(s.GetTmSos(), 0.0);
}

} // namespace
