// CLumRxBuffer: the rings and stores of one sonar's received pings, profiles and zoom pings.
#include "sequencer/rx/LumRxBuffer.h"

#include <algorithm>
#include <cstring>

#include "core/base/EUtil.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Memory.h"

namespace {
// A GPI phase more than this far from the mean counts as an error.
constexpr double kGpiTolerance = 0.1;
} // namespace

CLumRxBuffer::CLumRxBuffer(uint16_t sonarId) : m_sonarId(sonarId)
{
    quality.SetSize(kQualitySamples);
    gpiHigh.SetSize(kGpiSamples);
    gpiLow.SetSize(kGpiSamples);
    // Both stores come whole when the sonar is first pinged, so the handler never allocates. The
    // ping store gets its pages now, before the sonar's first trigger (on a helper, while the
    // acquisition thread serves the other heads): left to the handler, a page fault per 4 KB of
    // lines over the ring's first round puts the receive thread behind the kernel for the first
    // second. Zoom pings are rarer; their store fills as they come.
    m_lines = static_cast<StoredLine*>(EUtil::Malloc(kStoreBytes));
    Sys::PopulatePages(m_lines, kStoreBytes);
    m_zoomLines = static_cast<StoredLine*>(EUtil::Malloc(kStoreBytes));
}

CLumRxBuffer::~CLumRxBuffer()
{
    EUtil::FreeIt(m_lines);
    EUtil::FreeIt(m_zoomLines);
}

bool CLumRxBuffer::CopyLine(StoredLine& record, const CLumPingLine& line, const uint8_t* data)
{
    record.header = line;
    const int length = line.DataLength();
    std::memcpy(record.data, data, size_t(std::min(length, kLineData)));
    return length > kLineData;
}

bool CLumRxBuffer::StoreLine(StoredLine* store, int slot, const CLumPingLine& line, const uint8_t* data)
{
    if (line.line >= kLines) {
        ++rejects.lineIndexOut;
        return false;
    }
    if (CopyLine(store[size_t(slot) * kLines + line.line], line, data))
        ++rejects.cutLines;
    return true;
}

int CLumRxBuffer::LineCompression(uint8_t exponent)
{
    return 1 << (exponent & CLumPingHead::kCompressionExponentBits);
}

CLumRxBuffer::RowSpan CLumRxBuffer::Rows(int firstLine, int lastLine, int compression)
{
    return {firstLine / compression, lastLine / compression};
}

CLumRxBuffer::RowSpan CLumRxBuffer::ZoomRowSpan(const CLumZoomPingHead& zoomHead)
{
    // The head's end line is the first range line past the window, as in a ping head: the library
    // hands over (end - first) / compression rows, and a row past them could never arrive.
    const int compression = LineCompression(zoomHead.ping.compressionExponent);
    const int first = zoomHead.ping.firstLine, end = zoomHead.ping.endLine;
    const int start = first / compression;
    return {start, start + std::max(end - first, 0) / compression - 1};
}

int CLumRxBuffer::HeadRows(const CLumPingHead& head)
{
    const RowSpan rows = Rows(head.firstLine, head.endLine, LineCompression(head.compressionExponent));
    return std::clamp(rows.last - rows.first, 0, kLines);
}

int CLumRxBuffer::ZoomRows(const CLumZoomPingHead& zoomHead)
{
    const RowSpan rows = ZoomRowSpan(zoomHead);
    return std::clamp(rows.last - rows.first + 1, 0, kLines);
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

int CLumRxBuffer::Supersede(OpenPing& ping, Superseded& into)
{
    if (!ping.open)
        return 0;
    const int lacked = ping.Close();
    ++into.pings;
    into.lines += lacked;
    into.lastLines = lacked;
    return lacked;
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

void CLumRxBuffer::SignalPing()
{
    pingEvent.Set();
    if (anyPingEvent)
        anyPingEvent->Set();
}

void CLumRxBuffer::Complete()
{
    // While this ping's own zoom ping is half way, the ping waits for the zoom tail, which completes
    // both. A zoom ping of another number holds nothing: its tail, lost or never to come (its head
    // came from a stranger), would otherwise keep every later ping of the head from being signalled.
    const bool zoomHalfWay = zoomState != PING_IDLE && zoomState != PING_TAIL_SEEN && zoomPingId == pingId;
    if (headState != PING_TAIL_SEEN || zoomHalfWay)
        return;
    SignalPing();
    headState = PING_IDLE;
    zoomState = PING_IDLE;
}

void CLumRxBuffer::SumRetries(const CLumPingTailEx& tail)
{
    firstPassRetries += tail.gapResends;
    secondPassRetries += tail.tailLineResends;
    tailRetries += tail.tailResends;
    lastTailImageWord = tail.interPacketGap;
    lastRetries = tail.gapResends + tail.tailLineResends;
}

void CLumRxBuffer::OnHead(const CLumPingHead& head, bool acquiring)
{
    ++heads;
    // Decided here, from the head of the ping it applies to: the assembly of an older ping on the
    // acquisition thread may come after this head and must not reach this ping's lines or tail.
    m_scopeMode = IsScopeData(head.DataType());
    // The new head takes the slot of a ping still without its tail: that ping is over.
    lackedLines += Supersede(m_open, m_superseded);
    if (!acquiring)
        return;
    headState = PING_HEAD_SEEN;
    m_headRing[headWrite.Get()] = head;
    pingId = head.pingId;
    endLine = head.endLine;
    // A scope ping has no image rows, so it lacks none when it is cut short or kept out.
    m_open.Open(m_scopeMode ? 0 : HeadRows(head));
}

void CLumRxBuffer::OnLine(const CLumPingLine& line, const uint8_t* data, bool acquiring)
{
    ++lines;
    if (!acquiring)
        return;
    // A line of another ping is no step of this one.
    if (line.pingId != pingId) {
        ++rejects.strayLines;
        return;
    }
    headState = PING_LINE_SEEN;
    // Scope lines would go to the scope window; none is ever attached, so they end here.
    if (m_scopeMode)
        return;
    if (StoreLine(m_lines, headWrite.Get(), line, data))
        m_open.Stored(line.line);
}

void CLumRxBuffer::OnTail(uint8_t tailPingId, bool acquiring)
{
    ++tails;
    if (!acquiring)
        return;
    if (tailPingId != pingId) {
        ++rejects.strayTails;
        return;
    }
    headState = PING_TAIL_SEEN;
    lackedLines += m_open.Close();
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

bool CLumRxBuffer::OnTailEx(const CLumPingTailEx& tail, bool acquiring, int& lineCount)
{
    // An extended tail closes its ping as a plain one does; only what it adds is its own.
    const int before = rejects.strayTails;
    OnTail(tail.tail.pingId, acquiring);
    if (!acquiring || rejects.strayTails != before)
        return false;
    ++extendedTails;
    SumRetries(tail);
    lineCount = endLine;
    return true;
}

void CLumRxBuffer::OnZoomHead(const CLumZoomPingHead& head, bool acquiring)
{
    ++zoomHeads;
    Supersede(m_zoomOpen, m_zoomSuperseded);
    if (!acquiring)
        return;
    zoomState = PING_HEAD_SEEN;
    m_zoomHeadRing[zoomWrite.Get()] = head;
    zoomIndex.store(head.zoomIndex, std::memory_order_relaxed);
    zoomPingId = head.ping.pingId;
    // The end line is the first past the window (ZoomRowSpan): the link quality counts the lines sent.
    zoomLineCount = uint16_t(std::max(head.ping.endLine - head.ping.firstLine, 0));
    m_zoomOpen.Open(ZoomRows(head));
}

void CLumRxBuffer::OnZoomLine(const CLumPingLine& line, const uint8_t* data, bool acquiring)
{
    ++zoomLines;
    if (!acquiring)
        return;
    if (line.pingId != zoomPingId) {
        ++rejects.strayLines;
        return;
    }
    zoomState = PING_LINE_SEEN;
    if (StoreLine(m_zoomLines, zoomWrite.Get(), line, data))
        m_zoomOpen.Stored(line.line);
}

void CLumRxBuffer::OnZoomTail(uint8_t tailPingId, bool acquiring)
{
    ++zoomTails;
    if (!acquiring)
        return;
    if (tailPingId != zoomPingId) {
        ++rejects.strayTails;
        return;
    }
    zoomState = PING_TAIL_SEEN;
    m_zoomOpen.Close();
    HandOver(zoomWrite, zoomRead, zoomClosedAt, Sys::Counter(), m_zoomOpen.expected);
    Complete();
}

bool CLumRxBuffer::OnZoomTailEx(const CLumPingTailEx& tail, bool acquiring, int& lineCount)
{
    const int before = rejects.strayTails;
    OnZoomTail(tail.tail.pingId, acquiring);
    if (!acquiring || rejects.strayTails != before)
        return false;
    ++zoomExtendedTails;
    SumRetries(tail);
    lineCount = zoomLineCount;
    return true;
}

void CLumRxBuffer::StoreProfile(const CLumDMGData::Header& header, const uint8_t* entries, int count)
{
    if (count > kProfileEntries)
        ++rejects.cutProfiles;
    const int n = std::clamp(count, 0, kProfileEntries);
    const int slot = profileWrite.Get();
    m_profileHeaders[slot] = header;
    profileCount[slot] = n;
    CLumDMGData::BeamEntry* into = m_profileEntries[slot];
    for (int i = 0; i < n; ++i)
        into[i] = CLumDMGData::ReadEntry(entries + size_t(i) * CLumDMGData::kEntrySize);
}

void CLumRxBuffer::FinishProfile()
{
    if (!HandOver(profileWrite, profileRead, profileClosedAt, Sys::Counter(), 0))
        return;
    SignalPing();
}

void CLumRxBuffer::OnSonarTime(uint64_t microseconds)
{
    sonarClock.store(double(microseconds) / 1000000.0, std::memory_order_relaxed);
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
