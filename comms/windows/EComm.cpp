// The comms window base: comms-enabled state, the "nBanks" option and the names of terminator characters.
#include "comms/windows/EComm.h"

#include "comms/decoders/CommsRegistry.h"
#include "core/base/OruMsg.h"
#include "core/time/Tm80.h"

#include <cstdint>
#include <cstdio>

ORU_IMPLEMENT_DYNCREATE(COruComm, COruWnd)
ORU_IMPLEMENT_DYNCREATE(CEComm, COruComm)

namespace {

// The control characters a terminator is likely to be, by their usual abbreviations.
const struct {
    int code;
    const char* name;
} kControlNames[] = {
    {0, "<NUL>"},  {1, "<SOH>"},  {2, "<STX>"},  {3, "<ETX>"},  {4, "<EOT>"},    {8, "<BS>"},   {9, "<HT>"},
    {10, "<LF>"},  {11, "<VT>"},  {12, "<FF>"},  {13, "<CR>"},  {16, "<DLE>"},   {17, "<DC1>"}, {18, "<DC2>"},
    {19, "<DC3>"}, {20, "<DC4>"}, {23, "<ETB>"}, {26, "<SUB>"}, {32, "[Space]"},
};

} // namespace

CEComm::CEComm()
{
    m_name = "EComm";
    CCommsRegistry::InitDecode();
    CCommsRegistry::InitEncode();
    s_infoRx.AddTail(this);
    for (const auto& c : kControlNames)
        m_charNames[c.code] = c.name;
    // Punctuation stands for itself.
    for (int code = 33; code <= 63; ++code)
        if (code <= 47 || code >= 58)
            m_charNames[code] = std::string(1, char(code));
}

CEComm::~CEComm()
{
    Unlink();
    // The registries stay filled: ports of a later workspace in the same process still need them.
    m_charNames.clear();
}

CEComm& CEComm::operator=(const CEComm& o)
{
    if (this == &o)
        return *this;
    m_spare = o.m_spare;
    m_nBanks = o.m_nBanks;
    m_commsEnabled = o.m_commsEnabled;
    m_charNames = o.m_charNames;
    return *this;
}

void CEComm::SetOption(const std::string& key, const std::string& value)
{
    COruWnd::SetOption(key, value);
    if (key == "nBanks") {
        int n = 0;
        char extra = 0;
        if (std::sscanf(value.c_str(), "%d%c", &n, &extra) == 1)
            m_nBanks = n;
    }
}

void CEComm::OnInfoMsg(int id, void* payload)
{
    if (id == ORUMSG_COMMS_ENABLE) {
        if (m_show & 0x2) {
            m_commsEnabled = PayloadInt(payload);
            UpdateCtrls();
        }
        return;
    }
    COruWnd::OnInfoMsg(id, payload);
}

void CEComm::SendData(unsigned, char*) {}
void CEComm::SendData(unsigned, TX_MSG*) {}
void CEComm::NewData(unsigned, double, std::string) {}
void CEComm::SendBaud(unsigned) {}
void CEComm::ProcessZDA(CTm80&, const CUtcTime&) {}
void CEComm::PortUpdated(CPort&) {}

void CEComm::OnEnableBtn()
{
    COruWnd::InfoMsg(ORUMSG_COMMS_ENABLE, COruWnd::IntPayload(m_commsEnabled));
}

std::string CEComm::CharName(int code) const
{
    auto it = m_charNames.find(code);
    return it == m_charNames.end() ? std::string() : it->second;
}
