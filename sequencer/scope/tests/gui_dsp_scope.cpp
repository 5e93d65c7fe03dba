// The A-scan scope: projection both ways, scrolling, the record's archive form, settings, and line announcements from another thread.
#include "sequencer/scope/DspScope.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/base/Oru.h"
#include "core/settings/ESet.h"
#include "platform/gui/App.h"
#include "platform/sys/Archive.h"

namespace {

// Counts paints, so a test sees whether a repaint was asked for.
class CountingScope : public CDspScope {
public:
    void Draw(CDC* dc) override
    {
        // Counted first, then passed on, so the base class still records the drawn range that the
        // tests read.
        ++paints;
        CDspScope::Draw(dc);
    }
    int paints = 0;
};

// Runs the main loop for about ms milliseconds. Queued jobs and paints get their turn here, so a
// test that expects one must pump first. The steady clock keeps the deadline clear of wall-clock
// changes.
void Pump(int ms = 50)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end)
        Gui::App::PumpEvents(10);
}

void Open(CDspScope& s, int w, int h)
{
    // A failed ASSERT returns from this helper only; the calling test carries on.
    ASSERT_TRUE(
        s.CreateEx(0, Oru::wndClass.c_str(), "Scope", WS_OVERLAPPED | WS_VISIBLE, CRect(0, 0, w, h), nullptr, 0));
    // Lets the paints caused by opening the window happen before a test starts counting.
    Pump();
}

TEST(DspScope, WorldAndScreenMapBothWays)
{
    CDspScope s;
    s.m_left = 0, s.m_right = 500, s.m_top = 20, s.m_bottom = 220;
    s.SetProjection(0.0, 100.0, 10.0, 0.0); // y grows downwards on screen, upwards in the world
    EXPECT_EQ(s.m_xStep, 50);
    struct Case {
        double world, screen;
    };
    // The last two cases lie outside the world range and show that neither direction clamps: 12
    // maps to 600 although the right edge is 500.
    for (const Case& c : {Case{0.0, 0.0}, Case{2.5, 125.0}, Case{10.0, 500.0}, Case{-1.0, -50.0}, Case{12.0, 600.0}}) {
        EXPECT_DOUBLE_EQ(s.XC(c.world), c.screen) << c.world;
        EXPECT_DOUBLE_EQ(s.XS(c.screen), c.world) << c.screen;
    }
    // World 25 is three quarters of the way from 100 down to 0, so it lands at 20 + 0.75 * 200 =
    // 170.
    for (const Case& c : {Case{100.0, 20.0}, Case{0.0, 220.0}, Case{25.0, 170.0}}) {
        EXPECT_DOUBLE_EQ(s.YC(c.world), c.screen) << c.world;
        EXPECT_DOUBLE_EQ(s.YS(c.screen), c.world) << c.screen;
    }
}

TEST(DspScope, EmptyRangesFallBackToTheirOrigin)
{
    CDspScope s;
    s.m_left = 30, s.m_right = 530, s.m_top = 5, s.m_bottom = 105;
    // Both world ranges have zero width, so any coordinate falls back to the left or top edge,
    // here 30 and 5.
    s.SetProjection(4.0, 7.0, 4.0, 7.0);
    EXPECT_EQ(s.m_xStep, 1);
    EXPECT_DOUBLE_EQ(s.XC(9.0), 30.0);
    EXPECT_DOUBLE_EQ(s.YC(9.0), 5.0);
    // A reversed world range also gives a step of one whole pixel.
    s.SetProjection(10.0, 0.0, 0.0, 10.0);
    EXPECT_EQ(s.m_xStep, 1);
    // A screen without width or height maps every pixel to the world's origin.
    s.m_right = s.m_left;
    s.m_bottom = s.m_top;
    // The world origin is now (10, 0) from the reversed projection above, hence 10 for x and 0 for
    // y.
    EXPECT_DOUBLE_EQ(s.XS(200.0), 10.0);
    EXPECT_DOUBLE_EQ(s.YS(200.0), 0.0);
}

TEST(DspScope, ScrollCodesMoveThePosition)
{
    struct Case {
        const char* what;
        int start, code, given, expect;
    };
    // World width 10: a page is 2.5, rounded away from the half.
    const Case cases[] = {
        {"line left", 3, CDspScope::kLineLeft, 0, 2},        {"line left held at 0", 0, CDspScope::kLineLeft, 0, 0},
        {"line right", 3, CDspScope::kLineRight, 0, 4},      {"page left held at 0", 1, CDspScope::kPageLeft, 0, 0},
        {"page left", 10, CDspScope::kPageLeft, 0, 8},       {"page right", 10, CDspScope::kPageRight, 0, 13},
        {"thumb track", 10, CDspScope::kThumbTrack, 42, 42}, {"other codes", 10, 8, 42, 10},
    };
    // Each case gets a new scope without a window, so OnHScroll changes the position and skips the
    // repaint.
    for (const Case& c : cases) {
        CDspScope s;
        s.SetProjection(0.0, 0.0, 10.0, 10.0);
        // The position is private, and a thumb track takes the given value as it is, so it serves
        // to set the start.
        s.OnHScroll(CDspScope::kThumbTrack, c.start);
        s.OnHScroll(c.code, c.given);
        EXPECT_EQ(s.GetScrollPos(), c.expect) << c.what;
    }
}

TEST(ScopeData, ArchiveCarriesTheSamplesOnly)
{
    CScopeData out;
    out.m_time = 12.5;
    for (int i = 0; i < CScopeData::kSamples; ++i)
        out.m_samples[i] = uint16_t(i * 17 + 3);
    // The formula passes 65535 for high indices and wraps in the cast. The last sample is set by
    // hand so that its low byte, at 4095 * 2 = 8190, is known.
    out.m_samples[CScopeData::kSamples - 1] = 0xFFFF;

    // The storing archive is destroyed at the end of the inner block, before the bytes are
    // examined.
    std::vector<uint8_t> bytes;
    {
        CArchive ar(bytes, CArchive::store);
        out.Serialize(ar);
    }
    ASSERT_EQ(bytes.size(), size_t(CScopeData::kArchiveBytes));
    // Words in index order, low byte first.
    EXPECT_EQ(bytes[2], 20);
    // Sample 1 is 1 * 17 + 3 = 20, or 0x0014, so its low byte 20 comes first and its high byte 0
    // second.
    EXPECT_EQ(bytes[3], 0);
    EXPECT_EQ(bytes[8190], 0xFF);

    CScopeData in;
    // Differs from the 12.5 of the stored record, so a time carried through the archive would
    // show.
    in.m_time = 99.0;
    CArchive ar(bytes, CArchive::load);
    in.Serialize(ar);
    EXPECT_FALSE(ar.Failed());
    EXPECT_EQ(std::vector<uint16_t>(in.m_samples, in.m_samples + CScopeData::kSamples),
              std::vector<uint16_t>(out.m_samples, out.m_samples + CScopeData::kSamples));
    EXPECT_EQ(in.m_time, 99.0);

    // Copies take the samples and leave each record its own time.
    CScopeData copy(out);
    in.m_samples[0] = 7;
    in = copy;
    EXPECT_EQ(in.m_samples[1], 20);
    // The copy's own time is 0.0, so an assignment that took the time along would have replaced
    // the 99.
    EXPECT_EQ(in.m_time, 99.0);
    EXPECT_EQ(CScopeData().m_samples[100], 0);
}

TEST(DspScope, SettingsAreTheScopesOwnInTheirOrderAndLoadBack)
{
    CDspScope s;
    // Every setting gets a different value, so two keys swapped in Settings would show up after
    // loading.
    s.m_hex = 1, s.m_persist = 2, s.m_persistL = 3, s.m_eventMode = 4, s.m_noEdge = 5, s.m_negEdge = 6, s.m_trigger = 7,
    s.m_win1 = 1.5, s.m_win2 = -2.25;
    CESet set(1);
    CESetObj* obj = set.AddCol("Windows")->AddObj(s.m_name, "CDspScope");
    // The same Settings method serves both ways: here it fills the object with items, and further
    // down it reads them into the second scope.
    s.Settings(*obj);
    std::vector<std::pair<std::string, std::string>> items;
    // GetNext also advances pos, which is null after the last item and ends the loop.
    for (COruPtr* pos = obj->GetHeadPos(); pos;) {
        const CESetItm* i = obj->GetNext(pos);
        items.emplace_back(i->key, i->value);
    }
    std::vector<std::string> keys;
    for (const auto& kv : items)
        keys.push_back(kv.first);
    EXPECT_EQ(keys, (std::vector<std::string>{"Hex", "Persist", "PersistL", "EventMode", "NoEdge", "NegEdge", "Trigger",
                                              "Win1", "Win2"}));

    CDspScope back;
    CESet in(0);
    CESetObj* o = in.AddCol("Windows")->AddObj(back.m_name, "CDspScope");
    // Only the key and value strings are carried over, so the doubles must survive their text
    // form; 1.5 and -2.25 are exact in binary.
    for (const auto& [k, v] : items)
        o->AddTail(new CESetItm(k, v));
    back.Settings(*o);
    EXPECT_EQ(back.m_hex, 1);
    EXPECT_EQ(back.m_trigger, 7);
    EXPECT_EQ(back.m_negEdge, 6);
    EXPECT_DOUBLE_EQ(back.m_win1, 1.5);
    EXPECT_DOUBLE_EQ(back.m_win2, -2.25);
}

TEST(DspScope, PaintRecordsTheShownRangeAndTheClientRect)
{
    CDspScope s;
    Open(s, 320, 200);
    s.OnInitialUpdate();
    EXPECT_EQ(s.m_right, 320);
    EXPECT_EQ(s.m_bottom, 200);
    s.SetProjection(3.0, 0.0, 7.0, 1.0);
    // 320 client pixels over a world width of 4 give 80, which depends on OnInitialUpdate having
    // taken the client size first.
    EXPECT_EQ(s.m_xStep, 80);
    // No pump follows before the checks, so the paint has to happen inside this call.
    s.RedrawWindow();
    EXPECT_EQ(s.m_drawnX0, 3.0);
    EXPECT_EQ(s.m_drawnX1, 7.0);
    // Drawing in world units outside a paint draws nothing and does not fail.
    s.Line(0.0, 0.0, 1.0, 1.0);
    s.Bar(0.0, 0.0, 1.0, 1.0);
    s.TextOutXY(1.0, 1.0, "x");
    // The new edges arrive through OnSize, which takes the client rectangle again.
    s.MoveWindow(0, 0, 400, 150);
    Pump();
    EXPECT_EQ(s.m_right, 400);
    EXPECT_EQ(s.m_bottom, 150);
    s.DestroyWindow();
}

TEST(DspScope, LinesFromAnotherThreadRepaintOnTheMainThreadUnlessHeld)
{
    CountingScope s;
    Open(s, 200, 100);
    Pump();

    s.m_hold = 1;
    int before = s.paints;
    // Joining at once means the call has finished before the loop is pumped, so an unchanged count
    // cannot be a matter of timing.
    std::thread([&s] { s.NewData(nullptr); }).join();
    Pump();
    EXPECT_EQ(s.paints, before) << "a held scope announces nothing";

    s.m_hold = 0;
    s.SetProjection(1.0, 0.0, 9.0, 1.0);
    before = s.paints;
    // The main loop does not run during these 50 calls, so the first one leaves the pending flag
    // set and the others post nothing.
    std::thread([&s] {
        for (int i = 0; i < 50; ++i)
            s.NewData(nullptr);
    }).join();
    EXPECT_EQ(s.paints, before) << "nothing is painted off the main thread";
    Pump(200);
    // A lower bound only, as the window may also be painted for other reasons.
    EXPECT_GE(s.paints, before + 1);
    EXPECT_EQ(s.m_drawnX1, 9.0);

    // A line that meets the scope lock taken (a paint) is dropped without waiting.
    before = s.paints;
    // The lock is released only after the join, so a NewData that waited for it would hang the
    // test here instead of failing a check.
    s.m_scopeLock.Lock();
    std::thread([&s] { s.NewData(nullptr); }).join();
    s.m_scopeLock.Unlock();
    Pump();
    EXPECT_EQ(s.paints, before);
    s.DestroyWindow();
}

TEST(DspScope, ARepaintQueuedForAClosedScopeIsDropped)
{
    // Allocated on the heap so that the scope can be destroyed while its repaint job is still
    // queued.
    auto* s = new CDspScope;
    Open(*s, 100, 100);
    std::thread([s] { s->NewData(nullptr); }).join();
    s->DestroyWindow();
    delete s;
    Pump(); // the queued job must find nothing to touch
    // There is no value to compare: the test passes by getting this far without a crash.
    SUCCEED();
}

} // namespace
