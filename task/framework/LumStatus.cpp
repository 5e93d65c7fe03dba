// The sonar status list (records, their lock and its handle) and the model queries that read a head's type and firmware versions.
#include "task/framework/LumStatus.h"

#include <new>

#include "platform/sys/Clock.h"
#include "platform/sys/Locale.h"
#include "task/framework/Task.h"

// One list and one lock serve every task. A record pointer is good only while the lock is held,
// because ClearLumStatus deletes the records under it.
CList_Ptr<CLumStatus> CTask::s_lumStatus;
CMutex CTask::s_lumStLock;

namespace {

// Model codes of the heads.
constexpr unsigned kTypeQ40 = 0, kTypeQ41 = 1, kTypeQ50 = 2, kTypeQ45 = 3, kTypeQ42 = 4, kTypeQ51 = 5, kTypeQ52 = 6,
                   kTypeQ43 = 7, kTypeQ49 = 30, kTypeQ46 = 33, kTypeQ44 = 208;

// The names the status pages show before a head's firmware versions.
struct CLumModel {
    unsigned type;
    const char* prefix;
};
constexpr CLumModel kModels[] = {
    {kTypeQ40, "Q40: "}, {kTypeQ41, "Q41: "}, {kTypeQ50, "Q50: "}, {kTypeQ45, "Q45: "},
    {kTypeQ42, "Q42: "}, {kTypeQ51, "Q51: "}, {kTypeQ52, "Q52: "}, {kTypeQ43, "Q43: "},
    {kTypeQ49, "Q49: "}, {kTypeQ46, "Q46: "}, {kTypeQ44, "Q44: "},
};

// Second-generation firmware from 0x14.03 on has the newer features. The two bytes are tested
// separately, as the heads' own rule does: 0x15.02 does not qualify.
bool NewFirmware(uint16_t version)
{
    // 0x1403 passes both tests; 0x1305 fails the first although its low byte is high enough.
    return version >= 0x1400 && (version & 0xFF) >= 3;
}

} // namespace

CLumStatus::CLumStatus(uint16_t sonarId) : SonarId(sonarId)
{
    LastStatusTick = LastTempTick = TickNow();
}

uint32_t CLumStatus::TickNow()
{
    // Dividing the frequency first gives counts per millisecond, so the counter is never scaled up
    // and cannot overflow. The cast keeps the low 32 bits, which makes the tick wrap.
    return uint32_t(Sys::Counter() / (Sys::CounterFrequency() / 1000));
}

// ---- the list ----

CLumStatus* CTask::GetLumStatus(unsigned short id, int create)
{
    // Refused before the lock is taken. In this function a null result means the caller holds
    // nothing, and a record means the lock is still held and the caller must give it back.
    if (id == 0)
        return nullptr;
    s_lumStLock.Lock();
    for (COruPtr* pos = s_lumStatus.head; pos;) {
        CLumStatus* st = s_lumStatus.GetNext(pos);
        if (st && st->SonarId == id)
            return st;
    }
    if (create) {
        // The non-throwing new lets a failed allocation fall through to the unlock below; an
        // exception here would leave the list locked.
        if (CLumStatus* st = new (std::nothrow) CLumStatus(id)) {
            s_lumStatus.AddTail(st);
            return st;
        }
    }
    s_lumStLock.Unlock();
    return nullptr;
}

CLumStatus* CTask::GetLumFirst()
{
    // Same contract as GetLumStatus: the lock stays held with a returned record and is released
    // when the list is empty.
    s_lumStLock.Lock();
    if (CLumStatus* st = s_lumStatus.GetHead())
        return st;
    s_lumStLock.Unlock();
    return nullptr;
}

int CTask::GetLumCount()
{
    CMutexLock hold(s_lumStLock);
    return s_lumStatus.GetCount();
}

void CTask::ClearLumStatus()
{
    CMutexLock hold(s_lumStLock);
    while (CLumStatus* st = s_lumStatus.RemoveHead())
        delete st;
}

// ---- the handle ----

CLumStatusLock::CLumStatusLock(uint16_t sonarId, int create) : m_rec(CTask::GetLumStatus(sonarId, create)) {}

CLumStatusLock CLumStatusLock::First()
{
    // Adopts the lock GetLumFirst already took; the private constructor does not lock again.
    return CLumStatusLock(CTask::GetLumFirst());
}

CLumStatusLock& CLumStatusLock::operator=(CLumStatusLock&& o) noexcept
{
    // Moving a handle onto itself must do nothing, since Release would empty it. Otherwise the
    // lock of the old record is given back before the other handle's is taken over.
    if (this != &o) {
        Release();
        m_rec = o.m_rec;
        o.m_rec = nullptr;
    }
    return *this;
}

void CLumStatusLock::Release()
{
    // The pointer doubles as the mark of ownership. Clearing it makes a second Release, or the
    // destructor after one, do nothing, so each lock taken is given back once.
    if (m_rec) {
        m_rec = nullptr;
        CTask::s_lumStLock.Unlock();
    }
}

// ---- model queries ----

bool CTask::IsMk2Platform(unsigned short type)
{
    return type == kTypeQ49 || type == kTypeQ46;
}

bool CTask::IsQ49(unsigned short type)
{
    return type == kTypeQ49;
}

bool CTask::IsQ46(unsigned short type)
{
    return type == kTypeQ46;
}

unsigned short CTask::GetSonarMaxBeams(CLumStatus& st)
{
    // The conditional binds last: 512 needs both a Mk2 type and new beamformer firmware, and
    // everything else gets 256.
    return IsMk2Platform(st.SonarType) && NewFirmware(st.BfVersion) ? 512 : 256;
}

bool CTask::IsApertureSupported(CLumStatus& st)
{
    if (st.SonarType == kTypeQ45)
        return true;
    return IsMk2Platform(st.SonarType) && NewFirmware(st.BfVersion);
}

bool CTask::IsAcousticZoomSupported(CLumStatus& st)
{
    // Zoom and chirp go by the acquisition firmware, while beam count and aperture go by the
    // beamformer's, so one head can have some of these features without the others.
    return IsMk2Platform(st.SonarType) && NewFirmware(st.DaVersion);
}

bool CTask::IsChirpSupported(CLumStatus& st)
{
    return IsMk2Platform(st.SonarType) && NewFirmware(st.DaVersion);
}

std::string CTask::GetLumDescription(CLumStatus& st)
{
    return GetLumDescription(st.SonarType, st.BfVersion, st.DaVersion);
}

std::string CTask::GetLumDescription(unsigned char type, unsigned short bf, unsigned short da)
{
    // A type missing from kModels keeps the empty prefix and shows its version alone.
    const char* prefix = "";
    for (const CLumModel& m : kModels)
        if (m.type == type)
            prefix = m.prefix;
    // Versions print as hex bytes: a Q49 with 0x1403 and 0x1502 gives "BF:14.03 DA:15.02" after
    // its prefix. Other types show only the beamformer version.
    if (IsMk2Platform(type))
        return Sys::FormatC("%s BF:%02x.%02x DA:%02x.%02x", prefix, bf >> 8, bf & 0xFF, da >> 8, da & 0xFF);
    return Sys::FormatC("%s%02x.%02x", prefix, bf >> 8, bf & 0xFF);
}

bool CTask::IsMk2SonarDetected() const
{
    return (LumModels & LUM_MODELS_MK2) != 0;
}

bool CTask::IsQ49SonarDetected() const
{
    if (NPings <= 0)
        return false;
    CMutexLock hold(s_lumStLock);
    const int slots = NPings < kSlots ? NPings : kSlots;
    // A Q49 record alone is not enough: its id must also be the first receiver of an active slot
    // within NPings.
    for (int i = 0; i < slots; ++i) {
        const CTskPing& slot = m_pings[i];
        const int id = slot.sonarId[CTskPing::RX1];
        if (!slot.Active || id == 0)
            continue;
        for (COruPtr* pos = s_lumStatus.head; pos;) {
            const CLumStatus* st = s_lumStatus.GetNext(pos);
            if (st && st->SonarId == id && IsQ49(st->SonarType))
                return true;
        }
    }
    return false;
}
