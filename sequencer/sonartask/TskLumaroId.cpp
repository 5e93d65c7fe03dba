// Which head serves each slot of the sonar task, and whether the selected heads can be used from this PC.
#include "sequencer/sonartask/TskLumaro.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "comms/windows/SComm.h"
#include "core/base/Oru.h"
#include "core/base/OruMode.h"
#include "core/base/OruMsg.h"
#include "core/report/MsgBox.h"
#include "data/PingTrigger.h"
#include "platform/sys/NetIf.h"
#include "platform/sys/UdpSocket.h"
#include "sonarnet/LumaroComms.h"
#include "task/framework/LumStatus.h"
#include "vehicle/NdXd.h"
#include "vehicle/Node.h"

namespace {

// Message box flags of the checks, the question and the "no sonars" notice.
constexpr int kMsgCheck = MB_OK_BTN | MB_HOLD | MB_ICON_STOP;
constexpr int kMsgQuestion = MB_YESNO_BTN | MB_MODAL | MB_ICON_WARNING;
constexpr int kMsgNoSonars = MB_OK_BTN | MB_HOLD | MB_ICON_WARNING;
constexpr int kMsgRestart = MB_OK_BTN | MB_HOLD | MB_ICON_INFO;
// From this level up, ValidateSonarID also sends the SAC phase filter coefficients.
constexpr int kEngineeringLevel = 4;

constexpr uint32_t kLoopbackNet = 127;

// The head types each application mode accepts; every other mode is imaging.
struct ModeTypes {
    OruMode mode;
    std::vector<uint8_t> types;
};
// Modes without a row here fall back to kImagingTypes. IsProfilerType reads the profiling row
// whatever mode is running.
const ModeTypes kModeTypes[] = {
    {OruMode::kProfiling, {3, 6, 208}},
    {OruMode::kQ51, {3}},
};
const std::vector<uint8_t> kImagingTypes = {0, 1, 2, 4, 7, 30, 32, 33, 34};

// How an imaging-mode slot takes a head's type: the head type it is run as, its class word and the
// model bit it adds. Types not listed are kept, with class 0 and no model bit.
struct ImagingMapping {
    uint8_t type;
    int headType;
    uint16_t sonarClass;
    int32_t modelBit;
};
// For example, a head reporting 208 is run as type 1 with the ordinary class and adds the MK1 bit;
// one reporting 7 has no row and stays 7.
const ImagingMapping kImagingMappings[] = {
    {3, 2, CTskLumaro::CLASS_IMAGING_TYPE3, 0},
    {208, 1, CTskLumaro::CLASS_ORDINARY, CTask::LUM_MODELS_MK1},
    {6, 2, CTskLumaro::CLASS_ORDINARY, CTask::LUM_MODELS_MK1},
    {30, 30, CTskLumaro::CLASS_MK2, CTask::LUM_MODELS_MK2},
    {33, 33, CTskLumaro::CLASS_MK2, CTask::LUM_MODELS_MK2},
};

// Heads of the 620 kHz family; every other head is a 720 kHz one.
bool Is620kHz(int headType)
{
    // Gives the same answer before and after the imaging mapping: 3 and 6 become 2, which is still
    // in this family, and 208 becomes 1, which is outside it either way.
    return headType == 2 || headType == 3 || headType == 6;
}
bool IsSecondGeneration(int headType)
{
    return headType == 30 || headType == 33;
}

// What a slot's checks found, each failure with its one message.
enum class SlotCheck {
    Ok,
    NoSelection,
    DuplicateAddress,
    SharedAddress,
    NotOnSubnet,
    UsedElsewhere,
    LinkMismatch,
    WrongType,
};
struct CheckText {
    SlotCheck check;
    const char* text;
};
// WrongType has no row because its text depends on the application mode; Report builds that one
// itself. Ok has none either, so reporting it shows nothing.
const CheckText kCheckTexts[] = {
    {SlotCheck::NoSelection, "No Sonar has been selected.\nPlease enter a valid Sonar ID."},
    {SlotCheck::DuplicateAddress, "Sonars have duplicate IP addresses.\nPlease check IP addresses are unique."},
    {SlotCheck::SharedAddress, "It would appear that your computer and\nthe sonar have been given the same IP "
                               "address.\nPlease check the IP addresses."},
    {SlotCheck::NotOnSubnet,
     "Selected Sonar is not able to communicate.\nPlease check IP addresses and sub net masks."},
    {SlotCheck::UsedElsewhere, "Selected Sonar is being used by another system.\nPlease select an alternative."},
    {SlotCheck::LinkMismatch, "Link protocol version mismatch.\nA software update may be required."},
};

void Report(SlotCheck check)
{
    if (check == SlotCheck::WrongType) {
        const char* kind = Oru::oruMode == OruMode::kProfiling ? "Profiler"
                           : Oru::oruMode == OruMode::kQ51     ? "Q51"
                                                               : "Imager";
        Oru::MsgBox(kMsgCheck, "Selected Sonar is not a Lumaro %s.\nPlease select an alternative.", kind);
        return;
    }
    for (const CheckText& t : kCheckTexts)
        if (t.check == check)
            Oru::MsgBox(kMsgCheck, "%s", t.text);
}

// The status record of a sonar as it was read; the list's lock is given back at once, so that no call
// into the network library is made while it is held (the library's threads take it to write status).
std::optional<CLumStatus> StatusOf(int sonarId)
{
    // The range is tested before the cast to 16 bits; otherwise 65537 would look up sonar 1.
    if (sonarId <= 0 || sonarId > 0xFFFF)
        return std::nullopt;
    CLumStatusLock st(uint16_t(sonarId), 0);
    if (!st)
        return std::nullopt;
    // The record is copied while the lock object is still alive, so the caller's copy does not
    // change when the library writes a new status.
    return *st;
}

std::optional<CLumStatus> FirstStatus()
{
    CLumStatusLock st = CLumStatusLock::First();
    if (!st)
        return std::nullopt;
    return *st;
}

// (sonar id, type) of every status record, in list order.
std::vector<std::pair<uint16_t, uint8_t>> StatusList()
{
    std::vector<std::pair<uint16_t, uint8_t>> out;
    // Held for the whole walk, as the list may change under a position; callers work on the
    // returned copy afterwards.
    CMutexLock lock(CTask::s_lumStLock);
    for (COruPtr* pos = CTask::s_lumStatus.GetHeadPos(); pos;) {
        const CLumStatus* st = CTask::s_lumStatus.GetNext(pos);
        out.emplace_back(st->SonarId, st->SonarType);
    }
    return out;
}

uint8_t Octet(uint32_t v, int i)
{
    return Sys::IPv4Address::FromNumber(v)[i];
}

// Address checks of one head against the PC's adapters. table maps addresses to the sonar ids that
// use them, across the slots of one validation.
SlotCheck CheckAddresses(const CLumStatus& st, std::map<uint32_t, int>& table)
{
    const uint32_t head = st.IpAddress;
    const uint32_t headMask = st.SubnetMask;
    bool onSubnet = false, shared = false;
    uint32_t lastPc = 0;
    for (const Sys::Ipv4Adapter& a : Sys::OwnIPv4Adapters()) {
        // Adapters without an address are skipped. If none has one, the head is not entered in the
        // table and the result is NotOnSubnet.
        if (a.address == 0)
            continue;
        const uint32_t pc = a.address, pcMask = a.netmask;
        lastPc = pc;
        // The first slot to use an address records its sonar id. Meeting the same id again, on the
        // next adapter for instance, is fine; another id on that address is a duplicate.
        const auto it = table.find(head);
        if (it == table.end())
            table.emplace(head, st.SonarId);
        else if (it->second != st.SonarId)
            return SlotCheck::DuplicateAddress;
        if (pc == head)
            shared = true;
        // Both masks must agree that the two are on one network. With a 24-bit mask on the PC and
        // a 16-bit one on the head, the first 24 bits have to match.
        if ((pc & pcMask) == (head & pcMask) && (pc & headMask) == (head & headMask)) {
            onSubnet = true;
            break;
        }
    }
    // Tested before the subnet result, because an address equal to the PC's own also passes the
    // subnet comparison and would otherwise go unnoticed.
    if (shared)
        return SlotCheck::SharedAddress;
    if (!onSubnet)
        return SlotCheck::NotOnSubnet;
    // At this point lastPc is the adapter that matched the head's subnet, since the loop stopped
    // there. A ConnectedIp of zero passes.
    if (st.ConnectedIp != 0 && st.ConnectedIp != lastPc)
        return SlotCheck::UsedElsewhere;
    // Only a head with a newer link protocol than the library is refused; an older or equal one
    // passes.
    if (LUM_GetDLLLinkVersionNumber() < LUMX_GetSonarLinkVersionNumber(st.SonarId))
        return SlotCheck::LinkMismatch;
    return SlotCheck::Ok;
}

// The checks a found head passes in every validation: its addresses (unless it is on this machine's
// loopback, where a simulated head lives) and its type.
SlotCheck CheckHead(const CLumStatus& st, std::map<uint32_t, int>& table)
{
    // A loopback head skips the address checks and is not entered in the table, so several
    // simulated heads can share one address.
    if (Sys::IPv4Address::FromNumber(st.IpAddress)[0] != kLoopbackNet) {
        const SlotCheck c = CheckAddresses(st, table);
        if (c != SlotCheck::Ok)
            return c;
    }
    if (!CTskLumaro::CheckHeadTypeForMode(st.SonarType))
        return SlotCheck::WrongType;
    return SlotCheck::Ok;
}

int SlotsInUse(int nPings)
{
    // Bounds the ping count to the slot arrays: a negative count gives 0 and one above kHeads
    // gives kHeads, so loops from 1 to the result stay in range.
    return std::clamp(nPings, 0, CTskLumaro::kHeads);
}

} // namespace

// ---- head types and the status list ----

bool CTskLumaro::IsProfilerType(int headType)
{
    for (const ModeTypes& m : kModeTypes)
        if (m.mode == OruMode::kProfiling)
            return std::find(m.types.begin(), m.types.end(), headType) != m.types.end();
    return false;
}

int CTskLumaro::CheckHeadTypeForMode(uint8_t type)
{
    const std::vector<uint8_t>* accepted = &kImagingTypes;
    for (const ModeTypes& m : kModeTypes)
        if (m.mode == Oru::oruMode)
            accepted = &m.types;
    // Returns 1 or 0 rather than a bool so that GetLumCountForMode can add the results up.
    return std::find(accepted->begin(), accepted->end(), type) != accepted->end() ? 1 : 0;
}

int CTskLumaro::GetLumCountForMode()
{
    int n = 0;
    CMutexLock lock(CTask::s_lumStLock);
    for (COruPtr* pos = CTask::s_lumStatus.GetHeadPos(); pos;)
        n += CheckHeadTypeForMode(CTask::s_lumStatus.GetNext(pos)->SonarType);
    return n;
}

uint32_t CTskLumaro::IPStrtoNum(const char* text)
{
    if (!text)
        return 0;
    int o[4] = {};
    // Fields that cannot be read keep their zero, so a text with only two numbers gives zero for
    // the last two octets.
    std::sscanf(text, "%d.%d.%d.%d", &o[0], &o[1], &o[2], &o[3]);
    return Sys::IPv4Address{{uint8_t(o[0]), uint8_t(o[1]), uint8_t(o[2]), uint8_t(o[3])}}.Number();
}

// ---- identification ----

bool CTskLumaro::CheckDuplicateIds()
{
    // With one slot or none there is nothing to compare, and the status list is not read.
    if (NPings <= 1)
        return false;
    const int used = SlotsInUse(NPings);
    // A set keeps the ids in ascending order, so the lowest free id is handed out first. Free
    // means a nonzero id of an accepted type that no slot in use has selected.
    std::set<int> freeIds;
    for (const auto& [id, type] : StatusList()) {
        if (id == 0 || !CheckHeadTypeForMode(type))
            continue;
        bool selected = false;
        for (int n = 1; n <= used; ++n)
            selected = selected || SelectedId(n) == id;
        if (!selected)
            freeIds.insert(id);
    }
    bool found = false;
    // Taken only after the status list has been copied, so the list's lock and the main mutex are
    // not held together.
    CMutexLock lock(m_mainLock);
    for (int k = 1; k < used; ++k) {
        for (int j = k + 1; j <= used; ++j) {
            if (ConfiguredId(j) != ConfiguredId(k))
                continue;
            found = true;
            // When no free head is left, the slot gets 0 and counts as having no sonar.
            int id = 0;
            if (!freeIds.empty()) {
                id = *freeIds.begin();
                freeIds.erase(freeIds.begin());
            }
            // Both ids are set together, so the next OnId does not take the new id for a fresh
            // choice by the operator.
            SelectedId(j) = ConfiguredId(j) = id;
            break;
        }
    }
    return found;
}

// Settles which head serves each slot, then takes over each head's type and features. The order
// matters: the trigger, the transducer names and the bearing tables all depend on the head types
// stored by TakeHeadStatus.
void CTskLumaro::OnId()
{
    // Cleared first because TakeHeadStatus only adds bits; a model no longer selected would
    // otherwise stay in the mask.
    LumModels = 0;
    IdDone = 1;
    // The replaced ids come back as a list so that the library is called after SettleSlotIds has
    // released the main mutex.
    for (int id : SettleSlotIds())
        LUMX_DeleteSonarID(uint16_t(id));
    const int used = SlotsInUse(NPings);
    for (int n = 1; n <= used; ++n) {
        const int id = SelectedId(n);
        // A slot whose head has sent no status keeps its earlier head type and class, but its
        // transducer is still named below.
        if (const std::optional<CLumStatus> st = StatusOf(id))
            TakeHeadStatus(n, id, *st);
        NameTransducer(n, id);
    }
    ChooseTrigger();
    GetBearingTable(false);
    {
        CMutexLock lock(SurveyLock);
        ++SurveyChangeCount;
    }
    COruWnd::InfoMsg(ORUMSG_SONARS_CHANGED, nullptr);
    UpdateSonarsFromSavedValues();
}

std::vector<int> CTskLumaro::SettleSlotIds()
{
    // The slots' ids change under the main mutex (the acquisition thread reads them under it);
    // the status list is read into a copy first, so the two locks are never held together.
    const HeadIds statuses = m_replay ? HeadIds() : StatusList();
    CMutexLock lock(m_mainLock);
    // In replay nothing is picked from the network; the slots keep their selected and configured
    // ids.
    if (!m_replay)
        SelectPresentHeads(statuses);
    // Must run before AdoptSelections: it recognises the slot that changed by its selected id
    // differing from the configured one, and adopting makes the two equal.
    ResolveSharedSelections();
    return AdoptSelections();
}

// Fills empty slots in two passes: first each slot gets its configured head if that is present,
// then the remaining accepted heads go to the slots still empty. With slot 1 configured for 12,
// slot 2 unconfigured and heads 15 and 12 listed, slot 1 takes 12 and slot 2 takes 15.
void CTskLumaro::SelectPresentHeads(const HeadIds& statuses)
{
    // Only an unset count is derived from the heads found, up to kHeads; a count already chosen is
    // kept, even when fewer heads are present.
    if (NPings == 0) {
        const int n = int(std::count_if(statuses.begin(), statuses.end(),
                                        [](const auto& st) { return CheckHeadTypeForMode(st.second) != 0; }));
        if (n > 0)
            NPings = std::min(n, kHeads);
    }
    const int used = SlotsInUse(NPings);
    for (int n = 1; n <= used; ++n) {
        if (SelectedId(n) != 0)
            continue;
        const int cfg = ConfiguredId(n);
        // The configured id is matched by presence alone; the head's type is not tested in this
        // pass.
        if (std::any_of(statuses.begin(), statuses.end(), [cfg](const auto& s) { return cfg != 0 && s.first == cfg; }))
            SelectedId(n) = cfg;
    }
    for (const auto& [id, type] : statuses) {
        if (!CheckHeadTypeForMode(type))
            continue;
        // Only configured ids are compared, so a head that is merely selected in one slot can also
        // land in an empty one. ResolveSharedSelections settles that case.
        bool configured = false;
        for (int n = 1; n <= used; ++n)
            configured = configured || ConfiguredId(n) == id;
        if (configured)
            continue;
        for (int n = 1; n <= used; ++n) {
            if (SelectedId(n) == 0) {
                SelectedId(n) = id;
                break;
            }
        }
    }
}

void CTskLumaro::ResolveSharedSelections()
{
    // A sonar chosen for a slot that another slot serves: the slot that changed its selection
    // takes it, and the other takes the first one's previous sonar.
    const int used = SlotsInUse(NPings);
    // Take slots configured for 5 and 7, with 7 now chosen for slot 1. Slot 1 differs from its
    // configured id, so slot 2 gets 5 and slot 1 is configured for 7: the heads swap, and
    // AdoptSelections then sees no change and has nothing to delete.
    for (int k = 1; k <= used; ++k) {
        if (SelectedId(k) == 0)
            continue;
        for (int j = k + 1; j <= used; ++j) {
            if (SelectedId(j) != SelectedId(k))
                continue;
            if (SelectedId(k) != ConfiguredId(k)) {
                // The configured id of k must be handed over before the next statement overwrites
                // it.
                SelectedId(j) = ConfiguredId(j) = ConfiguredId(k);
                ConfiguredId(k) = SelectedId(k);
            } else if (SelectedId(j) != ConfiguredId(j)) {
                SelectedId(k) = ConfiguredId(k) = ConfiguredId(j);
                ConfiguredId(j) = SelectedId(j);
            }
            break;
        }
    }
}

std::vector<int> CTskLumaro::AdoptSelections()
{
    // Configured ids of slots whose selection differs, for OnId to delete from the library. A slot
    // configured for 5 with 9 selected puts 5 here and becomes configured for 9.
    std::vector<int> deleted;
    const int used = SlotsInUse(NPings);
    for (int n = 1; n <= used; ++n) {
        if (ConfiguredId(n) == SelectedId(n))
            continue;
        if (ConfiguredId(n) > 0)
            deleted.push_back(ConfiguredId(n));
        if (SelectedId(n) > 0)
            ConfiguredId(n) = SelectedId(n);
        else if (ConfiguredId(n) > 0)
            SelectedId(n) = ConfiguredId(n);
    }
    return deleted;
}

void CTskLumaro::TakeHeadStatus(int n, int id, CLumStatus rec)
{
    // The reported type stands in profiling and Q51 modes; only the imaging branch maps it. Q51
    // mode leaves both the model bits and SonarClass alone.
    int mapped = rec.SonarType;
    if (Oru::oruMode == OruMode::kProfiling) {
        LumModels |= LUM_MODELS_MK1;
    } else if (Oru::oruMode != OruMode::kQ51) {
        uint16_t sonarClass = CLASS_ORDINARY;
        for (const ImagingMapping& m : kImagingMappings) {
            if (m.type != rec.SonarType)
                continue;
            mapped = m.headType;
            sonarClass = m.sonarClass;
            LumModels |= m.modelBit;
        }
        SonarClass[n - 1] = sonarClass;
    }
    HeadType[n - 1] = mapped;
    // The library is told the mapped type, the same one the task keeps, so both treat the head
    // alike.
    LUMX_SetHeadType(uint16_t(id), mapped);
    const bool aperture = CTask::IsApertureSupported(rec);
    ApertureSupported[n - 1] = aperture ? 1 : 0;
    {
        // The sonar view offers its aperture handles from the slot's own flag.
        CMutexLock lock(m_mainLock);
        m_pings[n - 1].m_apertureAdjust = aperture ? 1 : 0;
    }
    if (Oru::oruMode != OruMode::kProfiling && Oru::oruMode != OruMode::kQ51) {
        if (IsSecondGeneration(mapped) && aperture) {
            // A maximum of zero means no beam count to set, so the library keeps its own.
            if (const unsigned short beams = CTask::GetSonarMaxBeams(rec))
                LUMX_SetLumaroBeams(uint16_t(id), beams);
        }
        // A head that cannot change its aperture must not keep a sector chosen for an earlier head
        // in this slot.
        if (!aperture) {
            CMutexLock lock(m_mainLock);
            m_pings[n - 1].ResetAperture();
        }
    }
}

void CTskLumaro::NameTransducer(int n, int id)
{
    if (CNode* mount = MountNode[n - 1]) {
        // The cast gives null when the mount has no such child or it is of another class; the slot
        // then simply has no transducer to name.
        if (auto* xd = dynamic_cast<CNdXd*>(mount->FindChildContainingStr("XD:"))) {
            xd->SetId(id);
            xd->SetXdType(Is620kHz(HeadType[n - 1]) ? "620kHz Lumaro" : "720kHz Lumaro");
        }
    }
}

void CTskLumaro::ChooseTrigger()
{
    CMutexLock lock(m_mainLock);
    // Several heads run on the free trigger. A single profiler is triggered on demand with
    // half-rate acquisition off, and a single head of another type keeps the trigger it had.
    if (NPings > 1) {
        m_ping.Trigger = PingTrigger::kFree;
    } else if (IsProfilerType(HeadType[0])) {
        UseHalfRateAq = 0;
        m_ping.Trigger = PingTrigger::kOnDemand1;
    }
}

// ---- validation ----

bool CTskLumaro::ValidateSonarID()
{
    const int used = SlotsInUse(NPings);
    // With forced addresses there is no status to check against: each slot is set up blind with
    // its configured address and a 24-bit mask, and the result is true whatever answers.
    if (ForceIP) {
        for (int n = 1; n <= used; ++n) {
            const uint16_t id = uint16_t(SelectedId(n));
            const uint8_t* a = ForcedAddr[n - 1];
            LUMX_UseAltSonarIPAddress(id, a[0], a[1], a[2], a[3], 255, 255, 255, 0);
            LUMX_TxToAltIPAddress(id, 1);
            LUMX_SetLumaroOruQuality(id, uint8_t(ImgQual));
            LUMX_SetOfflineConfigVelConfig(id, 1);
            LUMX_SetOfflineConfigVGAPowerUp(id, 1);
            LUMX_SendGPOWriteCommand(id, 0, 0, 0);
            LUMX_SendLumaroStayAlive(id);
            LUMX_SendLumaroOfflineConfig(id);
            LUMX_SetNetworkConfigToDefaults(id);
            if (auto* scomm = dynamic_cast<CSComm*>(SComm))
                scomm->InitLumRS232(id);
            LUMX_SendLumaroNetworkConfig(id);
        }
        UpdateVDSLSetting();
        SetRangeCompression();
        return true;
    }

    bool ok = true;
    // Shared by all slots of this run, which is how two heads with one address are found.
    std::map<uint32_t, int> table;
    // The loop ends at the first failure, so the operator sees one message rather than one for
    // each slot.
    for (int n = 1; n <= used && ok; ++n) {
        if (SelectedId(n) == 0) {
            Report(SlotCheck::NoSelection);
            ok = false;
            break;
        }
        std::optional<CLumStatus> st = StatusOf(SelectedId(n));
        if (!st) {
            const int count = GetLumCountForMode();
            if (count == 0) {
                Oru::MsgBox(kMsgCheck, "%s",
                            Oru::oruMode == OruMode::kProfiling
                                ? "No Sonars are available.\nPress OK to continue"
                                : "Selected Sonar is not available.\nPlease select an alternative.");
                // A missing head fails the validation only when it is the sole slot; with several,
                // the others may still run.
                ok = NPings != 1;
                continue;
            }
            // A replacement is offered only when there is one slot and exactly one accepted head,
            // so that the choice is unambiguous.
            if (count != 1 || NPings != 1) {
                ok = NPings != 1;
                continue;
            }
            // With AutoConnect set the question is not shown and the available head is taken at
            // once.
            if (!AutoConnect &&
                Oru::MsgBox(kMsgQuestion, "%s",
                            "Selected Sonar is not available.\nWould you like to use the available Sonar?") !=
                    MB_ANSWER_YES) {
                ok = false;
                continue;
            }
            st = FirstStatus();
            if (st) {
                CMutexLock lock(m_mainLock);
                SelectedId(n) = st->SonarId;
            }
            // Runs after the lock's scope, since OnId takes the main mutex itself and calls the
            // library. The replacement then goes through the same checks as any other head.
            OnId();
            COruWnd::UpdateAllWnds();
            if (!st)
                continue;
        }
        const SlotCheck check = CheckHead(*st, table);
        if (check != SlotCheck::Ok) {
            Report(check);
            ok = false;
        }
    }

    if (ok) {
        // Collected separately and compared with LumModels at the end, so the change message goes
        // out only when the set of models really differs.
        int32_t models = 0;
        for (int n = 1; n <= used; ++n) {
            const std::optional<CLumStatus> st = StatusOf(SelectedId(n));
            if (!st)
                continue;
            HeadType[n - 1] = st->SonarType;
            LUMX_SetHeadType(uint16_t(SelectedId(n)), st->SonarType);
            if (CTask::IsMk2Platform(st->SonarType)) {
                SonarClass[n - 1] = CLASS_MK2;
                models |= LUM_MODELS_MK2;
                // The task has one set of gains for all slots, so with several heads the last one
                // that has a preset decides. In advanced mode the call changes nothing.
                UpdateGainClampParam(st->SonarType);
            } else {
                models |= LUM_MODELS_MK1;
            }
            ConfigureHead(*st);
        }
        // These go to each selected head, so they follow the loop that gives the heads their
        // addresses.
        UpdateVDSLSetting();
        SetRangeCompression();
        GetBearingTable(false);
        if (Oru::oruLevel >= kEngineeringLevel)
            SendSACPhaseFilterCoefficients();
        if (models != LumModels) {
            LumModels = models;
            COruWnd::InfoMsg(ORUMSG_SONARS_CHANGED, nullptr);
        }
    }

    // With no slots the loops above do nothing and ok is still true; this turns that case into a
    // failure.
    if (NPings == 0) {
        Oru::MsgBox(kMsgNoSonars, "%s",
                    "No sonars connected. \nDevices must be connected \nbefore Online status is enabled.");
        return false;
    }
    return ok;
}

// Checks one slot without showing messages. The slot counts from 0 here, while SelectedId and
// GetBearingTable count from 1. A selected head without a status record is not a failure: the
// common settings are sent and the result is true.
bool CTskLumaro::ValidateSonarID(int slot)
{
    if (slot < 0 || slot >= kHeads)
        return false;
    const int n = slot + 1;
    if (SelectedId(n) == 0)
        return false;
    if (const std::optional<CLumStatus> st = StatusOf(SelectedId(n))) {
        // Starts empty, so an address shared with another slot's head is not detected here, only
        // by the validation of all slots.
        std::map<uint32_t, int> table;
        if (CheckHead(*st, table) != SlotCheck::Ok)
            return false;
        HeadType[n - 1] = st->SonarType;
        LUMX_SetHeadType(uint16_t(SelectedId(n)), st->SonarType);
        if (CTask::IsMk2Platform(st->SonarType))
            SonarClass[n - 1] = CLASS_MK2;
        ConfigureHead(*st);
    }
    UpdateVDSLSetting();
    SetRangeCompression();
    GetBearingTable(false);
    return true;
}

// Points the library at the address and mask the head itself reported, then sends the image
// quality, output and network settings. The address is set and switched on first, ahead of the
// commands that follow.
void CTskLumaro::ConfigureHead(const CLumStatus& st)
{
    const uint16_t id = st.SonarId;
    const uint32_t a = st.IpAddress, m = st.SubnetMask;
    LUMX_UseAltSonarIPAddress(id, Octet(a, 0), Octet(a, 1), Octet(a, 2), Octet(a, 3), Octet(m, 0), Octet(m, 1),
                              Octet(m, 2), Octet(m, 3));
    LUMX_TxToAltIPAddress(id, 1);
    LUMX_SetLumaroOruQuality(id, uint8_t(ImgQual));
    LUMX_SendGPOWriteCommand(id, 0, 0, 0);
    LUMX_SetNetworkConfigToDefaults(id);
    // Serial setup is done only when the task's port is a CSComm; otherwise the cast gives null
    // and the step is skipped.
    if (auto* scomm = dynamic_cast<CSComm*>(SComm))
        scomm->InitLumRS232(id);
    LUMX_SendLumaroNetworkConfig(id);
}

// ---- GPI and the network ----

void CTskLumaro::OnGPIStatusTest()
{
    if (GpiSonarId != 0)
        LUMX_SendGPIOReadCommand(uint16_t(GpiSonarId));
}

void CTskLumaro::OnGPISonarChanged()
{
    // GpiIndex counts slots from 1. An index out of range gives id 0, for which OnGPIStatusTest
    // sends nothing.
    const int id = (GpiIndex >= 1 && GpiIndex <= kHeads) ? SelectedId(GpiIndex) : 0;
    if (id != GpiSonarId) {
        GpiSonarId = id;
        // The state is marked only when the sonar differs, so choosing the same one again keeps
        // the last state; the windows are refreshed either way.
        GpiState = GPI_SONAR_CHANGED;
    }
    COruWnd::UpdateAllWnds();
}

void CTskLumaro::OnRestartLumaroNetwork()
{
    LUM_StopLumaroNetwork();
    // A result of zero means the network did not start; success shows no message.
    if (LUM_StartLumaroNetworkWithResult(0) == 0)
        Oru::MsgBox(kMsgRestart, "%s", "Restarting the Lumaro Sonar Network has failed\n.");
}
