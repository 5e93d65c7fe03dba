// Ping slots: validity, bearing tables, aperture narrowing and restoring, transducer ids (also after a head is renamed), and their settings through a real settings file with the binding on load.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/settings/ESet.h"
#include "task/framework/tests/TaskRig.h"

using namespace TaskRig;

namespace {

std::string TempPath(const char* name)
{
    return std::string(testing::TempDir()) + "h20a_" + std::to_string(getpid()) + "_" + name;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Positions of every occurrence of needle in text.
std::vector<size_t> Find(const std::string& text, const std::string& needle)
{
    std::vector<size_t> at;
    for (size_t p = text.find(needle); p != std::string::npos; p = text.find(needle, p + 1))
        at.push_back(p);
    return at;
}

} // namespace

TEST(TskPing, ValidNeedsActiveReceiverAndTransmitter)
{
    struct Case {
        int active, rx1, tx1, valid;
    } cases[] = {{1, 5, 5, 1}, {1, 5, 0, 0}, {1, 0, 5, 0}, {0, 5, 5, 0}, {1, 3, 4, 1}};
    for (const Case& c : cases) {
        CTskPing s;
        s.Active = c.active;
        s.sonarId[CTskPing::RX1] = c.rx1;
        s.sonarId[CTskPing::TX1] = c.tx1;
        s.sonarId[CTskPing::RX2] = 0;
        EXPECT_EQ(s.Valid(), c.valid) << c.active << " " << c.rx1 << " " << c.tx1;
    }
}

TEST(TskPing, BearingTables)
{
    CTskPing s;
    const double d[3] = {0.1, 0.2, 0.3};
    s.SetBearingTable(d, 3);
    ASSERT_EQ(s.BearingCount(), 3);
    EXPECT_EQ(s.Bearings()[2], 0.3);

    // Count 0 keeps the size and copies that many entries again; a null table zero-fills.
    const double e[3] = {1.0, 2.0, 3.0};
    s.SetBearingTable(e, 0);
    EXPECT_EQ(s.BearingCount(), 3);
    EXPECT_EQ(s.Bearings()[1], 2.0);
    s.SetBearingTable(static_cast<const double*>(nullptr), 3);
    EXPECT_EQ(s.Bearings()[0], 0.0);

    const float f[2] = {0.5f, -0.25f};
    s.SetBearingTable(f, 2, true);
    ASSERT_EQ(s.BearingCount(), 2);
    EXPECT_EQ(s.Bearings()[0], -0.5);
    EXPECT_EQ(s.Bearings()[1], 0.25);

    // Counts that a signed 16-bit size cannot hold are refused and leave the table as it was.
    for (int bad : {-1, -40000, 32768, 70000}) {
        s.SetBearingTable(d, bad);
        s.SetBearingTable(f, bad, false);
        EXPECT_EQ(s.BearingCount(), 2) << bad;
        EXPECT_EQ(s.Bearings()[0], -0.5) << bad;
    }
    std::vector<double> big(32767, 1.5);
    s.SetBearingTable(big.data(), 32767);
    EXPECT_EQ(s.BearingCount(), 32767);
    EXPECT_EQ(s.Bearings()[32766], 1.5);
}

TEST(TskPing, ApertureNarrowsToTheWidestAndRestoresOnce)
{
    struct Case {
        float start, end;   // before
        float nStart, nEnd; // after enforcing
    } cases[] = {
        {-70, 70, -60, 60}, // centred
        {50, -80, 45, -75}, // start above end: centre -15, direction kept
        {-50, 60, -50, 60}, // 110 wide: untouched
        {-60, 60, -60, 60}, // exactly 120: recentred onto itself
    };
    for (const Case& c : cases) {
        CTskPing s;
        s.bfStartAng = c.start;
        s.bfEndAng = c.end;
        s.CheckFullApertureDegrees(1);
        EXPECT_EQ(s.bfStartAng, c.nStart) << c.start << " " << c.end;
        EXPECT_EQ(s.bfEndAng, c.nEnd) << c.start << " " << c.end;
        s.CheckFullApertureDegrees(1); // a second narrowing keeps the first saved values
        s.CheckFullApertureDegrees(0);
        EXPECT_EQ(s.bfStartAng, c.start) << c.start << " " << c.end;
        EXPECT_EQ(s.bfEndAng, c.end) << c.start << " " << c.end;
    }

    CTskPing s;
    s.bfStartAng = -70;
    s.bfEndAng = 70;
    s.CheckFullApertureDegrees(1);
    EXPECT_EQ(s.m_savedStart, -70.0f);
    EXPECT_EQ(s.m_savedEnd, 70.0f);
    s.CheckFullApertureDegrees(0);
    s.CheckFullApertureDegrees(0); // restores once only
    s.bfStartAng = -20;
    s.CheckFullApertureDegrees(0);
    EXPECT_EQ(s.bfStartAng, -20.0f);

    s.m_fullAperture = 90.0f;
    s.ResetAperture();
    EXPECT_EQ(s.bfStartAng, -45.0f);
    EXPECT_EQ(s.bfEndAng, 45.0f);
    EXPECT_EQ(s.m_startRad, -1.0f);
    EXPECT_EQ(s.m_savedStart, -1.0f);

    s.m_startRad = 1.5f;
    s.m_endRad = -1.5f;
    s.CheckFullApertureRadians();
    EXPECT_FLOAT_EQ(s.m_startRad, 1.04715f);
    EXPECT_FLOAT_EQ(s.m_endRad, -1.04715f);
}

TEST(TskPing, UpdateXdTakesIdsAndArrayRowsFromTheNodes)
{
    HeadVehicle head;
    RecTask t;
    t.NPings = 1;
    t.SetVehicle(&head.vh);
    BindSlot(t, head, 1);
    CTskPing& s = t.m_pings[0];
    s.sonarId[CTskPing::TX2] = 9; // stale: no TX2 node
    t.UpdateXd();
    EXPECT_EQ(s.sonarId[CTskPing::RX1], HeadVehicle::kSonarId);
    EXPECT_EQ(s.sonarId[CTskPing::TX1], HeadVehicle::kSonarId);
    EXPECT_EQ(s.sonarId[CTskPing::TX2], 0);
    EXPECT_EQ(t.m_ping.Rx1, head.rx->arrayIndex);
    EXPECT_EQ(t.m_ping.Tx1, head.tx->arrayIndex);
}

TEST(TskPing, ARenamedHeadGivesItsSlotsItsNewIdAndArrayRows)
{
    HeadVehicle head;
    RecTask t;
    t.NPings = 1;
    t.SetVehicle(&head.vh);
    BindSlot(t, head, 1);
    const int oldRow = head.rx->arrayIndex;
    // What the sensor page does when the operator gives the head another id and type.
    head.xd->sonarId = 9;
    head.xd->xdType = 11;
    head.xd->SetupChildArrays();
    head.vh.crp.CalcRelMat();
    ASSERT_NE(head.rx->arrayIndex, oldRow);
    head.vh.NotifyWnd(ORUNFY_NODE_RENAMED, head.xd);
    const CTskPing& s = t.m_pings[0];
    EXPECT_EQ(s.sonarId[CTskPing::RX1], 9);
    EXPECT_EQ(s.sonarId[CTskPing::TX1], 9);
    EXPECT_EQ(t.m_ping.Rx1, head.rx->arrayIndex);
    EXPECT_EQ(t.m_ping.Tx1, head.tx->arrayIndex);
    EXPECT_TRUE(s.Valid());
}

// Two heads on one vehicle; three slots, of which the first two share a receiver.
class SlotSettings : public testing::Test {
protected:
    void SetUp() override
    {
        other = new CNdXd;
        other->sonarId = 6;
        head.vh.crp.AddChild(other);
        other->SetXdType("720kHz Lumaro");
        head.vh.crp.CalcRelMat();
    }
    void Configure(CTask& t)
    {
        t.COruWnd::m_name = "Slots";
        t.NPings = 3;
        t.SetVehicle(&head.vh);
        t.m_pings[0].key[CTskPing::RX1] = head.rx->key;
        t.m_pings[0].key[CTskPing::TX1] = head.tx->key;
        t.m_pings[1].key[CTskPing::RX1] = head.rx->key;
        t.m_pings[1].key[CTskPing::TX1] = other->GetTail()->key;
        t.m_pings[2].key[CTskPing::RX1] = other->GetHead()->key;
        t.m_pings[2].key[CTskPing::TX1] = other->GetTail()->key;
        t.BindSlots();
        t.m_pings[1].Active = 0;
        t.m_pings[2].bfStartAng = -40.5f;
        t.m_pings[2].bfEndAng = 30.25f;
    }
    HeadVehicle head;
    CNdXd* other = nullptr;
};

TEST_F(SlotSettings, RoundTripThroughASettingsFileKeepsRepeatedKeysInOrder)
{
    const std::string path = TempPath("slots.xml");
    {
        RecTask t;
        Configure(t);
        CESet set;
        t.Settings(*set.AddCol("Tasks")->AddObj("Slots", "No Data"));
        ASSERT_EQ(set.Save(path), 1);
    }
    const std::string text = ReadAll(path);
    const std::vector<size_t> rx1 = Find(text, "RX1_Key"), tx2 = Find(text, "TX2_Key");
    ASSERT_EQ(rx1.size(), 3u);
    ASSERT_EQ(tx2.size(), 3u);
    EXPECT_EQ(Find(text, CTskPing::kNoNode).size(), 6u) << "RX2 and TX2 of each slot";
    // Slot order: the first slot's receiver comes before the third's.
    EXPECT_LT(text.find(head.rx->key, rx1[0]), rx1[1]);
    EXPECT_GT(text.find(other->GetHead()->key), rx1[2]);

    RecTask back;
    back.NPings = 3;
    back.SetVehicle(&head.vh);
    CESet load(0);
    ASSERT_EQ(load.Load(path), 1);
    CESetObj* obj = load.GetCol("Tasks")->GetObj("Slots");
    ASSERT_NE(obj, nullptr);
    back.Settings(*obj);
    const std::string expectRx[3] = {head.rx->key, head.rx->key, other->GetHead()->key};
    const std::string expectTx[3] = {head.tx->key, other->GetTail()->key, other->GetTail()->key};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(back.m_pings[i].key[CTskPing::RX1], expectRx[i]) << i;
        EXPECT_EQ(back.m_pings[i].key[CTskPing::TX1], expectTx[i]) << i;
        EXPECT_EQ(back.m_pings[i].key[CTskPing::TX2], CTskPing::kNoNode) << i;
        EXPECT_EQ(back.m_pings[i].node[CTskPing::TX2], nullptr) << i;
    }
    EXPECT_EQ(back.m_pings[1].Active, 0);
    EXPECT_EQ(back.m_pings[2].bfStartAng, -40.5f);
    EXPECT_EQ(back.m_pings[2].bfEndAng, 30.25f);

    // The load binds every slot, the second one on the receiver the first slot bound included.
    EXPECT_EQ(back.m_pings[0].node[CTskPing::RX1], head.rx);
    EXPECT_EQ(back.m_pings[1].node[CTskPing::RX1], head.rx);
    EXPECT_EQ(back.m_pings[1].node[CTskPing::TX1], other->GetTail());
    EXPECT_EQ(back.m_pings[1].sonarId[CTskPing::TX1], 6);
    EXPECT_EQ(back.m_pings[2].node[CTskPing::RX1], other->GetHead());
    unlink(path.c_str());
}
