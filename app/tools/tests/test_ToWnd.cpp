// Tool windows made by class name, as the workspace builder and the settings file make them.
#include "app/tools/ToWnd.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Builds tools from a class name and an option text and checks what the window registry and the
// class records say about them. MakeByName hands back an owning pointer, or null when the class is
// unknown or makes something that is no window. The tests then look the tool up by name, so each
// one must be destroyed before its name is looked up again.
std::unique_ptr<COruWnd> MakeByName(const char* cls, const std::string& options)
{
    CObject* o = CRuntimeClass::CreateObject(cls);
    if (!o)
        return nullptr;
    auto* w = dynamic_cast<COruWnd*>(o);
    if (!w) {
        // The cast failed, so no unique_ptr has taken the object over yet and it must be deleted
        // here.
        delete o;
        return nullptr;
    }
    std::unique_ptr<COruWnd> wnd(w);
    wnd->ParseOptions(options, 1);
    return wnd;
}

struct ToolCase {
    const char* cls;
    const char* options;
    const char* name;
};

TEST(ToWnd, MadeByClassNameIsFoundByItsNameAndIsATool)
{
    // The last case shows that Name is picked out from among other keys and loses the blanks
    // around it, while "Seq 2" keeps its inner blank.
    const ToolCase cases[] = {
        {"CToWnd", "", "Default"},
        {"CToTskSeq", "", "Task Sequencer"},
        {"CToTgMgr", "", "Trigger Control"},
        {"CToTskSeq", "Name=Seq 2", "Seq 2"},
        {"CToTgMgr", "Level=3, Name = Triggers ,Topic=/Help", "Triggers"},
    };
    for (const ToolCase& c : cases) {
        SCOPED_TRACE(std::string(c.cls) + " [" + c.options + "]");
        auto w = MakeByName(c.cls, c.options);
        ASSERT_TRUE(w);
        EXPECT_TRUE(w->IsKindOf(ORU_RUNTIME_CLASS(CToWnd)));
        EXPECT_EQ(w->m_wndType, kWndKindTool);
        EXPECT_EQ(w->m_name, c.name);
        EXPECT_EQ(COruWnd::GetWnd(c.name), w.get());
    }
    // Gone with its object: the registry never hands out a freed tool.
    EXPECT_EQ(COruWnd::GetWnd("Task Sequencer"), nullptr);
}

TEST(ToWnd, ClassRecordsChainToTheBaseWindow)
{
    EXPECT_EQ(CToWnd::GetThisClass()->m_pBaseClass, ORU_RUNTIME_CLASS(COruWnd));
    EXPECT_EQ(CToTskSeq::GetThisClass()->m_pBaseClass, ORU_RUNTIME_CLASS(CToWnd));
    EXPECT_EQ(CToTgMgr::GetThisClass()->m_pBaseClass, ORU_RUNTIME_CLASS(CToWnd));
    EXPECT_FALSE(ORU_RUNTIME_CLASS(CToWnd)->IsDerivedFrom(ORU_RUNTIME_CLASS(CToTskSeq)));
}

TEST(ToWnd, ACopyIsAFreshToolOfItsOwn)
{
    CToTskSeq a;
    a.m_name = "Renamed";
    // Copies only the CToWnd part of a; taking its name too would leave two windows registered as
    // "Renamed".
    CToWnd b(a);
    EXPECT_EQ(b.m_name, "Default");
    EXPECT_EQ(b.m_wndType, kWndKindTool);
    EXPECT_EQ(COruWnd::GetWnd("Renamed"), &a);
    b = a;
    EXPECT_EQ(b.m_name, "Default");
}

} // namespace
