// CFileLdr: reads one ".ecd" log file on its "LoadFile" worker and hands the records to its owner as they come; the
// small window that shows the progress with a Cancel button; the worker that frees a loaded image array.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/base/SafeVal.h"
#include "core/controls/OruWnd.h"

class CArchive;
class CSnsrInf;
class CTask;
class CTgtImg;
class CThread;
template <class T> class CDSArray;

// Opens a log file to read it, under a shared lock; null, with the errno value in err, when it cannot be opened
// or when the logger still writes it (its exclusive lock: EACCES).
std::unique_ptr<CArchive> OpenLogFile(const std::string& path, int& err);

// What the loader needs of its owner, the replay tool. The owner keeps its own lists and lock; the
// loader only asks it to take a record.
class CFileLdrOwner {
public:
    virtual ~CFileLdrOwner() = default;
    // A load is starting: the sensor cursor, the current record index and the record count go to 0.
    virtual void LdrResetCounters() = 0;
    // Appends to the sensor pre-buffer under the pre-buffer lock. True: the owner keeps the record;
    // false (the lock could not be had): the loader drops it.
    virtual bool LdrTakeSnsr(CSnsrInf* rec) = 0;
    // The same for the image pre-buffer; on false the image goes back to the pool.
    virtual bool LdrTakeImage(CTgtImg* img) = 0;
    // The sonar task whose detected-models word a load updates, or null.
    virtual CTask* LdrTask() = 0;
    // A load's worker has ended, after its last record was handed over: load is its number (Started
    // after LoadFile), cancelled tells a load a cancel stopped, fault is the text of the alarm that
    // stopped the reading (empty when it read to the end). Called on the worker.
    virtual void LdrEnded(uint64_t /*load*/, bool /*cancelled*/, const std::string& /*fault*/) {}
};

class CFileLdr : public COruWnd {
public:
    CFileLdr();
    ~CFileLdr() override;
    CFileLdr(const CFileLdr&) = delete;
    CFileLdr& operator=(const CFileLdr&) = delete;

    // Starts a "LoadFile" worker on file; true when it started. A worker started while a cancelled
    // load is still ending waits for it before it resets the owner's counters. The worker reads the
    // file it was started on: m_path names the latest one, and the next LoadFile rewrites it.
    bool LoadFile(const std::string& file);
    // Reads m_path on the calling thread: false when the file cannot be opened (alarm 6040),
    // among others because it is being recorded.
    bool Load();
    // While a load runs, asks it to stop before its next record; a worker started but not yet
    // loading ends without reading. With nothing started, nothing happens.
    void OnCancel();
    // Waits for every worker started here to end (the owner cancels first when it wants them quick).
    void Join();
    // True from LoadFile until its worker has ended, also while that worker still waits to begin
    // (m_loading is set only once it does): a second load started then would feed the same owner.
    bool Busy() const;
    // The number of the latest worker started, which its end carries to the owner.
    uint64_t Started() const { return m_started.load(); }
    void Draw(CDC* dc) override;

    // The text the window shows.
    std::string ProgressText() const;
    // The worker's share of the file read so far, in percent; the window follows it.
    void SetProgress(double percent);

    CFileLdrOwner* m_owner = nullptr;
    CSafeInt m_cancel;
    CSafeInt m_loading;
    CSafeInt m_done;
    std::string m_path;
    // Written by the worker, read on the main thread.
    std::atomic<double> m_progress{0.0};
    std::atomic<int> m_maxSlot{0};
    uint8_t m_appClosing = 0;

    // Frees a loaded image array; the replay tool runs it on a "DeleteLoadedData" worker so a large
    // file is not freed on the main loop.
    static void DeleteLoadedData(CDSArray<CTgtImg>* imgs);

private:
    void Worker(uint64_t number, const std::string& path);
    // fault takes the text of the alarm that ended the reading early, if any.
    bool LoadPath(const std::string& path, std::string& fault);
    // Window work asked for on the worker runs on the main thread, and only while the loader lives.
    void OnMain(void (CFileLdr::*fn)());
    void ShowLoading();
    void HideLoading();
    // A ping extension tells the sonar generation: the task learns it once and the windows hear of it.
    void NoteSonarModel(const CTgtImg& img);

    std::vector<std::unique_ptr<CThread>> m_workers;
    // Workers are numbered as they are started; a cancel covers every one started before it, so
    // one still waiting for its thread or for a cancelled load to end is not left to run on.
    std::atomic<uint64_t> m_started{0};
    std::atomic<uint64_t> m_cancelUpTo{0};
    // The numbers of workers started and not yet ended: a worker takes the owner only once every
    // older one has ended, so a cancelled load's last steps never land in the next one's.
    mutable std::mutex m_runningLock;
    std::set<uint64_t> m_running;
    std::shared_ptr<CFileLdr*> m_alive;
};
