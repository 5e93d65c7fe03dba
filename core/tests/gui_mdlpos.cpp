// Shared model positions: flags decide what a display or a model may move, who hears it, and what goes when they go.
#include "GuiFixture.h"

#include "core/display/Dsp.h"
#include "core/display/MdlPos.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Checks how a shared position passes changes between displays and models, using stub listeners
// that append their own address here when they hear MSG_CHANGED. The list therefore shows who was
// told and in what order, displays before models. It is shared by the tests, so it is cleared
// before each change whose listeners are checked.
std::vector<const void*> g_heard;

struct EarDsp : CDsp {
    void AddPropCtrls(CCtrlCat*) override {}
    void SetViewingVolume() override {}
    void SetEye() override {}
    void RenderScene() override {}
    void GetMouseValues(CPoint, CV3& a, CV3& b) override { a = b = CV3(); }
    void OnMdlPos(int id, void*) override
    {
        if (id == CMdlPos::MSG_CHANGED)
            g_heard.push_back(this);
    }
};

struct EarMdl : CMdl {
    void DrawModel(CDsp&) override {}
    void MouseEvent(CDsp&) override {}
    void OnMdlPos(int id, void*) override
    {
        if (id == CMdlPos::MSG_CHANGED)
            g_heard.push_back(this);
    }
};

// The new position can be found by name through CMdlPos::GetMdlPos without further registration.
CMdlPos* NewPos(const std::string& name, uint32_t flags)
{
    auto* p = new CMdlPos;
    p->m_name = name;
    p->m_flags = flags;
    return p;
}

TEST(MdlPos, FlagsDecideWhatMovesAndWhoHears)
{
    CMdlPos* sync = NewPos("Sync All", 0x72);
    CMdlPos* locked = NewPos("Locked", 0x01);
    EarDsp a, b;
    EarMdl m;
    for (CMdlPos* p : {sync, locked}) {
        p->RegDsp(&a);
        p->RegDsp(&b);
        p->RegMdl(&m);
    }
    EXPECT_EQ(sync->CtrlPan(), 0);

    g_heard.clear();
    // Of the three values offered, these flags let a display change only the alignment; origin and
    // zoom stay at 0. One accepted value is enough to notify the others.
    sync->SetFromDsp(&a, CV3(5, 6, 7), 99, 1.25);
    EXPECT_EQ(sync->Org(), CV3(0, 0, 0));
    EXPECT_EQ(sync->m_zoom, 0);
    EXPECT_EQ(sync->m_align, 1.25);
    EXPECT_EQ(g_heard, (std::vector<const void*>{&b, &m})) << "the sender does not hear its own change";

    g_heard.clear();
    locked->SetFromDsp(&a, CV3(5, 6, 7), 99, 1.25);
    EXPECT_EQ(locked->Org(), CV3(0, 0, 0));
    // A change refused in full must not be announced either.
    EXPECT_TRUE(g_heard.empty());
    // The same values from a model do move the origin, so the flags treat the two kinds of sender
    // differently. The zoom of 99 is still refused.
    locked->SetFromMdl(&m, CV3(5, 6, 7), 99, 1.25);
    EXPECT_EQ(locked->Org(), CV3(5, 6, 7));
    EXPECT_EQ(locked->m_zoom, 0);
    EXPECT_EQ(g_heard, (std::vector<const void*>{&a, &b}));
}

TEST(MdlPos, OptionJoinsOnePositionAndTheGoneAreForgotten)
{
    CMdlPos* first = NewPos("Twin", 0x77);
    // A second position of the same name is allowed, but lookup keeps returning the first. Names
    // match by case, so "twin" finds nothing.
    NewPos("Twin", 0x77);
    CMdlPos* other = NewPos("Other", 0x77);
    EXPECT_EQ(CMdlPos::GetMdlPos("Twin"), first);
    EXPECT_EQ(CMdlPos::GetMdlPos("twin"), nullptr);

    EarDsp keep;
    keep.SetOption("MdlPos", "Twin");
    auto gone = std::make_unique<EarDsp>();
    gone->SetOption("MdlPos", "Nowhere");
    // An unknown name leaves the display without a position, and SyncPan must then answer 0 rather
    // than rely on one.
    EXPECT_EQ(gone->m_mdlPos, nullptr);
    EXPECT_EQ(gone->SyncPan(), 0);
    gone->SetOption("MdlPos", "Other");
    gone->SetOption("MdlPos", "Twin"); // moving on leaves "Other"
    EXPECT_EQ(other->m_dsps.GetCount(), 0);
    EXPECT_EQ(gone->SyncPan(), 1);
    auto mdl = std::make_unique<EarMdl>();
    first->RegMdl(mdl.get());

    gone.reset();
    mdl.reset();
    g_heard.clear();
    // With a null sender nobody is skipped, so keep hears this change and then the direct display
    // message: two entries. The model message adds none, as the only model is gone. A destroyed
    // listener still registered would be called through a dangling pointer here.
    first->SetFromMdl(nullptr, CV3(1, 2, 3), 4, 5);
    first->DspMsg(CMdlPos::MSG_CHANGED, nullptr);
    first->MdlMsg(CMdlPos::MSG_CHANGED, nullptr);
    EXPECT_EQ(g_heard, (std::vector<const void*>{&keep, &keep}));
}

} // namespace
