// CTaskOutbox: what a task's detect-and-track engine hands to the output ports (target sentences, the status sentence, JSON payloads), by kind, under one lock.
#pragma once

#include <cstddef>
#include <list>
#include <string>

#include "platform/sys/Sync.h"

// The kinds of output an outbox holds. An encoder says which one its ports send.
enum class ETaskOutput { kTargetSentences, kStatusSentence, kJSONPayloads };

// The engine posts from the main thread, as it digitises an image and at its poll. The serial comms
// window takes everything at its trigger, also on the main thread, and empties the outbox whether its
// ports took anything or not. Every post and take is under the outbox's lock, so a taker on another
// thread (a port that takes on its own) sees whole lines; the JSON posts only try the lock, because a
// held outbox must not hold up the image path: they leave everything as it was for the next post.
//
// The UDP controller gets its copies as the engine makes them (a broadcast), not from the lists: the
// two switches here say which kinds it takes, and the controller binds its check boxes to them.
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

private:
    static constexpr size_t kKinds = 3;
    std::list<std::string>& List(ETaskOutput kind) { return m_texts[size_t(kind)]; }
    const std::list<std::string>& List(ETaskOutput kind) const { return m_texts[size_t(kind)]; }

    mutable CMutex m_lock;  // guards m_texts
    std::list<std::string> m_texts[kKinds];
};
