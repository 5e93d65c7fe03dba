// The task registry: CTskInf records, finding and switching tasks by name or id, and the "Tasks" settings collection.
#include "task/framework/TskInf.h"

#include "core/settings/ESet.h"
#include "task/framework/AbsCalc.h"
#include "task/framework/Task.h"

CList_Mgd<CTskInf> CTask::s_tasks;

namespace {

constexpr const char* kTasksCol = "Tasks";

} // namespace

CTskInf::CTskInf(CTask* owner) : m_owner(owner)
{
    CMutexLock hold(TimingLock);
    Timing.SetSize(kTimingSamples);
}

void CTskInf::Settings(CESetObj& obj)
{
    // Copies, so the locks are never held across the settings tree; the switches are written back
    // in one locked step each.
    int use = Use.Get();
    int delay = Delay.Get();
    obj.Item("Use", use);
    obj.Item("Repeat", Repeat);
    obj.Item("Delay", delay);
    obj.Item("TaskKey", TaskKey);
    Delay.Set(delay);
    Use.Set(use);
    if (CTask* task = Owner())
        task->Settings(obj);
}

CTskInf* CTask::NextTask(COruPtr*& pos)
{
    while (pos) {
        CTskInf* inf = s_tasks.GetNext(pos);
        if (inf && inf->Owner())
            return inf;
    }
    return nullptr;
}

void CTask::JoinRegistry()
{
    m_tskInf = new CTskInf(this);
    s_tasks.AddTail(m_tskInf);
}

void CTask::LeaveRegistry()
{
    // The record outlives the task: the registry keeps it, and the acquisition thread may still be
    // walking past it, so only its owner goes.
    if (m_tskInf)
        m_tskInf->SetOwner(nullptr);
    // Every task takes the status list with it: the next sequencer rebuilds it from the heads.
    ClearLumStatus();
    delete m_absCalc;
    m_absCalc = nullptr;
    m_absSalinityEdit = m_absAcidityEdit = nullptr;
}

CTskInf* CTask::GetTask(const std::string& name)
{
    for (COruPtr* pos = s_tasks.head; CTskInf* inf = NextTask(pos);)
        if (inf->Owner()->COruWnd::m_name == name)
            return inf;
    return nullptr;
}

CTskInf* CTask::GetTask(int id)
{
    for (COruPtr* pos = s_tasks.head; CTskInf* inf = NextTask(pos);)
        if (inf->Owner()->TaskID == id)
            return inf;
    return nullptr;
}

namespace {

// Switches on every task that matches and, when exclusive, off every other; the last match or null.
template <class Match> CTskInf* Switch(Match matches, int exclusive)
{
    CTskInf* last = nullptr;
    for (COruPtr* pos = CTask::s_tasks.head; CTskInf* inf = CTask::NextTask(pos);) {
        if (matches(*inf->Owner())) {
            inf->Use.Set(1);
            last = inf;
        } else if (exclusive) {
            inf->Use.Set(0);
        }
    }
    return last;
}

} // namespace

CTskInf* CTask::SetTask(const std::string& name, int exclusive)
{
    return Switch([&](const CTask& t) { return t.COruWnd::m_name == name; }, exclusive);
}

CTskInf* CTask::SetTask(int id, int exclusive)
{
    return Switch([&](const CTask& t) { return t.TaskID == id; }, exclusive);
}

void CTask::LoadSet(CESet& set, int)
{
    const CESetCol* col = set.GetCol(kTasksCol);
    if (!col)
        return;
    for (COruPtr* pos = col->head; pos;) {
        CESetObj* obj = col->GetNext(pos);
        if (CTskInf* inf = obj ? GetTask(obj->name) : nullptr)
            inf->Settings(*obj);
    }
}

void CTask::SaveSet(CESet& set)
{
    CESetCol* col = set.AddCol(kTasksCol);
    for (COruPtr* pos = s_tasks.head; CTskInf* inf = NextTask(pos);)
        if (CESetObj* obj = col->AddObj(inf->Owner()->COruWnd::m_name, "No Data"))
            inf->Settings(*obj);
}
