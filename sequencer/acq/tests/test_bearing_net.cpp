// The settings the sonar task sends to every head, as simulated heads on loopback receive them.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sequencer/sonartask/TskLumaro.h"
#include "sonarnet/LumRecords.h"
#include "sonarnet/LumaroComms.h"

#include "sequencer/acq/tests/Kel4NetRig.h"

using namespace Kel4Net;

namespace {

using Bytes = CLumSimClient::Bytes;

// The phase-filter commands a head received since its last "clear".
std::vector<Bytes> PhaseFilters(Head& head)
{
    std::vector<Bytes> out;
    for (const Bytes& b : head.Received())
        if (b.size() > size_t(LumRec::PhaseFilter::kValue) && b[LumRec::kType] == LumRec::kPhaseFilter)
            out.push_back(b);
    return out;
}

} // namespace

TEST(HeadSettingsNet, PhaseFilterCoefficientsReachEveryHeadInUse)
{
    ASSERT_EQ(LUM_StartLumaroNetworkWithResult(0), 1);
    {
        Head a(21, 2, {"--keep", "control"});
        Head b(22, 3, {"--keep", "control"});
        CTskLumaro task;
        task.SelectedId(1) = 21;
        task.SelectedId(2) = 22;
        struct Case {
            int slots, ramp, window;
            uint8_t want; // ramp in the high nibble, window in the low; the head gets the low 8 bits
        } cases[] = {{2, 4, 0, 0x40}, {2, 15, 3, 0xF3}, {2, 20, 3, 0x43}, {1, 1, 2, 0x12}};
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "ramp " << c.ramp << " window " << c.window);
            ASSERT_TRUE(a.Cmd("clear"));
            ASSERT_TRUE(b.Cmd("clear"));
            task.NPings = c.slots;
            task.SACPhaseRamp = c.ramp;
            task.SACWindowSize = c.window;
            task.SendSACPhaseFilterCoefficients();
            std::vector<Bytes> got;
            ASSERT_TRUE(WaitUntil([&] { return (got = PhaseFilters(a)).size() == 1; }, 5000));
            EXPECT_EQ(got[0][LumRec::PhaseFilter::kValue], c.want);
            if (c.slots == 2) {
                ASSERT_TRUE(WaitUntil([&] { return (got = PhaseFilters(b)).size() == 1; }, 5000));
                EXPECT_EQ(got[0][LumRec::PhaseFilter::kValue], c.want);
            } else {
                // The second head's slot is not in use: it hears nothing, even after a while.
                EXPECT_FALSE(WaitUntil([&] { return !PhaseFilters(b).empty(); }, 300));
            }
        }
    }
    LUM_StopLumaroNetwork();
}
