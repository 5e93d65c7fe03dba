// The serial comms window's trigger cycle and broadcasts: head bytes and PC port rings into their decoders, the sonar task's target sentences, status sentence and JSON payloads out through the encoder ports, target data and stall pings into the task.
#include "comms/windows/SComm.h"

#include "comms/decoders/Decode.h"
#include "core/base/Oru.h"
#include "core/base/OruMsg.h"
#include "core/base/OruReport.h"
#include "core/math/V3.h"
#include "data/SnsrInf.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Sync.h"
#include "task/framework/Task.h"
#include "task/framework/TaskOutbox.h"

#include <atomic>
#include <cstdint>
#include <ctime>
#include <string>

namespace {

// Queues on a PC port the sonar task's output its encoder carries; 1 when something was queued. An
// encoder that carries none sends nothing.
int SendTaskOutput(CSPort& pc, const CTaskOutbox::CHold& outbox)
{
    const CEncode* encoder = pc.m_port.GetEncoder();
    if (!encoder || !encoder->m_taskOutput)
        return 0;
    return pc.SendEncodeData(outbox.Texts(*encoder->m_taskOutput));
}

// The engineering test sentence: a fixed fix with the PC's local time, and the checksum of the text
// actually sent, so that our own decoders and any other receiver take it.
std::string LoopbackSentence()
{
    int64_t seconds = 0;
    int ms = 0;
    Sys::UnixTime(seconds, ms);
    std::tm local{};
    Sys::LocalParts(std::time_t(seconds), local);
    const std::string body =
        Oru::Format("$GPGGA,%02d%02d%02d,4722.68462,N,00813.94875,E,2,07,1.4,0.0,M,0.0,M,%04d,0362", local.tm_hour,
                    local.tm_min, local.tm_sec, ms);
    return CommsText::WithChecksum(body, CommsText::EHexCase::kUpper);
}

} // namespace

void CSComm::OnTrigger(double t, double dt)
{
    if (!m_enabled.load()) {
        // The sentences are of no use later: a port enabled again sends only fresh targets.
        if (CTaskOutbox* outbox = LinkedOutbox())
            outbox->Clear(ETaskOutput::kTargetSentences);
    } else {
        int changes = DrainQueue();
        for (unsigned i = 0; i < m_pcPorts.GetSize(); ++i)
            changes += m_pcPorts[i]->OnTrigger(t, dt);
        for (int h = 0; h < kPorts; ++h) {
            CLumPort& port = m_ports[h];
            changes += port.OnTrigger(t, dt);
            if (Oru::oruLevel >= kLoopbackLevel && port.m_routing == kRouteLoopback)
                SendLoopbackData(port.m_portNum, 0.0, h % 2);
        }
        changes += SendPortsData();
        if (changes) {
            UpdateLabels();
            if (m_sonarPortsWnd && m_sonarPortsWnd != this)
                m_sonarPortsWnd->UpdateLabels();
        }
    }
    // Ids and models the network thread noticed take effect here, enabled or not.
    if (CLumHeadPorts::UpdateLumaroIDs())
        UpdateLumaroIDs(m_online.load() == 0);
    if (m_modelChanged.exchange(0))
        COruWnd::InfoMsg(ORUMSG_SONAR_MODEL, nullptr);
}

int CSComm::SendPortsData()
{
    CTaskOutbox* box = LinkedOutbox();
    if (!box)
        return 0;
    // Every port takes its copy from the outbox as one hold, and the outbox is emptied before it is let go:
    // the status sentence goes out once, and nothing is sent twice.
    CTaskOutbox::CHold outbox(*box);
    int count = 0;
    if (m_enabled.load())
        for (unsigned i = 0; i < m_pcPorts.GetSize(); ++i) {
            CSPort& pc = *m_pcPorts[i];
            if (pc.m_port.m_encode == 0)
                continue;
            count += SendTaskOutput(pc, outbox);
        }
    outbox.Empty();
    return count;
}

void CSComm::SendData(unsigned port, char* text)
{
    if (!m_enabled.load() || !text || port >= m_pcPorts.GetSize())
        return;
    m_pcPorts[port]->SendData(text);
    const std::string bytes(text);
    Oru::Comms(1, "%d: %d bytes <%s>", int(port), int(bytes.size()), bytes.c_str());
}

void CSComm::SendData(unsigned port, TX_MSG* msg)
{
    if (!m_enabled.load() || !msg || port >= m_pcPorts.GetSize())
        return;
    m_pcPorts[port]->SendData(msg);
    const int n = msg->data && msg->count > 0 ? msg->count : 0;
    Oru::Comms(1, "%d: %d bytes <%.*s>", int(port), n, n, n ? msg->data : "");
}

void CSComm::SendLoopbackData(int sonarId, double, int port)
{
    std::string sentence = LoopbackSentence();
    TX_MSG msg;
    msg.data = sentence.data();
    msg.count = int(sentence.size());
    SendLumData(unsigned(sonarId), &msg, port);
}

void CSComm::OnInfoMsg(int id, void* payload)
{
    const int value = PayloadInt(payload);
    switch (id) {
    case ORUMSG_ONLINE:
        m_online.store(value);
        // The head rows can be changed only offline.
        UpdateLumaroIDs(value == 0);
        break;
    case ORUMSG_COMMS_ENABLE:
        if (!(m_show & kShown))
            break;
        m_commsEnabled = value;
        UpdateCtrls();
        // Switching decoders and encoders leaves the lines open: only closing or a new COM number does that.
        if ((m_show & kShown) && m_enabled.load() != value) {
            m_enabled.store(value);
            for (unsigned i = 0; i < m_pcPorts.GetSize(); ++i)
                m_pcPorts[i]->m_port.Enable(value);
            for (CLumPort& port : m_ports)
                port.Enable(value);
        }
        break;
    case ORUMSG_CLOSING:
        for (unsigned i = 0; i < m_pcPorts.GetSize(); ++i)
            m_pcPorts[i]->Close();
        break;
    case ORUMSG_SETTINGS_LOADED: OnLumRouting(); break;
    case ORUMSG_SONARS_CHANGED: UpdateLumaroIDs(true); break;
    // Stall pings are heard on the UDP controller's receive thread too: the task is held while it is written,
    // so it cannot go meanwhile.
    case ORUMSG_TARGET_DATA:
        if (const auto* rec = static_cast<const CSnsStreamSCADA*>(payload)) {
            const auto hold = m_task.Hold();
            if (CTask* task = LinkedTask()) {
                task->SetTidalFlow(CV3(rec->a1, rec->a2, 0.0), 1);
                task->m_comDetectValue = rec->a3;
                task->SetStallPing(rec->flag1, 0, rec->flag2);
                task->UpdateDataFromCOMString();
            }
        }
        break;
    case ORUMSG_STALL_PING:
        if (const auto* rec = static_cast<const CSnsStreamStallPing*>(payload)) {
            const auto hold = m_task.Hold();
            if (CTask* task = LinkedTask())
                task->SetStallPing(*rec);
        }
        break;
    case ORUMSG_STALL_PING_FLAG:
        if (const auto* flag = static_cast<const uint8_t*>(payload)) {
            const auto hold = m_task.Hold();
            if (CTask* task = LinkedTask())
                task->SetStallPing(*flag, *flag, 0);
        }
        break;
    default: break;
    }
}

void CSComm::OnSnsrMsg(int, void* record)
{
    const auto* rec = static_cast<const CSnsrInf*>(record);
    if (!rec || rec->type != SNSR_PPS)
        return;
    const int edge = m_pps.m_sync > 0 ? m_pps.m_sync - 1 : 0;
    NewPpsEdge(rec->time, rec->time * 1000000.0, uint8_t(edge), false);
}
