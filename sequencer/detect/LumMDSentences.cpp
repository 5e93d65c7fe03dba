// CLumMD's target and status sentences: their formats, times, checksums and destinations.
#include "sequencer/detect/LumMD.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>
#include <limits>

#include "comms/decoders/Decode.h"
#include "core/base/OruMsg.h"
#include "core/base/OruReport.h"
#include "sequencer/rx/Kel4ReportCodes.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "sequencer/targets/LumTgt.h"

namespace {

// Where a finished sentence goes. The serial comms window sends the task's target sentences through every
// port whose encoder takes them, and empties its outbox; the status sentence waits there for whoever takes it.
enum Destination : unsigned {
    kTargetList = 1u << 0,     // appended to the outbox's target sentences
    kStatusText = 1u << 1,     // replaces the outbox's status sentence
    kUdpWithTargets = 1u << 2, // broadcast for the UDP controller while "Send Target Data" is on
    kUdpWithStatus = 1u << 3,  // broadcast while "Send Status Messages" is on and the tracker kit is not
};

struct SentenceRow {
    CLumMD::ESentence kind;
    const char* name;
    const char* format;
    unsigned destinations;
};

// Rows in the order of ESentence; the formats carry their printf fields, dates and times as texts.
constexpr SentenceRow kSentences[] = {
    // One reported target: date, time, id, front range (m), centre bearing (degrees).
    // "$PQVXTAR, 01022024, 101500, 1015000001, 12.50, -3.250000, *51\r\n"
    {CLumMD::ESentence::kTarget, "$PQVXTAR", "$PQVXTAR, %8s, %6s, %u, %.02f, %f, ", kTargetList | kUdpWithTargets},
    // One track of the tracker kit: date, time, the number 1, track id, range (m), bearing (degrees).
    // "$PQVXTR1, 01022024, 101500, 1, 7, 12.50, -3.250000, *2f\r\n"
    {CLumMD::ESentence::kTrack, "$PQVXTR1", "$PQVXTR1, %8s, %6s, %u, %u, %.02f, %f, ", kTargetList | kUdpWithTargets},
    // Turbine status: early warning, proximity alarm, sonar online, date, time.
    // "$PQVXDFS, 1, 0, 1, 01022024, 101500, *6c\r\n"
    {CLumMD::ESentence::kTurbine, "$PQVXDFS", "$PQVXDFS, %d, %d, %d, %8s, %6s, ", kStatusText},
    // Basic status: early warning (or the pipe gate's state), sonar online, date, time; no blanks.
    // "$PQVXSTA,0,1,01022024,101500,*66\r\n"
    {CLumMD::ESentence::kStatus, "$PQVXSTA", "$PQVXSTA,%d,%d,%8s,%6s,", kStatusText | kUdpWithStatus},
};

constexpr bool RowsInOrder()
{
    for (size_t i = 0; i < std::size(kSentences); ++i)
        if (size_t(kSentences[i].kind) != i)
            return false;
    return std::size(kSentences) == size_t(CLumMD::ESentence::kStatus) + 1;
}
static_assert(RowsInOrder(), "one row per sentence, in the order of ESentence");

const SentenceRow& RowOf(CLumMD::ESentence kind)
{
    return kSentences[size_t(kind)];
}

// "*hh\r\n": what the checksum adds to a body.
constexpr size_t kChecksumLength = 5;
// The bit of m_sentenceDropsReported after the four kinds' bits: target sentences lost to a full list.
constexpr uint8_t kQueueFullBit = 1u << 4;

// A range or bearing field is a single-precision number: the tracker kit reports its tracks as floats, and a
// target's fields pass through a float too, so both sentences print a value with the same digits. False for a
// value a float cannot hold (its conversion would be undefined) and for infinities and NaN, which no receiver
// takes as a number.
bool AsSingle(double value, float& out)
{
    if (!std::isfinite(value) || std::fabs(value) > double(std::numeric_limits<float>::max()))
        return false;
    out = float(value);
    return true;
}

// ---- steps ----

// In click-and-track and pipe tracking the operator chose what is followed: every target goes out. Otherwise
// only probable targets matched in this image or the one before.
bool IsTargetReported(const CLumMD& md, const CLumTgt& tgt)
{
    if (md.ClickTrack() || md.PipeTracking())
        return true;
    return tgt.m_nType == TGT_PROBABLE && tgt.m_iLife >= md.m_iPersistFrames - 1;
}

// A value that breaks a sentence tends to break it at every image: one report says so, then the rest go quietly.
void ReportDroppedSentence(CLumMD& md, CLumMD::ESentence kind, const char* what)
{
    const uint8_t bit = uint8_t(1u << unsigned(kind));
    if (md.m_sentenceDropsReported & bit)
        return;
    md.m_sentenceDropsReported |= bit;
    const char* name = RowOf(kind).name;
    Oru::Alarm(Kel4Alarm::kGeneral, AlarmState::kNote, "MD: %s sentence not sent: %s", name, what);
    md.EventLog("MD: %s sentence not sent: %s", name, what);
}

// A sentence of the kind's format with its checksum into out; false when it would not fit, which is reported
// once for each kind.
bool ComposeSentence(CLumMD& md, CLumMD::ESentence kind, char* out, ...)
{
    va_list ap;
    va_start(ap, out);
    const int length = std::vsnprintf(out, CLumMD::kSentenceSize, RowOf(kind).format, ap);
    va_end(ap);
    // A cut sentence would carry a checksum of the wrong text, which a receiver takes as good: none goes out.
    if (length < 0 || size_t(length) >= CLumMD::kSentenceSize || !CLumMD::EvaluateChecksumAndAppend(out)) {
        out[0] = '\0';
        ReportDroppedSentence(md, kind, "it does not fit 100 bytes with its checksum");
        return false;
    }
    return true;
}

// The finished sentence to the kind's destinations.
void SendSentence(CLumMD& md, CLumMD::ESentence kind, const char* sentence)
{
    const SentenceRow& row = RowOf(kind);
    CTaskOutbox& outbox = md.m_pTask->m_outbox;
    if ((row.destinations & kTargetList) && outbox.PostTargetSentence(sentence) &&
        !(md.m_sentenceDropsReported & kQueueFullBit)) {
        md.m_sentenceDropsReported |= kQueueFullBit;
        md.EventLog("MD: %zu target sentences wait unsent: the oldest are dropped", CTaskOutbox::kMaxTargetSentences);
    }
    if (row.destinations & kStatusText)
        outbox.PostStatusSentence(sentence);
    const bool udp = ((row.destinations & kUdpWithTargets) && outbox.m_bUdpSendTargets) ||
                     ((row.destinations & kUdpWithStatus) && outbox.m_bUdpSendStatus && !md.SB_Enabled);
    if (udp)
        outbox.PostUdp(sentence);
}

} // namespace

// ---- fields and checksum ----

void CLumMD::CreateTimeAndDateMsg(char* timeOut, char* dateOut)
{
    std::tm local = LumLocalTmOf(m_dTime_MD);
    // Four digits of year keep the date at eight characters; a damaged time gets the zero time instead.
    if (local.tm_year < -1900 || local.tm_year > 9999 - 1900)
        local = std::tm{};
    // Each part held to its calendar range, so each field has its fixed width whatever the library returned.
    std::snprintf(dateOut, kTimeFieldSize, "%02d%02d%04d", std::clamp(local.tm_mday, 0, 31),
                  std::clamp(local.tm_mon + 1, 0, 12), std::clamp(local.tm_year + 1900, 0, 9999));
    std::snprintf(timeOut, kTimeFieldSize, "%02d%02d%02d", std::clamp(local.tm_hour, 0, 23),
                  std::clamp(local.tm_min, 0, 59), std::clamp(local.tm_sec, 0, 60));
}

bool CLumMD::EvaluateChecksumAndAppend(char* sentence)
{
    const size_t length = strnlen(sentence, kSentenceSize);
    if (length + kChecksumLength >= kSentenceSize)
        return false;
    const std::string whole = CommsText::WithChecksum(std::string(sentence, length), CommsText::EHexCase::kLower);
    std::memcpy(sentence, whole.c_str(), whole.size() + 1);
    return true;
}

// ---- the sentences ----

void CLumMD::CreateTargetListForOutput()
{
    if (!m_pTask)
        return;
    char date[kTimeFieldSize], time[kTimeFieldSize];
    CreateTimeAndDateMsg(time, date);
    // The receivers see the targets as the view shows them: rotated, the range turns negative; mirrored,
    // the bearing changes sign.
    const double rangeSign = m_pTask->m_inverted2 ? -1.0 : 1.0;
    const double bearingSign = m_pTask->m_inverted ? -1.0 : 1.0;
    char sentence[kSentenceSize];
    for (const CLumTgtPtr& tgt : m_tgtList) {
        if (!tgt || !IsTargetReported(*this, *tgt))
            continue;
        float range = 0.0f, bearing = 0.0f;
        if (!AsSingle(rangeSign * tgt->m_dFrontRange, range) || !AsSingle(bearingSign * tgt->m_dFrontBrg, bearing)) {
            ReportDroppedSentence(*this, ESentence::kTarget, "its range or bearing is no number a receiver takes");
            continue;
        }
        if (ComposeSentence(*this, ESentence::kTarget, sentence, date, time, unsigned(tgt->m_nID), double(range),
                            double(bearing)))
            SendSentence(*this, ESentence::kTarget, sentence);
    }
}

void CLumMD::CreateRezIdorTargetListForOutput(CTgtImg* img)
{
    if (!m_pTask || m_sbActiveTracks.empty() || !m_sbDetections)
        return;
    char date[kTimeFieldSize], time[kTimeFieldSize];
    CreateTimeAndDateMsg(time, date);
    const double bearingSign = m_pTask->m_inverted ? -1.0 : 1.0;
    char sentence[kSentenceSize];
    const SBDetectionArray& tracks = *m_sbDetections;
    for (unsigned short i = 0; i < tracks.Size() && tracks[i].ID; ++i) {
        const SBDetection& track = tracks[i];
        float range = 0.0f, bearing = 0.0f;
        if (!AsSingle(track.Range, range) ||
            !AsSingle(bearingSign * GetRealBearingFromRezIdorBearing(img, track.Bearing), bearing)) {
            ReportDroppedSentence(*this, ESentence::kTrack, "its range or bearing is no number a receiver takes");
            continue;
        }
        if (ComposeSentence(*this, ESentence::kTrack, sentence, date, time, 1u, unsigned(track.ID), double(range),
                            double(bearing)))
            SendSentence(*this, ESentence::kTrack, sentence);
    }
}

void CLumMD::CreateTELOutputStatusMessage()
{
    if (!m_pTask)
        return;
    char date[kTimeFieldSize], time[kTimeFieldSize], sentence[kSentenceSize];
    CreateTimeAndDateMsg(time, date);
    if (ComposeSentence(*this, ESentence::kTurbine, sentence, int(m_bEwAlarm), int(m_bProxAlarm), m_online, date, time))
        SendSentence(*this, ESentence::kTurbine, sentence);
}

void CLumMD::CreateBasicOutputStatusMessage()
{
    if (!m_pTask)
        return;
    char date[kTimeFieldSize], time[kTimeFieldSize], sentence[kSentenceSize];
    CreateTimeAndDateMsg(time, date);
    // With the pipe gate drawn the first field is the pipe's place against the gate, else the early warning.
    const int state = m_pTask->m_pipeDrawn ? m_iPipeGateState : int(m_bEwAlarm);
    if (ComposeSentence(*this, ESentence::kStatus, sentence, state, m_online, date, time))
        SendSentence(*this, ESentence::kStatus, sentence);
}
