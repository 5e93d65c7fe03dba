// CVoskCtrls: read-outs fed by the sensor broadcasts, aged at each poll, hidden during replays.
#include "app/tools/VoskCtrls.h"

#include "core/base/OruMsg.h"
#include "core/controls/ECtrl.h"
#include "core/controls/OruGfx.h"
#include "core/math/EUnits.h"
#include "data/SnsrInf.h"

ORU_IMPLEMENT_DYNCREATE(CVoskCtrls, CToWnd)

namespace {

// Source keys of the fixed sources: the lower key wins while both are fresh, so a pressure sensor
// beats a depth record and a temperature record beats the pressure sensor's own thermometer.
enum { kKeyPrimary = 1, kKeySecondary = 2 };

} // namespace

void CVoskCtrls::CGroup::Record(int key, double value, double time)
{
    sources[key] = {value, time};
    for (const auto& [k, r] : sources) {
        if (r.time == 0.0)
            continue;
        // A sensor resting at the surface jitters just below zero; the operator should read 0.0.
        shown = (r.value > -0.1 && r.value < 0.0) ? 0.0 : r.value;
        break;
    }
    if (ctrl) {
        ctrl->m_style.textCol = kFreshCol;
        ctrl->Update(1);
    }
}

void CVoskCtrls::CGroup::Age(double now)
{
    size_t stale = 0;
    for (auto& [k, r] : sources) {
        if (r.time + kStaleAfter < now)
            r.time = 0.0;
        if (r.time == 0.0)
            ++stale;
    }
    // No source at all is as bad as silent ones: the read-out must not look trustworthy.
    if (stale == sources.size() && ctrl && ctrl->m_style.textCol != kStaleCol) {
        ctrl->m_style.textCol = kStaleCol;
        ctrl->Update(1);
    }
}

CVoskCtrls::CVoskCtrls()
{
    Join();
}

CVoskCtrls::CVoskCtrls(const CVoskCtrls& o)
    : CToWnd(o), m_depth(o.m_depth), m_alt(o.m_alt), m_speed(o.m_speed), m_temp(o.m_temp), m_visible(o.m_visible),
      m_ctrls(o.m_ctrls)
{
    Join();
}

CVoskCtrls& CVoskCtrls::operator=(const CVoskCtrls& o)
{
    if (this == &o)
        return *this;
    m_depth = o.m_depth;
    m_alt = o.m_alt;
    m_speed = o.m_speed;
    m_temp = o.m_temp;
    m_visible = o.m_visible;
    m_ctrls = o.m_ctrls;
    return *this;
}

CVoskCtrls::~CVoskCtrls()
{
    Unlink();
}

void CVoskCtrls::Join()
{
    s_pollRx.AddTail(this);
    s_infoRx.AddTail(this);
    s_snsrRx.AddTail(this);
}

void CVoskCtrls::AddScreenCtrls(COruWnd* host)
{
    if (!host)
        return;
    struct Row {
        const char* label;
        int labelW, valueW, unit;
        CGroup CVoskCtrls::*group;
    };
    static const Row rows[] = {
        {"Depth", 110, 140, EUnits::LENGTH, &CVoskCtrls::m_depth},
        {"Alt", 54, 120, EUnits::LENGTH, &CVoskCtrls::m_alt},
        {"Sp", 54, 120, EUnits::SOG, &CVoskCtrls::m_speed},
        {"T", 30, 130, EUnits::TEMP, &CVoskCtrls::m_temp},
    };
    auto screenLook = [](CECtrl* c) {
        c->m_style.font = &Oru::scrnLargeF;
        c->m_style.border = 0;
    };
    host->SetPos(5, 12);
    host->SetCtrlY(40);
    host->NewLn();
    host->ShiftX(15);
    host->SetCtrlY(34);
    bool first = true;
    for (const Row& row : rows) {
        if (!first) {
            host->NewLn();
            host->ShiftX(15);
        }
        first = false;
        CGroup& g = this->*row.group;
        CECtrl* label = host->InsCtrl(row.labelW, ECT_LABEL, row.label);
        CECtrl* value = host->InsCtrl(row.valueW, ECT_LABEL, g.shown);
        if (label) {
            screenLook(label);
            m_ctrls.push_back(label);
        }
        if (value) {
            screenLook(value);
            value->m_unit = row.unit;
            value->m_decimals = 1;
            g.ctrl = value;
            m_ctrls.push_back(value);
        }
    }
}

void CVoskCtrls::OnSnsrMsg(int, void* p)
{
    const auto* rec = static_cast<const CSnsrInf*>(p);
    if (!rec)
        return;
    // The record's own code, not the broadcast id; a record whose class does not match its code is
    // not read as one it is not.
    switch (rec->type) {
    case SNSR_TMP:
        if (auto* r = dynamic_cast<const CSnsrTmp*>(rec))
            m_temp.Record(kKeyPrimary, r->temperature, r->time);
        break;
    case SNSR_PRESSURE:
        if (auto* r = dynamic_cast<const CSnsrPressure*>(rec)) {
            m_depth.Record(kKeyPrimary, r->GetDepthInMetres(), r->time);
            m_temp.Record(kKeySecondary, r->GetTemperatureInCelsius(), r->time);
        }
        break;
    case SNSR_Z:
        if (auto* r = dynamic_cast<const CSnsrZ*>(rec))
            m_depth.Record(kKeySecondary, r->depth, r->time);
        break;
    case SNSR_ALT:
        if (auto* r = dynamic_cast<const CSnsrAlt*>(rec))
            m_alt.Record(r->sensorId, r->altitude, r->time);
        break;
    case SNSR_VTG:
        if (auto* r = dynamic_cast<const CSnsrVTG*>(rec))
            m_speed.Record(r->sensorId, r->speedKnots, r->time);
        break;
    default: break;
    }
}

void CVoskCtrls::OnPoll(double now)
{
    for (CGroup* g : {&m_depth, &m_alt, &m_speed, &m_temp})
        g->Age(now);
}

void CVoskCtrls::OnInfoMsg(int id, void*)
{
    if (id == ORUMSG_PLAY_STATUS)
        UpdateVisibleCtrls(false);
    else if (id == ORUMSG_ONLINE)
        UpdateVisibleCtrls(true);
}

void CVoskCtrls::UpdateVisibleCtrls(bool show)
{
    if (show == m_visible)
        return;
    m_visible = show;
    for (CECtrl* c : m_ctrls)
        c->SetFlag(ECF_SHOWN, show);
}
