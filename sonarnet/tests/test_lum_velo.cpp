// Velocimeter fields, the coefficient command (production mode only) and the client's offline configuration, through the C interface against a raw head.
#include "sonarnet/tests/LumTestUtil.h"

#include "sonarnet/LumBytes.h"
#include "sonarnet/LumSonar.h"
#include "sonarnet/LumaroNetwork.h"

using namespace LumTest;

// Drives one sonar through the C interface and checks each setting where it ends up: first in the
// stored ping record, then in the packets a raw head receives. The sonar is pointed at the head
// and marked link-up before anything else, and all later steps share that sonar and head. Packets
// wait at the head until they are collected, so each check on traffic depends on what was drained
// before it.
TEST(LumVelocimeter, FieldsCoefficientsAndOfflineConfiguration)
{
    RunIsolated([] {
        CRawHead head;
        ASSERT_EQ(LUM_StartLumaroNetworkWithResult(0), 1);
        LUMX_UseAltSonarIPAddress(5, 127, 0, 0, 2, 255, 255, 255, 0);
        LUMX_TxToAltIPAddress(5, 1);
        CLumSonar* s = CLumaroNetwork::Instance().FindOrCreateSonar(5);
        s->operatingState = LumRec::kLinkUp;

        LUMX_SetVelocimeterMode(5, 1, 7);
        LUMX_SetVelocimeterGain(5, 0x1234);
        LUMX_SetVelocimeterTXLength(5, 0x1FF);
        LUMX_SetVelocimeterTXPeriod(5, 40);
        LUMX_SetVelocimeterTXMark(5, 9);
        {
            CMutexLock l(s->ping.mutex);
            // Mode arguments 1 and 7 leave just bits 15 and 0 set, so the 7 is not stored as a
            // number.
            EXPECT_EQ(s->ping.W(50), 0x8001);
            EXPECT_EQ(s->ping.W(58), 0x1234);
            // 0x1FF is cut to its low byte, while the gain in word 58 keeps all 16 bits.
            EXPECT_EQ(s->ping.rec[60], 0xFF);
            EXPECT_EQ(s->ping.rec[66], 40);
            EXPECT_EQ(s->ping.rec[67], 9);
        }
        LUMX_SetVelocimeterMode(5, 0, 0);
        {
            CMutexLock l(s->ping.mutex);
            EXPECT_EQ(s->ping.W(50), 0);
        }

        // Coefficients go only in production mode.
        head.Collect(50);
        LUM_SetLumaroSoftwareMode("Oru");
        LUMX_ProgramVelocimeterCoeffs(5, 11, -2);
        EXPECT_TRUE(OfType(head.Collect(), 0x24).empty());
        LUM_SetLumaroSoftwareMode("Prod");
        LUMX_ProgramVelocimeterCoeffs(5, 11, -2);
        LUM_SetLumaroSoftwareMode("Oru");
        std::vector<Bytes> coeffs = OfType(head.Collect(), 0x24);
        ASSERT_EQ(coeffs.size(), 1u);
        const Bytes& c = coeffs[0];
        ASSERT_EQ(c.size(), 152u);
        EXPECT_EQ(c[6], 2);
        EXPECT_EQ(c[7], 1);
        EXPECT_EQ(LumBytes::U32(c.data(), 8), 1u);
        EXPECT_EQ(LumBytes::U32(c.data(), 12), 0u);
        // The arguments travel in reverse: -2, the second, comes first as a two's complement word,
        // then 11.
        EXPECT_EQ(LumBytes::U32(c.data(), 16), 0xFFFFFFFEu);
        EXPECT_EQ(LumBytes::U32(c.data(), 20), 11u);

        // Only the low byte of a choice counts; either setter moves the link version to 2.
        s->linkVersion = 1;
        LUMX_SetOfflineConfigVelConfig(5, 0x100);
        EXPECT_EQ(s->velocimeter.velConfig, 0);
        EXPECT_EQ(s->linkVersion, 2);
        LUMX_SetOfflineConfigVGAPowerUp(5, 1);
        LUMX_SendLumaroOfflineConfig(5);
        LUMX_SetOfflineConfigVelConfig(5, 0x101);
        LUMX_SendLumaroOfflineConfig(5);
        std::vector<Bytes> offline = OfType(head.Collect(), 0x37);
        ASSERT_EQ(offline.size(), 2u);
        ASSERT_EQ(offline[0].size(), 9u);
        EXPECT_EQ(offline[0][1], 2);
        EXPECT_EQ(offline[0][6], 2);
        // Byte 8 packs both choices, velConfig in bit 0 and VGA power-up in bit 1: 0 and 1 give 2
        // here, 1 and 1 give 3 in the next packet.
        EXPECT_EQ(offline[0][8], 2);
        EXPECT_EQ(offline[1][8], 3);
        LUM_StopLumaroNetwork();
    });
}
