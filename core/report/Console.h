// CConsole, CCslAlarm, CCslComms: the reporting consoles (rolling and keyed lines, filters, CSV logs, lamps) and their entries CECEntry.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <list>
#include <string>
#include <vector>

#include "core/controls/OruWnd.h"
#include "platform/sys/Sync.h"

// One console line. For status and alarm lines the level is the caller's state.
class CECEntry {
public:
    CECEntry() : m_time(std::time(nullptr)) {}
    CECEntry(const CECEntry&) = default;
    CECEntry& operator=(const CECEntry&) = default;
    bool operator<(const CECEntry& o) const { return m_code < o.m_code; }
    std::string GetStr() const { return {}; }

    enum { MARK_SELECTED = 0x2 };

    int32_t m_level = 0;
    uint32_t m_code = 0;
    int32_t m_ack = 0;
    uint32_t m_marks = 0;
    int64_t m_time;
    std::string m_text;
    int32_t m_count = 1;
};

// Filter bits of the detail mask.
constexpr uint32_t CSL_DETAILED = 0x1;
constexpr uint32_t CSL_VERBOSE = 0x2;
constexpr uint32_t CSL_DEFAULT_DETAIL = 0x8fffff;

class CConsole : public COruWnd {
    ORU_DECLARE_DYNCREATE(CConsole)

public:
    CConsole();
    ~CConsole() override;

    // Rolling add; level -1 adds nothing.
    void AddEntry(uint32_t code, int level, const std::string& text);
    // Keyed add or update. Returns true when the code has a line afterwards; then copy (when given)
    // receives a copy of it taken under the lock, and state becomes -1 for an acknowledged line.
    bool UpdateEntry(uint32_t code, int& state, const std::string& text, CECEntry* copy = nullptr);
    void ClearEntry(uint32_t code);
    void ClearList();
    // Main thread only: the entry stays valid until the next change from any thread, so callers
    // that may race with reporting threads use Snapshot.
    CECEntry* FindEntry(uint32_t code);
    CECEntry* FindIndex(int n);
    // A copy of all lines, taken under the lock.
    std::vector<CECEntry> Snapshot();
    int TestEntry(const CECEntry& e);
    void LogEntry(const CECEntry& e);
    void SetupCsl(int kind);
    void OnBrowse();
    void DeSelectAll();
    // Sets the selected mark of the n-th line (from 0) after clearing all others; false when none.
    bool SelectIndex(int n);

    // Thread-safe accessors of the settings the reporting threads read.
    void SetDetail(uint32_t mask);
    uint32_t GetDetail();
    void SetLog(int on, const std::string& file);
    std::string GetLogFile();

    void SetupCtrls() override;
    void OnTrigger(double t, double dt) override;
    void Draw(CDC* dc) override;
    std::string GetTopic() override;
    void Settings(CESetObj& obj) override;

    // How many times the contents were repainted (for the repaint-on-change behaviour).
    int m_paints = 0;

    int32_t m_limit = 20;
    int32_t m_added = 0;
    int32_t m_changed = 1;
    int32_t m_logOn = 0;
    uint32_t m_detail = CSL_DEFAULT_DETAIL;
    std::string m_logFile;
    CMutex m_lock;

protected:
    void OnLButtonDown(uint32_t flags, CPoint p) override;
    void OnLButtonDblClk(uint32_t flags, CPoint p) override;
    // The line index at a client point, for the mouse handlers.
    virtual int LineAt(CPoint p) const { return (p.y - 18) / 14; }
    void OnFilterChanged();
    // Text of a line: prefix and message.
    static std::string Prefix(uint32_t code, int count, bool keyed, int64_t t);

    std::list<CECEntry> m_entries;
};

class CCslAlarm : public CConsole {
    ORU_DECLARE_DYNCREATE(CCslAlarm)

public:
    CCslAlarm();
    void SetupCtrls() override {}
    void Draw(CDC* dc) override;
    // The lamp cell (x in the lamp strip) of a line.
    static int LampX(const CECEntry& e);
    // Alarm sounds started so far (the sound itself cannot be observed without a device).
    static inline std::atomic<int> s_sounds{0};

protected:
    void OnLButtonDown(uint32_t flags, CPoint p) override;
    int LineAt(CPoint p) const override { return p.y / 18; }
};

class CCslComms : public CConsole {
    ORU_DECLARE_DYNCREATE(CCslComms)

public:
    void SetupCtrls() override;
};

namespace Oru {

// The four consoles; made on the main thread by Init (null before), never destroyed, since
// reports may still arrive while the process ends.
extern CConsole* csl;
extern CCslComms* comms;
extern CConsole* status;
extern CCslAlarm* alarm;

// Makes and completes the consoles and routes the reporting functions to them (main thread).
void InitConsoles();

// A log field as written to the CSV logs: quoted, with quotes doubled, only when it holds a comma, a
// quote or a line break (so a message with line breaks stays one row).
std::string CsvField(const std::string& text);

} // namespace Oru
