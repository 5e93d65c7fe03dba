// The recording and replay status lines on real windows: the time-left estimate fed scripted disks,
// per destination, low-disk alarms held with the views, colours of failed destinations, elided paths.
#include "app/workspace/WkspLog.h"
#include "app/workspace/WkspPlay.h"
#include "core/base/Oru.h"
#include "core/base/OruMsg.h"
#include "core/tests/GuiFixture.h"
#include "platform/gui/Image.h"
#include "task/framework/Task.h"
#include "task/view/TskWnd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using TestGui::Pump;
constexpr int64_t GB = 1000000000LL;
constexpr int64_t MB = 1000000LL;

// Disks whose free space the test sets, and the status lines and alarms they cause.
struct Disks {
    std::map<std::string, int64_t> freeBytes;
    std::map<std::string, double> percent;
    std::vector<Oru::Report> reports;
    Disks()
    {
        Oru::SetReportHook([this](const Oru::Report& r) {
            if (r.kind == Oru::ReportKind::Alarm || r.kind == Oru::ReportKind::Status)
                reports.push_back(r);
        });
    }
    ~Disks() { Oru::SetReportHook(nullptr); }
    CWkspLog::DsrFn Source()
    {
        return [this](const std::string& f, double& pct) {
            auto it = freeBytes.find(f);
            pct = it == freeBytes.end() ? -1.0 : percent[f];
            return it == freeBytes.end() ? int64_t(-1) : it->second;
        };
    }
    int Count(Oru::ReportKind kind, uint32_t code) const
    {
        int n = 0;
        for (const Oru::Report& r : reports)
            n += (r.kind == kind && r.code == code) ? 1 : 0;
        return n;
    }
};

struct Panel {
    CWkspLog log;
    Disks disks;
    explicit Panel(const std::string& a = "/rec/a", const std::string& b = "")
    {
        log.m_dsr = disks.Source();
        log.m_status.m_logging = 1;
        log.m_status.m_folderA = a;
        log.m_status.m_folderB = b;
    }
};

TEST(WkspLog, TimeLeftText)
{
    struct Case {
        int64_t freeBytes;
        const char* text;
    };
    // 1 MB written per second for 7 s, then that much free.
    const Case cases[] = {{36 * GB, "10.0hrs"}, {100 * GB, "1.2dys"}, {43199 * MB, "12.0hrs"}, {43200 * MB, "0.5dys"}};
    for (const Case& c : cases) {
        Panel p;
        p.disks.freeBytes["/rec/a"] = c.freeBytes + 7 * MB;
        p.log.OnPoll(100.0);
        p.log.OnPoll(107.0);
        p.disks.freeBytes["/rec/a"] = c.freeBytes;
        p.log.OnPoll(114.0);
        EXPECT_EQ(p.log.m_remaining, c.text) << c.freeBytes;
        EXPECT_DOUBLE_EQ(p.log.m_disk[0].rate, double(MB));
    }
}

TEST(WkspLog, EstimatesOnlyWhileRecordingAndAfterSixSeconds)
{
    Panel p;
    p.disks.freeBytes["/rec/a"] = 50 * GB;
    p.log.OnPoll(100.0); // the first poll only remembers its time
    EXPECT_EQ(p.disks.Count(Oru::ReportKind::Status, 6010), 0);
    p.log.OnPoll(105.0);
    EXPECT_EQ(p.disks.Count(Oru::ReportKind::Status, 6010), 0) << "5 s after: nothing";
    p.log.OnPoll(107.0);
    ASSERT_EQ(p.disks.Count(Oru::ReportKind::Status, 6010), 1);
    EXPECT_NE(p.disks.reports.back().text.find("int:7.000"), std::string::npos) << p.disks.reports.back().text;
    EXPECT_NE(p.disks.reports.back().text.find("DSR: 47683.716Mb"), std::string::npos) << p.disks.reports.back().text;
    // Nothing used: neither the average nor the text moves.
    p.log.OnPoll(114.0);
    EXPECT_TRUE(p.log.m_remaining.empty());
    p.disks.freeBytes["/rec/a"] = 50 * GB - 70 * MB;
    p.log.OnPoll(121.0);
    const std::string before = p.log.m_remaining;
    EXPECT_FALSE(before.empty());
    p.disks.freeBytes["/rec/a"] = 50 * GB; // space came back
    p.log.OnPoll(128.0);
    EXPECT_EQ(p.log.m_remaining, before);
    // Stopped: frozen, however long the pause.
    p.log.m_status.m_logging = 0;
    const size_t lines = p.disks.reports.size();
    p.log.OnPoll(500.0);
    EXPECT_EQ(p.disks.reports.size(), lines);
    // A disk that cannot be asked keeps the previous figure.
    p.log.m_status.m_logging = 1;
    p.disks.freeBytes.erase("/rec/a");
    p.log.OnPoll(510.0);
    EXPECT_EQ(p.log.m_disk[0].prevFree, 50 * GB);
}

TEST(WkspLog, EachDestinationHasItsOwnEstimateAndTheShorterIsShown)
{
    Panel p("/rec/a", "/rec/b");
    p.disks.freeBytes = {{"/rec/a", 100 * GB}, {"/rec/b", 10 * GB}};
    p.log.OnPoll(100.0);
    p.log.OnPoll(110.0);
    p.disks.freeBytes = {{"/rec/a", 100 * GB - 10 * MB}, {"/rec/b", 10 * GB - 10 * MB}};
    p.log.OnPoll(120.0);
    // Both at 1 MB/s: a lasts about 27.8 hours, b about 2.8.
    EXPECT_EQ(p.log.m_disk[0].text, "1.2dys");
    EXPECT_EQ(p.log.m_disk[1].text, "2.8hrs");
    EXPECT_EQ(p.log.m_remaining, "2.8hrs");
    EXPECT_EQ(p.disks.Count(Oru::ReportKind::Status, 6010), 2);
    EXPECT_EQ(p.disks.Count(Oru::ReportKind::Status, 6011), 2);

    // A destination without a folder: no line, no alarm, no estimate.
    Panel q("/rec/a", "");
    q.disks.freeBytes = {{"/rec/a", 100 * GB}};
    q.log.OnPoll(100.0);
    q.log.OnPoll(110.0);
    EXPECT_EQ(q.disks.Count(Oru::ReportKind::Status, 6011), 0);
    EXPECT_EQ(q.disks.Count(Oru::ReportKind::Alarm, 6161), 0);
}

// The low-disk line: raised once as the disk runs low, said again only when its percentage changes, cleared once
// there is room again, also after the recording stopped (the logger stops on a full disk).
TEST(WkspLog, LowDiskAlarmTellsThePresentPercentAndClearsWhenRoomIsBack)
{
    Panel p("/rec/a", "/rec/b");
    p.disks.freeBytes = {{"/rec/a", CWkspLog::kLowDisk - 1}, {"/rec/b", 5 * GB}};
    p.disks.percent = {{"/rec/a", 0.4}, {"/rec/b", 9.0}};
    const auto said = [&] {
        std::vector<std::pair<int, std::string>> lines;
        for (const Oru::Report& r : p.disks.reports)
            if (r.kind == Oru::ReportKind::Alarm) {
                EXPECT_EQ(r.code, 6160u);
                lines.emplace_back(r.state, r.text);
            }
        return lines;
    };
    using Lines = std::vector<std::pair<int, std::string>>;
    double t = 100.0;
    p.log.OnPoll(t);
    for (int i = 0; i < 3; ++i)
        p.log.OnPoll(t += 7.0);
    EXPECT_EQ(said(), (Lines{{2, "Disk space remaining 0.4 percent"}}));
    p.disks.percent["/rec/a"] = 0.2;
    p.log.OnPoll(t += 7.0);
    p.log.OnPoll(t += 7.0);
    EXPECT_EQ(said(), (Lines{{2, "Disk space remaining 0.4 percent"}, {2, "Disk space remaining 0.2 percent"}}));

    // The recording stops; room made at exactly one gibibyte clears the line, and the panel stops looking.
    p.log.m_status.m_logging = 0;
    p.log.OnPoll(t += 7.0);
    p.disks.freeBytes["/rec/a"] = CWkspLog::kLowDisk;
    p.log.OnPoll(t += 7.0);
    EXPECT_EQ(said().back(), (std::pair<int, std::string>{-1, ""}));
    const size_t statuses = p.disks.reports.size();
    p.disks.freeBytes["/rec/a"] = 100;
    p.log.OnPoll(t += 7.0);
    EXPECT_EQ(p.disks.reports.size(), statuses) << "not recording, nothing to look at";
    // The next recording that finds the disk low says it again.
    p.log.m_status.m_logging = 1;
    p.log.OnPoll(t += 7.0);
    EXPECT_EQ(said().back(), (std::pair<int, std::string>{2, "Disk space remaining 0.2 percent"}));
    p.disks.freeBytes["/rec/a"] = 5 * GB;
    p.log.OnPoll(t += 7.0);
    EXPECT_EQ(said().back().first, -1);
}

// A panel that goes gives its hold back: the line stays until a holder still looking finds room.
TEST(WkspLog, AGonePanelLeavesTheLineToThoseThatStillLook)
{
    Disks disks;
    auto low = std::make_unique<CWkspLog>();
    CWkspLog stays;
    for (CWkspLog* log : {low.get(), &stays}) {
        log->m_dsr = disks.Source();
        log->m_status.m_logging = 1;
    }
    low->m_status.m_folderA = "/rec/low";
    stays.m_status.m_folderA = "/rec/roomy";
    disks.freeBytes = {{"/rec/low", 100}, {"/rec/roomy", 5 * GB}};
    low->OnPoll(100.0);
    low->OnPoll(107.0);
    ASSERT_EQ(disks.Count(Oru::ReportKind::Alarm, 6160), 1);
    low.reset();
    stays.OnPoll(100.0);
    stays.OnPoll(107.0);
    ASSERT_EQ(disks.Count(Oru::ReportKind::Alarm, 6160), 2);
    const auto last = std::find_if(disks.reports.rbegin(), disks.reports.rend(),
                                   [](const Oru::Report& r) { return r.kind == Oru::ReportKind::Alarm; });
    EXPECT_EQ(last->state, -1);
}

// The sonar views judge the data folder's disk by its percentage, the panel by its free bytes: one line between
// them, which stays while either finds the disk low.
TEST(WkspLog, TheLowDiskLineIsOneWithTheViews)
{
    class Task : public CTask {
    public:
        Task() { COruWnd::m_name = "Disk Task"; }
        void Digitise(CTgtImg*) override {}
        void CalcTgts(CTgtRec*) override {}
    } task;
    const std::string data = Oru::dataDir, data2 = Oru::dataDir2;
    Oru::dataDir = "/no/such/folder/h106/"; // the view reads -1 percent
    Oru::dataDir2.clear();
    Panel p("/rec/a");
    p.disks.freeBytes["/rec/a"] = 5 * GB;
    CTskWnd view;
    view.ParseOptions(", Task = Disk Task");
    view.OnInfoMsg(ORUMSG_LOG, COruWnd::IntPayload(1));
    view.OnPoll(100.0);
    view.OnPoll(107.0);
    p.log.OnPoll(100.0);
    p.log.OnPoll(107.0);
    EXPECT_EQ(p.disks.Count(Oru::ReportKind::Alarm, 6160), 1) << "the panel's room does not clear the view's line";
    Oru::dataDir = testing::TempDir();
    view.OnPoll(114.0);
    ASSERT_EQ(p.disks.Count(Oru::ReportKind::Alarm, 6160), 2) << "the view finds room too";
    const auto last = std::find_if(p.disks.reports.rbegin(), p.disks.reports.rend(),
                                   [](const Oru::Report& r) { return r.kind == Oru::ReportKind::Alarm; });
    EXPECT_EQ(last->state, -1);
    Oru::dataDir = data;
    Oru::dataDir2 = data2;
}

TEST(WkspLog, DrawsFailedDestinationsRedWhileRecording)
{
    CWkspLog log;
    TestGui::Show(log, 640, 18);
    CLogInf inf;
    inf.m_logging = 1;
    inf.m_mainStatus = 2; // Failed
    inf.m_auxStatus = 1;
    inf.m_file = "run";
    COruWnd::InfoMsg(ORUMSG_LOG_STATUS, &inf);
    EXPECT_EQ(log.m_status.m_mainStatus, 2);
    auto count = [&](COLORREF c, int x0, int x1) {
        CImage img;
        EXPECT_TRUE(Gui::RenderWindow(&log, img));
        int n = 0;
        for (int y = 0; y < img.GetHeight(); ++y)
            for (int x = x0; x < x1 && x < img.GetWidth(); ++x)
                n += img.GetPixel(x, y) == c ? 1 : 0;
        return n;
    };
    EXPECT_GT(count(RGB(255, 0, 0), 423, 466), 0) << "main: Failed";
    EXPECT_EQ(count(RGB(255, 0, 0), 498, 541), 0) << "aux: On";
    EXPECT_GT(count(0x00ff00, 252, 376), 0) << "record counts in green";
    inf.m_logging = 0;
    COruWnd::InfoMsg(ORUMSG_LOG_STATUS, &inf);
    EXPECT_EQ(count(RGB(255, 0, 0), 0, 640), 0) << "not recording: no red, no green";
    EXPECT_EQ(count(0x00ff00, 0, 640), 0);
}

TEST(WkspPlay, ALongPathIsElidedInTheMiddleWithinItsBox)
{
    CWkspPlay play;
    TestGui::Show(play, 640, 18);
    CPlayInf inf;
    inf.m_play = 1;
    inf.m_file = "/data/LumaroData/Logs/a/very/long/folder/name/that/goes/on/and/on/Lumaro_20240205_130405.ecd";
    inf.m_dataPos = 12;
    inf.m_snsrPos = 345;
    inf.m_status = "Playing";
    COruWnd::InfoMsg(ORUMSG_PLAY_STATUS, &inf);
    EXPECT_EQ(play.m_status.m_snsrPos.Get(), 345);
    CImage img;
    ASSERT_TRUE(Gui::RenderWindow(&play, img));
    int inside = 0, beyond = 0;
    for (int y = 0; y < img.GetHeight(); ++y)
        for (int x = 30; x < 252; ++x) {
            if (img.GetPixel(x, y) != 0x00ff00)
                continue;
            (x < CWkspPlay::kFileBox.right ? inside : beyond) += 1;
        }
    EXPECT_GT(inside, 0);
    EXPECT_EQ(beyond, 0) << "the name stays inside its box";
}

} // namespace
