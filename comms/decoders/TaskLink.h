// CTaskLink: the task a comms window links by its "Task" option, let go as the task says it is going.
#pragma once

#include <atomic>
#include <shared_mutex>
#include <string>

class COruWnd;
class CTask;
class CTskInf;

// The window is attached to the task it links, so the task's going notice (ORUNFY_GOING, which a task others
// link by name gives first thing in its destructor) reaches it while all of the task still stands. The link
// is let go then, under the lock that every use of the task off the main thread holds: once the lock is
// taken no such use is under way, and none finds the task again. Uses on the main thread need no hold, as
// the notice comes on that thread.
class CTaskLink {
public:
    // Links holder to the task of that name, or to none, letting go of the task linked before.
    void Link(COruWnd& holder, const std::string& name);
    // For the holder's OnNfyWnd: true when the notice is the linked task going, which is then let go.
    bool LetGo(int id, const COruWnd* wnd);
    // The task's record, null once let go.
    CTskInf* Record() const { return m_record.load(std::memory_order_acquire); }
    // The task, while it is linked and exists.
    CTask* Task() const;
    // Held around a use of the task on a thread other than the main one.
    std::shared_lock<std::shared_mutex> Hold() const { return std::shared_lock(m_lock); }

private:
    std::atomic<CTskInf*> m_record{nullptr};
    mutable std::shared_mutex m_lock;
};
