// CLumRxBuffer: the rings and stores of one sonar's received pings, profiles and zoom pings.
#include "sequencer/rx/LumRxBuffer.h"

#include <algorithm>
#include <cstring>

#include "core/base/EUtil.h"
#include "platform/sys/Clock.h"
#include "sequencer/rx/Kel4Records.h"
#include "sonarnet/LumBytes.h"

using LumBytes::U16;
using LumBytes::U32;
using LumBytes::U64;

static_assert(CLumRxBuffer::kLineHeader == Kel4Rec::kLineHeader);
static_assert(CLumRxBuffer::kHeadBytes == Kel4Rec::kHeadStored);
static_assert(CLumRxBuffer::kZoomHeadBytes == Kel4Rec::kZoomHeadStored);
static_assert(CLumRxBuffer::kProfileHeader == Kel4Rec::kProfileHeader);
static_assert(CLumRxBuffer::kProfileEntry == Kel4Rec::kProfileEntry);

namespace {
// A GPI phase more than this far from the mean counts as an error.
constexpr double kGpiTolerance = 0.1;
} // namespace

CLumRxBuffer::CLumRxBuffer(uint16_t sonarId) : m_sonarId(sonarId)
{
    quality.SetSize(kQualitySamples);
    gpiHigh.SetSize(kGpiSamples);
    gpiLow.SetSize(kGpiSamples);
    // Both stores come whole when the sonar is first pinged, so the handler never allocates.
    m_lines = static_cast<uint8_t*>(EUtil::Malloc(kStoreBytes));
    m_zoomLines = static_cast<uint8_t*>(EUtil::Malloc(kStoreBytes));
}

CLumRxBuffer::~CLumRxBuffer()
{
    EUtil::FreeIt(m_lines);
    EUtil::FreeIt(m_zoomLines);
}

bool CLumRxBuffer::CopyLine(uint8_t* record, const uint8_t* line)
{
    std::memcpy(record, line, kLineHeader);
    const int length = (U16(line, Kel4Rec::kLineLengthWord) >> Kel4Rec::kLineLengthShift) * Kel4Rec::kLineLengthUnit;
    const int kept = std::min(length, kLineData);
    std::memcpy(record + kLineHeader, line + kLineHeader, size_t(kept));
    return length > kLineData;
}

bool CLumRxBuffer::StoreLine(uint8_t* store, int slot, const uint8_t* line)
{
    const int index = U16(line, Kel4Rec::kLineIndex);
    if (index >= kLines) {
        ++rejects.lineIndexOut;
        return false;
    }
    if (CopyLine(store + (size_t(slot) * kLines + size_t(index)) * kLineRecord, line))
        ++rejects.cutLines;
    return true;
}

int CLumRxBuffer::LineCompression(uint8_t code) { return 1 << (code & Kel4Rec::kCompressionBits); }

CLumRxBuffer::RowSpan CLumRxBuffer::Rows(int firstLine, int lastLine, int compression)
{
    return {firstLine / compression, lastLine / compression};
}

CLumRxBuffer::RowSpan CLumRxBuffer::ZoomRowSpan(const uint8_t* zoomHead)
{
    const int compression = LineCompression(zoomHead[Kel4Rec::kZoomCompression]);
    const int first = U16(zoomHead, Kel4Rec::kHeadFirstLine), last = U16(zoomHead, Kel4Rec::kHeadEndLine);
    RowSpan rows{first / compression, first / compression + (last - first) / compression};
    if ((last - first + 1) % compression != 0)
        --rows.last;
    return rows;
}

int CLumRxBuffer::HeadRows(const uint8_t* head)
{
    const RowSpan rows = Rows(U16(head, Kel4Rec::kHeadFirstLine), U16(head, Kel4Rec::kHeadEndLine),
                              LineCompression(head[Kel4Rec::kHeadCompression]));
    return std::clamp(rows.last - rows.first, 0, kLines);
}

int CLumRxBuffer::ZoomRows(const uint8_t* zoomHead)
{
    const RowSpan rows = ZoomRowSpan(zoomHead);
    return std::clamp(std::max(rows.last, 0) - std::max(rows.first, 0) + 1, 0, kLines);
}

void CLumRxBuffer::OpenPing::Open(int lines)
{
    open = true;
    expected = lines;
    stored = 0;
    seen.reset();
}

void CLumRxBuffer::OpenPing::Stored(int index)
{
    // A line the library hands over twice is still one line of the picture.
    if (!open || index < 0 || index >= expected || seen.test(size_t(index)))
        return;
    seen.set(size_t(index));
    ++stored;
}

int CLumRxBuffer::OpenPing::Close()
{
    if (!open)
        return 0;
    open = false;
    return expected - stored;
}

void CLumRxBuffer::Supersede(OpenPing& ping, Superseded& into)
{
    if (!ping.open)
        return;
    const int lacked = ping.Close();
    ++into.pings;
    into.lines += lacked;
    into.lastLines = lacked;
}

CLumRxBuffer::Superseded CLumRxBuffer::TakeSuperseded(bool zoom)
{
    Superseded& pending = zoom ? m_zoomSuperseded : m_superseded;
    const Superseded taken = pending;
    pending = {};
    return taken;
}

CLumRxBuffer::Overruns CLumRxBuffer::TakeOverruns()
{
    const Overruns taken = m_overruns;
    m_overruns = {};
    return taken;
}

bool CLumRxBuffer::HandOver(CLockedValue<int>& write, const std::atomic<int>& read, int64_t (&closedAt)[kRing],
                            int64_t now, int rows)
{
    // The look and the move under one hold of the index's lock: the handler alone moves it, so a
    // second hold would only add a lock round trip for every record handed over.
    const bool handed = write.With([&](int& slot) {
        const int next = NextIndex(slot);
        // Acquire: once the reader has let a slot go, none of its reads of it are still to come.
        if (next == read.load(std::memory_order_acquire))
            return false;
        closedAt[slot] = now;
        slot = next;
        return true;
    });
    if (!handed) {
        ++rejects.overruns;
        ++m_overruns.records;
        m_overruns.lines += rows;
    }
    return handed;
}

void CLumRxBuffer::Complete()
{
    // While a zoom ping is half way, the ping waits for the zoom tail, which completes both.
    if (headState != PING_TAIL_SEEN || (zoomState != PING_IDLE && zoomState != PING_TAIL_SEEN))
        return;
    pingEvent.Set();
    headState = PING_IDLE;
    zoomState = PING_IDLE;
}

void CLumRxBuffer::SumRetries(const uint8_t* tail)
{
    using Kel4Rec::TailEx;
    const int first = U16(tail, TailEx::kGapResends);
    const int second = U16(tail, TailEx::kTailLineResends);
    firstPassRetries += first;
    secondPassRetries += second;
    tailRetries += U16(tail, TailEx::kTailResends);
    lastTailImageWord = U16(tail, TailEx::kInterPacketGap);
    lastRetries = first + second;
}

void CLumRxBuffer::OnHead(const uint8_t* head, bool acquiring)
{
    ++heads;
    // Decided here, from the head of the ping it applies to: the assembly of an older ping on the
    // acquisition thread may come after this head and must not reach this ping's lines or tail.
    m_scopeMode = Kel4Rec::IsScopeData(U16(head, Kel4Rec::kHeadDataWord));
    headState = PING_HEAD_SEEN;
    // The new head takes the slot of a ping still without its tail: that ping is over.
    Supersede(m_open, m_superseded);
    if (!acquiring)
        return;
    std::memcpy(m_headRing[headWrite.Get()], head, kHeadBytes);
    pingId = head[Kel4Rec::kHeadPingId];
    endLine = U16(head, Kel4Rec::kHeadEndLine);
    // A scope ping has no image rows, so it lacks none when it is cut short or kept out.
    m_open.Open(m_scopeMode ? 0 : HeadRows(head));
}

void CLumRxBuffer::OnLine(const uint8_t* line, bool acquiring)
{
    ++lines;
    headState = PING_LINE_SEEN;
    if (!acquiring)
        return;
    if (line[Kel4Rec::kLinePingId] != pingId) {
        ++rejects.strayLines;
        return;
    }
    // Scope lines would go to the scope window; none is ever attached, so they end here.
    if (m_scopeMode)
        return;
    if (StoreLine(m_lines, headWrite.Get(), line))
        m_open.Stored(U16(line, Kel4Rec::kLineIndex));
}

void CLumRxBuffer::OnTail(const uint8_t* tail, bool acquiring)
{
    ++tails;
    headState = PING_TAIL_SEEN;
    if (!acquiring)
        return;
    if (tail[Kel4Rec::kTailPingId] != pingId) {
        ++rejects.strayTails;
        return;
    }
    m_open.Close();
    // A scope ping is handed over too: the acquisition thread waits for every ping it triggered,
    // and one that never came would stall it until its time-out and report the link lost.
    CloseHeadSlot();
}

void CLumRxBuffer::CloseHeadSlot()
{
    // The rows its head announced were worked out when it came; an overrun loses them all.
    HandOver(headWrite, headRead, headClosedAt, Sys::Counter(), m_open.expected);
    Complete();
}

bool CLumRxBuffer::OnTailEx(const uint8_t* tail, bool acquiring, int& lineCount)
{
    // An extended tail closes its ping as a plain one does; only what it adds is its own.
    const int before = rejects.strayTails;
    OnTail(tail, acquiring);
    if (!acquiring || rejects.strayTails != before)
        return false;
    ++extendedTails;
    SumRetries(tail);
    lineCount = endLine;
    return true;
}

void CLumRxBuffer::OnZoomHead(const uint8_t* head, bool acquiring)
{
    ++zoomHeads;
    zoomState = PING_HEAD_SEEN;
    Supersede(m_zoomOpen, m_zoomSuperseded);
    if (!acquiring)
        return;
    std::memcpy(m_zoomHeadRing[zoomWrite.Get()], head, kZoomHeadBytes);
    zoomIndex.store(uint16_t(head[Kel4Rec::kZoomIndexByte] & Kel4Rec::kZoomIndexBits), std::memory_order_relaxed);
    zoomPingId = head[Kel4Rec::kHeadPingId];
    zoomLineCount = uint16_t(U16(head, Kel4Rec::kHeadEndLine) - U16(head, Kel4Rec::kHeadFirstLine) + 1);
    m_zoomOpen.Open(ZoomRows(head));
}

void CLumRxBuffer::OnZoomLine(const uint8_t* line, bool acquiring)
{
    ++zoomLines;
    zoomState = PING_LINE_SEEN;
    if (!acquiring)
        return;
    if (line[Kel4Rec::kLinePingId] != zoomPingId) {
        ++rejects.strayLines;
        return;
    }
    if (StoreLine(m_zoomLines, zoomWrite.Get(), line))
        m_zoomOpen.Stored(U16(line, Kel4Rec::kLineIndex));
}

void CLumRxBuffer::OnZoomTail(const uint8_t* tail, bool acquiring)
{
    ++zoomTails;
    zoomState = PING_TAIL_SEEN;
    if (!acquiring)
        return;
    if (tail[Kel4Rec::kTailPingId] != zoomPingId) {
        ++rejects.strayTails;
        return;
    }
    m_zoomOpen.Close();
    HandOver(zoomWrite, zoomRead, zoomClosedAt, Sys::Counter(), m_zoomOpen.expected);
    Complete();
}

bool CLumRxBuffer::OnZoomTailEx(const uint8_t* tail, bool acquiring, int& lineCount)
{
    const int before = rejects.strayTails;
    OnZoomTail(tail, acquiring);
    if (!acquiring || rejects.strayTails != before)
        return false;
    ++zoomExtendedTails;
    SumRetries(tail);
    lineCount = zoomLineCount;
    return true;
}

void CLumRxBuffer::StoreProfile(const uint8_t* profile, int count)
{
    if (count > kProfileEntries)
        ++rejects.cutProfiles;
    const int n = std::clamp(count, 0, kProfileEntries);
    const int slot = profileWrite.Get();
    std::memcpy(m_profileHeaders[slot], profile, kProfileHeader);
    profileCount[slot] = n;
    std::memcpy(m_profileEntries[slot], profile + kProfileHeader, size_t(n) * kProfileEntry);
}

void CLumRxBuffer::FinishProfile()
{
    if (!HandOver(profileWrite, profileRead, profileClosedAt, Sys::Counter(), 0))
        return;
    pingEvent.Set();
}

void CLumRxBuffer::OnSonarTime(const uint8_t* rec)
{
    sonarClock.store(double(U64(rec, Kel4Rec::kSonarTime)) / 1000000.0, std::memory_order_relaxed);
}

void CLumRxBuffer::OnGpiTiming(bool high, double ms)
{
    CStatBuf& stats = high ? gpiHigh : gpiLow;
    int& errors = high ? gpiHighErrors : gpiLowErrors;
    stats.SetValue(ms);
    const double mean = stats.GetAvg();
    if (ms > (1.0 + kGpiTolerance) * mean || ms < (1.0 - kGpiTolerance) * mean)
        ++errors;
}

double CLumRxBuffer::AddQuality(double percent)
{
    quality.SetValue(percent);
    return quality.GetAvg();
}
