// Speed-of-sound sources: live averaging per bank, the manual value, limits, the "SpdSnd" collection and the controls.
#include "data/SpdSnd.h"

#include <atomic>
#include <cmath>

#include "core/controls/ECtrl.h"
#include "core/controls/EList.h"
#include "core/settings/ESet.h"
#include "data/Ping.h"
#include "data/SnsrInf.h"
#include "platform/sys/Locale.h"

ORU_IMPLEMENT_DYNCREATE(CSpdSnd, COruWnd)
ORU_IMPLEMENT_DYNAMIC(CSpdSndPfl, CSpdSnd)

CList_Ptr<CSpdSnd> CSpdSnd::s_spdSnd;

namespace {

constexpr int kAvgCount = 25;
constexpr double kCtrlMin = 1350.0, kCtrlMax = 1600.0;

// The values SetSOS writes from the acquisition thread; every access in this file goes through here,
// so the main thread never reads half a write.
inline double Load(const double& v)
{
    return std::atomic_ref<const double>(v).load(std::memory_order_relaxed);
}
inline void Store(double& v, double x)
{
    std::atomic_ref<double>(v).store(x, std::memory_order_relaxed);
}
inline int16_t Load(const int16_t& v)
{
    return std::atomic_ref<const int16_t>(v).load(std::memory_order_relaxed);
}
inline void Store(int16_t& v, int16_t x)
{
    std::atomic_ref<int16_t>(v).store(x, std::memory_order_relaxed);
}

} // namespace

CSpdSnd::CSpdSnd() : m_source(PingSosSource::kExternal)
{
    m_stat.SetSize(kAvgCount);
    // The acquisition thread reads the manual and live choices: every control writes under this lock.
    SetMutex(&m_lock);
    m_topic = "Speed of Sound";
    // Sources are saved in their own collection.
    m_noSave = 1;

    ShiftY(5, 5);
    InsText(60, "Xd SOS");
    InsCtrl(50, ECT_EDIT, m_sosXd)->SetRange(kCtrlMin, kCtrlMax);
    ShiftX(5);
    InsText(60, "Avg SOS");
    InsCtrl(50, ECT_EDIT, m_sosAvg)->SetRange(kCtrlMin, kCtrlMax);
    ShiftY(18, 5);
    CECtrl* manual = InsCtrl(112, ECT_CHECK, m_useManual);
    manual->m_text = "Use Manual SOS";
    manual->SetCallback(this, &CSpdSnd::CtrlChanged);
    ShiftX(5);
    InsText(60, "Man SOS");
    InsCtrl(50, ECT_EDIT, m_sosManual)->SetRange(kCtrlMin, kCtrlMax);
    ShiftY(18, 5);
    InsCtrl(112, ECT_CHECK, m_live)->m_text = "Live Update";
    ShiftX(5);
    InsText(60, "Bank");
    if (auto* combo = dynamic_cast<CECombo*>(InsCtrl(50, ECT_COMBO, m_bank)))
        combo->LoadIndex(8);
    ShiftY(18, 5);

    s_spdSnd.AddTail(this);
    s_snsrRx.AddTail(this);
}

CSpdSnd::~CSpdSnd()
{
    Unlink();
    if (COruPtr* pos = s_spdSnd.Find(this))
        s_spdSnd.RemoveAt(pos);
}

CSpdSnd& CSpdSnd::operator=(const CSpdSnd& o)
{
    if (this == &o)
        return *this;
    m_name = o.m_name;
    Store(m_sosXd, Load(o.m_sosXd));
    Store(m_sosAvg, Load(o.m_sosAvg));
    m_useManual = o.m_useManual;
    m_sosManual = o.m_sosManual;
    m_live = o.m_live;
    m_bank = o.m_bank;
    Store(m_tmSos, Load(o.m_tmSos));
    m_sosMin = o.m_sosMin;
    m_sosMax = o.m_sosMax;
    m_stat = o.m_stat;
    Store(m_source, Load(o.m_source));
    return *this;
}

CSpdSnd* CSpdSnd::GetSpdSnd(const std::string& name)
{
    for (COruPtr* pos = s_spdSnd.GetHeadPos(); pos;) {
        CSpdSnd* s = s_spdSnd.GetNext(pos);
        if (s->m_name == name)
            return s;
    }
    return nullptr;
}

void CSpdSnd::LoadSet(CESet& set, int create)
{
    CESetCol* col = set.GetCol("SpdSnd");
    if (!col)
        return;
    for (COruPtr* pos = col->GetHeadPos(); pos;) {
        CESetObj* obj = col->GetNext(pos);
        CSpdSnd* s = GetSpdSnd(obj->name);
        if (!s) {
            if (!create)
                continue;
            s = new CSpdSnd;
            s->m_name = obj->name;
        }
        s->Settings(*obj);
    }
}

void CSpdSnd::SaveSet(CESet& set)
{
    CESetCol* col = set.AddCol("SpdSnd");
    for (COruPtr* pos = s_spdSnd.GetHeadPos(); pos;) {
        CSpdSnd* s = s_spdSnd.GetNext(pos);
        s->Settings(*col->AddObj(s->m_name, "No Data"));
    }
}

double CSpdSnd::GetAvg()
{
    return Load(m_sosAvg);
}

double CSpdSnd::GetXd(double)
{
    return Load(m_sosXd);
}

double CSpdSnd::GetTmSos() const
{
    return Load(m_tmSos);
}

void CSpdSnd::GetMinMax(double& min, double& max)
{
    min = m_sosMin;
    max = m_sosMax;
}

void CSpdSnd::SetMinMax(double min, double max)
{
    m_sosMin = min;
    m_sosMax = max;
}

// A value within the limits becomes the source's value; one outside (or not a number) only clears the time.
void CSpdSnd::Take(double sos, double time, int16_t kind)
{
    // A refused value still says where the live values now come from: its source is what went stale.
    Store(m_source, kind);
    if (m_sosMin <= sos && sos <= m_sosMax) {
        Store(m_sosAvg, sos);
        Store(m_sosXd, sos);
        Store(m_tmSos, time);
    } else {
        Store(m_tmSos, 0.0);
    }
}

void CSpdSnd::OnSnsrMsg(int, void* record)
{
    // The class, not only the type byte: a plain record read from a log may carry type 6.
    const CSnsrSOS* rec = dynamic_cast<const CSnsrSOS*>(static_cast<const CSnsrInf*>(record));
    if (!rec || rec->type != SNSR_SOS || rec->sensorId != m_bank)
        return;
    // A speed no water has (a record of a log written before the ports refused such lines) would stay in
    // the average for its whole length, holding it away from every good reading that follows.
    if (!CSnsrSOS::InWater(rec->sos))
        return;
    m_stat.SetValue(rec->sos);
    if (m_useManual || !m_live)
        return;
    const double avg = m_stat.GetAvg();
    Take(avg, rec->time, PingSosSource::kExternal);
    if (m_sosMin <= avg && avg <= m_sosMax)
        UpdateCtrls();
}

void CSpdSnd::SetSOS(double sos, double time)
{
    CMutexLock hold(m_lock);
    if (m_useManual)
        return;
    Take(sos, time, PingSosSource::kMeasured);
}

int16_t CSpdSnd::GetSource()
{
    CMutexLock hold(m_lock);
    if (m_useManual || !m_live)
        return PingSosSource::kFixed;
    return Load(m_source);
}

void CSpdSnd::CtrlChanged()
{
    if (m_useManual || !m_live) {
        Store(m_sosAvg, m_sosManual);
        Store(m_sosXd, m_sosManual);
    } else {
        const double avg = m_stat.GetAvg();
        if (m_sosMin <= avg && avg <= m_sosMax) {
            Store(m_sosAvg, avg);
            Store(m_sosXd, avg);
        }
    }
    UpdateCtrls();
}

namespace {

// A sound speed of the file: one no water has (a file saved by a run that took a misread line) is not taken
// back, and said, so it is neither shown nor sent to the heads at the next start.
void ItemInWater(CESetObj& obj, const char* key, double& v)
{
    double read = v;
    obj.Item(key, read);
    if (obj.IsStoring() || CSnsrSOS::InWater(read)) {
        v = read;
        return;
    }
    obj.Replaced(key, Sys::FormatC("%.9lg m/s is no speed of sound in water (%g to %g m/s): %.9lg is kept", read,
                                   CSnsrSOS::kLeastInWater, CSnsrSOS::kMostInWater, v));
}

} // namespace

void CSpdSnd::Settings(CESetObj& obj)
{
    COruWnd::Settings(obj);
    double xd = Load(m_sosXd), avg = Load(m_sosAvg);
    ItemInWater(obj, "SosXd", xd);
    ItemInWater(obj, "SosAvg", avg);
    Store(m_sosXd, xd);
    Store(m_sosAvg, avg);
    // The two manual keys carry each other's names; files in use depend on it.
    obj.Item("SosManual", m_useManual);
    ItemInWater(obj, "SosUseManual", m_sosManual);
    obj.Item("SosLive", m_live);
    obj.Item("SosBank", m_bank);
}
