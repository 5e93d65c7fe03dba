// CSafeInt and CSafeDbl: an int and a double that carry their own lock.
#pragma once

#include "platform/sys/Sync.h"

// The object itself is the lock, so a control or settings item bound to the value can hold the
// same mutex as the worker thread that writes it. Every access through Get/Set/Add takes the
// lock for that access only; code that needs several accesses as one locks the object around them.
class CSafeInt : public CMutex {
public:
    CSafeInt() = default;
    explicit CSafeInt(int v) : m_val(v) {}
    // Copies the value only; each object keeps its own lock.
    CSafeInt(const CSafeInt& o) : CMutex(), m_val(o.Get()) {}
    CSafeInt& operator=(const CSafeInt& o)
    {
        if (this != &o) Set(o.Get());
        return *this;
    }
    CSafeInt& operator=(int v)
    {
        Set(v);
        return *this;
    }

    int Get() const
    {
        CMutexLock hold(Mx());
        return m_val;
    }
    void Set(int v)
    {
        CMutexLock hold(*this);
        m_val = v;
    }
    // Adds d and returns the new value, as one locked step.
    int Add(int d)
    {
        CMutexLock hold(*this);
        return m_val += d;
    }
    operator int() const { return Get(); }

    // The guarded value itself, for bindings that lock the object around their own access.
    int m_val = 0;

private:
    CMutex& Mx() const { return const_cast<CSafeInt&>(*this); }
};

// The double counterpart of CSafeInt.
class CSafeDbl : public CMutex {
public:
    CSafeDbl() = default;
    explicit CSafeDbl(double v) : m_val(v) {}
    CSafeDbl(const CSafeDbl& o) : CMutex(), m_val(o.Get()) {}
    CSafeDbl& operator=(const CSafeDbl& o)
    {
        if (this != &o) Set(o.Get());
        return *this;
    }
    CSafeDbl& operator=(double v)
    {
        Set(v);
        return *this;
    }

    double Get() const
    {
        CMutexLock hold(Mx());
        return m_val;
    }
    void Set(double v)
    {
        CMutexLock hold(*this);
        m_val = v;
    }
    double Add(double d)
    {
        CMutexLock hold(*this);
        return m_val += d;
    }
    operator double() const { return Get(); }

    double m_val = 0.0;

private:
    CMutex& Mx() const { return const_cast<CSafeDbl&>(*this); }
};
