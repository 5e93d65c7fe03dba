// The exported C functions: each finds its device through the network object and acts on it.
#include "sonarnet/LumNetCmds.h"
#include "sonarnet/LumaroComms.h"
#include "sonarnet/LumaroCommsLookup.h"

#include "sonarnet/LumHub.h"
#include "sonarnet/LumSonar.h"
#include "sonarnet/LumaroNetwork.h"

#include <cstring>
#include <string>

using namespace LumApi;

namespace {

std::string Banner() { return "LumaroComms Library V" + Net().version; }

// The caller's buffer holds size + 1 bytes; a text that does not fit leaves it empty.
void CopyText(const std::string& text, char* buffer, int size)
{
    if (!buffer)
        return;
    if (size < int(text.size())) {
        buffer[0] = 0;
        return;
    }
    std::memcpy(buffer, text.data(), text.size());
    std::memset(buffer + text.size(), 0, size_t(size) - text.size() + 1);
}

int CopyIds(const std::vector<uint16_t>& ids, short* out)
{
    if (out)
        for (size_t i = 0; i < ids.size(); ++i)
            out[i] = short(ids[i]);
    return int(ids.size());
}

void GetAlt(CLumDevice* d, uint8_t* a, uint8_t* b, uint8_t* c, uint8_t* dd, uint8_t* e, uint8_t* f, uint8_t* g, uint8_t* h)
{
    if (!d)
        return;
    const uint32_t addr = d->altAddress, mask = d->altMask;
    uint8_t* out[8] = {a, b, c, dd, e, f, g, h};
    for (int i = 0; i < 4; ++i) {
        if (out[i])
            *out[i] = Sys::IPv4Octet(addr, i);
        if (out[4 + i])
            *out[4 + i] = Sys::IPv4Octet(mask, i);
    }
}

void UseAlt(CLumDevice* d, uint8_t a, uint8_t b, uint8_t c, uint8_t dd, uint8_t e, uint8_t f, uint8_t g, uint8_t h)
{
    // A refused address keeps the old one but still takes the mask.
    if (d)
        CLumNetCmds::UseAltAddress(*d, Sys::MakeIPv4(a, b, c, dd), Sys::MakeIPv4(e, f, g, h));
}

void GPOWrite(CLumDevice* d, int bit, uint16_t type, uint16_t flag)
{
    if (!d)
        return;
    namespace G = LumRec::GPO;
    uint16_t w = uint16_t(bit & G::kLevel);
    if (type >= 1 && type <= G::kTypeMost)
        w = uint16_t(w | (type << G::kTypeShift));
    if (flag)
        w = uint16_t(w | G::kFlag);
    d->SendCommand16(LumRec::kGPOWrite, w);
}

void RequestRetry(CLumDevice* d, uint16_t kind, uint16_t index, uint16_t count)
{
    if (d && kind <= LumRec::Retry::kClientSonarMost)
        d->SendRetry(kind, index, count);
}

} // namespace

// ---- lifecycle, callbacks, versions ----

LUM_EXPORT void LUM_StartLumaroNetwork(int sonarId) { LUM_StartLumaroNetworkWithResult(sonarId); }

LUM_EXPORT int LUM_StartLumaroNetworkWithResult(int sonarId)
{
    const bool ok = Net().Start();
    if (uint16_t(sonarId) != 0)
        Net().FindOrCreateSonar(uint16_t(sonarId));
    return ok ? 1 : 0;
}

LUM_EXPORT void LUM_StopLumaroNetwork(void) { Net().Stop(); }
LUM_EXPORT void LUM_SetLumaroSoftwareMode(const char* mode) { Net().mode = CLumaroNetwork::ModeFromString(mode); }
LUM_EXPORT void LUM_SetHandlerFunction(LUM_HandlerFn fn) { Net().handler = fn; }
LUM_EXPORT void LUMHUB_SetHandlerFunction(LUM_HandlerFn fn) { Net().hubHandler = fn; }
LUM_EXPORT void LUM_SetProgressFunction(LUM_ProgressFn fn) { Net().progress = fn; }
LUM_EXPORT void LUM_SetTimeSyncFunction(LUM_TimeSyncFn fn) { Net().timeSync = fn; }
LUM_EXPORT void LUM_SetRollSyncFunction(LUM_RollSyncFn fn) { Net().rollSync = fn; }
LUM_EXPORT void LUM_SetSectorAngleSyncFunction(LUM_SectorAngleSyncFn fn) { Net().sectorAngleSync = fn; }
LUM_EXPORT void LUM_SetActiveRollCorrection(int on) { Net().activeRollCorrection = (on & 0xFF) != 0; }

LUM_EXPORT int LUM_ResetInternalCounters(void)
{
    Net().ResetCounters();
    return 0;
}

LUM_EXPORT int LUM_GetVStringLen(void) { return int(Banner().size()); }
LUM_EXPORT void LUM_GetVString(char* buffer, int size) { CopyText(Banner(), buffer, size); }
LUM_EXPORT int LUM_GetVNumStringLen(void) { return int(Net().version.size()); }
LUM_EXPORT void LUM_GetVNumString(char* buffer, int size) { CopyText(Net().version, buffer, size); }
LUM_EXPORT uint8_t LUM_GetDLLLinkVersionNumber(void) { return Net().linkVersion; }

static uint8_t GetSonarLinkVersionNumberOn(CLumSonar* s)
{
    return s ? s->linkVersion.load() : 0;
}
LUM_EXPORT uint8_t LUM_GetSonarLinkVersionNumber(void) { return GetSonarLinkVersionNumberOn(Cur()); }
LUM_EXPORT uint8_t LUMX_GetSonarLinkVersionNumber(uint16_t id) { return GetSonarLinkVersionNumberOn(ById(id)); }

LUM_EXPORT uint8_t LUMHUB_GetHubLinkVersionNumber(uint16_t id)
{
    CLumHub* h = HubById(id);
    return h ? h->linkVersion.load() : 0;
}

// ---- discovery ----

LUM_EXPORT uint16_t LUM_GetSonarID(void)
{
    CLumSonar* s = Cur();
    return s ? s->id.load() : 0;
}

LUM_EXPORT void LUM_SetDLLSonarID(uint16_t id)
{
    if (CLumSonar* s = Cur()) {
        s->id = id;
        s->infoSeen = false;
    }
}

LUM_EXPORT int LUMX_GetSonars(short* ids) { return CopyIds(Net().SonarIds(), ids); }

LUM_EXPORT int LUMX_DeleteSonarID(uint16_t id) { return Net().DeleteSonars(id); }
LUM_EXPORT int LUMHUB_GetHubs(short* ids) { return CopyIds(Net().HubIds(), ids); }
LUM_EXPORT int LUMHUB_DeleteDeviceID(uint16_t id) { return Net().DeleteHubs(id); }

// ---- head type and name ----

static void SetHeadTypeOn(CLumSonar* s, int type)
{
    if (s)
        s->SetHeadType(type);
}
LUM_EXPORT void LUM_SetHeadType(int type) { SetHeadTypeOn(Cur(), type); }
LUM_EXPORT void LUMX_SetHeadType(uint16_t id, int type) { SetHeadTypeOn(ById(id), type); }

static void GetDeviceNameOn(CLumSonar* s, char* buffer, int length)
{
    if (s)
        s->GetDeviceName(buffer, length);
}
LUM_EXPORT void LUM_GetDeviceName(char* buffer, int length) { GetDeviceNameOn(Cur(), buffer, length); }
LUM_EXPORT void LUMX_GetDeviceName(uint16_t id, char* buffer, int length) { GetDeviceNameOn(ById(id), buffer, length); }

// ---- addressing ----

LUM_EXPORT void LUM_GetAltSonarIPAddress(uint8_t* a, uint8_t* b, uint8_t* c, uint8_t* d, uint8_t* e, uint8_t* f, uint8_t* g, uint8_t* h)
{
    GetAlt(Cur(), a, b, c, d, e, f, g, h);
}

LUM_EXPORT void LUMX_GetAltSonarIPAddress(uint16_t id, uint8_t* a, uint8_t* b, uint8_t* c, uint8_t* d, uint8_t* e, uint8_t* f, uint8_t* g, uint8_t* h)
{
    GetAlt(ById(id), a, b, c, d, e, f, g, h);
}

LUM_EXPORT void LUM_UseAltSonarIPAddress(uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint8_t e, uint8_t f, uint8_t g, uint8_t h)
{
    UseAlt(Cur(), a, b, c, d, e, f, g, h);
}

LUM_EXPORT void LUMX_UseAltSonarIPAddress(uint16_t id, uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint8_t e, uint8_t f, uint8_t g, uint8_t h)
{
    UseAlt(ById(id), a, b, c, d, e, f, g, h);
}

static void TxToAltIPAddressOn(CLumSonar* s, int on)
{
    if (s)
        s->txToAlt = on != 0;
}
LUM_EXPORT void LUM_TxToAltIPAddress(int on) { TxToAltIPAddressOn(Cur(), on); }
LUM_EXPORT void LUMX_TxToAltIPAddress(uint16_t id, int on) { TxToAltIPAddressOn(ById(id), on); }

// ---- short commands ----

#define LUM_PAIR(name, body)                                                     \
    LUM_EXPORT void LUM_##name(void) { if (CLumSonar* d = Cur()) { body; } }     \
    LUM_EXPORT void LUMX_##name(uint16_t id) { if (CLumSonar* d = ById(id)) { body; } }

LUM_PAIR(SendLumaroStayAlive, d->SendStayAlive())
LUM_PAIR(RebootSonar, d->SendReboot(1))
LUM_PAIR(RebootIntoBootloader, d->SendReboot(9))
LUM_PAIR(InhibitSonarReboot, if (Prod()) d->SendReboot(2))
LUM_PAIR(CommandPOST, if (Prod()) d->SendCommand32(LumRec::kPOST, 0))
LUM_PAIR(AbortProductionTest, if (Prod()) d->SendCommand32(LumRec::kAbortTest, 0, true))
LUM_PAIR(RequestTestResult, if (Prod()) d->SendCommand32(LumRec::kTestResult, 0, true))
LUM_PAIR(SendResetMaxTempsCommand, d->SendResetMaxTemps())
LUM_PAIR(RequestDiagnosticInfo, d->SendDiagRequest())
LUM_PAIR(SendGPIOReadCommand, d->SendCommand32(LumRec::kGPIORead, 0))

LUM_EXPORT void LUM_CommandProductionTest(int run, unsigned first, unsigned second)
{
    if (CLumSonar* d = Cur(); d && Prod())
        d->SendProductionTest(run, first, second);
}

LUM_EXPORT void LUMX_CommandProductionTest(uint16_t id, int run, unsigned first, unsigned second)
{
    if (CLumSonar* d = ById(id); d && Prod())
        d->SendProductionTest(run, first, second);
}

LUM_EXPORT void LUM_RequestRetry(uint16_t kind, uint16_t index, uint16_t count) { RequestRetry(Cur(), kind, index, count); }
LUM_EXPORT void LUMX_RequestRetry(uint16_t id, uint16_t kind, uint16_t index, uint16_t count) { RequestRetry(ById(id), kind, index, count); }

static void SendTxDriveGPICommandOn(CLumSonar* d, uint16_t value)
{
    if (d)
        d->SendCommand16(LumRec::kTxDriveGPI, value);
}
LUM_EXPORT void LUM_SendTxDriveGPICommand(uint16_t value) { SendTxDriveGPICommandOn(Cur(), value); }
LUM_EXPORT void LUMX_SendTxDriveGPICommand(uint16_t id, uint16_t value) { SendTxDriveGPICommandOn(ById(id), value); }

LUM_EXPORT void LUM_SendGPOWriteCommand(int bit, uint16_t type, uint16_t flag) { GPOWrite(Cur(), bit, type, flag); }
LUM_EXPORT void LUMX_SendGPOWriteCommand(uint16_t id, int bit, uint16_t type, uint16_t flag) { GPOWrite(ById(id), bit, type, flag); }

LUM_EXPORT void LUMX_BroadCastFlashLed(uint16_t id)
{
    if (CLumSonar* d = ById(id))
        d->SendFlashLed();
}

static void ReadFromFlashOn(CLumSonar* d, uint32_t address)
{
    if (d)
        d->SendReadFlash(address);
}
LUM_EXPORT void LUM_ReadFromFlash(uint32_t address) { ReadFromFlashOn(Cur(), address); }
LUM_EXPORT void LUMX_ReadFromFlash(uint16_t id, uint32_t address) { ReadFromFlashOn(ById(id), address); }

static void WriteToFlashOn(CLumSonar* d, uint32_t address, int last, const void* data)
{
    if (d)
        d->SendWriteFlash(address, static_cast<const uint8_t*>(data), last != 0);
}
LUM_EXPORT void LUM_WriteToFlash(uint32_t address, int last, const void* data) { WriteToFlashOn(Cur(), address, last, data); }
LUM_EXPORT void LUMX_WriteToFlash(uint16_t id, uint32_t address, int last, const void* data) { WriteToFlashOn(ById(id), address, last, data); }

static void ReadFlashInfoBlockOn(CLumSonar* d, uint16_t block)
{
    if (d)
        d->SendInfoBlock(block);
}
LUM_EXPORT void LUM_ReadFlashInfoBlock(uint16_t block) { ReadFlashInfoBlockOn(Cur(), block); }
LUM_EXPORT void LUMX_ReadFlashInfoBlock(uint16_t id, uint16_t block) { ReadFlashInfoBlockOn(ById(id), block); }

// ---- addressing commands and ids ----

namespace {
// The octets a.b.c.d packed with the first in the top byte, as the configuration write carries them.
uint32_t Packed(uint8_t a, uint8_t b, uint8_t c, uint8_t d) { return (uint32_t(a) << 24) | (uint32_t(b) << 16) | (uint32_t(c) << 8) | d; }
} // namespace

static void SetAltSonarIPAddressOn(CLumSonar* s, uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint8_t e, uint8_t f, uint8_t g)
{
    if (s)
        s->SendAltAddress(Packed(a, b, c, d), Packed(e, f, g, 0), 0);
}
LUM_EXPORT void LUM_SetAltSonarIPAddress(uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint8_t e, uint8_t f, uint8_t g) { SetAltSonarIPAddressOn(Cur(), a, b, c, d, e, f, g); }
LUM_EXPORT void LUMX_SetAltSonarIPAddress(uint16_t id, uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint8_t e, uint8_t f, uint8_t g) { SetAltSonarIPAddressOn(ById(id), a, b, c, d, e, f, g); }

LUM_EXPORT void LUMX_SetAltSonarIPAddressWithFlag(uint16_t id, uint32_t address, uint32_t mask, uint32_t flag)
{
    if (CLumSonar* s = ById(id))
        s->SendAltAddress(address, mask, flag);
}

LUM_EXPORT void LUM_ProgramSonarID(uint16_t newId, int keep)
{
    if (CLumSonar* s = Cur(); s && Prod())
        s->SendProgramId(newId, keep == 0);
}

LUM_EXPORT void LUMX_ProgramSonarID(uint16_t id, uint16_t newId, int keep)
{
    if (CLumSonar* s = ById(id); s && Prod())
        s->SendProgramId(newId, keep == 0);
}

// ---- hubs: name, addressing, short commands ----

LUM_EXPORT void LUMHUB_GetDeviceName(uint16_t id, char* buffer, int length)
{
    if (CLumHub* h = HubById(id))
        h->GetDeviceName(buffer, length);
}

LUM_EXPORT void LUMHUB_GetAltDeviceIPAddress(uint16_t id, uint8_t* a, uint8_t* b, uint8_t* c, uint8_t* d, uint8_t* e, uint8_t* f, uint8_t* g, uint8_t* h)
{
    GetAlt(HubById(id), a, b, c, d, e, f, g, h);
}

LUM_EXPORT void LUMHUB_UseAltDeviceIPAddress(uint16_t id, uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint8_t e, uint8_t f, uint8_t g, uint8_t h)
{
    UseAlt(HubById(id), a, b, c, d, e, f, g, h);
}

LUM_EXPORT void LUMHUB_SetAltDeviceIPAddress(uint16_t id, uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint8_t e, uint8_t f, uint8_t g)
{
    if (CLumHub* h = HubById(id))
        h->SendAltAddress(Packed(a, b, c, d), Packed(e, f, g, 0), 0);
}

LUM_EXPORT void LUMHUB_TxToAltIPAddress(uint16_t id, int on)
{
    if (CLumHub* h = HubById(id))
        h->txToAlt = on != 0;
}

LUM_EXPORT void LUMHUB_ProgramDeviceID(uint16_t id, uint16_t newId)
{
    if (CLumHub* h = HubById(id); h && Prod())
        h->SendProgramId(newId, true);
}

#define LUM_HUB(name, body) \
    LUM_EXPORT void LUMHUB_##name(uint16_t id) { if (CLumHub* d = HubById(id)) { body; } }

LUM_HUB(SendHubStayAlive, d->SendStayAlive())
LUM_HUB(RebootHub, d->SendReboot(1))
LUM_HUB(RebootIntoBootloader, d->SendReboot(9))
LUM_HUB(InhibitDeviceReboot, if (Prod()) d->SendReboot(2))
LUM_HUB(AbortProductionTest, if (Prod()) d->SendCommand32(LumRec::kAbortTest, 0, true))
LUM_HUB(RequestTestResult, if (Prod()) d->SendCommand32(LumRec::kTestResult, 0, true))
LUM_HUB(SendResetMaxTempsCommand, d->SendResetMaxTemps())
LUM_HUB(RequestDiagnosticInfo, d->SendDiagRequest())

LUM_EXPORT void LUMHUB_CommandProductionTest(uint16_t id, int run, unsigned first, unsigned second)
{
    if (CLumHub* h = HubById(id); h && Prod())
        h->SendProductionTest(run, first, second);
}

LUM_EXPORT void LUMHUB_RequestRetry(uint16_t id, uint16_t kind, uint16_t index)
{
    if (CLumHub* h = HubById(id); h && kind == LumRec::Retry::kHubSerial)
        h->SendRetry(LumRec::Retry::kHubSerial, index, 0);
}

LUM_EXPORT void LUMHUB_CommandLEDTest(uint16_t id, int on)
{
    if (CLumHub* h = HubById(id))
        h->SendLEDTest(on != 0);
}
