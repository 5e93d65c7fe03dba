// The engine on a real sonar task fed generated images: the task made for the scene's sonars, its engine made through option "MD" with detection on, a recorder that answers the logger, and a data folder of the test's own.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "core/base/Oru.h"
#include "core/settings/ESet.h"
#include "data/TgtImg.h"
#include "platform/sys/Clock.h"
#include "platform/sys/tests/TempDir.h"
#include "sequencer/detect/LumMD.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "sequencer/targets/LumMDLog.h"
#include "task/framework/Task.h"
#include "tools/detectkit/InfoRecorder.h"
#include "tools/detectkit/SynthScene.h"

// Points the engine's logs at a scratch folder for the test's life, then back.
class EngineDataDir {
public:
    EngineDataDir() : m_prev(Oru::dataDir) { Oru::dataDir = m_dir.path().empty() ? "/tmp/" : m_dir.path(); }
    ~EngineDataDir() { Oru::dataDir = m_prev; }
    EngineDataDir(const EngineDataDir&) = delete;
    EngineDataDir& operator=(const EngineDataDir&) = delete;
    const TempDir& Dir() const { return m_dir; }

private:
    TempDir m_dir;
    std::string m_prev;
};

// By default the seed's busy scene on sonars of the default geometry; a test that wants a quiet scene
// passes its own.
struct EngineRig {
    static constexpr uint32_t kSeed = 11;

    explicit EngineRig(int sonars = 1)
        : EngineRig(CSynthScene::Busy(kSeed, {}, std::vector<SynthSonar>(size_t(sonars))))
    {}
    explicit EngineRig(CSynthScene scene) : synth(std::move(scene))
    {
        synth.Fit(task);
        task.m_dtEnable = 1;
        task.SetOption("MD", "LumMD");
        md = CLumMD::Of(task);
        if (md)
            md->MD_Enable = 1;
    }
    ~EngineRig() { CTgtImg::CleanupStatic(); }
    EngineRig(const EngineRig&) = delete;
    EngineRig& operator=(const EngineRig&) = delete;

    CTgtImg Image(int frame, int sonar = 1)
    {
        CTgtImg img;
        synth.Image(sonar, frame, img);
        return img;
    }
    void Feed(CTgtImg& img) { CSynthScene::Feed(task, img); }
    void Feed(int frame) { synth.Feed(task, frame); }
    CTgtImg* Display(int sonar = 1) { return task.Slot(sonar)->m_pCurImg; }

    EngineDataDir dir;
    CSynthScene synth;
    CTskLumaro task;
    CLumMD* md = nullptr;
    CInfoRecorder rec;
};

// What an engine stores, key and value in the order it writes them.
using Items = std::vector<std::pair<std::string, std::string>>;

inline Items Store(CLumMD& md)
{
    CESet set(1);
    CESetObj* obj = set.AddCol("Windows")->AddObj(md.m_name, "CLumMD");
    md.Settings(*obj);
    Items out;
    for (COruPtr* pos = obj->GetHeadPos(); pos;) {
        const CESetItm* i = obj->GetNext(pos);
        out.emplace_back(i->key, i->value);
    }
    return out;
}

// Unix seconds of a UTC calendar time.
inline double Utc(int y, int mo, int d, int h, int mi, int s)
{
    std::tm t{};
    t.tm_year = y - 1900, t.tm_mon = mo - 1, t.tm_mday = d, t.tm_hour = h, t.tm_min = mi, t.tm_sec = s;
    return double(Sys::UtcSeconds(t));
}

// The PC clock the engine stamps with, in Unix seconds, as a test sets it: hand PinnedPc to
// CLumMD::SetPcClock.
inline std::atomic<double> g_pcNow{0.0};
inline double PinnedPc()
{
    return g_pcNow.load();
}

// The engine's PC clock pinned at a Unix time for a scope, g_pcNow moving it on; the clock it replaced
// comes back as the scope ends.
class PinnedPcClock {
public:
    explicit PinnedPcClock(double now) : m_prev(CLumMD::SetPcClock(&PinnedPc)) { g_pcNow = now; }
    ~PinnedPcClock() { CLumMD::SetPcClock(m_prev); }
    PinnedPcClock(const PinnedPcClock&) = delete;
    PinnedPcClock& operator=(const PinnedPcClock&) = delete;

private:
    CLumMD::PcClock m_prev;
};

// What an engine's output test holds around its task: the sonars' status list empty as it starts and
// again as it ends, so no record outlives the test, a scratch data folder and the PC clock pinned. Made
// before the task, it is undone only once the task and its engine are gone.
class EngineScratch {
public:
    explicit EngineScratch(double pcNow) : m_clock(pcNow) {}
    const TempDir& Dir() const { return m_data.Dir(); }

private:
    struct ClearedStatus {
        ClearedStatus() { CTask::ClearLumStatus(); }
        ~ClearedStatus() { CTask::ClearLumStatus(); }
    };
    ClearedStatus m_status;
    EngineDataDir m_data;
    PinnedPcClock m_clock;
};

// The texts of the event lines in every day's event log below root ("hh:mm:ss R/Tx hh:mm:ss: text"), after
// the log writer has written what it holds; sorted, since its workers keep no order across files. Unsorted,
// one day's file gives its lines in the order they were logged (one writer serves them in call order).
inline std::vector<std::string> EngineEvents(const std::string& root, bool sorted = true)
{
    std::vector<std::string> out;
    if (!CLumMDLogWriter::Process().Flush(60000))
        return out;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind("MD_", 0) != 0 || it->path().extension() != ".txt")
            continue;
        std::ifstream in(it->path(), std::ios::binary);
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            const size_t stamp = line.find(" R/Tx ");
            if (stamp != std::string::npos && line.size() >= stamp + 16)
                out.push_back(line.substr(stamp + 16));
        }
    }
    if (sorted)
        std::sort(out.begin(), out.end());
    return out;
}

// A quiet scene with one blob running straight out two lines an image: once FollowRunningBlob set its engine
// up (its own detection, the tide pinned across the fan, sizes down to the blob's), it is a probable target
// from about the thirteenth image on.
inline CSynthScene RunningBlobScene()
{
    CSynthScene::Options o;
    o.noise = false;
    o.seabed = false;
    CSynthScene scene(5, o, {SynthSonar{}});
    scene.AddBlob(1, 120, 64, 2.0);
    return scene;
}
inline void FollowRunningBlob(EngineRig& rig)
{
    rig.task.Override = 1;
    rig.task.TidalFlow = CV3(1.0, 0.0, 0.0);
    rig.md->MD_TgtSzMin0 = rig.md->MD_TgtSzMin1 = 0.05;
    rig.md->MD_TrackingMode = 2; // detection without click or tracker kit
    rig.md->OnTrackingModeChange();
}
