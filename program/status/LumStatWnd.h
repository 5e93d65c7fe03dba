// CLumStatWnd: the "Sonars" tab, one paged column per sonar head known to the system with the button that updates their firmware; and SonarCells, the texts of a column as pure functions of a copied status record.
#pragma once

#include "core/controls/OruWnd.h"
#include "sequencer/rx/LockedValue.h"
#include "task/framework/LumStatus.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

class CEBtn;
class CLumaroFirmwareLoader;
class CTskLumaro;

// One sonar of the table, copied under CTask::s_lumStLock so that nothing is painted while a
// network thread waits for the list.
struct ShownSonar {
    CLumStatus st;
    bool configured = false; // its id is one of the task's configured sonars
    bool flagged = false;    // offered an update (drawn orange)
};

// What a column's texts depend on besides the record.
struct SonarCellContext {
    int online = 0;   // the window's online flag
    uint32_t now = 0; // CLumStatus::TickNow() of the drawing
};

namespace SonarCells {
// Millisecond age after which a second-generation head's amplifier temperatures read "N/A".
constexpr uint32_t kTempAgeMs = 2000;

// One row of the table: its label, its y and the text of a sonar's column.
struct Row {
    const char* label;
    int y;
    std::string (*text)(const ShownSonar& s, const SonarCellContext& c);
};
// The thirteen rows, top to bottom.
std::span<const Row> Rows();

// What a head or hub running its bootloader reads, by its status flags (their boot state) and whether
// it fell back to it: "Bootloader booted", "Fallen back to Bootloader", or null when neither.
const char* BootloaderState(uint32_t statusFlags, bool fallenBack);

// The row's text for one sonar (used by the rows above and by tests).
std::string Address(uint32_t firstOctetHigh);
std::string Mac(const uint16_t (&mac)[3]);
std::string Status(const ShownSonar& s, int online);
std::string InternalTemps(const CLumStatus& st);
std::string AmplifierTemps(const CLumStatus& st, uint32_t now);
std::string LinkType(uint16_t linkFlags);
std::string LinkQuality(uint16_t quality);
// A percentage as both status windows show it: a whole number, or "---" where there is none.
std::string PercentText(double percent);

// The online marker a drawing leaves in the record: 1 when it reads "Online", 0 "Offline", else as it was.
int32_t OnlineMarker(const ShownSonar& s, int online);
// Columns are 200 wide, 270 for a second-generation head.
int ColumnWidth(const CLumStatus& st);
} // namespace SonarCells

class CLumStatWnd : public COruWnd {
    ORU_DECLARE_DYNCREATE(CLumStatWnd)

public:
    static constexpr int kPrevBitmap = 17034;
    static constexpr int kNextBitmap = 17035;
    static constexpr int kColumnsX = 275;
    // Sonar column colours (COLORREF).
    static constexpr uint32_t kOnlineColour = 0x00FF00;
    static constexpr uint32_t kOfflineColour = 0x0000FF;
    static constexpr uint32_t kOtherColour = 0x005F5F;
    static constexpr uint32_t kFlaggedColour = 0x008AE6;

    CLumStatWnd();
    ~CLumStatWnd() override;

    // "Task" names the sonar task whose configured sonars come first and get updated.
    void SetOption(const std::string& key, const std::string& value) override;
    void OnPoll(double t) override;
    void OnInfoMsg(int id, void* payload) override;
    void Draw(CDC* dc) override;

    // The sonars in display order (the task's configured ones first, in its order, then the rest
    // in list order), copied under the status lock. markOnline also leaves each shown record from
    // the first shown index on its online marker, as a drawing does.
    std::vector<ShownSonar> Snapshot(bool markOnline = false);
    // Paging over n sonars: the first shown index kept in range, the buttons shown and enabled.
    void Page(int n);
    // "Update..." shown when a record from the first shown index on is offered an update, enabled
    // when such a record is configured and the system is offline; hidden while an update runs.
    void RefreshUpdateBtn();
    void OnPrev();
    void OnNext();
    void OnUpdate();

    // The head both status windows draw: the versions, the count of what was detected, and the
    // row labels over their bands.
    static void DrawHead(CDC* dc, const CRect& client, const char* detected, int count,
                         const std::vector<std::pair<const char*, int>>& labels);
    // Keeps both windows' drawing inside one column while it lives: a long cell is cut at its column's edge
    // instead of running into the next column.
    class CColumnClip {
    public:
        CColumnClip(CDC& dc, int x, int width, const CRect& client);
        ~CColumnClip();
        CColumnClip(const CColumnClip&) = delete;
        CColumnClip& operator=(const CColumnClip&) = delete;

    private:
        CDC& m_dc;
        int m_saved;
    };
    // The labels of a table's rows with their y, as DrawHead takes them.
    template <class Row> static std::vector<std::pair<const char*, int>> Labels(std::span<const Row> rows)
    {
        std::vector<std::pair<const char*, int>> labels;
        for (const Row& r : rows)
            labels.emplace_back(r.label, r.y);
        return labels;
    }
    // The colour of a column in both windows: one of the system's own green online and red offline,
    // any other dark olive.
    static uint32_t ColumnColour(bool own, bool online);

    CTskLumaro* m_task = nullptr;
    // Written by the info broadcasts, which may come from other threads.
    std::atomic<int> m_online{0};
    int m_first = 0;
    CEBtn* m_prevBtn = nullptr;
    CEBtn* m_nextBtn = nullptr;
    CEBtn* m_updateBtn = nullptr;
    CLumaroFirmwareLoader* m_loader = nullptr;
    CLockedValue<int> m_updateRequested;

private:
    // Jobs posted to the main thread hold a weak copy: a window destroyed before its job runs is skipped.
    std::shared_ptr<CLumStatWnd*> m_self{std::make_shared<CLumStatWnd*>(this)};
    // The ids of the task's configured sonars, in its order.
    std::vector<int> ConfiguredIds() const;
    bool IsFlagged(const CLumStatus& st) const;
};
