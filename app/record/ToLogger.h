// CToLogger: the data logger tool. It records every image and sensor broadcast into ".ecd" files under one or two
// roots, rolls over to a new file at its limits or on a lost link, stops on low disk, and with rolling retention
// copies kept recordings to the permanent store and clears old temporary ones.
#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/record/LogStream.h"
#include "app/tools/ToWnd.h"
#include "core/base/PlayInf.h"

class CThread;
class CTskLumaro;
class CTgtImg;

class CToLogger : public CToWnd {
    ORU_DECLARE_DYNCREATE(CToLogger)

public:
    // Destination states, named here as the logger's own.
    using EDest = CLogInf::EDest;
    static constexpr EDest DEST_OFF = CLogInf::DEST_OFF;
    static constexpr EDest DEST_ON = CLogInf::DEST_ON;
    static constexpr EDest DEST_FAILED = CLogInf::DEST_FAILED;
    static constexpr EDest DEST_OPENING = CLogInf::DEST_OPENING;
    static constexpr EDest DEST_CLOSING = CLogInf::DEST_CLOSING;
    // Limits of one file.
    static constexpr uint64_t kMaxFileBytes = 0x12C00000; // 300 MiB
    static constexpr int kMaxImagesPerFile = 3000;
    static constexpr int kMaxSnsrRecs = 100000;
    // Free space, in GB, at or below which recording does not start or go on.
    static constexpr double kLowDiskGB = 1.0;
    // Polls (seconds) that a start or stop keeps only sensor records when sensor data flows.
    static constexpr int kSnsrOnlyPolls = 3;
    // A record stamped further than this from the PC's clock (seconds) is recorded as it came and said.
    static constexpr double kOddClockSeconds = 24.0 * 60.0 * 60.0;

    CToLogger();
    ~CToLogger() override;

    void Settings(CESetObj& obj) override;
    void OnPoll(double t) override;
    void OnInfoMsg(int id, void* p) override;
    void OnSnsrMsg(int type, void* p) override;
    void OnDataMsg(int id, void* p) override;

    void SetThresh();
    void SetDirA();
    void SetDirB();
    void LogB();
    void StartLog();
    void Close();
    void CloseNow();
    void NextFile();
    void Open(double t);
    // Starts the permanent copies of the kept recordings that are due (closedName: the file just
    // closed, without folders) on a worker, which then clears old temporary files.
    void CopyFilesToPermanent(const std::string& closedName, const char* workerName);
    // Waits for the retention workers; what they finished is taken in on the main loop.
    void JoinWorkers();

    int m_openPending = 1;
    CLogInf m_logInf;
    unsigned m_cThresh = 3;
    int m_snsrSeen = 0;
    CLogStream m_imgA;
    CLogStream m_imgB;
    std::string m_curFile;
    std::list<std::string> m_keepFiles;
    CTskLumaro* m_task = nullptr;
    uint8_t m_lowA = 0, m_lowB = 0;
    double m_retentionDays = 30.0;

    // Free space of a folder in GB; the disk's own by default.
    std::function<double(const std::string& root)> m_freeSpace;
    // Where event lines go; the console by default.
    std::function<void(const std::string& line)> m_eventLog;
    // The PC's clock in system time (seconds since 1 January 1980 UTC): a file and its day folder are named
    // by it when the file opens, whatever the times its records carry.
    std::function<double()> m_clock;

private:
    struct CopyResult;
    // A roll-over asked for on another thread, taken up by the main thread before its next write.
    void TakeLinkLost();
    double FreeGB(const std::string& root);
    void Event(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    // Says on the message bar and in the event log that a low disk stopped the recording.
    void SayLowDisk(const std::string& root, double gb, const char* where);
    void LowDisk(const std::string& root, double gb);
    // Opens the secondary file at root B + rel; without a secondary folder it stays off, said once.
    void OpenAux(const std::string& rel, const char* header, size_t keep);
    bool m_auxUnsetSaid = false;
    // Whether a record time lies further than kOddClockSeconds from the PC's clock; said once per source
    // (the record is recorded as it came).
    bool FarFromClock(double t) const;
    void SayOddClock(const std::string& source, double t);
    std::set<std::string> m_oddClockSaid;
    // A recording file no longer found under its name (its folder removed, or its name, also while a hard
    // link keeps the file) ends: said, and the next record opens a new file in the folder made again, or,
    // when the folder cannot be made again, the recording is said to have stopped.
    void CheckFilesLinked();
    // Why the primary root cannot be made again (making it now); empty when it is a folder.
    static std::string FolderProblem(const std::string& root);
    // The primary destination takes no file: said once on the alarm console, standard error and the message
    // bar (after lead, the news that led to it), until a file opens again, which SayGoesOn says.
    void SayStopped(const std::string& why, const std::string& lead);
    void SayGoesOn();
    bool m_mainStopped = false;
    // While stopped, a record counts only when the secondary file takes it (toB): the count is of what the
    // current file holds, and images no file holds must not bring a change of file on.
    bool Counted(bool toB) const;
    // While stopped, at every poll (about once a second): once a file can be made where the next one goes,
    // the recording changes file, so the next record opens one there, and the secondary with it.
    void RetryStopped();
    // Whether a file can be made now where the next one goes (making its folders).
    bool NextFileCanBeMade();
    // Why a recording cannot start in rootA (making the folder first; a data folder this run could not lock
    // refuses it); empty when it can.
    std::string StartProblem(const std::string& rootA);
    void Status();
    bool Rolling() const;
    // Writes the records of one image to one destination and marks it Failed when its stream stopped.
    void WriteImage(CLogStream& s, int& state, CTgtImg* img);
    // The event line of a roll-over when the destination's file ("Primary" or "Secondary") is full: past
    // its size or at its count of images; empty when it is not.
    std::string FullReason(const CLogStream& s, const char* where) const;
    // A stream that was open and stopped on a write failure marks its destination Failed.
    void CheckFailed(CLogStream& s, int& state);
    void StartWorker(const char* name, std::vector<struct CLogCopyJob> jobs);
    void Finished(const std::vector<CopyResult>& results);

    std::atomic<bool> m_linkLost{false};
    // The head set changed (a head dropped or added), possibly on another thread: a link still
    // counted as lost stops being awaited.
    std::atomic<bool> m_headsChanged{false};
    // A lost link ends one file. While a head that delivered before the loss has not delivered since,
    // the link counts as still lost: the sequencer reports the loss again at each time-out that
    // follows another head's ping, and those repeats end no file.
    bool m_linkDown = false;
    // Heads (receiver ids) that delivered since the last lost link was taken, and the ones of them
    // still awaited after it.
    std::set<int> m_headsSeen;
    std::set<int> m_headsAwaited;
    // A delivered image shows its head's link is up.
    void HeadDelivered(const CTgtImg& img);
    std::vector<std::unique_ptr<CThread>> m_workers;
    // Entries whose copy is running, so a second roll-over does not copy them twice.
    std::set<std::string> m_copying;
    std::shared_ptr<CToLogger*> m_alive;
};
