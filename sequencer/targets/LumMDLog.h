// The engine's log appends, served in call order by one writer thread, and its time stamps.
#pragma once

#include "platform/sys/Sync.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The engine's two log locations, copied by value into every call that writes under them: folder texts
// that carry their own closing separator ("C:\\LumaroData\\"); the second may be empty.
struct CTidoraReportLogger {
    std::string m_loc0;
    std::string m_loc1;
};

// One queued append. Built on the caller's thread; from the moment it is queued the writer alone
// owns it and destroys it once written.
struct CLumMDLogJob {
    std::string m_file1;              // the target file under location 0
    std::string m_file2;              // the target file under location 1; empty when location 1 is
    std::string m_line;               // the single-line form's line; empty in the lines form
    std::vector<std::string> m_lines; // the lines form's lines, in the caller's order
    std::string m_loc0;               // the locations as they stood at the call
    std::string m_loc1;
    // The procedure that writes it: AppendLineWorker or AppendLinesWorker.
    void (*m_worker)(CLumMDLogJob& job) = nullptr;

    // What the job holds in memory, as the writer's queue bound counts it.
    size_t Bytes() const;
};

// Queue one line, or a list of lines in order, for the file name under both locations; file work
// happens on the writer thread, never the caller's. A name holding location 0 (single-line form) or
// location 1 is used as it is. True when queued (an empty list queues nothing); false when the writer
// is stopped, cannot start or its queue is full (the job is dropped). Texts are written as they are:
// a "%" is never a format.
bool AppendLineToLogs(const CTidoraReportLogger& logs, const std::string& name, const std::string& line);
bool AppendLinesToLogs(const CTidoraReportLogger& logs, const std::string& name, const std::vector<std::string>& lines);

// The writer's two job kinds: the line, or each line in order, to file 1 then file 2, under each
// location that exists. Both paths are compared with their separators cleaned up ("\\" and "/" alike,
// doubled ones single), so one folder given for both locations gets the line once.
void AppendLineWorker(CLumMDLogJob& job);
void AppendLinesWorker(CLumMDLogJob& job);

// The stamp "YYYY-MM-DD hh:mm:ss" of a time in seconds since 1970 (the engine's own times plus
// Sys::kUnixTo1980), truncated to the second, in the machine's local time; date gets "YYYYMMDD" and
// hourMinute "hhmm". A time that is 0, negative, not a number or past the year 9999 stands for now.
std::string FormatLocalTimeStamp(double time, std::string& date, std::string& hourMinute);

// The process's log writer: one named thread, started on first use, that runs queued jobs in the
// order they were queued. The queue is bounded in bytes; a job beyond the bound is dropped and
// counted, with one alarm for each spell of drops (a spell ends once the writer has caught up).
class CLumMDLogWriter {
public:
    static constexpr const char* kThreadName = "LumMDLogWriter";
    static constexpr size_t kDefaultByteLimit = size_t(16) << 20;

    CLumMDLogWriter();
    // Stops: every queued job is written first.
    ~CLumMDLogWriter();
    CLumMDLogWriter(const CLumMDLogWriter&) = delete;
    CLumMDLogWriter& operator=(const CLumMDLogWriter&) = delete;

    // The writer the appends use. It lives as long as the library: its stop runs at the unload.
    static CLumMDLogWriter& Process();

    // An empty job to fill and queue: one the writer has written and handed back when there is one,
    // whose texts keep their room, so a steady stream of appends allocates nothing.
    std::unique_ptr<CLumMDLogJob> NewJob();
    // Hands the job to the writer; false (the job gone) when stopped, when the thread cannot
    // start, or when the queue would pass its bound.
    bool Queue(std::unique_ptr<CLumMDLogJob> job);
    // Waits until every job queued before the call is written: true, or false when ms passed
    // first. False at once on the writer's own thread, where waiting could never end.
    bool Flush(uint32_t ms = WAIT_FOREVER);
    // Writes what is queued, joins the thread and refuses later jobs. Idempotent.
    void Stop();

    void SetByteLimit(size_t bytes);
    size_t ByteLimit() const;
    // Jobs dropped because the queue was full, since the writer was made.
    uint64_t Dropped() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
