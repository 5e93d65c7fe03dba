// Tests of the data logger on real files: roll-over, the secondary destination, low disk, failed destinations,
// stops with sensor data, names taken by a replayed recording, lost links (repeated, from another thread),
// retention, a recorder killed mid-image, and a data folder that could not be locked refusing recordings.
#include "app/base/AppReportCodes.h"
#include "app/base/DataFolderLock.h"
#include "app/record/FileLdr.h"
#include "app/record/LogStream.h"
#include "app/record/ToLogger.h"
#include "app/record/ToLoggerRetention.h"
#include "app/record/tests/LogTestUtil.h"

#include "core/base/Oru.h"
#include "core/base/OruMsg.h"
#include "core/report/MsgBox.h"
#include "core/settings/ESet.h"
#include "data/SnsrInf.h"
#include "data/TgtImg.h"
#include "platform/gui/App.h"
#include "platform/sys/Paths.h"
#include "sequencer/detect/LumMD.h"
#include "sequencer/sonartask/TskLumaro.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <thread>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace logtest;
namespace fs = std::filesystem;

namespace {

// Keeps the info broadcasts that reach it.
class InfoTap : public COruWnd {
public:
    InfoTap() { s_infoRx.AddTail(this); }
    ~InfoTap() override { Unlink(); }
    // Only what the main thread sends: a lost link comes on another thread.
    void OnInfoMsg(int id, void* p) override
    {
        if (!Gui::IsMainThread())
            return;
        ids.push_back(id);
        if (id == ORUMSG_LOG_STATUS)
            last = *static_cast<CLogInf*>(p);
        if (id == ORUMSG_LOG || id == ORUMSG_LOG_REQUEST)
            payloads.push_back({id, COruWnd::PayloadInt(p)});
    }
    int Count(int id) const { return int(std::count(ids.begin(), ids.end(), id)); }
    std::vector<int> ids;
    std::vector<std::pair<int, int>> payloads;
    CLogInf last;
};

// Recordings' start: 5 March 2024 around 14:22 UTC, in system time.
constexpr double kT0 = 1709648553.0 - 315532800.0;

class Logger : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("TZ", "UTC", 1);
        tzset();
        log.m_logInf.m_folderA = dir / "A";
        log.m_freeSpace = [this](const std::string& root) {
            return root.find("/B") != std::string::npos ? freeB : freeA;
        };
        log.m_eventLog = [this](const std::string& line) { events.push_back(line); };
        log.m_clock = [this] { return now; };
        log.m_imgA.m_rleThresh = 0;
        log.m_imgB.m_rleThresh = 0;
        FillImg(img, 3, 8, 8);
    }
    void TearDown() override { CTgtImg::CleanupStatic(); }

    // A record stamped t by a source whose clock agrees with the PC's, which then reads t.
    void Image(double t)
    {
        now = t;
        img.m_tgtRec.m_tm = t;
        log.OnDataMsg(ORUMSG_IMAGE, &img);
    }
    void Snsr(double t)
    {
        now = t;
        auto s = MakeSnsr(SNSR_POS, t);
        log.OnSnsrMsg(SNSR_POS, s.get());
    }
    void Start() { log.OnInfoMsg(ORUMSG_LOG, COruWnd::IntPayload(1)); }
    void Stop() { log.OnInfoMsg(ORUMSG_LOG, COruWnd::IntPayload(0)); }
    std::string PathA(const std::string& rel) const { return dir / ("A/" + rel); }

    TempDir dir;
    double now = kT0; // the PC's clock
    double freeA = 100.0, freeB = 100.0;
    std::vector<std::string> events;
    InfoTap tap;
    CToLogger log;
    CTgtImg img;
};

} // namespace

TEST_F(Logger, ImageThreeThousandClosesTheFileAndTheNextOpensANumberedOne)
{
    Start();
    for (int i = 0; i < CToLogger::kMaxImagesPerFile; ++i)
        Image(kT0 + i * 1e-4);
    EXPECT_EQ(log.m_openPending, 1);
    EXPECT_FALSE(log.m_imgA.IsOpen());
    Image(kT0 + 0.5);
    EXPECT_EQ(log.m_logInf.m_dataRecs, 1);
    EXPECT_EQ(log.m_curFile, "LD20240305/142233_1_IMG.ecd");
    Stop();

    Collect first, second;
    EXPECT_EQ(ReadFile(PathA("LD20240305/142233_IMG.ecd"), first), CLogReader::End::EndWord);
    EXPECT_EQ(first.imgs.size(), size_t(CToLogger::kMaxImagesPerFile));
    EXPECT_EQ(ReadFile(PathA("LD20240305/142233_1_IMG.ecd"), second), CLogReader::End::EndWord);
    ASSERT_EQ(second.imgs.size(), 1u);
    EXPECT_EQ(second.imgs[0]->m_tgtRec.m_tm, kT0 + 0.5);
}

TEST_F(Logger, SensorRecordHundredThousandIsWrittenThenTheFileCloses)
{
    Start();
    for (int i = 0; i < CToLogger::kMaxSnsrRecs; ++i)
        Snsr(kT0 + i * 1e-6);
    EXPECT_FALSE(log.m_imgA.IsOpen());
    EXPECT_EQ(log.m_openPending, 1);
    Collect c;
    EXPECT_EQ(ReadFile(PathA("LD20240305/142233_IMG.ecd"), c), CLogReader::End::EndWord);
    EXPECT_EQ(c.snsr.size(), size_t(CToLogger::kMaxSnsrRecs));
}

// Files and their day folders take the PC's clock when they open, whatever their first records carry: a head
// or a stranger stamping years away files nothing under a day years away. Such a record is recorded as it came
// and said once per head or sensor input.
TEST_F(Logger, FilesTakeThePCsClockAndStampsFarFromItAreSaidOncePerSource)
{
    constexpr double kYear = 365.0 * 24 * 3600;
    AlarmTap alarms;
    Start();
    struct Rec {
        int head; // 0: a sensor record
        double t;
    };
    const Rec recs[] = {{0, kT0 + 9 * kYear}, {1, kT0 + 6 * kYear}, {2, kT0 - 3 * kYear}, {1, kT0 + 7 * kYear},
                        {3, kT0 + 3600},      {0, kT0 + 9 * kYear}, {2, kT0 - 2 * kYear}, {3, kT0 - 3600}};
    std::vector<double> imgTimes, snsrTimes;
    for (const Rec& r : recs) {
        if (r.head) {
            img.Ping()->RX1_ID = int16_t(r.head);
            img.m_tgtRec.m_tm = r.t;
            log.OnDataMsg(ORUMSG_IMAGE, &img);
            imgTimes.push_back(r.t);
        } else {
            auto s = MakeSnsr(SNSR_POS, r.t);
            log.OnSnsrMsg(SNSR_POS, s.get());
            snsrTimes.push_back(r.t);
        }
        log.NextFile(); // every record opens a file of its own
        now += 1.0;
    }
    Stop();
    std::vector<std::string> names;
    std::vector<double> gotImg, gotSnsr;
    for (const auto& e : fs::recursive_directory_iterator(dir / "A")) {
        if (!e.is_regular_file())
            continue;
        names.push_back(fs::relative(e.path(), dir / "A").string());
        Collect c;
        EXPECT_EQ(ReadFile(e.path().string(), c), CLogReader::End::EndWord) << e.path();
        for (const CTgtImg* i : c.imgs)
            gotImg.push_back(i->m_tgtRec.m_tm);
        for (const auto& s : c.snsr)
            gotSnsr.push_back(s->time);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"LD20240305/142233_IMG.ecd", "LD20240305/142234_IMG.ecd",
                                               "LD20240305/142235_IMG.ecd", "LD20240305/142236_IMG.ecd",
                                               "LD20240305/142237_IMG.ecd", "LD20240305/142238_IMG.ecd",
                                               "LD20240305/142239_IMG.ecd", "LD20240305/142240_IMG.ecd"}));
    // Recorded as they came.
    std::sort(gotImg.begin(), gotImg.end());
    std::sort(imgTimes.begin(), imgTimes.end());
    EXPECT_EQ(gotImg, imgTimes);
    EXPECT_EQ(gotSnsr, snsrTimes);
    // The sensor input, head 1 and head 2, once each; head 3 an hour off says nothing.
    ASSERT_EQ(alarms.Count(AppAlarm::kLogOddClock), 3);
    std::lock_guard<std::mutex> lk(alarms.mx);
    EXPECT_NE(alarms.got[0].text.find("records of sensor input 3 (Geo Position) are stamped 2033-03-03"),
              std::string::npos)
        << alarms.got[0].text;
    EXPECT_NE(alarms.got[1].text.find("records of head 1 are stamped 2030-03-04"), std::string::npos)
        << alarms.got[1].text;
    EXPECT_NE(alarms.got[2].text.find("records of head 2 are stamped 2021-03-06"), std::string::npos)
        << alarms.got[2].text;
}

// The data folder removed while recording: the poll finds the file without a name, says so, and the next
// record opens a new file in the folder made again. On a disk too full for it the recording stops, as at
// any roll-over, and says why.
TEST_F(Logger, ARemovedDataFolderIsSaidAndTheRecordingGoesOnInANewFile)
{
    for (const bool full : {false, true}) {
        SCOPED_TRACE(full ? "full disk" : "room enough");
        AlarmTap alarms;
        const fs::path root = dir / (full ? "full" : "room");
        log.m_logInf.m_folderA = root.string();
        freeA = 100.0;
        Start();
        Image(kT0);
        Image(kT0 + 1);
        log.OnPoll(0);
        EXPECT_EQ(alarms.Count(AppAlarm::kLogFileGone), 0) << "nothing is said while the file is there";
        fs::remove_all(root);
        if (full)
            freeA = 0.5;
        log.OnPoll(0);
        EXPECT_EQ(alarms.Count(AppAlarm::kLogFileGone), 1);
        EXPECT_NE(alarms.Last().find(root.string() + "/LD20240305/142233_IMG.ecd was removed while it was written"),
                  std::string::npos)
            << alarms.Last();
        if (full) {
            EXPECT_EQ(log.m_logInf.m_logging, 0) << "a disk too full for a new file stops the recording";
            EXPECT_EQ(alarms.Count(AppAlarm::kLogFileGone), 1);
            continue;
        }
        Image(kT0 + 2);
        Image(kT0 + 3);
        log.OnPoll(0);
        EXPECT_EQ(alarms.Count(AppAlarm::kLogFileGone), 1) << "said once";
        Stop();
        Collect c;
        EXPECT_EQ(ReadFile((root / "LD20240305/142235_IMG.ecd").string(), c), CLogReader::End::EndWord);
        EXPECT_EQ(c.imgs.size(), 2u);
    }
}

// A recording file removed from the data folder while another name keeps it (a hard link, a snapshot's) is
// noticed as well: its path no longer names it, though the file lives on.
TEST_F(Logger, ARecordingRemovedWhileAHardLinkKeepsItIsSaid)
{
    AlarmTap alarms;
    Start();
    Image(kT0);
    const fs::path file = PathA("LD20240305/142233_IMG.ecd");
    const fs::path kept = dir / "snapshot.ecd";
    fs::create_hard_link(file, kept);
    log.OnPoll(0);
    EXPECT_EQ(alarms.Count(AppAlarm::kLogFileGone), 0) << "a second name alone is no removal";
    fs::remove_all(dir / "A");
    log.OnPoll(0);
    ASSERT_EQ(alarms.Count(AppAlarm::kLogFileGone), 1);
    EXPECT_NE(alarms.Last().find(file.string() + " was removed while it was written: recording goes on in a new file"),
              std::string::npos)
        << alarms.Last();
    Image(kT0 + 2);
    Stop();
    Collect c;
    EXPECT_EQ(ReadFile(PathA("LD20240305/142235_IMG.ecd"), c), CLogReader::End::EndWord);
    EXPECT_EQ(c.imgs.size(), 1u);
}

// The data folder replaced by a plain file while recording: the recording is said to have stopped, and why, on
// the alarm console, standard error and the message bar, once; while it stands, records count for no file and
// the status says Failed; the first poll (once a second) after the file is gone makes the folder again and the
// next record opens a file there, saying that the recording goes on.
TEST_F(Logger, ADataFolderReplacedByAFileStopsTheRecordingUntilAPollFindsTheFolderCanBeMade)
{
    AlarmTap alarms;
    const fs::path root = dir / "A";
    Start();
    Image(kT0);
    Image(kT0 + 1);
    fs::remove_all(root);
    WriteAll(root, {1});
    testing::internal::CaptureStderr();
    log.OnPoll(0);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(alarms.Count(AppAlarm::kLogFileGone), 1);
    ASSERT_EQ(alarms.Count(AppAlarm::kLogStopped), 1);
    const std::string stopped = "Logger: recording into " + root.string() +
                                " stopped: the folder cannot be made again (Not a directory). Make the folder "
                                "available again: recording goes on there as soon as a file can be made";
    EXPECT_EQ(alarms.Last(), stopped);
    EXPECT_NE(err.find(stopped), std::string::npos) << err;
    EXPECT_EQ(err.find("goes on in a new file"), std::string::npos) << err;
    ASSERT_NE(Oru::msgBox, nullptr);
    EXPECT_EQ(Oru::msgBox->m_lines[0], "The recording 142233_IMG.ecd was removed while it was written.");
    EXPECT_EQ(Oru::msgBox->m_lines[1],
              "Recording into " + root.string() + " stopped: the folder cannot be made again (Not a directory).");

    // Records find no file and count for none; polls and a change of file while the folder is still blocked
    // say nothing more.
    for (int i = 2; i < 6; ++i) {
        Image(kT0 + i);
        log.OnPoll(0);
    }
    EXPECT_EQ(alarms.Count(AppAlarm::kLogOpen), 1) << "the polls try without an alarm each";
    log.OnInfoMsg(ORUMSG_LINK_LOST, nullptr);
    Image(kT0 + 6);
    log.OnPoll(0);
    EXPECT_EQ(log.m_logInf.m_mainStatus, CToLogger::DEST_FAILED);
    EXPECT_EQ(tap.last.m_mainStatus, CToLogger::DEST_FAILED);
    EXPECT_EQ(tap.last.m_dataRecs, 0) << "the counter stands still while no file takes the images";
    EXPECT_EQ(alarms.Count(AppAlarm::kLogStopped), 1) << "said once";
    EXPECT_EQ(log.m_logInf.m_logging, 1) << "the recording waits for its folder";

    fs::remove(root);
    log.OnPoll(0);
    EXPECT_TRUE(fs::is_directory(root)) << "the poll made the folder again";
    testing::internal::CaptureStderr();
    Image(kT0 + 7);
    const std::string resumed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.m_logInf.m_mainStatus, CToLogger::DEST_ON);
    EXPECT_EQ(log.m_logInf.m_dataRecs, 1);
    ASSERT_EQ(alarms.Count(AppAlarm::kLogStopped), 2);
    const std::string file = PathA("LD20240305/142240_IMG.ecd");
    EXPECT_EQ(alarms.Last(), "Logger: recording into " + root.string() + " goes on in " + file);
    EXPECT_NE(resumed.find("goes on in " + file), std::string::npos) << resumed;
    EXPECT_EQ(Oru::msgBox->m_lines[0], "Recording goes on in " + file + ".");
    Image(kT0 + 8);
    Stop();
    Collect c;
    EXPECT_EQ(ReadFile(file, c), CLogReader::End::EndWord);
    EXPECT_EQ(c.imgs.size(), 2u);
}

// A second logger on the same data folder (a second instance) opening its files in the same second never
// writes into the first one's: each file is made new, and each reads back whole with its own images.
TEST_F(Logger, TwoLoggersOnOneFolderKeepToTheirOwnFiles)
{
    CToLogger other;
    other.m_logInf.m_folderA = log.m_logInf.m_folderA;
    other.m_freeSpace = log.m_freeSpace;
    other.m_eventLog = log.m_eventLog;
    other.m_clock = log.m_clock;
    CTgtImg mine;
    FillImg(mine, 9, 8, 8);
    Start();
    other.OnInfoMsg(ORUMSG_LOG, COruWnd::IntPayload(1));
    for (int i = 0; i < 5; ++i) {
        img.m_tgtRec.m_tm = kT0 + i;
        log.OnDataMsg(ORUMSG_IMAGE, &img);
        mine.m_tgtRec.m_tm = kT0 + 100 + i;
        other.OnDataMsg(ORUMSG_IMAGE, &mine);
    }
    Stop();
    other.OnInfoMsg(ORUMSG_LOG, COruWnd::IntPayload(0));
    EXPECT_EQ(log.m_curFile, "LD20240305/142233_IMG.ecd");
    EXPECT_EQ(other.m_curFile, "LD20240305/142233_1_IMG.ecd");
    Collect a, b;
    EXPECT_EQ(ReadFile(PathA("LD20240305/142233_IMG.ecd"), a), CLogReader::End::EndWord);
    EXPECT_EQ(ReadFile(PathA("LD20240305/142233_1_IMG.ecd"), b), CLogReader::End::EndWord);
    ASSERT_EQ(a.imgs.size(), 5u);
    ASSERT_EQ(b.imgs.size(), 5u);
    EXPECT_EQ(a.imgs[0]->m_tgtRec.m_tm, kT0);
    EXPECT_EQ(b.imgs[0]->m_tgtRec.m_tm, kT0 + 100);
}

// The second copy rolls over with the first: the image that fills a file is in both copies, and the two
// copies' files, each whole, end and begin at the same image under the same names.
TEST_F(Logger, BothCopiesRollOverTogetherAndLoseNoImage)
{
    log.m_logInf.m_folderB = dir / "B";
    log.m_logInf.m_auxEnabled = 1;
    Start();
    constexpr int kImages = CToLogger::kMaxImagesPerFile + 2;
    std::vector<std::pair<double, int>> sent;
    for (int i = 0; i < kImages; ++i) {
        img.m_pData[0] = uint8_t(i);
        Image(kT0 + i * 1e-4);
        sent.emplace_back(kT0 + i * 1e-4, uint8_t(i));
    }
    Stop();
    const std::pair<const char*, const char*> copies[] = {{"A", "Main Data"}, {"B", "Aux Data"}};
    for (const auto& [root, header] : copies) {
        SCOPED_TRACE(root);
        std::vector<std::pair<double, int>> got;
        std::vector<size_t> perFile;
        for (const char* name : {"LD20240305/142233_IMG.ecd", "LD20240305/142233_1_IMG.ecd"}) {
            Collect c;
            EXPECT_EQ(ReadFile(dir.Dir() / root / name, c), CLogReader::End::EndWord) << name;
            EXPECT_EQ(c.header, header);
            perFile.push_back(c.imgs.size());
            for (const CTgtImg* i : c.imgs)
                got.emplace_back(i->m_tgtRec.m_tm, i->m_pData[0]);
        }
        EXPECT_EQ(perFile, (std::vector<size_t>{size_t(CToLogger::kMaxImagesPerFile), 2u}));
        EXPECT_EQ(got, sent);
    }
}

TEST_F(Logger, SecondarySwitchedOnDuringARecordingIsPartialAndOffClosesIt)
{
    log.m_logInf.m_folderB = dir / "B";
    Start();
    Image(kT0);
    log.m_logInf.m_auxEnabled = 1;
    log.LogB();
    EXPECT_EQ(log.m_logInf.m_auxStatus, CToLogger::DEST_ON);
    Image(kT0 + 1);
    log.m_logInf.m_auxEnabled = 0;
    log.LogB();
    EXPECT_EQ(log.m_logInf.m_auxStatus, CToLogger::DEST_OFF);
    EXPECT_FALSE(log.m_imgB.IsOpen());
    Image(kT0 + 2);
    Stop();
    Collect a, b;
    ReadFile(PathA("LD20240305/142233_IMG.ecd"), a);
    EXPECT_EQ(ReadFile(dir / "B/LD20240305/142233_IMG.ecd", b), CLogReader::End::EndWord);
    EXPECT_EQ(a.imgs.size(), 3u);
    EXPECT_EQ(b.header, "Partial Aux Data");
    ASSERT_EQ(b.imgs.size(), 1u);
    EXPECT_EQ(b.imgs[0]->m_tgtRec.m_tm, kT0 + 1);
}

TEST_F(Logger, DataDirTwoSwitchesSecondaryOnOnlyWithAFolder)
{
    std::string empty;
    log.OnInfoMsg(ORUMSG_DATA_DIR2, &empty);
    EXPECT_EQ(log.m_logInf.m_auxEnabled, 0);
    std::string b = dir / "B";
    log.OnInfoMsg(ORUMSG_DATA_DIR2, &b);
    EXPECT_EQ(log.m_logInf.m_auxEnabled, 1);
    EXPECT_EQ(log.m_logInf.m_folderB, b + "/DataA") << "a data folder keeps its recordings in DataA";
}

// Low disk: a start at 1.0 GB stops at once; while recording the alarm comes once per spell and the
// images of the spell are not recorded; a low secondary root alarms but recording goes on.
TEST_F(Logger, LowDiskStopsAStartAndAlarmsOncePerSpell)
{
    freeA = 1.0;
    Start();
    EXPECT_EQ(log.m_logInf.m_logging, 0);
    ASSERT_EQ(tap.payloads.size(), 1u);
    EXPECT_EQ(tap.payloads[0], std::make_pair(ORUMSG_LOG, 0));
    // The status after the refusal says why, with the space there is.
    EXPECT_EQ(tap.last.m_refusal, "Disk space low (1.0GB free) on " + std::string(dir / "A"));

    freeA = 100.0;
    tap.payloads.clear();
    Start();
    Image(kT0);
    freeA = 0.5;
    Image(kT0 + 1);
    // The space itself, never the threshold, and what it did.
    ASSERT_NE(Oru::msgBox, nullptr);
    EXPECT_EQ(Oru::msgBox->m_lines[0], "Disk Space Low (512MB free) on " + std::string(dir / "A") + ".");
    EXPECT_EQ(Oru::msgBox->m_lines[1], "Recording stopped.");
    EXPECT_TRUE(tap.last.m_refusal.empty()) << "a recording started";
    Image(kT0 + 2);
    freeA = 5.0;
    Image(kT0 + 3);
    freeA = 0.5;
    Image(kT0 + 4);
    freeA = 5.0;
    log.m_logInf.m_folderB = dir / "B";
    freeB = 0.2;
    Image(kT0 + 5);
    Image(kT0 + 6);
    const auto requests = std::count(tap.payloads.begin(), tap.payloads.end(), std::make_pair(ORUMSG_LOG_REQUEST, 0));
    EXPECT_EQ(requests, 3); // two spells on A, one on B
    Stop();
    Collect c;
    ReadFile(PathA("LD20240305/142233_IMG.ecd"), c);
    std::vector<double> times;
    for (CTgtImg* i : c.imgs)
        times.push_back(i->m_tgtRec.m_tm - kT0);
    EXPECT_EQ(times, (std::vector<double>{0, 3, 5, 6}));
    int lines = 0;
    for (const std::string& e : events)
        lines += e.rfind("ALM:SYSFAULT Disk Space Low", 0) == 0;
    EXPECT_EQ(lines, 3);
}

// A data folder this run could not lock refuses a recording into it or below it, saying why; a folder beside
// it records. Each start, and each change of file, tries the lock again and refuses with the reason of the
// moment: once the folder can be made (a disk mounted after the start) the first Record records.
TEST_F(Logger, ADataFolderThisRunCouldNotLockRefusesRecordingsThereUntilItCanBeLocked)
{
    // A file where the data folder should be: it can be neither made nor locked.
    const std::string data = dir / "data";
    std::ofstream(data) << "";
    CDataFolderLock lock;
    ASSERT_EQ(lock.Take(data), CDataFolderLock::Taken::kFailed);
    const auto refusal = [&](const char* why) {
        return "The data folder " + data + " cannot be locked (" + why + "): recording there is refused.";
    };
    for (const std::string& folder : {data, data + "/DataA", data + "/x/../DataA/"}) {
        SCOPED_TRACE(folder);
        log.m_logInf.m_folderA = folder;
        Start();
        EXPECT_EQ(log.m_logInf.m_logging, 0);
        EXPECT_EQ(tap.last.m_refusal, refusal("Not a directory"));
    }
    // A recording beside it goes on; turned into the data folder, its next file is refused there, said once.
    AlarmTap alarms;
    log.m_logInf.m_folderA = data + "2";
    Start();
    EXPECT_EQ(log.m_logInf.m_logging, 1);
    EXPECT_TRUE(tap.last.m_refusal.empty()) << tap.last.m_refusal;
    Image(kT0);
    log.m_logInf.m_folderA = data + "/DataA";
    log.OnInfoMsg(ORUMSG_LINK_LOST, nullptr);
    Image(kT0 + 1);
    EXPECT_EQ(log.m_logInf.m_mainStatus, CToLogger::DEST_FAILED);
    ASSERT_EQ(alarms.Count(AppAlarm::kLogStopped), 1);
    EXPECT_NE(alarms.Last().find("stopped: the data folder " + data + " cannot be locked (Not a directory)"),
              std::string::npos)
        << alarms.Last();
    Stop();

    // The reason of the moment.
    fs::remove(data);
    fs::create_symlink(dir / "nowhere", data);
    Start();
    EXPECT_EQ(log.m_logInf.m_logging, 0);
    EXPECT_EQ(tap.last.m_refusal, refusal("No such file or directory"));

    fs::remove(data);
    Start();
    EXPECT_EQ(log.m_logInf.m_logging, 1);
    EXPECT_TRUE(tap.last.m_refusal.empty()) << tap.last.m_refusal;
    EXPECT_TRUE(lock.Held()) << "the application's lock is held from now";
    Image(kT0 + 2);
    Stop();
    Collect c;
    EXPECT_EQ(ReadFile(data + "/DataA/LD20240305/142235_IMG.ecd", c), CLogReader::End::EndWord);
    EXPECT_EQ(c.imgs.size(), 1u);
}

// A destination that cannot be opened is Failed and gets nothing, the other records on, and the next
// roll-over tries again.
TEST_F(Logger, UnopenableSecondaryIsFailedUntilTheNextRollOver)
{
    AlarmTap alarms;
    // A plain file where the secondary root's day folder must go.
    fs::create_directories(dir / "B");
    WriteAll(dir / "B/LD20240305", {1});
    log.m_logInf.m_folderB = dir / "B";
    log.m_logInf.m_auxEnabled = 1;
    Start();
    Image(kT0);
    EXPECT_EQ(log.m_logInf.m_mainStatus, CToLogger::DEST_ON);
    EXPECT_EQ(log.m_logInf.m_auxStatus, CToLogger::DEST_FAILED);
    EXPECT_EQ(tap.last.m_auxStatus, CToLogger::DEST_FAILED);
    EXPECT_EQ(alarms.Count(AppAlarm::kLogOpen), 1);
    Image(kT0 + 1);
    EXPECT_EQ(alarms.Count(AppAlarm::kLogOpen), 1); // dropped without an alarm
    fs::remove(dir / "B/LD20240305");
    log.OnInfoMsg(ORUMSG_LINK_LOST, nullptr);
    Image(kT0 + 2);
    EXPECT_EQ(log.m_logInf.m_auxStatus, CToLogger::DEST_ON);
    Stop();
    Collect b;
    EXPECT_EQ(ReadFile(dir / "B/LD20240305/142235_IMG.ecd", b), CLogReader::End::EndWord);
    EXPECT_EQ(b.imgs.size(), 1u);
}

// A primary file that cannot be made where its day's folder should be (a plain file has the name): the recording
// stops and says so, its images count for no file (the second copy, when there is one, is what the count is
// of), and the first poll once the day's folder can be made starts a new file of both copies.
TEST_F(Logger, UnopenablePrimaryIsTriedAgainAtThePollAndTheCountIsOfWhatAFileHolds)
{
    for (const bool aux : {false, true}) {
        SCOPED_TRACE(aux ? "with a second copy" : "alone");
        AlarmTap alarms;
        fs::remove_all(dir / "A");
        fs::remove_all(dir / "B");
        fs::create_directories(dir / "A");
        WriteAll(dir / "A/LD20240305", {1});
        log.m_logInf.m_folderB = aux ? std::string(dir / "B") : std::string();
        log.m_logInf.m_auxEnabled = aux;
        Start();
        for (int i = 0; i < 3; ++i) {
            Image(kT0 + i);
            log.OnPoll(0);
        }
        EXPECT_EQ(log.m_logInf.m_mainStatus, CToLogger::DEST_FAILED);
        EXPECT_EQ(alarms.Count(AppAlarm::kLogOpen), 1);
        EXPECT_EQ(alarms.Count(AppAlarm::kLogStopped), 1);
        EXPECT_EQ(log.m_logInf.m_dataRecs, aux ? 3 : 0);
        fs::remove(dir / "A/LD20240305");
        log.OnPoll(0);
        Image(kT0 + 3);
        EXPECT_EQ(log.m_logInf.m_mainStatus, CToLogger::DEST_ON);
        Stop();
        Collect a;
        ASSERT_EQ(ReadFile(PathA("LD20240305/142236_IMG.ecd"), a), CLogReader::End::EndWord);
        ASSERT_EQ(a.imgs.size(), 1u);
        EXPECT_EQ(a.imgs[0]->m_tgtRec.m_tm, kT0 + 3);
        if (aux) {
            Collect b;
            ASSERT_EQ(ReadFile(dir / "B/LD20240305/142236_IMG.ecd", b), CLogReader::End::EndWord);
            EXPECT_EQ(b.imgs.size(), 1u) << "the second copy changed file with the first";
        }
    }
}

// "Log Aux" on without a secondary folder (emptied by the application settings' Reset): the recording goes
// on without a second copy, its destination Off, and the alarm says so once, not at every start.
TEST_F(Logger, AnEmptiedSecondaryFolderEndsTheCopiesSayingSoOnce)
{
    AlarmTap alarms;
    log.m_logInf.m_auxEnabled = 1;
    std::string second = dir / "B";
    log.OnInfoMsg(ORUMSG_DATA_DIR2, &second);
    std::string none;
    log.OnInfoMsg(ORUMSG_DATA_DIR2, &none);
    EXPECT_EQ(log.m_logInf.m_auxEnabled, 1) << "the check box stays as the operator left it";
    for (int recording = 0; recording < 2; ++recording) {
        Start();
        Snsr(kT0 + 10 * recording);
        for (int poll = 0; poll < CToLogger::kSnsrOnlyPolls; ++poll)
            log.OnPoll(poll);
        Image(kT0 + 10 * recording + 1);
        EXPECT_EQ(log.m_logInf.m_mainStatus, CToLogger::DEST_ON);
        EXPECT_EQ(log.m_logInf.m_auxStatus, CToLogger::DEST_OFF);
        log.CloseNow();
    }
    EXPECT_EQ(alarms.Count(AppAlarm::kLogOpen), 1);
    EXPECT_FALSE(fs::exists(dir / "B"));
    EXPECT_FALSE(fs::exists("/LD20240305")) << "never a copy at the top of the file system";
    Collect a;
    EXPECT_EQ(ReadFile(PathA("LD20240305/142233_IMG.ecd"), a), CLogReader::End::EndWord);
    EXPECT_EQ(a.imgs.size(), 1u);
}

// With sensor data flowing, a start records sensor records at once and images only after three polls;
// a stop keeps sensor records for three polls. Without sensor data a stop closes at once.
TEST_F(Logger, SensorDataHoldsImagesBackForThreePollsAtStartAndStop)
{
    Snsr(kT0 - 10); // seen before the start: not recorded
    Start();
    EXPECT_EQ(log.m_logInf.m_closeCount, CToLogger::kSnsrOnlyPolls);
    for (int poll = 0; poll < CToLogger::kSnsrOnlyPolls; ++poll) {
        Snsr(kT0 + poll);
        Image(kT0 + poll + 0.5);
        log.OnPoll(0);
    }
    Image(kT0 + 3.5);
    Stop();
    EXPECT_EQ(log.m_logInf.m_logging, 1);
    EXPECT_EQ(log.m_logInf.m_mainStatus, CToLogger::DEST_CLOSING);
    Image(kT0 + 4.5);
    Snsr(kT0 + 5);
    for (int poll = 0; poll < CToLogger::kSnsrOnlyPolls; ++poll)
        log.OnPoll(0);
    EXPECT_EQ(log.m_logInf.m_logging, 0);
    EXPECT_EQ(log.m_logInf.m_mainStatus, CToLogger::DEST_OFF);
    Collect c;
    EXPECT_EQ(ReadFile(PathA("LD20240305/142233_IMG.ecd"), c),
              CLogReader::End::EndWord); // named by the first sensor record
    EXPECT_EQ(c.order, "SSSIS");
    EXPECT_EQ(c.imgs[0]->m_tgtRec.m_tm, kT0 + 3.5);
}

TEST_F(Logger, StopWithoutSensorDataClosesAtOnce)
{
    Start();
    Image(kT0);
    Stop();
    EXPECT_EQ(log.m_logInf.m_logging, 0);
    EXPECT_FALSE(log.m_imgA.IsOpen());
    EXPECT_FALSE(Sys::IsFileLocked(PathA("LD20240305/142233_IMG.ecd")));
}

// A recording whose name is held by a recording being replayed gets "_1"; the replay reads on.
TEST_F(Logger, RecordingIntoTheReplayedFolderMakesANumberedFile)
{
    {
        CLogStream old;
        ASSERT_TRUE(old.Open(PathA("LD20240305/142233_IMG.ecd"), "Main Data", 8));
        for (int i = 0; i < 50; ++i) {
            img.m_tgtRec.m_tm = i;
            old.AddTgtImg(&img);
        }
    }
    struct Owner : CFileLdrOwner {
        void LdrResetCounters() override {}
        bool LdrTakeSnsr(CSnsrInf* r) override
        {
            delete r;
            return true;
        }
        bool LdrTakeImage(CTgtImg* i) override
        {
            ++images;
            CTgtImg::DelImg(i);
            return true;
        }
        CTask* LdrTask() override { return nullptr; }
        std::atomic<int> images{0};
    } owner;
    CFileLdr ldr;
    ldr.m_owner = &owner;
    ASSERT_TRUE(ldr.LoadFile(PathA("LD20240305/142233_IMG.ecd")));
    Start();
    Image(kT0);
    EXPECT_EQ(log.m_curFile, "LD20240305/142233_1_IMG.ecd");
    ldr.Join();
    Stop();
    EXPECT_EQ(owner.images.load(), 50);
    EXPECT_EQ(ldr.m_done.Get(), 1);
    Collect c;
    EXPECT_EQ(ReadFile(PathA("LD20240305/142233_1_IMG.ecd"), c), CLogReader::End::EndWord);
    EXPECT_EQ(c.imgs.size(), 1u);
}

// The acquisition thread reports lost links while the main thread records: every image lands in one
// file or another, each file whole. Run under ThreadSanitizer with the thread tests.
TEST_F(Logger, LinkLostFromAnotherThreadRollsOverBetweenRecords)
{
    Start();
    std::atomic<bool> stop{false};
    std::atomic<int> sent{0};
    std::thread acq([&] {
        while (!stop.load()) {
            COruWnd::InfoMsg(ORUMSG_LINK_LOST, nullptr);
            sent.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    // At least 400 images, and on until a few lost links have come however busy the machine is.
    int kImages = 0;
    for (; kImages < 400 || (sent.load() < 3 && kImages < 100000); ++kImages) {
        Image(kT0 + kImages); // a second apart, so every file has a name of its own
        if (kImages % 50 == 0)
            log.OnPoll(0);
    }
    // A mark still standing is taken up by the next record.
    Image(kT0 + kImages++);
    stop = true;
    acq.join();
    Stop();
    EXPECT_GT(sent.load(), 0);
    int images = 0, files = 0;
    for (const auto& e : fs::recursive_directory_iterator(dir / "A")) {
        if (!e.is_regular_file())
            continue;
        ++files;
        Collect c;
        EXPECT_EQ(ReadFile(e.path().string(), c), CLogReader::End::EndWord) << e.path();
        images += int(c.imgs.size());
    }
    EXPECT_EQ(images, kImages);
    EXPECT_GT(files, 1);
}

// A lost link ends the file once; the loss reported again while the lost head is still silent (the
// sequencer does so after each ping of a head that goes on) ends none. The link is back when every
// head that delivered before the loss has delivered again, or when the set of heads changed.
// Steps: 'a' and 'b' an image of head 1 or 2, 'L' a lost link, 'H' a head dropped or added.
TEST_F(Logger, LostLinkEndsOneFileUntilTheLinkIsBack)
{
    struct Case {
        const char* what;
        const char* steps;
        int files;
    };
    const Case cases[] = {
        {"one of two heads lost, the other goes on", "abab LbLbLbLbLb", 2},
        {"one head lost and back, then lost again", "aa L aa L aa", 3},
        {"the loss repeated before any image", "a LLL a", 2},
        {"lost before any image: the first image is the link back", "L a L a", 2},
        {"the lost head back with the other", "ab LbLb ab Lb", 3},
        {"the lost head dropped, then the other lost", "ab LbLb H bLb", 3},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path root = dir / ("case" + std::to_string(n++));
        log.m_logInf.m_folderA = root.string();
        Start();
        int images = 0;
        for (const char* p = c.steps; *p; ++p) {
            switch (*p) {
            case 'a':
            case 'b':
                img.Ping()->RX1_ID = int16_t(*p == 'a' ? 1 : 2);
                Image(kT0 + images++); // a second apart: every file has a name of its own
                break;
            case 'L': log.OnInfoMsg(ORUMSG_LINK_LOST, nullptr); break;
            case 'H': log.OnInfoMsg(ORUMSG_SONAR_HEAD_CHANGED, nullptr); break;
            default: break;
            }
        }
        Stop();
        int files = 0, kept = 0;
        for (const auto& e : fs::recursive_directory_iterator(root)) {
            if (!e.is_regular_file())
                continue;
            ++files;
            Collect got;
            EXPECT_EQ(ReadFile(e.path().string(), got), CLogReader::End::EndWord) << e.path();
            kept += int(got.imgs.size());
        }
        EXPECT_EQ(files, c.files);
        EXPECT_EQ(kept, images);
    }
}

TEST_F(Logger, KeptNamesAreListedOnce)
{
    std::string name = "Tidora/TempStorage/LD20240305_142233_IMG.ecd";
    std::string empty;
    log.OnInfoMsg(ORUMSG_LOG_ADD_FILE, &name);
    log.OnInfoMsg(ORUMSG_LOG_ADD_FILE, &name);
    log.OnInfoMsg(ORUMSG_LOG_ADD_FILE, &empty);
    EXPECT_EQ(log.m_keepFiles, std::list<std::string>{name});
    EXPECT_EQ(tap.Count(ORUMSG_LOG_FILES), 3);
}

// Rolling retention end to end: the closed recording that holds detections is copied into its day
// folder under both roots and leaves the list; an unclosed recent one stays listed.
TEST_F(Logger, RollingRetentionCopiesTheClosedKeptFileOnAWorker)
{
    CTskLumaro task;
    task.RollingRetention = 1;
    log.m_task = &task;
    log.m_logInf.m_folderB = dir / "B";
    Start();
    Image(kT0);
    ASSERT_EQ(log.m_curFile, "Tidora/TempStorage/LD20240305_142233_IMG.ecd");
    std::string kept = log.m_curFile;
    log.OnInfoMsg(ORUMSG_LOG_ADD_FILE, &kept);
    std::string recent = "Tidora/TempStorage/LD20240305_150000_IMG.ecd";
    WriteAll(PathA(recent), {1, 2, 3});
    log.OnInfoMsg(ORUMSG_LOG_ADD_FILE, &recent);
    // Missing, so due at once; its copy fails and it stays listed for the next roll-over.
    std::string lost = "Tidora/TempStorage/LD20240301_000000_IMG.ecd";
    log.OnInfoMsg(ORUMSG_LOG_ADD_FILE, &lost);
    Stop();
    log.JoinWorkers();
    for (int i = 0; i < 100 && log.m_keepFiles.size() != 2; ++i)
        Gui::App::PumpEvents(20);
    EXPECT_EQ(log.m_keepFiles, (std::list<std::string>{recent, lost}));
    EXPECT_EQ(std::count_if(events.begin(), events.end(),
                            [](const std::string& e) {
                                return e.find("LD20240301_000000_IMG.ecd") != std::string::npos &&
                                       e.find("stays listed") != std::string::npos;
                            }),
              1);
    for (const char* root : {"A", "B"}) {
        Collect c;
        EXPECT_EQ(ReadFile(dir / (std::string(root) + "/Tidora/ECDLogFiles/20240305/LD20240305_142233_IMG.ecd"), c),
                  CLogReader::End::EndWord)
            << root;
        EXPECT_EQ(c.imgs.size(), 1u);
    }
    log.m_task = nullptr;
}

// A recorder killed at chosen moments, most of them inside an image: the file holds every record the
// logger had reported written, at most one more, nothing garbled.
TEST_F(Logger, KilledRecorderKeepsEveryReportedRecord)
{
    for (int killAfter : {2, 7, 15}) {
        SCOPED_TRACE(killAfter);
        const std::string root = dir / ("kill" + std::to_string(killAfter));
        int reported = 0;
        ASSERT_NO_FATAL_FAILURE(KillRecorderAfter(
            killAfter,
            [&](int reportFd) {
                log.m_logInf.m_folderA = root;
                Start();
                CTgtImg big;
                FillImg(big, 1, 400, 256);
                for (unsigned i = 0;; ++i) {
                    auto s = MakeSnsr(SNSR_POS, kT0 + i);
                    log.OnSnsrMsg(SNSR_POS, s.get());
                    (void)!write(reportFd, "S", 1);
                    big.m_tgtRec.m_tm = kT0 + i;
                    big.m_tgtRec.m_slot = int16_t(1 + i % 4); // four ping slots in turn
                    big.m_pData[0] = uint8_t(i);
                    log.OnDataMsg(ORUMSG_IMAGE, &big);
                    (void)!write(reportFd, "I", 1);
                }
            },
            &reported));

        AlarmTap quiet;
        Collect c;
        uint32_t alarm = 0;
        ReadFile(root + "/LD20240305/142233_IMG.ecd", c, &alarm);
        EXPECT_TRUE(alarm == 0 || alarm == AppAlarm::kReadArchive) << alarm; // cut short, never garbled
        // An image is four records (pixels, ping extension, zoom block) but one report: count images
        // whose pixels arrived, and allow the one being written.
        const int records = int(c.snsr.size() + c.imgs.size());
        EXPECT_GE(records, reported);
        EXPECT_LE(records, reported + 1);
        for (size_t i = 0; i < c.imgs.size(); ++i) {
            EXPECT_EQ(c.imgs[i]->m_tgtRec.m_tm, kT0 + double(i));
            EXPECT_EQ(c.imgs[i]->m_tgtRec.m_slot, int16_t(1 + i % 4));
            EXPECT_EQ(c.imgs[i]->m_pData[0], uint8_t(i));
        }
    }
}

// A file that cannot grow (a size limit in a child process) stops its stream with one alarm; the
// destination then shows Failed rather than On, and the file reads to its last whole record.
TEST_F(Logger, WriteFailureMarksTheDestinationFailed)
{
    const std::string root = dir / "full";
    constexpr rlim_t kLimit = 60000;
    int got[3];
    int status = 0;
    ASSERT_NO_FATAL_FAILURE(RunWithFileLimit(
        kLimit,
        [&](int out[3]) {
            int alarms = 0;
            Oru::SetReportHook([&](const Oru::Report& r) {
                alarms += r.kind == Oru::ReportKind::Alarm && r.code == AppAlarm::kLogImage;
            });
            log.m_logInf.m_folderA = root;
            Start();
            CTgtImg big;
            FillImg(big, 5, 64, 64);
            int failedAt = -1;
            for (int i = 0; i < 40; ++i) {
                big.m_tgtRec.m_tm = kT0 + i;
                log.OnDataMsg(ORUMSG_IMAGE, &big);
                if (failedAt < 0 && log.m_logInf.m_mainStatus == CToLogger::DEST_FAILED)
                    failedAt = i;
            }
            out[0] = alarms;
            out[1] = failedAt;
            out[2] = tap.last.m_mainStatus;
            return 0;
        },
        got, &status));
    EXPECT_EQ(got[0], 1);
    EXPECT_GT(got[1], 0);
    EXPECT_EQ(got[2], CToLogger::DEST_FAILED); // the panels were told
    AlarmTap quiet;
    Collect c;
    uint32_t alarm = 0;
    ReadFile(root + "/LD20240305/142233_IMG.ecd", c, &alarm);
    EXPECT_EQ(alarm, AppAlarm::kReadArchive);
    EXPECT_EQ(int(c.imgs.size()), got[1]);
}

namespace {

void SetAge(const std::string& path, double seconds)
{
    const auto now = fs::file_time_type::clock::now();
    fs::last_write_time(
        path, now - std::chrono::duration_cast<fs::file_time_type::duration>(std::chrono::duration<double>(seconds)));
}

} // namespace

// The clean-up of the temporary store in a tree with set ages: only old recordings go, and never the
// file being recorded, a listed one, a locked one or anything but ".ecd".
TEST_F(Logger, CleanUpRemovesOnlyOldUnkeptUnlockedRecordings)
{
    constexpr double kDay = 86400.0;
    const std::string temp = dir / "R/Tidora/TempStorage";
    fs::create_directories(temp);
    struct Case {
        const char* name;
        double ageDays;
        bool removed;
    };
    const Case cases[] = {
        {"LD20240101_000000_IMG.ecd", 31, true},  {"LD20240102_000000_IMG.ecd", 29, false},
        {"LD20240103_000000_IMG.ecd", 40, false}, // being recorded
        {"LD20240104_000000_IMG.ecd", 40, false}, // listed to keep
        {"LD20240105_000000_IMG.ecd", 40, false}, // locked by a replay
        {"LD20240106_000000_IMG.txt", 40, false},
    };
    for (const Case& c : cases) {
        WriteAll(temp + "/" + c.name, {1});
        SetAge(temp + "/" + c.name, c.ageDays * kDay);
    }
    const int fd = Sys::OpenRegularFile(temp + "/LD20240105_000000_IMG.ecd");
    ASSERT_TRUE(Sys::LockFile(fd, Sys::FileLock::Shared));
    CLogKeep keep;
    keep.current = "Tidora/TempStorage/LD20240103_000000_IMG.ecd";
    keep.listed = {"Tidora/TempStorage/LD20240104_000000_IMG.ecd"};
    std::vector<std::string> lines;
    const auto removed =
        DeleteLogFilesOlderThan(dir / "R/", 30.0, LogNow(), keep, [&](const std::string& l) { lines.push_back(l); });
    close(fd);
    for (const Case& c : cases)
        EXPECT_EQ(!fs::exists(temp + "/" + c.name), c.removed) << c.name;
    ASSERT_EQ(removed.size(), 1u);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "LOG:DELETE " + temp + "/LD20240101_000000_IMG.ecd");
}

// Which kept recordings are due for their permanent copy, and where the copy goes: the day comes from
// the whole name, also a numbered one.
TEST_F(Logger, PermanentCopyIsDueForTheClosedFileOrAnHourLater)
{
    const std::string rootA = dir / "A";
    fs::create_directories(rootA + "/Tidora/TempStorage");
    struct Case {
        const char* entry;
        double ageSeconds; // negative: no such file
        const char* closed;
        bool due;
    };
    const Case cases[] = {
        {"Tidora/TempStorage/LD20240305_142233_1_IMG.ecd", 10, "LD20240305_142233_1_IMG.ecd", true},
        {"Tidora/TempStorage/LD20240305_150000_IMG.ecd", 10, "LD20240305_142233_1_IMG.ecd", false},
        {"Tidora/TempStorage/LD20240305_160000_IMG.ecd", 3700, "", true},
        {"Tidora/TempStorage/LD20240305_170000_IMG.ecd", -1, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        CLogCopyJob job;
        ASSERT_TRUE(MakeLogCopyJob(c.entry, rootA + "/", "", job));
        EXPECT_EQ(job.dayFolderA, rootA + "/Tidora/ECDLogFiles/20240305");
        EXPECT_EQ(job.destA, job.dayFolderA + "/" + Sys::FileName(c.entry));
        EXPECT_TRUE(job.destB.empty());
        if (c.ageSeconds >= 0) {
            WriteAll(job.source, {7});
            SetAge(job.source, c.ageSeconds);
        }
        EXPECT_EQ(LogCopyDue(job, c.closed, LogNow()), c.due);
    }
    CLogCopyJob none;
    EXPECT_FALSE(MakeLogCopyJob("Tidora/TempStorage/notes.ecd", rootA, "", none));

    // A copy never replaces what is there, and a missing source fails and says so.
    CLogCopyJob job;
    ASSERT_TRUE(MakeLogCopyJob(cases[0].entry, rootA, dir / "B", job));
    std::string err;
    EXPECT_TRUE(RunLogCopy(job, err)) << err;
    WriteAll(job.source, {8, 8});
    EXPECT_TRUE(RunLogCopy(job, err));
    EXPECT_EQ(ReadAll(job.destA), Bytes{7});
    EXPECT_EQ(ReadAll(job.destB), Bytes{7});
    ASSERT_TRUE(MakeLogCopyJob(cases[3].entry, rootA, "", job));
    EXPECT_FALSE(RunLogCopy(job, err));
    EXPECT_NE(err.find("LD20240305_170000_IMG.ecd"), std::string::npos);
}

// The settings keys in their order, and a stored logger read back into a fresh one.
TEST_F(Logger, SettingsRoundTrip)
{
    log.m_logInf.m_auxEnabled = 1;
    log.m_logInf.m_folderB = "/data/aux";
    log.m_cThresh = 5;
    log.m_imgA.m_rleThresh = 7;
    log.m_imgB.m_rleThresh = 9;
    CESet store(1);
    CESetObj* out = store.AddCol("Tools")->AddObj("Logger", "CToLogger");
    log.Settings(*out);
    std::vector<std::string> keys;
    for (COruPtr* pos = out->GetHeadPos(); pos;)
        keys.push_back(out->GetNext(pos)->key);
    EXPECT_EQ(keys, (std::vector<std::string>{"LogAux", "RootA", "RootB", "CThresh", "ThreshA", "ThreshB"}));

    CESet in(0);
    CESetObj* obj = in.AddCol("Tools")->AddObj("Logger", "CToLogger");
    for (COruPtr* pos = out->GetHeadPos(); pos;) {
        const CESetItm* itm = out->GetNext(pos);
        obj->AddTail(new CESetItm(itm->key, itm->value));
    }
    CToLogger back;
    back.Settings(*obj);
    EXPECT_EQ(back.m_logInf.m_auxEnabled, 1);
    EXPECT_EQ(back.m_logInf.m_folderA, log.m_logInf.m_folderA);
    EXPECT_EQ(back.m_logInf.m_folderB, "/data/aux");
    EXPECT_EQ(back.m_cThresh, 5u);
    EXPECT_EQ(back.m_imgA.m_rleThresh, 7);
    EXPECT_EQ(back.m_imgB.m_rleThresh, 9);
    back.SetThresh();
    EXPECT_EQ(back.m_imgA.m_rleThresh, 5);
    EXPECT_EQ(back.m_imgB.m_rleThresh, 5);
    // A fresh logger: its name, its tool kind and its primary root in the data folder.
    CToLogger fresh;
    EXPECT_EQ(fresh.m_name, "Data Logger");
    EXPECT_EQ(fresh.m_wndType, kWndKindTool);
    EXPECT_EQ(fresh.m_logInf.m_folderA, Sys::DataDir() + "DataA");
    // The data folder's message sets the same folder for the data folder it names.
    std::string data = dir / "data/";
    fresh.OnInfoMsg(ORUMSG_DATA_DIR, &data);
    EXPECT_EQ(fresh.m_logInf.m_folderA, data + "DataA");
    EXPECT_EQ(fresh.m_cThresh, 3u);
    EXPECT_EQ(fresh.m_retentionDays, 30.0);
}

// The automatic start asks for a recording only while none runs; the program's close ends one at
// once, even with sensor data flowing.
TEST_F(Logger, AutoLogStartsWhenIdleAndClosingStopsAtOnce)
{
    log.OnInfoMsg(ORUMSG_AUTO_LOG, COruWnd::IntPayload(1));
    EXPECT_EQ(log.m_logInf.m_logging, 1); // the start request reached the logger through the broadcast
    ASSERT_EQ(tap.payloads.size(), 1u);
    EXPECT_EQ(tap.payloads[0], std::make_pair(ORUMSG_LOG, 1));
    log.OnInfoMsg(ORUMSG_AUTO_LOG, COruWnd::IntPayload(1));
    EXPECT_EQ(tap.payloads.size(), 1u);
    Snsr(kT0); // no sensor data before the start: images are recorded at once
    Image(kT0 + 1);
    log.OnInfoMsg(ORUMSG_CLOSING, nullptr);
    EXPECT_EQ(log.m_logInf.m_logging, 0);
    EXPECT_FALSE(log.m_imgA.IsOpen());
    EXPECT_EQ(tap.last.m_mainStatus, CToLogger::DEST_OFF);
    Collect c;
    EXPECT_EQ(ReadFile(PathA("LD20240305/142233_IMG.ecd"), c), CLogReader::End::EndWord);
    EXPECT_EQ(c.order, "SI");
}

// A stop while nothing records leaves no count-down behind, and an automatic start during a stop's
// count-down is not dropped: each start records, images included, until it is stopped.
TEST_F(Logger, EveryStartRunsUntilItIsStopped)
{
    auto record = [&](double t0, int polls) {
        for (int poll = 0; poll < polls; ++poll) {
            Snsr(t0 + poll);
            Image(t0 + poll + 0.5);
            log.OnPoll(0);
        }
    };
    Snsr(kT0 - 10); // sensor data flows before anything records
    const size_t statusBefore = tap.Count(ORUMSG_LOG_STATUS);
    Stop();
    EXPECT_EQ(log.m_logInf.m_closeCount, 0);
    EXPECT_EQ(log.m_logInf.m_closePending, 0);
    EXPECT_EQ(size_t(tap.Count(ORUMSG_LOG_STATUS)), statusBefore);
    Start();
    record(kT0, 12);
    EXPECT_EQ(log.m_logInf.m_logging, 1);
    EXPECT_EQ(log.m_logInf.m_mainStatus, CToLogger::DEST_ON);

    Stop();
    ASSERT_EQ(log.m_logInf.m_closePending, 1);
    log.OnInfoMsg(ORUMSG_AUTO_LOG, COruWnd::IntPayload(1));
    EXPECT_EQ(log.m_logInf.m_closePending, 0);
    record(kT0 + 20, 12);
    EXPECT_EQ(log.m_logInf.m_logging, 1);
    Stop();
    record(kT0 + 40, CToLogger::kSnsrOnlyPolls);
    EXPECT_EQ(log.m_logInf.m_logging, 0);

    // Each recording keeps sensor records only for its first three polls, then images too.
    for (const char* name : {"LD20240305/142233_IMG.ecd", "LD20240305/142253_IMG.ecd"}) {
        Collect c;
        EXPECT_EQ(ReadFile(PathA(name), c), CLogReader::End::EndWord) << name;
        EXPECT_EQ(c.imgs.size(), size_t(12 - CToLogger::kSnsrOnlyPolls)) << name;
    }
}

// With an engine on its task the logger's events join the engine's daily event log.
TEST(LoggerEvents, ReachTheEventLogOfTheTasksEngine)
{
    TempDir data, root;
    const std::string oldData = Oru::dataDir;
    Oru::dataDir = data.path();
    {
        CTskLumaro task;
        task.SetOption("MD", "LumMD");
        CLumMD* md = CLumMD::Of(task);
        ASSERT_NE(md, nullptr);
        md->SetDataFolder(0, root.path());
        CToLogger logger;
        logger.m_task = &task;
        logger.m_eventLog("LOG:DELETE /data/L_old.ecd");
        ASSERT_TRUE(CLumMDLogWriter::Process().Flush(60000));
        std::string text;
        for (const auto& e : fs::recursive_directory_iterator(root.Dir()))
            if (e.is_regular_file() && e.path().filename().string().rfind("MD_", 0) == 0)
                text += root.Read(fs::relative(e.path(), root.Dir()).string());
        EXPECT_NE(text.find(" R/Tx "), std::string::npos) << text;
        EXPECT_NE(text.find(": LOG:DELETE /data/L_old.ecd\r\n"), std::string::npos) << text;
    }
    Oru::dataDir = oldData;
}
