// CSonarComm: the sonar-head serial port rows of the serial comms manager in a window of their own.
#include "comms/windows/SonarComm.h"

#include "comms/windows/SComm.h"

// Shows the sonar-head rows of a serial comms manager that it finds by name and doesn't own. The
// "SComm" option has to bind the manager before SetupCtrls runs, since unbound that builds
// nothing. The manager itself adds the rows here from its own port objects.
ORU_IMPLEMENT_DYNCREATE(CSonarComm, COruWnd)

namespace {
constexpr int kTitleW = 107;
constexpr int kRowStep = 16;
constexpr int kRowX = 5;
constexpr const char* kPrefix = "Lumaro";
} // namespace

CSonarComm::CSonarComm() = default;

CSonarComm::~CSonarComm()
{
    // The manager may have gone first, so the pointer is compared with a fresh lookup by name
    // before it is used.
    if (m_sComm && COruWnd::GetWnd(m_sCommName) == m_sComm)
        m_sComm->ForgetWnd(*this);
}

void CSonarComm::SetOption(const std::string& key, const std::string& value)
{
    COruWnd::SetOption(key, value);
    if (key == "SComm")
        if (auto* s = dynamic_cast<CSComm*>(COruWnd::GetWnd(value))) {
            m_sComm = s;
            m_sCommName = value;
        }
}

void CSonarComm::SetupCtrls()
{
    if (!m_sComm)
        return;
    InsText(kTitleW, "Lumaro Serial Ports");
    ShiftY(kRowStep, kRowX);
    m_sComm->AddLumaroHeaderCtrls(*this);
    m_sComm->AddHeader(*this, m_sComm->m_ports[0].m_ctrls[0], false);
    ShiftY(kRowStep, kRowX);
    for (unsigned slot = 0; slot < unsigned(CSComm::kSlots); ++slot)
        for (unsigned port = 0; port < 2; ++port) {
            // Two head ports per slot: slot 1, port 0 gives index 2.
            const unsigned h = 2 * slot + port;
            m_sComm->AddLumaroCtrls(*this, slot, port);
            ShiftY(kRowStep, kRowX);
            m_sComm->AddDecodingOptions(*this, slot, m_sComm->m_ports[h].m_ctrls[0], m_sComm->m_ports[h], kPrefix);
            ShiftY(kRowStep, kRowX);
        }
}

void CSonarComm::LayoutWnd(int quiet)
{
    // Without a window handle there is no client area to lay out.
    if (GetSafeHwnd()) {
        CRect client;
        GetClientRect(&client);
        LayoutCtrls(client);
        UpdateFlex();
    }
    COruWnd::LayoutWnd(quiet);
}
