// Creates by name, through OruCore's registry, a class that a shared library loaded at run
// time registered, and follows its base chain into a second shared library.
#include "platform/sys/RuntimeClass.h"
#include "platform/sys/tests/shlib_Shape.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <memory>

TEST(CRuntimeClassShared, ClassOfOneLibraryCreatedByNameFromAnother)
{
    EXPECT_EQ(CRuntimeClass::FromName("CTestCircle"), nullptr); // not loaded yet
    void* lib = dlopen(SYS_CIRCLE_LIB, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();

    const CRuntimeClass* circle = CRuntimeClass::FromName("CTestCircle");
    const CRuntimeClass* shape = CRuntimeClass::FromName("CTestShape");
    ASSERT_NE(circle, nullptr);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(circle->m_pBaseClass, shape);
    EXPECT_EQ(shape->m_pBaseClass, ORU_RUNTIME_CLASS(CObject)); // OruCore's own record

    std::unique_ptr<CObject> o(CRuntimeClass::CreateObject("CTestCircle"));
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->GetRuntimeClass(), circle);
    EXPECT_TRUE(o->IsKindOf(shape));
    EXPECT_TRUE(o->IsKindOf(ORU_RUNTIME_CLASS(CObject)));
    EXPECT_EQ(CRuntimeClass::CreateObject("CTestShape"), nullptr);
    EXPECT_DOUBLE_EQ(static_cast<CTestShape*>(o.get())->Area(), 12.0);
    o.reset();
    dlclose(lib);
    // Unloading takes the library's classes out of the registry: no dangling record stays.
    EXPECT_EQ(CRuntimeClass::FromName("CTestCircle"), nullptr);
}
