// The synthetic images fed to a real sonar task of one to four slots, and the info recorder: payload copies, and file names answered as the data logger answers them.
#include "tools/detectkit/InfoRecorder.h"
#include "tools/detectkit/SynthScene.h"

#include <gtest/gtest.h>

#include <cstring>
#include <list>
#include <string>
#include <vector>

#include "app/record/ToLogger.h"
#include "core/base/OruMsg.h"
#include "core/math/BoundingBox.h"
#include "core/math/V3.h"
#include "data/TgtImg.h"
#include "sequencer/sonartask/TskLumaro.h"

namespace {

constexpr uint32_t kSeed = 5;

// The slots of the images broadcast, in order.
struct ImageTap : COruWnd {
    ImageTap() { s_dataRx.AddTail(this); }
    ~ImageTap() override { Unlink(); }
    void OnDataMsg(int id, void* p) override
    {
        if (id == ORUMSG_IMAGE)
            slots.push_back(static_cast<CTgtImg*>(p)->m_tgtRec.m_slot);
    }
    std::vector<int> slots;
};

// n sonars, each of a geometry of its own.
std::vector<SynthSonar> Sonars(int n)
{
    std::vector<SynthSonar> all;
    for (int k = 0; k < n; ++k) {
        SynthSonar s;
        s.lines = 200 + 50 * k;
        s.beams = 64 + 32 * k;
        s.rangeM = 8.0 + 3.0 * k;
        s.apertureDeg = 120.0 - 10.0 * k;
        s.soundSpeed = 1490.0f - 10.0f * float(k); // the task starts at 1500
        all.push_back(s);
    }
    return all;
}

} // namespace

TEST(SynthTask, ARealTaskOfOneToFourSlotsTakesEachSonarsImagesIntoItsSlot)
{
    for (int n = 1; n <= CTask::kSlots; ++n) {
        SCOPED_TRACE(testing::Message() << n << " sonars");
        CSynthScene synth = CSynthScene::Busy(kSeed, {}, Sonars(n));
        CTskLumaro task;
        synth.Fit(task);
        EXPECT_EQ(task.NPings, n);
        EXPECT_EQ(task.TaskID, 1);
        ImageTap tap;
        for (int frame = 0; frame < 3; ++frame)
            synth.Feed(task, frame);

        std::vector<int> expected;
        for (int frame = 0; frame < 3; ++frame)
            for (int k = 1; k <= n; ++k)
                expected.push_back(k);
        EXPECT_EQ(tap.slots, expected);
        for (int k = 1; k <= n; ++k) {
            SCOPED_TRACE(testing::Message() << "slot " << k);
            const CTskPing& slot = *task.Slot(k);
            const CPing& ping = synth.Ping(k);
            ASSERT_EQ(slot.BearingCount(), ping.NumBeams);
            EXPECT_EQ(std::memcmp(slot.Bearings(), ping.Bearings(), size_t(ping.NumBeams) * sizeof(double)), 0);
            EXPECT_EQ(slot.sonarId[CTskPing::RX1], ping.RX1_ID);
            // The slot shows the sonar's last image.
            ASSERT_NE(slot.m_pCurImg, nullptr);
            CTgtImg last;
            synth.Image(k, 2, last);
            EXPECT_EQ(slot.m_pCurImg->m_nRngs, last.m_nRngs);
            EXPECT_EQ(slot.m_pCurImg->m_nBrgs, last.m_nBrgs);
            ASSERT_EQ(slot.m_pCurImg->m_nDataSize, last.m_nDataSize);
            EXPECT_EQ(std::memcmp(slot.m_pCurImg->m_pData, last.m_pData, last.m_nDataSize), 0);
        }
        // The task digitised them: it takes the first sonar's sound speed from its images.
        EXPECT_EQ(task.m_ping.SosAtXd, synth.Sonar(1).soundSpeed);
    }
    CTgtImg::CleanupStatic();
}

// Each kind of payload is copied while it is valid: after the broadcast the senders' values change and
// the copies keep what was sent.
TEST(InfoRecorder, KeepsACopyOfEachPayload)
{
    CInfoRecorder rec;
    rec.AnswerLogFiles(false);
    std::string name = "/home/op/LumaroData/Images/MD_120000.jpg";
    std::string udp = "$PQVXTRC,1*57\r\n";
    CV3 buoy(12.5, -3.0, 0.0);
    CV3 pipe[2] = {CV3(4.2, -3.5, 0.0), CV3(-0.25, 4.19, 0.0)};
    float range = 20.0f;
    double time = CSynthScene::kStartTime + 0.5;
    int inGate = 2;
    int rates[2] = {100, 5};
    CBoundingBox gate;
    gate.Add(CV3(-1.0, 2.0, 0.0));
    gate.Add(CV3(1.0, 2.0, 0.0));
    gate.Add(CV3(0.0, 5.0, 0.0));
    struct Case {
        const char* what;
        int id;
        void* payload;
        std::string text;
        std::vector<double> values;
    };
    const Case cases[] = {
        {"a file name", ORUMSG_CAPTURE_TO_FILE, &name, name, {}},
        {"a text", ORUMSG_UDP_OUT, udp.data(), udp, {}},
        {"a vector", ORUMSG_BUOY_POS, &buoy, "", {12.5, -3.0, 0.0}},
        {"two vectors", ORUMSG_PIPE_STATUS, pipe, "", {4.2, -3.5, 0.0, -0.25, 4.19, 0.0}},
        {"a float", ORUMSG_PIPE_DATA, &range, "", {20.0}},
        {"a double", ORUMSG_PIPE_TIME, &time, "", {CSynthScene::kStartTime + 0.5}},
        {"an int", ORUMSG_PIPE_IN_GATE, &inGate, "", {2.0}},
        {"two ints", ORUMSG_ACQ_RATE, rates, "", {100.0, 5.0}},
        {"a box", ORUMSG_PIPE_GATE, &gate, "", {-1.0, 2.0, 0.0, 1.0, 2.0, 0.0, 0.0, 5.0, 0.0}},
        {"a small integer", ORUMSG_ONLINE, COruWnd::IntPayload(1), "", {}},
        {"nothing", ORUMSG_PIPE_LOST, nullptr, "", {}},
        {"an id of no known payload", 99999, &inGate, "", {}},
    };
    for (const Case& c : cases)
        COruWnd::InfoMsg(c.id, c.payload);
    name = "changed";
    udp.assign(udp.size(), 'x');
    buoy = pipe[0] = pipe[1] = CV3(9.0, 9.0, 9.0);
    range = 0.0f;
    time = inGate = rates[0] = rates[1] = 0;
    gate.Clear();

    const std::vector<CInfoCopy> heard = rec.Heard();
    ASSERT_EQ(heard.size(), std::size(cases));
    for (size_t i = 0; i < heard.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        EXPECT_EQ(heard[i].id, c.id);
        EXPECT_EQ(heard[i].raw, reinterpret_cast<intptr_t>(c.payload));
        EXPECT_EQ(heard[i].text, c.text);
        EXPECT_EQ(heard[i].values, c.values);
    }
    EXPECT_EQ(rec.Count(ORUMSG_PIPE_TIME), 1);
    ASSERT_TRUE(rec.Last(ORUMSG_BUOY_POS).has_value());
    EXPECT_EQ(rec.Last(ORUMSG_BUOY_POS)->values[0], 12.5);
    EXPECT_FALSE(rec.Last(ORUMSG_PIPE_SEEN).has_value());
    rec.Clear();
    EXPECT_TRUE(rec.Heard().empty());
}

// The same file names go first to the real data logger, with the recorder only listening, then to the
// recorder alone: it answers each as often as the logger did and keeps the names the logger kept.
TEST(InfoRecorder, AnswersFileNamesAsTheDataLoggerDoes)
{
    std::string a = "Tidora/TempStorage/LD20260601_120000_IMG.ecd", b = "Tidora/TempStorage/LD20260601_120500_IMG.ecd";
    std::string empty;
    const std::vector<std::string*> names = {&a, &a, &empty, nullptr, &b};
    const auto send = [&names] {
        for (std::string* n : names)
            COruWnd::InfoMsg(ORUMSG_LOG_ADD_FILE, n);
    };

    int loggerAnswers = 0;
    std::list<std::string> loggerKept;
    {
        CInfoRecorder ear;
        ear.AnswerLogFiles(false);
        CToLogger logger;
        send();
        loggerAnswers = ear.Count(ORUMSG_LOG_FILES);
        loggerKept = logger.m_keepFiles;
        EXPECT_TRUE(ear.KeptFiles() == std::vector<std::string>(loggerKept.begin(), loggerKept.end()));
    }
    ASSERT_GT(loggerAnswers, 0);

    CInfoRecorder rec;
    send();
    EXPECT_EQ(rec.Count(ORUMSG_LOG_FILES), loggerAnswers);
    EXPECT_TRUE(rec.KeptFiles() == std::vector<std::string>(loggerKept.begin(), loggerKept.end()));
    // Each answer comes within the broadcast of its name, right after it.
    const std::vector<CInfoCopy> heard = rec.Heard();
    for (size_t i = 0; i < heard.size(); ++i) {
        if (heard[i].id == ORUMSG_LOG_ADD_FILE && heard[i].raw) {
            EXPECT_TRUE(i + 1 < heard.size() && heard[i + 1].id == ORUMSG_LOG_FILES) << i;
        }
    }

    // Held back, the answer waits until it is given.
    rec.Clear();
    rec.AnswerLogFiles(false);
    COruWnd::InfoMsg(ORUMSG_LOG_ADD_FILE, &b);
    EXPECT_EQ(rec.Count(ORUMSG_LOG_FILES), 0);
    CInfoRecorder::SendLogFiles();
    EXPECT_EQ(rec.Count(ORUMSG_LOG_FILES), 1);
}
