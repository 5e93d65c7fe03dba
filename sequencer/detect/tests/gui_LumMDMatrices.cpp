// Tests of the engine's target intensity matrices: the file of a 3 x 4 box against a golden file composed by hand, the window at the image's edges, file names and folders by local time, parents chosen by sonar, life and steps, and a file that cannot be written.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/base/ReportCodes.h"
#include "core/tests/ReportTap.h"
#include "data/TgtImg.h"
#include "platform/sys/Clock.h"
#include "platform/sys/tests/TempDir.h"
#include "sequencer/detect/tests/EngineRig.h"
#include "sequencer/targets/LumTgt.h"
#include "sequencer/targets/TidoraParentTgt.h"

namespace {

namespace fs = std::filesystem;

// 2026-03-13 22:30 UTC: 08:30 on the 14th where the clocks are ten hours ahead.
constexpr const char* kZone = "AEST-10";
constexpr const char* kDay = "20260314/0800/";
constexpr uint32_t kId = 2147490001u; // past the largest signed id

std::string ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// An image of 64 lines by 32 beams whose cell (line, beam) holds line + 2 beam, of sonar 1.
CTgtImg Image(uint32_t lines = 64, uint32_t beams = 32)
{
    CTgtImg img;
    img.Ping()->SetNumBeams(beams);
    img.Alloc(lines, beams);
    img.m_nRngs = lines;
    img.m_nBrgs = beams;
    for (uint32_t y = 0; y < lines; ++y)
        for (uint32_t x = 0; x < beams; ++x)
            img.m_pData[y * beams + x] = uint8_t(y + 2 * x);
    img.Ping()->PingID = 1;
    return img;
}

// The golden file's target: lines 20 to 22, beams 10 to 13 of sonar 1.
CLumTgtPtr Target(uint32_t rMin = 20, uint32_t rMax = 22, uint32_t bMin = 10, uint32_t bMax = 13)
{
    auto t = std::make_shared<CLumTgt>(int(rMin), int(bMin));
    t->m_nID = kId;
    t->m_nSonar = 1;
    t->m_nRMin = rMin, t->m_nRMax = rMax, t->m_nBMin = bMin, t->m_nBMax = bMax;
    t->m_hist.m_nSamples = 6;
    t->m_nType = TGT_SHARK;
    t->m_vFL = CV3(-1.25, 8.5, 0.0), t->m_vFR = CV3(0.75, 8.5, 0.0);
    t->m_vNL = CV3(-1.0, 7.25, 0.0), t->m_vNR = CV3(0.5, 7.25, 0.0);
    t->m_vCentre = CV3(-0.1, 7.3, 0.0);
    t->m_vVel = CV3(0.3, -0.45, 0.0);
    CFloodFillData& f = t->m_flood;
    f.firstR = 21, f.firstB = 11, f.firstInt = 200;
    f.maxIntR = 22, f.maxIntB = 12, f.maxInt = 240;
    f.nHigh = 7, f.nMed = 3;
    return t;
}

// The engine at the golden file's time and tide, its data folder a scratch one.
struct MatrixRig {
    ScopedZone zone{kZone};
    EngineRig rig;
    CLumMD& md;
    MatrixRig() : md(*rig.md)
    {
        md.m_dTime_MD = Utc(2026, 3, 13, 22, 30, 0) - Sys::kUnixTo1980;
        md.m_iTideAvg = 0;
        rig.task.Override = 1;
        rig.task.TidalFlow = CV3(0.25, -0.5, 0.0);
    }
    std::string TargetFile(const std::string& name) const
    {
        return Oru::dataDir + "Tidora/Targets/Target Intensity Matrices/" + kDay + name;
    }
    std::string ParentFile(const std::string& name) const
    {
        return Oru::dataDir + "PelagrixLog/Target Intensity Matrices/" + kDay + name;
    }
};

// The matrix rows of a file written once: the lines after the "med" line and its blank line, up to the
// closing rule.
std::vector<std::string> MatrixRows(const std::string& text)
{
    std::vector<std::string> rows;
    std::istringstream in(text);
    std::string line;
    bool inMatrix = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.rfind(", , , , , med", 0) == 0) {
            std::getline(in, line); // the blank line under it
            inMatrix = true;
            continue;
        }
        if (inMatrix && line == std::string(129, '-'))
            break;
        if (inMatrix)
            rows.push_back(line);
    }
    return rows;
}

std::vector<int> Cells(const std::string& row)
{
    std::vector<int> cells;
    std::istringstream in(row);
    std::string cell;
    while (std::getline(in, cell, ','))
        if (!cell.empty())
            cells.push_back(std::stoi(cell));
    return cells;
}

std::string LineStarting(const std::string& text, const std::string& start)
{
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(start, 0) == 0)
            return line.substr(0, line.size() - (line.back() == '\r'));
    return {};
}

} // namespace

// Margins 8 and 2 around a box of 3 lines by 4 beams give a window of 19 by 8; every byte as the golden
// file composed from the writer's texts. A list writes each target in turn, with an empty suffix, so a
// target listed twice appends a second copy; a suffix goes after the underscore.
TEST(LumMDMatrices, AThreeByFourBoxWritesTheGoldenFileAndAFileGrowsWithEachCall)
{
    MatrixRig m;
    CTgtImg img = Image();
    const std::string golden = ReadFile(std::string(DETECT_TEST_DATA) + "/intensity_matrix_3x4.csv");
    ASSERT_FALSE(golden.empty());

    const CLumTgtPtr t = Target();
    m.md.OutputTargetIntensityValuesInBoundingBox(&img, {t});
    const std::string plain = m.TargetFile("20260314_2147490001_sonar1_.csv");
    EXPECT_EQ(ReadFile(plain), golden) << "the stem of an empty suffix ends in \"_\"";

    m.md.OutputTargetIntensityValuesInBoundingBox(&img, {t});
    EXPECT_EQ(ReadFile(plain), golden + golden);

    m.md.OutputIndividualTargetIntensityValuesInBoundingBox(&img, t, "study");
    EXPECT_EQ(ReadFile(m.TargetFile("20260314_2147490001_sonar1_study.csv")), golden);
    EXPECT_EQ(t->m_hist.m_sRefName, "") << "the target's own reference stays its own";
}

// The window against the image: cut at line and beam 0 at once; past the ping's last line, the image's
// lines or its beams only the rows and cells left out. The expected direction follows the reference mode.
TEST(LumMDMatrices, TheWindowIsCutAtTheImageStartAndItsCellsStayInsideTheImage)
{
    struct Case {
        const char* what;
        uint32_t rMin, rMax, bMin, bMax;
        int32_t endRngL;
        const char* outputBox; // as the file states it
        size_t rows, cellsPerRow;
        int firstCell; // cell (first row, first beam)
        const char* bbox;
    };
    const Case cases[] = {
        {"a target at line 0", 0, 2, 10, 13, 400, "Output, Box:, |,, 11,, |  ,, 8, ,, |", 11, 8, 0 + 2 * 8,
         "Actual, BBox, |,, 9,, |  ,, 3, ,, |"},
        {"a target at beam 0", 20, 22, 0, 3, 400, "Output, Box:, |,, 19,, |  ,, 6, ,, |", 19, 6, 12,
         "Actual, BBox, |,, 9,, |  ,, 3, ,, |"},
        {"the ping ends first", 20, 22, 10, 13, 25, "Output, Box:, |,, 14,, |  ,, 8, ,, |", 14, 8, 12 + 2 * 8,
         "Actual, BBox, |,, 9,, |  ,, 3, ,, |"},
        {"the image's last lines and beams", 60, 62, 28, 31, 400, "Output, Box:, |,, 19,, |  ,, 7, ,, |", 12, 6,
         52 + 2 * 26, "Actual, BBox, |,, 9,, |  ,, 3, ,, |"},
        {"one cell", 30, 30, 16, 16, 400, "Output, Box:, |,, 13,, |  ,, 1, ,, |", 13, 1, 24 + 2 * 16,
         "Actual, BBox, |,, 7,, |  ,, 1, ,, |"},
    };
    MatrixRig m;
    m.md.m_iTideAvg = 1;
    m.rig.task.m_vRefDir2 = CV3(-0.75, 1.5, 0.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the matrices' own folder: the engine's event log writes beside it from its writer thread.
        fs::remove_all(Oru::dataDir + "Tidora/Targets/Target Intensity Matrices");
        CTgtImg img = Image();
        img.Ping()->EndRngL = c.endRngL;
        m.md.OutputIndividualTargetIntensityValuesInBoundingBox(&img, Target(c.rMin, c.rMax, c.bMin, c.bMax), "w");
        const std::string text = ReadFile(m.TargetFile("20260314_2147490001_sonar1_w.csv"));
        EXPECT_EQ(LineStarting(text, "Output, Box"), c.outputBox);
        EXPECT_EQ(LineStarting(text, "Actual, BBox"), c.bbox);
        EXPECT_EQ(LineStarting(text, "Expected"), "Expected, Dir:, Average;, Velocity:, (-0.75, 1.50)");
        const std::vector<std::string> rows = MatrixRows(text);
        ASSERT_EQ(rows.size(), c.rows);
        for (const std::string& row : rows)
            EXPECT_EQ(Cells(row).size(), c.cellsPerRow) << row;
        EXPECT_EQ(Cells(rows.front()).front(), c.firstCell);
    }
}

// An image without its cells still gets the description and the closing rule, with no rows.
TEST(LumMDMatrices, AnImageWithoutCellsWritesNoRows)
{
    MatrixRig m;
    CTgtImg img = Image();
    img.m_nDataSize = 16; // claims more cells than it carries
    m.md.OutputIndividualTargetIntensityValuesInBoundingBox(&img, Target(), "x");
    const std::string text = ReadFile(m.TargetFile("20260314_2147490001_sonar1_x.csv"));
    EXPECT_EQ(LineStarting(text, "Output, Box"), "Output, Box:, |,, 19,, |  ,, 8, ,, |");
    EXPECT_TRUE(MatrixRows(text).empty());
    EXPECT_NE(text.find(std::string(129, '-') + "\r\n"), std::string::npos);
}

// A parent's file holds its own target's matrix, for parents of the image's sonar seen in this image;
// while only moved targets are shown, those with fewer than 2 steps are left out.
TEST(LumMDMatrices, ParentFilesComeFromParentsOfTheImagesSonarSeenInThisImage)
{
    struct Parent {
        uint32_t id, sonar;
        int32_t life;
        uint32_t steps;
    };
    const Parent parents[] = {
        {101, 1, 4, 1}, // seen now, one step
        {102, 1, 6, 6}, // seen now, six steps
        {103, 2, 4, 6}, // another sonar
        {104, 1, 3, 6}, // not seen in this image
    };
    struct Case {
        int showTgts;
        std::vector<uint32_t> written;
    };
    MatrixRig m;
    m.md.m_iPersistFrames = 4;
    for (const Parent& p : parents) {
        auto parent = std::make_shared<CTidoraParentTgt>();
        parent->m_pTgt = Target();
        parent->m_pTgt->m_nID = p.id, parent->m_pTgt->m_nSonar = p.sonar, parent->m_pTgt->m_iLife = p.life;
        parent->m_pTgt->m_hist.m_nSamples = p.steps;
        m.md.m_tidoraParentList.push_back(parent);
    }
    m.md.m_tidoraParentList.push_back(std::make_shared<CTidoraParentTgt>()); // no own target: skipped
    m.md.m_tidoraParentList.back()->m_pTgt.reset();
    const std::string golden = ReadFile(std::string(DETECT_TEST_DATA) + "/intensity_matrix_3x4.csv");
    CTgtImg img = Image();
    for (const Case& c : {Case{1, {101, 102}}, Case{2, {102}}}) {
        SCOPED_TRACE(c.showTgts);
        fs::remove_all(Oru::dataDir + "PelagrixLog/Target Intensity Matrices");
        m.md.MD_ShowTgts = c.showTgts;
        m.md.OutputParentTargetIntensityValuesInBoundingBox(&img);
        std::vector<std::string> names;
        if (fs::exists(m.ParentFile("")))
            for (const auto& e : fs::directory_iterator(m.ParentFile("")))
                names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        std::vector<std::string> want;
        for (uint32_t id : c.written)
            want.push_back("20260314_" + std::to_string(id) + "_sonar1_parent.csv");
        EXPECT_EQ(names, want);
    }
    EXPECT_EQ(ReadFile(m.ParentFile("20260314_102_sonar1_parent.csv")), golden) << "laid out as a target's file";
}

// A file that cannot be opened raises the file alarm for each append and the writer goes on to the next
// target.
TEST(LumMDMatrices, AFileThatCannotBeOpenedIsReportedAndTheNextTargetIsWritten)
{
    MatrixRig m;
    CTgtImg img = Image();
    const CLumTgtPtr blocked = Target(), next = Target();
    next->m_nID = 7;
    fs::create_directories(m.TargetFile("20260314_2147490001_sonar1_.csv")); // a folder where the file goes
    TestReport::ReportTap reports;
    m.md.OutputTargetIntensityValuesInBoundingBox(&img, {blocked, next});
    EXPECT_EQ(reports.Alarms(OruAlarm::kAppendOpen).size(), 1u + 19u + 1u) << "description, 19 rows, closing rule";
    EXPECT_EQ(MatrixRows(ReadFile(m.TargetFile("20260314_7_sonar1_.csv"))).size(), 19u);
}
