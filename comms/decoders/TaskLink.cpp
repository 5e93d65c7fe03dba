// CTaskLink: linking a window to a task by name, attached to hear it go, and letting go of it then.
#include "comms/decoders/TaskLink.h"

#include "core/base/OruMsg.h"
#include "task/framework/Task.h"
#include "task/framework/TskInf.h"

#include <mutex>

void CTaskLink::Link(COruWnd& holder, const std::string& name)
{
    if (CTask* old = Task())
        old->DetachWnd(&holder);
    {
        std::unique_lock hold(m_lock);
        m_record.store(CTask::GetTask(name), std::memory_order_release);
    }
    if (CTask* task = Task())
        task->AttachWnd(&holder);
}

bool CTaskLink::LetGo(int id, const COruWnd* wnd)
{
    const CTask* task = Task();
    if (id != ORUNFY_GOING || !task || wnd != task)
        return false;
    std::unique_lock hold(m_lock);
    m_record.store(nullptr, std::memory_order_release);
    return true;
}

CTask* CTaskLink::Task() const
{
    CTskInf* record = Record();
    return record ? record->Owner() : nullptr;
}
