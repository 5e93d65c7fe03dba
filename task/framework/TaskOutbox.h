// CTaskOutbox: what a task's detect-and-track engine hands to the output ports (target sentences, the status sentence, JSON payloads) by kind under one lock, and the texts for the UDP controller in the order sent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <list>
#include <string>

#include "platform/sys/Sync.h"

// The kinds of output an outbox holds. An encoder says which one its ports send.
// kCount is no kind: the number of them.
enum class ETaskOutput { kTargetSentences, kStatusSentence, kJSONPayloads, kCount };

// The engine posts from the main thread, as it digitises an image and at its poll. The serial comms
// window takes everything at its trigger, also on the main thread, and empties the outbox whether its
// ports took anything or not. Every post and take is under the outbox's lock, so a taker on another
// thread (a port that takes on its own) sees whole lines; the JSON posts only try the lock, because a
// held outbox must not hold up the image path: they leave everything as it was for the next post.
//
// The UDP controller takes its texts from a road of their own, apart from the ports' lists, since it
// sends every text once as it comes and not the latest at a trigger: the engine posts there the sentences
// the two switches here let out (the controller binds its check boxes to them) and every JSON line, the
// sequencer its ping-complete sentence. The road has a lock of its own, held only to add or take, so
// neither taker waits for the other.
class CTaskOutbox {
public:
    // Target sentences an outbox keeps: without a window to take them the list would grow for as long as
    // the engine runs, so the oldest go.
    static constexpr size_t kMaxTargetSentences = 1000;

    CTaskOutbox() = default;
    CTaskOutbox(const CTaskOutbox&) = delete;
    CTaskOutbox& operator=(const CTaskOutbox&) = delete;

    // ---- the engine ----
    // Appends a target sentence; true when the list was full and its oldest sentence went for it.
    bool PostTargetSentence(const std::string& sentence);
    // Replaces the status sentence: the ports send only the latest, once.
    void PostStatusSentence(const std::string& sentence);
    // Hands the engine's waiting JSON lines over, as its pacing says. due: the waiting records replace
    // whatever the ports have not taken. Not due: what the ports have not taken since the last hand-over
    // is dropped, which bounds a list no port takes, and the records keep waiting. Screenshot lines follow
    // only when no record waits, so none reaches a port before its record or is replaced unsent. False,
    // with nothing changed here or in the caller's lists, when the outbox is held.
    bool PostJSON(bool due, std::list<std::string>& records, std::list<std::string>& screenshots);
    // Drops the JSON lines the ports never took; false, with nothing dropped, when the outbox is held.
    bool DiscardJSON();

    // ---- the takers ----
    // The outbox held by one taker for as long as it lives: the texts stay as they are until it empties them.
    class CHold {
    public:
        explicit CHold(CTaskOutbox& box) : m_box(box), m_lock(box.m_lock) {}
        CHold(const CHold&) = delete;
        CHold& operator=(const CHold&) = delete;
        // A port sends every text of its kind; the status sentence is a list of one, or none.
        const std::list<std::string>& Texts(ETaskOutput kind) const { return m_box.List(kind); }
        // Everything goes, taken or not.
        void Empty();

    private:
        CTaskOutbox& m_box;
        CMutexLock m_lock;
    };
    // A copy of one kind's texts, for a look that takes nothing.
    std::list<std::string> Texts(ETaskOutput kind) const;
    // Drops one kind's texts.
    void Clear(ETaskOutput kind);

    // ---- the UDP controller's switches (main thread only) ----
    // Whether the engine's target sentences and its basic status sentence are also broadcast for the UDP
    // controller ("Send Target Data", "Send Status Messages"); the controller clears both when it takes
    // the task.
    int m_bUdpSendTargets = 0;
    int m_bUdpSendStatus = 0;

    // ---- the UDP road ----
    // Texts waiting while nobody takes them (no controller, or sending disabled); beyond it the oldest go.
    static constexpr size_t kMaxUdpTexts = 1000;
    // Adds a text for the UDP controller, each to go as one packet; an empty text is none. True when the
    // road was full and its oldest text went for it.
    bool PostUdp(const std::string& text);
    // The controller that takes the road: its event is set at every post from now on (nullptr: none, and
    // what waits stays). Texts that waited for no taker are stale by the time one comes, and go.
    void SetUdpTaker(CEvent* wake);
    // Everything waiting, oldest first, and the road empty.
    std::deque<std::string> TakeUdp();
    // A copy of what waits, for a look that takes nothing.
    std::deque<std::string> UdpTexts() const;
    // Texts dropped from a full road since the outbox was made.
    uint64_t UdpDrops() const;

private:
    static constexpr size_t kKinds = size_t(ETaskOutput::kCount);
    std::list<std::string>& List(ETaskOutput kind) { return m_texts[size_t(kind)]; }
    const std::list<std::string>& List(ETaskOutput kind) const { return m_texts[size_t(kind)]; }

    mutable CMutex m_lock; // guards m_texts
    std::list<std::string> m_texts[kKinds];

    mutable CMutex m_udpLock; // guards the road below
    std::deque<std::string> m_udp;
    CEvent* m_udpWake = nullptr;
    uint64_t m_udpDrops = 0;
};
