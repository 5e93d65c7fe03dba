// The acoustic-zoom configuration through the C interface against a raw head: setters, the send that fits the window into the ping's range, and the compression codes.
#include "sonarnet/tests/LumTestUtil.h"

#include "sonarnet/LumSonar.h"
#include "sonarnet/LumaroNetwork.h"

using namespace LumTest;

namespace {
// Sonar 5 of the library's own network, sending to the raw head and with its link up.
CLumSonar* StartSonar5()
{
    EXPECT_EQ(LUM_StartLumaroNetworkWithResult(0), 1);
    LUMX_UseAltSonarIPAddress(5, 127, 0, 0, 2, 255, 255, 255, 0);
    LUMX_TxToAltIPAddress(5, 1);
    CLumSonar* s = CLumaroNetwork::Instance().FindOrCreateSonar(5);
    s->operatingState = LumRec::kLinkUp;
    return s;
}

void SetPingEndRange(CLumSonar* s, uint16_t lines)
{
    CMutexLock l(s->ping.mutex);
    s->ping.SetW(22, lines);
}

int IndexOf(const std::vector<Bytes>& all, uint8_t type)
{
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i][0] == type)
            return int(i);
    return -1;
}
} // namespace

TEST(LumZoom, TheWindowIsFittedIntoThePingRange)
{
    RunIsolated([] {
        CRawHead head;
        CLumSonar* s = StartSonar5();
        SetPingEndRange(s, 500);
        uint8_t active = 9;
        uint16_t v = 0;
        LUMX_GetAcousticZoomActive(5, 0, &active);
        EXPECT_EQ(active, 0);
        LUMX_GetAcousticZoomEndRange(5, 0, &v);
        EXPECT_EQ(v, 33);

        LUMX_SetAcousticZoomActive(5, 7, 0x101);
        LUMX_SetAcousticZoomStartRange(5, 7, 100);
        LUMX_SetAcousticZoomEndRange(5, 7, 800);
        LUMX_SetAcousticZoomStartBeam(5, 7, 10);
        LUMX_SetAcousticZoomEndBeam(5, 7, 200);
        LUMX_SetAcousticZoomMagnification(5, 7, 4);
        LUMX_SetAcousticZoomXYPos(5, 7, 3, 4);
        LUMX_SetAcousticZoomRLEThreshold(5, 7, 0x1FF);
        head.Collect(50);
        LUMX_SendLumaroAcousticZoomConfig(5, 7);
        std::vector<Bytes> zoom = OfType(head.Collect(), 0xC9);
        ASSERT_EQ(zoom.size(), 1u);
        const Bytes& z = zoom[0];
        ASSERT_EQ(z.size(), 28u);
        EXPECT_EQ(U16(z, 2), 5);
        EXPECT_EQ(z[6], 2);
        EXPECT_EQ(z[7], 1);
        const struct {
            int off;
            uint16_t value;
        } fields[] = {{8, 1}, {10, 100}, {12, 500}, {14, 10}, {16, 200}, {20, 0xFF}, {22, 3}, {24, 4}, {26, 4}};
        for (const auto& f : fields)
            EXPECT_EQ(U16(z, f.off), f.value) << f.off;
        LUMX_GetAcousticZoomEndRange(5, 7, &v);
        EXPECT_EQ(v, 800) << "the clamp is for the wire only";

        // A start not below the ping's end empties the window: the configuration ahead of the
        // next ping configuration switches the zoom off, and it stays off.
        LUMX_SetAcousticZoomStartRange(5, 7, 600);
        s->ping.Send();
        std::vector<Bytes> rx = head.Collect();
        zoom = OfType(rx, 0xC9);
        ASSERT_EQ(zoom.size(), 1u);
        EXPECT_EQ(U16(zoom[0], 8), 0);
        EXPECT_EQ(U16(zoom[0], 10), 500);
        EXPECT_EQ(U16(zoom[0], 12), 500);
        EXPECT_LT(IndexOf(rx, 0xC9), IndexOf(rx, 0x21));
        LUMX_GetAcousticZoomActive(5, 7, &active);
        EXPECT_EQ(active, 0);
        LUMX_GetAcousticZoomStartRange(5, 7, &v);
        EXPECT_EQ(v, 500);
        LUMX_GetAcousticZoomEndRange(5, 7, &v);
        EXPECT_EQ(v, 800);
        s->ping.Send();
        rx = head.Collect();
        EXPECT_TRUE(OfType(rx, 0xC9).empty());
        EXPECT_EQ(OfType(rx, 0x21).size(), 1u);
        LUM_StopLumaroNetwork();
    });
}

TEST(LumZoom, RangeCompressionTakesAFactor)
{
    CLumZoom z;
    const struct {
        int factor, flag;
        uint16_t word;
    } rows[] = {{2, 0, 1}, {4, 1, 0x102}, {8, 0, 3}, {16, 5, 0x104}, {3, 0, 0}, {1, 1, 0x100}, {32, 0, 0}, {0, 0, 0}};
    for (const auto& r : rows) {
        EXPECT_EQ(z.SetRangeCompression(r.factor, r.flag), r.word) << r.factor;
        EXPECT_EQ(z.W(CLumZoom::kCompression), r.word) << r.factor;
    }
}
