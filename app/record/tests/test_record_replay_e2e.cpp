// A recorded session replayed exactly: four simulated heads acquired through the sequencer and the sonar task, with position and heading records at 10 Hz, recorded losslessly by the data logger, then loaded and replayed; every window gets the same images and sensor records, in the same order, as it got live.
#include "app/record/ToFileRdr.h"
#include "app/record/ToLogger.h"

#include "core/base/Oru.h"
#include "core/base/OruMsg.h"
#include "core/controls/OruWnd.h"
#include "core/time/TmSync.h"
#include "data/SnsrInf.h"
#include "data/TgtImg.h"
#include "platform/gui/App.h"
#include "platform/sys/Archive.h"
#include "platform/sys/tests/TempDir.h"
#include "sequencer/acq/Kel4Seq.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "task/framework/LumStatus.h"
#include "task/framework/Task.h"
#include "vehicle/NdXd.h"
#include "vehicle/Vehicle.h"

#include "data/PingTrigger.h"
#include "sequencer/acq/tests/Kel4NetRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Kel4Net::Head;
using Kel4Net::WaitUntil;

namespace {

// What a window can tell of one image broadcast.
struct SeenImage {
    double tm = 0.0;
    int taskId = 0, slot = 0, pingId = 0, rx1 = 0;
    unsigned rngs = 0, brgs = 0, startRng = 0, endRng = 0;
    std::vector<uint8_t> pixels, qi, lx;
    bool operator==(const SeenImage&) const = default;
};

void PrintTo(const SeenImage& s, std::ostream* os)
{
    *os << "image at " << std::to_string(s.tm) << " task " << s.taskId << " slot " << s.slot << " ping " << s.pingId
        << " head " << s.rx1 << " " << s.rngs << "x" << s.brgs << " lines " << s.startRng << "-" << s.endRng << ", "
        << s.pixels.size() << " pixels, " << s.qi.size() << " QI bytes, " << s.lx.size() << " line words";
}

// A sensor record as the log stores it: its whole archive form, so every field counts.
struct SeenSnsr {
    int type = 0;
    double time = 0.0;
    std::vector<uint8_t> bytes;
    bool operator==(const SeenSnsr&) const = default;
};

void PrintTo(const SeenSnsr& s, std::ostream* os)
{
    *os << "sensor record type " << s.type << " at " << std::to_string(s.time) << " (" << s.bytes.size() << " bytes)";
}

// Hears the image and sensor broadcasts as every window does, and keeps what each one said.
class Ear : public COruWnd {
public:
    Ear()
    {
        s_dataRx.AddTail(this);
        s_snsrRx.AddTail(this);
    }
    ~Ear() override { Unlink(); }
    void OnDataMsg(int id, void* p) override
    {
        if (id != ORUMSG_IMAGE || !p)
            return;
        const auto* img = static_cast<const CTgtImg*>(p);
        SeenImage s;
        s.tm = img->m_tgtRec.m_tm;
        s.taskId = img->m_tgtRec.m_taskId;
        s.slot = img->m_tgtRec.m_slot;
        s.pingId = img->Ping()->PingID;
        s.rx1 = img->Ping()->RX1_ID;
        s.rngs = img->m_nRngs;
        s.brgs = img->m_nBrgs;
        s.startRng = img->m_nStartRng;
        s.endRng = img->m_nEndRng;
        if (img->m_pData)
            s.pixels.assign(img->m_pData, img->m_pData + img->m_nDataSize);
        if (img->m_pQI)
            s.qi.assign(img->m_pQI, img->m_pQI + img->m_nQISize);
        if (img->m_pLX)
            s.lx.assign(img->m_pLX, img->m_pLX + img->m_nLXSize);
        images.push_back(std::move(s));
    }
    void OnSnsrMsg(int type, void* p) override
    {
        if ((type != SNSR_POS && type != SNSR_GYRO) || !p)
            return;
        auto* rec = static_cast<CSnsrInf*>(p);
        SeenSnsr s;
        s.type = type;
        s.time = rec->time;
        {
            CArchive ar(s.bytes, CArchive::store);
            rec->Serialize(ar);
        }
        snsrs.push_back(std::move(s));
    }
    std::vector<SeenImage> images;
    std::vector<SeenSnsr> snsrs;
};

// The first index where two sequences differ, or -1 when they are equal; a shorter one differs at its end.
template <class T> long FirstDifference(const std::vector<T>& a, const std::vector<T>& b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if (!(a[i] == b[i]))
            return long(i);
    return a.size() == b.size() ? -1 : long(n);
}

template <class T> std::string Describe(const std::vector<T>& v, long i)
{
    if (i < 0 || size_t(i) >= v.size())
        return "nothing";
    return ::testing::PrintToString(v[size_t(i)]);
}

// Position and heading instruments as the serial ports' decoders deliver them: each reading a record on
// the main loop's stack, stamped with the system time and broadcast to every window, ten a second
// each, the heading half a period after the position.
class Instruments {
public:
    static constexpr double kPeriod = 0.1;
    void Step(double now)
    {
        if (m_nextPos == 0.0) {
            m_nextPos = now;
            m_nextHdg = now + kPeriod / 2;
        }
        if (now >= m_nextPos) {
            m_nextPos += kPeriod;
            ++m_n;
            CSnsrPos pos;
            pos.time = TmSync::GetTm();
            pos.sensorId = 1;
            pos.status = 2;
            pos.geo = CV3(11.9746 + 1e-6 * m_n, 57.7089 + 2e-6 * m_n, 3.5);
            pos.hdop = 0.8f;
            pos.satellites = 11;
            COruWnd::SnsrMsg(SNSR_POS, &pos);
        }
        if (now >= m_nextHdg) {
            m_nextHdg += kPeriod;
            CSnsrGyro hdg;
            hdg.time = TmSync::GetTm();
            hdg.sensorId = 2;
            hdg.heading = float(std::fmod(42.0 + 0.25 * m_n, 360.0));
            COruWnd::SnsrMsg(SNSR_GYRO, &hdg);
        }
    }

private:
    double m_nextPos = 0.0, m_nextHdg = 0.0;
    int m_n = 0;
};

// The main loop's beat: windows triggered every 50 ms and polled every second, the instruments read
// in between. onPoll runs after each poll.
class Loop {
public:
    explicit Loop(Instruments& inst) : m_inst(inst) {}
    void Step()
    {
        Gui::App::PumpEvents(5);
        const double t = TmSync::GetTm();
        if (m_lastTrigger == 0.0)
            m_lastTrigger = m_lastPoll = t;
        m_inst.Step(t);
        if (t - m_lastTrigger >= kTrigger) {
            COruWnd::Trigger(t, t - m_lastTrigger);
            m_lastTrigger = t;
        }
        if (t - m_lastPoll >= kPoll) {
            COruWnd::Poll(t);
            m_lastPoll = t;
            ++polls;
        }
        Gui::App::WaitEvents(5);
    }
    // Runs the loop until pred holds or ms pass; true when it held.
    bool RunUntil(const std::function<bool()>& pred, int ms)
    {
        return WaitUntil(pred, ms, [this] { Step(); });
    }
    int polls = 0;

private:
    static constexpr double kTrigger = 0.05, kPoll = 1.0;
    Instruments& m_inst;
    double m_lastTrigger = 0.0, m_lastPoll = 0.0;
};

// Four heads of different picture heights, so an image given to the wrong slot or head shows. Each
// forms the full 256 beams of its type: a head whose beam count differs from that may be identified
// again, which turns the task's run bit off, and a simulated head pings only on a configuration that
// has it. The pictures hold faint echoes (levels 1 and 2) as well, which lossy packing would drop.
struct HeadShape {
    uint16_t id;
    int host;
    int lines;
};
constexpr int kBeams = 256;
constexpr HeadShape kHeads[] = {{41, 2, 50}, {42, 3, 70}, {43, 4, 40}, {44, 5, 60}};
constexpr int kSlots = int(std::size(kHeads));

// Each head's transducer on the vehicle, so the task places its images as the program's vessel does.
void Mount(CVehicle& vehicle, CTskLumaro& task)
{
    vehicle.COruWnd::m_name = "Replay Test Vehicle";
    for (int i = 0; i < kSlots; ++i) {
        auto* xd = new CNdXd;
        xd->sonarId = kHeads[i].id;
        xd->name = "Head " + std::to_string(kHeads[i].id);
        xd->offset = CV3(2.0 * i, 0.0, 1.0);
        vehicle.crp.AddChild(xd);
        xd->SetXdType("720kHz Lumaro");
        CTskPing& slot = *task.Slot(i + 1);
        slot.key[CTskPing::RX1] = xd->GetHead()->key;
        slot.key[CTskPing::TX1] = xd->GetTail()->key;
    }
    vehicle.crp.CalcRelMat();
    task.SetVehicle(&vehicle);
    task.BindSlots();
}

void DropTaskImages(CTask& task)
{
    {
        CMutexLock hold(task.m_preLock);
        while (CTgtImg* img = task.m_preBuf.RemoveHead())
            CTgtImg::DelImg(img);
        task.m_nPreBuf = 0;
    }
    task.ClearBuffer();
}

std::vector<std::string> Recordings(const fs::path& root)
{
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file() && e.path().extension() == ".ecd")
            out.push_back(e.path().string());
    return out;
}

} // namespace

TEST(RecordReplay, AFourHeadSessionReplaysEveryImageAndSensorRecordAsItWasLive)
{
    // The system time base in seconds, as the application object sets it up: images and sensor records
    // are stamped with it, and the replay paces itself by it.
    struct Clock {
        Clock() { TmSync::Init(); }
        ~Clock() { TmSync::Exit(); }
    } clock;
    CTask::ClearLumStatus();
    Oru::oruOnline = 1;
    TempDir dir;

    std::vector<std::unique_ptr<Head>> heads;
    for (const HeadShape& h : kHeads)
        heads.push_back(std::make_unique<Head>(
            h.id, h.host,
            std::vector<std::string>{"--type", "2", "--form", "lines", "--beams", std::to_string(kBeams), "--lines",
                                     std::to_string(h.lines), "--burst", "16", "--period", "50"}));

    // The vehicle outlives the task that places images on it.
    CVehicle vehicle;
    CKel4Seq seq;
    CTskLumaro task;
    task.COruWnd::m_name = "Lumaro";
    seq.m_task = &task;
    task.NPings = kSlots;
    // The sequencer pings the heads in turn: each answers a configuration with the run bit by one ping.
    task.m_ping.Trigger = PingTrigger::kRun;
    for (int i = 0; i < kSlots; ++i)
        task.SelectedId(i + 1) = task.ConfiguredId(i + 1) = kHeads[i].id;
    Mount(vehicle, task);

    CToLogger logger;
    logger.m_logInf.m_folderA = (dir.Dir() / "DataA").string();
    // Packing drops pixels below the threshold: 0 keeps every one.
    logger.m_cThresh = 0;
    logger.SetThresh();

    Instruments instruments;
    Loop loop(instruments);
    ASSERT_TRUE(loop.RunUntil(
        [] {
            return std::all_of(std::begin(kHeads), std::end(kHeads),
                               [](const HeadShape& h) { return bool(CLumStatusLock(h.id, 0)); });
        },
        15000))
        << "the simulated heads were not heard";

    // ---- live: online, then a recording of a few seconds ----
    auto live = std::make_unique<Ear>();
    COruWnd::InfoMsg(ORUMSG_ONLINE, COruWnd::IntPayload(1));
    std::map<int, int> bySlot;
    ASSERT_TRUE(loop.RunUntil(
        [&] {
            bySlot.clear();
            for (const SeenImage& s : live->images)
                ++bySlot[s.slot];
            return int(bySlot.size()) == kSlots;
        },
        20000))
        << "not every head's images reached the windows: " << ::testing::PrintToString(bySlot) << " by slot, "
        << seq.m_timeouts.Get() << " time-outs in " << seq.m_pingCount.Get() << " pings";

    COruWnd::InfoMsg(ORUMSG_LOG, COruWnd::IntPayload(1));
    ASSERT_EQ(logger.m_logInf.m_logging, 1) << "the logger refused to start";
    // Sensor records are recorded from the start; images only once the sensor-only polls have passed.
    const size_t snsrFrom = live->snsrs.size();
    const int startPoll = loop.polls;
    size_t imgFrom = 0;
    ASSERT_TRUE(loop.RunUntil([&] { return loop.polls >= startPoll + CToLogger::kSnsrOnlyPolls; }, 20000));
    imgFrom = live->images.size();
    // A few seconds of images from every head.
    int perSlot[kSlots + 1] = {};
    ASSERT_TRUE(loop.RunUntil(
        [&] {
            std::fill(std::begin(perSlot), std::end(perSlot), 0);
            for (size_t i = imgFrom; i < live->images.size(); ++i)
                if (live->images[i].slot >= 1 && live->images[i].slot <= kSlots)
                    ++perSlot[live->images[i].slot];
            return std::all_of(perSlot + 1, perSlot + kSlots + 1, [](int n) { return n >= 15; });
        },
        30000))
        << "too few images while recording: " << perSlot[1] << ", " << perSlot[2] << ", " << perSlot[3] << " and "
        << perSlot[4] << " from the four heads";
    COruWnd::InfoMsg(ORUMSG_LOG, COruWnd::IntPayload(0));
    const size_t imgTo = live->images.size();
    // The sensor-only polls of the stop, then the file closes.
    ASSERT_TRUE(loop.RunUntil([&] { return logger.m_logInf.m_logging == 0; }, 20000)) << "the recording did not end";

    COruWnd::InfoMsg(ORUMSG_ONLINE, nullptr);
    seq.OnInfoMsg(ORUMSG_CLOSING, nullptr);
    heads.clear();
    DropTaskImages(task);

    // What the replay must give: the recorded images, and the recorded sensor records up to the last of them.
    const std::vector<SeenImage> wantImages(live->images.begin() + long(imgFrom), live->images.begin() + long(imgTo));
    ASSERT_FALSE(wantImages.empty());
    std::vector<SeenSnsr> wantSnsrs;
    for (size_t i = snsrFrom; i < live->snsrs.size() && live->snsrs[i].time <= wantImages.back().tm; ++i)
        wantSnsrs.push_back(live->snsrs[i]);
    live.reset();

    // ---- replay ----
    const std::vector<std::string> files = Recordings(dir.Dir() / "DataA");
    ASSERT_FALSE(files.empty()) << "nothing was recorded";
    CToFileRdr reader;
    reader.SetOption("Task", "Lumaro");
    ASSERT_EQ(reader.m_task, &task);
    Ear replayed;
    reader.LoadFiles(files);
    ASSERT_TRUE(WaitUntil(
        [&] {
            reader.FlushPreBuffer();
            return !reader.m_ldr.m_loading.Get() && reader.GetSize() > 0;
        },
        30000))
        << "the recording did not load";
    // The player's top speed, with triggers given scripted play time so the replay goes as fast as the
    // machine does. Each trigger moves 20 us of recorded time on: on a quiet machine the loop triggers
    // the next head about half a millisecond after the last, and a trigger that passed several
    // images would feed only the latest few, as the player does to keep pace.
    reader.m_playInf.m_speed = 500;
    constexpr double kTriggerDt = 0.000004;
    double t = TmSync::GetTm();
    for (int i = 0; i < 5000000 && reader.m_playInf.m_play; ++i) {
        t += kTriggerDt;
        COruWnd::Trigger(t, kTriggerDt);
        reader.FlushPreBuffer();
    }
    EXPECT_EQ(reader.m_playInf.m_play, 0) << "the replay did not reach its end";
    EXPECT_EQ(files.size(), 1u) << "the session was recorded in more than one file";

    const long img = FirstDifference(replayed.images, wantImages);
    EXPECT_EQ(img, -1) << "of " << wantImages.size() << " recorded images the replay gave " << replayed.images.size()
                       << "; at " << img << " it gave " << Describe(replayed.images, img) << ", live was "
                       << Describe(wantImages, img);
    const long snsr = FirstDifference(replayed.snsrs, wantSnsrs);
    EXPECT_EQ(snsr, -1) << "of " << wantSnsrs.size() << " sensor records up to the last image the replay gave "
                        << replayed.snsrs.size() << "; at " << snsr << " it gave " << Describe(replayed.snsrs, snsr)
                        << ", live was " << Describe(wantSnsrs, snsr);
    // Both instruments and every head took part.
    std::set<int> types, slots;
    for (const SeenSnsr& s : wantSnsrs)
        types.insert(s.type);
    for (const SeenImage& s : wantImages)
        slots.insert(s.slot);
    EXPECT_EQ(types, (std::set<int>{SNSR_POS, SNSR_GYRO}));
    EXPECT_EQ(int(slots.size()), kSlots);

    reader.OnInfoMsg(ORUMSG_CLOSING, nullptr);
    DropTaskImages(task);
}
