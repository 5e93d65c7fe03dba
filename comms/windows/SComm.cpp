// CSComm: the serial comms window as an object: its ports, options, the "SComm" settings collection, the COM list and the sonar-slot bookkeeping.
#include "comms/windows/SComm.h"

#include "comms/decoders/TaskOutputs.h"
#include "comms/windows/CfgPrtDlg.h"
#include "comms/windows/SCommLines.h"
#include "core/base/OruReport.h"
#include "core/controls/ECtrl.h"
#include "core/settings/ESet.h"
#include "task/framework/Task.h"

#include <atomic>
#include <cstdio>

ORU_IMPLEMENT_DYNCREATE(CSComm, CEComm)

namespace {
// Items of the "LumaroPorts" object.
constexpr const char* kLumaroPortsObj = "LumaroPorts";

std::string PcPortObjName(int i)
{
    return Oru::Format("Port%02d", i + 1);
}

// Slots count from 1 in the file, a head's serial ports from 0.
std::string HeadPortObjName(int slot, int port)
{
    return Oru::Format("LumPort%02d:Serial%02d", slot + 1, port);
}

// A whole decimal number with nothing after it.
bool WholeNumber(const std::string& text, int& n)
{
    char extra = 0;
    return std::sscanf(text.c_str(), "%d%c", &n, &extra) == 1;
}
} // namespace

CSComm::CSComm()
{
    m_name = "Serial";
    m_pcPorts.SetSize(1);
    CSPort* first = m_pcPorts[0];
    first->m_port.m_owner = this;
    first->m_port.m_portNum = 0;
    first->m_port.SetPlace(CommsAlarm::EPortKind::kPc, 0);
    first->m_host = this;
    // Head ports belong to the window only once it is told how many PC ports it has: until then
    // their output goes nowhere.
    for (CLumPort& port : m_ports) {
        port.m_owner = nullptr;
        port.m_host = nullptr;
    }
    m_online.store(0);
    m_slots = this;
    m_pps.m_owner = this;
    s_trigRx.AddTail(this);
    s_snsrRx.AddTail(this);
    OpenCommPorts();
}

CSComm::~CSComm()
{
    // The sequencer hands status and serial data to the head ports on the library's thread.
    Leave();
    // Each port closes its line (joining its thread) as it goes.
    m_pcPorts.SetSize(0);
}

void CSComm::BindPorts()
{
    for (unsigned i = 0; i < m_pcPorts.GetSize(); ++i) {
        CSPort* pc = m_pcPorts[i];
        pc->m_port.m_owner = this;
        pc->m_port.m_portNum = int(i);
        pc->m_port.SetPlace(CommsAlarm::EPortKind::kPc, int(i));
        pc->m_host = this;
    }
    for (int h = 0; h < kPorts; ++h) {
        m_ports[h].m_owner = this;
        m_ports[h].m_host = this;
        m_ports[h].m_portNum = h / 2;
    }
}

std::vector<CSPort*> CSComm::PcPortList() const
{
    std::vector<CSPort*> out;
    for (unsigned i = 0; i < m_pcPorts.GetSize(); ++i)
        out.push_back(m_pcPorts[i]);
    return out;
}

CTaskOutbox* CSComm::LinkedOutbox() const
{
    return ITaskOutputs::OutboxOf(LinkedTask());
}

void CSComm::OnNfyWnd(COruWnd* wnd, int id, void* payload)
{
    CEComm::OnNfyWnd(wnd, id, payload);
    m_task.LetGo(id, wnd);
}

void CSComm::SetOption(const std::string& key, const std::string& value)
{
    CEComm::SetOption(key, value);
    if (key == "nPorts") {
        int n = 0;
        // Each PC port has alarm lines of its own, and no more ports than COM numbers can be of use.
        if (!WholeNumber(value, n) || n < 0 || n > CommsAlarm::kMaxPcPorts)
            return;
        m_pcPorts.SetSize(unsigned(n));
        BindPorts();
    } else if (key == "Task") {
        m_task.Link(*this, value);
        if (CTask* task = LinkedTask())
            m_outputCtrls = TaskSendsTargets(*task) ? 1 : 0;
    } else if (key == "SonarPorts") {
        m_sonarPortsWnd = COruWnd::GetWnd(value);
    }
}

void CSComm::Settings(CESetObj& obj)
{
    COruWnd::Settings(obj);
    obj.Item("CommsEnabled", m_commsEnabled);
    m_pps.Settings(obj);
    CESet* set = obj.col ? obj.col->set : nullptr;
    if (!set)
        return;
    if (obj.IsStoring()) {
        SaveSet(*set);
    } else {
        // The ports follow the saved state from the next switch; loading touches no line.
        m_enabled.store(m_commsEnabled);
        LoadSet(*set);
    }
}

void CSComm::SaveSet(CESet& set)
{
    CESetCol* col = set.AddCol(kSetCol);
    if (!col)
        return;
    for (unsigned i = 0; i < m_pcPorts.GetSize(); ++i)
        if (CESetObj* obj = col->AddObj(PcPortObjName(int(i)), kSetObjType))
            m_pcPorts[i]->Settings(*obj);
    if (CESetObj* obj = col->AddObj(kLumaroPortsObj, kSetObjType))
        obj->Item("Routing", m_routingSetting);
    for (int s = 0; s < kSlots; ++s)
        for (int p = 0; p < 2; ++p)
            if (CESetObj* obj = col->AddObj(HeadPortObjName(s, p), kSetObjType))
                m_ports[2 * s + p].Settings(*obj);
}

void CSComm::LoadSet(CESet& set)
{
    if (CESetCol* col = set.GetCol(kSetCol)) {
        for (unsigned i = 0; i < m_pcPorts.GetSize(); ++i)
            if (CESetObj* obj = col->GetObj(PcPortObjName(int(i))))
                m_pcPorts[i]->Settings(*obj);
        if (CESetObj* obj = col->GetObj(kLumaroPortsObj))
            obj->Item("Routing", m_routingSetting);
        for (int s = 0; s < kSlots; ++s)
            for (int p = 0; p < 2; ++p)
                if (CESetObj* obj = col->GetObj(HeadPortObjName(s, p)))
                    m_ports[2 * s + p].Settings(*obj);
    }
    OnLumRouting();
    UpdateCtrls();
}

bool CSComm::HeldByOther(int n, const CSPort* asker) const
{
    for (unsigned i = 0; i < m_pcPorts.GetSize(); ++i) {
        const CSPort* pc = m_pcPorts[i];
        if (pc != asker && pc->m_commPort == n && pc->IsOpen())
            return true;
    }
    return false;
}

bool CSComm::EditLine(int comPort, CComLineSettings& line)
{
    CCfgPrtDlg dlg(comPort, line);
    if (dlg.DoModal(GetSafeHwnd() ? this : nullptr) != CCfgPrtDlg::kOk)
        return false;
    line = dlg.m_set;
    return true;
}

void CSComm::OpenCommPorts()
{
    // Existence, not an open, decides: opening would take a line from whoever holds it. A line one
    // of our PC ports holds is not offered for a head's bridge (the bridge could not open it).
    m_comPorts.clear();
    for (int n = 1; n <= CSPort::kMaxComPort; ++n)
        if (CSerial::PortExists(n) && !HeldByOther(n, nullptr))
            m_comPorts.push_back(n);
}

unsigned CSComm::GetNumberSerialPorts(int slot) const
{
    if (slot < 0 || slot >= kSlots)
        return 1;
    return unsigned(m_serialPortCount[slot].load());
}

bool CSComm::SlotSonarId(int slot, uint32_t& id) const
{
    const auto hold = m_task.Hold();
    CTask* task = LinkedTask();
    if (!task || slot < 0 || slot >= CTask::kSlots)
        return false;
    id = uint32_t(task->m_pings[slot].sonarId[CTskPing::RX1]);
    return true;
}

bool CSComm::TaskSendsTargets(const CTask& task)
{
    return task.m_dtEnable != 0 || task.m_comDetect != 0;
}

bool CSComm::HasTwoSerialPorts(uint8_t headType) const
{
    return CTask::IsQ46(headType);
}

bool CSComm::NoteHeadModel(uint8_t headType)
{
    const auto hold = m_task.Hold();
    CTask* task = LinkedTask();
    // A replayed file's heads are not the heads on the network.
    if (!task || std::atomic_ref<int32_t>(task->m_replay).load() != 0)
        return false;
    const int32_t bit = CTask::IsMk2Platform(headType) ? CTask::LUM_MODELS_MK2 : CTask::LUM_MODELS_MK1;
    // The main thread reads the bits as the task's own; this thread only ever adds one.
    if (std::atomic_ref<int32_t>(task->LumModels).fetch_or(bit) & bit)
        return false;
    m_modelChanged.store(1);
    return true;
}

void CSComm::UpdateLumaroIDs(bool enable)
{
    // Ping slot k of the linked sonar task is head-port slot k.
    if (CTask* task = LinkedTask())
        for (int k = 0; k < CTask::kSlots && k < kSlots; ++k) {
            const bool used = k < task->NPings;
            const uint32_t id = used ? uint32_t(task->m_pings[k].sonarId[CTskPing::RX1]) : 0;
            if (used)
                SetSlotId(k, id);
            for (int p = 0; p < 2; ++p) {
                CLumPort& port = m_ports[2 * k + p];
                if (!used) {
                    if (port.m_idLabel)
                        port.m_idLabel->SetFlag(ECF_COLLAPSED, true);
                    continue;
                }
                port.m_label = Oru::Format(" %d", int(id));
                port.m_comPort = Oru::Format("%d", p);
                if (port.m_idLabel)
                    port.m_idLabel->SetFlag(ECF_COLLAPSED, false);
                UpdateAllControl(k, p, unsigned(p) < GetNumberSerialPorts(k) ? enable : false);
            }
        }
    LayoutWnd(0);
}

void CSComm::PortUpdated(CPort& port)
{
    const bool pps = UpdatePcPortLines(PcPortList(), &port);
    m_pps.m_gps = pps ? 1 : 0;
    if (pps)
        m_pps.m_sync = CPulsePerSecond::kEdgePositive;
    // A change of source starts both fits again.
    CMutexLock l(m_clockMx);
    m_clock.SetUseGps(pps ? 1 : 0);
}

void CSComm::OnLumRouting()
{
    for (CLumPort& port : m_ports) {
        const bool routed = port.GetRouting();
        ShowCtrls(port.m_ctrls[0], routed ? 1 : 0);
    }
    CLumHeadPorts::OnLumRouting();
}

void CSComm::ProcessZDA(CTm80& time, const CUtcTime& utc)
{
    CLumHeadPorts::ProcessZDA(time, utc);
}

void CSComm::InitLumRS232(int sonarId)
{
    OpenCommPorts();
    CLumHeadPorts::InitLumRS232(sonarId);
}
