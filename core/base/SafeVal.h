// CSafeInt and CSafeDbl: an int and a double that carry their own lock.
#pragma once

#include "platform/sys/Sync.h"

// The object itself is the lock, so a control or settings item bound to the value can hold the
// same mutex as the worker thread that writes it. Every access through Get/Set/Add takes the
// lock for that access only; code that needs several accesses as one locks the object around them.
template <class T> class CSafeVal : public CMutex {
public:
    CSafeVal() = default;
    explicit CSafeVal(T v) : m_val(v) {}
    // Copies the value only; each object keeps its own lock.
    CSafeVal(const CSafeVal& o) : CMutex(), m_val(o.Get()) {}
    CSafeVal& operator=(const CSafeVal& o)
    {
        if (this != &o)
            Set(o.Get());
        return *this;
    }
    CSafeVal& operator=(T v)
    {
        Set(v);
        return *this;
    }

    T Get() const
    {
        CMutexLock hold(Mx());
        return m_val;
    }
    void Set(T v)
    {
        CMutexLock hold(*this);
        m_val = v;
    }
    // Adds d and returns the new value, as one locked step.
    T Add(T d)
    {
        CMutexLock hold(*this);
        return m_val += d;
    }
    operator T() const { return Get(); }

    // The guarded value itself, for bindings that lock the object around their own access.
    T m_val = T();

private:
    CMutex& Mx() const { return const_cast<CSafeVal&>(*this); }
};

// Classes of their own rather than aliases, so headers that only pass them by pointer or reference
// can declare them ahead.
class CSafeInt : public CSafeVal<int> {
public:
    using CSafeVal<int>::CSafeVal;
    using CSafeVal<int>::operator=;
};

class CSafeDbl : public CSafeVal<double> {
public:
    using CSafeVal<double>::CSafeVal;
    using CSafeVal<double>::operator=;
};
