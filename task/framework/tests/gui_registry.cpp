// Task registry: finding and switching tasks by name and id, records left by destroyed tasks, and the "Tasks" collection through a real settings file.
#include "core/settings/ESet.h"
#include "platform/sys/tests/TempDir.h"
#include "task/framework/LumStatus.h"
#include "task/framework/Task.h"
#include "task/framework/TskInf.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class NamedTask : public CTask {
public:
    NamedTask(const std::string& name, int id)
    {
        COruWnd::m_name = name;
        TaskID = id;
    }
    void Digitise(CTgtImg*) override {}
    void CalcTgts(CTgtRec*) override {}
};

// Every record of the registry, owned or not, in order.
std::vector<CTskInf*> AllRecords()
{
    std::vector<CTskInf*> out;
    for (COruPtr* pos = CTask::s_tasks.head; pos;)
        out.push_back(CTask::s_tasks.GetNext(pos));
    return out;
}

// The records a walk sees.
std::vector<CTask*> Walk()
{
    std::vector<CTask*> out;
    for (COruPtr* pos = CTask::s_tasks.head; CTskInf* inf = CTask::NextTask(pos);)
        out.push_back(inf->Owner());
    return out;
}

std::vector<int> Uses(const std::vector<NamedTask*>& tasks)
{
    std::vector<int> out;
    for (NamedTask* t : tasks)
        out.push_back(t->m_tskInf->Use.Get());
    return out;
}

} // namespace

TEST(Registry, TasksJoinInOrderAndAreFoundByExactNameOrFirstId)
{
    NamedTask a("Find A", 11), b("Find B", 12), c("Find C", 12);
    ASSERT_NE(a.m_tskInf, nullptr);
    EXPECT_EQ(a.m_tskInf->Owner(), &a);
    const std::vector<CTask*> walk = Walk();
    ASSERT_GE(walk.size(), 3u);
    EXPECT_EQ(std::vector<CTask*>(walk.end() - 3, walk.end()), (std::vector<CTask*>{&a, &b, &c}));
    // A new record's switches.
    EXPECT_EQ(a.m_tskInf->Use.Get(), 1);
    EXPECT_EQ(a.m_tskInf->Repeat, 1);
    EXPECT_EQ(a.m_tskInf->Delay.Get(), 0);
    EXPECT_EQ(a.m_tskInf->Timing.GetSize(), CTskInf::kTimingSamples);

    EXPECT_EQ(CTask::GetTask("Find B"), b.m_tskInf);
    EXPECT_EQ(CTask::GetTask("find b"), nullptr); // names are case-sensitive
    EXPECT_EQ(CTask::GetTask("Find"), nullptr);
    EXPECT_EQ(CTask::GetTask(12), b.m_tskInf); // the first of two with that id
    EXPECT_EQ(CTask::GetTask(99), nullptr);
}

TEST(Registry, SetTaskSwitchesTheMatchesOnAndTheOthersOffWhenExclusive)
{
    NamedTask a("Set A", 21), b("Set B", 22), c("Set C", 22);
    const std::vector<NamedTask*> all{&a, &b, &c};
    struct Step {
        const char* name; // null: by id
        int id;
        int exclusive;
        CTskInf* result;
        std::vector<int> uses;
    } steps[] = {
        {"Set A", 0, 1, a.m_tskInf, {1, 0, 0}},  {"Set B", 0, 0, b.m_tskInf, {1, 1, 0}}, // the others keep their switch
        {nullptr, 22, 1, c.m_tskInf, {0, 1, 1}},                                         // the last match is returned
        {nullptr, 21, 0, a.m_tskInf, {1, 1, 1}}, {"Set Z", 0, 0, nullptr, {1, 1, 1}},
        {"Set Z", 0, 1, nullptr, {0, 0, 0}}, // exclusive with no match leaves every task off
    };
    for (const Step& s : steps) {
        CTskInf* got = s.name ? CTask::SetTask(s.name, s.exclusive) : CTask::SetTask(s.id, s.exclusive);
        const std::string what = s.name ? s.name : std::to_string(s.id);
        EXPECT_EQ(got, s.result) << what << " exclusive " << s.exclusive;
        EXPECT_EQ(Uses(all), s.uses) << what << " exclusive " << s.exclusive;
    }
}

// The acquisition thread walks the registry without a lock, so a task that goes leaves its record
// in place; what it must not leave is a pointer to itself.
TEST(Registry, ADestroyedTaskLeavesARecordWithoutOwnerThatEveryWalkSkips)
{
    auto gone = std::make_unique<NamedTask>("Gone", 31);
    NamedTask stays("Stays", 31);
    CTskInf* rec = gone->m_tskInf;
    const size_t records = AllRecords().size();

    // Its status list and calculator go with it.
    CTask::GetLumStatus(5, 1);
    CTask::s_lumStLock.Unlock();
    gone->AddAbsorptionCalculatorCtrls(gone.get());
    gone.reset();

    EXPECT_EQ(AllRecords().size(), records);
    EXPECT_EQ(rec->Owner(), nullptr);
    EXPECT_EQ(CTask::GetLumCount(), 0);
    EXPECT_EQ(CTask::GetTask("Gone"), nullptr);
    EXPECT_EQ(CTask::GetTask(31), stays.m_tskInf);
    for (CTask* t : Walk())
        EXPECT_NE(t, nullptr);

    rec->Use.Set(1);
    EXPECT_EQ(CTask::SetTask("Gone", 1), nullptr);
    EXPECT_EQ(rec->Use.Get(), 1); // nobody switches a record that has no task
    EXPECT_EQ(stays.m_tskInf->Use.Get(), 0);

    CESet set(1);
    CTask::SaveSet(set);
    EXPECT_EQ(set.GetCol("Tasks")->GetObj("Gone"), nullptr);
    EXPECT_NE(set.GetCol("Tasks")->GetObj("Stays"), nullptr);
}

TEST(Registry, SettingsRoundTripThroughAFile)
{
    TempDir dir;
    const std::string file = dir / "tasks.xml";
    {
        // Without a task the collection is written, empty.
        CESet set(1);
        CTask::SaveSet(set);
        const CESetCol* col = set.GetCol("Tasks");
        ASSERT_NE(col, nullptr);
        for (COruPtr* pos = col->head; pos;)
            ADD_FAILURE() << "object " << col->GetNext(pos)->name << " of a destroyed task";
    }
    {
        NamedTask a("Saved A", 41), b("Saved B", 42);
        a.m_tskInf->Use.Set(0);
        a.m_tskInf->Repeat = 3;
        a.m_tskInf->Delay.Set(250);
        a.m_tskInf->TaskKey = "key <with> & marks";
        b.m_tskInf->Delay.Set(7);
        CESet set(1);
        CTask::SaveSet(set);
        CESetObj* obj = set.GetCol("Tasks")->GetObj("Saved A");
        ASSERT_NE(obj, nullptr);
        EXPECT_EQ(obj->type, "No Data");
        // The registry's items come first, then the task's own.
        std::vector<std::string> keys;
        for (COruPtr* pos = obj->head; pos && keys.size() < 4;)
            keys.push_back(obj->GetNext(pos)->key);
        EXPECT_EQ(keys, (std::vector<std::string>{"Use", "Repeat", "Delay", "TaskKey"}));
        EXPECT_GT(obj->GetCount(), 4);
        ASSERT_EQ(set.Save(file), 1);
    }
    NamedTask a("Saved A", 41), b("Saved B", 42), other("Not Saved", 43);
    other.m_tskInf->Delay.Set(9);
    CESet in(0);
    ASSERT_EQ(in.Load(file), 1);
    // An object whose name matches no task is passed over.
    in.GetCol("Tasks")->AddObj("Nobody", "No Data")->Add("Use", "%d", 0);
    CTask::LoadSet(in, 0);
    EXPECT_EQ(a.m_tskInf->Use.Get(), 0);
    EXPECT_EQ(a.m_tskInf->Repeat, 3);
    EXPECT_EQ(a.m_tskInf->Delay.Get(), 250);
    EXPECT_EQ(a.m_tskInf->TaskKey, "key <with> & marks");
    EXPECT_EQ(b.m_tskInf->Use.Get(), 1);
    EXPECT_EQ(b.m_tskInf->Delay.Get(), 7);
    EXPECT_EQ(other.m_tskInf->Delay.Get(), 9);
    EXPECT_EQ(other.m_tskInf->Use.Get(), 1);

    // A file without the collection changes nothing.
    CESet empty(0);
    CTask::LoadSet(empty, 0);
    EXPECT_EQ(a.m_tskInf->Delay.Get(), 250);
}

TEST(Registry, ModelsDetectedFollowTheSlotsAndTheStatusList)
{
    CTask::ClearLumStatus();
    NamedTask t("Models", 51);
    EXPECT_FALSE(t.IsMk2SonarDetected());
    t.LumModels = CTask::LUM_MODELS_MK1;
    EXPECT_FALSE(t.IsMk2SonarDetected());
    t.LumModels |= CTask::LUM_MODELS_MK2;
    EXPECT_TRUE(t.IsMk2SonarDetected());

    auto head = [](uint16_t id, uint8_t type) {
        CLumStatusLock st(id, 1);
        st->SonarType = type;
    };
    head(7, 33);
    head(8, 30);
    t.m_pings[0].sonarId[CTskPing::RX1] = 7;
    t.m_pings[1].sonarId[CTskPing::RX1] = 8;
    struct Case {
        int nPings;
        int active2;
        int rx2;
        bool q49;
    } cases[] = {
        {0, 1, 8, false},                   // no slots in use
        {1, 1, 8, false},                   // slot 1 holds a Q46
        {2, 1, 8, true},  {2, 0, 8, false}, // an inactive slot does not count
        {2, 1, 0, false},                   // nor one without a receiver
        {2, 1, 9, false},                   // nor one whose head sent no status
    };
    for (const Case& c : cases) {
        t.NPings = c.nPings;
        t.m_pings[1].Active = c.active2;
        t.m_pings[1].sonarId[CTskPing::RX1] = c.rx2;
        EXPECT_EQ(t.IsQ49SonarDetected(), c.q49) << c.nPings << " " << c.active2 << " " << c.rx2;
    }
    CTask::ClearLumStatus();
    t.m_pings[1].sonarId[CTskPing::RX1] = 8;
    EXPECT_FALSE(t.IsQ49SonarDetected());
}
