// CTask: construction, the image path from the acquisition thread to the broadcast, the slots' pose snapshot and the timing line.
#include "task/Task.h"

#include "core/base/OruMsg.h"
#include "data/TgtImg.h"
#include "vehicle/Node.h"
#include "vehicle/Vehicle.h"

// Puts each new task into two static receiver lists of the window class and unlinks it again on
// destruction. The image and buffer hooks here do nothing or return 0 or null; the exception is
// the trigger, which goes straight on to FlushBuffer.
ORU_IMPLEMENT_DYNAMIC(CTask, COruWnd)

CTask::CTask()
{
    m_colTbl.entries.resize(kColours);
    // The static lists receive the bare pointer and can outlive this object.
    COruWnd::s_trigRx.AddTail(this);
    COruWnd::s_snsrRx.AddTail(this);
    SetMutex(&m_mainLock);
}

CTask::~CTask()
{
    Unlink();
}

int CTask::PreBufferImgToAll(CTgtImg*) { return 0; }
void CTask::PreBufferImg(CTgtImg*) {}
void CTask::FlushPreBuffer() {}
void CTask::AddToBuffer(CTgtImg*) {}
void CTask::RemoveFromBuffer(COruPtr*) {}
void CTask::ClearBuffer() {}
void CTask::FlushBuffer() {}
CTgtImg* CTask::GetImg(int) { return nullptr; }
void CTask::ClearImg() {}
void CTask::UpdateMdlPos() {}
void CTask::ImageDiagnostic(CTgtImg*, CMat&) {}
// NPings of 4 gives four times RecBufferMax; 1, 0 or a negative value gives RecBufferMax itself,
// never zero slots because of NPings.
int CTask::BufferCapacity() const { return NPings > 1 ? RecBufferMax * NPings : RecBufferMax; }
int CTask::PreBufferCount() { return 0; }
void CTask::OnTrigger(double, double) { FlushBuffer(); }
void CTask::SetVehicle(CVehicle* vehicle) { m_vehicle = vehicle; }
void CTask::OnNodeDeleting(CNode*) {}
void CTask::BindSlots() {}
void CTask::PublishSlots(double) {}
void CTask::SlotSettings(CESetObj&) {}
void CTask::UpdateXd() {}
int CTask::TxPose(int, double, CNode*, CMat&) { return 0; }
void CTask::ResetImagePathStatics() {}
