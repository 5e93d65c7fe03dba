// CEarlierHeads: the worker that reads a recording's earlier files back for the last picture of each head.
#include "app/record/EarlierHeads.h"

#include "app/record/FileLdr.h"
#include "app/record/LogReader.h"
#include "app/record/ReplayClock.h"
#include "app/record/ToLoggerName.h"
#include "data/SnsrInf.h"
#include "data/TgtImg.h"
#include "platform/sys/Archive.h"
#include "platform/sys/Paths.h"
#include "platform/sys/Thread.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <utility>

namespace {

// Two files with images further apart than this, or the earlier one's last image later than the next one's
// first by more than heads' images are filed out of order, are not one recording.
constexpr double kBreakAfter = kMaxKeptGapMs / 1000.0;
constexpr double kStepBackWithin = kMaxStepBackMs / 1000.0;

using HeadKey = std::pair<int, int>; // task id and head (ping slot)

// What one file holds of its heads: the last picture of each, and the times of its first and last image.
class CHeadsSink : public CLogSink {
public:
    explicit CHeadsSink(const std::atomic<bool>& cancel) : m_cancel(cancel) {}
    ~CHeadsSink() override
    {
        for (auto& [key, img] : m_last)
            CTgtImg::DelImg(img);
        for (CTgtImg*& img : m_dropped)
            CTgtImg::DelImg(img);
        if (m_pending)
            CTgtImg::DelImg(m_pending);
    }

    void Snsr(CSnsrInf* rec) override { delete rec; }
    // The reader fills an image after handing it over: it is whole when the next one starts or the reading ends.
    void Image(CTgtImg* img) override
    {
        Settle();
        m_pending = img;
    }
    void ImageDamaged(CTgtImg* img) override
    {
        if (img != m_pending)
            return;
        m_pending = nullptr;
        m_dropped.push_back(img);
    }
    bool Cancelled() override { return m_cancel.load(); }

    // The reading has ended: the image it was filling is whole.
    void Settle()
    {
        CTgtImg* img = std::exchange(m_pending, nullptr);
        if (!img)
            return;
        const double tm = img->m_tgtRec.m_tm;
        m_first = m_images++ == 0 ? tm : std::min(m_first, tm);
        m_lastTime = std::max(m_lastTime, tm);
        CTgtImg*& kept = m_last[{img->m_tgtRec.m_taskId, img->m_tgtRec.m_slot}];
        if (kept)
            CTgtImg::DelImg(kept);
        kept = img;
    }

    int m_images = 0;
    double m_first = 0.0, m_lastTime = 0.0;
    std::map<HeadKey, CTgtImg*> m_last;

private:
    const std::atomic<bool>& m_cancel;
    CTgtImg* m_pending = nullptr;
    std::vector<CTgtImg*> m_dropped;
};

// Reads a file through into the sink; false when it cannot be opened.
bool ReadHeads(const std::string& path, CHeadsSink& sink)
{
    int err = 0;
    std::unique_ptr<CArchive> ar = OpenLogFile(path, err);
    if (!ar)
        return false;
    CLogReader reader(*ar, path, sink);
    reader.Quiet();
    reader.Read();
    sink.Settle();
    return true;
}

} // namespace

CEarlierHeads::~CEarlierHeads()
{
    Stop();
}

void CEarlierHeads::Start(const std::string& file, double firstTime, int heads)
{
    Stop();
    m_cancel = false;
    m_done = false;
    m_thread = std::make_unique<CThread>();
    if (!m_thread->Start("EarlierHeads", ThreadPriority::Normal, [this, file, firstTime, heads] {
            Look(file, firstTime, heads);
            m_done = true;
        }))
        m_thread.reset();
}

void CEarlierHeads::Stop()
{
    if (!m_thread)
        return;
    m_cancel = true;
    m_thread->Join();
    m_thread.reset();
    std::lock_guard<std::mutex> hold(m_lock);
    for (CTgtImg*& img : m_found)
        CTgtImg::DelImg(img);
    m_found.clear();
}

bool CEarlierHeads::Take(std::vector<CTgtImg*>& pictures)
{
    if (!m_thread || !m_done.load())
        return false;
    m_thread->Join();
    m_thread.reset();
    std::lock_guard<std::mutex> hold(m_lock);
    pictures = std::move(m_found);
    m_found.clear();
    return true;
}

std::vector<std::string> CEarlierHeads::FilesBefore(const std::string& file)
{
    namespace fs = std::filesystem;
    const std::string folder = Sys::FolderOf(file);
    std::vector<std::string> before;
    std::error_code ec;
    for (fs::directory_iterator it(Sys::NativePath(folder.empty() ? "." : folder), ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const std::string path = folder + name;
        if (it->path().extension() == ".ecd" && LogFileBefore(path, file))
            before.push_back(path);
    }
    std::sort(before.begin(), before.end(),
              [](const std::string& a, const std::string& b) { return LogFileBefore(b, a); });
    return before;
}

void CEarlierHeads::Look(const std::string& file, double nextFirst, int heads)
{
    std::map<HeadKey, CTgtImg*> found;
    const auto everyHeadFound = [&] {
        std::map<int, int> perTask;
        for (const auto& [key, img] : found)
            ++perTask[key.first];
        return !perTask.empty() && std::all_of(perTask.begin(), perTask.end(),
                                               [&](const auto& t) { return t.second >= std::max(1, heads); });
    };
    int read = 0;
    for (const std::string& path : FilesBefore(file)) {
        if (m_cancel.load() || read++ == kMaxFiles || everyHeadFound())
            break;
        CHeadsSink sink(m_cancel);
        if (!ReadHeads(path, sink) || m_cancel.load() || sink.m_images == 0)
            break;
        const bool leadsOn =
            sink.m_lastTime - nextFirst <= kStepBackWithin && nextFirst - sink.m_lastTime <= kBreakAfter;
        if (!leadsOn)
            break;
        // A head found in a later file keeps that picture: its last one.
        for (auto& [key, img] : sink.m_last)
            if (!found.count(key))
                found[key] = std::exchange(img, nullptr);
        std::erase_if(sink.m_last, [](const auto& e) { return e.second == nullptr; });
        nextFirst = sink.m_first;
    }
    std::lock_guard<std::mutex> hold(m_lock);
    for (auto& [key, img] : found)
        m_found.push_back(img);
}
