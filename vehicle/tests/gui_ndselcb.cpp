// Node selection combo on Qt's offscreen platform: kinds and array masks, display styles, the owner's pointer and refills.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/tests/GuiFixture.h"
#include "platform/sys/Sync.h"
#include "vehicle/NdSelCB.h"
#include "vehicle/NdXd.h"
#include "vehicle/Vehicle.h"

using TestGui::Show;

namespace {

std::vector<std::string> Texts(CNdSelCB& cb)
{
    std::vector<std::string> v;
    for (const CELEnt& e : cb.m_list.m_ents)
        v.push_back(e.m_text);
    return v;
}

// A vehicle with a 720 kHz head (RX, TX) and a pinger head.
struct Rig {
    CVehicle v;
    CNdXd* head = new CNdXd;
    CNdXd* pinger = new CNdXd;
    Rig()
    {
        v.crp.AddChild(head);
        head->sonarId = 1;
        head->SetXdType("720kHz Lumaro");
        v.crp.AddChild(pinger);
        pinger->sonarId = 2;
        pinger->SetXdType("240kHz Pinger");
    }
};

} // namespace

TEST(NdSelCB, ListsByKindMaskAndStyle)
{
    Rig rig;
    // A head whose transmitter carries the transmit kind bit (the 720 kHz table rows mark theirs with bit 2).
    auto* std240 = new CNdXd;
    rig.v.crp.AddChild(std240);
    std240->sonarId = 3;
    std240->SetXdType("240kHz Std");
    COruWnd host;
    CNdSelCB cb;
    host.InsCtrl(200, &cb, 1);
    Show(host);
    CNode* chosen = nullptr;

    struct Case {
        unsigned mask;
        int style;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {1, 0, {"<none>", "RX", "RX"}},
        {0, 0, {"<none>", "RX", "TX", CArrType::s_types[17].Name, "RX", "TX"}},
        {5, 0, {"<none>", "RX", "RX", "TX"}},
        {1, 2, {"<none>", "XD:1 [720kHz Lumaro]->RX", "XD:3 [240kHz Std]->RX"}},
        {1, 1, {"<none>", "1 (RX): 723kHz-96@1.1mm", "3 (RX): 240kHz-128@3.123mm"}},
    };
    for (const Case& c : cases) {
        cb.dispStyle = c.style;
        cb.Init(&rig.v, &chosen, ND_ARR, c.mask);
        EXPECT_EQ(Texts(cb), c.texts) << c.mask << " " << c.style;
    }
    cb.dispStyle = 0;
    cb.Init(&rig.v, &chosen, ND_XD, 0);
    EXPECT_EQ(Texts(cb), (std::vector<std::string>{"<none>", "XD:1 [720kHz Lumaro]", "XD:2 [240kHz Pinger]",
                                                   "XD:3 [240kHz Std]"}));
}

TEST(NdSelCB, TheOwnersPointerFollowsTheChoiceUnderItsLock)
{
    Rig rig;
    COruWnd host;
    CMutex ownerLock;
    CNdSelCB cb;
    cb.SetMutex(&ownerLock);
    host.InsCtrl(200, &cb, 1);
    Show(host);
    CNode* chosen = rig.pinger;
    cb.Init(&rig.v, &chosen, ND_XD, 0);
    EXPECT_EQ(cb.selIndex, 2);

    cb.Choose(1);
    EXPECT_EQ(chosen, rig.head);
    cb.Choose(0);
    EXPECT_EQ(chosen, nullptr);

    // Not yet given a vehicle and target: nothing happens.
    CNdSelCB idle;
    idle.Init(nullptr, &chosen, ND_XD, 0);
    chosen = rig.head;
    idle.Execute();
    EXPECT_EQ(chosen, rig.head);
}

TEST(NdSelCB, UpdateAllRefillsByVehicle)
{
    Rig a, b;
    COruWnd host;
    CNdSelCB ca, cb;
    host.InsCtrl(200, &ca, 1);
    host.InsCtrl(200, &cb, 1);
    Show(host);
    CNode* ta = nullptr;
    CNode* tb = nullptr;
    ca.Init(&a.v, &ta, ND_XD, 0);
    cb.Init(&b.v, &tb, ND_XD, 0);
    a.head->name = "Renamed A";
    b.head->name = "Renamed B";
    CNdSelCB::UpdateAll(&a.v);
    EXPECT_EQ(Texts(ca)[1], "Renamed A");
    EXPECT_EQ(Texts(cb)[1], "XD:1 [720kHz Lumaro]");
    CNdSelCB::UpdateAll(nullptr);
    EXPECT_EQ(Texts(cb)[1], "Renamed B");

    // Removing a node refills the vehicle's combos.
    a.v.DestroyNode(a.pinger);
    EXPECT_EQ(Texts(ca), (std::vector<std::string>{"<none>", "Renamed A"}));
}
