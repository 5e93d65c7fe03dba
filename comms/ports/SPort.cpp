// CSPort: reader and writer threads of a PC serial port, its receive ring and its line controls.
#include "comms/ports/SPort.h"

#include "comms/decoders/CommsRegistry.h"
#include "comms/decoders/CommsReportCodes.h"
#include "core/base/Oru.h"
#include "core/base/OruReport.h"
#include "core/controls/EList.h"
#include "core/settings/ESet.h"
#include "core/time/TmSync.h"
#include "platform/sys/Clock.h"
#include "platform/sys/SettingsStore.h"

#include <algorithm>
#include <utility>

CSPort::CSPort()
{
    SetDefaults();
}

CSPort::~CSPort()
{
    Close();
}

void CSPort::SetDefaults()
{
    m_baudRate = 9600;
    m_parity = CSerial::kNoParity;
    m_stopBits = CSerial::kOneStopBit;
    m_byteSize = 8;
    m_eventChar = m_port.m_syncChar;
    m_port.m_syncChar = '\n';
    m_port.m_sync = 1;
    m_commPort = 0;
    SetComm(0);
}

void CSPort::Settings(CESetObj& obj)
{
    obj.Item("CommPort", m_commPort);
    obj.Item("DCB_Baud", m_baudRate);
    obj.Item("DCB_Parity", m_parity);
    obj.Item("DCB_StopBits", m_stopBits);
    obj.Item("DCB_ByteSize", m_byteSize);
    obj.Item("MaxSendAge", m_maxSendAge);
    m_eventChar = m_port.m_syncChar;
    m_port.Settings(obj);
    if (obj.IsLoading())
        SetComm(m_commPort);
}

double CSPort::CharTime(uint32_t baud, int byteSize, int parity, int stopBitsCode)
{
    if (baud == 0)
        return 0.0;
    // The line cannot give 1.5 stop bits; it sends two.
    const int stop = stopBitsCode == CSerial::kOneStopBit ? 1 : 2;
    const int parityBits = parity == CSerial::kNoParity ? 0 : 1;
    return double(1 + byteSize + parityBits + stop) / double(baud);
}

void CSPort::Close()
{
    if (m_running.exchange(0) || m_thread.Joinable()) {
        // Wake the writer, let the reader see the flag, and only then let go of the line.
        m_sendEvent.Set();
        m_thread.Join();
    }
    m_writer.store(false);
    m_threadKind = EThread::kNone;
    m_serial.Close();
}

void CSPort::SetComm(int n)
{
    OpenComm(n);
    // The controls that only make sense with a line follow whether one is chosen.
    for (CList_Ptr<CECtrl>& list : m_ctrls)
        for (COruPtr* pos = list.GetHeadPos(); pos;) {
            CECtrl* c = list.GetNext(pos);
            c->SetFlag(ECF_SHOWN, m_commPort > 0);
            if (c->GetSafeHwnd())
                c->Update(1);
        }
}

void CSPort::OpenComm(int n, bool reopen)
{
    Close();
    {
        CMutexLock lock(m_ringMx, kTriggerLockMs);
        if (lock.IsLocked())
            m_read.store(m_write.load());
    }
    m_lineError.store(0);
    m_commPort = std::max(n, 0);
    // A first open starts the row afresh; a line being got back keeps its failure shown until it is back.
    if (!reopen)
        ClearRow();
    if (n <= 0)
        return;

    m_name = "COM" + std::to_string(n);
    m_path = CSerial::PortPath(n);
    m_port.m_charTime = CharTime(m_baudRate, m_byteSize, m_parity, m_stopBits);
    if (const uint32_t e = m_serial.Open(m_name, 0, 0, true); e != CSerial::kSuccess) {
        // A line lost under the port was said when it failed; each try to get it back is not.
        if (reopen)
            return;
        m_port.m_lastMsg = Oru::Format("Unable to open COM%d (%s): %s", n, m_path.c_str(), LineErrorText(e).c_str());
        m_port.m_status = LineErrorAdvice(e);
        m_port.m_lamp = PORT_LAMP_REJECTED;
        Oru::Alarm(CommsAlarm::ComOpen(m_port.m_portNum), 1, "%s. %s", m_port.m_lastMsg.c_str(), LineErrorAdvice(e));
        m_openSaid = true;
        return;
    }
    if (reopen) {
        // The line is back: its failure is over, and another one later is news again.
        ClearRow();
        Oru::Alarm(CommsAlarm::ComRead(m_port.m_portNum), AlarmState::kClear, "%s", "");
        Oru::Comms(0, "EComm %d: %s (%s) is back", m_port.m_portNum + 1, m_name.c_str(), m_path.c_str());
    }
    if (std::exchange(m_openSaid, false))
        Oru::Alarm(CommsAlarm::ComOpen(m_port.m_portNum), AlarmState::kClear, "%s", "");
    if (const uint32_t e = m_serial.Configure(m_baudRate, m_byteSize, m_parity, m_stopBits); e != CSerial::kSuccess) {
        Oru::Alarm(CommsAlarm::ComOpen(m_port.m_portNum), 1,
                   "COM%d (%s) refused %u baud, %d data bits, parity %d, stop bits %d: %s. %s", n, m_path.c_str(),
                   m_baudRate, m_byteSize, m_parity, m_stopBits, LineErrorText(e).c_str(), LineErrorAdvice(e));
        m_openSaid = true;
    }
    m_serial.SetEventChar(m_eventChar);
    SetupHandshaking(kHandshakeNone);

    // kRingSeconds of the line at its baud, so a main loop held up that long loses nothing.
    const double perSecond = m_port.m_charTime > 0 ? 1.0 / m_port.m_charTime : 0.0;
    const size_t size = std::max<size_t>(kMinRing, size_t(kRingSeconds * perSecond) + 1);
    m_ringBytes.assign(size, 0);
    m_ringTimes.assign(size, 0.0);
    m_read.store(0);
    m_write.store(0);
    m_dropped.store(0);
    m_droppedReported = 0;

    m_running.store(1);
    m_sendEvent.Set();
    FollowChoice();
}

void CSPort::StartWriter()
{
    m_sendAgeLimit.store(m_maxSendAge > 0.0 ? m_maxSendAge : kDefaultMaxSendAge);
    m_writer.store(true);
    m_sendEvent.Set();
    if (!m_thread.Start("SetCommEncode", ThreadPriority::TimeCritical, [this] { WriterLoop(); }))
        m_writer.store(false);
}

void CSPort::SetDecode()
{
    m_port.SetDecode();
    FollowChoice();
}

void CSPort::SetEncode()
{
    m_port.SetEncode();
    m_sentAddress.clear();
    FollowChoice();
}

CSPort::EThread CSPort::WantedThread() const
{
    // One thread per port: a reader, when a decoder is chosen, keeps the line.
    if (m_port.m_decode != 0)
        return EThread::kReader;
    return m_port.m_encode != 0 && m_port.GetEncoder() ? EThread::kWriter : EThread::kNone;
}

void CSPort::FollowChoice()
{
    // A line that failed gets its thread when it is opened again.
    if (!m_running.load() || !IsOpen() || m_lineError.load() != 0)
        return;
    const EThread want = WantedThread();
    if (want == m_threadKind && (want == EThread::kNone || m_thread.IsRunning()))
        return;
    StopThread();
    if (want == EThread::kReader) {
        SetAsideBacklog();
        m_thread.Start("SetCommDecode", ThreadPriority::TimeCritical, [this] { ReaderLoop(); });
    } else if (want == EThread::kWriter) {
        StartWriter();
    }
    m_threadKind = want;
}

void CSPort::SetAsideBacklog()
{
    // The count is only what the line discipline held, not what the kernel held behind it: the words say no number.
    uint32_t waiting = 0;
    if (m_serial.DiscardInput(&waiting) != CSerial::kSuccess || waiting == 0)
        return;
    Oru::Comms(0,
               "EComm %d: %s (%s): the bytes that waited on the line before the port read it were set aside: when "
               "they were sent is not known",
               m_port.m_portNum + 1, m_name.c_str(), m_path.c_str());
}

void CSPort::StopThread()
{
    if (m_thread.Joinable()) {
        m_running.store(0);
        m_sendEvent.Set();
        m_thread.Join();
        m_running.store(1);
    }
    m_writer.store(false);
    m_threadKind = EThread::kNone;
    // What the thread left is of no use to the next: bytes read for a decoder no longer chosen, texts
    // queued for a writer that is gone.
    {
        CMutexLock lock(m_queueMx);
        m_queue.clear();
        m_queued.store(0);
    }
    CMutexLock lock(m_ringMx, kTriggerLockMs);
    if (lock.IsLocked())
        m_read.store(m_write.load());
}

void CSPort::NewByte(double t, unsigned char b)
{
    Deliver(&b, 1, t);
}

void CSPort::Deliver(const uint8_t* bytes, uint32_t n, double t)
{
    CMutexLock lock(m_ringMx);
    const size_t size = m_ringBytes.size();
    if (size == 0)
        return;
    const size_t w = m_write.load();
    const size_t r = m_read.load();
    // One slot stays free, so a full ring is told from an empty one.
    const size_t room = (r + size - w - 1) % size;
    const size_t take = std::min<size_t>(n, room);
    // Full: the bytes already held are older and complete a message sooner than new ones would.
    if (take < n)
        m_dropped += n - take;
    // In at most two runs: up to the ring's end, then from its start.
    const size_t first = std::min(take, size - w);
    std::copy_n(bytes, first, m_ringBytes.begin() + ptrdiff_t(w));
    std::fill_n(m_ringTimes.begin() + ptrdiff_t(w), first, t);
    std::copy_n(bytes + first, take - first, m_ringBytes.begin());
    std::fill_n(m_ringTimes.begin(), take - first, t);
    m_write.store((w + take) % size);
}

int CSPort::Drain(size_t end)
{
    // The reader writes only at the write index, so what lies before it can be read unlocked. The
    // bytes go to the port a read at a time: a run that shares one arrival time, up to the ring's end.
    const size_t size = m_ringBytes.size();
    size_t i = m_read.load();
    int messages = 0;
    while (i != end) {
        const size_t stop = end > i ? end : size;
        const double t = m_ringTimes[i];
        size_t j = i + 1;
        while (j != stop && m_ringTimes[j] == t)
            ++j;
        messages += m_port.NewBytes(t, m_ringBytes.data() + i, j - i);
        i = j == size ? 0 : j;
        // Room for the reader as soon as a read is taken, not only when the trigger's share is done.
        m_read.store(i);
    }
    return messages;
}

void CSPort::ReaderLoop()
{
    uint8_t buf[kReadChunk];
    uint32_t silentMs = 0;
    while (m_running.load()) {
        const uint32_t e = m_serial.WaitEvent(nullptr, kWakeMs);
        if (e == CSerial::kErrTimeout) {
            silentMs += kWakeMs;
            if (silentMs >= kSilenceMs) {
                silentMs = 0;
                Oru::Status(CommsStatus::kComSilent, 2, "Serial Comms Timeout [%s]", m_name.c_str());
            }
            continue;
        }
        // A hung-up line (its device gone) is said by the wait or by the read that finds nothing.
        if (e != CSerial::kSuccess) {
            LineFailed(e);
            return;
        }
        uint32_t got = 0;
        const uint32_t r = m_serial.Read(buf, sizeof buf, &got);
        if (r != CSerial::kSuccess && r != CSerial::kErrTimeout) {
            LineFailed(r);
            return;
        }
        if (got == 0)
            continue;
        silentMs = 0;
        // One time for the whole read: the bytes arrived together.
        if (!m_host || m_host->CommsEnabled())
            Deliver(buf, got, TmSync::GetTm());
    }
}

void CSPort::WriterLoop()
{
    const int portNum = m_port.m_portNum;
    Oru::Status(CommsStatus::kComStart + portNum, 2, "Serial Comms Start [%s]", m_name.c_str());
    const double ageLimit = m_sendAgeLimit.load();
    while (m_running.load()) {
        m_sendEvent.Wait();
        // One text at a time off the queue, so what waits behind a slow line stays within the bound
        // and the main thread can queue while the line drains.
        while (m_running.load()) {
            CQueued next;
            {
                CMutexLock lock(m_queueMx, kQueueLockMs);
                if (!lock.IsLocked())
                    break;
                if (m_queue.empty()) {
                    m_sendEvent.Reset();
                    break;
                }
                next = std::move(m_queue.front());
                m_queue.pop_front();
                m_queued.store(m_queue.size());
            }
            // A target report read after its time misleads whoever steers by it.
            if (Sys::MonotonicSeconds() - next.time > ageLimit) {
                ++m_sendDropped;
                continue;
            }
            if (WriteWhole(next.text))
                m_sent.store(1);
            else if (m_lineError.load())
                break;
        }
        if (m_lineError.load())
            break;
    }
    // Nothing takes texts any more: the row must not count them as sent.
    m_writer.store(false);
    Oru::Status(CommsStatus::kComEnd + portNum, 2, "Serial Comms End [%s]", m_name.c_str());
}

bool CSPort::WriteWhole(const std::string& text)
{
    CMutexLock lock(m_sendMx);
    const uint32_t n = uint32_t(text.size());
    uint32_t done = 0;
    while (done < n && m_running.load() && m_serial.IsOpen()) {
        uint32_t written = 0;
        const uint32_t e = m_serial.Write(text.data() + done, n - done, &written, nullptr, kWakeMs);
        done += written;
        if (e != CSerial::kSuccess && e != CSerial::kErrTimeout) {
            LineFailed(e);
            break;
        }
    }
    const int portNum = m_port.m_portNum;
    if (done < n) {
        Oru::Status(CommsStatus::kComSent + portNum, 3, "Serial Comms Sent %u of %u chars [%s]", done, n,
                    m_name.c_str());
        return false;
    }
    Oru::Status(CommsStatus::kComSent + portNum, 2, "Serial Comms Sent %u chars [%s]", n, m_name.c_str());
    return true;
}

bool CSPort::WriteBytes(const char* data, uint32_t n)
{
    // Ten character times per character, as long as a slow line may fairly take. The caller waits no
    // longer than that for a writer held up by a line that does not drain.
    const double ms = std::max(10.0 * 1000.0 * m_port.m_charTime * n, 100.0);
    CMutexLock lock(m_sendMx, uint32_t(ms));
    if (!m_serial.IsOpen() || n == 0)
        return false;
    uint32_t written = 0;
    if (lock.IsLocked())
        m_serial.Write(data, n, &written, nullptr, uint32_t(ms));
    const int portNum = m_port.m_portNum;
    if (written < n) {
        Oru::Status(CommsStatus::kComSent + portNum, 3, "Serial Comms Sent %u of %u chars [%s]", written, n,
                    m_name.c_str());
        return false;
    }
    Oru::Status(CommsStatus::kComSent + portNum, 2, "Serial Comms Sent %u chars [%s]", written, m_name.c_str());
    return true;
}

void CSPort::SendData(char* text)
{
    if (!text)
        return;
    m_port.m_lastMsg = text;
    WriteBytes(text, uint32_t(std::char_traits<char>::length(text)));
}

void CSPort::SendData(TX_MSG* msg)
{
    if (msg && msg->data && msg->count > 0)
        WriteBytes(msg->data, uint32_t(msg->count));
}

int CSPort::SendEncodeData(const std::string& text)
{
    return text.empty() ? 0 : SendEncodeData(std::list<std::string>{text});
}

int CSPort::SendEncodeData(const std::list<std::string>& texts)
{
    // Without a writer nothing would take the texts: the row must not show them as sent, nor may a
    // writer started later send them late.
    if (!m_port.GetEncoder() || texts.empty() || !m_writer.load())
        return 0;
    CMutexLock lock(m_queueMx, kQueueLockMs);
    if (!lock.IsLocked()) {
        m_sendDropped +=
            uint64_t(std::count_if(texts.begin(), texts.end(), [](const std::string& t) { return !t.empty(); }));
        return 0;
    }
    const double now = Sys::MonotonicSeconds();
    m_port.UpdateUIAgeLEDHz(TmSync::GetTm());
    m_port.m_lastMsg = texts.front();
    // A copy: the same list goes to every encoder port in turn.
    for (const std::string& text : texts) {
        if (text.empty())
            continue;
        if (m_queue.size() >= kMaxQueued) {
            // The newest report is worth more than the oldest.
            m_queue.pop_front();
            ++m_sendDropped;
        }
        m_queue.push_back({now, text});
    }
    m_queued.store(m_queue.size());
    m_sendEvent.Set();
    NoteSent(texts.front());
    return 1;
}

void CSPort::NoteSent(const std::string& text)
{
    const CEncode* encoder = m_port.GetEncoder();
    if (!encoder || text.empty() || text[0] != '$')
        return;
    const std::string address = text.substr(0, text.find_first_of(", *\r\n"));
    const std::string own = "$P" + encoder->m_name;
    if (address == m_sentAddress)
        return;
    m_sentAddress = address;
    if (address == own) {
        m_port.m_status.clear();
        return;
    }
    // The engine writes the sentences in its own format, whichever encoder names the port: the row
    // says what leaves it, so nobody takes the name for the format.
    const std::string& name = CCommsRegistry::EncodeName(m_port.m_encode);
    m_port.m_status = Oru::Format(
        "Sends %s sentences, not %s: a %s port sends the sentences the sonar task's Detect + Track engine writes, "
        "in the engine's own format (with tracking on, its targets go out as $PQVXTR1 tracks). Set the receiver "
        "on this line to read %s",
        address.c_str(), own.c_str(), name.c_str(), address.c_str());
    Oru::Comms(0, "EComm %d: %s", m_port.m_portNum + 1, m_port.m_status.c_str());
}

void CSPort::ReportSendDrops()
{
    const double t = Sys::MonotonicSeconds();
    const uint64_t dropped = m_sendDropped.load();
    if (dropped == m_sendDroppedReported)
        return;
    if (m_dropSpellStart == 0.0)
        m_dropSpellStart = t;
    // Said once the writer has caught up, so the count is the spell's whole; a line that stays behind
    // is still said now and then.
    if (m_queued.load() != 0 && t - m_dropSpellStart < kDropSpellSeconds)
        return;
    m_port.m_status = kSendLostAdvice;
    Oru::Alarm(CommsAlarm::ComSendLost(m_port.m_portNum), AlarmState::kSoundOnce,
               "Serial output lost: %llu sentences dropped, the line was behind [%s]. %s",
               static_cast<unsigned long long>(dropped - m_sendDroppedReported), m_name.c_str(), kSendLostAdvice);
    m_sendDroppedReported = dropped;
    m_dropSpellStart = 0.0;
}

void CSPort::ClearRow()
{
    m_lineLost = false;
    m_port.m_status.clear();
    m_sentAddress.clear();
    m_port.ShowRate(CPort::kNoRate);
    m_port.m_lastMsg.clear();
    m_port.m_lamp = PORT_LAMP_IDLE;
}

void CSPort::LineFailed(uint32_t error)
{
    uint32_t none = 0;
    if (m_lineError.compare_exchange_strong(none, error))
        Oru::Alarm(CommsAlarm::ComRead(m_port.m_portNum), 3, "%s %s. %s", LineFailure(error).c_str(),
                   LineErrorAdvice(error), ReopenSaid().c_str());
}

std::string CSPort::ReopenSaid()
{
    return Oru::Format("The port opens the device again every %g s until it answers", kReopenSeconds);
}

std::string CSPort::LineFailure(uint32_t error) const
{
    return Oru::Format("Comms Error [%s (%s): %s]", m_name.c_str(), m_path.c_str(), LineErrorText(error).c_str());
}

bool CSPort::WatchLine(bool& changed)
{
    const double now = Sys::MonotonicSeconds();
    const uint32_t error = m_lineError.load();
    if (error != 0 && !m_lineLost) {
        // Every write or read fails from now on: the row shows the failure, not the texts queued.
        m_lineLost = true;
        m_port.m_lamp = PORT_LAMP_REJECTED;
        m_port.ShowRate(CPort::kNoRate);
        m_port.m_lastMsg = LineFailure(error);
        m_port.m_status = Oru::Format("%s. %s", LineErrorAdvice(error), ReopenSaid().c_str());
        m_reopenAt = now + kReopenSeconds;
        changed = true;
        return true;
    }
    if (!m_lineLost)
        return false;
    if (now < m_reopenAt)
        return true;
    m_reopenAt = now + kReopenSeconds;
    OpenComm(m_commPort, true);
    changed = !m_lineLost;
    return m_lineLost;
}

int CSPort::OnTrigger(double t, double dt)
{
    if (m_commPort == 0 || m_editing)
        return 0;
    bool changed = false;
    if (WatchLine(changed))
        return changed ? 1 : 0;
    // A line just opened again changed the row.
    int r = m_port.SetDataAge(t) + (changed ? 1 : 0);
    const uint64_t dropped = m_dropped.load();
    if (dropped != m_droppedReported) {
        m_droppedReported = dropped;
        m_port.m_status = kRingLostAdvice;
        Oru::Alarm(CommsAlarm::ComRingLost(m_port.m_portNum), 1,
                   "Serial data lost: %llu bytes dropped, buffer full [%s]. %s",
                   static_cast<unsigned long long>(dropped), m_name.c_str(), kRingLostAdvice);
    }
    CMutexLock lock(m_ringMx, kTriggerLockMs);
    if (!lock.IsLocked())
        return r > 0;
    if (m_port.m_decode != 0 && m_port.GetDecoder()) {
        const size_t end = m_write.load();
        lock.Unlock();
        r += Drain(end);
        m_port.GetDecoder()->OnTrigger(t, dt);
    } else if (m_port.m_encode != 0) {
        lock.Unlock();
        if (m_sent.exchange(0))
            ++r;
        ReportSendDrops();
    }
    return r > 0 ? 1 : 0;
}

std::vector<std::pair<std::string, int>> CSPort::ComPortChoices() const
{
    std::vector<std::pair<std::string, int>> out{{"Off", 0}};
    bool spareOffered = false;
    for (int n = 1; n <= kMaxComPort; ++n) {
        const bool known = CSerial::PortExists(n) || CSerial::IsMapped(n);
        const bool spare = !known && !spareOffered;
        spareOffered = spareOffered || spare;
        if (n == m_commPort || spare || (known && !(m_host && m_host->HeldByOther(n, this))))
            out.emplace_back("COM" + std::to_string(n), n);
    }
    return out;
}

CELEnt* CSPort::PopulateCOMPortList(CEList& list, void*)
{
    list.m_ents.clear();
    size_t current = 0;
    for (const auto& [text, n] : ComPortChoices()) {
        if (n == m_commPort)
            current = list.m_ents.size();
        list.m_ents.emplace_back(text, double(n));
    }
    return &list.m_ents[current];
}

bool CSPort::SetupPortForHandshaking(bool)
{
    return SetupHandshaking(kHandshakeNone) == 0;
}

long CSPort::SetupHandshaking(EHandshake mode)
{
    if (mode < kHandshakeNone || mode > kHandshakeSoftware)
        return m_lastError = long(CSerial::kErrInvalidArg);
    if (!m_serial.IsOpen())
        return m_lastError = long(CSerial::kErrInvalidHandle);
    const uint32_t e = m_serial.SetHandshake(mode);
    return m_lastError = (e == CSerial::kErrNotSupported ? 0 : long(e));
}

long CSPort::SetupReadTimeouts(EReadTimeout mode)
{
    if (mode != kReadReturnAtOnce && mode != kReadNoIntervalLimit)
        return m_lastError = long(CSerial::kErrInvalidArg);
    if (!m_serial.IsOpen())
        return m_lastError = long(CSerial::kErrInvalidHandle);
    // The reader waits with its own limits; both modes leave it as it is.
    return m_lastError = 0;
}

namespace {
// A line a pseudo-terminal does not have is no failure.
bool LineResult(uint32_t e, long& lastError)
{
    lastError = long(e);
    if (e == CSerial::kErrNotSupported)
        lastError = 0;
    return lastError == 0;
}
} // namespace

bool CSPort::SetRTS(bool on)
{
    return LineResult(m_serial.ChangeModemLines(CModemLines::kRts, on), m_lastError);
}

bool CSPort::SetDTR()
{
    return LineResult(m_serial.ChangeModemLines(CModemLines::kDtr, true), m_lastError);
}

bool CSPort::ClearDTR()
{
    return LineResult(m_serial.ChangeModemLines(CModemLines::kDtr, false), m_lastError);
}

bool CSPort::GetCTS()
{
    uint32_t lines = 0;
    const uint32_t e = m_serial.GetModemLines(lines);
    m_lastError = long(e);
    return e == CSerial::kSuccess && (lines & CModemLines::kCts);
}

void CSPort::CfgPrt()
{
    if (m_commPort <= 0)
        return;
    const int n = m_commPort;
    CComLineSettings line;
    line.baud = m_baudRate;
    line.byteSize = m_byteSize;
    line.parity = m_parity;
    line.stopBits = m_stopBits;
    line.path = CSerial::PortPath(n);
    // The line is let go while the dialog is up, so the settings apply to a fresh open; the row goes on
    // showing the port it stands for, which is still its choice.
    Close();
    // The window's trigger goes on with its other lines behind the box: this one it leaves alone until the
    // answer, as a line failed before would otherwise be opened again under the box.
    m_editing = true;
    const bool edited = m_host && m_host->EditLine(n, line);
    m_editing = false;
    if (edited) {
        m_baudRate = line.baud;
        m_byteSize = line.byteSize;
        m_parity = line.parity;
        m_stopBits = line.stopBits;
        if (line.path != CSerial::PortPath(n)) {
            CSettingsStore store(CSettingsStore::Scope::Machine);
            if (!CSerial::StorePortPath(store, n, line.path))
                Oru::Alarm(CommsAlarm::ComOpen(m_port.m_portNum), 1,
                           "COM%d keeps %s: \"%s\" is not an absolute device path", n, CSerial::PortPath(n).c_str(),
                           line.path.c_str());
        }
    }
    SetComm(n);
}
