// The reporting consoles: adding, updating, filtering, logging and drawing lines, and the routing of the reporting functions to them.
#include "core/report/Console.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iterator>
#include <thread>

#include "core/base/Oru.h"
#include "core/base/OruMsg.h"
#include "core/controls/EBtn.h"
#include "core/controls/ECheck.h"
#include "core/controls/OruGfx.h"
#include "core/settings/ESet.h"
#include "platform/gui/Dialogs.h"
#include "platform/sys/Clock.h"

// Collects report lines in lists and shows them in windows. ConsoleSink, installed by
// InitConsoles, sends each report one of two ways: AddEntry appends to a rolling list, while
// UpdateEntry keeps one line per code in ascending order. Both pass the line to LogEntry, which
// applies the detail mask before writing to the CSV file. Painting is separate from reporting:
// changes set m_changed under m_lock, OnTrigger polls it and Draw clears it. Methods that hold
// m_lock call others that take it again, so the lock must stay re-entrant.
ORU_IMPLEMENT_DYNCREATE(CConsole, COruWnd)
ORU_IMPLEMENT_DYNCREATE(CCslAlarm, CConsole)
ORU_IMPLEMENT_DYNCREATE(CCslComms, CConsole)

namespace Oru {
CConsole* csl = nullptr;
CCslComms* comms = nullptr;
CConsole* status = nullptr;
CCslAlarm* alarm = nullptr;
} // namespace Oru

namespace {

struct FilterBox {
    uint32_t bit;
    int width;
    const char* label;
    const char* tip;
};
// Bits 0x10 to 0x2000 select code groups and must agree with the shift in Passes; 0x1 and 0x2 are
// matched against the bits of a line's level.
const FilterBox kFilters[] = {
    {0x10, 25, "1", "Display status 0 - 1000"},
    {0x20, 25, "2", "Display status 1000 - 2000"},
    {0x40, 25, "3", "Display status 2000 - 3000"},
    {0x80, 25, "4", "Display status 3000 - 4000"},
    {0x100, 25, "5", "Display status 4000 - 5000"},
    {0x200, 25, "6", "Display status 5000 - 6000"},
    {0x400, 25, "7", "Display status 6000 - 7000"},
    {0x800, 25, "8", "Display status 7000 - 8000"},
    {0x1000, 25, "9", "Display status 8000 - 9000"},
    {0x2000, 25, "10", "Display status 9000 - 10000 and above"},
    {0x1, 60, "Detailed", "Display the detailed level of information"},
    {0x2, 60, "Verbose", "Display the verbose level of information"},
};

// A line's colour by its level: information, notice, warning, and failure. A failure (a unit that stopped
// answering, a move that timed out) is what the operator must see most: it gets a red of its own.
constexpr COLORREF kLevelColours[] = {0x00FF00, 0xFFFF00, 0xFF6666, 0x3030FF};

// The level is read as a bit set, so level 0 needs no level bit and level 3 needs both 0x1 and
// 0x2. The code must also have its thousand's group switched on: 4250 / 1000 + 4 gives bit 8,
// which is 0x100. Codes above 9999 are clamped into the last group, 0x2000.
bool Passes(const CECEntry& e, uint32_t mask)
{
    const uint32_t level = uint32_t(e.m_level);
    const uint32_t group = 1u << (std::min<uint32_t>(e.m_code, 9999) / 1000 + 4);
    return (level & mask) == level && (mask & group) != 0;
}

void InsLogTo(CConsole* c)
{
    c->InsText(45, "Log To");
    CECtrl* chk = c->InsCtrl(15, ECT_CHECK, c->m_logOn);
    // The check and the button work directly on m_logOn and m_logFile, which LogEntry reads on
    // reporting threads, so both controls are given the console's lock.
    chk->SetMutex(&c->m_lock);
    CEBtn* btn = c->InsBtn(180, "", 0, c, &CConsole::OnBrowse);
    btn->Init(&c->m_logFile);
    btn->SetMutex(&c->m_lock);
    btn->m_style.format = DT_PATH_ELLIPSIS | DT_VCENTER | DT_SINGLELINE;
}

// The alarm side of the reporting functions: sound and broadcast on the raising thread, with a copy
// of the line, so no receiver ever holds a line another thread may remove.
void RaiseAlarm(uint32_t code, int state, const std::string& text)
{
    CECEntry copy;
    int s = state;
    // False means state -1 cleared the code, so there is nothing to announce. For an acknowledged
    // line s comes back as -1, which stops both the sound and the broadcast below.
    if (!Oru::alarm->UpdateEntry(code, s, text, &copy))
        return;
    // State 1 sounds on every report, state 3 only when the count is 1: on a new line, and again
    // after 1000 updates because the count wraps.
    if ((s == 1 || (s == 3 && copy.m_count == 1)) && !(Oru::options & Oru::OPT_MUTE_ALL)) {
        ++CCslAlarm::s_sounds;
        Oru::Snd(Oru::SND_ALARM);
    }
    if (s >= 0)
        COruWnd::InfoMsg(ORUMSG_ALARM, &copy);
}

void ConsoleSink(const Oru::Report& r)
{
    switch (r.kind) {
    // Rolling lines carry code 0, so in the filter they belong to the first group, 0x10.
    case Oru::ReportKind::Console: Oru::csl->AddEntry(0, r.level, r.text); break;
    case Oru::ReportKind::Comms: Oru::comms->AddEntry(0, r.level, r.text); break;
    case Oru::ReportKind::Status: {
        // UpdateEntry may write -1 back into its state argument; the report is const, so it gets a
        // local to write to.
        int s = r.state;
        Oru::status->UpdateEntry(r.code, s, r.text);
        break;
    }
    case Oru::ReportKind::Alarm: RaiseAlarm(r.code, r.state, r.text); break;
    }
}

} // namespace

// ---- CConsole ----

CConsole::CConsole()
{
    m_buffered = 1;
    // Every console, also one made by class name from a page's layout, redraws from the main
    // loop's trigger.
    s_trigRx.AddTail(this);
}

CConsole::~CConsole()
{
    Unlink();
    CMutexLock g(m_lock);
    m_entries.clear();
}

// Code 42 with count 3 at five past two gives "00042.003 (14:05:00) :" when keyed, and "00042.
// (14:05:00) :" when not. The message is appended straight after the colon.
std::string CConsole::Prefix(uint32_t code, int count, bool keyed, int64_t t)
{
    // A time that cannot be split shows as midnight. The clock's fields go straight into the one
    // Format: every report passes here, under the console's lock.
    std::tm parts{};
    Sys::LocalParts(std::time_t(t), parts);
    if (keyed)
        return Oru::Format("%05u.%03d (%02d:%02d:%02d) :", code, count, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return Oru::Format("%05u. (%02d:%02d:%02d) :", code, parts.tm_hour, parts.tm_min, parts.tm_sec);
}

void CConsole::AddEntry(uint32_t code, int level, const std::string& text)
{
    if (level == -1)
        return;
    CMutexLock g(m_lock);
    m_changed = 1;
    // A new line starts unselected: a selection belongs to the line the user clicked.
    CECEntry e;
    // The oldest line goes before the new one is added. With a limit of 20, the add that finds
    // m_added at 19 drops one line and ends at 19 again, so at most 19 lines stand.
    if (m_added + 1 >= m_limit && !m_entries.empty()) {
        --m_added;
        m_entries.pop_front();
    }
    e.m_level = level;
    e.m_code = code;
    e.m_text = Prefix(code, 0, false, e.m_time) + text;
    // Logging comes before the move below, which takes the text out of e.
    LogEntry(e);
    m_entries.push_back(std::move(e));
    ++m_added;
    m_changed = 1;
}

// Relies on the list being sorted by code with one line per code. An update changes the line in
// place, so its acknowledgement and selection marks survive.
bool CConsole::UpdateEntry(uint32_t code, int& state, const std::string& text, CECEntry* copy)
{
    if (state == -1) {
        ClearEntry(code);
        return false;
    }
    CECEntry line;
    {
        CMutexLock g(m_lock);
        m_changed = 1;
        auto it = m_entries.begin();
        for (; it != m_entries.end(); ++it) {
            if (it->m_code == code) {
                it->m_level = state;
                it->m_time = std::time(nullptr);
                // Wraps from 999 to 0, so the count always fits the three digits of the prefix.
                it->m_count = (it->m_count + 1) % 1000;
                it->m_text = Prefix(code, it->m_count, true, it->m_time) + text;
                break;
            }
            if (it->m_code > code) {
                it = m_entries.end();
                break;
            }
        }
        if (it == m_entries.end() || it->m_code != code) {
            auto at =
                std::find_if(m_entries.begin(), m_entries.end(), [&](const CECEntry& e) { return e.m_code > code; });
            CECEntry e;
            e.m_level = state;
            e.m_code = code;
            e.m_count = 1;
            e.m_text = Prefix(code, 1, true, e.m_time) + text;
            it = m_entries.insert(at, std::move(e));
        }
        // Copied while the lock is held, because another thread may erase the line as soon as it
        // is released. The file write and the caller then work on the copy.
        line = *it;
    }
    LogEntry(line);
    // Only the caller's state turns into -1; the line and its copy keep the reported level.
    if (line.m_ack)
        state = -1;
    if (copy)
        *copy = std::move(line);
    return true;
}

void CConsole::ClearEntry(uint32_t code)
{
    CMutexLock g(m_lock);
    auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const CECEntry& e) { return e.m_code == code; });
    // An acknowledged line outlives the clearing of its code. It goes when the code is cleared
    // again after the acknowledgement is taken back, or with ClearList.
    if (it != m_entries.end() && !it->m_ack)
        m_entries.erase(it);
    m_changed = 1;
}

void CConsole::ClearList()
{
    CMutexLock g(m_lock);
    m_entries.clear();
    // Must go back to 0 with the list, otherwise AddEntry would count lines that are gone and
    // start dropping new ones too early.
    m_added = 0;
    m_changed = 1;
}

CECEntry* CConsole::FindEntry(uint32_t code)
{
    for (CECEntry& e : m_entries)
        if (e.m_code == code)
            return &e;
    return nullptr;
}

CECEntry* CConsole::FindIndex(int n)
{
    if (n < 0)
        return nullptr;
    for (CECEntry& e : m_entries)
        if (n-- == 0)
            return &e;
    return nullptr;
}

std::vector<CECEntry> CConsole::Snapshot()
{
    CMutexLock g(m_lock);
    // The vector is filled before the lock guard is destroyed, so the copy is consistent.
    return {m_entries.begin(), m_entries.end()};
}

int CConsole::TestEntry(const CECEntry& e)
{
    CMutexLock g(m_lock);
    return Passes(e, m_detail) ? 1 : 0;
}

void CConsole::LogEntry(const CECEntry& e)
{
    std::string file;
    {
        CMutexLock g(m_lock);
        // The log uses the same mask as the display: a line filtered out of view is not written
        // either.
        if (!m_logOn || !Passes(e, m_detail) || m_logFile.empty())
            return;
        // The path is copied so that the file is written without this method's own hold on the
        // lock, while OnBrowse or SetLog may change m_logFile.
        file = m_logFile;
    }
    // A failure raises an alarm, which the alarm console logs; AppendToFile stays quiet about a file
    // it is already failing to write on this thread, so the chain ends there.
    Oru::AppendToFile(file, "%s\n", Oru::CsvField(e.m_text).c_str());
}

void CConsole::SetupCsl(int kind)
{
    static const char* const names[] = {"Logs/Console.csv", "Logs/Status.csv", "Logs/Alarms.csv"};
    if (kind < 0 || kind > 2)
        return;
    CMutexLock g(m_lock);
    // Joined without a separator, so dataDir has to end in one. A kind outside 0 to 2 leaves the
    // path as it was.
    m_logFile = Oru::dataDir + names[kind];
}

void CConsole::OnBrowse()
{
    std::string path = GetLogFile();
    const size_t slash = path.find_last_of('/');
    path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "*.csv";
    s_inhibitFocus = 1;
    const bool ok = Gui::SaveFileDialog("Select CSV to save data to", path,
                                        {{"CSV Files (*.csv)", "*.csv"}, {"All Files", "*.*"}}, false, this);
    s_inhibitFocus = 0;
    if (!ok)
        return;
    {
        // The lock is taken only now, not around the dialog, so reporting threads are not held up
        // while the user chooses.
        CMutexLock g(m_lock);
        m_logFile = path;
    }
    UpdateCtrls();
}

void CConsole::DeSelectAll()
{
    CMutexLock g(m_lock);
    for (CECEntry& e : m_entries)
        e.m_marks &= ~uint32_t(CECEntry::MARK_SELECTED);
}

bool CConsole::SelectIndex(int n)
{
    CMutexLock g(m_lock);
    // Clearing comes first, so an index without a line leaves nothing selected.
    DeSelectAll();
    CECEntry* e = FindIndex(n);
    if (!e)
        return false;
    e->m_marks |= CECEntry::MARK_SELECTED;
    m_changed = 1;
    return true;
}

void CConsole::SetDetail(uint32_t mask)
{
    CMutexLock g(m_lock);
    m_detail = mask;
    m_changed = 1;
}

uint32_t CConsole::GetDetail()
{
    CMutexLock g(m_lock);
    return m_detail;
}

void CConsole::SetLog(int on, const std::string& file)
{
    CMutexLock g(m_lock);
    m_logOn = on;
    // An empty name switches logging on or off and keeps the current path.
    if (!file.empty())
        m_logFile = file;
}

std::string CConsole::GetLogFile()
{
    CMutexLock g(m_lock);
    return m_logFile;
}

void CConsole::SetupCtrls()
{
    SetPos(5, 2);
    for (const FilterBox& f : kFilters) {
        // All boxes share m_detail and each is tied to its own bit through m_mask. The cast
        // depends on ECT_CHECK creating a CECheck.
        auto* c = static_cast<CECheck*>(InsCtrl(f.width, ECT_CHECK, m_detail));
        c->SetMutex(&m_lock);
        c->m_mask = int(f.bit);
        c->m_text = f.label;
        c->m_tip = f.tip;
        c->SetCallback(this, &CConsole::OnFilterChanged);
    }
    ShiftX(5);
    InsLogTo(this);
}

void CConsole::OnFilterChanged()
{
    CMutexLock g(m_lock);
    m_changed = 1;
}

void CConsole::OnTrigger(double, double)
{
    // A busy lock skips this trigger's redraw; the next trigger catches up. (Polled rather than a
    // timed wait: the timed lock is invisible to ThreadSanitizer, which then flags the unlock.)
    bool locked = m_lock.TryLock();
    // Four more tries with 250 microsecond sleeps keep the main loop waiting for about a
    // millisecond.
    for (int i = 0; !locked && i < 4; ++i) {
        std::this_thread::sleep_for(std::chrono::microseconds(250));
        locked = m_lock.TryLock();
    }
    if (!locked)
        return;
    // The flag is read but not reset here. Draw resets it, so a change made while the window is
    // hidden is still pending when it becomes visible.
    const bool changed = m_changed != 0;
    m_lock.Unlock();
    // Only a change repaints: an idle console costs nothing per trigger.
    if (changed && GetSafeHwnd() && IsWindowVisible())
        RedrawWnd();
}

void CConsole::Draw(CDC* dc)
{
    {
        CMutexLock g(m_lock);
        // Reset before the lines are read: a report arriving between the two locks sets it again
        // and costs one extra repaint instead of being missed.
        m_changed = 0;
    }
    ++m_paints;
    CRect client;
    GetClientRect(&client);
    dc->SetBkMode(TRANSPARENT);
    dc->SelectObject(&Oru::medF);
    dc->SelectObject(&Oru::darkL);
    dc->SelectObject(&Oru::backB);
    dc->FillRect(client, &Oru::blackB);
    dc->FillRect(CRect(client.left, client.top, client.right, client.top + 18), &Oru::greyB);
    // Rows start below the 18 pixel control strip and are 14 high; LineAt divides by the same
    // numbers, so change them together.
    CRect line(client.left + 5, 18, client.right - 5, 18 + 14);
    CMutexLock g(m_lock);
    for (const CECEntry& e : m_entries) {
        if (!Passes(e, m_detail))
            continue;
        // Status levels are whatever state the caller passed, so values outside the colour table
        // are skipped before they can index it.
        if (e.m_level < 0 || e.m_level >= int(std::size(kLevelColours)))
            continue;
        if (e.m_marks & CECEntry::MARK_SELECTED)
            dc->Rectangle(line);
        // COLORREF holds red in its low byte, so 0x3030FF is a red and 0xFFFF00 is cyan.
        dc->SetTextColor(kLevelColours[e.m_level]);
        dc->DrawText(e.m_text, line, DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        line.OffsetRect(0, 14);
    }
}

std::string CConsole::GetTopic()
{
    {
        CMutexLock g(m_lock);
        for (const CECEntry& e : m_entries)
            if (e.m_marks & CECEntry::MARK_SELECTED)
                return Oru::Format("%03u0", e.m_code / 10);
    }
    return m_topic;
}

void CConsole::Settings(CESetObj& obj)
{
    CMutexLock g(m_lock);
    obj.Item("Log", m_logOn);
    obj.Item("FName", m_logFile);
    // Item works on an int, so the mask goes through a signed local, and whatever Item leaves
    // there becomes the mask.
    int detail = int(m_detail);
    obj.Item("CslDetail", detail);
    m_detail = uint32_t(detail);
    m_changed = 1;
}

void CConsole::OnLButtonDown(uint32_t flags, CPoint p)
{
    COruWnd::OnLButtonDown(flags, p);
    if (SelectIndex(LineAt(p)) && GetSafeHwnd())
        Invalidate();
}

void CConsole::OnLButtonDblClk(uint32_t flags, CPoint p)
{
    // The double click is a press again, then help for the line under the mouse.
    OnLButtonDown(flags, p);
    bool hit;
    {
        CMutexLock g(m_lock);
        hit = FindIndex(LineAt(p)) != nullptr;
    }
    if (hit)
        Oru::SpawnHelp();
}

// ---- CCslAlarm ----

CCslAlarm::CCslAlarm()
{
    m_name = "Alarms";
}

// Cells are 16 pixels wide, and an acknowledged line shows the cell at 48 whatever its level.
int CCslAlarm::LampX(const CECEntry& e)
{
    if (e.m_ack)
        return 48;
    switch (e.m_level) {
    case 1: return 16;
    case 2: return 32;
    case 3: return 0;
    default: return 64;
    }
}

void CCslAlarm::Draw(CDC* dc)
{
    {
        CMutexLock g(m_lock);
        m_changed = 0;
    }
    ++m_paints;
    CRect client;
    GetClientRect(&client);
    dc->FillRect(client, &Oru::blackB);
    dc->SetBkMode(TRANSPARENT);
    dc->SelectObject(&Oru::darkL);
    dc->SelectObject(&Oru::backB);
    dc->SetTextColor(0xCCCCCC);
    dc->SelectObject(&Oru::medF);
    CRect line(client.left, 0, client.right, 18);
    CMutexLock g(m_lock);
    // No filter is applied, so row n is list line n, and the 18 pixel rows from the top match this
    // class's LineAt.
    for (const CECEntry& e : m_entries) {
        if (e.m_marks & CECEntry::MARK_SELECTED)
            dc->Rectangle(line);
        dc->BitBlt(5, line.top + 1, 16, line.Height() - 2, &Oru::leds, LampX(e), 0, SRCCOPY);
        dc->DrawText(e.m_text, CRect(22, line.top, line.right, line.bottom), DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        line.OffsetRect(0, 18);
    }
}

void CCslAlarm::OnLButtonDown(uint32_t flags, CPoint p)
{
    CWnd::OnLButtonDown(flags, p);
    {
        // One hold covers both SelectIndex and FindIndex, so the line just selected cannot vanish
        // in between and e is not null.
        CMutexLock g(m_lock);
        if (!SelectIndex(LineAt(p)))
            return;
        // This range lies inside the lamp, drawn from x 5 and 16 wide; a click elsewhere on the
        // row only selects it.
        if (p.x >= 6 && p.x <= 20) {
            CECEntry* e = FindIndex(LineAt(p));
            e->m_ack = e->m_ack ? 0 : 1;
        }
    }
    if (GetSafeHwnd())
        Invalidate();
}

// ---- CCslComms ----

void CCslComms::SetupCtrls()
{
    SetPos(10, 2);
    InsLogTo(this);
}

// ---- set-up and routing ----

namespace Oru {

// Doubling the quotes lets a CSV reader restore the text: a,"b" is written as "a,""b""".
std::string CsvField(const std::string& text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

void InitConsoles()
{
    // A repeated call keeps the existing consoles and their lines, but sets the log paths below
    // again.
    if (!csl) {
        csl = new CConsole;
        comms = new CCslComms;
        status = new CConsole;
        alarm = new CCslAlarm;
        csl->m_name = "Console";
        comms->m_name = "Comms";
        status->m_name = "Status";
        alarm->m_name = "Alarms";
        for (CConsole* c : {csl, static_cast<CConsole*>(comms), status, static_cast<CConsole*>(alarm)})
            c->m_topic = "The Output Window";
    }
    csl->SetupCsl(0);
    status->SetupCsl(1);
    alarm->SetupCsl(2);
    comms->SetLog(comms->m_logOn, dataDir + "Logs/Comms.csv");
    // Comes last because ConsoleSink uses the four pointers without a null check.
    SetReportSink(&ConsoleSink);
}

} // namespace Oru
