// CEarlierHeads: the last picture of each head in the files of a recording before the file a replay starts at.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CTgtImg;
class CThread;

// A head lost while recording ends its file; the next file begins without it. A replay started at that next
// file, or at any later one the head stayed away from, finds the head's last picture here, read on a worker
// from the files before it in the recording's folder: the fan then says "No Data" once the replay is past that
// picture by as much as a head counts as lost, as it does in a replay begun at the recording's first file.
// The worker walks back file by file while each leads on to the one after it without a break in the
// recording (their images no further apart than a recording started again), until every head of the task is
// found or kMaxFiles were read.
class CEarlierHeads {
public:
    // Files read back at most: each up to 300 MiB.
    static constexpr int kMaxFiles = 4;

    CEarlierHeads() = default;
    ~CEarlierHeads();
    CEarlierHeads(const CEarlierHeads&) = delete;
    CEarlierHeads& operator=(const CEarlierHeads&) = delete;

    // Looks back from file, whose first image is of time firstTime, on a worker, after stopping a look still
    // under way; heads: the task's number of heads (ping slots), the number of heads of one task id that ends
    // the look.
    void Start(const std::string& file, double firstTime, int heads);
    // Stops a look under way and waits for its worker; what it found is dropped.
    void Stop();
    // True from Start until its finding has been taken.
    bool Pending() const { return m_thread != nullptr; }
    // Once the worker has ended: true, with the pictures it found (the caller's to free with
    // CTgtImg::DelImg), one for each task id and head, of the file it started from. False before.
    bool Take(std::vector<CTgtImg*>& pictures);

    // The ".ecd" files of file's folder that play before it (LogFileBefore), nearest first.
    static std::vector<std::string> FilesBefore(const std::string& file);

private:
    void Look(const std::string& file, double nextFirst, int heads);

    std::unique_ptr<CThread> m_thread;
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_done{false};
    std::mutex m_lock; // the finding, handed from the worker
    std::vector<CTgtImg*> m_found;
};
