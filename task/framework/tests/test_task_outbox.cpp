// The detect-and-track outbox across threads: the engine posting while a port takes loses and repeats no target sentence.
#include "task/framework/TaskOutbox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <string>
#include <thread>
#include <vector>

// The engine posts on its thread while a port takes everything on another: each target sentence is taken
// once, in the order posted, unless a full list dropped it, which the post reports.
TEST(TaskOutbox, TargetSentencesPostedWhileAPortTakesArriveOnceInOrder)
{
    constexpr int kSentences = 20000;
    CTaskOutbox box;
    std::atomic<bool> done{false};
    std::vector<std::string> taken;
    std::thread port([&] {
        for (;;) {
            const bool last = done.load();
            {
                CTaskOutbox::CHold hold(box);
                const std::list<std::string>& texts = hold.Texts(ETaskOutput::kTargetSentences);
                taken.insert(taken.end(), texts.begin(), texts.end());
                hold.Empty();
            }
            if (last)
                return;
            std::this_thread::yield();
        }
    });
    int dropped = 0;
    for (int i = 0; i < kSentences; ++i) {
        dropped += box.PostTargetSentence(std::to_string(i)) ? 1 : 0;
        box.PostStatusSentence("status " + std::to_string(i));
    }
    done = true;
    port.join();
    EXPECT_EQ(int(taken.size()) + dropped, kSentences);
    for (size_t i = 1; i < taken.size(); ++i)
        ASSERT_LT(std::stoi(taken[i - 1]), std::stoi(taken[i])) << "at " << i;
    EXPECT_TRUE(box.Texts(ETaskOutput::kStatusSentence).empty()) << "the last take emptied it";
}

// The UDP road: posted on one thread, taken on another as the controller's wake event says, each text
// once and in order, the oldest dropped and counted once the road is full.
TEST(TaskOutbox, UdpTextsPostedWhileTheControllerTakesArriveOnceInOrder)
{
    constexpr int kTexts = 20000;
    CTaskOutbox box;
    CEvent wake;
    box.SetUdpTaker(&wake);
    std::atomic<bool> done{false};
    std::vector<std::string> taken;
    std::thread controller([&] {
        for (;;) {
            const bool last = done.load();
            wake.Wait(50);
            for (std::string& text : box.TakeUdp())
                taken.push_back(std::move(text));
            if (last)
                return;
        }
    });
    int dropped = 0;
    for (int i = 0; i < kTexts; ++i)
        dropped += box.PostUdp(std::to_string(i)) ? 1 : 0;
    EXPECT_FALSE(box.PostUdp("")) << "an empty text is none";
    done = true;
    controller.join();
    EXPECT_EQ(int(taken.size()) + dropped, kTexts);
    EXPECT_EQ(box.UdpDrops(), uint64_t(dropped));
    for (size_t i = 1; i < taken.size(); ++i)
        ASSERT_LT(std::stoi(taken[i - 1]), std::stoi(taken[i])) << "at " << i;
}

TEST(TaskOutbox, AFullUdpRoadDropsItsOldestAndANewTakerStartsEmpty)
{
    CTaskOutbox box;
    for (size_t i = 0; i < CTaskOutbox::kMaxUdpTexts; ++i)
        EXPECT_FALSE(box.PostUdp("t" + std::to_string(i)));
    EXPECT_TRUE(box.PostUdp("last"));
    const std::deque<std::string> waiting = box.UdpTexts();
    ASSERT_EQ(waiting.size(), CTaskOutbox::kMaxUdpTexts);
    EXPECT_EQ(waiting.front(), "t1");
    EXPECT_EQ(waiting.back(), "last");
    EXPECT_EQ(box.UdpDrops(), 1u);
    // The ports' lists are apart: emptying them leaves the road as it is.
    CTaskOutbox::CHold(box).Empty();
    EXPECT_EQ(box.UdpTexts().size(), CTaskOutbox::kMaxUdpTexts);

    CEvent wake;
    box.SetUdpTaker(&wake);
    EXPECT_TRUE(box.UdpTexts().empty());
    EXPECT_FALSE(wake.IsSet());
    box.PostUdp("fresh");
    EXPECT_TRUE(wake.IsSet());
    EXPECT_EQ(box.TakeUdp(), std::deque<std::string>{"fresh"});
}
