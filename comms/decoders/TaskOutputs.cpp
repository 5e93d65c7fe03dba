// ITaskOutputs: a task's outbox found by what the task is, not by its name.
#include "comms/decoders/TaskOutputs.h"

#include "task/framework/Task.h"

CTaskOutbox* ITaskOutputs::OutboxOf(CTask* task)
{
    auto* outputs = dynamic_cast<ITaskOutputs*>(task);
    return outputs ? &outputs->Outbox() : nullptr;
}
