// Tests of the consoles: rolling and keyed lines, alarms (sound, broadcast, acknowledge), filters, CSV logs, help topics, repainting and concurrent reporting.
#include "GuiFixture.h"

#include "core/base/OruMsg.h"
#include "core/controls/OruGfx.h"
#include "core/report/Console.h"
#include "platform/gui/Image.h"
#include "platform/gui/Synth.h"
#include "platform/sys/RuntimeClass.h"
#include "platform/sys/tests/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using TestGui::Pump;

namespace {

// The text with every "(hh:mm:ss)" time of day replaced by "(T)"; "(?)" when a time is malformed.
std::string NoTime(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // The length test comes before the reads at i + 3, i + 6 and i + 9, so a bracket near the
        // end of the text is copied as it stands.
        if (s[i] == '(' && i + 9 < s.size() && s[i + 9] == ')' && s[i + 3] == ':' && s[i + 6] == ':') {
            bool ok = true;
            for (size_t k : {1, 2, 4, 5, 7, 8})
                ok = ok && std::isdigit(static_cast<unsigned char>(s[i + k]));
            // A malformed time becomes a different mark, so a comparison with "(T)" fails instead
            // of hiding it.
            out += ok ? "(T)" : "(?)";
            // The loop's own ++i takes the tenth character, the closing bracket.
            i += 9;
        } else {
            out += s[i];
        }
    }
    return out;
}

// A receiver on the global list s_infoRx that counts alarm broadcasts and keeps the latest entry.
// It must outlive the threads that raise alarms while it is registered.
class AlarmRx : public COruWnd {
public:
    AlarmRx() { s_infoRx.AddTail(this); }
    ~AlarmRx() override { Unlink(); }
    void OnInfoMsg(int id, void* p) override
    {
        // Other messages may carry something else in p; the cast to CECEntry below is only valid
        // for this id.
        if (id != ORUMSG_ALARM)
            return;
        ++count;
        // Copied, so the test can read last after the call whatever becomes of the entry behind p.
        last = *static_cast<CECEntry*>(p);
    }
    std::atomic<int> count{0};
    CECEntry last;
};

// The consoles are global and shared by the tests, so lines, log settings, filters and options
// left by one test would change the next. SetUp puts them in a known state before each test.
class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (CConsole* c :
             {Oru::csl, Oru::status, static_cast<CConsole*>(Oru::alarm), static_cast<CConsole*>(Oru::comms)}) {
            c->ClearList();
            c->SetLog(0, "");
            c->SetDetail(CSL_DEFAULT_DETAIL);
        }
        savedOptions = Oru::options;
        Oru::options = 0x1;
        // The process id keeps test processes that run side by side apart. The directory is
        // cleared but not created, since the log test checks that it appears only with the first
        // logged line.
        dir = fs::temp_directory_path() / ("lumaro_csl_" + std::to_string(::getpid()));
        fs::remove_all(dir);
    }
    void TearDown() override
    {
        Oru::options = savedOptions;
        fs::remove_all(dir);
    }
    static std::string Read(const fs::path& p)
    {
        // Binary mode keeps the line ends as written, so the tests can compare "\r\n" exactly.
        std::ifstream f(p, std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
    uint32_t savedOptions = 0;
    fs::path dir;
};

TEST_F(ConsoleTest, RollingConsoleKeepsLastNineteenWithPrefix)
{
    for (int i = 0; i < 25; ++i)
        Oru::Console(0, "line %d", i);
    Oru::Console(-1, "never");
    const auto lines = Oru::csl->Snapshot();
    ASSERT_EQ(lines.size(), 19u);
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(NoTime(lines[i].m_text), "00000. (T) :line " + std::to_string(6 + i));
    Oru::Comms(0, "to comms");
    EXPECT_EQ(Oru::comms->Snapshot().size(), 1u);
}

TEST_F(ConsoleTest, StatusKeepsOneLinePerCodeSortedAndCountsModuloThousand)
{
    Oru::Status(2050, 1, "first");
    Oru::Status(2050, 2, "second");
    Oru::Status(100, 0, "low");
    auto lines = Oru::status->Snapshot();
    // The second report of 2050 replaced the first line and raised its count, hence ".002" after
    // the code. Lines are sorted by code, so 100 comes first although it was reported last.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].m_code, 100u);
    EXPECT_EQ(lines[1].m_level, 2);
    EXPECT_EQ(NoTime(lines[1].m_text), "02050.002 (T) :second");

    // From 3 to 999 makes 997 reports; the two that follow bring the count to 999. The thousandth
    // shows as 000 and the one after it counts as 1 again.
    for (int i = 3; i <= 999; ++i)
        Oru::Status(7, 0, "n");
    EXPECT_EQ(Oru::status->FindEntry(7)->m_count, 997);
    Oru::Status(7, 0, "n");
    Oru::Status(7, 0, "n");
    EXPECT_EQ(Oru::status->FindEntry(7)->m_count, 999);
    Oru::Status(7, 0, "n");
    EXPECT_EQ(Oru::status->FindEntry(7)->m_text.substr(0, 9), "00007.000");
    Oru::Status(7, 0, "n");
    EXPECT_EQ(Oru::status->FindEntry(7)->m_count, 1);

    // Level -1 removes the line of its code and adds none for an unknown code, which leaves 7 and
    // 100.
    Oru::Status(2050, -1, "gone");
    Oru::Status(4444, -1, "never there");
    EXPECT_EQ(Oru::status->Snapshot().size(), 2u);
}

TEST_F(ConsoleTest, AlarmSoundsBroadcastsAndAcknowledges)
{
    AlarmRx rx;
    // s_sounds is static and keeps counting across tests, so only the difference from here is
    // compared.
    const int s0 = CCslAlarm::s_sounds;
    Oru::Alarm(300, 3, "new red");
    Oru::Alarm(300, 3, "again red");
    EXPECT_EQ(CCslAlarm::s_sounds - s0, 1); // state 3 only when new
    Oru::Alarm(301, 1, "orange");
    Oru::Alarm(301, 1, "orange");
    EXPECT_EQ(CCslAlarm::s_sounds - s0, 3); // state 1 every time
    // Sound and broadcast are decided separately: the repeated red alarm made no sound but was
    // still broadcast, so four alarms give four messages.
    EXPECT_EQ(rx.count, 4);
    EXPECT_EQ(rx.last.m_code, 301u);
    EXPECT_EQ(rx.last.m_count, 2);

    Oru::options |= Oru::OPT_MUTE_ALL;
    Oru::Alarm(302, 3, "muted");
    Oru::Alarm(301, 1, "muted");
    // Muting stops the sounds only; the two muted alarms still raise the broadcasts from 4 to 6.
    EXPECT_EQ(CCslAlarm::s_sounds - s0, 3);
    EXPECT_EQ(rx.count, 6);
    Oru::options &= ~Oru::OPT_MUTE_ALL;

    // Clearing a code without a line, or a line, neither sounds nor broadcasts.
    Oru::Alarm(999, -1, "none");
    Oru::Alarm(302, -1, "clear");
    EXPECT_EQ(rx.count, 6);
    EXPECT_EQ(Oru::alarm->FindEntry(302), nullptr);

    // Acknowledged: updated silently, survives -1 until unacknowledged.
    Oru::alarm->FindEntry(301)->m_ack = 1;
    Oru::Alarm(301, 1, "acked");
    EXPECT_EQ(CCslAlarm::s_sounds - s0, 3);
    EXPECT_EQ(rx.count, 6);
    EXPECT_NE(Oru::alarm->FindEntry(301)->m_text.find(":acked"), std::string::npos);
    Oru::Alarm(301, -1, "clear");
    ASSERT_NE(Oru::alarm->FindEntry(301), nullptr);
    Oru::alarm->FindEntry(301)->m_ack = 0;
    Oru::Alarm(301, -1, "clear");
    EXPECT_EQ(Oru::alarm->FindEntry(301), nullptr);
}

TEST_F(ConsoleTest, FilterGroupsCodesAndLevels)
{
    CECEntry e;
    struct Case {
        uint32_t code;
        int level;
        // The bits from 0x10 upwards stand for thousands of the code: 0 to 999 needs 0x10 and 9000
        // needs 0x2000. Higher codes share the last group, so 12345 also depends on 0x2000.
        uint32_t mask;
        int pass;
    } cases[] = {
        {12345, 0, CSL_DEFAULT_DETAIL, 1},
        {12345, 0, CSL_DEFAULT_DETAIL & ~0x2000u, 0},
        {9000, 0, 0x2000, 1},
        {0, 0, 0x10, 1},
        {0, 0, 0x20, 0},
        {999, 0, 0x10, 1},
        {1000, 0, 0x10, 0},
        {0, 1, 0x10, 0},
        {0, 1, 0x11, 1},
        {0, 3, 0x12, 0},
        {0, 3, 0x13, 1},
    };
    for (const Case& c : cases) {
        e.m_code = c.code;
        e.m_level = c.level;
        Oru::status->SetDetail(c.mask);
        EXPECT_EQ(Oru::status->TestEntry(e), c.pass) << c.code << " " << c.level << " " << std::hex << c.mask;
    }
}

TEST_F(ConsoleTest, LogIsCreatedWithFirstLineFilteredAndQuoted)
{
    const fs::path file = dir / "Logs" / "Console.csv";
    Oru::csl->SetLog(1, file.string());
    Oru::csl->SetDetail(CSL_DEFAULT_DETAIL & ~CSL_DETAILED);
    Oru::Console(1, "hidden detail");
    // The filter is applied before the log is opened, so a hidden line does not even create the
    // directory.
    EXPECT_FALSE(fs::exists(file.parent_path()));
    // The message is formatted once: "%%" becomes "%", while the "%d" passed as an argument stays
    // as text.
    Oru::Console(0, "plain 50%% %s", "%d");
    Oru::Console(0, "a, \"b\"");
    // A line break inside a message is quoted too, so each message stays one CSV row.
    Oru::Console(0, "two\nlines");
    Oru::Console(0, "bare\rreturn");
    ASSERT_TRUE(fs::exists(file));
    const std::string log = Read(file);
    // Only fields with a comma, a quote or a line break are quoted, and inner quotes are doubled.
    // The "\n" in the message is written as "\r\n", but a lone "\r" is kept.
    EXPECT_EQ(NoTime(log), "00000. (T) :plain 50% %d\r\n\"00000. (T) :a, \"\"b\"\"\"\r\n"
                           "\"00000. (T) :two\r\nlines\"\r\n\"00000. (T) :bare\rreturn\"\r\n");
    // The level-1 line is kept, only hidden; ticking "Detailed" shows it again.
    EXPECT_EQ(Oru::csl->Snapshot().size(), 5u);

    // A status line of state 3 is logged although never drawn.
    const fs::path sfile = dir / "Status.csv";
    Oru::status->SetLog(1, sfile.string());
    Oru::Status(5, 3, "red");
    EXPECT_NE(Read(sfile).find(":red\r\n"), std::string::npos);
}

TEST_F(ConsoleTest, UnwritableLogGivesOneAlarmWithoutRecursion)
{
    fs::create_directories(dir);
    // An ordinary file stands where the log's directory would have to be, so the log cannot be
    // created whatever rights the test runs with.
    std::ofstream(dir / "plainfile") << "x";
    const std::string bad = (dir / "plainfile" / "Alarms.csv").string();
    Oru::alarm->SetLog(1, bad);
    Oru::Alarm(500, 2, "first");
    const auto lines = Oru::alarm->Snapshot();
    ASSERT_EQ(lines.size(), 2u); // the alarm itself and the one failure report
    EXPECT_EQ(lines[1].m_code, 500u);
    // A count of 1 shows that the failure report, which goes to the same unwritable log, did not
    // raise itself again. It sorts before the alarm, so its code is below 500.
    EXPECT_EQ(lines[0].m_count, 1);
}

TEST_F(ConsoleTest, HelpTopicOfSelectedLine)
{
    Oru::Status(7, 0, "seven");
    Oru::Status(2051, 0, "x");
    // With no line selected the general topic is returned. With one selected, its code is rounded
    // down, 2051 to "2050" and 7 to "0000", so neighbouring codes share a page.
    EXPECT_EQ(Oru::status->GetTopic(), "The Output Window");
    ASSERT_TRUE(Oru::status->SelectIndex(1));
    EXPECT_EQ(Oru::status->GetTopic(), "2050");
    ASSERT_TRUE(Oru::status->SelectIndex(0));
    EXPECT_EQ(Oru::status->GetTopic(), "0000");
    EXPECT_FALSE(Oru::status->SelectIndex(5));
}

// A failure's status line (level 3: a unit not answering, a move timed out) is drawn, in a red no other level
// uses; the filter lets it through, so the drawing must show it too.
TEST_F(ConsoleTest, AFailuresStatusLineIsDrawnInRed)
{
    CConsole& s = *Oru::status;
    if (!s.GetSafeHwnd())
        TestGui::Show(s, 400, 200);
    // Collects the numbers of the rows that contain a red pixel. Rows begin at y 18 and are 14
    // high, so y 46 gives (46 - 18) / 14 = 2, the third line.
    const auto redRows = [&] {
        CImage img;
        std::set<int> rows;
        if (!Gui::RenderWindow(&s, img))
            return rows;
        for (int y = 18; y < img.GetHeight(); ++y)
            for (int x = 0; x < img.GetWidth(); ++x) {
                const COLORREF c = img.GetPixel(x, y);
                // A COLORREF holds red in its low byte, then green, then blue.
                if ((c & 0xFF) > 200 && ((c >> 8) & 0xFF) < 100 && ((c >> 16) & 0xFF) < 100)
                    rows.insert((y - 18) / 14);
            }
        return rows;
    };
    Oru::Status(100, 0, "fine");
    Oru::Status(200, 2, "warned");
    EXPECT_TRUE(redRows().empty());
    Oru::Status(300, 3, "not answering");
    EXPECT_EQ(redRows(), std::set<int>{2}) << "the third line, and only it";
    s.DestroyWindow();
}

TEST_F(ConsoleTest, WindowRepaintsOnlyOnChangeAndLampAcknowledges)
{
    CCslAlarm& a = *Oru::alarm;
    if (!a.GetSafeHwnd())
        TestGui::Show(a, 400, 200);
    Oru::Alarm(1, 3, "one");
    Oru::Alarm(2, 1, "two");
    // Draws the two new alarms first, so that the paint count taken next is a settled base.
    COruWnd::Trigger(0, 0);
    const int paints = a.m_paints;
    for (int i = 0; i < 5; ++i)
        COruWnd::Trigger(0, 0);
    EXPECT_EQ(a.m_paints, paints);
    Oru::Alarm(2, 2, "two again");
    COruWnd::Trigger(0, 0);
    // One repaint for one changed line; the triggers before it, with nothing changed, drew
    // nothing.
    EXPECT_EQ(a.m_paints, paints + 1);

    // The lamp of the second line (x 6 to 20) toggles its acknowledge; text clicks only select.
    Gui::Synth::Click(&a, CPoint(10, 18 + 5));
    Pump();
    EXPECT_EQ(a.FindEntry(2)->m_ack, 1);
    EXPECT_EQ(CCslAlarm::LampX(*a.FindEntry(2)), 48);
    Gui::Synth::Click(&a, CPoint(100, 5));
    Pump();
    EXPECT_EQ(a.FindEntry(1)->m_ack, 0);
    EXPECT_TRUE(a.FindEntry(1)->m_marks & CECEntry::MARK_SELECTED);
    EXPECT_FALSE(a.FindEntry(2)->m_marks & CECEntry::MARK_SELECTED);
    a.DestroyWindow();
}

TEST_F(ConsoleTest, ConsoleMadeByClassNameRedrawsFromTheTrigger)
{
    // A page's layout makes its consoles by class name; they must repaint like the global ones.
    for (const char* cls : {"CConsole", "CCslAlarm", "CCslComms"}) {
        SCOPED_TRACE(cls);
        // The cast yields null for an object that is no CConsole, which the assertion below
        // catches. The unique_ptr owns the console, as it is not one of the global ones.
        std::unique_ptr<CConsole> c(dynamic_cast<CConsole*>(CRuntimeClass::CreateObject(cls)));
        ASSERT_NE(c, nullptr);
        TestGui::Show(*c, 400, 200);
        COruWnd::Trigger(0, 0);
        const int paints = c->m_paints;
        c->AddEntry(1, 0, "new line");
        COruWnd::Trigger(0, 0);
        EXPECT_EQ(c->m_paints, paints + 1);
        c->DestroyWindow();
    }
}

TEST_F(ConsoleTest, FilterBoxesOfTheWindowChangeWhatIsShownAndLogged)
{
    CConsole& c = *Oru::csl;
    // The global console keeps its controls between tests, so they are set up only if it has none
    // yet; a second set would double the boxes.
    if (c.ctrls.empty())
        c.SetupCtrls();
    TestGui::Show(c, 600, 200);
    CECtrl* detailed = nullptr;
    for (CECtrl* k : c.ctrls)
        if (k->m_text == "Detailed")
            detailed = k;
    ASSERT_NE(detailed, nullptr);
    EXPECT_EQ(detailed->m_tip, "Display the detailed level of information");
    Gui::Synth::MouseMove(detailed, CPoint(3, 3));
    Gui::Synth::Click(detailed, CPoint(3, 3));
    Pump();
    // The box starts ticked, so one click clears this single bit and leaves the rest of the filter
    // alone. The log below follows the same mask and gets only the level-0 line.
    EXPECT_EQ(c.GetDetail(), CSL_DEFAULT_DETAIL & ~CSL_DETAILED);

    const fs::path file = dir / "c.csv";
    c.SetLog(1, file.string());
    Oru::Console(1, "detail");
    Oru::Console(0, "plain");
    EXPECT_EQ(NoTime(Read(file)), "00000. (T) :plain\r\n");
    if (CWnd::GetCapture())
        CWnd::ReleaseCapture();
    c.DestroyWindow();
}

// Global because the help opener is installed as a plain function, which cannot carry state of its
// own.
std::string g_opened;
bool Capture(const std::string& page)
{
    g_opened = page;
    return true;
}

TEST_F(ConsoleTest, DoubleClickOpensTheHelpOfTheLineUnderTheMouse)
{
    CConsole& st = *Oru::status;
    TestGui::Show(st, 400, 200);
    Oru::Status(2051, 0, "help me");
    COruWnd::Trigger(0, 0);
    // The page is installed where the help file says: only installed pages are handed to the opener.
    TempDir help;
    const std::string oldFile = Oru::helpFile, oldPrefix = Oru::helpPrefix;
    Oru::helpFile = (help.Dir() / "index.htm").string();
    Oru::helpPrefix.clear();
    // The temporary stream closes at the end of the statement, so the page is on disk before the
    // double click looks for it.
    std::ofstream(help.Dir() / "2050.htm") << "<html></html>";
    const Oru::HelpOpener old = Oru::SetHelpOpener(&Capture);
    g_opened.clear();
    Gui::Synth::DoubleClick(&st, CPoint(40, 18 + 5));
    Pump();
    // The opener and both help settings are put back before the assertions, so a failing one
    // cannot leave them changed for other tests.
    Oru::SetHelpOpener(old);
    Oru::helpFile = oldFile;
    Oru::helpPrefix = oldPrefix;
    // Must stop the test here: with a shorter text, size() - 8 would wrap round and substr would
    // throw.
    ASSERT_GE(g_opened.size(), 8u) << g_opened;
    EXPECT_EQ(g_opened.substr(g_opened.size() - 8), "2050.htm");
    st.DestroyWindow();
}

// Eight threads raise and clear alarms while the main thread draws (run under the tsan preset too).
TEST_F(ConsoleTest, ConcurrentReportingWhileDrawing)
{
    CConsole& st = *Oru::status;
    CCslAlarm& a = *Oru::alarm;
    TestGui::Show(a, 400, 200);
    AlarmRx rx;
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t, &stop] {
            for (int i = 0; !stop; ++i) {
                // Each thread has five codes of its own, thread 2 using 7020 to 7024. The level
                // runs through -1, 0, 1 and 2, so lines are removed as well as raised while the
                // main thread draws.
                Oru::Alarm(uint32_t(7000 + t * 10 + i % 5), (i % 4) - 1, "thread %d %d", t, i);
                Oru::Status(uint32_t(t), 0, "status %d", i);
                Oru::Console(0, "console %d", i);
            }
        });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (std::chrono::steady_clock::now() < end) {
        COruWnd::Trigger(0, 0);
        a.RedrawWnd();
        Pump(5);
    }
    // The threads loop until they see this flag, so it has to be set before the joins. They are
    // joined before the counts are read and before stop and rx go out of scope.
    stop = true;
    for (auto& th : threads)
        th.join();
    EXPECT_GT(rx.count, 0);
    // Each thread reports status under its own number, so eight lines remain however many reports
    // were made.
    EXPECT_EQ(st.Snapshot().size(), 8u);
    EXPECT_LE(Oru::csl->Snapshot().size(), 19u);
    a.DestroyWindow();
}

} // namespace
