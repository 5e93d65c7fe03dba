// Tide tables: the file layouts, interpolation, shift/scale/offset, settings lines, refused input and the chooser.
#include "core/base/OruReport.h"
#include "core/settings/ESet.h"
#include "core/tests/ConsoleTap.h"
#include "core/time/Tm80.h"
#include "data/TideObj.h"
#include "platform/sys/tests/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

// Checks CTideObj by reading small files from a temporary directory and comparing the table it
// then holds, the console lines it prints and the heights it returns. At builds expected times,
// and Samples copies the object's linked list into a vector so entries can be compared as pairs.
// Several tests use k1000, 10:00:00 on 1 February 2020, as the first sample of a ten-minute rise
// from 1.0 to 2.0. The settings test carries one object's saved output into a second object, and
// the last test covers lookup by name and the list of tables offered to the user.
double At(int y, int mo, int d, int h, int mi, int s)
{
    CTm80 t;
    EXPECT_TRUE(t.SetTime(y, mo, d, h, mi, s, 0.0));
    return t;
}

using TestReport::ConsoleTap;

// Keeps the order of the list, so a check by index is also a check that the table is sorted by
// time.
std::vector<std::pair<double, double>> Samples(const CTideObj& t)
{
    std::vector<std::pair<double, double>> out;
    for (COruPtr* p = t.Samples().GetHeadPos(); p; p = p->next) {
        const CTmVal* v = static_cast<const CTmVal*>(p->data);
        out.emplace_back(v->m_tm, v->m_val);
    }
    return out;
}

// The day comes first in the files: 01/02/2020 is 1 February, not 2 January.
const double k1000 = At(2020, 2, 1, 10, 0, 0);

TEST(Tide, ExampleFileInterpolatesBothWays)
{
    TempDir dir;
    CTideObj t;
    ConsoleTap tap;
    // One file mixes two layouts, and its CRLF endings must not show up in the echoed lines
    // checked below.
    t.ReadTHL(dir.Write("a.csv", "01/02/2020,10:00:00,1.0\r\n01/02/2020 10:10,2.0\r\n"));
    ASSERT_EQ(Samples(t).size(), 2u);
    // Times count in seconds, so ten minutes is exactly 600.
    EXPECT_EQ(Samples(t)[1].first - Samples(t)[0].first, 600.0);
    ASSERT_EQ(tap.lines.size(), 2u);
    EXPECT_EQ(tap.lines[0], "01/02/2020 10:00:00: 01/02/2020,10:00:00,1.0");
    EXPECT_EQ(tap.lines[1], "01/02/2020 10:10:00: 01/02/2020 10:10,2.0");

    // Graph 1 is a straight line: at +150 of 600 s it gives 1 + 0.25 = 1.25. Graph 0 follows half
    // a cosine: 1 + (1 - cos(45°)) / 2 = 1.1464. They meet at 1.5 halfway. For graph 0 the table
    // covers its first sample but not its last, so +600 has no data.
    struct Case {
        int graph;
        double dt, want, tol;
    } cases[] = {
        {1, 300, 1.5, 1e-12},     {0, 300, 1.5, 1e-12},    {1, 150, 1.25, 1e-12},
        {0, 150, 1.1464, 1e-4},   {0, 0, 1.0, 0},          {1, 0, 1.0, 0},
        {0, 600, ORU_NO_DATA, 0}, {0, -1, ORU_NO_DATA, 0}, {0, 601, ORU_NO_DATA, 0},
    };
    for (const Case& c : cases) {
        t.m_graph = c.graph;
        EXPECT_NEAR(t.GetRaw(k1000 + c.dt), c.want, c.tol) << "graph " << c.graph << " at +" << c.dt;
    }
    // Going back in time after a lookup still finds the right pair.
    t.m_graph = 1;
    EXPECT_NEAR(t.GetRaw(k1000 + 450), 1.75, 1e-12);
    EXPECT_NEAR(t.GetRaw(k1000 + 60), 1.1, 1e-12);
}

TEST(Tide, ShiftScaleAndOffset)
{
    TempDir dir;
    CTideObj t;
    t.ReadTHL(dir.Write("a.csv", "01/02/2020,10:00:00,1.0\n01/02/2020 10:10,2.0\n"));
    t.m_shift = 300;
    t.m_scale = 2.0;
    t.m_offset = -1.0;
    // The shift is added to the time asked for, so this reads the table at +300, where both graphs
    // give 1.5. Scale comes before offset: 1.5 * 2 - 1 = 2; the other order would give 1.
    EXPECT_NEAR(t.GetTide(k1000), 2.0, 1e-12);
    t.m_shift = 600;
    // A shift of 600 lands on the last sample, which has no data. The marker must come back bare,
    // not scaled and offset.
    EXPECT_EQ(t.GetTide(k1000), ORU_NO_DATA);
}

TEST(Tide, LayoutsBadDatesAndOrder)
{
    TempDir dir;
    CTideObj t;
    t.ReadTHL(dir.Write("b.tid",
                        "date,time,height\n"         // header: no layout
                        "3/2/20 9:00:00 5.0\n"       // layout 3, later than the next lines
                        "1/2/20 10:00 3.5\n"         // layout 6
                        "1/13/2020 10:00,9.9\n"      // month 13: refused by the time base
                        "1/2/2020,08:30,4.25\n"      // layout 4
                        "2/2/2020 11:00:30,6.0\n")); // layout 2
    const auto s = Samples(t);
    // Six lines go in and four come out: a refused line is dropped without stopping the lines
    // after it. The two-digit year 20 is read as 2020.
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(s[0], std::make_pair(At(2020, 2, 1, 8, 30, 0), 4.25));
    EXPECT_EQ(s[1], std::make_pair(k1000, 3.5));
    EXPECT_EQ(s[2], std::make_pair(At(2020, 2, 2, 11, 0, 30), 6.0));
    EXPECT_EQ(s[3], std::make_pair(At(2020, 2, 3, 9, 0, 0), 5.0));
}

TEST(Tide, MissingUnreadableOrSpecialFilesKeepTheTable)
{
    TempDir dir;
    CTideObj t;
    t.m_name = "Harbour";
    t.ReadTHL(dir.Write("a.csv", "01/02/2020,10:00:00,1.0\n01/02/2020 10:10,2.0\n"));
    ConsoleTap tap;
    t.ReadTHL("");
    // An empty file name is passed over without a message.
    EXPECT_TRUE(tap.lines.empty());
    // A missing file, a directory and a device: each must give one message and leave the table as
    // it was.
    for (const std::string& path : {dir / "none.csv", dir.path(), std::string("/dev/null")})
        t.ReadTHL(path);
    EXPECT_EQ(Samples(t).size(), 2u);
    ASSERT_EQ(tap.lines.size(), 3u);
    EXPECT_EQ(tap.lines[0], "Tide file " + dir / "none.csv" + " not found: tide table Harbour kept");
    EXPECT_EQ(tap.lines[2], "Tide file /dev/null cannot be read: tide table Harbour kept");
}

TEST(Tide, SettingsKeepHeightsToTheCentimetre)
{
    TempDir dir;
    CTideObj a;
    a.m_fileName = "tides.csv";
    a.m_shift = 120;
    a.m_graph = 1;
    a.ReadTHL(dir.Write("a.csv", "01/02/2020,10:00:00,1.234\n02/02/2020,00:00:05,-0.5\n"));
    CESet out;
    CESetObj* o = out.AddCol("Tides")->AddObj("T", "CTideObj");
    a.Settings(*o);
    std::vector<std::string> lines;
    // The samples are kept as data lines, apart from the key and value items walked from o->head
    // below.
    for (COruPtr* p = o->lines.head; p; p = p->next)
        lines.push_back(*static_cast<const std::string*>(p->data));
    EXPECT_EQ(lines, (std::vector<std::string>{"01/02/2020 10:00:00,1.23", "02/02/2020 00:00:05,-0.50"}));

    CESet in(0);
    CESetObj* i = in.AddCol("Tides")->AddObj("T", "CTideObj");
    for (COruPtr* p = o->head; p; p = p->next) {
        const CESetItm* it = static_cast<const CESetItm*>(p->data);
        // The "%s" keeps a percent sign in a value from being read as a format.
        i->Add(it->key, "%s", it->value.c_str());
    }
    for (const std::string& l : lines)
        i->Data("%s", l.c_str());
    i->Data("%s", "31/02/2020 25:00:00,1.0"); // refused date: skipped
    i->Data("%s", "garbage");
    CTideObj b;
    b.Settings(*i);
    EXPECT_EQ(b.m_fileName, "tides.csv");
    EXPECT_EQ(b.m_shift, 120);
    EXPECT_EQ(b.m_graph, 1);
    const auto s = Samples(b);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0], std::make_pair(k1000, 1.23));
    EXPECT_EQ(s[1], std::make_pair(At(2020, 2, 2, 0, 0, 5), -0.5));
}

TEST(Tide, TimesAreUtcWhateverTheLocalZone)
{
    const char* old = std::getenv("TZ");
    // Copied before the first setenv, which may invalidate the pointer from getenv. After that,
    // old serves only as a null test.
    const std::string saved = old ? old : "";
    std::vector<double> got;
    for (const char* zone : {"UTC", "Europe/Berlin"}) {
        setenv("TZ", zone, 1);
        // Makes the C library take up the new zone. Berlin is two hours ahead of UTC in July, so a
        // time read as local would differ by 7200 s.
        tzset();
        TempDir dir;
        CTideObj t;
        t.ReadTHL(dir.Write("a.csv", "01/07/2020,10:00:00,1.0\n"));
        ASSERT_EQ(Samples(t).size(), 1u);
        got.push_back(Samples(t)[0].first);
        CESet out;
        CESetObj* o = out.AddCol("Tides")->AddObj("T", "CTideObj");
        t.Settings(*o);
        EXPECT_EQ(*static_cast<const std::string*>(o->lines.head->data), "01/07/2020 10:00:00,1.00") << zone;
    }
    // A variable that was not set before is removed again rather than left empty.
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
    EXPECT_EQ(got[0], got[1]);
    EXPECT_EQ(got[0], At(2020, 7, 1, 10, 0, 0));
}

TEST(Tide, ChooserListsTablesAfterThePrompt)
{
    CTideCb empty;
    CEList list;
    EXPECT_EQ(empty.FillCombo(list, nullptr), nullptr);
    // Only the prompt is there, which needs the tables of earlier tests to have left the shared
    // list when they were destroyed.
    ASSERT_EQ(list.m_ents.size(), 1u);
    EXPECT_EQ(list.m_ents[0].m_text, "<Select Here>");

    CTideObj a, b;
    a.m_name = "North";
    b.m_name = "South";
    EXPECT_EQ(CTideObj::GetTideObj("South"), &b);
    // The lookup is case-sensitive.
    EXPECT_EQ(CTideObj::GetTideObj("south"), nullptr);
    CTideObj* chosen = &b;
    CTideCb cb(chosen);
    CELEnt* e = cb.FillCombo(list, &b);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->m_text, "South");
    // The prompt and two tables: the same list was filled before, so FillCombo must clear it
    // first.
    ASSERT_EQ(list.m_ents.size(), 3u);
    EXPECT_EQ(list.m_ents[1].m_ptr, &a);
}

} // namespace
