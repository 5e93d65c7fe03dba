// The detect-and-track outbox across threads: the engine posting while a port takes loses and repeats no target sentence.
#include "task/framework/TaskOutbox.h"

#include <gtest/gtest.h>

#include <atomic>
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
            if (last) return;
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
