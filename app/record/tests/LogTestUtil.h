// Helpers of the log file tests: temporary folders, alarm taps, a sink that keeps what a reading hands over,
// sonar-like images and sensor records.
#pragma once

#include "app/record/LogReader.h"
#include "core/base/OruReport.h"
#include "data/SnsrInf.h"
#include "data/TgtImg.h"
#include "platform/sys/Archive.h"
#include "platform/sys/tests/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace logtest {

using Bytes = std::vector<uint8_t>;

// Collects the alarms raised while it lives.
struct AlarmTap {
    std::mutex mx;
    std::vector<Oru::Report> got;
    Oru::ReportHook prev;
    AlarmTap()
    {
        prev = Oru::SetReportHook([this](const Oru::Report& r) {
            std::lock_guard<std::mutex> lk(mx);
            if (r.kind == Oru::ReportKind::Alarm)
                got.push_back(r);
        });
    }
    ~AlarmTap() { Oru::SetReportHook(prev); }
    int Count(uint32_t code)
    {
        std::lock_guard<std::mutex> lk(mx);
        int n = 0;
        for (const auto& r : got)
            n += r.code == code;
        return n;
    }
    std::string Last()
    {
        std::lock_guard<std::mutex> lk(mx);
        return got.empty() ? std::string() : got.back().text;
    }
};

// Keeps what a reading hands over, in order.
struct Collect : CLogSink {
    std::vector<std::unique_ptr<CSnsrInf>> snsr;
    std::vector<CTgtImg*> imgs;
    std::string order;  // 'S' a sensor record, 'I' an image
    std::string header; // the file's header text
    int pingEx = 0;
    ~Collect() override
    {
        for (CTgtImg*& i : imgs)
            CTgtImg::DelImg(i);
    }
    void Snsr(CSnsrInf* rec) override
    {
        snsr.emplace_back(rec);
        order += 'S';
    }
    void Image(CTgtImg* img) override
    {
        imgs.push_back(img);
        order += 'I';
    }
    void PingEx(CTgtImg*) override { ++pingEx; }
    // A half-filled image is dropped, as the loader drops it.
    void ImageDamaged(CTgtImg* img) override
    {
        imgs.erase(std::remove(imgs.begin(), imgs.end(), img), imgs.end());
        CTgtImg::DelImg(img);
        ++damaged;
    }
    int damaged = 0;
};

inline Bytes ReadAll(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

inline void WriteAll(const std::string& path, const Bytes& b)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

inline CLogReader::End ReadBytes(const Bytes& b, Collect& sink, uint32_t* alarm = nullptr)
{
    CArchive ar(b.data(), b.size());
    CLogReader r(ar, "test.ecd", sink);
    const CLogReader::End end = r.Read();
    sink.header = r.Header();
    if (alarm)
        *alarm = r.Alarm();
    return end;
}

inline CLogReader::End ReadFile(const std::string& path, Collect& sink, uint32_t* alarm = nullptr)
{
    return ReadBytes(ReadAll(path), sink, alarm);
}

// A sonar-like image: zeros and faint pixels between echoes, so threshold 3 both packs and drops pixels.
inline void FillImg(CTgtImg& img, unsigned seed, unsigned lines = 40, unsigned beams = 16, int targets = 0)
{
    std::mt19937 rng(seed);
    img.Ping()->SetNumBeams(int(beams));
    for (unsigned i = 0; i < beams; ++i)
        img.Ping()->m_pBrg[i] = -0.5 + 0.06 * i;
    img.Alloc(lines, beams);
    img.AllocQI(lines, beams);
    img.AllocLX(lines, 4);
    for (uint32_t i = 0; i < img.m_nDataSize; ++i) {
        const unsigned r = rng() % 8;
        img.m_pData[i] = r < 4 ? 0 : r < 6 ? uint8_t(1 + rng() % 2) : uint8_t(20 + rng() % 200);
    }
    for (uint32_t i = 0; i < img.m_nQISize; ++i)
        img.m_pQI[i] = uint8_t(rng());
    for (uint32_t i = 0; i < img.m_nLXSize; ++i)
        img.m_pLX[i] = uint8_t(rng());
    img.m_nStartRng = 1;
    img.m_nEndRng = lines;
    img.m_nEndBrg = beams;
    img.m_tgtRec.m_taskId = int16_t(seed % 7);
    img.m_tgtRec.m_slot = int16_t(seed % 4);
    img.m_tgtRec.m_tm = 1000.0 + seed;
    img.m_pingExVec = CV3(seed, -1.5, 0);
    for (int k = 0; k < targets; ++k) {
        CTgt* t = new CTgt;
        t->m_nRng = 1000 * (k + 2);
        t->m_nBrg = 500 * (k + 1);
        img.m_tgtRec.AddTail(t);
    }
    // Odd seeds carry an active zoom block; even ones store only its inactive head.
    img.Ping()->AzVersion = 2;
    img.Ping()->AcousticZoom.Active = seed % 2;
    img.Ping()->AcousticZoom.Magnification = 2.5;
    img.AllocAZ(3, 4);
    for (uint32_t i = 0; i < img.m_nAZSize; ++i)
        img.m_pAZ[i] = uint8_t(seed + i);
}

inline std::unique_ptr<CSnsrInf> MakeSnsr(int type, double time)
{
    std::unique_ptr<CSnsrInf> s(CSnsrInf::Create(type));
    s->time = time;
    s->sensorId = 3;
    s->status = 0x21;
    s->text = "reading " + std::to_string(time);
    if (type == SNSR_POS)
        static_cast<CSnsrPos*>(s.get())->geo = CV3(11.9, 57.1 + time / 1000, -4);
    return s;
}

// Runs a recorder in a child process that writes one byte to reportFd for each record it has finished
// and never returns; kills it with SIGKILL once killAfter records are reported, and gives in *reported
// every report it made before it died. Call under ASSERT_NO_FATAL_FAILURE.
inline void KillRecorderAfter(int killAfter, const std::function<void(int reportFd)>& record, int* reported)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(fds[0]);
        record(fds[1]);
        _exit(0);
    }
    close(fds[1]);
    char ch;
    *reported = 0;
    while (*reported < killAfter && read(fds[0], &ch, 1) == 1)
        ++*reported;
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    while (read(fds[0], &ch, 1) == 1)
        ++*reported;
    close(fds[0]);
}

// Runs body in a child process whose files may not grow past limit bytes (SIGXFSZ ignored, so a write
// past it fails with EFBIG rather than killing the child). Body fills three figures for the parent and
// gives the child's exit code; they come back in got and *status. Call under ASSERT_NO_FATAL_FAILURE.
inline void RunWithFileLimit(rlim_t limit, const std::function<int(int out[3])>& body, int got[3], int* status)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(fds[0]);
        signal(SIGXFSZ, SIG_IGN);
        rlimit lim{limit, limit};
        setrlimit(RLIMIT_FSIZE, &lim);
        int out[3] = {-1, -1, -1};
        const int code = body(out);
        (void)!write(fds[1], out, 3 * sizeof(int));
        _exit(code);
    }
    close(fds[1]);
    got[0] = got[1] = got[2] = -1;
    ASSERT_EQ(read(fds[0], got, 3 * sizeof(int)), ssize_t(3 * sizeof(int)));
    close(fds[0]);
    *status = 0;
    ASSERT_EQ(waitpid(pid, status, 0), pid);
}

} // namespace logtest
