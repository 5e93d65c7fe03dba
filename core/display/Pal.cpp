// Palettes: value ranges mapped onto rotated colour tables, their registry and settings, and the palette bar.
#include "core/display/Pal.h"

#include "core/controls/OruGfx.h"
#include "core/display/ColTblCb.h"
#include "core/settings/ESet.h"
#include "platform/gui/DC.h"
#include "platform/gui/Dialogs.h"

#include <cmath>

// Turns values into colours: GetCol scales a value from m_start..m_end onto the entries of
// m_scrolled, which Scroll rebuilds by rotating m_base through m_offset. A change to m_base
// therefore shows only after the next Scroll. Registered palettes sit in s_palettes, which the
// lookup by name, the loading and saving of settings and the combo box all walk. CPalBar draws a
// table as a bar, with CGraph turning table rows into pixels.
ORU_IMPLEMENT_DYNCREATE(CPal, COruWnd)

CList_Ptr<CPal> CPal::s_palettes;

namespace {

// Any offset, negative ones from an edited settings file included, lands in 0..n-1.
int Wrap(long long k, long long n)
{
    // A C++ remainder takes the sign of k, so n is added and the remainder taken again: k = -3
    // with n = 256 goes -3, 253, 253. An empty table gives 0 instead of a division by zero.
    return n > 0 ? int(((k % n) + n) % n) : 0;
}

} // namespace

CPal::CPal()
{
    Init(true);
}

CPal::CPal(unsigned flags)
{
    Init((flags & 1u) == 0);
}

void CPal::Init(bool registered)
{
    m_topic = "Palette";
    // Palettes keep their settings in "Palettes", not with the other windows.
    m_noSave = 1;
    m_base.source = CColTbl::GetColTbl("Depths");
    if (registered)
        s_palettes.AddTail(this);
}

CPal::~CPal()
{
    // Nobody may find a palette that is gone by its name.
    s_palettes.Remove(this);
}

// The target keeps its own m_name and place in the registry. m_scrolled is copied along with
// m_base and m_offset, so the three agree without a Scroll.
CPal& CPal::operator=(CPal& o)
{
    if (this == &o)
        return *this;
    m_start = o.m_start;
    m_end = o.m_end;
    m_wrap = o.m_wrap;
    m_offset = o.m_offset;
    m_emptyCol = o.m_emptyCol;
    m_tblOpt = o.m_tblOpt;
    m_base = o.m_base;
    m_scrolled = o.m_scrolled;
    m_dragRect = o.m_dragRect;
    m_dragging = o.m_dragging;
    return *this;
}

void CPal::SetOption(const std::string& key, const std::string& value)
{
    COruWnd::SetOption(key, value);
    if (key != "Load")
        return;
    CColTbl* t = CColTbl::GetColTbl(value);
    if (!t)
        return;
    m_tblOpt = value;
    m_base = *t;
    // Wraps the old offset to the new table's size and rebuilds the copy that GetCol reads.
    Scroll(m_offset);
}

void CPal::SetupCtrls()
{
    InsCtrl(80, ECT_LABEL, "Colours");
    auto* cb = new CColTblCb(&m_base);
    InsCtrl(140, cb, 0);
    cb->SetCallback(this, &CPal::UpdatePal);
    struct Row {
        const char* label;
        double* value;
    } const rows[] = {{"Start Rng", &m_start}, {"End Rng", &m_end}};
    for (const Row& r : rows) {
        NewLn();
        InsCtrl(80, ECT_LABEL, r.label);
        if (CECtrl* e = InsCtrl(60, ECT_EDIT, *r.value))
            e->SetCallback(this, &CPal::UpdatePal);
    }
    NewLn();
}

void CPal::SetDefaults()
{
    m_start = 0;
    m_wrap = 0;
    m_end = 255;
    m_offset = 0;
    Scroll(0);
}

void CPal::Settings(CESetObj& obj)
{
    COruWnd::Settings(obj);
    obj.Item("Start", m_start);
    obj.Item("End", m_end);
    obj.Item("Wrap", m_wrap);
    obj.Item("Offset", m_offset);
    obj.Item("ColTbl", m_base.name);
    if (obj.IsLoading()) {
        // A table that is no longer there leaves the colours as they are.
        if (CColTbl* t = CColTbl::GetColTbl(m_base.name)) {
            m_base = *t;
            Scroll(m_offset);
        }
    }
}

// With the range 0 to 255 and 256 entries, 100 scales to 100.39 and takes entry 100. 255 scales to
// 256, one past the end: entry 255 when clamped, entry 0 when m_wrap is set. A start above the end
// works too and runs the table backwards.
void CPal::GetCol(double v, CRgb& out) const
{
    const long long n = m_scrolled.Size();
    if (m_start == m_end || n == 0) {
        out = m_emptyCol;
        return;
    }
    const double di = std::floor((v - m_start) / (m_end - m_start) * double(n) + 0.5);
    // A value that is not a number or infinite has no entry, and must not reach the integer casts
    // below.
    if (!std::isfinite(di)) {
        out = m_emptyCol;
        return;
    }
    long long i;
    if (di >= 0 && di < double(n))
        i = (long long)di;
    else if (!m_wrap)
        i = di < 0 ? 0 : n - 1;
    else {
        // fmod keeps values far beyond the range exact without overflowing an integer.
        double m = std::fmod(di, double(n));
        // fmod keeps the sign of di: -1 with 256 entries becomes 255, the last one.
        if (m < 0)
            m += double(n);
        i = (long long)m;
    }
    out = m_scrolled.entries[size_t(i)];
}

uint32_t CPal::GetCol(double v) const
{
    CRgb c;
    GetCol(v, c);
    return CColTbl::Ref(c);
}

void CPal::Scroll(int k)
{
    const int n = m_base.Size();
    m_offset = Wrap(k, n);
    // The scrolled copy is what tasks colour with and show: it carries the chosen table's name too.
    m_scrolled.name = m_base.name;
    m_scrolled.entries.resize(size_t(n), CRgb());
    // Base entry i moves up by the offset: with 4 entries and offset 1, entry 3 lands in slot 0.
    // The sum is taken as long long so that it cannot overflow an int.
    for (int i = 0; i < n; ++i)
        m_scrolled.entries[size_t(Wrap((long long)i + m_offset, n))] = m_base.entries[size_t(i)];
    NotifyWnd(0, nullptr);
    if (IsWindowCreated())
        Invalidate(true);
}

void CPal::UpdatePal()
{
    Scroll(m_offset);
    UpdateCtrls();
}

void CPal::Browse()
{
    // The table's folder with "*.clt" proposed as the name.
    std::string file = m_base.path;
    const size_t slash = file.find_last_of("/\\");
    file = (slash == std::string::npos ? std::string() : file.substr(0, slash + 1)) + "*.clt";
    // file goes in as the proposal and comes back as the chosen path; cancelling leaves before
    // m_base is touched.
    if (!Gui::OpenFileDialog("Select palette to load", file, {{"CLT Files (*.clt)", "*.clt"}, {"All Files", "*.*"}},
                             this))
        return;
    m_base.Load(file);
    Scroll(m_offset);
    Invalidate(true);
}

void CPal::OnLButtonDown(uint32_t flags, CPoint p)
{
    if (m_dragRect.PtInRect(p)) {
        // Capturing the mouse brings the button release here even when it happens outside the
        // window.
        m_dragging = 1;
        SetCapture();
    }
    COruWnd::OnLButtonDown(flags, p);
}

void CPal::OnLButtonUp(uint32_t flags, CPoint p)
{
    if (m_dragging) {
        m_dragging = 0;
        ReleaseCapture();
    }
    COruWnd::OnLButtonUp(flags, p);
}

CPal* CPal::GetPal(const std::string& palName)
{
    for (COruPtr* pos = s_palettes.GetHeadPos(); pos;) {
        CPal* p = s_palettes.GetNext(pos);
        if (p->m_name == palName)
            return p;
    }
    return nullptr;
}

void CPal::LoadSet(CESet& set, int create)
{
    CESetCol* col = set.GetCol("Palettes");
    if (!col)
        return;
    for (COruPtr* pos = col->GetHeadPos(); pos;) {
        CESetObj* obj = col->GetNext(pos);
        CPal* p = GetPal(obj->name);
        if (!p && create) {
            // The default constructor registers the palette, so s_palettes still holds it once
            // this loop moves on, and GetPal finds it by the name set next.
            p = new CPal;
            p->m_name = obj->name;
        }
        if (p)
            p->Settings(*obj);
    }
}

void CPal::SaveSet(CESet& set)
{
    CESetCol* col = set.AddCol("Palettes");
    for (COruPtr* pos = s_palettes.GetHeadPos(); pos;) {
        CPal* p = s_palettes.GetNext(pos);
        if (CESetObj* obj = col->AddObj(p->m_name, "No Data"))
            p->Settings(*obj);
    }
}

// ---- CGraph ----

CGraph::~CGraph()
{
    if (m_ownsDC && m_wnd)
        m_wnd->ReleaseDC(m_dc);
}

int CGraph::Attach(CDC* dc, CWnd* wnd)
{
    // A device context taken from the previous window goes back before the pointers to both are
    // overwritten; one passed in by the caller is not released.
    if (m_ownsDC && m_wnd)
        m_wnd->ReleaseDC(m_dc);
    m_ownsDC = 0;
    m_dc = dc;
    m_wnd = wnd;
    if (wnd && !dc) {
        m_dc = wnd->GetDC();
        m_ownsDC = m_dc != nullptr;
    }
    if (wnd)
        wnd->GetClientRect(&m_client);
    return m_dc && m_wnd;
}

// Needs m_client, so Attach comes first. Pixels grow downwards, hence the negative y scale: a
// client 200 high and y from 0 to 10 give m_sy = -20 and m_oy = 200, so y = 10 lands on pixel 0.
// An empty span gets scale 0.
void CGraph::SetWindow(double x0, double y0, double x1, double y1)
{
    m_x0 = x0;
    m_y0 = y0;
    m_x1 = x1;
    m_y1 = y1;
    m_sx = x1 != x0 ? (m_client.right - m_client.left) / (x1 - x0) : 0;
    m_ox = m_client.left - m_sx * x0;
    m_sy = y1 != y0 ? (m_client.top - m_client.bottom) / (y1 - y0) : 0;
    m_oy = m_client.bottom - m_sy * y0;
}

void CGraph::FillBox(uint32_t colour, double x0, double y0, double x1, double y1)
{
    if (!m_dc)
        return;
    // Neighbouring boxes round their common edge to the same pixel, so the bar shows neither gaps
    // nor overlaps.
    int px0 = int(std::floor(x0 * m_sx + m_ox + 0.5)), px1 = int(std::floor(x1 * m_sx + m_ox + 0.5));
    int py0 = int(std::floor(y0 * m_sy + m_oy + 0.5)), py1 = int(std::floor(y1 * m_sy + m_oy + 0.5));
    if (px1 < px0)
        std::swap(px0, px1);
    if (py1 < py0)
        std::swap(py0, py1);
    m_dc->FillSolidRect(CRect(px0, py0, px1, py1), colour);
}

// ---- CPalBar ----

CPalBar::CPalBar()
{
    m_ctlType = ECT_PALBAR;
}

CPalBar::CPalBar(CColTbl& tbl, double& start, double& end)
{
    m_ctlType = ECT_PALBAR;
    Init(tbl, start, end);
}

// Keeps the addresses of all three arguments, which must outlive the bar.
void CPalBar::Init(CColTbl& tbl, double& start, double& end)
{
    m_tbl = &tbl;
    m_pStart = &start;
    m_pEnd = &end;
    m_startCopy = start;
    m_endCopy = end;
}

void CPalBar::Draw(CDC* dc)
{
    // Given no dc, Attach takes the window's own, and the destructor of g hands it back on
    // whichever return is taken.
    CGraph g;
    g.Attach(dc, this);
    if (!g.m_dc)
        return;
    if (m_track) {
        m_startCopy = *m_pStart;
        m_endCopy = *m_pEnd;
    }
    CBrush* oldBrush = g.m_dc->SelectObject(&Oru::backB);
    CPen* oldPen = g.m_dc->SelectObject(&Oru::darkL);
    g.m_dc->Rectangle(g.m_client);
    g.m_dc->SelectObject(oldPen);
    g.m_dc->SelectObject(oldBrush);
    if (!m_tbl)
        return;
    const int n = m_tbl->Size();
    // SetWindow puts its first y at the bottom, so passing n first places entry 0 at the top.
    if (m_topDown)
        g.SetWindow(0, n, 2, 0);
    else
        g.SetWindow(0, 0, 2, n);
    for (int i = 0; i < n; ++i)
        g.FillBox(CColTbl::Ref(m_tbl->entries[size_t(i)]), 0, i, 2, i + 1);
}

// ---- CPalCb ----

CPalCb::CPalCb(CPal*& var)
{
    SetListCallback(this, &CPalCb::FillCombo);
    FillCombo(m_list, var);
    Init(reinterpret_cast<void**>(&var));
}

CELEnt* CPalCb::FillCombo(CEList& list, void* current)
{
    list.m_ents.clear();
    list.m_ents.emplace_back("<Select Here>", static_cast<void*>(nullptr));
    for (COruPtr* pos = CPal::s_palettes.GetHeadPos(); pos;) {
        CPal* p = CPal::s_palettes.GetNext(pos);
        list.m_ents.emplace_back(p->m_name, static_cast<void*>(p));
    }
    // Looked up only once the list is complete: the result points into m_ents and holds until the
    // next refill clears it. No current palette means no selection.
    const int at = current ? list.SelFromPtr(current) : -1;
    return at >= 0 ? &list.m_ents[size_t(at)] : nullptr;
}
