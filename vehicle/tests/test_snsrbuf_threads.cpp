// Sensor buffer shared by a writer at 200 records a second with period changes and a reader asking for the roll at sonar times.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "vehicle/SnsrBuf.h"

TEST(SnsrBufThreads, WriterAndRollReaderShareTheBuffer)
{
    CSnsrBuf<CSnsrMru> buf;
    std::atomic<double> latest{0.0};
    std::atomic<bool> done{false};
    std::atomic<int> answered{0};

    std::thread reader([&] {
        while (!done.load()) {
            CSnsrMru out;
            double t = latest.load() - 0.5;
            if (buf.GetAtTime(out, t)) {
                EXPECT_NEAR(out.roll, float(t), 1e-2f);
                answered.fetch_add(1);
            }
            std::this_thread::yield();
        }
    });

    for (int i = 1; i <= 20000; ++i) {
        double t = 1000.0 + i / 200.0;
        auto* r = new CSnsrMru;
        r->time = t;
        r->roll = float(t);
        ASSERT_EQ(buf.Add(r), 1);
        latest.store(t);
        if (i % 4000 == 0) buf.SetPeriod(i % 8000 ? 3600 : 20);
    }
    done.store(true);
    reader.join();
    EXPECT_GT(buf.count, 0);
}
