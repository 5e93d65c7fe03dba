// Colour tables: the three ".clt" layouts from real files, the registry, the grey ramp and the colour-space helpers.
#include "core/base/OruReport.h"
#include "core/display/ColTbl.h"
#include "core/settings/ESet.h"
#include "platform/sys/Paths.h"
#include "platform/sys/TextFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Feeds small generated files to CColTbl::Load and compares names, sizes and entries, then tests
// the table operations directly in memory. The fixture gives each of its tests a temporary folder,
// and Write puts the files there with a chosen line end. EnumColTbls fills the static registry
// s_colTbls, which outlives a test and so has to be emptied afterwards. Alarms swaps the report
// hook for its lifetime and collects the alarms raised by refused files, so a test can count them
// or keep them quiet.
struct Alarms {
    std::vector<Oru::Report> seen;
    Oru::ReportHook old;
    Alarms()
    {
        // The hook captures this, so the object must stay at its address until the destructor puts
        // the old hook back. Reports are not passed on to the old hook meanwhile.
        old = Oru::SetReportHook([this](const Oru::Report& r) {
            if (r.kind == Oru::ReportKind::Alarm)
                seen.push_back(r);
        });
    }
    ~Alarms() { Oru::SetReportHook(old); }
};

class ColTblTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/coltbl.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override
    {
        // Empties the folder first. The tests place only plain files in it, so no descent into
        // subfolders is needed.
        for (const auto& e : Sys::ListDir(dir))
            Sys::RemoveFile(dir + "/" + e.name);
        Sys::RemoveDir(dir);
        // The registry is static, so tables left here would show up in the next test.
        CColTbl::s_colTbls.RemoveAll();
    }
    // Writes lines with the given line end.
    std::string Write(const std::string& file, const std::vector<std::string>& lines, const char* eol = "\r\n")
    {
        std::string text;
        for (const auto& l : lines)
            text += l + eol;
        const std::string p = dir + "/" + file;
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and this
        // function returns the path.
        EXPECT_TRUE(Sys::WriteFileAtomic(p, text));
        return p;
    }
    static std::vector<std::string> Repeat(const std::string& line, int n)
    {
        return std::vector<std::string>(size_t(n), line);
    }
    std::string dir;
};

// Compares three channels only. The fourth byte is left out, and a test that cares about it checks
// it separately.
void ExpectRgb(const CRgb& e, int r, int g, int b, const std::string& where)
{
    EXPECT_EQ(e.r, r) << where;
    EXPECT_EQ(e.g, g) << where;
    EXPECT_EQ(e.b, b) << where;
}

TEST_F(ColTblTest, LayoutsReadAlikeWithEitherLineEnd)
{
    for (const char* eol : {"\r\n", "\n"}) {
        SCOPED_TRACE(eol[0] == '\r' ? "CR LF" : "LF");
        // Plain: 0 and 63 give 0 and 255; the name is the file name.
        std::vector<std::string> plain = Repeat("63 0 63", 64);
        // The bad line still takes its slot: entry 1 turns black and the table keeps 64 entries.
        plain[1] = "oops";
        CColTbl t;
        ASSERT_EQ(t.Load(Write("Sea.Floor.clt", plain, eol)), 1);
        // The dot inside the file name is dropped together with the extension.
        EXPECT_EQ(t.name, "SeaFloor");
        ASSERT_EQ(t.Size(), 64);
        ExpectRgb(t.entries[0], 255, 0, 255, "plain 0");
        ExpectRgb(t.entries[1], 0, 0, 0, "plain malformed line is black");

        // Counted: 16 of 20 lines, a value of 300 stores its low 8 bits, a short line is black.
        std::vector<std::string> counted = {"COLOURTABLE 16 \"Sixteen \"\"x"};
        // Each line gives its own number as red. 300 is 256 + 44 and so stores 44, and -1 stores
        // 255.
        for (int i = 0; i < 20; ++i)
            counted.push_back(std::to_string(i) + " 300 -1");
        // Index 0 is the header, so counted[3] is the line for entry 2.
        counted[3] = "7 8";
        CColTbl c;
        ASSERT_EQ(c.Load(Write("c.clt", counted, eol)), 1);
        // The name ends at the first inner quote, and its trailing space is kept.
        EXPECT_EQ(c.name, "Sixteen ");
        ASSERT_EQ(c.Size(), 16);
        ExpectRgb(c.entries[0], 0, 44, 255, "counted 0");
        ExpectRgb(c.entries[2], 0, 0, 0, "counted short line");
        ExpectRgb(c.entries[15], 15, 44, 255, "counted 15");

        // Look-up: the index column runs backwards, entries still fill in file order; bad lines skipped.
        std::vector<std::string> lut = {"LookUpTable Backwards"};
        for (int i = 0; i < 256; ++i) {
            // The first column is 255 for the first line, yet that line lands in entry 0: the
            // column does not choose the slot.
            lut.push_back(std::to_string(255 - i) + " " + std::to_string(i) + " 1 2");
            if (i == 0)
                lut.push_back("12 13 14");
        }
        CColTbl l;
        ASSERT_EQ(l.Load(Write("l.clt", lut, eol)), 1);
        EXPECT_EQ(l.name, "Backwards");
        ASSERT_EQ(l.Size(), 256);
        ExpectRgb(l.entries[0], 0, 1, 2, "lut 0");
        // The three-number line takes no entry here, unlike a bad line in the other two layouts,
        // which becomes a black entry.
        ExpectRgb(l.entries[1], 1, 1, 2, "lut 1 after a skipped line");
        ExpectRgb(l.entries[255], 255, 1, 2, "lut 255");
    }
}

TEST_F(ColTblTest, CountsAndHeaders)
{
    struct Case {
        const char* first;
        int entries;
        const char* name;
    } cases[] = {
        {"COLOURTABLE 300 \"Big\"", 300, "Big"},
        {"COLOURTABLE 5", 5, ""}, // a count without a name gives an empty name
        {"", 0, ""},              // an empty first line: no entries, no name
        {"COLOUR", 0, ""},        // the start of the keyword alone
        {"COLOURTABLE -3 \"Neg\"", 0, "Neg"},
        {"COLOURTABLE 4096 \"Cap\"", 4096, "Cap"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        std::vector<std::string> lines = {c.first};
        // 260 lines are more than the 256 that are read, so for the larger counts it is the limit
        // that stops the reading and not the end of the file.
        for (int i = 0; i < 260; ++i)
            lines.push_back("10 20 30");
        CColTbl t;
        ASSERT_EQ(t.Load(Write("t.clt", lines)), 1);
        EXPECT_EQ(t.name, c.name);
        ASSERT_EQ(t.Size(), c.entries);
        if (c.entries >= 300) {
            // Only the nominal 256 entries are read; those beyond stay white.
            ExpectRgb(t.entries[255], 10, 20, 30, "last read");
            ExpectRgb(t.entries[256], 255, 255, 255, "beyond nominal");
            ExpectRgb(t.entries[299], 255, 255, 255, "last");
        }
    }
}

TEST_F(ColTblTest, RefusedFilesLeaveTheTableAlone)
{
    Alarms alarms;
    CColTbl t;
    // Changes one entry first, so that a refused load which reset the table to its defaults would
    // be noticed.
    t.SetElement(3, 0x0000FF);
    const CColTbl before = t;

    EXPECT_EQ(t.Load(Write("huge.clt", {"COLOURTABLE 4097 \"Huge\"", "1 2 3"})), 0);
    EXPECT_EQ(t.Load(dir + "/missing.clt"), 0);
    EXPECT_EQ(t.Load(dir), 0); // a folder
    EXPECT_EQ(t.name, before.name);
    EXPECT_EQ(t.path, before.path);
    EXPECT_EQ(t.entries, before.entries);
    ASSERT_EQ(alarms.seen.size(), 3u);
    for (const auto& a : alarms.seen)
        EXPECT_EQ(a.code, 70u);
    EXPECT_NE(alarms.seen[0].text.find("Bad count"), std::string::npos) << alarms.seen[0].text;
}

TEST_F(ColTblTest, RegistryTakesLoadableTablesInNameOrder)
{
    // Written in reverse name order and with a capital extension, to show that the list is sorted
    // by table name and the extension matches in either case.
    Write("b.CLT", {"COLOURTABLE 2 \"Bravo\"", "1 1 1", "2 2 2"});
    Write("a.clt", {"COLOURTABLE 2 \"Alpha\"", "1 1 1", "2 2 2"});
    Write("c.clt", {"COLOURTABLE 9999 \"Refused\""});
    // A valid header is not enough: the .txt extension keeps this file out of the registry.
    Write("notes.txt", {"COLOURTABLE 2 \"Text\""});
    Alarms quiet;
    CColTbl::EnumColTbls(dir);
    std::vector<std::string> names;
    COruPtr* pos = CColTbl::s_colTbls.GetHeadPos();
    while (pos)
        names.push_back(CColTbl::s_colTbls.GetNext(pos)->name);
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "Bravo"}));
    EXPECT_NE(CColTbl::GetColTbl("Alpha"), nullptr);
    // Names are matched with regard to case.
    EXPECT_EQ(CColTbl::GetColTbl("alpha"), nullptr);

    // The names round-trip through the settings file; a missing one is created only when asked.
    CESet out(1);
    CColTbl::SaveSet(out);
    // Emptied so that the tables found below can only come from LoadSet.
    CColTbl::s_colTbls.RemoveAll();
    const std::string setPath = dir + "/s.set";
    ASSERT_EQ(out.Save(setPath), 1);
    CESet in(0);
    ASSERT_EQ(in.Load(setPath), 1);
    CColTbl::LoadSet(in, 0);
    EXPECT_TRUE(CColTbl::s_colTbls.IsEmpty());
    CColTbl::LoadSet(in, 1);
    ASSERT_EQ(CColTbl::s_colTbls.GetCount(), 2);
    EXPECT_EQ(CColTbl::s_colTbls.GetHead()->name, "Alpha");
}

TEST(ColTbl, ElementsGreyAndAssignment)
{
    CColTbl t;
    t.entries[5].a = 0x12;
    // The lowest byte is red: 0x00332211 gives red 0x11, green 0x22 and blue 0x33.
    t.SetElement(5, 0x00332211);
    // Index 256 is one past the last entry. The call is ignored and does not grow the table.
    t.SetElement(256, 0xFFFFFF);
    ExpectRgb(t.entries[5], 0x11, 0x22, 0x33, "set");
    EXPECT_EQ(t.entries[5].a, 0x12) << "the fourth byte stays";
    EXPECT_EQ(t.Size(), 256);

    t.GenGrey();
    ExpectRgb(t.entries[0], 0, 0, 0, "grey 0");
    ExpectRgb(t.entries[128], 128, 128, 128, "grey 128");
    ExpectRgb(t.entries[255], 255, 255, 255, "grey 255");

    // A small source: the target shrinks to it and remembers it; id and nominal length stay.
    CColTbl src;
    src.entries.resize(4);
    src.name = "Four";
    src.SetElement(3, 0x010203);
    CColTbl dst;
    dst.id = 7;
    dst = src;
    EXPECT_EQ(dst.Size(), 4);
    EXPECT_EQ(dst.id, 7);
    EXPECT_EQ(dst.nominalLen, 256);
    // The target keeps the address of its source, not a second copy of it.
    EXPECT_EQ(dst.source, &src);
    EXPECT_EQ(dst.name, "Four");
    ExpectRgb(dst.entries[3], 3, 2, 1, "assigned");
    // A larger source than the nominal length: entries beyond it are new and white.
    CColTbl big;
    big.entries.assign(300, CRgb(1, 2, 3));
    CColTbl d2;
    d2 = big;
    ASSERT_EQ(d2.Size(), 300);
    ExpectRgb(d2.entries[255], 1, 2, 3, "within nominal");
    ExpectRgb(d2.entries[299], 255, 255, 255, "beyond nominal");
}

TEST(ColTbl, HslRoundTrip)
{
    struct Case {
        double r, g, b, h, s, l;
    } cases[] = {
        {1, 0, 0, 0, 1, 0.5},       {0, 1, 0, 120, 1, 0.5}, {0, 0, 1, 240, 1, 0.5},
        {0.5, 0.5, 0.5, 0, 0, 0.5}, {1, 1, 1, 0, 0, 1},     {0.2, 0.4, 0.6, 210, 0.5, 0.4},
    };
    for (const Case& c : cases) {
        double h, s, l;
        CColTbl::Rgb2Hsl(c.r, c.g, c.b, h, s, l);
        EXPECT_NEAR(h, c.h, 1e-9);
        EXPECT_NEAR(s, c.s, 1e-9);
        EXPECT_NEAR(l, c.l, 1e-9);
        double r, g, b;
        // Two full turns are taken off the hue, so 210 goes in as -510 and must still give the
        // same colour.
        CColTbl::Hsl2Rgb(h - 720, s, l, r, g, b);
        EXPECT_NEAR(r, c.r, 1e-9);
        EXPECT_NEAR(g, c.g, 1e-9);
        EXPECT_NEAR(b, c.b, 1e-9);
    }
    // Magenta: red is the maximum with green below it, and blue is also the maximum: both terms add.
    double h, s, l;
    CColTbl::Rgb2Hsl(1, 0, 1, h, s, l);
    // Hue is not folded into 0 to 360: -60 is the same angle as 300.
    EXPECT_NEAR(h, -60, 1e-9);
}

TEST(ColTbl, OurTablesLoad)
{
    Alarms quiet;
    CColTbl::EnumColTbls(LUMARO_PALETTES);
    for (const char* n : {"Fire 1", "Depths", "Grey"}) {
        CColTbl* t = CColTbl::GetColTbl(n);
        ASSERT_NE(t, nullptr) << n;
        EXPECT_EQ(t->Size(), 256) << n;
    }
    // One file in the folder that raises an alarm fails the test, even when the three named tables
    // load.
    EXPECT_TRUE(quiet.seen.empty());
    ExpectRgb(CColTbl::GetColTbl("Grey")->entries[255], 255, 255, 255, "grey top");
    // This test does not use the fixture, so it empties the registry itself.
    CColTbl::s_colTbls.RemoveAll();
}

} // namespace
