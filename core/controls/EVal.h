// CEVal: a typed binding to one variable of its owner (text both ways, limits, units, scale, mutex, callbacks).
#pragma once

#include <cstdint>
#include <string>

#include "core/base/NoData.h"
#include "core/math/EUnits.h"
#include "platform/sys/RuntimeClass.h"
#include "platform/sys/Sync.h"

class CSafeInt;
class CSafeDbl;

// Type codes of the bound variable.
enum EValType : uint8_t {
    EVT_PTR = 0,
    EVT_TEXT = 1,
    EVT_CHAR = 2,
    EVT_SHORT = 3,
    EVT_INT = 4,
    EVT_UCHAR = 5,
    EVT_USHORT = 6,
    EVT_UINT = 7,
    EVT_FLOAT = 8,
    EVT_DOUBLE = 9,
    EVT_ULONG = 10,
    EVT_INT64 = 11,
};

class CEVal {
public:
    using Cb0 = void (CObject::*)();
    using CbI = void (CObject::*)(int);
    using CbD = void (CObject::*)(double);
    using CbP = void (CObject::*)(void*);

    CEVal() = default;
    CEVal(const CEVal&) = default;
    CEVal& operator=(const CEVal&) = default;
    virtual ~CEVal() = default;

    // Binding; each sets the type code. The address is stored under the mutex set at that moment.
    void Init(void** v);
    void Init(std::string* v);
    void Init(const char* fixedText); // code 1, unbound: the text becomes the fixed text
    void Init(char* v);
    void Init(signed char* v);
    void Init(short* v);
    void Init(int* v);
    void Init(unsigned char* v);
    void Init(unsigned short* v);
    void Init(unsigned int* v);
    void Init(float* v);
    void Init(double* v);
    // A 32-bit unsigned variable under the "unsigned long" code that stored settings and remote
    // messages know it by: it stays 32 bits wide whatever the width of long on this machine.
    void InitULong(uint32_t* v);
    void Init(int64_t* v);
    // A guarded value: its own lock becomes the binding's mutex.
    void Init(CSafeInt* v);
    void Init(CSafeDbl* v);
    // Rebinds the address and keeps the code.
    void InitVal(void* v);

    // Typed writes and reads of the bound variable with the width of the type (the code is not looked at).
    template <class T> T Write(T v)
    {
        Guarded([&](void* p) { *static_cast<T*>(p) = v; });
        return v;
    }
    template <class T> T Read() const
    {
        T out{};
        Guarded([&](void* p) { out = *static_cast<T*>(p); });
        return out;
    }

    void SetRange(double min, double max)
    {
        m_rangeOn = 1;
        m_min = min;
        m_max = max;
    }
    void SetCallback(CObject* obj, Cb0 f)
    {
        m_cbObj = obj;
        m_cb0 = f;
    }
    void SetCallback(CObject* obj, CbI f)
    {
        m_cbObj = obj;
        m_cbI = f;
    }
    void SetCallback(CObject* obj, CbD f)
    {
        m_cbObj = obj;
        m_cbD = f;
    }
    void SetCallback(CObject* obj, CbP f)
    {
        m_cbObj = obj;
        m_cbP = f;
    }
    // Member functions of a derived class, converted to the CObject form.
    template <class T> void SetCallback(T* obj, void (T::*f)())
    {
        SetCallback(static_cast<CObject*>(obj), static_cast<Cb0>(f));
    }
    template <class T> void SetCallback(T* obj, void (T::*f)(int))
    {
        SetCallback(static_cast<CObject*>(obj), static_cast<CbI>(f));
    }
    template <class T> void SetCallback(T* obj, void (T::*f)(double))
    {
        SetCallback(static_cast<CObject*>(obj), static_cast<CbD>(f));
    }
    template <class T> void SetCallback(T* obj, void (T::*f)(void*))
    {
        SetCallback(static_cast<CObject*>(obj), static_cast<CbP>(f));
    }
    void SetMutex(CMutex* mx) { m_mutex = mx; }

    // Non-zero when text is acceptable for the binding; else 0 with the reason in error.
    int IsValidText(const std::string& text, std::string& error) const;
    // The value text; withUnit appends the unit text.
    std::string GetText(int withUnit = 0) const;
    // Stores typed-in text (text that IsValidText accepted).
    void SetText(const std::string& text);
    double GetVal() const;
    // Stores a native value, rounded half up for integers and clamped to the variable's type.
    void SetVal(double x);
    // Adds delta; returns the negated change actually made.
    double AdjustVal(double delta);
    // Runs the callbacks.
    virtual void Execute();

    bool IsBound() const { return m_pVal != nullptr; }

    uint8_t m_type = 0;
    void* m_pVal = nullptr;
    int m_level = 1;
    int m_unit = EUnits::NONE;
    std::string m_suffix;
    std::string m_text;
    std::string m_tip;
    std::string m_topic;
    CObject* m_cbObj = nullptr;
    Cb0 m_cb0 = nullptr;
    CbI m_cbI = nullptr;
    CbD m_cbD = nullptr;
    CbP m_cbP = nullptr;
    CMutex* m_mutex = nullptr;
    int m_rangeOn = 0;
    double m_min = 0.0;
    double m_max = 1.0;
    double m_origin = 0.0;
    // m_decimals of a value shown with as many digits as it needs ("%lg") rather than a fixed number.
    static constexpr int kAutoDecimals = -1;
    int m_decimals = kAutoDecimals;
    double m_scale = 1.0;

protected:
    // Runs access on the bound address with the mutex held; a lock that cannot be taken skips the
    // access and is reported (alarm OruAlarm::kCtrlLocked). Returns false when nothing was accessed.
    template <class F> bool Guarded(F&& access) const
    {
        if (!m_pVal)
            return false;
        if (!LockVal())
            return false;
        access(m_pVal);
        UnlockVal();
        return true;
    }
    bool LockVal() const;
    void UnlockVal() const;
    void Bind(uint8_t type, void* address);
};
