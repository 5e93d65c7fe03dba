// CFileLdr: the replay loader's worker, its hand-over to the replay tool and its progress window.
#include "app/record/FileLdr.h"

#include "app/base/AppReportCodes.h"
#include "app/record/LogReader.h"
#include "core/base/Oru.h"
#include "core/base/OruList.h"
#include "core/base/OruMsg.h"
#include "core/base/OruReport.h"
#include "core/controls/OruGfx.h"
#include "data/PingGain.h"
#include "data/SnsrInf.h"
#include "data/TgtImg.h"
#include "platform/gui/App.h"
#include "platform/gui/TopWnd.h"
#include "platform/sys/Archive.h"
#include "platform/sys/Paths.h"
#include "platform/sys/Thread.h"
#include "task/framework/Task.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

namespace {

constexpr int kCancelPollMs = 10;
constexpr int kTextBandH = 36;
constexpr COLORREF kTextColour = 0xDDDDDD;

// The reader's sink for one load: hands each record to the owner as soon as it is whole.
class CLdrSink : public CLogSink {
public:
    CLdrSink(CFileLdr& ldr, CArchive& ar, uint64_t size, std::function<void(const CTgtImg&)> pingEx)
        : m_ldr(ldr), m_ar(ar), m_size(size), m_pingEx(std::move(pingEx))
    {}
    ~CLdrSink() override
    {
        if (m_pending)
            m_dropped.push_back(m_pending);
        for (CTgtImg*& img : m_dropped)
            CTgtImg::DelImg(img);
    }

    void Snsr(CSnsrInf* rec) override
    {
        if (m_ldr.m_cancel.Get() || !m_ldr.m_owner || !m_ldr.m_owner->LdrTakeSnsr(rec))
            delete rec;
    }
    // The reader goes on filling an image after handing it over (its pixels, ping extension and zoom
    // block), so the owner gets it only when the next one starts or the reading ends: the main thread
    // never reads an image the worker is still writing.
    void Image(CTgtImg* img) override
    {
        HandOver();
        m_pending = img;
        Progress();
    }
    void HandOver()
    {
        CTgtImg* img = m_pending;
        m_pending = nullptr;
        if (!img)
            return;
        if (m_ldr.m_cancel.Get() || !m_ldr.m_owner) {
            m_dropped.push_back(img);
            return;
        }
        ++img->m_nPoolCount;
        if (!m_ldr.m_owner->LdrTakeImage(img)) {
            --img->m_nPoolCount;
            m_dropped.push_back(img);
        }
    }
    void ImageData(CTgtImg* img) override
    {
        const int slot = img->m_tgtRec.m_slot;
        if (slot > m_ldr.m_maxSlot.load())
            m_ldr.m_maxSlot.store(slot);
        Progress();
    }
    // Announced as it comes, so the sonar model is known while the file is still being read.
    void PingEx(CTgtImg* img) override { m_pingEx(*img); }
    // The image still waits here until the next one starts: a half-filled one never reaches the owner.
    void ImageDamaged(CTgtImg* img) override
    {
        if (img != m_pending)
            return;
        m_pending = nullptr;
        m_dropped.push_back(img);
    }
    bool Cancelled() override { return m_ldr.m_cancel.Get() != 0; }

private:
    void Progress()
    {
        if (m_size)
            m_ldr.SetProgress(double(m_ar.GetPosition()) * 100.0 / double(m_size));
    }

    CFileLdr& m_ldr;
    CArchive& m_ar;
    uint64_t m_size;
    std::function<void(const CTgtImg&)> m_pingEx;
    // Images the owner did not take: the reader may still be filling one, so they go back to the
    // pool only when the reading has ended.
    std::vector<CTgtImg*> m_dropped;
    CTgtImg* m_pending = nullptr;
};

} // namespace

CFileLdr::CFileLdr() : m_alive(std::make_shared<CFileLdr*>(this))
{
    m_level = 1;
    // A progress box made afresh for each load: nothing of it is worth keeping between starts.
    m_noSave = 1;
    SetPos(25, 38);
    SetCtrlY(18);
    InsBtn(200, "Cancel", 0, this, &CFileLdr::OnCancel);
}

CFileLdr::~CFileLdr()
{
    m_alive.reset();
    OnCancel();
    Join();
}

bool CFileLdr::LoadFile(const std::string& file)
{
    // Workers that have ended are let go here, on the thread that starts them.
    JoinEnded(m_workers);
    m_path = file;
    auto worker = std::make_unique<CThread>();
    const uint64_t number = ++m_started;
    {
        std::lock_guard<std::mutex> l(m_runningLock);
        m_running.insert(number);
    }
    auto ended = [this, number] {
        std::lock_guard<std::mutex> l(m_runningLock);
        m_running.erase(number);
    };
    if (!worker->Start("LoadFile", ThreadPriority::Normal, [this, number, ended, path = file] {
            Worker(number, path);
            ended();
        })) {
        ended();
        return false;
    }
    m_workers.push_back(std::move(worker));
    return true;
}

bool CFileLdr::Busy() const
{
    std::lock_guard<std::mutex> l(m_runningLock);
    return !m_running.empty();
}

void CFileLdr::Join()
{
    for (auto& w : m_workers)
        w->Join();
    m_workers.clear();
}

void CFileLdr::Worker(uint64_t number, const std::string& path)
{
    // Every older load, cancelled or not, must have ended before this one takes the owner's counters:
    // the loading and cancel flags are one pair for all of them.
    auto olderRunning = [this, number] {
        std::lock_guard<std::mutex> l(m_runningLock);
        return !m_running.empty() && *m_running.begin() < number;
    };
    while (m_cancel.Get() || olderRunning())
        std::this_thread::sleep_for(std::chrono::milliseconds(kCancelPollMs));
    // Cancelled before it began: the owner has moved on (another file, online, closing) and must
    // not get this file's records, nor its counters reset.
    if (number <= m_cancelUpTo.load()) {
        if (m_owner)
            m_owner->LdrEnded(number, true, std::string());
        return;
    }
    if (m_owner)
        m_owner->LdrResetCounters();
    m_loading = 1;
    // A cancel between the check above and the flag saw no load running: take it up here, so the
    // load stops before its first record.
    if (number <= m_cancelUpTo.load())
        m_cancel = 1;
    OnMain(&CFileLdr::ShowLoading);
    std::string fault;
    LoadPath(path, fault);
    // Told after the last record, so the owner that hears of the end has every record before it.
    if (m_owner)
        m_owner->LdrEnded(number, m_cancel.Get() != 0, fault);
    m_loading = 0;
    m_cancel = 0;
}

bool CFileLdr::Load()
{
    std::string fault;
    return LoadPath(m_path, fault);
}

std::unique_ptr<CArchive> OpenLogFile(const std::string& path, int& err)
{
    const int fd = Sys::OpenRegularFile(Sys::NativePath(path));
    err = fd < 0 ? errno : 0;
    // Owns the descriptor: closing it lets the lock go.
    std::unique_ptr<CArchive> ar = fd >= 0 ? std::make_unique<CArchive>(fd, CArchive::load, true) : nullptr;
    // A file the logger is still writing holds its exclusive lock: replaying it would read a half
    // record and race the writer, so it is refused like a file that cannot be opened.
    if (ar && !Sys::LockFile(fd, Sys::FileLock::Shared)) {
        err = EACCES;
        ar.reset();
    }
    return ar;
}

bool CFileLdr::LoadPath(const std::string& path, std::string& fault)
{
    Oru::Console(0, "Opening %s", path.c_str());
    const std::string native = Sys::NativePath(path);
    std::error_code ec;
    const uintmax_t bytes = std::filesystem::file_size(native, ec);
    const uint64_t size = ec ? 0 : uint64_t(bytes);
    int err = 0;
    std::unique_ptr<CArchive> ar = OpenLogFile(path, err);
    if (!ar) {
        fault = Oru::Format("Reader <Open>: Unable to open replay file %s, cause = %s", path.c_str(),
                            Oru::FileExceptionStr(Oru::FileCauseFromErrno(err)).c_str());
        Oru::Alarm(AppAlarm::kLoaderOpen, 1, "%s", fault.c_str());
        OnMain(&CFileLdr::HideLoading);
        return false;
    }
    m_done = 0;
    m_maxSlot.store(0);
    {
        CLdrSink sink(*this, *ar, size, [this](const CTgtImg& img) { NoteSonarModel(img); });
        CLogReader reader(*ar, path, sink);
        // Only a reading that stopped short has a fault to tell at the replay's end; the alarm of records
        // skipped on the way has been raised already.
        const bool stopped = reader.Read() == CLogReader::End::Alarm;
        sink.HandOver();
        if (stopped)
            fault = reader.AlarmText();
    }
    ar.reset();
    m_done = 1;
    if (!m_appClosing)
        OnMain(&CFileLdr::HideLoading);
    return true;
}

void CFileLdr::NoteSonarModel(const CTgtImg& img)
{
    CTask* task = m_owner ? m_owner->LdrTask() : nullptr;
    if (!task)
        return;
    // Only a second-generation head pings in the percent gain mode: a recording's mode tells its generation.
    const int32_t bit = img.Ping()->GainMode == PingGain::kPercent ? CTask::LUM_MODELS_MK2 : CTask::LUM_MODELS_MK1;
    // The word is the task's, read on the main thread; the worker sets its bit in one step so it
    // announces each generation once.
    const int32_t before = std::atomic_ref<int32_t>(task->LumModels).fetch_or(bit);
    if (!(before & bit))
        COruWnd::InfoMsg(ORUMSG_SONAR_MODEL, nullptr);
}

void CFileLdr::OnCancel()
{
    m_cancelUpTo.store(m_started.load());
    if (m_loading.Get())
        m_cancel = 1;
}

void CFileLdr::OnMain(void (CFileLdr::*fn)())
{
    if (Gui::IsMainThread()) {
        (this->*fn)();
        return;
    }
    std::weak_ptr<CFileLdr*> alive = m_alive;
    Gui::PostToMain([alive, fn] {
        if (auto p = alive.lock())
            ((*p)->*fn)();
    });
}

void CFileLdr::ShowLoading()
{
    if (!GetSafeHwnd())
        return;
    Gui::CentreOverMain(this, Gui::OverMain::Top);
    ShowWindow(SW_SHOW);
    RedrawWnd();
}

void CFileLdr::HideLoading()
{
    if (GetSafeHwnd())
        ShowWindow(SW_HIDE);
}

void CFileLdr::SetProgress(double percent)
{
    const std::string before = ProgressText();
    m_progress.store(percent);
    // The window shows a tenth of a percent: it is drawn again only when that changes, so a large
    // file does not queue a redraw per record.
    if (ProgressText() != before)
        OnMain(&CFileLdr::RedrawWnd);
}

std::string CFileLdr::ProgressText() const
{
    return Oru::Format("Loading File %1.1lf%%", m_progress.load());
}

void CFileLdr::Draw(CDC* dc)
{
    CRect r;
    GetClientRect(&r);
    dc->FillRect(r, &Oru::backB);
    dc->FrameRect(r, &Oru::lightB);
    dc->SelectObject(&Oru::scrnF);
    dc->SetTextColor(kTextColour);
    dc->SetBkMode(TRANSPARENT);
    CRect band = r;
    band.bottom = band.top + kTextBandH;
    dc->DrawText(ProgressText(), band, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

void CFileLdr::DeleteLoadedData(CDSArray<CTgtImg>* imgs)
{
    if (!imgs)
        return;
    imgs->SetSize(0);
    delete imgs;
}
