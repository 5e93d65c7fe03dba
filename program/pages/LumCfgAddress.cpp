// CLumCfg's device network settings: a head's or hub's new address, its checks and the send that writes it.
#include "program/pages/LumCfg.h"

#include "comms/windows/SerComm.h"
#include "core/base/Oru.h"
#include "core/report/MsgBox.h"
#include "platform/sys/Clock.h"
#include "platform/sys/NetIf.h"
#include "platform/sys/UdpSocket.h"
#include "program/firmware/LumaroFirmwareLoader.h"
#include "program/pages/PageRows.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "sonarnet/LumaroComms.h"
#include "task/framework/LumStatus.h"
#include "task/framework/Task.h"

#include <algorithm>

using namespace PageRows;

namespace {

constexpr const char* kCatName = "Device Network Settings";

// As wide as the value column: the fields end where the combos and edits above them do.
constexpr int kAddrW = kValueW;
constexpr int kCheckGap = 7;
constexpr int kCheckW = 22;
constexpr int kButtonW = 315;

// A refusal stays on the message bar until read; the question waits for its answer.
constexpr int kRefusalFlags = MB_ICON_STOP | MB_HOLD | MB_OK_BTN;
constexpr int kQuestionFlags = MB_ICON_WARNING | MB_MODAL | MB_YESNO_BTN;

constexpr const char* kBroadcastOnTip = "select to disable sending broadcast messages";
constexpr const char* kBroadcastOffTip = "select to enable sending broadcast messages";

constexpr Choice kVdsl[] = {{"Normal", 0}, {"Medium Noise", 1}, {"High Noise", 2}};

// First octet in the top byte, as the status records and the address command hold addresses.
uint32_t Packed(const uint8_t o[4])
{
    return Sys::IPv4Address{{o[0], o[1], o[2], o[3]}}.Number();
}

uint8_t Octet(uint32_t packed, int i)
{
    return Sys::IPv4Address::FromNumber(packed)[i];
}

// The address command carries no last mask octet, so a mask is only what it says when that octet is
// 0; and only contiguous ones make a subnet at all.
bool MaskSendable(uint32_t mask)
{
    const uint32_t hosts = ~mask;
    return (mask & 0xFF) == 0 && (hosts & (hosts + 1)) == 0;
}

std::string Refusal(const char* fmt, const uint8_t a[4])
{
    return Oru::Format(fmt, a[0], a[1], a[2], a[3]);
}

// The sonar id of the last status record at address that is not the device's own; 0 when none.
int SonarAt(uint32_t address, uint16_t deviceId)
{
    int user = 0;
    CMutexLock hold(CTask::s_lumStLock);
    for (COruPtr* pos = CTask::s_lumStatus.GetHeadPos(); pos;) {
        const CLumStatus* st = CTask::s_lumStatus.GetNext(pos);
        if (st->IpAddress == address && st->SonarId != deviceId)
            user = st->SonarId;
    }
    return user;
}

int HubAt(uint32_t address, uint16_t deviceId)
{
    int user = 0;
    CMutexLock hold(CSerComm::s_lumHubStLock);
    for (COruPtr* pos = CSerComm::s_lumHubStatus.GetHeadPos(); pos;) {
        const CLumHubStatus* st = CSerComm::s_lumHubStatus.GetNext(pos);
        if (st->m_ip == address && st->m_hubId != deviceId)
            user = st->m_hubId;
    }
    return user;
}

bool OwnAddress(uint32_t address)
{
    const std::vector<Sys::Ipv4Adapter> own = Sys::OwnIPv4Adapters();
    return std::any_of(own.begin(), own.end(), [&](const Sys::Ipv4Adapter& a) { return a.address == address; });
}

// The device an id names, as the status lists know it now.
struct Device {
    enum Kind { kUnknown, kSonar, kHub } kind = kUnknown;
    uint32_t address = 0;
    uint32_t mask = 0;
    const char* Name() const { return kind == kSonar ? "Sonar" : kind == kHub ? "Hub" : "Device"; }
};

Device FindDevice(uint16_t id)
{
    Device d;
    if (CLumStatusLock st(id, 0); st) {
        d = {Device::kSonar, st->IpAddress, st->SubnetMask};
    } else if (CLumHubStatusLock hub(id, 0); hub) {
        d = {Device::kHub, hub->m_ip, hub->m_mask};
    }
    return d;
}

// The slots in use, as many as the task pings and it has.
int SlotsInUse(const CTskLumaro& task)
{
    return std::clamp(int(task.NPings), 0, int(CTskLumaro::kHeads));
}

bool SlotUses(CTskLumaro& task, uint16_t id)
{
    for (int n = 1; n <= SlotsInUse(task); ++n)
        if (task.SelectedId(n) == id)
            return true;
    return false;
}

// The library sends to a device at the address it has now, which need not be the one it expects. The forced
// addresses are the slots' heads': a hub is always reached at its own, or its new settings would go to the
// default hub address, where any hub may take them.
void ReachDevice(const Device& d, uint16_t id, CTskLumaro* task)
{
    if (task && task->ForceIP && d.kind != Device::kHub) {
        for (int n = 1; n <= SlotsInUse(*task); ++n) {
            const uint16_t slotId = uint16_t(task->SelectedId(n));
            const uint8_t* a = task->ForcedAddr[n - 1];
            LUMX_UseAltSonarIPAddress(slotId, a[0], a[1], a[2], a[3], 255, 255, 255, 0);
            LUMX_TxToAltIPAddress(slotId, 1);
        }
        return;
    }
    const uint32_t at = d.address, m = d.mask;
    if (d.kind == Device::kSonar) {
        LUMX_UseAltSonarIPAddress(id, Octet(at, 0), Octet(at, 1), Octet(at, 2), Octet(at, 3), Octet(m, 0), Octet(m, 1),
                                  Octet(m, 2), Octet(m, 3));
        LUMX_TxToAltIPAddress(id, 1);
    } else if (d.kind == Device::kHub) {
        LUMHUB_UseAltDeviceIPAddress(id, Octet(at, 0), Octet(at, 1), Octet(at, 2), Octet(at, 3), Octet(m, 0),
                                     Octet(m, 1), Octet(m, 2), Octet(m, 3));
        LUMHUB_TxToAltIPAddress(id, 1);
    } else {
        LUMX_TxToAltIPAddress(id, 0);
    }
}

// The device stores its new address before it restarts; a reboot sooner would lose it.
void WaitForStore()
{
    Sys::SleepMs(CLumaroFirmwareLoader::s_timing.beforeRebootMs);
}

void RewriteHub(uint16_t id, const uint8_t addr[4], const uint8_t mask[4], const COruWnd* hubWnd)
{
    LUMHUB_SetAltDeviceIPAddress(id, addr[0], addr[1], addr[2], addr[3], mask[0], mask[1], mask[2]);
    WaitForStore();
    LUMHUB_RebootHub(id);
    // The own hub keeps its entry: the hub window goes on talking to it by id.
    const auto* own = dynamic_cast<const CSerComm*>(hubWnd);
    if (!own || own->m_hubId != id)
        LUMHUB_DeleteDeviceID(id);
}

void RewriteSonar(uint16_t id, const uint8_t addr[4], const uint8_t mask[4], bool broadcastOff, CTskLumaro* task)
{
    LUMX_SetAltSonarIPAddressWithFlag(id, Packed(addr), Packed(mask), broadcastOff ? LUM_ADDRESS_FLAG_NO_BROADCAST : 0);
    WaitForStore();
    LUMX_RebootSonar(id);
    // A head a slot pings keeps its entry, so the slot finds it again at its new address.
    if (!task || !SlotUses(*task, id))
        LUMX_DeleteSonarID(id);
}

} // namespace

void CLumCfg::AddDeviceNetworkCtrls()
{
    CCtrlCat* cat = GetCat(kCatName, 1, 0, 0);
    const size_t first = cat->ctrls.size();

    Heading(*cat, "Select the VDSL network settings for your environment");
    Label(*cat, "VDSL Settings");
    if (CECombo* c = m_task ? ValueCombo(*cat, kValueW, m_task->VDSLSetting, kVdsl) : nullptr)
        c->SetCallback(m_task, &CTskLumaro::UpdateVDSLSetting);
    EndGroup(*cat);

    Heading(*cat, "Modify settings of device with this ID");
    Label(*cat, "Device ID");
    cat->InsCtrl(kValueW, ECT_EDIT, m_deviceId);
    EndGroup(*cat);

    Heading(*cat, "The new IP address and subnet mask");
    Label(*cat, "IP Address");
    cat->InsCtrl(kAddrW, ECT_ADDR, m_newAddr[0]);
    cat->ShiftY(kRowToRow, kLeft);
    Label(*cat, "Subnet Mask");
    cat->InsCtrl(kAddrW, ECT_ADDR, m_newMask[0]);
    if (m_task && m_task->ForceIP) {
        cat->ShiftY(kRowToRow, kLeft);
        Label(*cat, "Broadcast");
        cat->ShiftX(kCheckGap);
        if ((m_broadcastCheck = cat->InsCtrl(kCheckW, ECT_CHECK, m_broadcastOff))) {
            m_broadcastCheck->SetCallback(this, &CLumCfg::OnBroadcastChanged);
            OnBroadcastChanged();
        }
    }
    EndGroup(*cat);

    Heading(*cat, "Device must be visible on network to be able to modify settings", 2);
    cat->InsBtn(kButtonW, "Send Device Settings", 0, this, &CLumCfg::OnSendDeviceSettings);
    EndGroup(*cat);

    for (size_t i = first; i < cat->ctrls.size(); ++i)
        m_onlineLocked.AddTail(cat->ctrls[i]);
}

void CLumCfg::AddForcedAddressCtrls()
{
    if (!m_task || !m_task->ForceIP)
        return;
    CCtrlCat* cat = GetCat(kConfigurationOptions, 1, 0, 0);
    Heading(*cat, "Specify the Sonar IP address");
    for (int n = 1; n <= CTskLumaro::kHeads; ++n) {
        if (n > 1)
            cat->ShiftY(kRowToRow, kLeft);
        m_forcedAddrLabel[n - 1] = Label(*cat, Oru::Format(" IP Address %d", n).c_str());
        m_forcedAddrCtrl[n - 1] = cat->InsCtrl(kAddrW, ECT_ADDR, m_task->ForcedAddr[n - 1][0]);
        for (CECtrl* c : {m_forcedAddrLabel[n - 1], m_forcedAddrCtrl[n - 1]}) {
            if (!c)
                continue;
            c->SetFlag(ECF_ENABLED | ECF_SHOWN, true);
            m_onlineLocked.AddTail(c);
        }
    }
    EndGroup(*cat);
}

std::string CLumCfg::ValidateDeviceAddress()
{
    const uint8_t* a = m_newAddr;
    const uint32_t address = Packed(a);
    // A head given the address every head answers on out of the box could no longer be told apart.
    if (address == LUM_FIXED_ADDRESS)
        return Refusal("IP Address %d.%d.%d.%d is the Lumaro fixed IP\naddress and cannot be used. Please try again.",
                       a);
    if (const int sonar = SonarAt(address, m_deviceId))
        return Oru::Format("IP Address %d.%d.%d.%d is in use by\nSonar ID %d. Please try again.", a[0], a[1], a[2],
                           a[3], sonar);
    if (const int hub = HubAt(address, m_deviceId))
        return Oru::Format("IP Address %d.%d.%d.%d is in use by\nHub ID %d. Please try again.", a[0], a[1], a[2], a[3],
                           hub);
    if (OwnAddress(address))
        return Refusal("IP Address %d.%d.%d.%d belongs to this\ncomputer. Please try again.", a);
    if (a[0] == 0 || a[3] == 0 || a[3] == 255)
        return Refusal("IP Address %d.%d.%d.%d is a broadcast address\nand cannot be used. Please try again.", a);
    if (a[0] == 127)
        return Refusal("IP Address %d.%d.%d.%d is a loopback address\nand cannot be used. Please try again.", a);
    if (a[0] >= 224 && a[0] <= 239)
        return Refusal("IP Address %d.%d.%d.%d is a multicast address\nand cannot be used. Please try again.", a);
    if (!MaskSendable(Packed(m_newMask)))
        return Refusal("Subnet Mask %d.%d.%d.%d is invalid.\nPlease try again.", m_newMask);
    return {};
}

void CLumCfg::OnSendDeviceSettings()
{
    if (const std::string refusal = ValidateDeviceAddress(); !refusal.empty()) {
        Oru::MsgBox(kRefusalFlags, "%s", refusal.c_str());
        return;
    }
    const uint16_t id = m_deviceId;
    const Device device = FindDevice(id);
    const uint8_t* a = m_newAddr;
    const uint8_t* m = m_newMask;
    const int answer = Oru::MsgBox(kQuestionFlags,
                                   "About to change the IP settings for %s ID %d\nIP Address %d.%d.%d.%d, Subnet "
                                   "%d.%d.%d.%d\nIf you click Yes, there will be a delay and \nthe %s may disappear "
                                   "from the status screen.",
                                   device.Name(), id, a[0], a[1], a[2], a[3], m[0], m[1], m[2], m[3], device.Name());
    if (answer != MB_ANSWER_YES)
        return;
    ReachDevice(device, id, m_task);
    if (device.kind == Device::kHub)
        RewriteHub(id, a, m, m_hubWnd);
    else
        RewriteSonar(id, a, m, m_broadcastOff != 0, m_task);
}

void CLumCfg::OnBroadcastChanged()
{
    if (m_broadcastCheck)
        m_broadcastCheck->m_tip = m_broadcastOff ? kBroadcastOffTip : kBroadcastOnTip;
}
