// Sonar status list: lookups with and without creation and who holds the lock afterwards, the move-only lock handle, re-locking while another thread waits, and the model queries.
#include "task/framework/LumStatus.h"
#include "task/framework/Task.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Whether another thread could take the list's lock right now (so: whether this thread holds it,
// the mutex being recursive for its owner).
bool FreeForOthers()
{
    bool got = false;
    std::thread([&] {
        got = CTask::s_lumStLock.TryLock();
        if (got)
            CTask::s_lumStLock.Unlock();
    }).join();
    return got;
}

class LumStatus : public ::testing::Test {
protected:
    void SetUp() override { CTask::ClearLumStatus(); }
    void TearDown() override
    {
        ASSERT_TRUE(FreeForOthers()) << "a test left the status list locked";
        CTask::ClearLumStatus();
    }
};

} // namespace

TEST_F(LumStatus, IdZeroIsNeverARecord)
{
    EXPECT_EQ(CTask::GetLumStatus(0, 1), nullptr);
    EXPECT_EQ(CTask::GetLumCount(), 0);
    EXPECT_TRUE(FreeForOthers());
    EXPECT_FALSE(CLumStatusLock(0, 1));
}

TEST_F(LumStatus, LookupsCreateOnlyWhenAskedAndReturnLocked)
{
    EXPECT_EQ(CTask::GetLumStatus(7, 0), nullptr);
    EXPECT_TRUE(FreeForOthers());
    EXPECT_EQ(CTask::GetLumFirst(), nullptr);
    EXPECT_TRUE(FreeForOthers());

    const uint32_t before = CLumStatus::TickNow();
    CLumStatus* st = CTask::GetLumStatus(7, 1);
    const uint32_t after = CLumStatus::TickNow();
    ASSERT_NE(st, nullptr);
    EXPECT_FALSE(FreeForOthers());
    EXPECT_EQ(st->SonarId, 7);
    EXPECT_EQ(st->SubnetMask, 0xFFFFFF00u);
    EXPECT_EQ(st->SonarType, 0);
    EXPECT_EQ(st->StatusPackets, 0u);
    EXPECT_EQ(st->Online, 0);
    EXPECT_LE(uint32_t(st->LastStatusTick - before), uint32_t(after - before));
    EXPECT_EQ(st->LastTempTick, st->LastStatusTick);

    // The same record again, now without creation: the lock is taken a second time by its owner.
    EXPECT_EQ(CTask::GetLumStatus(7, 0), st);
    EXPECT_EQ(CTask::GetLumStatus(7, 1), st);
    EXPECT_EQ(CTask::GetLumFirst(), st);
    for (int i = 0; i < 3; ++i) {
        CTask::s_lumStLock.Unlock();
        EXPECT_FALSE(FreeForOthers()) << "released after " << i + 1 << " of 4";
    }
    CTask::s_lumStLock.Unlock();
    EXPECT_TRUE(FreeForOthers());

    // Records keep their order of arrival.
    CTask::GetLumStatus(3, 1);
    CTask::s_lumStLock.Unlock();
    EXPECT_EQ(CTask::GetLumCount(), 2);
    EXPECT_EQ(CTask::GetLumFirst(), st);
    CTask::s_lumStLock.Unlock();
    EXPECT_EQ(CTask::s_lumStatus.GetTail()->SonarId, 3);
}

TEST_F(LumStatus, TheHandleOwnsExactlyTheLockItTook)
{
    {
        CLumStatusLock none(9, 0);
        EXPECT_FALSE(none);
        EXPECT_TRUE(FreeForOthers());
    }
    {
        CLumStatusLock a(9, 1);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->SonarId, 9);
        EXPECT_FALSE(FreeForOthers());

        // Moving hands the one lock over; the source no longer gives it back.
        CLumStatusLock b(std::move(a));
        EXPECT_FALSE(a);
        EXPECT_EQ(b.Get()->SonarId, 9);
        EXPECT_FALSE(FreeForOthers());

        // Assigning over a handle that holds a lock gives that lock back first.
        CLumStatusLock c(9, 0);
        c = std::move(b);
        EXPECT_FALSE(b);
        EXPECT_TRUE(c);
        EXPECT_FALSE(FreeForOthers());
        c.Release();
        EXPECT_FALSE(c);
        EXPECT_TRUE(FreeForOthers());
        c.Release(); // a second release gives back nothing
        EXPECT_TRUE(FreeForOthers());

        CLumStatusLock first = CLumStatusLock::First();
        ASSERT_TRUE(first);
        EXPECT_EQ((*first).SonarId, 9);
        EXPECT_FALSE(FreeForOthers());
    }
    EXPECT_TRUE(FreeForOthers());
}

// A reader that takes a second record while holding the first keeps the list to itself until it
// has given both back; a writer on another thread waits that long and then sees both changes.
TEST_F(LumStatus, ReLockingOnOneThreadWhileAnotherWaits)
{
    CLumStatusLock a(1, 1);
    ASSERT_TRUE(a);
    a->Warnings = CLumStatus::WARN_OVER_TEMP;

    std::atomic<bool> started{false}, acquired{false};
    uint16_t seen = 0;
    std::thread writer([&] {
        started = true;
        CLumStatusLock w(2, 1);
        acquired = true;
        CLumStatusLock first = CLumStatusLock::First();
        seen = first->Warnings;
        w->StatusPackets += 1;
    });
    while (!started)
        std::this_thread::yield();

    {
        CLumStatusLock again(2, 1); // the owner re-locks without blocking, even with a waiter
        ASSERT_TRUE(again);
        again->StatusPackets = 41;
        a->Warnings |= CLumStatus::WARN_OUT_OF_WATER;
        EXPECT_FALSE(acquired);
    }
    EXPECT_FALSE(acquired) << "the first handle still holds the lock";
    a.Release();
    writer.join();
    EXPECT_TRUE(acquired);
    EXPECT_EQ(seen, CLumStatus::WARN_OVER_TEMP | CLumStatus::WARN_OUT_OF_WATER);
    CLumStatusLock check(2, 0);
    ASSERT_TRUE(check);
    EXPECT_EQ(check->StatusPackets, 42u);
}

// Status packets of several heads arrive on several threads while readers walk the list: every
// packet is counted once and every record is created once.
TEST_F(LumStatus, ConcurrentWritersAndWalkersLoseNothing)
{
    constexpr int kThreads = 4, kPackets = 2000, kHeads = 5;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kPackets; ++i) {
                CLumStatusLock st(uint16_t(1 + (i + t) % kHeads), 1);
                st->StatusPackets += 1;
            }
        });
    std::atomic<bool> stop{false};
    std::thread walker([&] {
        while (!stop) {
            if (CLumStatusLock first = CLumStatusLock::First())
                for (COruPtr* pos = CTask::s_lumStatus.head; pos;)
                    (void)CTask::s_lumStatus.GetNext(pos)->StatusPackets;
            (void)CTask::GetLumCount();
        }
    });
    for (std::thread& th : threads)
        th.join();
    stop = true;
    walker.join();

    EXPECT_EQ(CTask::GetLumCount(), kHeads);
    uint32_t total = 0;
    for (COruPtr* pos = CTask::s_lumStatus.head; pos;)
        total += CTask::s_lumStatus.GetNext(pos)->StatusPackets;
    EXPECT_EQ(total, uint32_t(kThreads * kPackets));
}

TEST(LumModels, DescriptionsNameTheModelAndItsFirmware)
{
    struct Case {
        unsigned type, bf, da;
        const char* text;
    } cases[] = {
        {33, 0x1403, 0x0102, "Q46:  BF:14.03 DA:01.02"}, // the prefix's blank, then the format's own
        {30, 0x0a0b, 0xff00, "Q49:  BF:0a.0b DA:ff.00"},
        {3, 0x0210, 0x9999, "Q45: 02.10"}, // first generation: no DA version
        {0, 0x0001, 0, "Q40: 00.01"},
        {208, 0x1234, 0, "Q44: 12.34"},
        {99, 0x0210, 0, "02.10"}, // no name for unknown codes
    };
    for (const Case& c : cases)
        EXPECT_EQ(CTask::GetLumDescription(uint8_t(c.type), uint16_t(c.bf), uint16_t(c.da)), c.text) << c.type;

    CLumStatus st(5);
    st.SetTypeWord(0x2107); // type 33 in the high byte, variant 7
    EXPECT_EQ(st.SonarType, 33);
    EXPECT_EQ(st.Variant, 7);
    EXPECT_EQ(st.TypeWord(), 0x2107);
    st.BfVersion = 0x1403;
    st.DaVersion = 0x0102;
    EXPECT_EQ(CTask::GetLumDescription(st), "Q46:  BF:14.03 DA:01.02");
}

TEST(LumModels, FeaturesFollowTypeAndBothVersionBytes)
{
    struct Case {
        uint8_t type;
        uint16_t bf, da;
        unsigned beams;
        bool aperture, zoomAndChirp;
    } cases[] = {
        {30, 0x1403, 0x1403, 512, true, true},
        {33, 0x1403, 0x1403, 512, true, true},
        {30, 0x1502, 0x1502, 256, false, false}, // the minor byte is tested on its own
        {30, 0x13ff, 0x13ff, 256, false, false},
        {30, 0x1403, 0x1402, 512, true, false}, // zoom and chirp follow the DA version
        {30, 0x1402, 0x1403, 256, false, true},
        {3, 0x1403, 0x1403, 256, true, false}, // aperture always on the Q45, nothing else
        {3, 0x0000, 0x0000, 256, true, false},
        {6, 0xffff, 0xffff, 256, false, false},
    };
    for (const Case& c : cases) {
        CLumStatus st(1);
        st.SonarType = c.type;
        st.BfVersion = c.bf;
        st.DaVersion = c.da;
        EXPECT_EQ(CTask::GetSonarMaxBeams(st), c.beams) << int(c.type) << " " << std::hex << c.bf;
        EXPECT_EQ(CTask::IsApertureSupported(st), c.aperture) << int(c.type) << " " << std::hex << c.bf;
        EXPECT_EQ(CTask::IsAcousticZoomSupported(st), c.zoomAndChirp) << int(c.type) << " " << std::hex << c.da;
        EXPECT_EQ(CTask::IsChirpSupported(st), c.zoomAndChirp) << int(c.type) << " " << std::hex << c.da;
    }
    for (unsigned type = 0; type < 256; ++type) {
        EXPECT_EQ(CTask::IsMk2Platform(uint16_t(type)), type == 30 || type == 33) << type;
        EXPECT_EQ(CTask::IsQ49(uint16_t(type)), type == 30) << type;
        EXPECT_EQ(CTask::IsQ46(uint16_t(type)), type == 33) << type;
    }
}
