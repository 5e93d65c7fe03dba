// The ALSA player thread and the sounds it has read.
#include "platform/gui/Sound.h"

#include "platform/gui/Resources.h"
#include "platform/sys/Thread.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace Gui {

namespace {

// ALSA reports missing devices on standard error by itself; we say it once, our way.
void SilentAlsa(const char*, int, const char*, int, const char*, ...) {}

// Plays sounds on one worker thread, started by the first Play. There is a single waiting slot and
// no queue: a new sound replaces the waiting one and cuts off the one playing.
class Player {
public:
    ~Player()
    {
        {
            // Setting stop under the lock keeps the worker from missing the wake-up between
            // testing its condition and going to sleep. The cancel flag cuts the current sound
            // short, so the join is not held up for its full length.
            std::lock_guard<std::mutex> g(lock);
            stop = true;
            cancel = true;
        }
        wake.notify_all();
        thread.Join();
    }

    void Play(std::shared_ptr<const Wave> w)
    {
        {
            std::lock_guard<std::mutex> g(lock);
            if (unavailable)
                return;
            pending = std::move(w);
            cancel = true;
            if (!thread.IsRunning() && !stop)
                thread.Start("SoundPlayer", ThreadPriority::Normal, [this] { Run(); });
        }
        wake.notify_all();
    }

    void Stop()
    {
        std::lock_guard<std::mutex> g(lock);
        // Drops the waiting sound as well as the playing one; the thread stays alive for the next
        // Play.
        pending.reset();
        cancel = true;
    }

private:
    void Run()
    {
        snd_lib_error_set_handler(SilentAlsa);
        for (;;) {
            std::shared_ptr<const Wave> w;
            {
                std::unique_lock<std::mutex> g(lock);
                wake.wait(g, [this] { return stop || pending; });
                if (stop)
                    return;
                w = std::move(pending);
                pending.reset();
                // Cleared under the same lock that takes the sound, so a Play or Stop arriving
                // after this sets it again and is not lost.
                cancel = false;
            }
            if (!Output(*w))
                return; // no device: the thread ends, later sounds are dropped at once
        }
    }

    // Plays one sound; false when there is no device to play on.
    bool Output(const Wave& w)
    {
        snd_pcm_t* pcm = nullptr;
        int err = snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0);
        if (err < 0) {
            {
                std::lock_guard<std::mutex> g(lock);
                unavailable = true;
            }
            std::string text = std::string("No sound device, the interface stays silent (") + snd_strerror(err) + ")";
            Sys::Notice(text.c_str());
            return false;
        }
        const snd_pcm_format_t format = w.bits == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE;
        // The 1 lets ALSA resample and 100000 is the latency in microseconds. A refused format
        // returns true: this sound is skipped, but the thread goes on to later ones.
        if (snd_pcm_set_params(pcm, format, SND_PCM_ACCESS_RW_INTERLEAVED, unsigned(w.channels), unsigned(w.rate), 1,
                               100000) < 0) {
            snd_pcm_close(pcm);
            return true;
        }
        // A frame is one sample for each channel: 16-bit stereo has 4 bytes per frame, so 176400
        // bytes are 44100 frames. An incomplete last frame is dropped.
        const size_t frameBytes = size_t(w.channels * w.bits / 8);
        const size_t frames = w.samples.size() / frameBytes;
        const size_t chunk = size_t(w.rate / 50); // 20 ms, so a newer sound cuts in quickly
        size_t done = 0;
        while (done < frames && !cancel) {
            snd_pcm_sframes_t n =
                snd_pcm_writei(pcm, w.samples.data() + done * frameBytes, std::min(chunk, frames - done));
            // After an underrun or a suspend, recovery returns 0, so done does not advance and the
            // same chunk is written again. Other errors stay negative and end the sound.
            if (n < 0)
                n = snd_pcm_recover(pcm, int(n), 1);
            if (n < 0)
                break;
            done += size_t(n);
        }
        // Dropping discards what the device still has buffered, while draining waits until it has
        // been heard.
        if (cancel)
            snd_pcm_drop(pcm);
        else
            snd_pcm_drain(pcm);
        snd_pcm_close(pcm);
        return true;
    }

    std::mutex lock;
    std::condition_variable wake;
    std::shared_ptr<const Wave> pending;
    // Atomic because Output reads it between chunks without the lock; pending, stop and
    // unavailable are accessed under it.
    std::atomic<bool> cancel{false};
    bool stop = false;
    bool unavailable = false;
    CThread thread;
};

Player& ThePlayer()
{
    static Player player;
    return player;
}

std::mutex s_cacheLock;
std::map<uint32_t, std::shared_ptr<const Wave>> s_cache;

} // namespace

bool PlaySound(uint32_t resourceId)
{
    std::shared_ptr<const Wave> w;
    {
        // Held across the file read too, so two callers asking for the same new sound do not both
        // load it.
        std::lock_guard<std::mutex> g(s_cacheLock);
        if (auto it = s_cache.find(resourceId); it != s_cache.end()) {
            w = it->second;
        } else {
            std::string path = ResourceFile("sounds", resourceId, ".wav");
            if (path.empty())
                return false;
            std::ifstream f(path, std::ios::binary);
            std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
            // 64 shifted left by 20 is 67108864 bytes, or 64 MiB. Failed loads are not cached, so
            // the next call tries the file again.
            if (bytes.size() > (64u << 20))
                return false;
            auto wave = std::make_shared<Wave>();
            if (!ParseWave(bytes, *wave))
                return false;
            w = wave;
            s_cache[resourceId] = w;
        }
    }
    // The player shares ownership with the cache, so the samples stay valid while they play. The
    // true below means the sound was found and parsed, not that it is heard: without a device Play
    // drops it.
    ThePlayer().Play(std::move(w));
    return true;
}

void StopSound()
{
    ThePlayer().Stop();
}

} // namespace Gui
