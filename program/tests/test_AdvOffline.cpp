// The engineering and offline pages on a real sonar task: counters and rate, the scan-rate broadcast, channel inhibit rows and their one send to a lumsim head, transmit rows, colours; the offline mode choice, sonar count, settings load and mode question.
#include "program/pages/LumAdv.h"
#include "program/pages/LumOffline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/base/Oru.h"
#include "core/base/OruMode.h"
#include "core/base/OruMsg.h"
#include "core/controls/EBtn.h"
#include "core/controls/ESlider.h"
#include "core/controls/EText.h"
#include "core/report/MsgBox.h"
#include "data/TgtImg.h"
#include "platform/gui/App.h"
#include "program/tests/PageRig.h"
#include "sequencer/acq/Kel4Seq.h"
#include "sequencer/acq/tests/Kel4NetRig.h"
#include "sequencer/detectpanels/LumColorDialog.h"
#include "sonarnet/LumBytes.h"
#include "sonarnet/LumPingConfig.h"
#include "sonarnet/LumRecords.h"
#include "task/view/TskWnd.h"
#include "tools/lumsim/LumSimClient.h"

namespace {

using PageRig::Pump;
using PageRig::WaitFor;

// Runs the test's body in a sonar mode and puts the mode back after it.
struct ModeScope {
    // The previous mode is stored by the initialiser before the body overwrites it. Declare the
    // scope ahead of the page in a test, so the page is built in the new mode and destroyed before
    // the old one returns.
    explicit ModeScope(OruMode mode) : old(Oru::oruMode) { Oru::oruMode = mode; }
    ~ModeScope() { Oru::oruMode = old; }
    OruMode old;
};

// Listens to the broadcasts and keeps the last payload of each id.
struct InfoTap : COruWnd {
    // Joining the static receiver list is what makes broadcasts arrive here, so the destructor
    // must unlink, or the next broadcast would call a destroyed object. A tap counts only what is
    // sent after its construction.
    InfoTap() { s_infoRx.AddTail(this); }
    ~InfoTap() override { Unlink(); }
    void OnInfoMsg(int id, void* p) override
    {
        ++counts[id];
        // The payload is read as a packed integer, so last means something only for ids that carry
        // one. The count holds for any id.
        last[id] = PayloadInt(p);
    }
    std::map<int, int> counts;
    std::map<int, int> last;
};

// Answers the next modal question with answer once it is up; shown gets its lines.
void AnswerNextBox(int answer, std::string* shown)
{
    // The question blocks its caller, so the answer has to be queued before the action that raises
    // it. If no box is up when the call runs, it queues itself again, so a caller must be sure
    // that a box will come. The string behind shown must live until then.
    Gui::PostToMain([answer, shown] {
        CEMsgBoxModal* box = CEMsgBoxModal::s_current;
        if (!box) {
            AnswerNextBox(answer, shown);
            return;
        }
        for (const std::string& line : box->m_lines)
            *shown += line + "\n";
        // The lines are copied first because the answer ends the question, after which the box
        // should not be read.
        box->OnCommand(answer);
    });
}

// Member order matters here: rig is built first so that a task exists when the page's options name
// it, and it is destroyed last, after the page that uses it.
struct AdvPage {
    explicit AdvPage(const std::string& taskOptions = {}) : rig(taskOptions), page(rig, "CLumAdv", "Task = Lumaro") {}
    CLumAdv& operator*() { return *page.page; }
    CLumAdv* operator->() { return page.page.get(); }
    PageRig::Task rig;
    PageRig::Page<CLumAdv> page;
};

// Finds each box by the address of the table entry it is bound to, not by its caption. The result
// has InhibitCount entries in channel order, and a channel without a box leaves a null at its
// index, which callers check before clicking.
std::vector<CECtrl*> ChannelBoxes(CLumAdv& page, CTskLumaro& task)
{
    std::vector<CECtrl*> boxes;
    for (int c = 0; c < task.InhibitCount; ++c)
        boxes.push_back(PageRig::Bound(page, &task.InhibitTable[c], ECT_CHECK));
    return boxes;
}

} // namespace

// ---- the engineering page ----

TEST(AdvPage, CountersAndRateShowAsTheOperatorReadsThem)
{
    AdvPage p;
    p.page.Open();
    CTskLumaro& task = p.rig.task;
    // The valid count shows its last four digits, the invalid count whole.
    const struct {
        int valid, invalid;
        const char* shown;
    } counts[] = {{12345, 7, "2345 (7)"}, {0, 0, "0 (0)"}, {9999, 12345, "9999 (12345)"}, {20000, 1, "0 (1)"}};
    for (const auto& c : counts) {
        // Both counts go out before the text is checked, since each message brings only one half
        // of it. The valid part is the remainder by 10000 without leading zeros: 12345 gives 2345
        // and 20000 gives 0.
        COruWnd::InfoMsg(ORUMSG_ACQ_COUNT1, COruWnd::IntPayload(c.valid));
        COruWnd::InfoMsg(ORUMSG_ACQ_COUNT2, COruWnd::IntPayload(c.invalid));
        EXPECT_EQ(task.CountsText, c.shown);
    }
    // The sequencer's rate payload holds the image rate and the profile rate, both in tenths.
    const struct {
        int tenths;
        const char* shown;
    } rates[] = {{125, "12.5Hz"}, {0, "0.0Hz"}, {7, "0.7Hz"}, {500, "50.0Hz"}};
    for (const auto& r : rates) {
        // The second value must not reach the text: with {125, 3} the label reads 12.5Hz. The
        // array is local, so it is valid only while the broadcast runs.
        int payload[2] = {r.tenths, 3};
        COruWnd::InfoMsg(ORUMSG_ACQ_RATE, payload);
        EXPECT_EQ(task.RateText, r.shown);
    }
    COruWnd::InfoMsg(ORUMSG_ACQ_COUNT3, COruWnd::IntPayload(42));
    EXPECT_EQ(task.ThirdCountText, "42");
    // The labels on the page show the task's texts.
    CECtrl* rate = p.page.Bound(&task.RateText, ECT_LABEL);
    CECtrl* shown = p.page.Bound(&task.CountsText, ECT_LABEL);
    ASSERT_NE(rate, nullptr);
    ASSERT_NE(shown, nullptr);
    // The labels are compared with the last row of each table, 500 tenths and the pair 20000 and
    // 1, because each broadcast replaced the text before it.
    EXPECT_EQ(rate->GetText(), "50.0Hz");
    EXPECT_EQ(shown->GetText(), "0 (1)");
}

TEST(AdvPage, ScanRateBroadcastsTheSliderOrASingleShotProfilersRoundedDelay)
{
    // In each row the slider value differs from the rounded delay, so the number sent tells which
    // source was used. With trigger 0 in profiling, 20.5 goes out as 21 and 20.49 as 20, while
    // trigger 1 sends the slider's 7.
    const struct {
        OruMode mode;
        uint16_t trigger;
        float pingDelay;
        int32_t delay;
        int sent;
    } cases[] = {
        {OruMode::kProfiling, 0, 20.5f, 7, 21}, // single shot: the ping delay, rounded half up
        {OruMode::kProfiling, 0, 20.49f, 7, 20}, {OruMode::kProfiling, 1, 20.5f, 7, 7}, // continuous: the slider
        {OruMode::kImaging, 0, 20.5f, 9, 9},                                            // imaging: always the slider
        {OruMode::kQ51, 0, 20.5f, 9, 9},
    };
    for (const auto& c : cases) {
        ModeScope mode(c.mode);
        AdvPage p;
        p.page.Open();
        CTskLumaro& task = p.rig.task;
        task.m_ping.Trigger = c.trigger;
        task.m_ping.PingDelay = c.pingDelay;
        task.Delay = c.delay;
        CECtrl* slider = p.page.Named("Scan Rate", ECT_SLIDER);
        ASSERT_NE(slider, nullptr);
        // The tap starts after the page is open, so broadcasts made while building it cannot
        // disturb the count of exactly one.
        InfoTap tap;
        // Runs the slider's action directly. The bound value was already written to task.Delay
        // above, so no mouse movement is needed to choose it.
        slider->Execute();
        EXPECT_EQ(tap.counts[ORUMSG_PING_RATE], 1);
        EXPECT_EQ(tap.last[ORUMSG_PING_RATE], c.sent)
            << "mode " << int(c.mode) << " trigger " << c.trigger << " delay " << c.pingDelay;
    }
}

TEST(AdvPage, ChannelBoxesTwelveToARowAndTheAnyInhibitFollowsThem)
{
    AdvPage p;
    CTskLumaro& task = p.rig.task;
    // The count has to be set before the page opens, because the boxes are made while the page is
    // built.
    task.InhibitCount = 13; // the table keeps its size; the page shows the first 13
    p.page.Open();
    std::vector<CECtrl*> boxes = ChannelBoxes(*p, task);
    ASSERT_EQ(boxes.size(), 13u);
    for (CECtrl* b : boxes)
        ASSERT_NE(b, nullptr);
    // Boxes 0 to 11 must share one top edge with their left edges rising. Box 12 then starts the
    // second row, below box 11 and in line with box 0. Captions count from one, so index 12 reads
    // 13.
    for (int c = 1; c < 12; ++c) {
        EXPECT_EQ(boxes[c]->m_rect.top, boxes[0]->m_rect.top) << c;
        EXPECT_GT(boxes[c]->m_rect.left, boxes[c - 1]->m_rect.left) << c;
    }
    EXPECT_GT(boxes[12]->m_rect.top, boxes[11]->m_rect.top);
    EXPECT_EQ(boxes[12]->m_rect.left, boxes[0]->m_rect.left);
    EXPECT_EQ(boxes[12]->m_text, "13");
    EXPECT_EQ(PageRig::Bound(*p, &task.InhibitTable[13]), nullptr);

    // Two channels on, then off again: the any-inhibit word goes with the last one.
    PageRig::Click(boxes[2]);
    // The two channels lie on different rows, and clearing one must leave the any-inhibit word set
    // while the other is on. A word that simply copied the last click would fail at the third
    // click.
    PageRig::Click(boxes[12]);
    EXPECT_EQ(task.InhibitTable[2], 1);
    EXPECT_EQ(task.InhibitTable[12], 1);
    EXPECT_EQ(task.ExtInhibit, 1);
    PageRig::Click(boxes[2]);
    EXPECT_EQ(task.ExtInhibit, 1) << "channel 13 is still inhibited";
    PageRig::Click(boxes[12]);
    EXPECT_EQ(task.ExtInhibit, 0);
    EXPECT_EQ(task.InhibitChanged, 4) << "every change is counted for the next ping";

    PageRig::Click(p.page.Named("Set All", ECT_BTN));
    for (int c = 0; c < 13; ++c)
        EXPECT_EQ(task.InhibitTable[c], 1) << c;
    EXPECT_EQ(task.ExtInhibit, 1);
    EXPECT_EQ(boxes[5]->GetVal(), 1.0) << "the boxes show the new table";
    PageRig::Click(p.page.Named("Clear All", ECT_BTN));
    for (int c = 0; c < 13; ++c)
        EXPECT_EQ(task.InhibitTable[c], 0) << c;
    EXPECT_EQ(task.ExtInhibit, 0);
    // Each of the two buttons counts as one change however many channels it writes, so the four
    // clicks before them plus two make 6.
    EXPECT_EQ(task.InhibitChanged, 6);
}

TEST(AdvPage, TransmitRowsAndTheTriggerFollowTheSonarCount)
{
    AdvPage p;
    CTskLumaro& task = p.rig.task;
    p.page.Open();
    std::vector<CECtrl*> texts;
    for (int n = 1; n <= 4; ++n) {
        const std::string caption = "Sonar " + std::to_string(n) + " TX";
        texts.push_back(p.page.Named(caption, ECT_TEXT));
        // A combo is found by the address of the role it edits. Roles are indexed from zero and
        // captions from one, so Sonar 1 TX belongs to TxRole[0].
        CECombo* role = PageRig::Combo(*p, &task.TxRole[n - 1]);
        ASSERT_NE(role, nullptr) << n;
        EXPECT_EQ(role->m_text, caption);
        EXPECT_EQ(role->GetCount(), 3);
    }
    CECtrl* trigger = PageRig::Combo(*p, &task.m_ping.Trigger);
    ASSERT_NE(trigger, nullptr);
    // Zero comes last, straight after four, so rows that have been opened must also close again.
    // The page reacts to the broadcast, not to the write to NPings, so the message has to follow
    // the new count.
    for (int sonars : {1, 2, 3, 4, 0}) {
        task.NPings = sonars;
        COruWnd::InfoMsg(ORUMSG_SONARS_CHANGED, nullptr);
        // Row n is collapsed when fewer than n sonars are set: with two sonars, rows 1 and 2 show
        // while 3 and 4 are collapsed. The trigger stays enabled for zero or one sonar only.
        for (int n = 1; n <= 4; ++n)
            EXPECT_EQ(bool(texts[n - 1]->m_flags & ECF_COLLAPSED), sonars < n) << sonars << " sonars, text " << n;
        EXPECT_EQ(PageRig::Enabled(trigger), sonars < 2) << sonars << " sonars";
    }
}

TEST(AdvPage, AConfirmedColourRefillsItsButtonACancelledOneChangesNothing)
{
    AdvPage p;
    CTskLumaro& task = p.rig.task;
    p.page.Open();
    task.TgtCols0 = 0x0000FF;
    task.TgtCols1 = 0x00FF00;
    std::string asked;
    COLORREF offer = 0x123456;
    bool confirm = false;
    CLumColorDialog::Hook old = CLumColorDialog::SetHook([&](const std::string& caption, COLORREF& colour) {
        asked = caption + " from " + std::to_string(colour);
        colour = offer;
        return confirm;
    });
    std::vector<CECtrl*> buttons;
    // Both colour buttons carry the same tip, so they are told apart by their order among the
    // page's controls: amplitude first, phase second.
    for (CECtrl* c : PageRig::Controls(*p))
        if (c->m_ctlType == ECT_BTN && c->m_tip == "Click to set colour")
            buttons.push_back(c);
    ASSERT_EQ(buttons.size(), 2u);

    PageRig::Click(buttons[0]);
    // The dialog must open on the colour in use, printed here in decimal: 0x0000FF reads as 255,
    // and 0x00FF00 for the phase button as 65280.
    EXPECT_EQ(asked, "Colour for amplitude digitisation from " + std::to_string(0x0000FF));
    EXPECT_EQ(task.TgtCols0, 0x0000FFu);
    confirm = true;
    PageRig::Click(buttons[0]);
    EXPECT_EQ(task.TgtCols0, 0x123456u);
    ASSERT_NE(buttons[0]->m_style.brush, nullptr);
    EXPECT_EQ(buttons[0]->m_style.brush->Colour(), 0x123456u);
    offer = 0x654321;
    PageRig::Click(buttons[1]);
    EXPECT_EQ(asked, "Colour for phase digitisation from " + std::to_string(0x00FF00));
    EXPECT_EQ(task.TgtCols1, 0x654321u);
    EXPECT_EQ(task.TgtCols0, 0x123456u);

    // With the online page linked, a new colour refreshes its digitisation: the views it steers
    // take its draw flags again.
    std::unique_ptr<CLumCfg> cfg = PageRig::Make<CLumCfg>("CLumCfg", "Task = Lumaro");
    ASSERT_NE(cfg, nullptr);
    cfg->m_drawTargets = 1;
    CTskWnd view;
    view.ParseOptions("DwData = 1");
    // The flag starts at 0 while the linked page asks for targets to be drawn, so a refresh is
    // visible as a change to 1.
    view.DrawData = 0;
    p->SetCfg(cfg.get());
    confirm = false;
    PageRig::Click(buttons[1]);
    EXPECT_EQ(view.DrawData, 0) << "a cancelled colour refreshes nothing";
    confirm = true;
    PageRig::Click(buttons[1]);
    EXPECT_EQ(view.DrawData, 1);
    // The configuration page was made after the engineering page and is therefore destroyed first.
    // Unlinking it here keeps the engineering page from holding a pointer to an object that is
    // gone.
    p->SetCfg(nullptr);
    CLumColorDialog::SetHook(old);
}

TEST(AdvPage, GainRowsByGainMode)
{
    // Modes 0 and 2 expect the same controls. Mode 1 drops the main gain and has a shorter
    // absorption range, and mode 3 has neither slider. An absorbMax of 0 stands for no absorption
    // slider at all.
    const struct {
        uint16_t gainMode;
        bool mk1Gain;      // "Main Gain" shown
        int absorbMax;     // the absorption slider's top
        bool onRelease;    // the decibel sliders call back on release
        bool bfGainSlider; // "SW Gain"
    } cases[] = {{0, true, 4095, false, true},
                 {2, true, 4095, false, true},
                 {1, false, 200, true, true},
                 {3, false, 0, false, false}};
    for (const auto& c : cases) {
        AdvPage p;
        CTskLumaro& task = p.rig.task;
        // The mode is written before the page opens, since it decides which sliders get built. A
        // fresh page for each row keeps the rows from affecting one another.
        task.m_ping.GainMode = c.gainMode;
        p.page.Open();
        EXPECT_EQ(p.page.Named("Main Gain", ECT_SLIDER) != nullptr, c.mk1Gain) << c.gainMode;
        auto* absorb = static_cast<CESlider*>(p.page.Named("Absorption Gain", ECT_SLIDER));
        EXPECT_EQ(absorb != nullptr, c.absorbMax > 0) << c.gainMode;
        if (absorb) {
            EXPECT_EQ(absorb->Max(), c.absorbMax) << c.gainMode;
            EXPECT_EQ(absorb->m_execOnRelease != 0, c.onRelease) << c.gainMode;
        }
        EXPECT_EQ(p.page.Named("SW Gain", ECT_SLIDER) != nullptr, c.bfGainSlider) << c.gainMode;
        EXPECT_NE(p.page.Named("Tx Length", ECT_SLIDER), nullptr) << "every gain mode has the pulse length";
    }
}

TEST(AdvPage, TheTaskForgetsThePagesScreenControlsWhenTheyGo)
{
    AdvPage p;
    CTskLumaro& task = p.rig.task;
    // Counts by walking the task's list, with GetNext moving the position on until it is null.
    // Only differences from the first count matter, so controls listed by others do no harm.
    auto listed = [&] {
        int n = 0;
        for (COruPtr* pos = task.m_scrnCtrls.GetHeadPos(); pos; task.m_scrnCtrls.GetNext(pos))
            ++n;
        return n;
    };
    const int before = listed();
    p.page.Open();
    EXPECT_EQ(listed(), before + 2) << "the spreading gain and the pulse length follow the task";
    p.page.Open(); // built again: the old controls are gone
    EXPECT_EQ(listed(), before + 2);
    // Destroying the page alone must take its two entries out of the list, because the task lives
    // on and would otherwise keep pointers to freed controls.
    p.page.page.reset();
    EXPECT_EQ(listed(), before);
    // Run with the page gone, as a last check that the task can still update what is left in its
    // list.
    task.UpdateScrnCtrls();
}

// Three changes between two pings reach the head as one inhibit send, with the table as it stands
// after the last; a ping after no change sends none. The pings run on a thread of their own, as the
// sequencer's do, while the page changes the table on the main thread.
TEST(AdvPageNet, ChangesBetweenTwoPingsReachTheHeadAsOneInhibitSend)
{
    constexpr uint16_t kId = 5;
    AdvPage p;
    CTskLumaro& task = p.rig.task;
    CKel4Seq seq;
    // The sequencer and task are set up for head number 5 before the simulated head starts with
    // the same number. The wait for the link below makes sure that the first ping has a head to go
    // to.
    Kel4Net::OneHeadOnline(seq, task, kId);
    task.Advanced = 1;
    task.HeadType[0] = 2;
    Kel4Net::Head head(kId, 2, {"--type", "2", "--keep", "all"});
    ASSERT_TRUE(head.Ready());
    ASSERT_TRUE(Kel4Net::WaitForLinkUp(kId));
    p.page.Open();
    std::vector<CECtrl*> boxes = ChannelBoxes(*p, task);

    CTgtImg* img = CTgtImg::GetImg();
    CPing& ping = *img->Ping();
    ping.PingID = 1;
    // Receiver and transmitter both name the one head, so the configuration and the inhibit table
    // of this ping go to the same place.
    ping.RX1_ID = ping.TX1_ID = kId;
    ping.EndRngM = 20.0f;

    // The acquisition side: one ping each time it is asked.
    std::mutex mx;
    std::condition_variable cv;
    int asked = 0, done = 0;
    bool quit = false;
    // Two counters under one mutex form the handshake: asked is raised by the main thread, done by
    // this one, and work is due while asked is ahead. The quit flag is tested first, so a request
    // still open at the end is dropped.
    std::thread pinger([&] {
        std::unique_lock<std::mutex> l(mx);
        for (;;) {
            cv.wait(l, [&] { return quit || asked > done; });
            if (quit)
                return;
            // The lock is released for the ping itself, so the mutex guards only the counters and
            // the flag and is never held during network work.
            l.unlock();
            seq.TrigAq(img, ping);
            l.lock();
            ++done;
            cv.notify_all();
        }
    });
    // Returns only when the ping has finished, so clicks on the main thread fall strictly between
    // two pings and the checks that follow see a settled task.
    auto pingOnce = [&] {
        std::unique_lock<std::mutex> l(mx);
        ++asked;
        cv.notify_all();
        cv.wait(l, [&] { return done == asked; });
    };
    // The size is checked before the type byte is read, so a shorter packet is skipped without
    // reading past its end.
    auto inhibitSends = [&] {
        std::vector<CLumSimClient::Bytes> out;
        for (const CLumSimClient::Bytes& b : head.Received())
            if (b.size() >= size_t(CLumPingConfig::kInhibitSize) && b[LumRec::kType] == LumRec::InhibitChannels::kType)
                out.push_back(b);
        return out;
    };
    auto configs = [&] {
        int n = 0;
        for (const CLumSimClient::Bytes& b : head.Received())
            if (b.size() >= size_t(LumRec::PingCfg::kSize) && b[LumRec::kType] == LumRec::kPingConfig)
                ++n;
        return n;
    };

    // This first ping gets any start-up sends out of the way. The head's record is then cleared,
    // so what is counted later belongs to the clicks alone.
    pingOnce();
    ASSERT_TRUE(head.Cmd("clear"));
    PageRig::Click(boxes[3]);
    PageRig::Click(boxes[40]);
    // The second click on channel 3 takes its inhibit off again. Three changes are now pending,
    // but the table holds channel 40 only, so sending each change or an early copy would show.
    PageRig::Click(boxes[3]);
    EXPECT_EQ(task.ExtInhibit, 1);
    pingOnce();
    // The configuration is the sign that the ping has reached the head. The inhibit sends are
    // looked at only after it, since the packets arrive some time after TrigAq returns.
    ASSERT_TRUE(Kel4Net::WaitUntil([&] { return configs() >= 1; }, 10000)) << "the ping's configuration arrives";
    std::vector<CLumSimClient::Bytes> sent = inhibitSends();
    ASSERT_EQ(sent.size(), 1u);
    // Each entry is two bytes, so channel 40 is read at kEntries + 80. Its neighbours 39 and 41
    // catch a table shifted by one, channel 3 the withdrawn inhibit, and 0 and 95 the outer
    // entries.
    for (int ch : {0, 3, 39, 40, 41, 95})
        EXPECT_EQ(LumBytes::U16(sent[0].data(), LumRec::InhibitChannels::kEntries + 2 * ch), ch == 40 ? 0xFFFF : 0)
            << "channel " << ch;
    EXPECT_EQ(task.InhibitChanged, 0) << "the ping took the count";

    ASSERT_TRUE(head.Cmd("clear"));
    // That nothing was sent can be judged only once this ping's own configuration has come in.
    // Checked earlier, an empty list would prove nothing.
    pingOnce();
    ASSERT_TRUE(Kel4Net::WaitUntil([&] { return configs() >= 1; }, 10000));
    EXPECT_TRUE(inhibitSends().empty()) << "nothing changed since the last send";

    {
        // The flag is set under the mutex so that the pinger cannot test it, miss the notification
        // and then sleep for good.
        std::lock_guard<std::mutex> l(mx);
        quit = true;
    }
    cv.notify_all();
    // The thread uses the image, the sequencer and the counters by reference, so it has to end
    // before the image is deleted and the locals go.
    pinger.join();
    CTgtImg::DelImg(img);
    seq.OnInfoMsg(ORUMSG_CLOSING, nullptr);
    CTask::ClearLumStatus();
}

// ---- the offline page ----

namespace {

struct OfflinePage {
    explicit OfflinePage(const std::string& taskOptions = {})
        : rig(taskOptions), page(rig, "CLumOffline", "Task = Lumaro, Fixed = 325")
    {}
    PageRig::Task rig;
    PageRig::Page<CLumOffline> page;
};

} // namespace

TEST(OfflinePage, ModeEntriesByRunningModeAndDevelopmentFlag)
{
    // Two entries are the normal choice. The third comes with the development flag, or when the
    // sonar already runs as Q51, since the running mode must be in the list to be shown as
    // selected.
    const struct {
        OruMode mode;
        bool development;
        int entries;
    } cases[] = {{OruMode::kImaging, false, 2},
                 {OruMode::kProfiling, false, 2},
                 {OruMode::kImaging, true, 3},
                 {OruMode::kQ51, false, 3}};
    for (const auto& c : cases) {
        ModeScope mode(c.mode);
        OfflinePage p(c.development ? "Development = Yes" : "");
        p.page.Open();
        CECombo* type = PageRig::Combo(*p.page.page, &p.page.page->m_selMode);
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(type->GetCount(), c.entries) << "mode " << int(c.mode) << " development " << c.development;
        // Indexed by the number of the mode, so the names must stay in the order of the
        // enumeration.
        const char* running[] = {"Imager", "Profiler", "Q51"};
        EXPECT_EQ(type->GetSel(), running[int(c.mode)]);
        // Profiling and Q51 have no image filters to offer.
        EXPECT_EQ(PageRig::Category(*p.page.page, "Filter Settings") != nullptr, c.mode == OruMode::kImaging);
    }
}

TEST(OfflinePage, TheSonarCountIsShownButCannotBeChosen)
{
    OfflinePage p;
    // Set before the page opens, so the combo shows the count the task already has and not a
    // default of its own.
    p.rig.task.NPings = 3;
    p.page.Open();
    CECombo* count = PageRig::Combo(*p.page.page, &p.rig.task.NPings);
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->m_text, "Number of sonars");
    EXPECT_EQ(count->GetSel(), "3");
    EXPECT_FALSE(PageRig::Enabled(count));
    Gui::Synth::MouseMove(count, CPoint(5, 5));
    Gui::Synth::ButtonDown(count, CPoint(5, 5));
    Pump();
    EXPECT_FALSE(count->m_list.IsWindowVisible()) << "a disabled combo opens no list";
    EXPECT_EQ(p.rig.task.NPings, 3);
}

TEST(OfflinePage, AProfilingSettingsLoadStopsPostProcessingAndViewsDrawTargetsWithoutGates)
{
    for (OruMode m : {OruMode::kProfiling, OruMode::kQ51, OruMode::kImaging}) {
        ModeScope mode(m);
        OfflinePage p;
        p.page.Open();
        CTskWnd steered, other;
        steered.ParseOptions("DwData = 1");
        other.ParseOptions("DwData = 0");
        for (CTskWnd* w : {&steered, &other}) {
            // Both flags start opposite to what a profiling load sets: it turns DrawData from 0 to
            // 1 and DrawGates from 1 to 0. An untouched view is thus easy to tell from a steered
            // one.
            w->DrawGates = 1;
            w->DrawData = 0;
        }
        p.rig.task.AccImg = 2;
        COruWnd::InfoMsg(ORUMSG_SETTINGS_LOADED, nullptr);
        // Q51 counts as a profiler here: post-processing goes from 2 to 0 as in profiling, while
        // imaging keeps the 2.
        const bool profiler = m != OruMode::kImaging;
        EXPECT_EQ(p.rig.task.AccImg, profiler ? 0 : 2) << int(m);
        EXPECT_EQ(steered.DrawData, profiler ? 1 : 0) << int(m);
        EXPECT_EQ(steered.DrawGates, profiler ? 0 : 1) << int(m);
        // A view made without "DwData" is not the page's to steer.
        EXPECT_EQ(other.DrawData, 0) << int(m);
        EXPECT_EQ(other.DrawGates, 1) << int(m);
        // Switched off once, the view is still steered the next time.
        steered.DrawData = 0;
        if (profiler) {
            COruWnd::InfoMsg(ORUMSG_SETTINGS_LOADED, nullptr);
            EXPECT_EQ(steered.DrawData, 1) << int(m);
        }
    }
}

TEST(OfflinePage, TheModeQuestionNoPutsTheComboBackYesAsksForARestart)
{
    ModeScope mode(OruMode::kImaging);
    OfflinePage p;
    p.page.Open();
    CLumOffline& page = *p.page.page;
    CECombo* type = PageRig::Combo(page, &page.m_selMode);
    ASSERT_NE(type, nullptr);

    // The running mode asks nothing.
    PageRig::Pick(type, 0);
    EXPECT_EQ(CEMsgBoxModal::s_current, nullptr);
    EXPECT_EQ(Oru::oruRestart, 0);

    std::string shown;
    // Queued ahead of the pick, because the pick does not return until the question has been
    // answered.
    AnswerNextBox(MB_ANSWER_NO, &shown);
    PageRig::Pick(type, 1);
    EXPECT_NE(shown.find("Profiler mode. Continue?"), std::string::npos) << shown;
    EXPECT_EQ(page.m_selMode, 0);
    EXPECT_EQ(type->GetSel(), "Imager");
    EXPECT_EQ(Oru::oruMode, OruMode::kImaging);
    EXPECT_EQ(Oru::oruRestart, 0);

    shown.clear();
    AnswerNextBox(MB_ANSWER_YES, &shown);
    PageRig::Pick(type, 1);
    EXPECT_EQ(Oru::oruMode, OruMode::kProfiling);
    EXPECT_EQ(Oru::oruRestart, 1);
    // The restart request is a global that the mode scope does not restore, so it is cleared by
    // hand for the tests that follow.
    Oru::oruRestart = 0;
}

TEST(OfflinePage, TheBottomLogoShowsOnlyWhereTheCategoriesLeaveItRoom)
{
    OfflinePage p;
    p.page.Open();
    CLumOffline& page = *p.page.page;
    ASSERT_NE(page.m_bottomLogo, nullptr);
    ASSERT_NE(page.m_topLogo, nullptr);
    EXPECT_EQ(page.m_bottomLogo->m_rect.Width(), page.m_bottomLogo->m_bmpW);
    const int needed = page.GetMgrY() + page.m_bottomLogo->m_rect.Height() + 5;
    // A height of exactly needed still fits the logo and one less hides it. The last two rows pin
    // a second edge: at 78 the logo shows, at 79 it does not, and the page scrolls at both.
    const struct {
        int height;
        bool shown;
        bool scrolls;
    } cases[] = {{needed + 40, true, false},
                 {needed, true, false},
                 {needed - 1, false, false},
                 {78, true, true},
                 {79, false, true}};
    for (const auto& c : cases) {
        page.MoveWindow(20, 20, 600, c.height);
        CRect client;
        page.GetClientRect(&client);
        // The table gives window heights but the layout works on the client area, so the two must
        // be equal for the edges to be exact.
        ASSERT_EQ(client.Height(), c.height) << "the page has no frame";
        page.LayoutWnd(1);
        EXPECT_EQ(PageRig::Shown(page.m_bottomLogo), c.shown) << c.height;
        EXPECT_EQ((page.GetStyle() & WS_VSCROLL) != 0, c.scrolls) << c.height;
    }
}
