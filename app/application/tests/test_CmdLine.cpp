// The command line: whole-argument switches, the level cap, the settings file and the replay log.
#include "app/application/CmdLine.h"

#include "core/base/Oru.h"
#include "core/base/OruReport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Holds the process-wide values that Apply can change. The member initializers copy them on
// construction and the destructor writes them back, even when an ASSERT leaves the test early, so
// no case leaks into the next.
struct Saved {
    int level = Oru::oruLevel, online = Oru::oruOnline, autoOnline = Oru::oruAutoOnline;
    std::string userSet = Oru::userSet, userLog = Oru::userLog;
    ~Saved()
    {
        Oru::oruLevel = level;
        Oru::oruOnline = online;
        Oru::oruAutoOnline = autoOnline;
        Oru::userSet = userSet;
        Oru::userLog = userLog;
    }
};

// Notice is passed to Apply as a plain function, so the text it receives has to land in a static.
// The loop clears it per case, which makes non-empty mean shown in this case.
std::string s_notice;
void Notice(const std::string& text)
{
    s_notice = text;
}

struct Case {
    std::vector<std::string> args;
    // The cap handed to Apply. With a cap of 2, "/el9" ends at level 2 and is refused, while
    // "/el2" equals the cap and passes without a refusal.
    int maxLevel;
    int level;       // expected Oru::oruLevel (starting from 1)
    std::string set; // expected Oru::userSet (starting empty)
    int online;      // expected Oru::oruOnline (starting from 1)
    std::string log; // expected Oru::userLog (starting empty)
    bool notice;     // the offline notice was shown
    bool refusal;    // a console line refused the level
};

} // namespace

TEST(CmdLine, EffectOnTheProcessValues)
{
    // The less obvious rows: "/el" and "/elx" carry no number and leave the level at 1;
    // "--offline" followed by "/online" ends online yet still shows the notice; the path after
    // "/file" becomes the settings file although it ends in .ecd; of two .ecd paths the later one
    // wins, whatever the case of its extension.
    const Case cases[] = {
        {{"/el5"}, 9, 5, "", 1, "", false, false},
        {{"--el5"}, 9, 5, "", 1, "", false, false},
        {{"/elx"}, 9, 1, "", 1, "", false, false},
        {{"/el"}, 9, 1, "", 1, "", false, false},
        {{"--offline", "/online"}, 9, 1, "", 1, "", true, false},
        {{"/offline"}, 9, 1, "", 0, "", true, false},
        {{"/file", "/d/x.ecd"}, 9, 1, "/d/x.ecd", 1, "", false, false},
        {{"/data/offline/run.ecd"}, 9, 1, "", 1, "/data/offline/run.ecd", false, false},
        {{"a.ECD", "/logs/b.Ecd"}, 9, 1, "", 1, "/logs/b.Ecd", false, false},
        {{"/run.ecd"}, 9, 1, "", 1, "/run.ecd", false, false},
        {{"/el9"}, 2, 2, "", 1, "", false, true},
        {{"/el2"}, 2, 2, "", 1, "", false, false},
        // A switch is a whole argument: a word merely holding one is not it.
        {{"/offlinex", "x/offline"}, 9, 1, "", 1, "", false, false},
        // "/file" at the end has nothing to take.
        {{"/file"}, 9, 1, "", 1, "", false, false},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const auto& a : c.args)
            joined += a + " ";
        SCOPED_TRACE(joined);
        // Must be constructed before the resets below, or it would save and restore the test's
        // starting values instead of the real ones.
        Saved saved;
        Oru::oruLevel = 1;
        Oru::oruOnline = 1;
        Oru::userSet.clear();
        Oru::userLog.clear();
        s_notice.clear();
        bool refused = false;
        // The hook captures a local of this iteration by reference, so the old hook has to go back
        // before the iteration ends.
        auto old = Oru::SetReportHook([&](const Oru::Report& r) {
            if (r.kind == Oru::ReportKind::Console && r.text.find("refused") != std::string::npos)
                refused = true;
        });
        CCmdLine cl;
        cl.Parse(c.args);
        cl.Apply(c.maxLevel, Notice);
        Oru::SetReportHook(old);
        EXPECT_EQ(Oru::oruLevel, c.level);
        EXPECT_EQ(Oru::userSet, c.set);
        EXPECT_EQ(Oru::oruOnline, c.online);
        EXPECT_EQ(Oru::userLog, c.log);
        EXPECT_EQ(!s_notice.empty(), c.notice);
        EXPECT_EQ(refused, c.refusal);
    }
}

TEST(CmdLine, ProductSwitchesAndUnknownArguments)
{
    CCmdLine cl;
    // "/dizaraz1" and "/autoonline" are understood without a Know call, so they stay out of the
    // unknown list; "vosk" and "ip" leave it only once declared.
    cl.Parse({"--vosk", "/ip", "/dizaraz1", "/autoonline", "stray", "/seq"});
    EXPECT_TRUE(cl.HasSwitch("vosk"));
    EXPECT_TRUE(cl.HasSwitch("ip"));
    EXPECT_FALSE(cl.HasSwitch("dev"));
    cl.Know("vosk");
    cl.Know("ip");
    EXPECT_EQ(cl.Unknown(), (std::vector<std::string>{"stray", "seq"}));

    Saved saved;
    Oru::oruAutoOnline = 0;
    // The result comes from "/dizaraz1"; command lines without such a switch return 0.
    EXPECT_EQ(cl.Apply(9), 1); // the edition livery
    EXPECT_EQ(Oru::oruAutoOnline, 1);

    std::vector<std::string> lines;
    auto old = Oru::SetReportHook([&](const Oru::Report& r) { lines.push_back(r.text); });
    cl.ReportUnknown();
    Oru::SetReportHook(old);
    // Fatal on a mismatch, because the next line indexes the vector.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("stray"), std::string::npos);
}

TEST(CmdLine, NoAutoOnlineLosesToAutoOnline)
{
    Saved saved;
    for (const auto& [args, expected] : std::vector<std::pair<std::vector<std::string>, int>>{
             {{"/noautoonline"}, 0}, {{"/noautoonline", "--autoonline"}, 1}, {{"--autoonline", "/noautoonline"}, 1}}) {
        // Starting from 1 makes the first row prove that "/noautoonline" clears the value. The
        // other two rows give both orders, and both end at 1.
        Oru::oruAutoOnline = 1;
        CCmdLine cl;
        cl.Parse(args);
        EXPECT_EQ(cl.Apply(9), 0);
        EXPECT_EQ(Oru::oruAutoOnline, expected) << args[0];
    }
}

TEST(CmdLine, SecondsAreWholeDigitsUpToADay)
{
    // The upper limit is 24 * 60 * 60 = 86400, itself accepted. Leading zeros are fine, but signs,
    // blanks and trailing characters fail the whole text.
    const struct {
        const char* text;
        bool ok;
        int seconds;
    } cases[] = {
        {"0", true, 0},
        {"86400", true, 86400},
        {"007", true, 7},
        {"86401", false, 0},
        {"99999999999999999999999", false, 0}, // would overflow a long
        {"", false, 0},
        {"-0", false, 0},
        {"+5", false, 0},
        {" 5", false, 0},
        {"5 ", false, 0},
        {"5s", false, 0},
        {"1e3", false, 0},
    };
    for (const auto& c : cases) {
        // No valid text yields -1, so finding it afterwards shows that a failed parse left the
        // output untouched.
        int seconds = -1;
        EXPECT_EQ(CCmdLine::ParseSeconds(c.text, seconds), c.ok) << '"' << c.text << '"';
        EXPECT_EQ(seconds, c.ok ? c.seconds : -1) << '"' << c.text << '"';
    }
    int seconds = -1;
    // Null is checked outside the table because the loop streams the text into its failure
    // messages.
    EXPECT_FALSE(CCmdLine::ParseSeconds(nullptr, seconds));
}

// A switch is "/" or "--" and one name: a path is never one, however it starts.
TEST(CmdLine, ASwitchIsAPrefixAndOneName)
{
    // A second slash turns an argument into a path, and a bare prefix has no name, so neither is a
    // switch.
    const struct {
        const char* arg;
        bool isSwitch;
    } cases[] = {
        {"/offline", true},    {"--offline", true},    {"/el5", true},       {"/bogus", true},
        {"/data/logs", false}, {"/data/logs/", false}, {"/", false},         {"--", false},
        {"-x", false},         {"offline", false},     {"x/offline", false}, {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CCmdLine::IsSwitch(c.arg), c.isSwitch) << '"' << c.arg << '"';
}

// Whoever started the program from a shell reads what it did not understand there too.
TEST(CmdLine, UnknownArgumentsAreWrittenToStandardErrorToo)
{
    CCmdLine cl;
    // Know is called after Parse, so "8" can be taken as the value of "--seconds" only once that
    // name is declared.
    cl.Parse({"/bogus", "/offline", "stray", "--vosk", "--seconds", "8"});
    cl.Know("vosk");
    cl.Know("seconds"); // the program's: its number is its value, never an argument of its own
    std::vector<std::string> console;
    auto old = Oru::SetReportHook([&](const Oru::Report& r) { console.push_back(r.text); });
    testing::internal::CaptureStderr();
    cl.ReportUnknown();
    // Ends the redirection begun above as well as returning the text, so the two calls must stay
    // paired.
    const std::string err = testing::internal::GetCapturedStderr();
    Oru::SetReportHook(old);
    // "stray" is listed first although "/bogus" was given earlier: plain words come before
    // switches, and switches lose their prefix.
    EXPECT_EQ(err, "Unknown command line argument: stray\nUnknown command line argument: bogus\n");
    EXPECT_EQ(console, (std::vector<std::string>{"Unknown command line argument: stray",
                                                 "Unknown command line argument: bogus"}));
}
