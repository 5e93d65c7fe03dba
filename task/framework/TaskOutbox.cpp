// CTaskOutbox: the engine's posts with their replace, extend and drop rules, the takers' hold, and the UDP road.
#include "task/framework/TaskOutbox.h"

#include <utility>

bool CTaskOutbox::PostTargetSentence(const std::string& sentence)
{
    CMutexLock hold(m_lock);
    std::list<std::string>& list = List(ETaskOutput::kTargetSentences);
    bool dropped = false;
    // Checked before the append, so the list never passes the limit: at 1000 held, one goes and
    // the new one makes 1000 again.
    if (list.size() >= kMaxTargetSentences) {
        list.pop_front();
        dropped = true;
    }
    list.push_back(sentence);
    return dropped;
}

void CTaskOutbox::PostStatusSentence(const std::string& sentence)
{
    CMutexLock hold(m_lock);
    std::list<std::string>& status = List(ETaskOutput::kStatusSentence);
    // Cleared even for an empty sentence, which so withdraws one not yet taken.
    status.clear();
    // An empty sentence is none: nothing to send.
    if (!sentence.empty())
        status.push_back(sentence);
}

bool CTaskOutbox::PostJSON(bool due, std::list<std::string>& records, std::list<std::string>& screenshots)
{
    // The image path never waits for a taker: a held outbox is tried again with the next line.
    CMutexLock hold(m_lock, 0);
    if (!hold.IsLocked())
        return false;
    std::list<std::string>& json = List(ETaskOutput::kJSONPayloads);
    if (!due) {
        json.clear();
    } else if (!records.empty()) {
        json = std::move(records);
        // A moved-from list has no guaranteed content; the test below needs it truly empty.
        records.clear();
    }
    // True after a hand-over or when nothing waited. Due with no records, untaken lines stay and
    // the screenshots join them; the splice empties the caller's list.
    if (records.empty())
        json.splice(json.end(), screenshots);
    return true;
}

bool CTaskOutbox::DiscardJSON()
{
    CMutexLock hold(m_lock, 0);
    if (!hold.IsLocked())
        return false;
    List(ETaskOutput::kJSONPayloads).clear();
    return true;
}

std::list<std::string> CTaskOutbox::Texts(ETaskOutput kind) const
{
    CMutexLock hold(m_lock);
    return List(kind);
}

void CTaskOutbox::Clear(ETaskOutput kind)
{
    CMutexLock hold(m_lock);
    List(kind).clear();
}

void CTaskOutbox::CHold::Empty()
{
    // Clears the lists directly, as this hold already has the lock.
    for (std::list<std::string>& list : m_box.m_texts)
        list.clear();
}

bool CTaskOutbox::PostUdp(const std::string& text)
{
    if (text.empty())
        return false;
    CMutexLock hold(m_udpLock);
    bool dropped = false;
    if (m_udp.size() >= kMaxUdpTexts) {
        m_udp.pop_front();
        ++m_udpDrops;
        dropped = true;
    }
    m_udp.push_back(text);
    // Set under the lock, so once SetUdpTaker returns, no post still touches the previous event.
    if (m_udpWake)
        m_udpWake->Set();
    return dropped;
}

void CTaskOutbox::SetUdpTaker(CEvent* wake)
{
    CMutexLock hold(m_udpLock);
    m_udpWake = wake;
    if (wake)
        m_udp.clear();
}

std::deque<std::string> CTaskOutbox::TakeUdp()
{
    std::deque<std::string> taken;
    CMutexLock hold(m_udpLock);
    // The swap only exchanges contents, so posters wait briefly however much is queued.
    taken.swap(m_udp);
    return taken;
}

std::deque<std::string> CTaskOutbox::UdpTexts() const
{
    CMutexLock hold(m_udpLock);
    return m_udp;
}

uint64_t CTaskOutbox::UdpDrops() const
{
    CMutexLock hold(m_udpLock);
    // PostUdp increments the count under this lock, so an unlocked read would race with it.
    return m_udpDrops;
}
