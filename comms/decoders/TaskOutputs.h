// ITaskOutputs: what comms takes from the sonar task a window is linked to, the outbox its detect-and-track engine and acquisition post into.
#pragma once

class CTask;
class CTaskOutbox;

// Comms stands below the sonar task and never names it: the task that keeps an outbox implements this, and
// a comms window reaches it from the task its "Task" option names. Any other task has nothing for comms to
// take, and a window linked to one sends nothing of it.
class ITaskOutputs {
public:
    virtual ~ITaskOutputs() = default;

    // The outbox, for as long as the task lives.
    virtual CTaskOutbox& Outbox() = 0;

    // The outbox of a task that keeps one; nullptr for any other task, or for none.
    static CTaskOutbox* OutboxOf(CTask* task);
};
