// CReplayClock: the pace, skips and steps of a replay.
#include "app/record/ReplayClock.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {
constexpr double kSpeedScale = 100.0; // speed is in percent of real time
constexpr double kRateWindow = 1.0;   // seconds of file time per rate count
} // namespace

void CReplayClock::ResetRate()
{
    m_rateStart = 0.0;
    m_rateCount = 0;
    m_prevRec = 0;
}

CReplayClock::SStep CReplayClock::Step(int rec, std::span<const double> times, double dt, int speed, bool video,
                                       bool repeat, bool loading)
{
    const int n = static_cast<int>(times.size());
    const int r = std::max(rec, 0);
    if (n == 0)
        return {};
    if (r >= n) {
        // The last record is on show: the file has ended once the loader has nothing more.
        if (loading)
            return {EAct::kWaitLoad, r};
        return {(!repeat || video) ? EAct::kLoadNext : EAct::kRestart, r};
    }
    // The clock is an offset from the record after the one on show: that record's time plus the
    // offset is the play time, and a record becomes current once the play time has passed the
    // record that follows it.
    const double ref = times[static_cast<size_t>(r)];
    const double delta = speed * dt / kSpeedScale;
    double target = m_clock + ref + delta;
    int i = r + 1;
    if (m_prevRec == 0)
        m_prevRec = i;
    // Set when the record after the one on show is the last before a backward step in time.
    double stepBack = 0.0;
    if (speed != 0 && !video) {
        double prev = ref;
        while (i < n) {
            const double e = times[static_cast<size_t>(i)];
            // A record earlier than its predecessor ends the search: playback never jumps over a
            // backward step in time; equal times pass. When the step comes right after the record
            // that follows the one on show, that record has no later successor to wait for: it is
            // made current now, or the replay would stand on one image for ever. Interleaved sonars
            // make such steps all the time, their images filed as they completed, not as they pinged.
            if (target <= e || prev > e) {
                if (prev > e && i == r + 1)
                    stepBack = prev - e;
                else if (i != 1)
                    --i;
                break;
            }
            prev = e;
            ++i;
        }
        if (m_rateStart == 0.0)
            m_rateStart = ref;
        if (ref - m_rateStart >= kRateWindow) {
            m_fps = m_rateCount;
            m_rateCount = 0;
            m_rateStart = ref;
            m_prevRec = i;
        } else if (m_prevRec != i) {
            ++m_rateCount;
            m_prevRec = i;
        }
    } else {
        target = ref;
    }
    if (i >= n) {
        if (loading)
            return {EAct::kWaitLoad, r};
        // Every record's time has passed. The last records have no successor whose time could make
        // them current, so they are shown in turn before the file ends: otherwise a repeat would
        // never show the last two and a single pass would drop the last but one.
        const int last = (r < n - 1) ? n - 1 : n;
        m_clock = (last < n) ? target - times[static_cast<size_t>(last)] : 0.0;
        return {EAct::kAdvance, last};
    }
    if (i == r) {
        m_clock += delta;
        return {EAct::kRunOn, r};
    }
    // Past a short step back the play time runs on, so the other sonar's image is due at once; a
    // long one is a restart in the file, played from the record after it at the file's own pace.
    m_clock = (stepBack > 0.0 && stepBack >= kContinuousGap) ? 0.0 : target - times[static_cast<size_t>(i)];
    return {EAct::kAdvance, i};
}

int SnsrDue(std::span<const double> snsrTimes, int cursor, double imgTime, const std::function<void(int)>& emit)
{
    const int count = static_cast<int>(snsrTimes.size());
    if (count == 0)
        return cursor;
    const double cursorTime = (cursor >= 1 && cursor <= count) ? snsrTimes[static_cast<size_t>(cursor - 1)] : 0.0;
    int k = std::clamp(cursor, 0, count);
    if (imgTime > cursorTime) {
        for (; k < count && snsrTimes[static_cast<size_t>(k)] <= imgTime; ++k)
            emit(k);
        return k;
    }
    // A jump back: start from the first record, so a jump to the start of the file gets its first
    // sensor record again like any other.
    for (k = 0; k < count && snsrTimes[static_cast<size_t>(k)] <= imgTime; ++k) {
        if (snsrTimes[static_cast<size_t>(k)] > imgTime - kSnsrReSendSpan)
            emit(k);
    }
    return k;
}

std::pair<int, int> SkippedFeed(int rec, int target, int maxSlot)
{
    if (maxSlot <= 1)
        return {target, target};
    const int first = std::max(rec + 1, target - maxSlot + 1);
    return {std::min(first, target), target};
}

bool IsContinuous(double lastImgTime, double imgTime)
{
    const double gap = imgTime - lastImgTime;
    return gap > 0.0 && gap < kContinuousGap;
}

bool CReplayContinuity::Take(int slot, double imgTime)
{
    const bool known = slot >= 1 && slot <= kSlotsKept;
    const double mine = known ? m_slotLast[static_cast<size_t>(slot - 1)] : 0.0;
    const bool continuous = IsContinuous(mine != 0.0 ? mine : m_last, imgTime);
    if (known)
        m_slotLast[static_cast<size_t>(slot - 1)] = imgTime;
    m_last = imgTime;
    return continuous;
}

unsigned CVideoPace::Take(double imgTime)
{
    if (!m_started) {
        m_started = true;
        m_origin = m_last = imgTime;
        m_writtenMs = 0;
        return kDefaultFrameMs;
    }
    const double gapMs = (imgTime - m_last) * 1000.0;
    m_last = imgTime;
    // Heads' images are filed as they completed, so times step back by tenths of a second between heads:
    // such a step only waits for the next frame. Compared before any conversion, so a gap of days cannot
    // overflow the milliseconds.
    if (gapMs < -double(kMaxStepBackMs) || gapMs > double(kMaxKeptGapMs))
        m_origin = imgTime - double(m_writtenMs + kDefaultFrameMs) / 1000.0;
    const int64_t at = std::llround((imgTime - m_origin) * 1000.0 / kTickMs) * int64_t(kTickMs);
    if (at - m_writtenMs < int64_t(kTickMs))
        return 0;
    const auto ms = static_cast<unsigned>(at - m_writtenMs);
    m_writtenMs = at;
    return ms;
}

int VideoInterval(double firstTime, double lastTime, unsigned nImages)
{
    if (nImages < 2)
        return static_cast<int>(kDefaultFrameMs);
    return static_cast<int>((lastTime - firstTime) * 1000.0 / nImages);
}

int CaptureSide(int side, int screenSide, int fallback)
{
    if (side > 0 && side % 2 != 0)
        --side;
    if (side <= 0)
        side = screenSide > 0 ? screenSide : fallback;
    return side;
}

std::string NextCaptureName(const std::string& dir, const std::string& stamp, const std::string& ext,
                            const std::function<bool(const std::string&)>& exists)
{
    std::string name = dir + "Lumaro_" + stamp + ext;
    for (int k = 1; exists(name); ++k) {
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, "(%d)", k);
        name = dir + "Lumaro_" + stamp + suffix + ext;
    }
    return name;
}
