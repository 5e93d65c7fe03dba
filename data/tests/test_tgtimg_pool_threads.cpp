// The image pool under a producer and a consumer thread (run under ThreadSanitizer by the tsan preset).
#include "data/TgtImg.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

TEST(TgtImgPool, ProducerAndConsumerThreads)
{
    CTgtImg::CleanupStatic();
    constexpr int kCycles = 100000;
    std::mutex mx;
    std::deque<CTgtImg*> handed;
    std::atomic<int> consumed{0};

    // The acquisition side takes images, fills them and hands them over by pointer.
    std::thread producer([&] {
        for (int i = 0; i < kCycles; ++i) {
            CTgtImg* img = CTgtImg::GetImg();
            img->Alloc(4, 4);
            img->m_pData[0] = uint8_t(i);
            img->m_tgtRec.AddTail(new CTgt);
            std::lock_guard<std::mutex> hold(mx);
            handed.push_back(img);
        }
    });
    // The main side reads them and returns them to the pool.
    std::thread consumer([&] {
        while (consumed.load() < kCycles) {
            CTgtImg* img = nullptr;
            {
                std::lock_guard<std::mutex> hold(mx);
                if (!handed.empty()) {
                    img = handed.front();
                    handed.pop_front();
                }
            }
            if (!img) {
                std::this_thread::yield();
                continue;
            }
            EXPECT_EQ(img->m_tgtRec.GetCount(), 1);
            CTgtImg::DelImg(img);
            ++consumed;
        }
    });
    producer.join();
    consumer.join();
    EXPECT_LE(CTgtImg::PoolCount(), CTgtImg::kPoolMax);
    CTgtImg::CleanupStatic();
}
