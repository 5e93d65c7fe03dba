// CReplayClock: the play clock of a replay, which decides on each trigger which recorded image is due,
// and the small rules beside it (which sensor records an image brings, which skipped images of other
// sonars are fed, continuity, video frame timing, capture sizes). It sees only record times, so the
// replay tool can be driven by scripted time in tests and the rules stay in one place.
#pragma once

#include <array>
#include <functional>
#include <span>
#include <string>
#include <utility>

class CReplayClock {
public:
    // What a trigger asks the replay tool to do.
    enum class EAct {
        kNothing,  // no record after the one on show: nothing to do
        kRunOn,    // the clock ran on; the record on show stays
        kAdvance,  // make record `rec` current (feeding skipped records of other sonars first)
        kWaitLoad, // end of what is loaded, but the loader still reads
        kLoadNext, // end of the file: go on with the next queued file, or end the replay
        kRestart,  // end of the file with repeat on: start again at the first record
    };

    struct SStep {
        EAct act = EAct::kNothing;
        int rec = 0; // the record to make current with kAdvance
    };

    // One trigger of a running replay. The end of the file (kLoadNext, kRestart) comes on the trigger
    // after the last record was made current. rec is the record on show (counted from 1; 0 before the first,
    // which the loader sets when it starts reading), times the loaded image times in file order, dt
    // the seconds since the previous trigger, speed the play speed in percent. While a video is
    // recorded every trigger advances exactly one record and repeat is ignored, so each record
    // becomes one frame.
    SStep Step(int rec, std::span<const double> times, double dt, int speed, bool video, bool repeat, bool loading);

    // A rewind, a restart, a stop or a new file: the clock starts again from the record on show.
    void Rewind() { m_clock = 0.0; }
    // The rate window and the last record sent start again (stop, load, cancelled dialog).
    void ResetRate();

    // Play-clock offset in seconds from the time of the record after the one on show.
    double m_clock = 0.0;
    // Record number sent last; 0 before the first.
    int m_prevRec = 0;
    // Start of the current one-second window of file time and the record changes counted in it.
    double m_rateStart = 0.0;
    int m_rateCount = 0;
    // Record changes per second of file time, as the player bar shows it.
    int m_fps = 0;
};

// The sensor cursor counts the sensor records already broadcast; this value means none, so the first
// record is sent again after a rewind, a restart or Play at the end of the file.
constexpr int kSnsrCursorStart = 0;

// Broadcasts (through emit, with the element index) the sensor records due with an image at imgTime
// and returns the new cursor. Playing forward, the records after the cursor up to the image time go
// out; at or before the cursor (a rewind or a jump back) only the records of the last reSendSpan
// seconds before the image go out again, so receivers get their recent state back without a flood.
int SnsrDue(std::span<const double> snsrTimes, int cursor, double imgTime, const std::function<void(int)>& emit);
constexpr double kSnsrReSendSpan = 2.0;

// Records between the one on show (rec) and the new one (target) that are fed to the tasks before it
// when several sonars are interleaved in the file (maxSlot above 1): the last maxSlot - 1, so every
// sonar's latest image is shown. Returns [first, end) as record numbers; empty when nothing is fed.
std::pair<int, int> SkippedFeed(int rec, int target, int maxSlot);

// An image less than this after the one sent before (and later than it) continues the replay;
// anything else makes receivers reset what they accumulate over time.
constexpr double kContinuousGap = 1.0;
bool IsContinuous(double lastImgTime, double imgTime);

// Continuity of the images a replay sends, judged against the previous image of the same sonar (its
// ping slot), or for a sonar's first image against the previous image of any. Interleaved sonars'
// images are filed as they completed, not as they pinged, so the file's times step back and forth by
// tenths of a second between sonars; judged across sonars, every such step would reset the receivers.
class CReplayContinuity {
public:
    bool Take(int slot, double imgTime);

private:
    static constexpr int kSlotsKept = 8;
    double m_last = 0.0;
    std::array<double, kSlotsKept> m_slotLast{};
};

// Video frames: the first and a break in the recording last kDefaultFrameMs. A break is time going back
// by more than kMaxStepBackMs or on by more than kMaxKeptGapMs (the next queued file, a recording started
// again): shorter pauses of the heads are kept, so the video's time is the recording's.
constexpr unsigned kDefaultFrameMs = 150;
constexpr unsigned kMaxStepBackMs = 1000;
constexpr unsigned kMaxKeptGapMs = 10000;

// The times of a replay video's frames. Each frame lands at its record's time since the first frame, in
// whole ticks of the video's clock, so the video lasts as long as the recording: the records of several
// heads come a few milliseconds apart, and one that would land on the tick of the frame before it is
// dropped (its picture is in the next frame), as is one filed after a later image of another head.
class CVideoPace {
public:
    static constexpr unsigned kTickMs = 10;
    // A new video: the next image is its first frame.
    void Start() { m_started = false; }
    // Milliseconds the frame of an image at imgTime stands for after the frame before it; 0: no frame.
    unsigned Take(double imgTime);

private:
    bool m_started = false;
    double m_origin = 0.0; // the record time at the video's time 0
    double m_last = 0.0;   // the time of the last image taken, framed or not
    int64_t m_writtenMs = 0;
};
// The frame interval a new video file is opened with: the mean spacing of the loaded images, or the
// default frame when fewer than two images give no spacing.
int VideoInterval(double firstTime, double lastTime, unsigned nImages);

// A capture side: even, since video encoders take only even sizes; the screen's side when zero or
// below, and fallback when the screen reports none.
int CaptureSide(int side, int screenSide, int fallback);
constexpr int kFallbackCaptureW = 1638;
constexpr int kFallbackCaptureH = 1080;

// The first free capture name "<dir>Lumaro_<stamp><(k)><ext>"; exists tells whether a name is taken.
std::string NextCaptureName(const std::string& dir, const std::string& stamp, const std::string& ext,
                            const std::function<bool(const std::string&)>& exists);
