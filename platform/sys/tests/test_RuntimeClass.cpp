// Tests of run-time class records: kind tests along the base chain and creation by name.
#include "platform/sys/RuntimeClass.h"

#include "platform/sys/Archive.h"
#include "platform/sys/Thread.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// Builds a small family of classes, three deep under CObject with one sibling beside it, and
// checks the run-time records their macros give them. The tests go from an object along its bases,
// from a name to a record or a new object, and from an object through an archive and back. Names
// are looked up in a registry the tests share, so the two that add a record of their own do it
// inside a block and check the lookup again once the block has ended.
class CTestWnd : public CObject {
    ORU_DECLARE_DYNAMIC(CTestWnd)
public:
    int level = 1;
};
ORU_IMPLEMENT_DYNAMIC(CTestWnd, CObject)

class CTestTask : public CTestWnd {
    ORU_DECLARE_DYNCREATE(CTestTask)
public:
    // Replaces the 1 from the base's initialiser, so a level of 2 on an object made by name shows
    // that this constructor ran.
    CTestTask() { level = 2; }
};
ORU_IMPLEMENT_DYNCREATE(CTestTask, CTestWnd)

class CTestSonarTask : public CTestTask {
    ORU_DECLARE_SERIAL(CTestSonarTask)
public:
    int32_t range = 0;
    // One method serves both directions, and the archive tells which. The base is not called, so
    // level is not written.
    void Serialize(CArchive& ar) override
    {
        if (ar.IsStoring())
            ar << range;
        else
            ar >> range;
    }
};
// The 3 comes back as m_wSchema; CTestTask, which is not declared serial, has 0xFFFF there.
ORU_IMPLEMENT_SERIAL(CTestSonarTask, CTestTask, 3)

class CTestOther : public CObject {
    ORU_DECLARE_DYNCREATE(CTestOther)
};
ORU_IMPLEMENT_DYNCREATE(CTestOther, CObject)

TEST(CRuntimeClass, KindFollowsTheBaseChain)
{
    CTestSonarTask t;
    EXPECT_TRUE(t.IsKindOf(ORU_RUNTIME_CLASS(CTestSonarTask)));
    EXPECT_TRUE(t.IsKindOf(ORU_RUNTIME_CLASS(CTestTask)));
    EXPECT_TRUE(t.IsKindOf(CTestWnd::GetThisClass()));
    EXPECT_TRUE(t.IsKindOf(ORU_RUNTIME_CLASS(CObject)));
    EXPECT_FALSE(t.IsKindOf(ORU_RUNTIME_CLASS(CTestOther)));
    EXPECT_FALSE(t.IsKindOf(nullptr));
    CTestWnd w;
    EXPECT_FALSE(w.IsKindOf(ORU_RUNTIME_CLASS(CTestTask))); // a base is not its derived class
    const CObject& asBase = t;
    EXPECT_EQ(asBase.GetRuntimeClass(), ORU_RUNTIME_CLASS(CTestSonarTask));
    EXPECT_EQ(ORU_RUNTIME_CLASS(CTestSonarTask)->m_wSchema, 3u);
    EXPECT_EQ(ORU_RUNTIME_CLASS(CTestTask)->m_wSchema, 0xFFFFu);
    EXPECT_STREQ(ORU_RUNTIME_CLASS(CTestTask)->m_lpszClassName, "CTestTask");
}

TEST(CRuntimeClass, CreatesByNameOnlyWhatIsCreatable)
{
    std::unique_ptr<CObject> o(CRuntimeClass::CreateObject("CTestSonarTask"));
    ASSERT_NE(o, nullptr);
    // Must hold before the static_cast below, which checks nothing itself.
    ASSERT_TRUE(o->IsKindOf(ORU_RUNTIME_CLASS(CTestTask)));
    EXPECT_EQ(static_cast<CTestTask*>(o.get())->level, 2); // default-constructed

    EXPECT_EQ(CRuntimeClass::FromName("CTestWnd"), ORU_RUNTIME_CLASS(CTestWnd));
    EXPECT_EQ(CRuntimeClass::CreateObject("CTestWnd"), nullptr); // dynamic, not creatable
    EXPECT_EQ(ORU_RUNTIME_CLASS(CObject)->CreateObject(), nullptr);
    EXPECT_EQ(CRuntimeClass::FromName("ctesttask"), nullptr); // names are exact
    EXPECT_EQ(CRuntimeClass::FromName("CNoSuchClass"), nullptr);
    EXPECT_EQ(CRuntimeClass::FromName(nullptr), nullptr);
    EXPECT_EQ(CRuntimeClass::FromName("CObject"), ORU_RUNTIME_CLASS(CObject));
}

TEST(CRuntimeClass, SerializeThroughTheBasePointer)
{
    std::vector<uint8_t> bytes;
    {
        // The block ends the storing archive before another one loads from the same bytes.
        CTestSonarTask t;
        t.range = 150;
        CArchive ar(bytes, CArchive::store);
        static_cast<CObject&>(t).Serialize(ar);
    }
    // A new object starts with range 0, so the 150 can only come from the archive.
    std::unique_ptr<CObject> o(CRuntimeClass::CreateObject("CTestSonarTask"));
    CArchive ar(bytes, CArchive::load);
    o->Serialize(ar);
    EXPECT_EQ(static_cast<CTestSonarTask*>(o.get())->range, 150);
}

namespace {
std::vector<std::string> g_notices;
void Collect(const char* text)
{
    g_notices.emplace_back(text);
}
} // namespace

TEST(CRuntimeClass, ASecondRecordOfTheSameNameIsRefusedAndReported)
{
    // Same name as the real record but another address, so comparing pointers tells which of the
    // two a lookup found.
    static const CRuntimeClass impostor = {"CTestTask", 8, 0xFFFFu, nullptr, ORU_RUNTIME_CLASS(CObject)};
    Sys::SetNoticeHook(&Collect);
    {
        Sys::CClassRegistration reg(&impostor);
        EXPECT_EQ(CRuntimeClass::FromName("CTestTask"), ORU_RUNTIME_CLASS(CTestTask));
    }
    Sys::SetNoticeHook(nullptr);
    // The hook stayed set until the registration was gone, so the one notice covers its making and
    // its end.
    ASSERT_EQ(g_notices.size(), 1u);
    EXPECT_NE(g_notices[0].find("CTestTask"), std::string::npos);
    // The refused record going away leaves the real one registered.
    EXPECT_EQ(CRuntimeClass::FromName("CTestTask"), ORU_RUNTIME_CLASS(CTestTask));
}

TEST(CRuntimeClass, RegistrationEndsWithItsObject)
{
    static const CRuntimeClass temp = {"CTestTemporary", 8, 0xFFFFu, nullptr, ORU_RUNTIME_CLASS(CObject)};
    {
        Sys::CClassRegistration reg(&temp);
        EXPECT_EQ(CRuntimeClass::FromName("CTestTemporary"), &temp);
    }
    EXPECT_EQ(CRuntimeClass::FromName("CTestTemporary"), nullptr);
}
