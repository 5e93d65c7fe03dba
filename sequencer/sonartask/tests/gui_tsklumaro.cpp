// The sonar task: defaults by mode, settings with repeated ids, saved head geometry, warnings, options, identification of the heads per slot and validation with its messages.
#include "sequencer/sonartask/TskLumaro.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <list>
#include <string>
#include <utility>
#include <vector>

#include "core/base/Oru.h"
#include "core/base/OruMode.h"
#include "core/base/OruMsg.h"
#include "core/math/EUnits.h"
#include "core/report/MsgBox.h"
#include "core/settings/ESet.h"
#include "data/TgtImg.h"
#include "platform/sys/NetIf.h"
#include "platform/sys/RuntimeClass.h"
#include "sonarnet/LumaroComms.h"
#include "task/framework/LumStatus.h"
#include "vehicle/NdXd.h"
#include "vehicle/Node.h"
#include "vehicle/Vehicle.h"

namespace {

// Oru::oruMode is one global, so the constructor saves the old value and the destructor puts it
// back. Guards may nest: several tests open one per case inside the fixture's own, and they unwind
// in reverse order.
class ModeGuard {
public:
    explicit ModeGuard(OruMode mode) : m_old(Oru::oruMode) { Oru::oruMode = mode; }
    ~ModeGuard() { Oru::oruMode = m_old; }

private:
    OruMode m_old;
};

// A window on the info list that keeps the ids it heard.
struct InfoTap : COruWnd {
    // The tap starts hearing broadcasts as soon as it is constructed, so it has to be declared
    // before the action whose messages are counted.
    InfoTap() { s_infoRx.AddTail(this); }
    ~InfoTap() override { Unlink(); }
    void OnInfoMsg(int id, void* payload) override
    {
        // ids and payloads grow together, so the same index in both belongs to one broadcast.
        // Last() depends on this.
        ids.push_back(id);
        // Only the pointer is kept. What it points to must still exist when a test reads it after
        // the broadcast.
        payloads.push_back(payload);
    }
    // The payload of the last broadcast of id.
    void* Last(int id) const
    {
        // The test comes before the decrement, so an empty list ends at once and index 0 is still
        // visited. A condition of i >= 0 would always hold for the unsigned size_t.
        for (size_t i = ids.size(); i-- > 0;)
            if (ids[i] == id)
                return payloads[i];
        // Null means either that the id was never heard or that its last payload was null. Count()
        // tells the two apart.
        return nullptr;
    }
    int Count(int id) const
    {
        int n = 0;
        for (int i : ids)
            n += i == id;
        return n;
    }
    std::vector<int> ids;
    std::vector<void*> payloads;
};

// The status list as the packet handler leaves it: one record per head.
struct Heads {
    // The status list is static state shared by all tasks. It is emptied at both ends so that a
    // test neither inherits heads nor leaves them behind.
    Heads() { CTask::ClearLumStatus(); }
    ~Heads() { CTask::ClearLumStatus(); }
    // A head of that type at address/mask (first octet in the top byte).
    void Add(uint16_t id, uint8_t type, uint32_t ip = 0x7F000001u, uint32_t mask = 0xFF000000u, uint32_t client = 0)
    {
        CLumStatusLock st(id, 1);
        st->SonarType = type;
        st->IpAddress = ip;
        st->SubnetMask = mask;
        st->ConnectedIp = client;
    }
    void Warn(uint16_t id, uint16_t bits)
    {
        // The second argument is 0 here and 1 in Add(). The tests add a head first and then set
        // its warnings.
        CLumStatusLock st(id, 0);
        st->Warnings = bits;
    }
};

// The PC's adapters for the address checks, put back when done.
struct Adapters {
    explicit Adapters(std::vector<Sys::Ipv4Adapter> list) : m_list(std::move(list))
    {
        // The pointer handed over is to this object's own member, so the guard must live for as
        // long as addresses are being checked, and it must stay where it is.
        Sys::SetIpv4AdaptersForTest(&m_list);
    }
    ~Adapters() { Sys::SetIpv4AdaptersForTest(nullptr); }
    std::vector<Sys::Ipv4Adapter> m_list;
};

// Joins the non-empty lines of the message box with newlines. Blank lines are dropped, so an
// expected text never contains two newlines in a row. No box and a box with only blank lines both
// give an empty string.
std::string LastMessage()
{
    if (!Oru::msgBox)
        return {};
    std::string text;
    for (const std::string& line : Oru::msgBox->m_lines) {
        if (line.empty())
            continue;
        if (!text.empty())
            text += "\n";
        text += line;
    }
    return text;
}

// Blanks the lines but keeps their number. The box is global and outlives a test, so an old
// message would otherwise be taken for a new one.
void ClearMessage()
{
    if (Oru::msgBox)
        for (std::string& line : Oru::msgBox->m_lines)
            line.clear();
}

using Items = std::vector<std::pair<std::string, std::string>>;

// Runs the task's Settings() on a set made with 1, the storing direction, and returns the keys and
// values in the order they were written. Storing also changes the task: it refreshes its
// SavedSonar records.
Items Store(CTskLumaro& t)
{
    CESet set(1);
    CESetObj* obj = set.AddCol("Tasks")->AddObj(t.COruWnd::m_name, "CTskLumaro");
    t.Settings(*obj);
    Items out;
    // GetNext() returns the current item and moves pos on to the next, so the loop has no step of
    // its own.
    for (COruPtr* pos = obj->GetHeadPos(); pos;) {
        const CESetItm* i = obj->GetNext(pos);
        out.emplace_back(i->key, i->value);
    }
    return out;
}

// The counterpart of Store(): the items are put in first and the set is made with 0, so Settings()
// reads them. Loading also runs identification, which may alter the ids just read. Tests that need
// certain ids therefore assign them after loading.
void Load(CTskLumaro& t, const Items& items)
{
    CESet set(0);
    CESetObj* obj = set.AddCol("Tasks")->AddObj(t.COruWnd::m_name, "CTskLumaro");
    for (const auto& [k, v] : items)
        obj->AddTail(new CESetItm(k, v));
    t.Settings(*obj);
}

// Looks at the key alone; a key stored with an empty value still counts as present.
bool Has(const Items& items, const std::string& key)
{
    for (const auto& i : items)
        if (i.first == key)
            return true;
    return false;
}

// Slot n's selected and configured ids set alike.
void Assign(CTskLumaro& t, int n, int id)
{
    // SelectedId() and ConfiguredId() return references and count slots from 1, whereas HeadType,
    // m_pings, MountNode and ForeAft are indexed from 0. Slot 1 is therefore HeadType[0].
    t.SelectedId(n) = t.ConfiguredId(n) = id;
}

// Each test starts in imaging mode with no heads and no message. The members are constructed
// before SetUp() runs, and a test that needs another mode lays its own ModeGuard over this one.
class SonarTask : public testing::Test {
protected:
    void SetUp() override { ClearMessage(); }
    ModeGuard mode{OruMode::kImaging};
    Heads heads;
};

// ---- members and settings ----

TEST_F(SonarTask, DefaultsFollowTheApplicationMode)
{
    struct Case {
        OruMode mode;
        int headType;
        uint16_t sonarClass;
        uint8_t rx, tx;
    };
    // Profiling and Q51 share one set of defaults. The last row shows that a mode value without a
    // case of its own gets the imaging defaults.
    const Case cases[] = {
        {OruMode::kImaging, 2, CTskLumaro::CLASS_ORDINARY, 23, 24},
        {OruMode::kProfiling, 3, CTskLumaro::CLASS_IMAGING_TYPE3, 25, 26},
        {OruMode::kQ51, 3, CTskLumaro::CLASS_IMAGING_TYPE3, 25, 26},
        {OruMode(5), 2, CTskLumaro::CLASS_ORDINARY, 23, 24},
    };
    for (const Case& c : cases) {
        // The mode has to be set before the task is constructed, because the constructor picks the
        // defaults from it.
        ModeGuard m(c.mode);
        CTskLumaro t;
        SCOPED_TRACE(int(c.mode));
        for (int n = 0; n < CTskLumaro::kHeads; ++n) {
            EXPECT_EQ(t.HeadType[n], c.headType);
            EXPECT_EQ(t.SonarClass[n], c.sonarClass);
        }
        EXPECT_EQ(t.m_ping.Rx1, c.rx);
        EXPECT_EQ(t.m_ping.Tx1, c.tx);
        EXPECT_EQ(t.NPings, 1);
        EXPECT_EQ(t.ImgQual, 5);
        EXPECT_EQ(t.InhibitCount, 96);
        // ASSERT leaves the test at the first nonzero entry instead of reporting up to 96
        // failures.
        for (int i = 0; i < t.InhibitCount; ++i)
            ASSERT_EQ(t.InhibitTable[i], 0);
        // The automatic-bottom values start from the range and depth limits.
        EXPECT_EQ(t.DetectedEndRange, t.m_ping.EndRngM);
        EXPECT_EQ(t.DetectedFar, 120.0);
        EXPECT_EQ(t.DetectedNear, 0.5);
        EXPECT_EQ(t.DetectedState, 0.0);
    }
}

TEST_F(SonarTask, StoringSkipsAHeadThatRepeatsAnEarlierId)
{
    CTskLumaro t;
    t.NPings = 4;
    // Slot 2 repeats slot 1's 5, so all its keys are left out, HeadType2 included. Slot 3's 7 is
    // new. Slot 4's 0 is compared like any other id and, with no earlier 0, is stored.
    const int ids[] = {5, 5, 7, 0};
    for (int n = 1; n <= 4; ++n)
        t.SelectedId(n) = ids[n - 1];
    const Items items = Store(t);
    EXPECT_TRUE(Has(items, "SonarID1"));
    EXPECT_FALSE(Has(items, "SonarID2"));
    EXPECT_FALSE(Has(items, "HeadType2"));
    EXPECT_TRUE(Has(items, "SonarID3"));
    EXPECT_TRUE(Has(items, "SonarID4")) << "0 repeats no earlier id";
    EXPECT_TRUE(Has(items, "HeadType4"));
    EXPECT_FALSE(Has(items, "ForceIpAddr0")) << "forced addresses are kept only with ForceIP";
    EXPECT_TRUE(Has(items, "Sonar3_IsFwdAft"));
}

TEST_F(SonarTask, LoadingAtStartReadsOnlyTheFirstHeadAndForcedAddressesOnlyWithForceIP)
{
    // Slot keys count from 1, while the ForceIpAddr keys count octets from 0. SonarID2 and
    // HeadType2 are in the list to show that they are ignored at start.
    const Items items = {{"SonarID1", "9"},      {"SonarID2", "8"},      {"HeadType2", "33"},
                         {"ForceIpAddr0", "10"}, {"ForceIpAddr3", "77"}, {"GateType", "0"}};
    {
        CTskLumaro t;
        Load(t, items);
        EXPECT_EQ(t.SelectedId(1), 9);
        // No head is in the status list here, so a slot is configured for its selection even when
        // that head has not been seen.
        EXPECT_EQ(t.ConfiguredId(1), 9) << "identification configures the slot for its selection";
        EXPECT_EQ(t.SelectedId(2), 0);
        // Still the imaging default, not the 33 from the file.
        EXPECT_EQ(t.HeadType[1], 2);
        EXPECT_EQ(t.ForcedAddr[0][0], 192);
        EXPECT_EQ(t.GateType, 0);
    }
    {
        CTskLumaro t;
        // ForceIP must be set before loading, since Settings() consults it to decide whether the
        // forced addresses are read.
        t.ForceIP = 1;
        Load(t, items);
        EXPECT_EQ(t.ForcedAddr[0][0], 10);
        EXPECT_EQ(t.ForcedAddr[0][3], 77);
        const Items stored = Store(t);
        // Octet 2 was not among the loaded items. With ForceIP it is stored all the same, from the
        // value the task holds.
        EXPECT_TRUE(Has(stored, "ForceIpAddr2"));
    }
    {
        // With more than one slot even head 1's loaded id is cleared before identification.
        CTskLumaro t;
        // The same SonarID1 as in the first block, but NPings is 2, so the selection ends as 0
        // instead of 9.
        Load(t, {{"NPings", "2"}, {"SonarID1", "9"}});
        EXPECT_EQ(t.NPings, 2);
        EXPECT_EQ(t.SelectedId(1), 0);
    }
}

TEST_F(SonarTask, LoadingBroadcastsTheRetentionAndThePingRate)
{
    InfoTap tap;
    CTskLumaro t;
    Load(t, {{"Delay", "40"}, {"RetentionDays", "3.5"}});
    EXPECT_EQ(tap.Count(ORUMSG_LOG_SETTING), 1);
    EXPECT_EQ(tap.Count(ORUMSG_PING_RATE), 1);
    EXPECT_EQ(tap.Count(ORUMSG_SONARS_CHANGED), 1) << "identification ran";
    EXPECT_EQ(t.IdDone, 1);
    // The two payloads differ in kind. The ping rate is an int carried in the pointer itself and
    // unpacked by PayloadInt(), while the log setting is the address of a double.
    EXPECT_EQ(COruWnd::PayloadInt(tap.Last(ORUMSG_PING_RATE)), 40);
    EXPECT_EQ(*static_cast<double*>(tap.Last(ORUMSG_LOG_SETTING)), 3.5);
}

TEST_F(SonarTask, ProfilersPingingInTurnAnnounceTheirPingDelayAsTheRate)
{
    ModeGuard profiling(OruMode::kProfiling);
    struct Case {
        const char* nPings;
        const char* delay;
        int rate;
    };
    // With two slots the rate is PingDelay cut to a whole number, so 25.9 gives 25 and not 26.
    // 1e30 does not fit an int and gives the largest one, where a plain cast would be undefined.
    // With one slot PingDelay is ignored and Delay's 40 is sent.
    const Case cases[] = {
        {"2", "25.9", 25},
        {"2", "1e30", INT32_MAX}, // a damaged file saturates
        {"1", "25.9", 40},        // one profiler is triggered: the task's own delay
    };
    for (const Case& c : cases) {
        // A new tap for each case, so that Last() cannot return the rate of the case before.
        InfoTap tap;
        CTskLumaro t;
        Load(t, {{"NPings", c.nPings}, {"PingDelay", c.delay}, {"Delay", "40"}});
        EXPECT_EQ(COruWnd::PayloadInt(tap.Last(ORUMSG_PING_RATE)), c.rate) << c.nPings << " " << c.delay;
    }
}

// Builds a small vehicle: under the reference point a mount with a transducer, a receiver and a
// transmitter node, and beside it a motion sensor node. The task finds them by name in
// UpdateVehicle(), which needs SetVehicle() to have run first. The raw pointers only give the
// tests access to nodes that hang in the tree.
class SavedGeometry : public SonarTask {
protected:
    void SetUp() override
    {
        SonarTask::SetUp();
        mount = new CNode;
        mount->name = "Mount1";
        vehicle.crp.AddChild(mount);
        xd = new CNdXd;
        xd->name = "XD:Head";
        mount->AddChild(xd);
        rx = new CNode;
        rx->name = "RX1";
        mount->AddChild(rx);
        tx = new CNode;
        tx->name = "TX1";
        mount->AddChild(tx);
        mru = new CNode;
        mru->name = "MRU";
        vehicle.crp.AddChild(mru);
        t.SetVehicle(&vehicle);
        t.UpdateVehicle();
    }
    // Detaches the task while both objects still exist. The members are destroyed afterwards in
    // reverse order, so t goes before vehicle.
    void TearDown() override { t.SetVehicle(nullptr); }

    CVehicle vehicle;
    CNode* mount = nullptr;
    CNdXd* xd = nullptr;
    CNode* rx = nullptr;
    CNode* tx = nullptr;
    CNode* mru = nullptr;
    CTskLumaro t;
};

TEST_F(SavedGeometry, TheVehicleGivesEachSlotItsMountAndTransducers)
{
    EXPECT_EQ(t.MountNode[0], mount);
    // The tree has no second mount, so slot 2 gets null rather than sharing slot 1's node.
    EXPECT_EQ(t.MountNode[1], nullptr);
    EXPECT_EQ(t.m_pings[0].Rx1Node(), rx);
    EXPECT_EQ(t.m_pings[0].Tx1Node(), tx);
    EXPECT_EQ(vehicle.crp.mruNode, nullptr) << "imaging takes motion from the vehicle's own sources";
    ModeGuard profiling(OruMode::kProfiling);
    // The same task gives a different result once the mode has changed: UpdateVehicle() reads the
    // mode on each call, not just at construction.
    t.UpdateVehicle();
    EXPECT_EQ(vehicle.crp.mruNode, mru);
}

TEST_F(SavedGeometry, ARecordIsAppliedOnceWhenItsHeadIsInTheSlot)
{
    ASSERT_EQ(t.MountNode[0], mount);
    // Two slots are needed for the saved offset to be used. With a single slot outside profiling
    // the mount is put at zero instead, as the last part of this test shows.
    t.NPings = 2;
    Assign(t, 1, 5);
    t.m_pings[0].bfStartAng = -50.0f;
    t.m_pings[0].bfEndAng = 40.0f;
    // The record sits at index 2 while its head is in slot 1. Records are matched by head id, not
    // by position, so this one still reaches m_pings[0] and Mount1.
    CLumSonarRec& rec = t.SavedSonar[2];
    rec.id = 5;
    rec.offset = CV3(1.0, 2.0, 3.0);
    rec.rotation = 4.0;
    rec.head = 5.0;
    rec.pitch = 6.0;
    rec.isFwdAft = 1.0;
    t.SavedSonar[1].id = 6; // another head: left alone

    InfoTap tap;
    t.UpdateSonarsFromSavedValues();
    EXPECT_EQ(mount->offset.x, 1.0);
    EXPECT_EQ(mount->offset.z, 3.0);
    // The saved names differ from the node's: rotation goes to dRoll, head to dHead and pitch to
    // dPitch.
    EXPECT_EQ(mount->dRoll, 4.0);
    EXPECT_EQ(mount->dHead, 5.0);
    EXPECT_EQ(mount->dPitch, 6.0);
    EXPECT_EQ(t.ForeAft[0], 1.0);
    EXPECT_EQ(t.m_pings[0].bfStartAng, -50.0f) << "both saved angles 0: the aperture stays";
    EXPECT_EQ(t.m_pings[0].bfEndAng, 40.0f);
    // An id of 0 marks a record as free. This is what makes the application happen once: the
    // second call finds no match and sends no broadcast.
    EXPECT_EQ(t.SavedSonar[2].id, 0) << "applied records are emptied";
    EXPECT_EQ(t.SavedSonar[1].id, 6);
    EXPECT_EQ(tap.Count(ORUMSG_SONARS_RESTORED), 1);

    t.UpdateSonarsFromSavedValues();
    EXPECT_EQ(tap.Count(ORUMSG_SONARS_RESTORED), 1) << "nothing left to apply";

    // Saved angles are applied; a single head outside profiling sits at the reference point.
    t.NPings = 1;
    // Resetting the whole record first clears old values, so only the fields set below count. The
    // offset of 7 must not show up on the mount, because NPings is now 1.
    t.SavedSonar[0] = CLumSonarRec();
    t.SavedSonar[0].id = 5;
    t.SavedSonar[0].offset = CV3(7.0, 7.0, 7.0);
    t.SavedSonar[0].startAngle = -30.0f;
    t.SavedSonar[0].endAngle = 20.0f;
    t.UpdateSonarsFromSavedValues();
    EXPECT_EQ(mount->offset.x, 0.0);
    EXPECT_EQ(t.m_pings[0].bfStartAng, -30.0f);
    EXPECT_EQ(t.m_pings[0].bfEndAng, 20.0f);
}

TEST_F(SavedGeometry, StoringSnapshotsTheMountAndTheSlot)
{
    Assign(t, 1, 12);
    mount->offset = CV3(0.5, -1.5, 2.0);
    mount->dHead = 90.0;
    t.m_pings[0].bfStartAng = -45.0f;
    t.ForeAft[0] = 1.0;
    // Besides returning the items, storing copies the mount's offset and angles and the slot's
    // aperture into SavedSonar, which the next lines read from the task itself.
    const Items items = Store(t);
    EXPECT_EQ(t.SavedSonar[0].id, 12);
    EXPECT_EQ(t.SavedSonar[0].offset.y, -1.5);
    EXPECT_EQ(t.SavedSonar[0].head, 90.0);
    EXPECT_EQ(t.SavedSonar[0].startAngle, -45.0f);
    EXPECT_EQ(t.SavedSonar[0].isFwdAft, 1.0);

    // The stored record comes back on loading and is applied when head 12 is in slot 1.
    CTskLumaro u;
    // The second task shares the fixture's vehicle, so both tasks point at the same mount node.
    u.SetVehicle(&vehicle);
    Load(u, items);
    u.UpdateVehicle();
    // Clears the offset that the first part left on the shared mount. Without this the -1.5
    // expected below would be there even if the record were never applied.
    mount->offset = CV3();
    Assign(u, 1, 12);
    // With one slot the mount would be put at zero and the saved offset would not be seen.
    u.NPings = 2;
    u.UpdateSonarsFromSavedValues();
    EXPECT_EQ(mount->offset.y, -1.5);
    EXPECT_EQ(u.m_pings[0].bfStartAng, -45.0f);
    // u is local while the vehicle belongs to the fixture, so u lets go of it before it is
    // destroyed.
    u.SetVehicle(nullptr);
}

TEST_F(SavedGeometry, IdentificationNamesTheTransducerByItsFrequency)
{
    struct Case {
        OruMode mode;
        uint8_t type;
        const char* xdType;
    };
    // In imaging, types 3 and 6 give the 620kHz name and 30 and 208 the 720kHz name. In profiling,
    // 208 and 3 keep these names although they are not remapped to another head type.
    const Case cases[] = {
        {OruMode::kImaging, 3, "620kHz Lumaro"}, // runs as head type 2
        {OruMode::kImaging, 6, "620kHz Lumaro"},     {OruMode::kImaging, 30, "720kHz Lumaro"},
        {OruMode::kImaging, 208, "720kHz Lumaro"}, // runs as head type 1
        {OruMode::kProfiling, 208, "720kHz Lumaro"}, {OruMode::kProfiling, 3, "620kHz Lumaro"},
    };
    for (const Case& c : cases) {
        ModeGuard m(c.mode);
        // Task and vehicle are kept across the cases, so the list is emptied to leave head 21 with
        // the type of the current case only.
        CTask::ClearLumStatus();
        heads.Add(21, c.type);
        Assign(t, 1, 21);
        t.OnId();
        SCOPED_TRACE(int(c.type));
        EXPECT_EQ(xd->sonarId, 21);
        EXPECT_EQ(CNdXd::s_types[xd->xdType].name, std::string(c.xdType));
    }
}

TEST_F(SonarTask, WarningsOfThePresentHeads)
{
    struct Case {
        uint16_t bits1, bits2;
        bool present;
        int hide, forceIp;
        int expected;
    };
    // Within one head over-temperature comes before out-of-water, but between heads the later slot
    // decides: over-temperature in slot 1 with 0x2 in slot 2 gives out-of-water. A later head
    // without warnings does not clear an earlier one's, as the second row shows. Missing heads
    // read as offline unless addresses are forced, and HideWarnings suppresses a warning that is
    // present.
    const Case cases[] = {
        {0, 0, true, 0, 0, CTskLumaro::WARN_NONE},
        {CLumStatus::WARN_OVER_TEMP, 0, true, 0, 0, CTskLumaro::WARN_OVER_TEMP},
        {0x2, 0, true, 0, 0, CTskLumaro::WARN_OUT_OF_WATER},
        {0x4, 0, true, 0, 0, CTskLumaro::WARN_OUT_OF_WATER},
        {CLumStatus::WARN_OVER_TEMP, 0x2, true, 0, 0, CTskLumaro::WARN_OUT_OF_WATER}, // the later slot wins
        {CLumStatus::WARN_OVER_TEMP | 0x2, 0, true, 0, 0, CTskLumaro::WARN_OVER_TEMP},
        {0, 0, false, 0, 0, CTskLumaro::WARN_OFFLINE},
        {0, 0, false, 0, 1, CTskLumaro::WARN_NONE},
        {CLumStatus::WARN_OVER_TEMP, 0, true, 1, 0, CTskLumaro::WARN_NONE},
    };
    for (const Case& c : cases) {
        CTask::ClearLumStatus();
        CTskLumaro t;
        t.NPings = 2;
        Assign(t, 1, 3);
        Assign(t, 2, 4);
        if (c.present) {
            heads.Add(3, 2);
            heads.Add(4, 2);
            heads.Warn(3, c.bits1);
            heads.Warn(4, c.bits2);
        }
        t.HideWarnings = c.hide;
        t.ForceIP = uint8_t(c.forceIp);
        EXPECT_EQ(t.GetWarning(), c.expected) << c.bits1 << " " << c.bits2 << " " << c.present;
    }
}

TEST_F(SonarTask, OptionsTakeYesAndNoOnly)
{
    CTskLumaro t;
    struct Case {
        const char* key;
        // A pointer to member lets one loop drive all four flags. In t.*c.flag the dot binds
        // first, so it reads as t.*(c.flag).
        uint8_t CTskLumaro::*flag;
    };
    const Case cases[] = {{"Advanced", &CTskLumaro::Advanced},
                          {"ForceIP", &CTskLumaro::ForceIP},
                          {"Development", &CTskLumaro::Development},
                          {"AutoConnect", &CTskLumaro::AutoConnect}};
    for (const Case& c : cases) {
        t.SetOption(c.key, "Yes");
        EXPECT_EQ(t.*c.flag, 1) << c.key;
        // The flag is 1 at this point, so this shows that "yes" does not clear it.
        t.SetOption(c.key, "yes");
        EXPECT_EQ(t.*c.flag, 1) << c.key << ": other values leave the flag";
        t.SetOption(c.key, "No");
        EXPECT_EQ(t.*c.flag, 0) << c.key;
    }
    t.SetOption("advanced", "Yes");
    // The loop above left Advanced at 0, so a key matched without regard to case would show up
    // here as 1.
    EXPECT_EQ(t.Advanced, 0) << "keys are case-sensitive";
    t.SetOption("MD", "Other");
    EXPECT_EQ(t.m_md, nullptr) << "only \"LumMD\" makes an engine";
    t.SetOption("MD", "LumMD");
    EXPECT_NE(t.m_md, nullptr);
}

TEST_F(SonarTask, ARefreshAskedFromAnotherThreadIsDoneOnceAtTheNextTrigger)
{
    CTskLumaro t;
    {
        // RefreshPending is shared between threads and changed under RefreshLock. The inner braces
        // release the lock before OnTrigger() is called.
        CMutexLock lock(t.RefreshLock);
        t.RefreshPending = 2;
    }
    t.OnTrigger(1.0, 0.1);
    // Two requests were pending and one trigger clears both: the count is set to 0, not lowered by
    // one.
    EXPECT_EQ(t.RefreshPending, 0);
}

TEST_F(SonarTask, TheFirstSlotsImagesCarryTheirSoundSpeedIntoTheTask)
{
    CTskLumaro t;
    CTgtImg img;
    img.Ping()->SosAtXd = 1480.0f;
    // PingID names the slot, counted from 1. An image of slot 2 leaves the task at its default of
    // 1500, and the same image marked 1 brings in 1480.
    img.Ping()->PingID = 2;
    t.Digitise(&img);
    EXPECT_EQ(t.m_ping.SosAtXd, 1500.0f) << "only slot 1's images";
    img.Ping()->PingID = 1;
    t.Digitise(&img);
    EXPECT_EQ(t.m_ping.SosAtXd, 1480.0f);
    // A null image is accepted. There is no value to compare; the step passes by returning.
    t.Digitise(nullptr);
}

TEST_F(SonarTask, IsMadeByItsClassName)
{
    // The class is looked up by its name as text, so a renamed class or a lost registration shows
    // up here and not when compiling. The caller owns the object and deletes it through the base
    // pointer.
    CObject* made = CRuntimeClass::CreateObject("CTskLumaro");
    ASSERT_NE(made, nullptr);
    EXPECT_NE(dynamic_cast<CTskLumaro*>(made), nullptr);
    delete made;
}

TEST_F(SonarTask, OnlineFollowsTheBroadcastAndStartsLoggingWhenAsked)
{
    CTskLumaro t;
    InfoTap tap;
    // A nonzero start value, so that it can be seen to survive going online and to be cleared by
    // going offline.
    t.LumModels = 3;
    t.OnInfoMsg(ORUMSG_ONLINE, COruWnd::IntPayload(1));
    EXPECT_EQ(t.Online, 1);
    EXPECT_EQ(tap.Count(ORUMSG_AUTO_LOG), 0);
    EXPECT_EQ(t.LumModels, 3);
    // A null payload reads as the integer 0, which means offline.
    t.OnInfoMsg(ORUMSG_ONLINE, nullptr);
    EXPECT_EQ(t.Online, 0);
    EXPECT_EQ(t.LumModels, 0) << "offline forgets the models";
    t.AutoLogging = 1;
    // The task was taken offline above, so this is a fresh change to online, now with AutoLogging
    // set.
    t.OnInfoMsg(ORUMSG_ONLINE, COruWnd::IntPayload(1));
    EXPECT_EQ(tap.Count(ORUMSG_AUTO_LOG), 1);
    std::string file = "replay.ecd";
    t.OnInfoMsg(ORUMSG_REPLAY_LOADED, &file);
    EXPECT_EQ(t.ReplayFile, "replay.ecd");
}

TEST_F(SonarTask, SmallServices)
{
    CTskLumaro t;
    // Target positions scale by the unit system each time they are converted.
    const int units = EUnits::system;
    EUnits::system = 1;
    t.TgtPosA = CV3(1.0, 2.0, 5.0);
    t.UpdateTargetPositionImperialMetric();
    t.UpdateTargetPositionImperialMetric();
    // Two calls multiply twice: 1.0 becomes 3.28083 and then about 10.764. Calling the conversion
    // again without a change of units therefore spoils the position. z is left alone.
    EXPECT_DOUBLE_EQ(t.TgtPosA.x, 3.28083 * 3.28083);
    EXPECT_EQ(t.TgtPosA.z, 5.0);
    EUnits::system = 0;
    t.TgtPosB = CV3(10.0, 0.0, 0.0);
    t.UpdateTargetPositionImperialMetric();
    // Unit system 0 divides by the same factor: 10 / 3.28083 is about 3.048.
    EXPECT_DOUBLE_EQ(t.TgtPosB.x, 3.0480091927957254);
    EUnits::system = units;

    // Files to copy: once each, never empty, nothing without a list.
    t.AddFilesToECDFilesToCopyList("a.ecd");
    std::list<std::string> files;
    // The a.ecd added before this line had no list to go to and is lost. Of the four names that
    // follow, the empty one and the second a.ecd are dropped.
    t.EcdCopyList = &files;
    for (const char* f : {"a.ecd", "", "b.ecd", "a.ecd"})
        t.AddFilesToECDFilesToCopyList(f);
    EXPECT_EQ(files, (std::list<std::string>{"a.ecd", "b.ecd"}));

    // Models of the slots in use, as the sonar view asks for them through the task's base.
    t.NPings = 2;
    t.HeadType[0] = 33;
    t.HeadType[1] = 2;
    t.HeadType[2] = 30;
    // The result is a set of bits: type 33 in slot 1 gives 2 and type 2 in slot 2 gives 1,
    // together 3. Slot 3 lies beyond NPings and is not looked at. With one slot only the 2
    // remains.
    EXPECT_EQ(static_cast<const CTask&>(t).GetActiveLumModelState(), 3);
    t.NPings = 1;
    EXPECT_EQ(t.GetActiveLumModelState(), 2);
    t.NPings = 0;
    EXPECT_EQ(t.GetActiveLumModelState(), 0);

    // The GPI sonar follows the chosen slot; an index outside 1..4 chooses none.
    Assign(t, 1, 9);
    // The order matters. Index 1 selects head 9, 0 drops it, and 5 again gives no sonar, so the
    // last call changes nothing and GpiState keeps the 0 it was just given.
    for (int index : {1, 0, 5}) {
        t.GpiIndex = index;
        t.GpiState = 0;
        t.OnGPISonarChanged();
        EXPECT_EQ(t.GpiSonarId, index == 1 ? 9 : 0);
    }
    EXPECT_EQ(t.GpiState, 0) << "unchanged sonar, unchanged state";
}

// ---- identification ----

TEST_F(SonarTask, HeadTypesAreMappedPerMode)
{
    struct Case {
        OruMode mode;
        uint8_t type;
        int headType;
        uint16_t sonarClass;
        int32_t models;
    };
    // Imaging runs some reported types as others: 3 and 6 as 2, and 208 as 1. Profiling and Q51
    // keep the reported type. Identification records no model for types 2 and 3, so LumModels
    // stays 0 for them.
    const Case cases[] = {
        {OruMode::kImaging, 3, 2, CTskLumaro::CLASS_IMAGING_TYPE3, 0},
        {OruMode::kImaging, 208, 1, CTskLumaro::CLASS_ORDINARY, CTask::LUM_MODELS_MK1},
        {OruMode::kImaging, 6, 2, CTskLumaro::CLASS_ORDINARY, CTask::LUM_MODELS_MK1},
        {OruMode::kImaging, 30, 30, CTskLumaro::CLASS_MK2, CTask::LUM_MODELS_MK2},
        {OruMode::kImaging, 33, 33, CTskLumaro::CLASS_MK2, CTask::LUM_MODELS_MK2},
        {OruMode::kImaging, 2, 2, CTskLumaro::CLASS_ORDINARY, 0},
        {OruMode::kProfiling, 208, 208, CTskLumaro::CLASS_IMAGING_TYPE3, CTask::LUM_MODELS_MK1},
        {OruMode::kProfiling, 6, 6, CTskLumaro::CLASS_IMAGING_TYPE3, CTask::LUM_MODELS_MK1},
        {OruMode::kQ51, 3, 3, CTskLumaro::CLASS_IMAGING_TYPE3, 0},
    };
    for (const Case& c : cases) {
        ModeGuard m(c.mode);
        CTask::ClearLumStatus();
        heads.Add(40, c.type);
        CTskLumaro t;
        Assign(t, 1, 40);
        t.OnId();
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " type " << int(c.type));
        EXPECT_EQ(t.HeadType[0], c.headType);
        EXPECT_EQ(t.SonarClass[0], c.sonarClass);
        EXPECT_EQ(t.LumModels, c.models);
        EXPECT_EQ(t.IdDone, 1);
    }
}

TEST_F(SonarTask, FreeHeadsAreAssignedToEmptySlots)
{
    heads.Add(11, 2);
    heads.Add(12, 30);
    heads.Add(13, 3); // a profiler: not a head of the imaging mode
    CTskLumaro t;
    // With no slots in use, identification takes the number of slots from the heads it finds. Two
    // of the three suit imaging, so NPings becomes 2.
    t.NPings = 0;
    InfoTap tap;
    t.OnId();
    EXPECT_EQ(t.NPings, 2) << "heads of the mode only";
    EXPECT_EQ(t.SelectedId(1), 11);
    EXPECT_EQ(t.SelectedId(2), 12);
    EXPECT_EQ(t.ConfiguredId(1), 11);
    EXPECT_EQ(t.ConfiguredId(2), 12);
    EXPECT_EQ(t.m_ping.Trigger, 0) << "several slots ping in turn";
    EXPECT_EQ(tap.Count(ORUMSG_SONARS_CHANGED), 1);
    EXPECT_EQ(t.SurveyChangeCount, 1);

    // In replay nothing is assigned.
    CTskLumaro r;
    r.NPings = 0;
    // The three heads are still in the list, so it is the replay flag alone that keeps the slots
    // empty.
    r.m_replay = 1;
    r.OnId();
    EXPECT_EQ(r.NPings, 0);
    EXPECT_EQ(r.SelectedId(1), 0);
}

TEST_F(SonarTask, ChoosingAnotherSlotsHeadExchangesTheTwo)
{
    heads.Add(11, 2);
    heads.Add(12, 2);
    // One slot now wants the other's head: the other gets the first one's old head.
    const struct {
        int slot;
        uint16_t wants;
    } cases[] = {{1, 12}, {2, 11}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "slot " << c.slot << " wants " << c.wants);
        CTskLumaro t;
        t.NPings = 2;
        Assign(t, 1, 11);
        Assign(t, 2, 12);
        // A selection that differs from the configured id is how a new choice is recognised. In
        // the first case slot 1 has 12 selected and 11 configured while slot 2 holds 12 for both.
        // Slot 2 then receives 11, so no head ends up in two slots.
        t.SelectedId(c.slot) = c.wants;
        t.OnId();
        EXPECT_EQ(t.SelectedId(1), 12);
        EXPECT_EQ(t.ConfiguredId(1), 12);
        EXPECT_EQ(t.SelectedId(2), 11);
        EXPECT_EQ(t.ConfiguredId(2), 11);
    }
}

TEST_F(SonarTask, DuplicateIdsTakeAFreeHeadOrNone)
{
    {
        CTskLumaro t;
        t.NPings = 1;
        EXPECT_FALSE(t.CheckDuplicateIds()) << "one slot has nothing to share";
    }
    {
        heads.Add(5, 2);
        heads.Add(9, 2);
        heads.Add(7, 2);
        CTskLumaro t;
        t.NPings = 3;
        // The heads were added as 5, 9, 7, 8. Slots 1 and 3 hold 5 and 7, which leaves 8 and 9
        // free. Slot 2 gets 8 although 9 was added earlier, so the id decides and not the order of
        // arrival.
        heads.Add(8, 30);
        Assign(t, 1, 5);
        Assign(t, 2, 5);
        Assign(t, 3, 7);
        EXPECT_TRUE(t.CheckDuplicateIds());
        EXPECT_EQ(t.ConfiguredId(1), 5);
        EXPECT_EQ(t.SelectedId(2), 8) << "the smallest id no slot has selected";
        EXPECT_EQ(t.ConfiguredId(2), 8);
        EXPECT_EQ(t.SelectedId(3), 7);
    }
    {
        // With the list empty there is no free head to hand out, so the second slot stays at 0.
        // The call still reports that it found duplicates.
        CTask::ClearLumStatus();
        CTskLumaro t;
        t.NPings = 2;
        EXPECT_TRUE(t.CheckDuplicateIds()) << "two empty slots count as duplicates";
        EXPECT_EQ(t.SelectedId(2), 0);
        EXPECT_EQ(t.ConfiguredId(2), 0);
        Assign(t, 1, 3);
        Assign(t, 2, 4);
        EXPECT_FALSE(t.CheckDuplicateIds());
    }
}

TEST(SonarTaskAddress, DottedQuadsReadFirstOctetFirst)
{
    struct Case {
        const char* text;
        uint32_t value;
    };
    const Case cases[] = {
        {"192.168.2.201", 0xC0A802C9u}, {"127.0.0.1", 0x7F000001u}, {"0.0.0.0", 0u}, {"255.255.255.0", 0xFFFFFF00u},
        {"256.1.2.3", 0x00010203u},     {"10.1", 0x0A010000u},      {"", 0u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CTskLumaro::IPStrtoNum(c.text), c.value) << c.text;
    EXPECT_EQ(CTskLumaro::IPStrtoNum(nullptr), 0u);
}

TEST(SonarTaskAddress, HeadTypesOfEachMode)
{
    struct Case {
        OruMode mode;
        std::vector<int> accepted;
    };
    const Case cases[] = {
        {OruMode::kProfiling, {3, 6, 208}},
        {OruMode::kQ51, {3}},
        {OruMode::kImaging, {0, 1, 2, 4, 7, 30, 32, 33, 34}},
        {OruMode(7), {0, 1, 2, 4, 7, 30, 32, 33, 34}},
    };
    for (const Case& c : cases) {
        ModeGuard m(c.mode);
        // Tries the whole range of the byte. The counter is an int because a uint8_t would wrap
        // before reaching 256 and the loop would not end.
        for (int type = 0; type < 256; ++type) {
            const bool want = std::find(c.accepted.begin(), c.accepted.end(), type) != c.accepted.end();
            ASSERT_EQ(CTskLumaro::CheckHeadTypeForMode(uint8_t(type)), want ? 1 : 0) << int(c.mode) << " " << type;
        }
    }
    Heads heads;
    ModeGuard m(OruMode::kProfiling);
    heads.Add(1, 3);
    heads.Add(2, 30);
    heads.Add(3, 208);
    // Types 3 and 208 are profiler heads and 30 is not, so two of the three count.
    EXPECT_EQ(CTskLumaro::GetLumCountForMode(), 2);
}

// ---- validation ----

TEST_F(SonarTask, ValidationNamesWhatStopsAHead)
{
    const uint32_t pc = 0x0A000001u, head = 0x0A000005u, mask24 = 0xFFFFFF00u;
    struct Case {
        const char* name;
        OruMode mode;
        int nPings;
        int selected1, selected2;
        // heads: id, type, ip, mask, client
        std::vector<std::vector<uint32_t>> heads;
        // Address and mask of each adapter. A head passes if one adapter fits, not necessarily the
        // first; an entry of 0/0 ahead of the fitting one does no harm.
        std::vector<Sys::Ipv4Adapter> adapters;
        bool result;
        const char* message; // null: none
    };
    const Case cases[] = {
        {"no selection",
         OruMode::kImaging,
         1,
         0,
         0,
         {},
         {},
         false,
         "No Sonar has been selected.\nPlease enter a valid Sonar ID."},
        {"no heads",
         OruMode::kImaging,
         1,
         4,
         0,
         {},
         {},
         false,
         "Selected Sonar is not available.\nPlease select an alternative."},
        {"no heads, profiling",
         OruMode::kProfiling,
         1,
         4,
         0,
         {},
         {},
         false,
         "No Sonars are available.\nPress OK to continue"},
        // With several slots a missing head is reported but does not stop the others.
        {"no heads, two slots",
         OruMode::kImaging,
         2,
         4,
         6,
         {},
         {},
         true,
         "Selected Sonar is not available.\nPlease select an alternative."},
        {"loopback head",
         OruMode::kImaging,
         1,
         4,
         0,
         {{4, 2, 0x7F000001u, 0xFF000000u, 0x0B000001u}},
         {},
         true,
         nullptr},
        {"no adapter",
         OruMode::kImaging,
         1,
         4,
         0,
         {{4, 2, head, mask24, 0}},
         {},
         false,
         "Selected Sonar is not able to communicate.\nPlease check IP addresses and sub net masks."},
        {"other subnet",
         OruMode::kImaging,
         1,
         4,
         0,
         {{4, 2, head, mask24, 0}},
         {{0x0A000101u, mask24}},
         false,
         "Selected Sonar is not able to communicate.\nPlease check IP addresses and sub net masks."},
        {"head mask narrower",
         OruMode::kImaging,
         1,
         4,
         0,
         {{4, 2, head, 0xFFFFFFFCu, 0}},
         {{pc, mask24}},
         false,
         "Selected Sonar is not able to communicate.\nPlease check IP addresses and sub net masks."},
        {"same address",
         OruMode::kImaging,
         1,
         4,
         0,
         {{4, 2, head, mask24, 0}},
         {{head, mask24}},
         false,
         "It would appear that your computer and\nthe sonar have been given the same IP address.\nPlease check the "
         "IP addresses."},
        {"another client",
         OruMode::kImaging,
         1,
         4,
         0,
         {{4, 2, head, mask24, 0x0A000063u}},
         {{pc, mask24}},
         false,
         "Selected Sonar is being used by another system.\nPlease select an alternative."},
        {"our client", OruMode::kImaging, 1, 4, 0, {{4, 2, head, mask24, pc}}, {{0, 0}, {pc, mask24}}, true, nullptr},
        {"second adapter",
         OruMode::kImaging,
         1,
         4,
         0,
         {{4, 2, head, mask24, 0}},
         {{0xC0A80001u, mask24}, {pc, mask24}},
         true,
         nullptr},
        {"duplicate addresses",
         OruMode::kImaging,
         2,
         4,
         6,
         {{4, 2, head, mask24, 0}, {6, 2, head, mask24, 0}},
         {{pc, mask24}},
         false,
         "Sonars have duplicate IP addresses.\nPlease check IP addresses are unique."},
        {"wrong type, profiling",
         OruMode::kProfiling,
         1,
         4,
         0,
         {{4, 30, 0x7F000001u, 0xFF000000u, 0}},
         {},
         false,
         "Selected Sonar is not a Lumaro Profiler.\nPlease select an alternative."},
        {"wrong type, Q51",
         OruMode::kQ51,
         1,
         4,
         0,
         {{4, 6, 0x7F000001u, 0xFF000000u, 0}},
         {},
         false,
         "Selected Sonar is not a Lumaro Q51.\nPlease select an alternative."},
        {"wrong type, imaging",
         OruMode::kImaging,
         1,
         4,
         0,
         {{4, 3, 0x7F000001u, 0xFF000000u, 0}, {5, 2, 0x7F000001u, 0xFF000000u, 0}},
         {},
         false,
         "Selected Sonar is not a Lumaro Imager.\nPlease select an alternative."},
        {"no slots",
         OruMode::kImaging,
         0,
         0,
         0,
         {},
         {},
         false,
         "No sonars connected. \nDevices must be connected \nbefore Online status is enabled."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModeGuard m(c.mode);
        CTask::ClearLumStatus();
        // A row holds id, type, address, mask and client in that order and must have all five.
        // They share the type uint32_t, hence the casts for id and type.
        for (const auto& h : c.heads)
            heads.Add(uint16_t(h[0]), uint8_t(h[1]), h[2], h[3], h[4]);
        // Also needed when the case lists no adapters: the empty list then stands in for the PC's
        // real ones, so the result does not depend on the machine running the test.
        Adapters adapters(c.adapters);
        CTskLumaro t;
        t.NPings = c.nPings;
        // Only the selection is set. The configured ids stay as constructed, unlike with Assign().
        t.SelectedId(1) = c.selected1;
        t.SelectedId(2) = c.selected2;
        // SetUp() clears the box once per test, not per case, so the text of the previous case has
        // to go here.
        ClearMessage();
        EXPECT_EQ(t.ValidateSonarID(), c.result);
        // The text is checked as well as the result, because the two are independent: "no heads,
        // two slots" returns true and still shows a message.
        EXPECT_EQ(LastMessage(), c.message ? c.message : "");
    }
}

TEST_F(SonarTask, ValidationConfiguresEveryHeadWhenAllPass)
{
    // The two heads need different addresses, as duplicates would stop validation.
    heads.Add(31, 33, 0x7F000002u, 0xFFFF0000u);
    heads.Add(32, 2, 0x7F000003u, 0xFF000000u);
    CTskLumaro t;
    t.NPings = 2;
    Assign(t, 1, 31);
    Assign(t, 2, 32);
    InfoTap tap;
    ASSERT_TRUE(t.ValidateSonarID());
    EXPECT_EQ(t.HeadType[0], 33);
    EXPECT_EQ(t.SonarClass[0], CTskLumaro::CLASS_MK2);
    // MK2 comes from type 33 and MK1 from type 2.
    EXPECT_EQ(t.LumModels, CTask::LUM_MODELS_MK1 | CTask::LUM_MODELS_MK2);
    EXPECT_EQ(tap.Count(ORUMSG_SONARS_CHANGED), 1);
    uint8_t a[8] = {};
    // Reads back what validation passed on for head 31: four octets of the address and then four
    // of the mask, first octet first.
    LUMX_GetAltSonarIPAddress(31, &a[0], &a[1], &a[2], &a[3], &a[4], &a[5], &a[6], &a[7]);
    EXPECT_EQ(std::vector<int>(a, a + 8), (std::vector<int>{127, 0, 0, 2, 255, 255, 0, 0}));

    // Nothing new about the models: no second broadcast.
    ASSERT_TRUE(t.ValidateSonarID());
    EXPECT_EQ(tap.Count(ORUMSG_SONARS_CHANGED), 1);
    // The address entries are kept by id outside the task and would outlast it, so the test
    // removes its own.
    LUMX_DeleteSonarID(31);
    LUMX_DeleteSonarID(32);
}

TEST_F(SonarTask, ForcedAddressesAreSentWithoutAnyHead)
{
    CTskLumaro t;
    t.NPings = 1;
    t.ForceIP = 1;
    // Head 44 has no status record. Without ForceIP the selection would be reported as not
    // available; with it, validation succeeds and passes on the task's default forced address and
    // mask.
    Assign(t, 1, 44);
    EXPECT_TRUE(t.ValidateSonarID());
    EXPECT_EQ(LastMessage(), "");
    uint8_t a[8] = {};
    LUMX_GetAltSonarIPAddress(44, &a[0], &a[1], &a[2], &a[3], &a[4], &a[5], &a[6], &a[7]);
    EXPECT_EQ(std::vector<int>(a, a + 8), (std::vector<int>{192, 168, 2, 201, 255, 255, 255, 0}));
    LUMX_DeleteSonarID(44);
}

TEST_F(SonarTask, TheOneAvailableHeadIsTakenWhenAutoConnecting)
{
    heads.Add(17, 2);
    CTskLumaro t;
    t.NPings = 1;
    t.AutoConnect = 1;
    // Slot 1 asks for head 3, which is not in the list, so validation has to replace the selection
    // with 17 to succeed.
    Assign(t, 1, 3);
    // The first record of the list becomes the selection and identification runs from inside
    // validation, which then checks that record.
    EXPECT_TRUE(t.ValidateSonarID());
    EXPECT_EQ(t.SelectedId(1), 17);
    EXPECT_EQ(t.ConfiguredId(1), 17);
    LUMX_DeleteSonarID(17);
}

TEST_F(SonarTask, OneSlotIsCheckedSilently)
{
    const uint32_t head = 0x0A000005u, mask24 = 0xFFFFFF00u;
    Adapters adapters({{0x0A000101u, mask24}});
    heads.Add(8, 2, head, mask24);
    heads.Add(9, 2, 0x7F000009u, 0xFF000000u);
    CTskLumaro t;
    t.NPings = 3;
    Assign(t, 1, 8);
    Assign(t, 2, 9);
    Assign(t, 3, 10);
    // This overload takes an index from 0, so 0 checks slot 1 with head 8, while Assign() above
    // counts from 1.
    EXPECT_FALSE(t.ValidateSonarID(0)) << "not on a subnet of this PC";
    EXPECT_TRUE(t.ValidateSonarID(1));
    EXPECT_TRUE(t.ValidateSonarID(2)) << "a head not yet seen is no error";
    // Index 3 is slot 4, which was never assigned. An empty selection fails, whereas head 10,
    // selected but not yet seen, passes.
    EXPECT_FALSE(t.ValidateSonarID(3)) << "no sonar selected";
    EXPECT_FALSE(t.ValidateSonarID(7));
    // Unlike the call without an argument, which explains a refusal in the message box, the three
    // refusals above leave it empty.
    EXPECT_EQ(LastMessage(), "");
    LUMX_DeleteSonarID(9);
}

} // namespace
