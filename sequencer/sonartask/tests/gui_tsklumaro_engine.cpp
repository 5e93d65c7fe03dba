// The sonar task against a stand-in engine: made by the class its option "MD" names, handed the task's images, panels, COM detections and tidal-flow events, asked whether it replays, and deleted with the task.
#include "sequencer/sonartask/TskLumaro.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/base/Oru.h"
#include "core/controls/ECtrl.h"
#include "core/tests/ConsoleTap.h"
#include "data/TgtImg.h"
#include "platform/sys/RuntimeClass.h"
#include "sequencer/sonartask/TaskEngine.h"

namespace {

// One thing the task asked of its engine, with the window or image and the text it handed over.
struct Call {
    // The defaults let a call without a window or text be written as just {"TakeTaskFlags"}, both
    // where it is noted and in the expected lists.
    Call(std::string w, const void* p = nullptr, std::string t = {}) : what(std::move(w)), with(p), text(std::move(t))
    {}
    std::string what;
    const void* with;
    std::string text;
    // Compares all three members, the pointer by address. An expected call must therefore name the
    // very window or image that was handed over, not an equal one.
    bool operator==(const Call&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// Call. A failed comparison then prints readable calls instead of raw bytes.
void PrintTo(const Call& c, std::ostream* os)
{
    *os << c.what << "(" << c.with << ", \"" << c.text << "\")";
}

// An engine that only notes what it is asked, made by its run-time class as the real one is.
class CFakeTaskEngine : public CObject, public ITaskEngine {
    ORU_DECLARE_DYNCREATE(CFakeTaskEngine)

public:
    // The constructor and destructor keep a count of live engines, which is how the tests see that
    // the task deletes its engine and makes no spare one.
    CFakeTaskEngine() { ++s_alive; }
    ~CFakeTaskEngine() override { --s_alive; }

    void Attach(CTskLumaro* t) override
    {
        // TakeImage writes through this pointer when tracks is set, so Attach has to come first.
        task = t;
        calls.push_back({"Attach", t});
    }
    void TakeTaskFlags() override { calls.push_back({"TakeTaskFlags"}); }
    void TakeImage(CTgtImg* img) override
    {
        calls.push_back({"TakeImage", img});
        // Writes a fixed position, so a target already at 8.5, -3.25 doesn't move. The image rows
        // use this to tell a real change from a repeat.
        if (tracks)
            task->TgtPosB = CV3(8.5, -3.25, 0.0);
    }
    void EventLogLine(const std::string& text) override { calls.push_back({"EventLogLine", nullptr, text}); }
    // Answers without adding to calls, so the expected lists don't have to allow for how often the
    // task asks.
    bool Replaying() const override { return replaying; }
    void TakeComDetection() override { calls.push_back({"TakeComDetection"}); }
    void OnTidalFlowChange() override { calls.push_back({"OnTidalFlowChange"}); }

    CTskLumaro* task = nullptr;
    bool replaying = false;
    bool tracks = false; // each image moves the tracked target to 8.5 m, -3.25 degrees
    std::vector<Call> calls;
    static int s_alive;
};

ORU_IMPLEMENT_DYNCREATE(CFakeTaskEngine, CObject)
int CFakeTaskEngine::s_alive = 0;

// Its panels, made beside it by the class named after it, noting what they are asked in the engine's list.
class CFakeTaskEnginePanels : public CObject, public ITaskPanels {
    ORU_DECLARE_DYNCREATE(CFakeTaskEnginePanels)

public:
    bool Attach(ITaskEngine& e) override
    {
        // Accepts no engine but the fake: another kind casts to null and Attach reports false. The
        // other methods use this pointer unchecked, so they rely on a successful Attach.
        engine = dynamic_cast<CFakeTaskEngine*>(&e);
        return engine != nullptr;
    }
    // Noting panel calls in the engine's list keeps both objects' calls in one sequence, so a test
    // can check that a repaint came after the image.
    void AddStdCtrls(COruWnd* wnd) override { engine->calls.push_back({"AddStdCtrls", wnd}); }
    void AddAdvCtrls(COruWnd* wnd) override { engine->calls.push_back({"AddAdvCtrls", wnd}); }
    void AddPipeCtrls(COruWnd* wnd, const std::string& topic) override
    {
        engine->calls.push_back({"AddPipeCtrls", wnd, topic});
    }
    void UpdatePipeCounters() override { engine->calls.push_back({"UpdatePipeCounters"}); }

    CFakeTaskEngine* engine = nullptr;
};

ORU_IMPLEMENT_DYNCREATE(CFakeTaskEnginePanels, CObject)

constexpr const char* kFake = "FakeTaskEngine";

CFakeTaskEngine* FakeOf(CTskLumaro& t)
{
    // Gives null both when the task has no engine and when it has one of another class, so a
    // non-null result also proves which class was made.
    return dynamic_cast<CFakeTaskEngine*>(t.m_md);
}

TEST(SonarTaskEngine, OptionMDMakesTheEngineOfTheClassItNamesAndTheTaskDeletesIt)
{
    {
        CTskLumaro t;
        // The option takes the class name without its leading C: "FakeTaskEngine" makes a
        // CFakeTaskEngine.
        t.SetOption("MD", kFake);
        CFakeTaskEngine* e = FakeOf(t);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->task, &t);
        EXPECT_EQ(e->calls, (std::vector<Call>{{"Attach", &t}, {"TakeTaskFlags"}}))
            << "attached to the task before it takes the task's flags";
        e->calls.clear();
        t.SetOption("MD", kFake);
        EXPECT_EQ(t.m_md, e) << "a later pass keeps the engine the panels are bound to";
        t.SetOption("MD", "");
        EXPECT_EQ(t.m_md, e) << "nor does a name of no class drop it";
        // The two further passes give a single TakeTaskFlags between them and no second Attach, so
        // the engine is bound to the task once.
        EXPECT_EQ(e->calls, std::vector<Call>{{"TakeTaskFlags"}});
        EXPECT_EQ(CFakeTaskEngine::s_alive, 1);
    }
    // Has to stand outside the inner block, because the engine goes when the task leaves scope.
    EXPECT_EQ(CFakeTaskEngine::s_alive, 0) << "the task deletes its engine";
}

TEST(SonarTaskEngine, OptionMDWithoutAnEngineClassMakesNone)
{
    struct Case {
        const char* name;
        bool refused; // a class, but not an engine: the console says so
    };
    // The last name belongs to a real class that isn't an engine, which is the one case reported
    // on the console. A name that matches no class is passed over silently.
    const Case cases[] = {{"", false}, {"NoSuchEngine", false}, {"TskLumaro", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The tap is set up before the task, so it is already listening when the option is set.
        TestReport::ConsoleTap tap;
        CTskLumaro t;
        t.SetOption("MD", c.name);
        EXPECT_EQ(t.m_md, nullptr);
        int naming = 0;
        // Adds 1 for a line that holds the name, however often the name occurs in it, so the check
        // below is for exactly one message.
        for (const std::string& line : tap.lines)
            naming += line.find("CTskLumaro") != std::string::npos;
        EXPECT_EQ(naming, c.refused ? 1 : 0);
        EXPECT_EQ(CFakeTaskEngine::s_alive, 0);
    }
}

// What the task hands its engine, and what it keeps back.
TEST(SonarTaskEngine, TheTasksImagesPanelsAndDetectionsReachTheEngine)
{
    // The window and image are made afresh for each row, so the table can't hold their addresses.
    // It names which one is meant, and the loop turns that into a pointer.
    enum With { kNone, kWnd, kImg };
    struct Case {
        const char* what;
        std::function<void(CTskLumaro&, COruWnd&, CTgtImg&)> act;
        const char* call; // null: the engine is not asked
        With with;
        const char* text;
        const char* then = nullptr; // a second call, without window, image or text
    };
    const Case cases[] = {
        {"an image while detection is on", [](CTskLumaro& t, COruWnd&, CTgtImg& img) { t.Digitise(&img); }, "TakeImage",
         kImg, ""},
        {"an image that moves the tracked target: the panels repaint its position",
         [](CTskLumaro& t, COruWnd&, CTgtImg& img) {
             // The fake moves the target during TakeImage. The task then sees a changed position
             // and asks the panels to repaint, hence the second expected call.
             FakeOf(t)->tracks = true;
             t.Digitise(&img);
         },
         "TakeImage", kImg, "", "UpdatePipeCounters"},
        {"an image that leaves the target where it was",
         [](CTskLumaro& t, COruWnd&, CTgtImg& img) {
             FakeOf(t)->tracks = true;
             // Puts the target where the fake will write it, so the image changes nothing and no
             // repaint may follow.
             t.TgtPosB = CV3(8.5, -3.25, 0.0);
             t.Digitise(&img);
         },
         "TakeImage", kImg, ""},
        {"an image while detection is off",
         [](CTskLumaro& t, COruWnd&, CTgtImg& img) {
             // Undoes the setting the loop makes before it runs the row. The engine is still
             // there, so it is the task that holds the image back.
             t.m_dtEnable = 0;
             t.Digitise(&img);
         },
         nullptr, kNone, ""},
        {"no image", [](CTskLumaro& t, COruWnd&, CTgtImg&) { t.Digitise(nullptr); }, nullptr, kNone, ""},
        {"the standard panel", [](CTskLumaro& t, COruWnd& w, CTgtImg&) { t.AddMDStdCtrls(&w); }, "AddStdCtrls", kWnd,
         ""},
        {"the advanced panel", [](CTskLumaro& t, COruWnd& w, CTgtImg&) { t.AddMDAdvCtrls(&w); }, "AddAdvCtrls", kWnd,
         ""},
        {"the pipe-tracking panel, with its window's topic",
         [](CTskLumaro& t, COruWnd& w, CTgtImg&) { t.AddMDPipeDetCtrls(&w); }, "AddPipeCtrls", kWnd, "Pipe Help"},
        {"the pipe-tracking panel without a window",
         [](CTskLumaro& t, COruWnd&, CTgtImg&) { t.AddMDPipeDetCtrls(nullptr); }, nullptr, kNone, ""},
        {"the tracked pipe's position", [](CTskLumaro& t, COruWnd&, CTgtImg&) { t.UpdateMDPipePosCtrls(); },
         "UpdatePipeCounters", kNone, ""},
        {"a detection from a COM port", [](CTskLumaro& t, COruWnd&, CTgtImg&) { t.UpdateDataFromCOMString(); },
         "TakeComDetection", kNone, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CTskLumaro t;
        t.m_dtEnable = 1;
        t.SetOption("MD", kFake);
        CFakeTaskEngine* e = FakeOf(t);
        ASSERT_NE(e, nullptr);
        // Drops the Attach and TakeTaskFlags calls from making the engine, leaving what the row
        // itself causes.
        e->calls.clear();
        COruWnd wnd;
        // Set for all rows, but of the panel calls only AddPipeCtrls passes it on, as its text.
        wnd.m_topic = "Pipe Help";
        CTgtImg img;
        c.act(t, wnd, img);
        // Stays empty for a row whose call is null, so the comparison then demands that the engine
        // was asked nothing at all.
        std::vector<Call> expected;
        if (c.call) {
            // The cast gives both pointer types a common type, which the conditional needs. A row
            // marked kNone ends up with null.
            const void* with = c.with == kWnd ? static_cast<const void*>(&wnd) : c.with == kImg ? &img : nullptr;
            expected.push_back({c.call, with, c.text});
        }
        if (c.then)
            expected.push_back({c.then});
        EXPECT_EQ(e->calls, expected);
    }
}

// The tidal-flow override reads "saved" or "live" by whether the engine replays, and its changes go to the
// engine's event log.
TEST(SonarTaskEngine, TheTidalOverrideFollowsTheEnginesReplay)
{
    constexpr const char* kLiveTip = "Use value from UI (not from ADCP/COM)";
    constexpr const char* kSavedTip = "Use value from UI (not from file)";
    struct Case {
        bool replaying;
        int override;
        const char* overrideTip;
        const char* editTip;
        const char* note;
    };
    // Replay chooses between the live and saved wording, and the override chooses whether the edit
    // boxes carry a tip. The four rows cover both choices together.
    const Case cases[] = {
        {false, 0, kLiveTip, "Override to change whilst online", "no override - use live"},
        {false, 1, kLiveTip, "", "override live value"},
        {true, 0, kSavedTip, "Override to change whilst replaying", "no override - use saved"},
        {true, 1, kSavedTip, "", "override saved value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        CTskLumaro t;
        t.SetOption("MD", kFake);
        CFakeTaskEngine* e = FakeOf(t);
        ASSERT_NE(e, nullptr);
        // Set before the hook runs, since the hook picks its wording from the engine's answer.
        e->replaying = c.replaying;
        e->calls.clear();
        COruWnd wnd;
        t.AddTidalFlowControls(&wnd, 315, 113, 64);
        ASSERT_TRUE(wnd.CreateEx(0, Oru::wndClass.c_str(), "Tidal", WS_OVERLAPPED, CRect(0, 0, 400, 80), nullptr, 0));
        t.Override = c.override;
        t.OnButtonOverrideTidalFlowChange();
        EXPECT_EQ(t.OverrideCtrl->m_tip, c.overrideTip);
        EXPECT_EQ(t.TidalXCtrl->m_tip, c.editTip);
        EXPECT_EQ(t.TidalYCtrl->m_tip, c.editTip);
        const std::string line = std::string("CTskLumaro:OnButtonOverrideTidalFlowChange(): ") + c.note;
        // The list was cleared before the controls were added, so this also shows that adding them
        // and opening the window asked nothing of the engine. For the second row the line ends in
        // "override live value".
        EXPECT_EQ(e->calls, std::vector<Call>({{"EventLogLine", nullptr, line}}));

        // An edited flow tells the engine; while it replays the override reads as the saved value's.
        e->calls.clear();
        t.m_dtEnable = 1;
        t.OnTidalFlowChange();
        EXPECT_EQ(t.OverrideCtrl->m_text, c.replaying ? "Override Saved" : "Manual");
        ASSERT_FALSE(e->calls.empty());
        // Checks just the last call, leaving room for others before it. The assertion above is
        // needed because back() on an empty vector is undefined.
        EXPECT_EQ(e->calls.back(), Call{"OnTidalFlowChange"});
        wnd.DestroyWindow();
    }
}

} // namespace
