// CSerComm: the hub comms window around its hub link: enabling with the checks of the selected hub, the trigger and poll phases, output and settings.
#include "comms/windows/SerComm.h"

#include "core/base/OruMsg.h"
#include "core/controls/ECtrl.h"
#include "core/report/MsgBox.h"
#include "core/settings/ESet.h"

// Runs the hub comms window on top of the hub link it inherits. The check box handler first
// settles whether comms may be on, then the base class broadcasts the switch, and its arrival in
// OnInfoMsg starts or stops the hub. Triggers take what the link has queued and polls look after
// the hubs. The hub status list is shared, so it is read under its lock.
ORU_IMPLEMENT_DYNCREATE(CSerComm, CEComm)

std::atomic<CSerComm*> CSerComm::s_pSerComm{nullptr};

CSerComm::CSerComm() : CSerComm(CLumHubNet::Library()) {}

// The owners are set before the port configurations go out, and the window joins the trigger and
// poll lists last, when the rest is in place.
CSerComm::CSerComm(CLumHubNet& net) : CLumHubLink(net)
{
    m_name = "SerComm";
    m_pps.m_owner = this;
    s_pSerComm.store(this);
    for (CLumHubPort& port : m_ports)
        port.m_owner = this;
    SendAllPortConfigs();
    Register();
    s_trigRx.AddTail(this);
    s_pollRx.AddTail(this);
}

CSerComm::~CSerComm()
{
    // The sequencer converts stamps by the hub's clock on its acquisition thread.
    Leave();
    // This may be the second call, since ORUMSG_CLOSING already unregisters the window.
    Unregister();
    CSerComm* self = this;
    // Clears the pointer only if it still names this window, so a window created later keeps its
    // place.
    s_pSerComm.compare_exchange_strong(self, nullptr);
}

void CSerComm::OnTrigger(double, double dt)
{
    if (TakeQueue(dt))
        UpdateLabels();
}

void CSerComm::OnPoll(double)
{
    PollHubs();
}

void CSerComm::OnInfoMsg(int id, void* payload)
{
    if (id == ORUMSG_CLOSING)
        Unregister();
    CEComm::OnInfoMsg(id, payload);
    // Measured against what was asked for last, not against running comms: a switch-off must also end
    // a wait for a hub that has not been heard yet.
    if (id == ORUMSG_COMMS_ENABLE && (m_show & 0x2) && (m_commsEnabled != 0) != StartWanted())
        Switch(m_commsEnabled);
}

void CSerComm::EnableHubIdCtrl(bool on)
{
    if (!m_hubIdCtrl)
        return;
    m_hubIdCtrl->SetFlag(ECF_ENABLED, on);
    m_hubIdCtrl->Update(1);
}

// The hub ID is locked before the start and released after the stop, so it cannot be edited while
// the link uses it.
void CSerComm::Switch(int on)
{
    if (on) {
        EnableHubIdCtrl(false);
        StartHub();
    } else {
        StopHub();
        EnableHubIdCtrl(true);
    }
}

// m_commsEnabled already holds the new state of the check box; a refusal sets it back to 0. The
// base handler runs on every path, so a refused switch-on is passed on as off.
void CSerComm::OnEnableBtn()
{
    if (m_commsEnabled) {
        if (m_hubId == 0) {
            Oru::MsgBox(kBarFlags, "No Hub has been selected.\nPress OK to continue");
            m_commsEnabled = 0;
        } else {
            int count = 0;
            bool known = false;
            uint16_t first = 0;
            {
                // Count, first ID and the match are taken in one hold of the lock, so they
                // describe the same list.
                CMutexLock l(s_lumHubStLock);
                count = s_lumHubStatus.GetCount();
                if (CLumHubStatus* head = s_lumHubStatus.GetHead())
                    first = head->m_hubId;
                for (COruPtr* pos = s_lumHubStatus.GetHeadPos(); pos;)
                    known = known || s_lumHubStatus.GetNext(pos)->m_hubId == m_hubId;
            }
            // The questions are asked with the list given back.
            if (known) {
                // The selected hub is there: comms stay on.
            } else if (count == 0) {
                Oru::MsgBox(kBarFlags, "No Hubs are available.\nPress OK to continue");
                m_commsEnabled = 0;
            } else if (count == 1) {
                // With hub 12 selected and only hub 7 listed, Yes makes 7 the selected hub and
                // comms stay on; any other answer switches them off.
                if (Oru::MsgBox(kYesNoFlags,
                                "Selected Hub is not available.\nWould you like to use the available Hub?") ==
                    kAnswerYes) {
                    m_hubId = first;
                    if (m_hubIdCtrl)
                        m_hubIdCtrl->Update(1);
                } else {
                    m_commsEnabled = 0;
                }
            } else {
                Oru::MsgBox(kBarFlags, "Selected Hub is not available.\nPlease select an alternative.");
                m_commsEnabled = 0;
            }
        }
    }
    CEComm::OnEnableBtn();
}

void CSerComm::SendData(unsigned port, TX_MSG* msg)
{
    SendHubData(port, msg);
}

void CSerComm::SendBaud(unsigned port)
{
    SendPortConfig(port);
}

void CSerComm::ProcessZDA(CTm80& gpsTime, const CUtcTime& st)
{
    TakeZda(gpsTime, st);
}

// While comms are off nothing is sent; the choice just stays in m_surveyNet.
void CSerComm::OnSurveyNetworkEnable()
{
    if (Enabled())
        m_net.SetSurveyNetworkEnable(m_hubId, m_surveyNet);
}

void CSerComm::UpdateSurveyNetwork(unsigned short mode)
{
    for (CECtrl* c : {m_surveyText, m_surveyCombo}) {
        if (!c)
            continue;
        c->SetFlag(ECF_ENABLED, mode == kSurveyEditable);
        c->Update(1);
    }
}

void CSerComm::Settings(CESetObj& obj)
{
    COruWnd::Settings(obj);
    obj.Item("CommsEnabled", m_commsEnabled);
    obj.Item("HubID", m_hubId);
    obj.Item("TimeSource", m_timeSource);
    obj.Item("EnSurveyNet", m_surveyNet);
    // Either pointer can be null, and then only the items above are stored or loaded.
    CESet* set = obj.col ? obj.col->set : nullptr;
    if (obj.IsStoring()) {
        if (set)
            SaveSet(*set);
        return;
    }
    if (set)
        LoadSet(*set);
    // These run after loading only, once the edge and the time source have their new values.
    OnPPSEdge();
    VerifyTimeSource();
    OnTimeSource();
}
