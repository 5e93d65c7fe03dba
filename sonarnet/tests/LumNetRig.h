// CLumNetRig: a network object of its own with sonar 5 talking to the simulated head at 127.0.0.2.
#pragma once

#include "sonarnet/LumSonar.h"
#include "sonarnet/LumaroNetwork.h"
#include "sonarnet/tests/LumPingRecorder.h"
#include "sonarnet/tests/LumTestUtil.h"

#include <gtest/gtest.h>

namespace LumTest {

struct CLumNetRig {
    CLumaroNetwork net;
    CLumSonar* sonar = nullptr;
    CLumNetRig()
    {
        CPingRecorder::Get().Clear();
        net.handler = &CPingRecorder::Handler;
        EXPECT_TRUE(net.Start());
        sonar = net.FindOrCreateSonar(5);
        sonar->altAddress = kHead;
        sonar->txToAlt = true;
        sonar->operatingState = LumRec::kLinkUp;
    }
    ~CLumNetRig() { net.Stop(); }
};

} // namespace LumTest
