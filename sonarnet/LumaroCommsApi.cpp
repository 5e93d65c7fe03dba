// The exported C functions of the lifecycle, discovery, addressing and short commands, and the helpers of their sonar pairs.
#include "sonarnet/LumNetCmds.h"
#include "sonarnet/LumaroComms.h"
#include "sonarnet/LumaroCommsLookup.h"
#include "sonarnet/LumaroCommsPairs.h"

#include "sonarnet/LumHub.h"
#include "sonarnet/LumSonar.h"
#include "sonarnet/LumaroNetwork.h"

#include "platform/sys/UdpSocket.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace LumApi;

namespace {

// LUM_GetVStringLen and LUM_GetVString both build their text here, so the length the one reports
// fits the text the other copies. The fixed part is 21 characters long: a version of 3 characters
// gives 24.
std::string Banner()
{
    return "LumaroComms Library V" + Net().version;
}

// The caller's buffer holds size + 1 bytes; a text that does not fit leaves it empty.
void CopyText(const std::string& text, char* buffer, int size)
{
    if (!buffer)
        return;
    // The size counts characters without the terminator: a text of 5 characters fits a size of 5,
    // and its zero goes to buffer[5]. The cast to int keeps the comparison signed, so a negative
    // size also ends here, with one byte written, instead of turning into a huge unsigned number
    // and passing.
    if (size < int(text.size())) {
        buffer[0] = 0;
        return;
    }
    std::memcpy(buffer, text.data(), text.size());
    // Clears the whole rest of the buffer, the extra byte at buffer[size] included. With 3
    // characters and a size of 8 this writes 6 zeros, at 3 to 8; an exact fit still gets its one
    // terminating zero.
    std::memset(buffer + text.size(), 0, size_t(size) - text.size() + 1);
}

// With a null array only the count comes back, so a caller can ask for the count, make room and
// call again. No capacity is passed: the array must hold every id. Ids above 32767 come out
// negative, 40000 as -25536, and casting back to uint16_t restores them.
int CopyIds(const std::vector<uint16_t>& ids, short* out)
{
    if (out)
        for (size_t i = 0; i < ids.size(); ++i)
            out[i] = short(ids[i]);
    return int(ids.size());
}

// Shared by sonars and hubs through their common device type. Null pointers are skipped, so a
// caller may ask for single octets.
void GetAlt(CLumDevice& d, uint8_t* a, uint8_t* b, uint8_t* c, uint8_t* dd, uint8_t* e, uint8_t* f, uint8_t* g,
            uint8_t* h)
{
    // Both values are read once into locals, so the four octets of each come from one reading even
    // if the device is given another address meanwhile.
    const uint32_t addr = d.altAddress, mask = d.altMask;
    // Slot i takes an octet of the address and slot 4 + i the octet of the mask at the same
    // position, which lets one loop of four fill all eight.
    uint8_t* out[8] = {a, b, c, dd, e, f, g, h};
    for (int i = 0; i < 4; ++i) {
        if (out[i])
            *out[i] = Sys::IPv4Octet(addr, i);
        if (out[4 + i])
            *out[4 + i] = Sys::IPv4Octet(mask, i);
    }
}

void UseAlt(CLumDevice& d, uint8_t a, uint8_t b, uint8_t c, uint8_t dd, uint8_t e, uint8_t f, uint8_t g, uint8_t h)
{
    // A refused address keeps the old one but still takes the mask.
    CLumNetCmds::UseAltAddress(d, Sys::MakeIPv4(a, b, c, dd), Sys::MakeIPv4(e, f, g, h));
}

// The octets a.b.c.d as the configuration write carries them: the first in the top byte.
uint32_t Packed(uint8_t a, uint8_t b, uint8_t c, uint8_t d)
{
    // For example, 1, 2, 3, 4 gives 0x01020304.
    return Sys::IPv4Address{{a, b, c, d}}.Number();
}

} // namespace

// ---- lifecycle, callbacks, versions ----

LUM_EXPORT void LUM_StartLumaroNetwork(int sonarId)
{
    // The result is dropped; a caller of this form can still ask LUM_GetNetworkStartFailure for
    // the reason.
    LUM_StartLumaroNetworkWithResult(sonarId);
}

// The result tells only whether the network started. The sonar is looked up or created even after
// a failed start, so its settings have a place to go in either case.
LUM_EXPORT int LUM_StartLumaroNetworkWithResult(int sonarId)
{
    const bool ok = Net().Start();
    // The id is cut to 16 bits before the test, so 0x10000 counts as zero just as 0 does, and no
    // sonar is made for it.
    if (uint16_t(sonarId) != 0)
        Net().FindOrCreateSonar(uint16_t(sonarId));
    return ok ? 1 : 0;
}

// The buffer follows the rule of CopyText, size + 1 bytes. An empty result may therefore also mean
// that the reason was longer than size.
LUM_EXPORT void LUM_GetNetworkStartFailure(char* buffer, int size)
{
    CopyText(Net().StartFailure(), buffer, size);
}

LUM_EXPORT void LUM_StopLumaroNetwork(void)
{
    Net().Stop();
}
LUM_EXPORT void LUM_SetLumaroSoftwareMode(const char* mode)
{
    Net().mode = CLumaroNetwork::ModeFromString(mode);
}
// Each callback kind has a single slot, so a new function replaces the one set before. Sonars and
// hubs have separate handlers: setting this one leaves hubHandler as it was.
LUM_EXPORT void LUM_SetHandlerFunction(LUM_HandlerFn fn)
{
    Net().handler = fn;
}
LUM_EXPORT void LUMHUB_SetHandlerFunction(LUM_HandlerFn fn)
{
    Net().hubHandler = fn;
}
LUM_EXPORT void LUM_SetProgressFunction(LUM_ProgressFn fn)
{
    Net().progress = fn;
}
LUM_EXPORT void LUM_SetTimeSyncFunction(LUM_TimeSyncFn fn)
{
    Net().timeSync = fn;
}
LUM_EXPORT void LUM_SetRollSyncFunction(LUM_RollSyncFn fn)
{
    Net().rollSync = fn;
}
LUM_EXPORT void LUM_SetSectorAngleSyncFunction(LUM_SectorAngleSyncFn fn)
{
    Net().sectorAngleSync = fn;
}
LUM_EXPORT void LUM_SetActiveRollCorrection(int on)
{
    // Only the low byte counts: 0x100 switches the correction off, while 1 and -1 switch it on.
    Net().activeRollCorrection = (on & 0xFF) != 0;
}

LUM_EXPORT int LUM_ResetInternalCounters(void)
{
    Net().ResetCounters();
    return 0;
}

LUM_EXPORT int LUM_GetSupersededPings(LUM_SupersededPing* out, int max)
{
    // A negative max has to be stopped before the conversion to size_t below, where it would
    // become an enormous limit.
    if (!out || max <= 0)
        return 0;
    const std::vector<LUM_SupersededPing> pings = Net().SupersededPings(size_t(max));
    std::copy(pings.begin(), pings.end(), out);
    return int(pings.size());
}

// The terminator is not counted. Pass this value as the size to LUM_GetVString together with a
// buffer one byte longer.
LUM_EXPORT int LUM_GetVStringLen(void)
{
    return int(Banner().size());
}
LUM_EXPORT void LUM_GetVString(char* buffer, int size)
{
    CopyText(Banner(), buffer, size);
}
LUM_EXPORT int LUM_GetVNumStringLen(void)
{
    return int(Net().version.size());
}
LUM_EXPORT void LUM_GetVNumString(char* buffer, int size)
{
    CopyText(Net().version, buffer, size);
}
LUM_EXPORT uint8_t LUM_GetDLLLinkVersionNumber(void)
{
    return Net().linkVersion;
}

uint8_t LumApi::GetSonarLinkVersionNumberOn(CLumSonar& s)
{
    return s.linkVersion.load();
}

// An unknown hub also answers 0, so 0 does not prove that a hub reported that version.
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

// Changes the id only in the library's record of the current sonar, and does nothing without one.
// Giving the head itself a new id is the work of ProgramSonarIDOn, which sends a command.
LUM_EXPORT void LUM_SetDLLSonarID(uint16_t id)
{
    if (CLumSonar* s = Cur()) {
        s->id = id;
        // Information seen under the old id must not count for the new one, so the sonar is again
        // treated as one whose information has not arrived.
        s->infoSeen = false;
    }
}

LUM_EXPORT int LUMX_GetSonars(short* ids)
{
    return CopyIds(Net().SonarIds(), ids);
}

LUM_EXPORT int LUMX_DeleteSonarID(uint16_t id)
{
    return Net().DeleteSonars(id);
}
LUM_EXPORT int LUMHUB_GetHubs(short* ids)
{
    return CopyIds(Net().HubIds(), ids);
}
LUM_EXPORT int LUMHUB_DeleteDeviceID(uint16_t id)
{
    return Net().DeleteHubs(id);
}

// ---- head type and name ----

void LumApi::SetHeadTypeOn(CLumSonar& s, int type)
{
    s.SetHeadType(type);
}

void LumApi::GetDeviceNameOn(CLumSonar& s, char* buffer, int length)
{
    s.GetDeviceName(buffer, length);
}

// ---- addressing ----

void LumApi::GetAltSonarIPAddressOn(CLumSonar& s, uint8_t* a, uint8_t* b, uint8_t* c, uint8_t* d, uint8_t* e,
                                    uint8_t* f, uint8_t* g, uint8_t* h)
{
    GetAlt(s, a, b, c, d, e, f, g, h);
}

void LumApi::UseAltSonarIPAddressOn(CLumSonar& s, uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint8_t e, uint8_t f,
                                    uint8_t g, uint8_t h)
{
    UseAlt(s, a, b, c, d, e, f, g, h);
}

void LumApi::TxToAltIPAddressOn(CLumSonar& s, int on)
{
    s.txToAlt = on != 0;
}

// ---- short commands ----

void LumApi::SendLumaroStayAliveOn(CLumSonar& s)
{
    s.SendStayAlive();
}
void LumApi::RebootSonarOn(CLumSonar& s)
{
    s.SendReboot(LumRec::Reboot::kRestart);
}
void LumApi::RebootIntoBootloaderOn(CLumSonar& s)
{
    s.SendReboot(LumRec::Reboot::kIntoBootloader);
}
void LumApi::SendResetMaxTempsCommandOn(CLumSonar& s)
{
    s.SendResetMaxTemps();
}
void LumApi::RequestDiagnosticInfoOn(CLumSonar& s)
{
    s.SendDiagRequest();
}
void LumApi::SendGPIOReadCommandOn(CLumSonar& s)
{
    s.SendCommand32(LumRec::kGPIORead, 0);
}

// Production and engineering commands go out in the production mode only.
void LumApi::InhibitSonarRebootOn(CLumSonar& s)
{
    // Uses the same command as the two reboots above with another code, but those work in every
    // mode. Outside the production mode this returns silently, and the caller gets no sign that
    // nothing was sent.
    if (Prod())
        s.SendReboot(LumRec::Reboot::kInhibit);
}

void LumApi::CommandPOSTOn(CLumSonar& s)
{
    if (Prod())
        s.SendCommand32(LumRec::kPOST, 0);
}

void LumApi::CommandProductionTestOn(CLumSonar& s, int run, unsigned first, unsigned second)
{
    if (Prod())
        s.SendProductionTest(run, first, second);
}

void LumApi::AbortProductionTestOn(CLumSonar& s)
{
    if (Prod())
        s.SendCommand32(LumRec::kAbortTest, 0, true);
}

void LumApi::RequestTestResultOn(CLumSonar& s)
{
    if (Prod())
        s.SendCommand32(LumRec::kTestResult, 0, true);
}

void LumApi::RequestRetryOn(CLumSonar& s, uint16_t kind, uint16_t index, uint16_t count)
{
    // The kind is unsigned, so the upper limit is the only check needed. A higher kind is dropped
    // without a message.
    if (kind <= LumRec::Retry::kClientSonarMost)
        s.SendRetry(kind, index, count);
}

void LumApi::SendTxDriveGPICommandOn(CLumSonar& d, uint16_t value)
{
    d.SendCommand16(LumRec::kTxDriveGPI, value);
}

void LumApi::SendGPOWriteCommandOn(CLumSonar& s, int bit, uint16_t type, uint16_t flag)
{
    namespace G = LumRec::GPO;
    // The mask keeps other bits of the argument from spilling into the type and flag fields of the
    // command word.
    uint16_t w = uint16_t(bit & G::kLevel);
    // A type of 0 or above kTypeMost leaves the type field at zero; the command still goes out
    // with its level and flag.
    if (type >= 1 && type <= G::kTypeMost)
        w = uint16_t(w | (type << G::kTypeShift));
    if (flag)
        w = uint16_t(w | G::kFlag);
    s.SendCommand16(LumRec::kGPOWrite, w);
}

LUM_EXPORT void LUMX_BroadCastFlashLed(uint16_t id)
{
    if (CLumSonar* d = ById(id))
        d->SendFlashLed();
}

void LumApi::ReadFromFlashOn(CLumSonar& d, uint32_t address)
{
    d.SendReadFlash(address);
}

void LumApi::WriteToFlashOn(CLumSonar& d, uint32_t address, int last, const void* data)
{
    // No length goes along, so the data must cover as many bytes as SendWriteFlash takes for one
    // write. Note that the last marker and the data change places between the two calls.
    d.SendWriteFlash(address, static_cast<const uint8_t*>(data), last != 0);
}

void LumApi::ReadFlashInfoBlockOn(CLumSonar& d, uint16_t block)
{
    d.SendInfoBlock(block);
}

// ---- addressing commands and ids ----

void LumApi::SetAltSonarIPAddressOn(CLumSonar& s, uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint8_t e, uint8_t f,
                                    uint8_t g)
{
    // Only three octets of the mask are taken and the fourth is sent as zero: 255, 255, 255 gives
    // 0xFFFFFF00. A mask with bits in its last octet needs LUMX_SetAltSonarIPAddressWithFlag,
    // which takes all 32 bits.
    s.SendAltAddress(Packed(a, b, c, d), Packed(e, f, g, 0), 0);
}

// Address and mask come already packed and are passed on unchanged, so they must have the first
// octet in the top byte, as Packed builds them.
LUM_EXPORT void LUMX_SetAltSonarIPAddressWithFlag(uint16_t id, uint32_t address, uint32_t mask, uint32_t flag)
{
    if (CLumSonar* s = ById(id))
        s->SendAltAddress(address, mask, flag);
}

void LumApi::ProgramSonarIDOn(CLumSonar& s, uint16_t newId, int keep)
{
    // The sense is turned round here: SendProgramId gets true when keep is 0 and false for any
    // other value.
    if (Prod())
        s.SendProgramId(newId, keep == 0);
}

// ---- hubs: name, addressing, short commands ----

LUM_EXPORT void LUMHUB_GetDeviceName(uint16_t id, char* buffer, int length)
{
    if (CLumHub* h = HubById(id))
        h->GetDeviceName(buffer, length);
}

// For an unknown hub none of the eight outputs is written, so the caller should set them
// beforehand.
LUM_EXPORT void LUMHUB_GetAltDeviceIPAddress(uint16_t id, uint8_t* a, uint8_t* b, uint8_t* c, uint8_t* d, uint8_t* e,
                                             uint8_t* f, uint8_t* g, uint8_t* h)
{
    if (CLumHub* hub = HubById(id))
        GetAlt(*hub, a, b, c, d, e, f, g, h);
}

LUM_EXPORT void LUMHUB_UseAltDeviceIPAddress(uint16_t id, uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint8_t e,
                                             uint8_t f, uint8_t g, uint8_t h)
{
    if (CLumHub* hub = HubById(id))
        UseAlt(*hub, a, b, c, d, e, f, g, h);
}

LUM_EXPORT void LUMHUB_SetAltDeviceIPAddress(uint16_t id, uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint8_t e,
                                             uint8_t f, uint8_t g)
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
    // Hubs have no keep argument; the fixed true matches a sonar call with keep set to 0.
    if (CLumHub* h = HubById(id); h && Prod())
        h->SendProgramId(newId, true);
}

// Defines an exported hub command that does nothing for an unknown id. The body must call the hub
// d, the name the macro declares, and any comma in it must stand inside parentheses, or the
// preprocessor would take it for a further macro argument.
#define LUM_HUB(name, body)                                                                                            \
    LUM_EXPORT void LUMHUB_##name(uint16_t id)                                                                         \
    {                                                                                                                  \
        if (CLumHub* d = HubById(id)) {                                                                                \
            body;                                                                                                      \
        }                                                                                                              \
    }

// The entries that test Prod() follow the same rule as their sonar counterparts: outside the
// production mode they send nothing.
LUM_HUB(SendHubStayAlive, d->SendStayAlive())
LUM_HUB(RebootHub, d->SendReboot(LumRec::Reboot::kRestart))
LUM_HUB(RebootIntoBootloader, d->SendReboot(LumRec::Reboot::kIntoBootloader))
LUM_HUB(InhibitDeviceReboot, if (Prod()) d->SendReboot(LumRec::Reboot::kInhibit))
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
    // A hub accepts exactly one kind, where a sonar accepts a range of them, and its retry always
    // goes out with a count of 0.
    if (CLumHub* h = HubById(id); h && kind == LumRec::Retry::kHubSerial)
        h->SendRetry(LumRec::Retry::kHubSerial, index, 0);
}

LUM_EXPORT void LUMHUB_CommandLEDTest(uint16_t id, int on)
{
    if (CLumHub* h = HubById(id))
        h->SendLEDTest(on != 0);
}
