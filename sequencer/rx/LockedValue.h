// CLockedValue: a value shared between the sequencer's threads, with a mutex of its own held only for each access.
#pragma once

#include "platform/sys/Sync.h"
#include "statbuf/StatBuf.h"

// Each access takes the value's own mutex and gives it back before returning, so a caller never
// holds two of these at once and never holds one across a call into the network library.
template <class T> class CLockedValue {
public:
    CLockedValue() = default;
    explicit CLockedValue(const T& v) : m_value(v) {}
    CLockedValue(const CLockedValue&) = delete;
    CLockedValue& operator=(const CLockedValue&) = delete;

    T Get() const
    {
        CMutexLock hold(m_mx);
        return m_value;
    }
    T Set(const T& v)
    {
        CMutexLock hold(m_mx);
        m_value = v;
        return v;
    }
    // Adds 1 (integer values).
    void Increment()
    {
        CMutexLock hold(m_mx);
        ++m_value;
    }
    // The value before it was replaced, as one locked step.
    T Exchange(const T& v)
    {
        CMutexLock hold(m_mx);
        T old = m_value;
        m_value = v;
        return old;
    }
    // A sample into a statistics buffer.
    void AddSample(double v)
    {
        CMutexLock hold(m_mx);
        m_value.SetValue(v);
    }
    // Runs fn on the value under its mutex (statistics that need more than one call).
    template <class F> auto With(F&& fn)
    {
        CMutexLock hold(m_mx);
        return fn(m_value);
    }

private:
    mutable CMutex m_mx;
    T m_value{};
};
