// The display group: registration, drawing and timing of models per display, the redraw tick, settings and the matrix window.
#include "core/display/DspGrp.h"

#include "core/base/Oru.h"
#include "core/controls/EMenu.h"
#include "core/controls/OruGfx.h"
#include "core/display/Dsp.h"
#include "core/display/Mdl.h"
#include "core/settings/ESet.h"
#include "platform/gui/DC.h"
#include "platform/sys/Clock.h"

#include <GL/gl.h>
#include <cstdio>

namespace {

// Milliseconds from a monotonic clock, so only the difference between two calls means anything,
// and setting the system clock cannot make a measured time negative.
double NowMs()
{
    return Sys::MonotonicSeconds() * 1000.0;
}

constexpr uint32_t kGreen = 0x00AA00, kGrey = 0x666666, kHeadText = 0xCCCCCC;
// Bit tested in Oru::options by CDspInf::RedrawDsp: when it is set, that calls RedrawWindow
// instead of Invalidate.
constexpr uint32_t kPaintAtOnce = 0x4;

// Plugs the group into the displays and models, which reach it only through these.
const bool s_linked = [] {
    // Lambdas without captures convert to the plain function pointers the link holds. The entries
    // for shared model positions and mdlGone are not touched here.
    CDspGrpLink& l = CDsp::s_grpLink;
    l.regMdl = [](CDspGrp* g, CMdl* m) { g->RegMdl(m); };
    l.deRegMdl = [](CDspGrp* g, CMdl* m) { g->DeRegMdl(m); };
    l.mdlUpdated = [](CDspGrp* g, CMdl* m, int how) { g->MdlUpdated(m, how); };
    l.regDsp = [](CDspGrp* g, CDsp* d) { g->RegDsp(d); };
    l.deRegDsp = [](CDspGrp* g, CDsp* d) { g->DeRegDsp(d); };
    l.addCmdToMenu = [](CDspGrp* g, CDsp* d, CEMenu& menu) { g->AddCmdToMenu(d, menu); };
    l.toggleEntry = [](CDspGrp* g, CDsp* d, int n) { return g->ToggleEntry(d, n); };
    return true;
}();

// Two decimals with the unit attached: 3.14159 becomes "3.14ms". snprintf cuts the text to the
// buffer, so a huge value cannot overrun it.
std::string Ms(double t)
{
    char b[64];
    std::snprintf(b, sizeof b, "%1.2lfms", t);
    return b;
}

} // namespace

// ---- CMdlInf, CDspInf ----

bool CMdlInf::operator<(const CMdlInf& o) const
{
    // An entry without a model compares as an empty name, so it sorts ahead of the named ones
    // instead of dereferencing null.
    return (m_mdl ? m_mdl->m_name : std::string()) < (o.m_mdl ? o.m_mdl->m_name : std::string());
}

bool CDspInf::operator<(const CDspInf& o) const
{
    return (m_dsp ? m_dsp->m_name : std::string()) < (o.m_dsp ? o.m_dsp->m_name : std::string());
}

// Linear search by address; the first match wins, and null means this list has no entry for the
// model.
CMdlInf* CDspInf::GetInf(const CMdl* mdl) const
{
    for (COruPtr* pos = GetHeadPos(); pos;) {
        CMdlInf* i = GetNext(pos);
        if (i->m_mdl == mdl)
            return i;
    }
    return nullptr;
}

// Removes each matching entry, not just the first. GetNext moves pos on before RemoveAt, so the
// walk does not continue from a removed position.
void CDspInf::Forget(const CMdl* mdl)
{
    for (COruPtr* pos = GetHeadPos(); pos;) {
        COruPtr* at = pos;
        if (GetNext(pos)->m_mdl == mdl)
            RemoveAt(at);
    }
}

// Serves both directions, as obj.IsStoring() tells. Each entry becomes one line "name,draw,flags",
// for example "Hill,1,0"; reading splits the line at its first comma.
void CDspInf::Settings(CESetObj& obj)
{
    obj.Item("Draw", m_draw);
    obj.Item("Flags", m_flags);
    if (obj.IsStoring()) {
        for (COruPtr* pos = GetHeadPos(); pos;) {
            CMdlInf* i = GetNext(pos);
            obj.Data("%s,%d,%u", i->m_mdl ? i->m_mdl->m_name.c_str() : "", i->m_draw, unsigned(i->m_flags));
        }
        return;
    }
    // Positional: line k belongs to entry k, and only when it names the same model.
    COruPtr* ent = GetHeadPos();
    for (COruPtr* line = obj.lines.GetHeadPos(); line && ent;) {
        const std::string& text = *obj.lines.GetNext(line);
        // The entry is taken before any check can skip the line, so a malformed line uses up its
        // entry and later lines stay paired with theirs.
        CMdlInf* inf = GetNext(ent);
        const size_t c1 = text.find(',');
        if (c1 == std::string::npos || c1 == 0 || c1 > 4096)
            continue;
        const size_t c2 = text.find(',', c1 + 1);
        if (c2 == std::string::npos)
            continue;
        int draw;
        unsigned flags;
        char tail;
        // Both numbers must convert or the entry keeps its present values; text after the flags
        // does not reject the line.
        if (std::sscanf(text.c_str() + c1 + 1, "%d,%u%c", &draw, &flags, &tail) < 2)
            continue;
        // Compares the c1 characters before the comma with the whole name, so a line for "Hill"
        // does not match a model called "Hill2".
        if (inf->m_mdl && text.compare(0, c1, inf->m_mdl->m_name) == 0) {
            inf->m_draw = draw;
            inf->m_flags = flags;
        }
    }
}

void CDspInf::MouseEvent(CDsp& dsp)
{
    // A copy: a model may go while it handles the mouse.
    CList_Ptr<CMdl> mdls;
    for (COruPtr* pos = GetHeadPos(); pos;) {
        CMdlInf* i = GetNext(pos);
        if (i->m_draw && i->m_mdl && static_cast<void*>(i->m_mdl) != static_cast<void*>(&dsp))
            mdls.AddTail(i->m_mdl);
    }
    for (COruPtr* pos = mdls.GetHeadPos(); pos;) {
        CMdl* m = mdls.GetNext(pos);
        // Only the address is compared here, so a model deregistered by an earlier handler is
        // skipped without being dereferenced.
        if (GetInf(m))
            m->MouseEvent(dsp);
    }
}

// A change matters to this display only if it draws the model; a hidden or unlisted model causes
// no redraw.
void CDspInf::MdlUpdated(CMdl* mdl, int how)
{
    CMdlInf* i = GetInf(mdl);
    if (i && i->m_draw)
        RedrawDsp(how);
}

void CDspInf::RedrawDsp(int)
{
    if (!m_dsp || !m_dsp->IsWindowCreated())
        return;
    const double t0 = NowMs();
    if (Oru::options & kPaintAtOnce)
        m_dsp->RedrawWindow();
    else
        m_dsp->Invalidate(false);
    // The time covers only the call made above. After Invalidate, painting that happens later is
    // not in it. A display without a window leaves through the early return and keeps its old
    // value.
    m_totalTime = NowMs() - t0;
}

void CDspInf::ResolveDsp(double time)
{
    if (m_dsp)
        m_dsp->ResolveEye(time);
}

// Clears times only; draw flags and entries stay. UpdateDsp calls it on m_mdls, the group-wide
// list, whose times are sums over the displays.
void CDspInf::ZeroTimings()
{
    m_renderTime = m_totalTime = 0;
    for (COruPtr* pos = GetHeadPos(); pos;)
        GetNext(pos)->m_time = 0;
}

// ---- CDspGrp ----

CDspGrp::CDspGrp()
{
    m_name = "Display";
    m_buffered = 1;
    // Not one of the named windows: made with the application object, before any of them, it would
    // shadow a product's window of the same name (a manager tab "Display") in every look-up by name,
    // the settings file's included. Its settings are the collection "DisplayGroup".
    s_wnds.remove(this);
    s_pollRx.AddTail(this);
    // Displays and models get at the group through this pointer, passing it as the first argument
    // of the link functions.
    CDsp::s_pDspGrp = this;
}

CDspGrp::~CDspGrp()
{
    Unlink();
    // Cleared only if it still points here, so destroying one group does not disconnect another
    // that has since taken its place.
    if (CDsp::s_pDspGrp == this)
        CDsp::s_pDspGrp = nullptr;
}

// Gives the new display an entry for each model registered so far. RegMdl does the reverse for
// models that come later, so displays and models may register in either order.
void CDspGrp::RegDsp(CDsp* dsp)
{
    auto* d = new CDspInf;
    d->m_dsp = dsp;
    for (COruPtr* pos = m_mdls.GetHeadPos(); pos;) {
        auto* i = new CMdlInf;
        i->m_mdl = m_mdls.GetNext(pos)->m_mdl;
        d->AddTail(i);
    }
    AddTail(d);
}

void CDspGrp::RegMdl(CMdl* mdl)
{
    auto* g = new CMdlInf;
    g->m_mdl = mdl;
    // Appended at the tail here and in each display's list, so entries keep registration order;
    // the positional settings lines and the index in ToggleEntry count in that order.
    m_mdls.AddTail(g);
    for (COruPtr* pos = GetHeadPos(); pos;) {
        auto* i = new CMdlInf;
        i->m_mdl = mdl;
        GetNext(pos)->AddTail(i);
    }
}

void CDspGrp::DeRegDsp(CDsp* dsp)
{
    for (COruPtr* pos = GetHeadPos(); pos;) {
        COruPtr* at = pos;
        if (GetNext(pos)->m_dsp == dsp)
            RemoveAt(at);
    }
}

// The model must leave the group-wide list and each display's list, because drawing, mouse
// handling and menus dereference the pointers kept there.
void CDspGrp::DeRegMdl(CMdl* mdl)
{
    m_mdls.Forget(mdl);
    for (COruPtr* pos = GetHeadPos(); pos;)
        GetNext(pos)->Forget(mdl);
}

CDspInf* CDspGrp::GetInf(const CDsp* dsp) const
{
    for (COruPtr* pos = GetHeadPos(); pos;) {
        CDspInf* d = GetNext(pos);
        if (d->m_dsp == dsp)
            return d;
    }
    return nullptr;
}

// Called with the display's rendering context current, since it issues OpenGL calls directly. An
// unregistered or switched-off display draws nothing and keeps its last render time.
void CDspGrp::DrawMdlsOnDsp(CDsp& dsp)
{
    const double start = NowMs();
    CDspInf* d = GetInf(&dsp);
    if (!d || !d->m_draw)
        return;
    for (COruPtr* pos = d->GetHeadPos(); pos;) {
        COruPtr* at = pos;
        CMdlInf* i = d->GetNext(pos);
        if (!i->m_mdl) {
            // Entries without a model are dropped as they are met; pos already points past this
            // one.
            d->RemoveAt(at);
            continue;
        }
        const double t0 = NowMs();
        CMdl* m = i->m_mdl;
        // Each category bit of the model must be in the display's filter: category 6 passes filter
        // 7 but not filter 4. Category 0 passes any filter.
        if (i->m_draw && (m->m_category == 0 || (m->m_category & dsp.m_mdlFlt) == m->m_category)) {
            glPushMatrix();
            glPushAttrib(GL_ALL_ATTRIB_BITS);
            m->m_mtrl.SetMtrl();
            m->DrawModel(dsp);
            // Popped in reverse order of the pushes. The attributes include the matrix mode, so if
            // the model changed it, it is restored first and glPopMatrix then acts on the stack
            // that was pushed.
            glPopAttrib();
            glPopMatrix();
        }
        i->m_time = NowMs() - t0;
        // The group's entry adds up this model over the displays: 2 ms on one and 3 ms on another
        // make 5. Repaints keep adding until UpdateDsp zeroes the sums.
        if (CMdlInf* g = m_mdls.GetInf(m))
            g->m_time += i->m_time;
        m_mdls.m_renderTime += i->m_time;
    }
    // Measures the time spent issuing the commands. Nothing here waits for OpenGL to finish, so
    // work still queued in the driver is not counted.
    d->m_renderTime = NowMs() - start;
}

void CDspGrp::MouseEvent(CDsp& dsp)
{
    if (CDspInf* d = GetInf(&dsp))
        d->MouseEvent(dsp);
}

void CDspGrp::MdlUpdated(CMdl* mdl, int how)
{
    for (COruPtr* pos = GetHeadPos(); pos;) {
        CDspInf* d = GetNext(pos);
        if (d->m_draw)
            d->MdlUpdated(mdl, how);
    }
}

void CDspGrp::UpdateDsp(double time)
{
    const double t0 = NowMs();
    // Zeroed before the redraws, so that the sums they build up start from nothing at this tick.
    m_mdls.ZeroTimings();
    // Every eye is resolved before the first redraw is requested, and also for displays whose
    // drawing is switched off.
    for (COruPtr* pos = GetHeadPos(); pos;)
        GetNext(pos)->ResolveDsp(time);
    for (COruPtr* pos = GetHeadPos(); pos;) {
        CDspInf* d = GetNext(pos);
        if (d->m_draw)
            d->RedrawDsp(0);
    }
    m_tickTime = NowMs() - t0;
}

void CDspGrp::OnTrigger(double, double)
{
    UpdateDsp(-1);
}

// Refreshes the matrix window with its timings, not the displays; those are redrawn by UpdateDsp
// and MdlUpdated.
void CDspGrp::OnPoll(double)
{
    Update();
}

void CDspGrp::Update()
{
    if (IsWindowCreated() && IsWindowVisible())
        RedrawWindow();
}

// Lets each model drawn on the display add to out; hidden models contribute nothing, and an
// unknown display leaves out as it was.
void CDspGrp::LegInf(CDsp* dsp, const CV3& at, CList_Ptr<CLegInf>& out)
{
    CDspInf* d = GetInf(dsp);
    if (!d)
        return;
    for (COruPtr* pos = d->GetHeadPos(); pos;) {
        CMdlInf* i = d->GetNext(pos);
        if (i->m_mdl && i->m_draw)
            i->m_mdl->LegInf(dsp, at, out);
    }
}

// Writes one object per display in list order, which is the order LoadSet pairs them in.
void CDspGrp::SaveSet(CESet& set)
{
    CESetCol* col = set.AddCol("DisplayGroup");
    for (COruPtr* pos = GetHeadPos(); pos;) {
        CDspInf* d = GetNext(pos);
        if (CESetObj* obj = col->AddObj(d->m_dsp ? d->m_dsp->m_name : std::string(), "No Data"))
            d->Settings(*obj);
    }
}

void CDspGrp::LoadSet(CESet& set)
{
    CESetCol* col = set.GetCol("DisplayGroup");
    if (!col)
        return;
    COruPtr* dpos = GetHeadPos();
    // Objects and displays advance together and must agree in name. With Plan, Section, Detail
    // saved and only Plan, Detail present, Plan loads, while Detail meets Section and keeps its
    // current settings.
    for (COruPtr* opos = col->GetHeadPos(); opos && dpos;) {
        CESetObj* obj = col->GetNext(opos);
        CDspInf* d = GetNext(dpos);
        if (d->m_dsp && obj->name == d->m_dsp->m_name)
            d->Settings(*obj);
    }
}

void CDspGrp::AddCmdToMenu(CDsp* dsp, CEMenu& menu)
{
    CDspInf* d = GetInf(dsp);
    if (!d)
        return;
    CEMenu* sub = menu.AddSubMenu("Display");
    for (COruPtr* pos = d->GetHeadPos(); pos;) {
        CMdlInf* i = d->GetNext(pos);
        if (i->m_mdl)
            sub->AddEnt(CEMEnt::CHECK, i->m_mdl->m_name, i->m_draw, 1);
    }
    menu.AddSep();
    for (COruPtr* pos = d->GetHeadPos(); pos;) {
        CMdlInf* i = d->GetNext(pos);
        // Only drawn models get a submenu of their own; a hidden one still has its check entry in
        // the "Display" submenu above.
        if (!i->m_mdl || !i->m_draw)
            continue;
        CEMenu* m = menu.AddSubMenu(i->m_mdl->m_name);
        m->AddEnt(CEMEnt::CHECK, "Visible", i->m_draw, 1);
        i->m_mdl->OnMenu(*dsp, *m);
    }
}

// n counts from 0 through the display's own entries. The flag changes without a redraw being
// requested, so the caller has to see to that.
bool CDspGrp::ToggleEntry(CDsp* dsp, int n)
{
    CDspInf* d = GetInf(dsp);
    CMdlInf* i = d && n >= 0 ? d->GetAt(d->FindIndex(n)) : nullptr;
    if (!i || !i->m_mdl)
        return false;
    i->m_draw = !i->m_draw;
    return true;
}

// ---- the matrix window ----

CRect CDspGrp::GetRect(int column, int row) const
{
    // The cell shrunk by 3 pixels on each side to clear the grid lines. With m_x0 = 90 and m_colW
    // = 60, column 1 spans 150 to 210 and the result 153 to 207.
    return CRect(m_x0 + column * m_colW + 3, m_y0 + row * m_rowH + 3, m_x0 + (column + 1) * m_colW - 3,
                 m_y0 + (row + 1) * m_rowH - 3);
}

bool CDspGrp::CellAt(CPoint p, int& col, int& row) const
{
    // Points left of or above the cells must go before the division, which truncates towards zero:
    // 5 pixels left of the origin would give -5 / 60 = 0, the first column. A zero column width or
    // row height is refused too.
    if (m_colW <= 0 || m_rowH <= 0 || p.x < m_x0 || p.y < m_y0)
        return false;
    col = (p.x - m_x0) / m_colW;
    row = (p.y - m_y0) / m_rowH;
    // The lists as they are now, not as last drawn: a display or model may have gone since.
    return col < GetCount() && row < m_mdls.GetCount();
}

// Column GetCount() is the TOTAL column, and the two rows after the models hold render and total
// times. Anything outside that gives an empty text, which Draw skips.
std::string CDspGrp::CellText(int column, int row, uint32_t& colour) const
{
    colour = kGreen;
    const int nMdl = m_mdls.GetCount(), nDsp = GetCount();
    if (column < 0 || row < 0 || column > nDsp || row >= nMdl + 2)
        return std::string();
    if (column == nDsp) {
        if (row == nMdl)
            return Ms(m_mdls.m_renderTime);
        if (row == nMdl + 1)
            return Ms(m_tickTime);
        const CMdlInf* g = m_mdls.GetAt(m_mdls.FindIndex(row));
        if (g->m_draw)
            return Ms(g->m_time);
        colour = kGrey;
        return "OFF";
    }
    const CDspInf* d = GetAt(FindIndex(column));
    if (row == nMdl)
        return Ms(d->m_renderTime);
    if (row == nMdl + 1)
        return Ms(d->m_totalTime);
    // Looked up by model rather than by row number, since a display's list can be shorter than
    // m_mdls once drawing has dropped entries from it.
    const CMdlInf* i = d->GetInf(m_mdls.GetAt(m_mdls.FindIndex(row))->m_mdl);
    if (!i)
        return std::string();
    colour = kGrey;
    if (!i->m_draw)
        return "OFF";
    // Tested after the draw flag, so a switched-off model reads "OFF" even when its display has no
    // visible window.
    if (!d->m_dsp || !d->m_dsp->IsWindowCreated() || !d->m_dsp->IsWindowVisible())
        return "VNV";
    colour = kGreen;
    return Ms(i->m_time);
}

void CDspGrp::Draw(CDC* dc)
{
    CFont* oldFont = dc->SelectObject(&Oru::normalF);
    const CSize s = dc->GetTextExtent("88");
    // The layout scales with the normal font. If "88" measures 14 x 16, columns are 84 wide, the
    // title margin is 126 and rows are 20 high. GetRect and CellAt use these fields, so they
    // depend on a Draw having run.
    m_colW = 6 * s.cx;
    m_x0 = 9 * s.cx;
    m_rowH = m_y0 = s.cy + 4;
    m_nDsp = GetCount();
    m_nMdl = m_mdls.GetCount();
    CRect client;
    GetClientRect(&client);
    // One extra column and two extra rows for the totals: with the sizes above, 2 displays and 3
    // models give right = 126 + 3 * 84 = 378 and bottom = 20 + 5 * 20 = 120.
    const int right = m_x0 + (m_nDsp + 1) * m_colW, bottom = m_y0 + (m_nMdl + 2) * m_rowH;
    dc->FillRect(client, &Oru::blackB);
    dc->FillRect(CRect(m_x0, m_y0, m_x0 + m_nDsp * m_colW, m_y0 + m_nMdl * m_rowH), &Oru::backB);
    if (m_hoverCol >= 0)
        dc->FillRect(CRect(m_x0 + m_hoverCol * m_colW, 0, m_x0 + (m_hoverCol + 1) * m_colW, bottom), &Oru::blueB);
    if (m_hoverRow >= 0)
        dc->FillRect(CRect(0, m_y0 + m_hoverRow * m_rowH, right, m_y0 + (m_hoverRow + 1) * m_rowH), &Oru::blueB);

    dc->SetBkMode(TRANSPARENT);
    const uint32_t centred = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS;
    dc->SelectObject(&Oru::boldF);
    dc->SetTextColor(kHeadText);
    // A negative col puts the title in the left margin beside its row; a negative row puts it in
    // the strip above its column.
    auto head = [&](const std::string& t, int col, int row) {
        CRect r =
            col < 0 ? CRect(3, m_y0 + row * m_rowH + 3, m_x0 - 3, m_y0 + (row + 1) * m_rowH - 3) : GetRect(col, row);
        if (row < 0)
            r = CRect(m_x0 + col * m_colW + 3, 3, m_x0 + (col + 1) * m_colW - 3, m_y0 - 3);
        dc->DrawText(t, r, centred);
    };
    int row = 0;
    for (COruPtr* pos = m_mdls.GetHeadPos(); pos; ++row) {
        CMdlInf* g = m_mdls.GetNext(pos);
        head(g->m_mdl ? g->m_mdl->m_name : std::string(), -1, row);
    }
    head("Render Time", -1, m_nMdl);
    head("Total Time", -1, m_nMdl + 1);
    int col = 0;
    for (COruPtr* pos = GetHeadPos(); pos; ++col) {
        CDspInf* d = GetNext(pos);
        head(d->m_dsp ? d->m_dsp->m_name : std::string(), col, -1);
    }
    head("TOTAL", m_nDsp, -1);
    CPen* oldPen = dc->SelectObject(&Oru::darkL);
    // Runs to m_nMdl + 2 inclusive, because that many rows need one more line to close the grid;
    // the columns below work the same way.
    for (int r = 0; r <= m_nMdl + 2; ++r) {
        dc->MoveTo(0, m_y0 + r * m_rowH);
        dc->LineTo(right, m_y0 + r * m_rowH);
    }
    for (int c = 0; c <= m_nDsp + 1; ++c) {
        dc->MoveTo(m_x0 + c * m_colW, 0);
        dc->LineTo(m_x0 + c * m_colW, bottom);
    }
    dc->SelectObject(oldPen);

    dc->SelectObject(&Oru::normalF);
    auto cell = [&](const std::string& t, uint32_t colour, int c, int r) {
        dc->SetTextColor(colour);
        dc->DrawText(t, GetRect(c, r), centred);
    };
    for (int c = 0; c <= m_nDsp; ++c)
        for (int r = 0; r < m_nMdl + 2; ++r) {
            uint32_t colour = kGreen;
            const std::string t = CellText(c, r, colour);
            if (!t.empty())
                cell(t, colour, c, r);
        }
    dc->SelectObject(oldFont);
}

void CDspGrp::OnLButtonDblClk(uint32_t flags, CPoint p)
{
    int col, row;
    if (CellAt(p, col, row)) {
        CDspInf* d = GetAt(FindIndex(col));
        CMdlInf* i = d ? d->GetInf(m_mdls.GetAt(m_mdls.FindIndex(row))->m_mdl) : nullptr;
        if (i) {
            i->m_draw = !i->m_draw;
            // The matrix shows the new flag first, then the affected display is redrawn; other
            // displays keep their own flag for the model.
            Update();
            d->RedrawDsp(0);
        }
    }
    COruWnd::OnLButtonDblClk(flags, p);
}

void CDspGrp::OnMouseMove(uint32_t flags, CPoint p)
{
    int col = -1, row = -1;
    if (!CellAt(p, col, row))
        col = row = -1;
    // Update repaints the whole window, so it runs only when the pointer enters another cell, not
    // on each move.
    if (col != m_hoverCol || row != m_hoverRow) {
        m_hoverCol = col;
        m_hoverRow = row;
        Update();
    }
    // Displays and the group take the keyboard focus unless an edit field or a pop-up holds it.
    CWnd* f = CWnd::GetFocus();
    if (!s_inhibitFocus && IsWindowCreated() && f != this && !(f && (f->GetStyle() & (WS_POPUP | 0x80))))
        SetFocus();
    // The focus rule above is the whole of it: the base window's own rule knows only edit fields.
    CWnd::OnMouseMove(flags, p);
}
