// The engine's log appends, served in call order by one writer thread, and its time stamps.
#include "sequencer/targets/LumMDLog.h"

#include "core/base/Oru.h"
#include "core/base/OruReport.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Paths.h"
#include "platform/sys/Thread.h"
#include "sequencer/rx/Kel4ReportCodes.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <thread>
#include <utility>

namespace {

// One spelling per file on disk: the engine doubles backslashes where it escapes them, and a folder
// typed with or without its closing separator must not make one file into two.
std::string CleanSeparators(const std::string& path)
{
    const std::string native = Sys::NativePath(path);
    std::string out;
    out.reserve(native.size());
    for (char c : native)
        if (c != '/' || out.empty() || out.back() != '/')
            out += c;
    return out;
}

// A location is served while it can be looked up on disk, folder or file: a drive that is not
// attached takes its lines with it silently, the other location still gets them.
bool LocationExists(const std::string& loc)
{
    return Sys::Exists(Sys::NativePath(loc));
}

// Where a job's lines go: file 1 while location 0 exists; file 2 while location 1 exists, unless it is
// the very file just served as file 1 (one folder given for both locations).
struct Targets {
    std::string file1, file2;
    bool to1 = false, to2 = false;
};

Targets TargetsOf(const CLumMDLogJob& job)
{
    Targets t{CleanSeparators(job.m_file1), CleanSeparators(job.m_file2)};
    t.to1 = !job.m_loc0.empty() && LocationExists(job.m_loc0);
    t.to2 = !job.m_loc1.empty() && !t.file2.empty() && !(t.to1 && t.file2 == t.file1) && LocationExists(job.m_loc1);
    return t;
}

// The line is the argument of "%s": a "%" in it is text.
void WriteLine(const Targets& t, const std::string& line)
{
    if (t.to1)
        Oru::AppendToFile(t.file1, "%s", line.c_str());
    if (t.to2)
        Oru::AppendToFile(t.file2, "%s", line.c_str());
}

// The name under the location; a name that already holds the location (anywhere in it) is a full path
// the engine built itself. Assigned rather than built, so a recycled job's texts reuse their room.
void Place(std::string& out, const std::string& loc, const std::string& name)
{
    if (name.find(loc) != std::string::npos) {
        out = name;
    } else {
        out = loc;
        out += name;
    }
}

std::unique_ptr<CLumMDLogJob> NewJob(const CTidoraReportLogger& logs, const std::string& name)
{
    std::unique_ptr<CLumMDLogJob> job = CLumMDLogWriter::Process().NewJob();
    job->m_loc0 = logs.m_loc0;
    job->m_loc1 = logs.m_loc1;
    if (!logs.m_loc1.empty())
        Place(job->m_file2, logs.m_loc1, name);
    return job;
}

// Written jobs kept for reuse; beyond this many they are freed.
constexpr size_t kSpareJobs = 4096;

// The latest calendar second that prints in four digits of year; later times stand for now too.
constexpr double kLastStampable = 253402300799.0;

} // namespace

size_t CLumMDLogJob::Bytes() const
{
    size_t n = sizeof(CLumMDLogJob) + m_file1.size() + m_file2.size() + m_line.size() + m_loc0.size() + m_loc1.size();
    for (const std::string& l : m_lines)
        n += sizeof(std::string) + l.size();
    return n;
}

bool AppendLineToLogs(const CTidoraReportLogger& logs, const std::string& name, const std::string& line)
{
    std::unique_ptr<CLumMDLogJob> job = NewJob(logs, name);
    Place(job->m_file1, logs.m_loc0, name);
    job->m_line = line;
    job->m_worker = AppendLineWorker;
    return CLumMDLogWriter::Process().Queue(std::move(job));
}

bool AppendLinesToLogs(const CTidoraReportLogger& logs, const std::string& name, const std::vector<std::string>& lines)
{
    if (lines.empty())
        return true;
    std::unique_ptr<CLumMDLogJob> job = NewJob(logs, name);
    // The lines form always puts the name under location 0: its names are relative.
    job->m_file1 = logs.m_loc0;
    job->m_file1 += name;
    job->m_lines = lines;
    job->m_worker = AppendLinesWorker;
    return CLumMDLogWriter::Process().Queue(std::move(job));
}

void AppendLineWorker(CLumMDLogJob& job)
{
    WriteLine(TargetsOf(job), job.m_line);
}

void AppendLinesWorker(CLumMDLogJob& job)
{
    const Targets t = TargetsOf(job);
    for (const std::string& line : job.m_lines)
        WriteLine(t, line);
}

std::string FormatLocalTimeStamp(double time, std::string& date, std::string& hourMinute)
{
    const double when = time > 0 && time <= kLastStampable ? std::trunc(time) : std::trunc(Sys::UnixTime());
    std::tm t{};
    Sys::LocalParts(std::time_t(when), t);
    const int year = t.tm_year + 1900, month = t.tm_mon + 1;
    date = Oru::Format("%04d%02d%02d", year, month, t.tm_mday);
    hourMinute = Oru::Format("%02d%02d", t.tm_hour, t.tm_min);
    return Oru::Format("%04d-%02d-%02d %02d:%02d:%02d", year, month, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
}

// ---- the writer ----

struct CLumMDLogWriter::Impl {
    struct Queued {
        std::unique_ptr<CLumMDLogJob> job;
        size_t bytes;
    };

    mutable std::mutex mx;
    std::condition_variable work;    // the writer waits here for a job or the stop
    std::condition_variable written; // flushers wait here for the written count
    std::vector<Queued> queue;
    std::vector<Queued> batch;                        // the writer's alone: what it took from the queue
    std::vector<std::unique_ptr<CLumMDLogJob>> spare; // written jobs, emptied, for NewJob
    size_t queuedBytes = 0;                           // of the queue and the batch being written
    size_t byteLimit = kDefaultByteLimit;
    uint64_t queuedCount = 0;
    uint64_t writtenCount = 0;
    uint64_t dropped = 0;
    bool inSpell = false; // dropping since the writer last caught up
    bool stopping = false;
    // The writer sleeps on work: only then does a caller pay for waking it. During a burst the writer
    // is busy with the last batch and finds the next one queued when it comes back.
    bool idle = false;
    std::mutex stopMx; // one Stop joins at a time
    CThread thread;
    // Read by Flush and Stop beside Start and Join, which the thread object does not allow.
    std::atomic<std::thread::id> writerId{};

    bool OnWriter() const { return writerId.load() == std::this_thread::get_id(); }

    void Run();
    // Clears a written job's texts, keeping their room for the next append.
    static void Empty(CLumMDLogJob& job);
};

void CLumMDLogWriter::Impl::Empty(CLumMDLogJob& job)
{
    job.m_file1.clear();
    job.m_file2.clear();
    job.m_line.clear();
    job.m_lines.clear();
    job.m_loc0.clear();
    job.m_loc1.clear();
    job.m_worker = nullptr;
}

void CLumMDLogWriter::Impl::Run()
{
    writerId.store(std::this_thread::get_id());
    std::unique_lock<std::mutex> l(mx);
    for (;;) {
        idle = true;
        work.wait(l, [this] { return !queue.empty() || stopping; });
        idle = false;
        if (queue.empty())
            return; // stopping, and everything queued is written
        // Everything queued so far in one take, so callers meet the lock held only between batches
        // and never while a file is written. The two vectors trade places and keep their room.
        batch.swap(queue);
        l.unlock();
        size_t bytes = 0;
        for (Queued& q : batch) {
            q.job->m_worker(*q.job);
            Empty(*q.job);
            bytes += q.bytes;
        }
        const size_t jobs = batch.size();
        l.lock();
        for (Queued& q : batch)
            if (spare.size() < kSpareJobs)
                spare.push_back(std::move(q.job));
        batch.clear();
        queuedBytes -= bytes;
        writtenCount += jobs;
        if (queue.empty())
            inSpell = false;
        written.notify_all();
    }
}

CLumMDLogWriter::CLumMDLogWriter() : d(std::make_unique<Impl>()) {}

CLumMDLogWriter::~CLumMDLogWriter()
{
    Stop();
}

CLumMDLogWriter& CLumMDLogWriter::Process()
{
    // Made on first use and destroyed with the library's statics at its unload (dlclose or the
    // process's exit, before the libraries it stands on): the destructor writes what is queued and
    // joins, so no line is lost and the thread is never left detached.
    static CLumMDLogWriter writer;
    return writer;
}

std::unique_ptr<CLumMDLogJob> CLumMDLogWriter::NewJob()
{
    {
        std::lock_guard<std::mutex> l(d->mx);
        if (!d->spare.empty()) {
            std::unique_ptr<CLumMDLogJob> job = std::move(d->spare.back());
            d->spare.pop_back();
            return job;
        }
    }
    return std::make_unique<CLumMDLogJob>();
}

bool CLumMDLogWriter::Queue(std::unique_ptr<CLumMDLogJob> job)
{
    if (!job || !job->m_worker)
        return false;
    const size_t bytes = job->Bytes();
    bool dropped = false, spellStarts = false, wake = false;
    size_t limit = 0;
    {
        std::lock_guard<std::mutex> l(d->mx);
        if (d->stopping)
            return false;
        dropped = d->queuedBytes + bytes > d->byteLimit;
        if (dropped) {
            ++d->dropped;
            spellStarts = !d->inSpell;
            d->inSpell = true;
            limit = d->byteLimit;
        } else {
            if (!d->thread.Joinable() && !d->thread.Start(kThreadName, ThreadPriority::Normal, [this] { d->Run(); }))
                return false;
            d->queue.push_back({std::move(job), bytes});
            d->queuedBytes += bytes;
            ++d->queuedCount;
            wake = d->idle;
            d->idle = false;
        }
    }
    if (!dropped) {
        // After the lock is given back, so the woken writer does not block on it at once.
        if (wake)
            d->work.notify_one();
        return true;
    }
    // Outside the lock: an alarm's receivers may log through this very writer.
    if (spellStarts)
        Oru::Alarm(Kel4Alarm::kLogQueueFull, AlarmState::kSoundOnce,
                   "Event log writer behind: its queue of %zu bytes is full, log lines are dropped until it catches up",
                   limit);
    return false;
}

bool CLumMDLogWriter::Flush(uint32_t ms)
{
    if (d->OnWriter())
        return false;
    std::unique_lock<std::mutex> l(d->mx);
    const uint64_t target = d->queuedCount;
    const auto done = [&] { return d->writtenCount >= target; };
    if (ms == WAIT_FOREVER) {
        d->written.wait(l, done);
        return true;
    }
    return d->written.wait_for(l, std::chrono::milliseconds(ms), done);
}

void CLumMDLogWriter::Stop()
{
    const auto askStop = [this] {
        std::lock_guard<std::mutex> l(d->mx);
        d->stopping = true;
        d->work.notify_one();
    };
    // A stop from a job's own alarm receivers cannot wait for itself, nor for an owner's Stop that is
    // joining it: it only asks, and the owner's Stop joins.
    if (d->OnWriter()) {
        askStop();
        return;
    }
    std::lock_guard<std::mutex> once(d->stopMx);
    askStop();
    d->thread.Join();
}

void CLumMDLogWriter::SetByteLimit(size_t bytes)
{
    std::lock_guard<std::mutex> l(d->mx);
    d->byteLimit = bytes;
}

size_t CLumMDLogWriter::ByteLimit() const
{
    std::lock_guard<std::mutex> l(d->mx);
    return d->byteLimit;
}

uint64_t CLumMDLogWriter::Dropped() const
{
    std::lock_guard<std::mutex> l(d->mx);
    return d->dropped;
}
