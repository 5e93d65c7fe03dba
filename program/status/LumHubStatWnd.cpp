// The hub status window: up to four hubs copied from the hub status list, the own hub first, and the pure cell texts of their columns.
#include "program/status/LumHubStatWnd.h"

#include "comms/windows/SerComm.h"
#include "core/base/OruMsg.h"
#include "core/base/OruReport.h"
#include "platform/sys/Sync.h"
#include "program/status/LumStatWnd.h"

#include <cstdint>

// Shows a table of hubs, one column per hub, redrawn on each poll while the window is visible.
// Draw takes a snapshot of the shared hub list, places the copies into slots and runs every row's
// text function on each filled slot. The list's lock is held only for the copying, so drawing
// never holds it. Two inputs arrive separately: the port window, which gives the own hub's id,
// through SetOption, and the online state through an info message.
ORU_IMPLEMENT_DYNCREATE(CLumHubStatWnd, COruWnd)

namespace {
constexpr uint32_t kFallenBack = 0x2;
constexpr int kColumnW = 200;
} // namespace

// ---- cell texts ----

namespace HubCells {

std::string Status(const CLumHubStatus& h, bool own, bool online)
{
    // A bootloader state outranks the rest: even the own hub of an online system shows it instead
    // of "Online".
    if (const char* boot = SonarCells::BootloaderState(h.m_operational, (h.m_operational & kFallenBack) != 0))
        return boot;
    if (own && online)
        return "Online";
    // The own hub also ends here while the system is offline, so it reads "Busy" if its connected
    // address is set.
    return h.m_connected != 0 ? "Busy" : "Hub Comms ports disabled";
}

std::string PortSpeed(int mbps)
{
    return mbps == 0 ? "---" : Oru::Format("%ld Mbps", long(mbps));
}

namespace {

// A temperature in percent of its limit; a hub that reports no limit gives no percentage.
std::string OfLimit(double t, double limit)
{
    return SonarCells::PercentText(CLumStatus::PercentOf(t, limit));
}

// The y values step by 18, and the same rows supply the labels and the cells, so both stay
// aligned. The lambdas must capture nothing to convert to Row's plain function pointer.
const Row kRows[] = {
    {"Hub ID", 41, [](const CLumHubStatus& h, bool, bool) { return Oru::Format("%d", int(h.m_hubId)); }},
    {"Firmware Version", 59,
     [](const CLumHubStatus& h, bool, bool) {
         // Both parts print in hexadecimal: 0x0312 gives "03.12".
         return Oru::Format("%02x.%02x", h.m_firmware >> 8, h.m_firmware & 0xFF);
     }},
    {"Hub IP Address", 77, [](const CLumHubStatus& h, bool, bool) { return SonarCells::Address(h.m_ip); }},
    {"Subnet Mask", 95, [](const CLumHubStatus& h, bool, bool) { return SonarCells::Address(h.m_mask); }},
    {"Connected IP Address", 113,
     [](const CLumHubStatus& h, bool, bool) { return SonarCells::Address(h.m_connected); }},
    {"Hub MAC Address", 131, [](const CLumHubStatus& h, bool, bool) { return SonarCells::Mac(h.m_mac); }},
    {"Hub Operational Status", 149, &Status},
    {"PSU/FPGA Temperature (% of Limit)", 167,
     [](const CLumHubStatus& h, bool, bool) {
         return OfLimit(h.m_psuTemp, h.m_psuLimit) + " / " + OfLimit(h.m_internalTemp, h.m_internalLimit);
     }},
    {"Port J (Master)", 185, [](const CLumHubStatus& h, bool, bool) { return PortSpeed(h.m_linkSpeeds[0]); }},
    {"Port K", 203, [](const CLumHubStatus& h, bool, bool) { return PortSpeed(h.m_linkSpeeds[1]); }},
    {"Port L", 221, [](const CLumHubStatus& h, bool, bool) { return PortSpeed(h.m_linkSpeeds[2]); }},
    {"Packets", 239,
     [](const CLumHubStatus& h, bool, bool) {
         return Oru::Format("%lu", static_cast<unsigned long>(h.m_packetCount));
     }},
};

} // namespace

std::span<const Row> Rows()
{
    return kRows;
}

} // namespace HubCells

// ---- the window ----

CLumHubStatWnd::CLumHubStatWnd()
{
    s_pollRx.AddTail(this);
    s_infoRx.AddTail(this);
    m_buffered = 1;
}

CLumHubStatWnd::~CLumHubStatWnd()
{
    Unlink();
}

void CLumHubStatWnd::SetOption(const std::string& key, const std::string& value)
{
    COruWnd::SetOption(key, value);
    // A name that yields no CSerComm leaves the earlier pointer in place.
    if (key == "SerComm")
        if (auto* w = dynamic_cast<CSerComm*>(GetWnd(value)))
            m_serComm = w;
}

void CLumHubStatWnd::OnInfoMsg(int id, void* payload)
{
    if (id == ORUMSG_ONLINE)
        m_online = PayloadInt(payload);
}

void CLumHubStatWnd::OnPoll(double)
{
    if (GetSafeHwnd() && IsWindowVisible())
        RedrawWnd();
}

std::vector<CLumHubStatus> CLumHubStatWnd::Copy()
{
    std::vector<CLumHubStatus> hubs;
    // Held until the return, so the list cannot change under the walk for code that takes the same
    // lock.
    CMutexLock hold(CSerComm::s_lumHubStLock);
    for (COruPtr* pos = CSerComm::s_lumHubStatus.GetHeadPos(); pos;)
        hubs.push_back(*CSerComm::s_lumHubStatus.GetNext(pos));
    return hubs;
}

// With own id 3, the list 5, 7, 3 first fills slots 0 and 1 with 5 and 7; then 3 takes slot 0 and
// 5 moves to slot 2, giving 3, 7, 5. With own id 9, the list 1, 2, 3, 4, 9 ends as 9, 2, 3, 4, and
// 1 is dropped.
CLumHubStatWnd::Slots CLumHubStatWnd::Place(const std::vector<CLumHubStatus>& hubs, uint16_t ownId)
{
    Slots slots;
    const auto firstFree = [&slots]() -> std::optional<CLumHubStatus>* {
        for (int i = 1; i < kSlots; ++i)
            if (!slots[size_t(i)])
                return &slots[size_t(i)];
        return nullptr;
    };
    for (const CLumHubStatus& h : hubs) {
        if (h.m_hubId == ownId) {
            // The hub that held the first column moves right, or out when the others are taken.
            if (slots[0])
                if (auto* free = firstFree())
                    *free = slots[0];
            slots[0] = h;
        } else if (auto* free = slots[0] ? firstFree() : &slots[0]) {
            *free = h;
        }
    }
    return slots;
}

void CLumHubStatWnd::Draw(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    CLumStatWnd::DrawHead(dc, client, "Hubs Detected", CSerComm::GetLumHubCount(),
                          CLumStatWnd::Labels(HubCells::Rows()));

    const uint16_t ownId = m_serComm ? m_serComm->m_hubId : 0;
    const Slots slots = Place(Copy(), ownId);
    for (int i = 0; i < kSlots; ++i) {
        const std::optional<CLumHubStatus>& h = slots[size_t(i)];
        if (!h)
            continue;
        // Slot 0 holds another hub when the own one is not listed, so the id decides, not the
        // column. Without a port window ownId is 0, and the pointer test keeps a hub with id 0
        // from counting as own.
        const bool own = m_serComm && h->m_hubId == ownId;
        dc->SetTextColor(CLumStatWnd::ColumnColour(own, m_online != 0));
        const int x = CLumStatWnd::kColumnsX + kColumnW * i;
        const CLumStatWnd::CColumnClip clip(*dc, x, kColumnW, client);
        for (const HubCells::Row& r : HubCells::Rows())
            dc->TextOut(x, r.y, r.text(*h, own, m_online != 0));
    }
}
