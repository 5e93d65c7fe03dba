// Tide tables: the six tide-file layouts, settings lines, interpolated lookups, the controls and the chooser.
#include "data/TideObj.h"

#include <cmath>
#include <vector>

#include "core/base/Oru.h"
#include "core/math/ML.h"
#include "core/settings/ESet.h"
#include "data/TideFile.h"
#include "platform/gui/Dialogs.h"
#include "platform/sys/Paths.h"
#include "platform/sys/TextFile.h"

// Holds tide curves as time-ordered height samples and answers what the height is at a given time.
// Samples arrive from a tide file or from settings lines, and both routes go through ClearSamples
// and then AddSample, which keeps the order GetRaw depends on. GetTide wraps GetRaw with the
// user's shift, scale and offset. Each table enters itself in a shared static list on construction
// and leaves it on destruction; the name lookup and the chooser combo both walk that list.
ORU_IMPLEMENT_DYNCREATE(CTideObj, COruWnd)

CList_Ptr<CTideObj> CTideObj::s_tides;

CTideObj::CTideObj()
{
    s_tides.AddTail(this);
}

CTideObj::~CTideObj()
{
    Unlink();
    s_tides.Remove(this);
    ClearSamples();
}

// With duplicate names the table constructed first wins; null when none matches.
CTideObj* CTideObj::GetTideObj(const std::string& name)
{
    for (COruPtr* pos = s_tides.GetHeadPos(); pos;) {
        CTideObj* t = s_tides.GetNext(pos);
        if (t->m_name == name)
            return t;
    }
    return nullptr;
}

void CTideObj::ClearSamples()
{
    m_samples.RemoveAll();
    // The cached bracket points at samples the list owns, so it must be dropped together with
    // them.
    m_pLo = m_pHi = nullptr;
}

void CTideObj::AddSample(double tm, double val)
{
    // Searching from the tail makes samples that arrive in time order cheap to append.
    COruPtr* pos = m_samples.GetTailPos();
    while (pos && static_cast<CTmVal*>(pos->data)->m_tm > tm)
        pos = pos->prev;
    if (pos)
        m_samples.InsertAfter(pos, new CTmVal(tm, val));
    else
        m_samples.AddHead(new CTmVal(tm, val));
}

double CTideObj::Blend(const CTmVal& lo, const CTmVal& hi, double t) const
{
    // Two samples at the same time would otherwise divide by zero below.
    if (hi.m_tm == lo.m_tm)
        return lo.m_val;
    const double f = (t - lo.m_tm) / (hi.m_tm - lo.m_tm);
    const double d = hi.m_val - lo.m_val;
    // From 1.0 to 3.0 m, a quarter of the way along, the straight line gives 1.5 and the
    // half-cosine about 1.29.
    if (m_graph)
        return lo.m_val + f * d;
    // Half-cosine: level at both samples, meeting the straight line half way.
    return lo.m_val + d * (1.0 + std::sin(-ML::pi_2 + ML::pi * f)) / 2.0;
}

double CTideObj::GetRaw(double t)
{
    const CTmVal* first = m_samples.GetHead();
    const CTmVal* last = m_samples.GetTail();
    if (!first || t < first->m_tm || t > last->m_tm)
        return ORU_NO_DATA;
    // Successive lookups between the same two samples reuse the last bracket and skip the scan.
    // The lower time is included, the upper is not.
    if (m_pLo && m_pHi && m_pLo->m_tm <= t && t < m_pHi->m_tm)
        return Blend(*m_pLo, *m_pHi, t);
    m_pLo = m_pHi = nullptr;
    bool stopped = false;
    for (COruPtr* pos = m_samples.GetHeadPos(); pos;) {
        CTmVal* s = m_samples.GetNext(pos);
        m_pHi = s;
        if (t < s->m_tm) {
            stopped = true;
            break;
        }
        // The strict comparison keeps the first of several samples at one time: with times 0, 10,
        // 10, 20 and t = 10, the bracket is the first 10 and 20.
        if (!m_pLo || s->m_tm > m_pLo->m_tm)
            m_pLo = s;
    }
    // At the last sample's own time the loop runs out without finding a later sample, so there is
    // no bracket to blend.
    if (!stopped || !m_pLo || m_pLo->m_tm >= m_pHi->m_tm)
        return ORU_NO_DATA;
    return Blend(*m_pLo, *m_pHi, t);
}

double CTideObj::GetTide(double t)
{
    // A positive shift reads further along the table: 600 returns the height stored for ten
    // minutes later.
    const double raw = GetRaw(t + m_shift);
    // Scaling the marker would turn it into an ordinary-looking height.
    if (raw == ORU_NO_DATA)
        return ORU_NO_DATA;
    return raw * m_scale + m_offset;
}

void CTideObj::ReadTHL(const std::string& path)
{
    if (path.empty())
        return;
    if (!Sys::Exists(path)) {
        Oru::Console(0, "Tide file %s not found: tide table %s kept", path.c_str(), m_name.c_str());
        return;
    }
    std::vector<std::string> lines;
    if (!Sys::IsRegularFile(path) || !Sys::ReadLatin1Lines(path, lines)) {
        Oru::Console(0, "Tide file %s cannot be read: tide table %s kept", path.c_str(), m_name.c_str());
        return;
    }
    // Cleared only once the lines are in memory, so the early returns above leave the old table
    // intact.
    ClearSamples();
    // Lines of no layout, and dates the time base refuses, are skipped.
    for (const std::string& line : lines) {
        TideFile::Sample s;
        if (!TideFile::ParseFileLine(line.c_str(), s))
            continue;
        AddSample(s.tm, s.height);
        Oru::Console(0, "%s: %s", TideFile::FormatTime(s.tm).c_str(), line.c_str());
    }
}

void CTideObj::Browse()
{
    std::string path = m_fileName.empty() ? std::string("*.csv") : m_fileName;
    const std::vector<Gui::FileFilter> filters = {
        {"Csv Files (*.csv)", "*.csv"}, {"Tid Files (*.tid)", "*.tid"}, {"All Files", "*.*"}};
    if (!Gui::OpenFileDialog("Tide file to Load", path, filters, this))
        return;
    m_fileName = path;
    ReadTHL(m_fileName);
    UpdateCtrls();
}

void CTideObj::SetupCtrls()
{
    InsText(80, "Tide File");
    NewLn();
    InsCtrl(152, ECT_LABEL, m_fileName);
    InsBtn(16, "...", 0, this, &CTideObj::Browse);
    NewLn();
    InsText(80, "Phase Shift (')");
    // Entered and shown in minutes, kept in seconds.
    InsCtrl(50, ECT_EDIT, m_shift)->m_scale = 1.0 / 60.0;
    NewLn();
    InsText(80, "Datum Offset (m)");
    InsCtrl(50, ECT_EDIT, m_offset);
    NewLn();
    InsText(80, "Datum Scale");
    InsCtrl(50, ECT_EDIT, m_scale);
    NewLn();
    InsText(80, "Use Graph");
    InsCtrl(16, ECT_CHECK, m_graph);
    NewLn();
}

void CTideObj::Settings(CESetObj& obj)
{
    obj.Item("Colour", m_colour);
    obj.Item("FName", m_fileName);
    obj.Item("Shift", m_shift);
    obj.Item("Offset", m_offset);
    obj.Item("Scale", m_scale);
    obj.Item("Graph", m_graph);
    if (obj.IsStoring()) {
        for (COruPtr* pos = m_samples.GetHeadPos(); pos;) {
            const CTmVal* s = m_samples.GetNext(pos);
            // Saving the samples themselves lets a table be restored without its tide file, with
            // heights rounded to the centimetre.
            obj.Data("%s", TideFile::FormatSettingsLine({s->m_tm, s->m_val}).c_str());
        }
        return;
    }
    ClearSamples();
    for (COruPtr* p = obj.lines.head; p; p = p->next) {
        TideFile::Sample s;
        if (TideFile::ParseSettingsLine(static_cast<const std::string*>(p->data)->c_str(), s))
            AddSample(s.tm, s.height);
    }
}

void CTideCb::InitTide(CTideObj*& ref)
{
    SetListCallback(this, &CTideCb::FillCombo);
    FillCombo(m_list, ref);
    // Init gets the address of the caller's pointer, not a copy of its value.
    Init(reinterpret_cast<void**>(&ref));
}

CELEnt* CTideCb::FillCombo(CEList& list, void* current)
{
    list.m_ents.clear();
    list.m_ents.emplace_back("<Select Here>", static_cast<void*>(nullptr));
    for (COruPtr* pos = CTideObj::s_tides.GetHeadPos(); pos;) {
        CTideObj* t = CTideObj::s_tides.GetNext(pos);
        list.m_ents.emplace_back(t->m_name, static_cast<void*>(t));
    }
    if (!current)
        return nullptr;
    // Searched only after the list is complete, since adding entries could move the one whose
    // address is returned.
    for (CELEnt& e : list.m_ents)
        if (e.m_ptr == current)
            return &e;
    return nullptr;
}
