// The sonar status window: the sonar table copied from the status list, its paging and the firmware update button, and the pure cell texts of its columns.
#include "program/status/LumStatWnd.h"

#include "core/base/Oru.h"
#include "core/base/OruMsg.h"
#include "core/base/OruReport.h"
#include "core/controls/EBtn.h"
#include "core/controls/OruGfx.h"
#include "platform/gui/App.h"
#include "platform/sys/Sync.h"
#include "platform/sys/UdpSocket.h"
#include "program/firmware/FirmwareFiles.h"
#include "program/firmware/LumaroFirmwareLoader.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "sonarnet/LumaroComms.h"
#include "task/framework/Task.h"
#include "task/framework/TskInf.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

// Turns the shared list of sonar status records into a paged table with a firmware update button.
// Polls and info broadcasts drive it: a poll pages the list and asks for a redraw, and a broadcast
// keeps the online flag and refreshes the button. Drawing, the button and the update all start
// from Snapshot, which copies the records under the status lock and puts them in display order, so
// the slower work runs on copies. The cell texts are functions of such a copy, the online flag and
// a tick, and take no lock. m_first is the shared paging position: columns, button state and
// update plan start at that index of the snapshot.
ORU_IMPLEMENT_DYNCREATE(CLumStatWnd, COruWnd)

namespace {

// Users from this level on are offered an update of every head that has a firmware file.
constexpr int kUpdateAnyLevel = 4;
// The nine bits are compared as one value, not tested bit by bit: 0x201 masks to 1 and matches
// kBootedIntoBootloader, while 0x003 masks to 3 and does not.
constexpr uint32_t kBootStateBits = 0x1FF;
constexpr uint32_t kBootedIntoBootloader = 1;

// The head of both status windows' tables, and its bands.
constexpr uint32_t kHeadColour = 0xAAAAAA;
constexpr uint32_t kLabelColour = 0xDDDDDD;
constexpr int kBandH = 18;
constexpr int kLabelX = 25;

bool HasShown(const CEBtn* b)
{
    return b && (b->m_flags & ECF_SHOWN);
}

// Sets one flag of a button; its window is updated only when the flag changes.
void SetBtnFlag(CEBtn* b, int flag, bool on)
{
    // Both sides are reduced to bool because the masked flag keeps its bit value, which would not
    // compare equal to true. A null button is ignored, so callers need not check the result of
    // InsBtn.
    if (!b || bool(b->m_flags & flag) == on)
        return;
    b->SetFlag(flag, on);
    if (b->GetSafeHwnd())
        b->Update(1);
}

} // namespace

// ---- cell texts ----

namespace SonarCells {

std::string Address(uint32_t a)
{
    const Sys::IPv4Address ip = Sys::IPv4Address::FromNumber(a);
    return Oru::Format("%d.%d.%d.%d", int(ip[0]), int(ip[1]), int(ip[2]), int(ip[3]));
}

std::string Mac(const uint16_t (&m)[3])
{
    // The words are stored last first, with the high byte of each leading: {0x0506, 0x0304,
    // 0x0102} reads 01:02:03:04:05:06.
    return Oru::Format("%02x:%02x:%02x:%02x:%02x:%02x", m[2] >> 8, m[2] & 0xFF, m[1] >> 8, m[1] & 0xFF, m[0] >> 8,
                       m[0] & 0xFF);
}

const char* BootloaderState(uint32_t statusFlags, bool fallenBack)
{
    // The boot state is tested before fallenBack, so a head with both reads "Bootloader booted".
    if ((statusFlags & kBootStateBits) == kBootedIntoBootloader)
        return "Bootloader booted";
    return fallenBack ? "Fallen back to Bootloader" : nullptr;
}

std::string Status(const ShownSonar& s, int online)
{
    const CLumStatus& st = s.st;
    // The bootloader bit counts in either flag word, whereas the boot state is taken from
    // StatusFlags alone.
    const bool fallenBack = ((st.StatusFlags | st.StatusFlags2) & CLumStatus::STATUS_BOOTLOADER) != 0;
    if (const char* boot = BootloaderState(st.StatusFlags, fallenBack))
        return boot;
    // "Online" needs both a configured sonar and an online system. A sonar outside the task
    // therefore reads "Busy" while something is connected to it, and so does a configured one
    // while the system is offline.
    std::string text = s.configured && online ? "Online" : st.ConnectedIp != 0 ? "Busy" : "Offline";
    // One warning at most is added, with over temperature winning over out of water. It follows
    // any of the three states, so "Offline - Over temp" is possible.
    if (st.Warnings & CLumStatus::WARN_OVER_TEMP)
        text += " - Over temp";
    else if (st.Warnings & CLumStatus::WARN_OUT_OF_WATER)
        text += " - Out of water";
    return text;
}

int32_t OnlineMarker(const ShownSonar& s, int online)
{
    const std::string text = Status(s, online);
    // A prefix test, because Status may append a warning: "Online - Out of water" still gives 1.
    // "Busy" and the bootloader texts match neither prefix and keep the record's old marker.
    if (text.rfind("Online", 0) == 0)
        return 1;
    if (text.rfind("Offline", 0) == 0)
        return 0;
    return s.st.Online;
}

std::string InternalTemps(const CLumStatus& st)
{
    const double* t = st.Temps; // t[0] is t1
    // The meaning of an index depends on the platform: t[0] and t[1] are amplifier readings here,
    // but on a Mk2 head they are the second FPGA figure and the HSC one.
    if (!CTask::IsMk2Platform(st.SonarType))
        return "PSU[" + PercentText(t[4]) + "],FPGA[" + PercentText(t[5]) + "],TX[" + PercentText(t[6]) + "]";
    const std::string fpga = "FPGA[" + PercentText(t[5]) + "/" + PercentText(t[0]) + "],HSC[" + PercentText(t[1]) + "]";
    if (CTask::IsQ49(st.SonarType))
        return fpga;
    return fpga + ",TX[" + PercentText(t[6]) + "],PSU[" + PercentText(t[4]) + "]";
}

std::string AmplifierTemps(const CLumStatus& st, uint32_t now)
{
    const double* t = st.Temps;
    if (!CTask::IsMk2Platform(st.SonarType))
        return PercentText(t[0]) + " / " + PercentText(t[1]) + " / " + PercentText(t[2]) + " / " + PercentText(t[3]);
    // The unsigned difference survives the tick counter's wrap: now 100 and a last tick of
    // 0xFFFFFF9C give 200 ms. An age of exactly 2000 still shows values. A last tick later than
    // now wraps to a huge age and reads "N/A".
    if (uint32_t(now - st.LastTempTick) > kTempAgeMs)
        return "N/A";
    // Front ends in pairs after the FPGA: two pairs on a Q49, four on the others.
    const int pairs = CTask::IsQ49(st.SonarType) ? 2 : 4;
    std::string text = "FPGA[" + PercentText(t[2]) + "],AFE";
    for (int p = 0; p < pairs; ++p) {
        if (p > 0)
            text += ',';
        // Appended piece by piece: a literal put in front of a temporary trips GCC 12's -Wrestrict.
        text += '[';
        // Pair p uses t[7 + 2p] and t[8 + 2p]: the first is t[7]/t[8], a Q49 ends at t[10] and the
        // others at t[14], so Temps must hold at least 15 values.
        text += PercentText(t[7 + 2 * p]);
        text += '/';
        text += PercentText(t[8 + 2 * p]);
        text += ']';
    }
    return text;
}

std::string LinkType(uint16_t f)
{
    if (!(f & CLumStatus::LINK_VDSL))
        return "Ethernet";
    return f & CLumStatus::LINK_NEGOTIATING ? "VDSL (Negotiating)" : "VDSL";
}

std::string LinkQuality(uint16_t q)
{
    // Zero stands for no reading here, so a quality of 0% cannot be shown.
    return q == 0 ? "---" : Oru::Format("%d%%", int(q));
}

std::string PercentText(double percent)
{
    // NaN and infinity give "---". Finite values are rounded, so 72.6 reads "73"; the percent sign
    // is left to the row label.
    return std::isfinite(percent) ? Oru::Format("%.0lf", percent) : "---";
}

int ColumnWidth(const CLumStatus& st)
{
    return CTask::IsMk2Platform(st.SonarType) ? 270 : 200;
}

namespace {

using C = SonarCellContext;

std::string LinkSpeed(const CLumStatus& st)
{
    // VDSL shows both speeds with one decimal; Ethernet shows the second entry alone, so
    // LinkSpeeds[1] must be filled for both link types.
    if (st.LinkFlags & CLumStatus::LINK_VDSL)
        return Oru::Format("%.1lf / %.1lf Mbps", st.LinkSpeeds[0], st.LinkSpeeds[1]);
    return Oru::Format("%.0lf Mbps", st.LinkSpeeds[1]);
}

std::string Counters(const CLumStatus& st)
{
    return Oru::Format("%lu / %lu / %lu (%lu)", static_cast<unsigned long>(st.StatusPackets),
                       static_cast<unsigned long>(st.Dropped), static_cast<unsigned long>(st.Resent),
                       static_cast<unsigned long>(st.Lost));
}

// The y values step by 18, the band height, and must stay in line with the bands DrawHead paints
// from 41 to 257. Draw finds the firmware cell as entry 1, so a row inserted above it would move
// the orange highlight. The lambdas must stay without captures to convert to Row's function
// pointer.
const Row kRows[] = {
    {"Sonar ID", 41, [](const ShownSonar& s, const C&) { return Oru::Format("%d", int(s.st.SonarId)); }},
    {"Firmware Version", 59,
     [](const ShownSonar& s, const C&) {
         return CTask::GetLumDescription(s.st.SonarType, s.st.BfVersion, s.st.DaVersion);
     }},
    {"Sonar IP Address", 77, [](const ShownSonar& s, const C&) { return Address(s.st.IpAddress); }},
    {"Subnet Mask", 95, [](const ShownSonar& s, const C&) { return Address(s.st.SubnetMask); }},
    {"Connected IP Address", 113, [](const ShownSonar& s, const C&) { return Address(s.st.ConnectedIp); }},
    {"Sonar MAC Address", 131, [](const ShownSonar& s, const C&) { return Mac(s.st.Mac); }},
    {"Sonar Operational Status", 149, [](const ShownSonar& s, const C& c) { return Status(s, c.online); }},
    {"Internal Temperature (% of Limit)", 167, [](const ShownSonar& s, const C&) { return InternalTemps(s.st); }},
    {"Amplifier Temperatures (% of Limit)", 185,
     [](const ShownSonar& s, const C& c) { return AmplifierTemps(s.st, c.now); }},
    {"Link Type", 203, [](const ShownSonar& s, const C&) { return LinkType(s.st.LinkFlags); }},
    {"Link Speed", 221, [](const ShownSonar& s, const C&) { return LinkSpeed(s.st); }},
    {"Link Quality", 239, [](const ShownSonar& s, const C&) { return LinkQuality(s.st.LinkQuality); }},
    {"Packet / Dropped / Resent (L)", 257, [](const ShownSonar& s, const C&) { return Counters(s.st); }},
};

} // namespace

std::span<const Row> Rows()
{
    return kRows;
}

} // namespace SonarCells

// ---- the window ----

CLumStatWnd::CLumStatWnd()
{
    SetPos(240, 23);
    SetCtrlY(18);
    m_prevBtn = InsBtn(14, "", kPrevBitmap, this, &CLumStatWnd::OnPrev);
    m_nextBtn = InsBtn(14, "", kNextBitmap, this, &CLumStatWnd::OnNext);
    SetPos(211, 60);
    SetCtrlY(16);
    m_updateBtn = InsBtn(60, "Update...", 0, this, &CLumStatWnd::OnUpdate);
    if (m_updateBtn)
        m_updateBtn->m_topic = "Firmware Update";
    // Hidden until there is something to act on: Page brings back the paging buttons from two
    // sonars up, and RefreshUpdateBtn or Draw the update button.
    for (CEBtn* b : {m_prevBtn, m_nextBtn, m_updateBtn})
        SetBtnFlag(b, ECF_SHOWN, false);
    s_pollRx.AddTail(this);
    s_infoRx.AddTail(this);
    m_buffered = 1;
    m_loader = new CLumaroFirmwareLoader();
}

CLumStatWnd::~CLumStatWnd()
{
    Unlink();
    // Dropped before the loader is deleted, so that a refresh still queued for the main thread
    // finds its weak pointer expired and does not reach m_loader.
    m_self.reset();
    delete m_loader;
}

void CLumStatWnd::SetOption(const std::string& key, const std::string& value)
{
    COruWnd::SetOption(key, value);
    if (key != "Task")
        return;
    // A name that finds no task, or one whose owner is not a CTskLumaro, leaves the previous
    // m_task in place.
    if (CTskInf* inf = CTask::GetTask(value); inf && inf->Owner())
        if (auto* task = dynamic_cast<CTskLumaro*>(inf->Owner()))
            m_task = task;
}

std::vector<int> CLumStatWnd::ConfiguredIds() const
{
    std::vector<int> ids;
    // Without a task the list is empty, so no sonar counts as configured and the update button can
    // be shown but not enabled. The clamp keeps the slot loop within 1 to kHeads.
    const int n = m_task ? std::clamp(int(m_task->NPings), 0, int(CTskLumaro::kHeads)) : 0;
    for (int i = 1; i <= n; ++i)
        if (m_task->ConfiguredId(i) != 0)
            ids.push_back(m_task->ConfiguredId(i));
    return ids;
}

bool CLumStatWnd::IsFlagged(const CLumStatus& st) const
{
    const FirmwareTable& files = CLumaroFirmwareLoader::Files();
    // A firmware file for the sonar type is required in both cases; the user level only replaces
    // the need for an update, so at level 4 an up-to-date head is flagged too.
    return m_loader && files.HasEntry(st.SonarType) && (NeedsUpdate(st, files) || Oru::oruLevel >= kUpdateAnyLevel);
}

std::vector<ShownSonar> CLumStatWnd::Snapshot(bool markOnline)
{
    const std::vector<int> configured = ConfiguredIds();
    const auto isConfigured = [&configured](const CLumStatus* st) {
        // Goes by id, so a second record with a configured id is marked configured as well, even
        // though it is listed among the rest.
        return std::find(configured.begin(), configured.end(), int(st->SonarId)) != configured.end();
    };
    std::vector<ShownSonar> shown;
    {
        // order holds pointers into the shared list, so the lock has to last until the records are
        // copied into shown.
        CMutexLock hold(CTask::s_lumStLock);
        std::vector<CLumStatus*> order;
        const auto add = [&order](CLumStatus* st) {
            // Compares records, not ids: it keeps the second pass from repeating the configured
            // ones, and a repeated configured id from adding its record twice. Ids 9, 7 against a
            // list of 7, 8, 9, 9 give 9, 7, 8 and the second 9.
            if (std::find(order.begin(), order.end(), st) == order.end())
                order.push_back(st);
        };
        // The configured sonars first, in the task's order, each by its first record; then the rest.
        for (int id : configured)
            for (COruPtr* pos = CTask::s_lumStatus.GetHeadPos(); pos;)
                if (CLumStatus* st = CTask::s_lumStatus.GetNext(pos); st->SonarId == id) {
                    add(st);
                    break;
                }
        for (COruPtr* pos = CTask::s_lumStatus.GetHeadPos(); pos;)
            add(CTask::s_lumStatus.GetNext(pos));
        for (size_t i = 0; i < order.size(); ++i) {
            ShownSonar s{*order[i], isConfigured(order[i]), false};
            // The marker goes into the listed record as well as the copy, which is why this
            // happens under the lock. Sonars paged out to the left keep their old marker.
            if (markOnline && int(i) >= m_first)
                s.st.Online = order[i]->Online = SonarCells::OnlineMarker(s, m_online);
            shown.push_back(s);
        }
    }
    // The firmware table is the main thread's own: no status lock needed to read it.
    for (ShownSonar& s : shown)
        s.flagged = IsFlagged(s.st);
    return shown;
}

void CLumStatWnd::Page(int n)
{
    if (n < 2) {
        m_first = 0;
        SetBtnFlag(m_prevBtn, ECF_SHOWN, false);
        SetBtnFlag(m_nextBtn, ECF_SHOWN, false);
        return;
    }
    // The list may have shrunk since the last call: with m_first 5 and n 3 the view moves to 2,
    // the last sonar, where Prev is enabled and Next is not.
    m_first = std::clamp(m_first, 0, n - 1);
    SetBtnFlag(m_prevBtn, ECF_SHOWN, true);
    SetBtnFlag(m_nextBtn, ECF_SHOWN, true);
    SetBtnFlag(m_prevBtn, ECF_ENABLED, m_first > 0);
    SetBtnFlag(m_nextBtn, ECF_ENABLED, m_first + 1 < n);
}

void CLumStatWnd::RefreshUpdateBtn()
{
    // A running update hides the button; the poll that finds the loader idle again brings it back
    // through this method.
    if (!m_loader || m_loader->IsBusy()) {
        SetBtnFlag(m_updateBtn, ECF_SHOWN, false);
        SetBtnFlag(m_updateBtn, ECF_ENABLED, false);
        return;
    }
    const std::vector<ShownSonar> shown = Snapshot();
    bool show = false, enable = false;
    for (size_t i = size_t(std::max(m_first, 0)); i < shown.size(); ++i) {
        show = show || shown[i].flagged;
        // Stricter than show: a flagged sonar that is not configured, or any while online, leaves
        // the button visible but greyed.
        enable = enable || (shown[i].flagged && shown[i].configured && m_online == 0);
    }
    SetBtnFlag(m_updateBtn, ECF_SHOWN, show);
    SetBtnFlag(m_updateBtn, ECF_ENABLED, enable);
}

void CLumStatWnd::OnPrev()
{
    if (m_first > 0)
        --m_first;
    Page(CTask::GetLumCount());
    RedrawWnd();
}

void CLumStatWnd::OnNext()
{
    // The count can change between this test and the next call, so Page clamps the index again.
    if (m_first + 1 < CTask::GetLumCount())
        ++m_first;
    Page(CTask::GetLumCount());
    RedrawWnd();
}

void CLumStatWnd::OnUpdate()
{
    if (m_online || !m_loader || m_loader->IsBusy())
        return;
    // The system must not go online by itself while heads are being programmed.
    Oru::oruAutoOnline = 0;
    SetBtnFlag(m_updateBtn, ECF_ENABLED, false);
    // Set before Start, so that even an update that ends at once is still announced by the next
    // poll that sees sonars.
    m_updateRequested.Set(1);
    m_loader->Reset();
    const std::vector<ShownSonar> shown = Snapshot();
    // Configured sonars are handed to the loader whether flagged or not, but those paged out to
    // the left are left out of the update.
    for (size_t i = size_t(std::max(m_first, 0)); i < shown.size(); ++i)
        if (shown[i].configured)
            m_loader->PlanSonar(shown[i].st);
    m_loader->Start();
}

void CLumStatWnd::OnInfoMsg(int id, void* payload)
{
    if (id == ORUMSG_ONLINE)
        m_online = PayloadInt(payload);
    if (id != ORUMSG_ONLINE && id != ORUMSG_SONARS_CHANGED)
        return;
    // The sonar task announces its sonars from whichever thread identified them; the button is
    // the main thread's, so the refresh goes there, and is skipped once the window has gone.
    if (Gui::IsMainThread()) {
        RefreshUpdateBtn();
        return;
    }
    // The job captures this weak copy by value and not the window itself, which may be destroyed
    // before the job runs.
    std::weak_ptr<CLumStatWnd*> self = m_self;
    Gui::PostToMain([self] {
        // The lock keeps the shared pointer cell alive, not the window, so the window must be
        // destroyed on the main thread, where it cannot overlap this job.
        if (auto w = self.lock())
            (*w)->RefreshUpdateBtn();
    });
}

void CLumStatWnd::OnPoll(double)
{
    const int n = CTask::GetLumCount();
    // Run on each poll because the list can grow or shrink without any paging click; with no
    // sonars it also resets m_first to 0.
    Page(n);
    if (n > 0) {
        // The first poll after an update ended tells everyone that the heads changed.
        if (m_updateRequested.Get() == 1 && m_loader && !m_loader->IsBusy()) {
            RefreshUpdateBtn();
            // Cleared before the broadcasts, so a poll arriving while they are handled does not
            // announce the update again. With an empty list the request stays set until a sonar is
            // back.
            m_updateRequested.Set(0);
            InfoMsg(ORUMSG_SONAR_HEAD_CHANGED, nullptr);
            InfoMsg(ORUMSG_SONARS_CHANGED, nullptr);
        }
    } else {
        SetBtnFlag(m_updateBtn, ECF_SHOWN, false);
        SetBtnFlag(m_updateBtn, ECF_ENABLED, false);
    }
    // Drawing also writes the online markers into the list, so they are not brought up to date
    // from here while the window is hidden.
    if (GetSafeHwnd() && IsWindowVisible())
        RedrawWnd();
}

CLumStatWnd::CColumnClip::CColumnClip(CDC& dc, int x, int width, const CRect& client) : m_dc(dc), m_saved(dc.SaveDC())
{
    // Intersecting can only narrow the region, so the state saved in the initialiser must be
    // restored before the next column: 275 to 475 and 475 to 675 share nothing, and the second
    // would not appear.
    dc.IntersectClipRect(x, client.top, x + width, client.bottom);
}

CLumStatWnd::CColumnClip::~CColumnClip()
{
    m_dc.RestoreDC(m_saved);
}

void CLumStatWnd::DrawHead(CDC* dc, const CRect& client, const char* detected, int count,
                           const std::vector<std::pair<const char*, int>>& labels)
{
    const auto band = [&](int y) { dc->FillRect(CRect(5, y, client.right - 5, y + kBandH), &Oru::blackB); };
    dc->FillRect(client, &Oru::backB);
    dc->SetTextColor(kHeadColour);
    dc->SetBkMode(TRANSPARENT);
    band(5);
    // The font stays selected on return, so the cells Draw adds afterwards use it too; if it was
    // not created, the context's current font serves.
    if (Oru::largeF.IsCreated())
        dc->SelectObject(&Oru::largeF);
    // The library writes size characters and a terminator after them.
    const int length = LUM_GetVNumStringLen();
    std::string version(size_t(std::max(length, 0)) + 1, '\0');
    LUM_GetVNumString(version.data(), length);
    // Cuts the buffer at the first terminator; otherwise the padding zeros would be part of the
    // string passed to TextOut.
    version.resize(std::strlen(version.c_str()));
    dc->TextOut(kLabelX, 5, "Application Version");
    dc->TextOut(155, 5, ": " + Oru::appVer);
    dc->TextOut(275, 5, "Lumaro DLL Version");
    dc->TextOut(405, 5, ": " + version);
    dc->SetTextColor(kLabelColour);
    dc->TextOut(kLabelX, 23, detected);
    dc->TextOut(275, 23, Oru::Format("%d", count));
    // Steps of two rows give seven bands, under the first, third and so on to the thirteenth row;
    // the rows between stay on the background colour.
    for (int y = 41; y <= 257; y += 36)
        band(y);
    for (const auto& [label, y] : labels)
        dc->TextOut(kLabelX, y, label);
}

uint32_t CLumStatWnd::ColumnColour(bool own, bool online)
{
    return !own ? kOtherColour : online ? kOnlineColour : kOfflineColour;
}

void CLumStatWnd::Draw(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    DrawHead(dc, client, "Sonars Detected", CTask::GetLumCount(), Labels(SonarCells::Rows()));

    const std::vector<ShownSonar> shown = Snapshot(true);
    // The tick is read after the snapshot, so a temperature that arrives during the copying is not
    // later than now, which AmplifierTemps would take for a huge age.
    const SonarCellContext context{m_online, CLumStatus::TickNow()};
    int x = kColumnsX;
    for (size_t i = size_t(std::max(m_first, 0)); i < shown.size(); ++i) {
        const ShownSonar& s = shown[i];
        const uint32_t colour = ColumnColour(s.configured, m_online != 0);
        const int width = SonarCells::ColumnWidth(s.st);
        // Lives for one pass of the loop, so the clip is undone before the next column sets its
        // own.
        const CColumnClip clip(*dc, x, width, client);
        for (const SonarCells::Row& r : SonarCells::Rows()) {
            const bool firmwareCell = r.y == SonarCells::Rows()[1].y;
            dc->SetTextColor(firmwareCell && s.flagged ? kFlaggedColour : colour);
            dc->TextOut(x, r.y, r.text(s, context));
        }
        // Makes the button visible as soon as a flagged column is drawn, without waiting for a
        // broadcast; whether it is enabled is left to RefreshUpdateBtn.
        if (s.flagged && !HasShown(m_updateBtn))
            SetBtnFlag(m_updateBtn, ECF_SHOWN, true);
        // Widths differ by platform, so positions add up: after a 270 wide Mk2 column at 275 the
        // next starts at 545.
        x += width;
    }
}
