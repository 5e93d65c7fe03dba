// The process-wide registry of run-time classes, and CObject's own record.
#include "platform/sys/RuntimeClass.h"

#include "platform/sys/Thread.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace {

// Maps class names to records, filled by the constructors of static CClassRegistration objects and
// emptied by their destructors, so look-ups by name see what is loaded at that moment. Kind tests
// leave the map alone and walk the base pointers of the records. One mutex guards the map but not
// the records found in it, so a library must stay loaded while its records are in use.
struct Registry {
    std::mutex mx;
    std::map<std::string, const CRuntimeClass*, std::less<>> byName;
};

// One registry per process: platform_sys is linked whole into OruCore only, and every library
// above reaches this function through OruCore. Never destroyed, so libraries unloaded after
// this one's static objects are gone can still unregister.
Registry& TheRegistry()
{
    // Made at first use, so registrations work in whatever order static objects are constructed.
    static Registry* r = new Registry;
    return *r;
}

} // namespace

const CRuntimeClass CObject::classCObject = {"CObject", uint32_t(sizeof(CObject)), 0xFFFFu, nullptr, nullptr};
static const Sys::CClassRegistration s_oruClassReg_CObject(&CObject::classCObject);

const CRuntimeClass* CObject::GetRuntimeClass() const
{
    return &classCObject;
}

void CObject::Serialize(CArchive&) {}

bool CObject::IsKindOf(const CRuntimeClass* cls) const
{
    return GetRuntimeClass()->IsDerivedFrom(cls);
}

CObject* CRuntimeClass::CreateObject() const
{
    return m_pfnCreateObject ? m_pfnCreateObject() : nullptr;
}

bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const
{
    if (!base)
        return false;
    // Records are compared by address, not by name, and a class counts as derived from itself.
    for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass)
        if (c == base)
            return true;
    return false;
}

const CRuntimeClass* CRuntimeClass::FromName(const char* className)
{
    if (!className)
        return nullptr;
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lk(r.mx);
    auto it = r.byName.find(std::string_view(className));
    return it == r.byName.end() ? nullptr : it->second;
}

CObject* CRuntimeClass::CreateObject(const char* className)
{
    const CRuntimeClass* c = FromName(className);
    return c ? c->CreateObject() : nullptr;
}

namespace Sys {

CClassRegistration::CClassRegistration(const CRuntimeClass* cls) : m_cls(cls)
{
    Registry& r = TheRegistry();
    bool clash = false;
    {
        std::lock_guard<std::mutex> lk(r.mx);
        // emplace leaves an existing entry alone. Entering the same record again is no clash; the
        // notice waits until the mutex is free.
        auto [it, added] = r.byName.emplace(cls->m_lpszClassName, cls);
        clash = !added && it->second != cls;
    }
    if (clash) {
        std::string text = "Run-time class ";
        text += cls->m_lpszClassName;
        text += " is defined twice; the first definition is used";
        Notice(text.c_str());
    }
}

CClassRegistration::~CClassRegistration()
{
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lk(r.mx);
    auto it = r.byName.find(std::string_view(m_cls->m_lpszClassName));
    // A record that lost a name clash must not remove the first one's entry.
    if (it != r.byName.end() && it->second == m_cls)
        r.byName.erase(it);
}

} // namespace Sys
