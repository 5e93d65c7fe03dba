// The sonar task's gain-boost preview against a simulated head the network library knows from its status.
#include <gtest/gtest.h>

#include "core/base/Oru.h"
#include "sequencer/acq/Kel4Seq.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "sonarnet/LumaroComms.h"
#include "task/framework/LumStatus.h"
#include "task/framework/Task.h"

#include "sequencer/acq/tests/Kel4NetRig.h"

using namespace Kel4Net;

namespace {

class PreviewNet : public OnlineSeq {};

TEST_F(PreviewNet, PreviewFollowsRangeAndGainForSlotOnesHead)
{
    constexpr uint16_t kId = 31;
    Head head(kId, 5, {"--type", "33"});
    ASSERT_TRUE(WaitUntil([] { return bool(CLumStatusLock(kId, 0)); }));

    CTskLumaro task;
    task.NPings = 2; // no gates: this test is about the preview
    task.SelectedId(1) = kId;
    task.SelectedId(2) = 99; // another slot's head is never asked
    task.GainBoostStartL = 6;
    task.GainBoostLRL = 12;
    task.GainBoostSRL = 30;
    task.m_ping.PercentGain = 50;

    struct Case {
        float range;
        int16_t percent;
    };
    for (const Case& c : {Case{100.0f, 50}, Case{5.0f, 50}, Case{5.0f, 90}}) {
        task.m_ping.EndRngM = c.range;
        task.m_ping.PercentGain = c.percent;
        short boost = -1, top = -1;
        LUMX_PreviewGainBoost(kId, 6, 12, 30, c.range, c.percent, &boost, &top);
        ASSERT_NE(boost, -1) << "the library knows the head";
        task.RangeCtrlChanged();
        // The library's first result is the task's second preview value, its second the first.
        EXPECT_EQ(task.GainBoostPreviewB, uint16_t(boost)) << c.range;
        EXPECT_EQ(task.GainBoostPreviewA, uint16_t(top)) << c.range;
    }
    // A long range is a full-length pulse: the boost runs from the start value to the long-range one.
    task.m_ping.EndRngM = 100.0f;
    task.m_ping.PercentGain = 50;
    task.PercentGainCtrlChanged();
    EXPECT_EQ(task.GainBoostPreviewB, 9);
    EXPECT_EQ(task.GainBoostPreviewA, 12);

    // A head the library does not know leaves the previews as they were.
    task.SelectedId(1) = 77;
    task.GainBoostPreviewA = 3;
    task.GainBoostPreviewB = 4;
    task.RangeCtrlChanged();
    EXPECT_EQ(task.GainBoostPreviewA, 3);
    EXPECT_EQ(task.GainBoostPreviewB, 4);
}

} // namespace
