// Geodetic database: "GeoDB.csv" reading and writing, settings and archive forms, selection, and the degree/grid front end.
#include "data/Geo.h"

#include "core/base/OruReport.h"
#include "core/math/ML.h"
#include "core/settings/ESet.h"
#include "data/DataReportCodes.h"
#include "platform/sys/Archive.h"
#include "platform/sys/TextFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Exercises the static state of Geo, which the fixture empties and sets to mode 0 before and after
// each test, so tests do not see one another's records. Records come in as CSV lines, a file, a
// settings object or an archive and land in the lists sphds, projs and shfts. The selection
// pointers point into those lists, and the degree-to-grid calls work from them. A report hook
// collects what Geo says along the way, and the tests count those reports as closely as they check
// the results.
class GeoDb : public ::testing::Test {
protected:
    void SetUp() override
    {
        Geo::ClearDb();
        Geo::type = 0;
        char tmpl[] = "/tmp/geodbXXXXXX";
        // mkdtemp writes the final name over the X's, so the template has to be a writable array.
        // A fatal failure here also keeps the test body from running.
        ASSERT_TRUE(mkdtemp(tmpl));
        dir = tmpl;
        // The hook captures this fixture, so it must not outlive it; TearDown puts the previous
        // one back.
        old = Oru::SetReportHook([this](const Oru::Report& r) { reports.push_back(r); });
    }
    void TearDown() override
    {
        Oru::SetReportHook(old);
        Geo::ClearDb();
        Geo::type = 0;
        std::filesystem::remove_all(dir);
    }

    // The bytes go out as given, which leaves line ends and Latin-1 characters in the test's
    // hands. A failed write is only an EXPECT, because a fatal assertion cannot stand in a
    // function that returns a value.
    std::string Write(const std::string& name, const std::string& bytes)
    {
        const std::string path = dir + "/" + name;
        EXPECT_TRUE(Sys::WriteFileAtomic(path, bytes));
        return path;
    }

    // The whole text has to match, not a part of it, so callers spell out the message including
    // the path.
    int Count(Oru::ReportKind kind, const std::string& text)
    {
        int n = 0;
        for (const Oru::Report& r : reports)
            if (r.kind == kind && r.text == text)
                ++n;
        return n;
    }

    // A database with the default spheroid and projection and one shift, all selected.
    void LoadDefaults()
    {
        // This record and the projection below have the values of a default-constructed CSphd and
        // CProj, which the tests compare against.
        Geo::ParseLine("SPHD,WGS84,6356752.314,6378137.0,0.006694380023,298.2572");
        Geo::ParseLine("PROJ,UTM_30,500000,0,-3,0,0.9996");
        Geo::ParseLine("SHIFT,ED50,-87,-98,-121,0.1,-0.05,-0.156,-1.2");
        // Primary and secondary share one record each. The shift is loaded but pShift is not set
        // here, so a test that wants the datum shift selects it itself.
        Geo::pSphdP = Geo::pSphdS = Geo::sphds.GetHead();
        Geo::pProjP = Geo::pProjS = Geo::projs.GetHead();
    }

    std::string dir;
    Oru::ReportHook old;
    std::vector<Oru::Report> reports;
};

TEST_F(GeoDb, ReadsTheFileFormatWithItsQuirks)
{
    // The padding follows the last number, so the first piece still parses as a complete record
    // and the second holds nothing but blanks.
    const std::string longTail(2100, ' ');
    const std::string path = Write("GeoDB.csv",
                                   "% a comment line\r\n"
                                   "SPHD, WGS84 ,6356752.314, 6378137.0,0.006694380023,298.2572\r\n"
                                   "SPHD,WGS84,6356752.314,6378137.0,0.006694380023,298.2572\n" // duplicate
                                   "SPHD,WGS84,6356752.3,6378137.0,0.0066943800,298.2572\r\n" // same name, other values
                                   "PROJ,UTM_30,500000,0,-3,0,0.9996 trailing text\r\n"
                                   "SHIFT,OSGB,-446.448,125.157,-542.060,-0.1502,-0.2470,-0.8421,20.4894\r\n"
                                   "SHIFT,Z\xFCrich,1,2,3,0,0,0,0\r\n" // Latin-1 name
                                   "SHIFT,Short,1,2,3\r\n"             // too few numbers
                                   "SPHD ,X,1,2,3,4\r\n"               // keyword without its comma
                                   "\r\n"                              // blank line
                                   "PROJ,Long,1,2,3,4,5" +
                                       longTail + "\r\n"); // read in two pieces
    Geo::ReadDb(path);

    // Three well-formed SPHD lines leave two records. The second equals the first once blanks are
    // trimmed and is dropped; the third shares the name but has a minor axis of 6356752.3 instead
    // of 6356752.314, so it stays.
    ASSERT_EQ(Geo::sphds.GetCount(), 2);
    const CSphd* s = Geo::sphds.GetHead();
    EXPECT_TRUE(*s == CSphd()); // trimmed name, minor axis first in the file
    EXPECT_EQ(Geo::sphds.GetTail()->Semi_Minor, 6356752.3);
    EXPECT_EQ(Geo::GetSphd("WGS84"), s); // a name finds the first of its records

    ASSERT_EQ(Geo::projs.GetCount(), 2);
    EXPECT_TRUE(*Geo::projs.GetHead() == CProj()); // degrees in the file, radians in memory
    EXPECT_EQ(Geo::projs.GetTail()->Name, "Long");
    ASSERT_EQ(Geo::shfts.GetCount(), 2);
    EXPECT_EQ(Geo::shfts.GetHead()->Scale, 20.4894);
    EXPECT_EQ(Geo::shfts.GetTail()->Name, "Z\u00FCrich");

    // The two bad lines, the blank line and the tail of the long line.
    EXPECT_EQ(Count(Oru::ReportKind::Console, "Geo: Unable to open " + path), 4);
    // Reading neither clears nor selects.
    EXPECT_EQ(Geo::pSphdP, nullptr);

    reports.clear();
    // A file that cannot be opened gets the same wording as a bad line inside a file, but just
    // once.
    Geo::ReadDb(dir + "/missing.csv");
    EXPECT_EQ(Count(Oru::ReportKind::Console, "Geo: Unable to open " + dir + "/missing.csv"), 1);
}

TEST_F(GeoDb, WrittenFileReadsBackToTheSameRecords)
{
    LoadDefaults();
    const std::string path = dir + "/out.csv";
    Geo::WriteDb(path);
    std::vector<std::string> lines;
    ASSERT_TRUE(Sys::ReadLatin1Lines(path, lines));
    // With one record of each kind, every block takes three lines, which puts the first two
    // records at indices 2 and 5.
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[0], "% -- SPHEROIDS --");
    EXPECT_EQ(lines[2], "SPHD, WGS84, 6356752.314, 6378137, 0.006694380023, 298.2572");
    EXPECT_EQ(lines[5], "PROJ, UTM_30, 500000, 0, -3, 0, 0.9996");
    std::string bytes;
    // The lines read above come without their line ends, so CR LF can only be seen in the raw
    // bytes.
    Sys::ReadFileBytes(path, bytes);
    EXPECT_NE(bytes.find("0.9996\r\n"), std::string::npos); // CR LF line ends

    Geo::ClearDb();
    Geo::ReadDb(path);
    EXPECT_TRUE(*Geo::sphds.GetHead() == CSphd());
    EXPECT_TRUE(*Geo::projs.GetHead() == CProj());
    EXPECT_EQ(Geo::shfts.GetHead()->AZ, -0.156);
    // Reading a blank line would leave a report, so an empty list also shows that the writer puts
    // out none and that its % headings are skipped silently.
    EXPECT_TRUE(reports.empty());

    Geo::WriteDb(dir + "/no/such/folder.csv");
    EXPECT_EQ(Count(Oru::ReportKind::Console, "Geo: Unable to open " + dir + "/no/such/folder.csv"), 1);
}

TEST_F(GeoDb, SettingsCarryTheDatabaseAndTheSelection)
{
    LoadDefaults();
    // A second spheroid makes the secondary selection differ from the primary, so a mix-up of the
    // two would show.
    Geo::ParseLine("SPHD,Clarke 1880,6356514.87,6378249.145,0.0068034876,293.465");
    Geo::pSphdS = Geo::sphds.GetTail();
    Geo::pShift = nullptr;
    Geo::degreeFmt = 5;

    // The set's constructor argument decides the direction: the same two Geo calls store into a
    // set made with 1 and load from one made with 0.
    CESet store(1);
    CESetObj* so = store.AddCol("OruWnds")->AddObj("Geo", "CGeoSel");
    Geo::Settings(*so);
    Geo::SelectionSettings(*so);
    const std::string file = dir + "/set.xml";
    ASSERT_TRUE(store.Save(file));

    // Emptying the lists and changing degreeFmt ensures that what is found afterwards came from
    // the file.
    Geo::ClearDb();
    Geo::degreeFmt = 2;
    CESet load(0);
    ASSERT_TRUE(load.Load(file));
    CESetObj* lo = load.GetCol("OruWnds")->GetObj("Geo");
    ASSERT_TRUE(lo);
    Geo::Settings(*lo);
    Geo::SelectionSettings(*lo);
    ASSERT_EQ(Geo::sphds.GetCount(), 2);
    // Pointers are compared, not values: the selection has to point into the reloaded list.
    EXPECT_EQ(Geo::pSphdP, Geo::sphds.GetHead());
    EXPECT_EQ(Geo::pSphdS->Name, "Clarke 1880");
    EXPECT_EQ(Geo::pShift, nullptr);
    EXPECT_TRUE(*Geo::pProjP == CProj());
    EXPECT_EQ(Geo::degreeFmt, 5);

    // Loaded again over itself: equal records are not doubled.
    Geo::Settings(*lo);
    EXPECT_EQ(Geo::sphds.GetCount(), 2);
}

TEST_F(GeoDb, NamesWinOverIndicesAndNullClears)
{
    LoadDefaults();
    Geo::ParseLine("SPHD,Other,1,2,3,4");
    CESet load(0);
    CESetObj* o = load.AddCol("OruWnds")->AddObj("Geo", "CGeoSel");
    // Indices count from 0, so 1 means the record named Other, behind WGS84.
    o->AddTail(new CESetItm("PriSphd", "1"));
    o->AddTail(new CESetItm("PriProj", "5"));  // past the end: nothing
    o->AddTail(new CESetItm("SecSphd", "-1")); // none
    // DtmShift and SecProj missing: index 0
    o->AddTail(new CESetItm("SphdPSel", "NULL")); // wins over PriSphd
    o->AddTail(new CESetItm("ProjPSel", "UTM_30"));
    o->AddTail(new CESetItm("ShiftSel", "no such shift"));
    o->lines.AddTail(new std::string("% comment"));
    o->lines.AddTail(new std::string("SPHD,Third,1,2,3,4"));
    o->lines.AddTail(new std::string("garbage"));

    // Settings looks at the indices and the record lines but not at the names. It has to run
    // before SelectionSettings, since its indices would otherwise overwrite what the names chose.
    Geo::Settings(*o);
    EXPECT_EQ(Geo::pSphdP, Geo::sphds.FindIndex(1)->data);
    EXPECT_EQ(Geo::pProjP, nullptr);
    EXPECT_EQ(Geo::pSphdS, nullptr);
    EXPECT_EQ(Geo::pShift, Geo::shfts.GetHead());
    EXPECT_EQ(Geo::pProjS, Geo::projs.GetHead());
    EXPECT_EQ(Geo::sphds.GetCount(), 3);
    EXPECT_EQ(Count(Oru::ReportKind::Console, "Geo: Unrecognised string garbage"), 1);

    Geo::SelectionSettings(*o);
    EXPECT_EQ(Geo::pSphdP, nullptr);
    EXPECT_EQ(Geo::pProjP, Geo::projs.GetHead());
    // Index 0 had selected the shift; a name that matches no record takes that selection away
    // again.
    EXPECT_EQ(Geo::pShift, nullptr);
    EXPECT_EQ(Geo::pProjS, Geo::projs.GetHead()); // absent: left as the index set it
}

TEST_F(GeoDb, ArchiveRoundTripAndFalseCounts)
{
    LoadDefaults();
    Geo::pShift = Geo::shfts.GetHead();
    // One selection set and one null, so both forms pass through the archive.
    Geo::pProjS = nullptr;
    std::vector<uint8_t> bytes;
    {
        CArchive ar(bytes, CArchive::store);
        Geo::Serialize(ar);
    }
    Geo::ClearDb();
    {
        CArchive ar(bytes.data(), bytes.size());
        Geo::Serialize(ar);
        EXPECT_FALSE(ar.Failed());
    }
    EXPECT_EQ(Geo::sphds.GetCount(), 1);
    EXPECT_EQ(Geo::pShift, Geo::shfts.GetHead());
    EXPECT_EQ(Geo::pProjS, nullptr);
    EXPECT_TRUE(*Geo::pProjP == CProj());

    // A count far beyond the bytes makes only the records that arrive.
    Geo::ClearDb();
    // Little-endian, these bytes are the count 0x7FFFFFFF, in place of the real first four. Behind
    // them goes one spheroid: 4 bytes of string length form, 5 characters of 2 bytes for WGS84 and
    // 4 doubles, 46 bytes in all.
    std::vector<uint8_t> bad = {0xFF, 0xFF, 0xFF, 0x7F};
    bad.insert(bad.end(), bytes.begin() + 4, bytes.begin() + 4 + 4 + 5 * 2 + 32);
    CArchive ar(bad.data(), bad.size());
    Geo::Serialize(ar);
    // The first record is complete, and the attempt at a second runs out of bytes, which sets the
    // failure and must end the loop.
    EXPECT_TRUE(ar.Failed());
    EXPECT_EQ(Geo::sphds.GetCount(), 1);
}

TEST_F(GeoDb, EmptyDatabaseFailsAndSaysSoOnce)
{
    CV3 enz(1, 2, 3);
    EXPECT_EQ(Geo::LLH_ENZ(CV3(-3, 50, 0), enz, 1), 0);
    EXPECT_EQ(enz, CV3(1, 2, 3));
    EXPECT_EQ(Geo::ENZ_LLH(CV3(500000, 0, 0), enz, 1), 0);
    EXPECT_EQ(Geo::Conv(CV3(-3, 50, 0)), 0.0);
    int status = 0;
    for (const Oru::Report& r : reports)
        if (r.kind == Oru::ReportKind::Status && r.code == DataStatus::kGeoConversion && r.state == 1) {
            ++status;
            EXPECT_NE(r.text.find("empty"), std::string::npos);
        }
    // Three calls failed above, but a status line that is already up is not raised again.
    EXPECT_EQ(status, 1);

    // Once converting works, the line is cleared.
    LoadDefaults();
    reports.clear();
    EXPECT_EQ(Geo::LLH_ENZ(CV3(-3, 0, 0), enz, 1), 1);
    // State -1 takes the line down. It is sent here because the earlier failures had raised it.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].state, -1);
    // A position that is not a number says so, and leaves the output alone.
    enz = CV3(1, 2, 3);
    EXPECT_EQ(Geo::LLH_ENZ(CV3(NAN, 50, 0), enz, 1), 0);
    EXPECT_EQ(enz, CV3(1, 2, 3));
}

// Whatever stops a conversion, in either direction: 0, the output as it was, and one status line that
// says why.
TEST_F(GeoDb, AFailedConversionKeepsTheOutputAndSaysWhyInBothDirections)
{
    struct Case {
        const char* what;
        int type;
        bool database;   // the default records, selected
        bool projection; // the primary projection selected
        double value;    // for both the latitude and the northing
        // Part of the status text that tells this cause from the others.
        const char* says;
    };
    const Case cases[] = {
        {"empty database", 0, false, false, 50, "database is empty"},
        {"no primary projection", 0, true, false, 50, "no spheroid or projection selected"},
        {"not a number", 0, true, true, NAN, "could not be converted"},
        {"line and sample, not a number", 1, true, true, NAN, "could not be converted"},
        {"unknown mode", 7, true, true, 50, "unknown coordinate mode 7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A conversion that works first, so the line is clear and each case must raise it itself.
        Geo::ClearDb();
        Geo::type = 0;
        LoadDefaults();
        CV3 out(1, 2, 3);
        ASSERT_EQ(Geo::LLH_ENZ(CV3(-3, 0, 0), out, 1), 1);
        // This also undoes the selection, so the empty-database case needs no records or pointers
        // left over from the working conversion.
        if (!c.database)
            Geo::ClearDb();
        if (!c.projection)
            Geo::pProjP = nullptr;
        // The mode changes only now, because the working conversion above needs mode 0.
        Geo::type = c.type;
        // Drops any report that the working conversion sent to take down the previous case's line;
        // its state of -1 would fail the check below.
        reports.clear();

        out = CV3(1, 2, 3);
        EXPECT_EQ(Geo::LLH_ENZ(CV3(-3, c.value, 0), out, 1), 0);
        EXPECT_EQ(out, CV3(1, 2, 3));
        EXPECT_EQ(Geo::ENZ_LLH(CV3(500000, c.value, 0), out, 1), 0);
        EXPECT_EQ(out, CV3(1, 2, 3));
        int lines = 0;
        for (const Oru::Report& r : reports)
            if (r.kind == Oru::ReportKind::Status && r.code == DataStatus::kGeoConversion) {
                ++lines;
                EXPECT_EQ(r.state, 1);
                EXPECT_NE(r.text.find(c.says), std::string::npos) << r.text;
            }
        // Both directions fail for the same reason, so the second adds no line of its own.
        EXPECT_EQ(lines, 1);
    }
}

TEST_F(GeoDb, FrontEndConversions)
{
    LoadDefaults();
    CV3 enz(0, 0, 9);
    ASSERT_EQ(Geo::LLH_ENZ(CV3(-3, 0, 5), enz, 1), 1);
    EXPECT_NEAR(enz.x, 500000, 1e-6);
    EXPECT_NEAR(enz.y, 0, 1e-6);
    EXPECT_EQ(enz.z, 9);
    // Conv answers in degrees. Near the central meridian the convergence is about the longitude
    // difference times the sine of the latitude: 1 degree times sin 50, or 0.766.
    EXPECT_NEAR(Geo::Conv(CV3(-2, 50, 0)), std::sin(50 * ML::d2r), 0.01);

    // Through the datum shift and back.
    Geo::pShift = Geo::shfts.GetHead();
    const CV3 start(-2.5, 52.25, 0);
    // The last argument asks for the datum shift; with 0 the position skips it, as below.
    ASSERT_EQ(Geo::LLH_ENZ(start, enz, 1), 1);
    CV3 direct;
    Geo::LLH_ENZ(start, direct, 0); // already on the secondary datum
    // The translations of -87, -98 and -121 m add up to about 178 m in space, of which well over
    // 50 m must show on the grid.
    EXPECT_GT(std::hypot(enz.x - direct.x, enz.y - direct.y), 50.0);
    CV3 back;
    ASSERT_EQ(Geo::ENZ_LLH(enz, back, 1), 1);
    // About 111000 m to a degree turns the difference into metres, so the limit is 5 mm.
    EXPECT_LT(std::fabs(back.y - start.y) * 111000, 0.005);
    EXPECT_LT(std::fabs(back.x - start.x) * 111000 * std::cos(start.y * ML::d2r), 0.005);

    // The shift needs all four records.
    Geo::pSphdS = nullptr;
    EXPECT_EQ(Geo::LLH_ENZ(start, enz, 1), 0);

    std::string en, eu, nn, nu;
    Geo::Units(en, eu, nn, nu);
    EXPECT_EQ(en + eu + nn + nu, "EastingmENorthingmN");
}

TEST_F(GeoDb, LineAndSampleMode)
{
    // No records are loaded: this mode converts with an empty database.
    Geo::type = 1;
    CV3 grid;
    ASSERT_EQ(Geo::LLH_ENZ(CV3(17.5, -29.5, 12), grid, 1), 1);
    // Here z is carried across, while in mode 0 the output keeps the z it had.
    EXPECT_EQ(grid.z, 12);
    CV3 back;
    ASSERT_EQ(Geo::ENZ_LLH(grid, back, 1), 1);
    EXPECT_NEAR(back.x, 17.5, 1e-6);
    EXPECT_NEAR(back.y, -29.5, 2e-6);
    EXPECT_EQ(Geo::Conv(back), -50.0);
    std::string en, eu, nn, nu;
    Geo::Units(en, eu, nn, nu);
    EXPECT_EQ(en + eu + nn + nu, "SamplemSLinemL");
}

} // namespace
