// ImageTrail: the images the sonar task took, one entry each, live or replayed, so a replay can be held
// against the session that recorded it; and PauseOn, which pauses a replay on a chosen image with the
// replay tool's own controls.
#pragma once

#include "app/application/AppLoop.h"
#include "app/record/ToFileRdr.h"
#include "app/record/ToLogger.h"
#include "core/base/OruMsg.h"
#include "core/controls/OruWnd.h"
#include "data/TgtImg.h"
#include "platform/sys/Clock.h"
#include "program/Lumaro.h"
#include "task/framework/Task.h"
#include "task/framework/TskPing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// One image as the task handed it to the windows. The image record carries no counter of the head's own:
// its ping number is the task's slot it fills (1 to 4), and its time tells it from the slot's others.
struct TrailImage {
    int sonar = 0;       // the head that made it (its first receiver's id)
    int ping = 0;        // the image's ping number: the task's slot
    double time = 0.0;   // seconds since 1980, as the head's clock mapped it
    uint64_t pixels = 0; // FNV-1a of its cells, lines by beams
    bool operator==(const TrailImage&) const = default;

    static TrailImage Of(const CTgtImg& img)
    {
        TrailImage t;
        t.sonar = img.Ping()->RX1_ID;
        t.ping = img.m_tgtRec.m_slot;
        t.time = img.m_tgtRec.m_tm;
        t.pixels = PixelHash(img);
        return t;
    }

    // Only the cells count: a pooled record may hold a larger block than its picture needs.
    static uint64_t PixelHash(const CTgtImg& img)
    {
        const uint64_t cells = uint64_t(img.m_nRngs) * img.m_nBrgs * img.m_nBpp;
        const uint64_t n = img.m_pData ? std::min<uint64_t>(cells, img.m_nDataSize) : 0;
        uint64_t h = 0xcbf29ce484222325ull;
        for (uint64_t i = 0; i < n; ++i)
            h = (h ^ img.m_pData[i]) * 0x100000001b3ull;
        return h;
    }
};

inline void PrintTo(const TrailImage& t, std::ostream* os)
{
    char text[128];
    std::snprintf(text, sizeof text, "head %d ping %d at %.6f, pixels %016llx", t.sonar, t.ping, t.time,
                  static_cast<unsigned long long>(t.pixels));
    *os << text;
}

// The n-th image (from 1) of a ping slot in a trail, if it holds that many.
inline std::optional<TrailImage> NthOf(const std::vector<TrailImage>& trail, int ping, int n)
{
    for (const TrailImage& t : trail)
        if (t.ping == ping && --n == 0)
            return t;
    return std::nullopt;
}

// Where a replayed trail first parts from the one it should repeat, said for a failure; empty when
// they are the same.
inline std::string TrailDifference(const std::vector<TrailImage>& got, const std::vector<TrailImage>& want)
{
    const auto [g, w] = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
    if (g == got.end() && w == want.end())
        return {};
    const auto said = [](const std::vector<TrailImage>& v, auto it) {
        return it == v.end() ? std::string("nothing") : ::testing::PrintToString(*it);
    };
    return "of " + std::to_string(want.size()) + " images " + std::to_string(got.size()) + " came; at " +
           std::to_string(g - got.begin()) + " came " + said(got, g) + " for " + said(want, w);
}

// Hears every image the task broadcasts to the windows: live once the task has placed it, replayed once
// the replay tool has fed it. First on the data list, it hears each image before any other window; its
// pixels are those that came in, since the detect-and-track engine draws its boxes into the slot's
// display copy, never into the broadcast image. A paused replay that redraws its picture for a new gain
// broadcasts the image again, and so does a step onto it: each is an entry. Broadcasts may come from
// any thread, hence the lock.
class ImageTrail : public COruWnd {
public:
    explicit ImageTrail(const CTask& task) : m_taskId(task.TaskID)
    {
        m_name = "Image Trail";
        m_noSave = 1;
        s_dataRx.AddHead(this);
    }
    ~ImageTrail() override { Unlink(); }
    ImageTrail(const ImageTrail&) = delete;
    ImageTrail& operator=(const ImageTrail&) = delete;

    void OnDataMsg(int id, void* p) override
    {
        const auto* img = static_cast<const CTgtImg*>(p);
        if (id != ORUMSG_IMAGE || !img || img->m_tgtRec.m_taskId != m_taskId)
            return;
        const TrailImage t = TrailImage::Of(*img);
        std::lock_guard<std::mutex> hold(m_lock);
        m_images.push_back(t);
    }

    std::vector<TrailImage> Images() const
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_images;
    }
    size_t Count() const
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_images.size();
    }
    int CountOf(int ping) const
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return int(
            std::count_if(m_images.begin(), m_images.end(), [ping](const TrailImage& t) { return t.ping == ping; }));
    }

private:
    const int m_taskId;
    mutable std::mutex m_lock;
    std::vector<TrailImage> m_images;
};

// A condition for a main-loop wait: both of the demo's ping slots have delivered n more images since it was made.
inline std::function<bool()> BothDeliver(const ImageTrail& trail, int n)
{
    return [&trail, n, from = std::make_pair(trail.CountOf(1), trail.CountOf(2))] {
        return trail.CountOf(1) >= from.first + n && trail.CountOf(2) >= from.second + n;
    };
}

// The demo come online with its heads recording, as a task with automatic recording starts it: both ping
// slots have delivered n images and going online started the logger.
inline void OnlineAndRecording(CLumaro& app, COruLoop& loop, const ImageTrail& trail, const CToLogger& logger, int n)
{
    int code = 0;
    const auto until = [&](const std::function<bool()>& done, double seconds) {
        const double give = Sys::MonotonicSeconds() + seconds;
        while (!done() && Sys::MonotonicSeconds() < give)
            loop.Pass(code);
        return done();
    };
    ASSERT_TRUE(until([&] { return app.DemoOnline(); }, 30)) << "the heads did not answer";
    ASSERT_TRUE(until(BothDeliver(trail, n), 60)) << "the heads' images did not come";
    ASSERT_EQ(logger.m_logInf.m_logging, 1) << "going online did not start the recording";
}

// The record number (from 1) of an image in the replay tool's loaded file; 0 when it holds none such.
inline int RecordOf(const CToFileRdr& reader, const TrailImage& img)
{
    for (unsigned i = 0; i < reader.GetSize(); ++i) {
        const CTgtImg& rec = *reader.GetAt(i);
        if (rec.m_tgtRec.m_slot == img.ping && rec.m_tgtRec.m_tm == img.time && rec.Ping()->RX1_ID == img.sonar)
            return int(i) + 1;
    }
    return 0;
}

// True when the task's current image of the chosen one's slot is that image.
inline bool Shows(const CTask& task, const TrailImage& chosen)
{
    const CTskPing* slot = chosen.ping >= 1 && chosen.ping <= CTask::kSlots ? &task.m_pings[chosen.ping - 1] : nullptr;
    const CTgtImg* cur = slot ? slot->m_pCurImg : nullptr;
    return cur && cur->m_tgtRec.m_tm == chosen.time && cur->m_tgtRec.m_slot == chosen.ping &&
           cur->Ping()->RX1_ID == chosen.sonar;
}

// Pauses a replay on a chosen image, as an operator would with the replay tool's controls: a paused,
// ended or further replay is stopped and played from the start; once the task shows the image it is
// paused; a pass that went beyond it is stepped back record by record. With the task's "Replay All
// Frames" every image before the chosen one reaches the task in the order it was recorded; without it a
// busy machine may pass over some, and the step back shows the later ones again in reverse. Runs the
// main loop for at most seconds; returns why it could not pause there, empty when it did.
inline std::string PauseOn(CToFileRdr& reader, const CTask& task, COruLoop& loop, const TrailImage& chosen,
                           double seconds = 120.0)
{
    const double give = Sys::MonotonicSeconds() + seconds;
    int code = 0;
    const auto pass = [&] {
        loop.Pass(code);
        return Sys::MonotonicSeconds() < give;
    };
    // The records are numbered once the loader has handed over the whole file.
    while (reader.GetSize() == 0 || reader.m_awaitedLoad != 0)
        if (!pass())
            return "the file did not load";
    const int rec = RecordOf(reader, chosen);
    if (rec == 0)
        return "the file holds no such image";
    if (!reader.m_playInf.m_play || reader.Rec() >= rec) {
        reader.OnStop();
        reader.m_playInf.m_play = 1;
        reader.OnPlay();
    }
    while (reader.m_playInf.m_play && reader.Rec() < rec && !Shows(task, chosen))
        if (!pass())
            return "the replay did not reach record " + std::to_string(rec) + " (at " + std::to_string(reader.Rec()) +
                   ")";
    reader.m_playInf.m_play = 0;
    reader.OnPlay();
    while (!Shows(task, chosen) && reader.Rec() > rec)
        reader.OnRev();
    // Record 1 after a stop is on the slider but was never sent again.
    if (!Shows(task, chosen))
        reader.OnRecordChange();
    return Shows(task, chosen) ? std::string() : "the task does not show record " + std::to_string(rec);
}
