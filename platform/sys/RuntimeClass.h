// CObject and CRuntimeClass: run-time class records, kind tests and creation by class name.
#pragma once

#include <cstdint>

class CArchive;
class CObject;

// The run-time record of a class. Records are constant data of the library that defines the
// class; creatable and dynamic classes are entered in the one process-wide registry while
// that library is loaded.
struct CRuntimeClass {
    const char* m_lpszClassName;
    uint32_t m_nObjectSize;
    // The serial schema; 0xFFFF for classes that are not archived with one.
    uint32_t m_wSchema;
    // Makes a new default-constructed object; null for classes that are not creatable.
    CObject* (*m_pfnCreateObject)();
    // The base class record; null only for CObject.
    const CRuntimeClass* m_pBaseClass;

    // A new object of this class, or null when the class is not creatable.
    CObject* CreateObject() const;
    // True when this class is base or derives from it, following the base chain.
    bool IsDerivedFrom(const CRuntimeClass* base) const;

    // The registered class of that name (exact, case-sensitive), or null.
    static const CRuntimeClass* FromName(const char* className);
    // A new object of the registered class of that name, or null when it is unknown or not
    // creatable.
    static CObject* CreateObject(const char* className);
};

// The root of the classes that have run-time records.
class CObject {
public:
    virtual ~CObject() = default;
    virtual const CRuntimeClass* GetRuntimeClass() const;
    // Stores or loads the object's own data; nothing here.
    virtual void Serialize(CArchive& ar);
    // True when the object's class is cls or derives from it.
    bool IsKindOf(const CRuntimeClass* cls) const;

    static const CRuntimeClass classCObject;
    static const CRuntimeClass* GetThisClass() { return &classCObject; }

protected:
    CObject() = default;
    CObject(const CObject&) = default;
    CObject& operator=(const CObject&) = default;
};

namespace Sys {
// Enters a class record in the registry for the life of the object (one static object per
// class, made by the IMPLEMENT macros; its destruction at library unload removes the entry).
// When a name is already registered by another record, the first stays and a notice is given.
class CClassRegistration {
public:
    explicit CClassRegistration(const CRuntimeClass* cls);
    ~CClassRegistration();
    CClassRegistration(const CClassRegistration&) = delete;
    CClassRegistration& operator=(const CClassRegistration&) = delete;

private:
    const CRuntimeClass* m_cls;
};
} // namespace Sys

// The record of class C.
#define ORU_RUNTIME_CLASS(C) (&C::class##C)

// In the class body: a class with a run-time record (kind tests, look-up by name).
#define ORU_DECLARE_DYNAMIC(C)                                                                                         \
public:                                                                                                                \
    static const CRuntimeClass class##C;                                                                               \
    static const CRuntimeClass* GetThisClass()                                                                         \
    {                                                                                                                  \
        return &class##C;                                                                                              \
    }                                                                                                                  \
    const CRuntimeClass* GetRuntimeClass() const override                                                              \
    {                                                                                                                  \
        return &class##C;                                                                                              \
    }

// In the class body: as ORU_DECLARE_DYNAMIC, and creatable by name (needs a default constructor).
#define ORU_DECLARE_DYNCREATE(C)                                                                                       \
    ORU_DECLARE_DYNAMIC(C)                                                                                             \
    static CObject* CreateObject();

// Serial classes are dynamically creatable and carry a schema.
#define ORU_DECLARE_SERIAL(C) ORU_DECLARE_DYNCREATE(C)

#define ORU_IMPLEMENT_RUNTIMECLASS_(C, Base, schema, create)                                                           \
    const CRuntimeClass C::class##C = {#C, uint32_t(sizeof(C)), schema, create, ORU_RUNTIME_CLASS(Base)};              \
    static const ::Sys::CClassRegistration s_oruClassReg_##C(&C::class##C);

// In one source file of the library that defines C.
#define ORU_IMPLEMENT_DYNAMIC(C, Base) ORU_IMPLEMENT_RUNTIMECLASS_(C, Base, 0xFFFFu, nullptr)

#define ORU_IMPLEMENT_DYNCREATE(C, Base)                                                                               \
    CObject* C::CreateObject()                                                                                         \
    {                                                                                                                  \
        return new C;                                                                                                  \
    }                                                                                                                  \
    ORU_IMPLEMENT_RUNTIMECLASS_(C, Base, 0xFFFFu, &C::CreateObject)

#define ORU_IMPLEMENT_SERIAL(C, Base, schema)                                                                          \
    CObject* C::CreateObject()                                                                                         \
    {                                                                                                                  \
        return new C;                                                                                                  \
    }                                                                                                                  \
    ORU_IMPLEMENT_RUNTIMECLASS_(C, Base, uint32_t(schema), &C::CreateObject)
