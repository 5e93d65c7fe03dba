// A head lost while online, against a real lumsim head that quits and comes back: the sonar view's status line
// and the detect engine's event log say so, and stop saying it on its return; the player bar's Online/Offline
// button shows the online state throughout, so that a click on it never takes the program offline by surprise.
#include "app/record/ToFileRdr.h"

#include "core/base/Oru.h"
#include "core/base/OruMsg.h"
#include "core/controls/ECheck.h"
#include "platform/gui/GdiObject.h"
#include "platform/sys/tests/TempDir.h"
#include "sequencer/acq/Kel4Seq.h"
#include "sequencer/acq/tests/Kel4NetRig.h"
#include "sequencer/detect/LumMD.h"
#include "sequencer/detect/tests/EngineRig.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "sequencer/targets/LumMDLog.h"
#include "task/framework/Task.h"
#include "task/view/TskWnd.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;
using Kel4Net::Head;
using Kel4Net::WaitUntil;

constexpr int kWaitMs = 60000; // generous: a loaded machine takes its time, the wait ends on the event
constexpr int kLampOnline = 23013;

// Whether the control draws from the bitmap of that id.
bool Shows(const CECheck& lamp, uint32_t id)
{
    CBitmap want;
    const CBitmap* have = lamp.m_bmpDC.GetCurrentBitmap();
    if (!want.LoadBitmap(id) || !have || have->GetSize() != want.GetSize())
        return false;
    const CSize size = want.GetSize();
    return std::memcmp(have->Bits(), want.Bits(), size_t(size.cx) * size_t(size.cy) * 4) == 0;
}

bool Has(const std::string& s, const std::string& part)
{
    return s.find(part) != std::string::npos;
}

int Count(const std::string& s, const std::string& part)
{
    int n = 0;
    for (size_t at = s.find(part); at != std::string::npos; at = s.find(part, at + part.size()))
        ++n;
    return n;
}

// The engine's event log as written so far: every file under its root.
std::string EventLogUnder(const TempDir& root)
{
    EXPECT_TRUE(CLumMDLogWriter::Process().Flush(kWaitMs));
    std::string all;
    for (const auto& e : fs::recursive_directory_iterator(root.Dir()))
        if (e.is_regular_file())
            all += root.Read(fs::relative(e.path(), root.Dir()).string());
    return all;
}

class HeadLoss : public Kel4Net::OnlineSeq {
protected:
    void SetUp() override
    {
        OnlineSeq::SetUp();
        Oru::oruAutoOnline = 0; // the test goes online itself
        task.COruWnd::m_name = "LossTask";
        Kel4Net::OneHeadOnline(seq, task, 7);
        md = std::make_unique<CLumMD>(&task);
        md->m_sLogTo_loc0_MD = root.path();
        task.m_md = md.get();
        reader.ParseOptions("Task = LossTask");
        view.ParseOptions(", Task = LossTask");
        reader.AddPlayerCtrls(&view);
    }
    void TearDown() override
    {
        COruWnd::InfoMsg(ORUMSG_ONLINE, nullptr);
        Kel4Net::ReleaseImages(task);
        task.m_md = nullptr;
        md.reset();
        Oru::oruAutoOnline = 1;
        OnlineSeq::TearDown();
    }
    // The player bar's Online/Offline button.
    CECheck* OnlineButton()
    {
        for (CECtrl* c : view.ctrls)
            if (c->m_tip == "Online/Offline")
                return dynamic_cast<CECheck*>(c);
        return nullptr;
    }
    // The button shows the program online: checked, in its own face.
    bool ShowsOnline()
    {
        const CECheck* button = OnlineButton();
        return button && button->m_pVal == &reader.m_online && reader.m_online == 1 && Shows(*button, kLampOnline);
    }
    // A second's work of the main loop: the sequencer's and the reader's polls.
    void Poll()
    {
        seq.OnPoll(0.0);
        reader.OnPoll(0.0);
        Kel4Net::ReleaseImages(task);
    }

    EngineDataDir data;
    TempDir root;
    CTskLumaro task;
    std::unique_ptr<CLumMD> md;
    CToFileRdr reader;
    CTskWnd view;
};

// While online the head quits: some seconds later the status line names it with its own status and the
// acquisition's time-out, in place of nothing, and the event log has the loss; the Online/Offline button still
// says the program is online. When the head answers again the line and the log say so.
TEST_F(HeadLoss, AHeadThatQuitsIsOnTheStatusLineAndTheEventLogWhileTheButtonShowsOnline)
{
    auto seven = std::make_unique<Head>(7, 3, std::vector<std::string>{"--period", "50"});
    ASSERT_TRUE(WaitUntil([] { return CTask::GetLumCount() == 1; }, kWaitMs));
    COruWnd::InfoMsg(ORUMSG_ONLINE, COruWnd::IntPayload(1));
    ASSERT_EQ(reader.m_online, 1);
    ASSERT_NE(OnlineButton(), nullptr);
    Poll();
    EXPECT_TRUE(ShowsOnline());
    EXPECT_FALSE(Has(view.m_statusText, "No longer present")) << view.m_statusText;

    seven.reset();
    EXPECT_TRUE(
        WaitUntil([&] { return Has(view.m_statusText, "Sonar 7: No longer present"); }, kWaitMs, [&] { Poll(); }))
        << "the status line says nothing of a head that has gone: \"" << view.m_statusText << "\"";
    EXPECT_TRUE(ShowsOnline()) << "the button says offline while the program is online";
    // The acquisition keeps asking the head for its ping, and its time-out alarm joins the line.
    EXPECT_TRUE(WaitUntil([&] { return Has(view.m_statusText, "Lumaro Timeout = "); }, kWaitMs, [&] { Poll(); }))
        << view.m_statusText;
    std::string log = EventLogUnder(root);
    EXPECT_TRUE(Has(log, "RDR: m_online: 1")) << log;
    EXPECT_TRUE(Has(log, "RDR: Sonar ID 7 lost")) << log;
    EXPECT_TRUE(Has(log, "LOGGER: Lumaro link lost")) << log;

    // A log or replay status coming meanwhile does not hide it.
    CPlayInf idle;
    view.OnPlayStatus(idle);
    EXPECT_TRUE(Has(view.m_statusText, "Sonar 7: No longer present")) << view.m_statusText;

    Head back(7, 3, {"--period", "50"});
    EXPECT_TRUE(WaitUntil([&] { return !Has(view.m_statusText, "No longer present"); }, kWaitMs, [&] { Poll(); }))
        << view.m_statusText;
    EXPECT_TRUE(ShowsOnline());
    log = EventLogUnder(root);
    EXPECT_TRUE(Has(log, "RDR: Sonar ID 7 back")) << log;
    EXPECT_EQ(Count(log, "RDR: Sonar ID 7 lost"), 1) << "one loss, one line:\n" << log;
}

// Offline no head is lost: going offline while the head is lost gives the status line back and writes no return
// of the head, and the button says offline.
TEST_F(HeadLoss, GoingOfflineWhileAHeadIsLostEndsTheLossWithoutAReturn)
{
    COruWnd::InfoMsg(ORUMSG_ONLINE, COruWnd::IntPayload(1));
    Poll(); // no head 7 is heard at all
    EXPECT_TRUE(Has(view.m_statusText, "Sonar 7: No longer present")) << view.m_statusText;
    EXPECT_TRUE(ShowsOnline());

    COruWnd::InfoMsg(ORUMSG_ONLINE, nullptr);
    EXPECT_EQ(view.m_statusText, "");
    Poll();
    EXPECT_EQ(reader.m_online, 0);
    ASSERT_NE(OnlineButton(), nullptr);
    EXPECT_TRUE(Shows(*OnlineButton(), kLampOnline)) << "the button's own face, unchecked";
    const std::string log = EventLogUnder(root);
    EXPECT_TRUE(Has(log, "RDR: Sonar ID 7 lost")) << log;
    EXPECT_TRUE(Has(log, "RDR: m_online: 0")) << log;
    EXPECT_FALSE(Has(log, "RDR: Sonar ID 7 back")) << log;
}

} // namespace
