// Transducer calibration: the moving average, element byte order at the calibration line, images it will not average, and the "cal.txt" record.
#include "sequencer/acq/XDCalibration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/base/OruReport.h"
#include "core/tests/ConsoleTap.h"
#include "core/time/Tm80.h"
#include "data/TgtImg.h"
#include "platform/sys/TextFile.h"

namespace {

// The number of elements in use. The per-element arrays are longer than this, which is why a test
// below can read index kN itself.
constexpr int kN = CXDCalibration::kElements;
// A line holds the first samples of all elements, then their second samples, one byte each:
// element data in the second half sits kN bytes after its first sample.
constexpr unsigned kLineBytes = 2 * kN;

using TestReport::ConsoleTap;

// An image with QI samples of `lines` lines, calibration line `line`, every byte `fill`.
struct QiImage {
    // The range starts at 0 and ends at lines - 1, both inclusive, so a range line number is also
    // the line's index in the buffer. SamChannel carries the calibration line.
    QiImage(unsigned lines, unsigned line, uint8_t fill = 0)
    {
        img.AllocQI(lines, kLineBytes);
        std::fill(img.m_pQI, img.m_pQI + img.m_nQISize, fill);
        img.m_nStartRng = 0;
        img.m_nEndRng = lines - 1;
        img.Ping()->SamChannel = static_cast<uint16_t>(line);
    }
    // No bounds check: line must be below the count given to the constructor.
    uint8_t* Line(unsigned line) { return img.m_pQI + line * kLineBytes; }
    CTgtImg img;
};

TEST(AvgBuffer, AveragesTheLastSizeValues)
{
    // With nothing added the average is 0, not a division by a zero count.
    CAvgBuffer empty(4);
    EXPECT_EQ(empty.Average(), 0.0);

    CAvgBuffer b(4);
    b.Add(8.0);
    EXPECT_EQ(b.Average(), 8.0);
    // Six values have gone in by the end, and four are kept: 32 / 4 = 8, where all six would give
    // 7.
    for (double x : {2.0, 4.0, 6.0, 10.0, 12.0}) // 8 and 2 roll out
        b.Add(x);
    EXPECT_EQ(b.Count(), 4u);
    EXPECT_DOUBLE_EQ(b.Average(), (4.0 + 6.0 + 10.0 + 12.0) / 4);

    // Without history only the last value is kept.
    CAvgBuffer none(0);
    // Size 0 acts as size 1: -3 replaces 5, where an average of both would be 1.
    none.Add(5.0);
    none.Add(-3.0);
    EXPECT_EQ(none.Average(), -3.0);
}

TEST(XDCalibration, ElementsReadTheirSwappedBytesAtTheCalibrationLine)
{
    // The other lines stay at 255, so a read from the wrong line shows in the averages.
    QiImage q(8, 5, 255);
    // Each byte holds its own offset, so an average names the byte it was read from. The last
    // offset, 191, still fits a byte.
    for (unsigned k = 0; k < kLineBytes; ++k)
        q.Line(5)[k] = static_cast<uint8_t>(k);
    CXDCalibration cal;
    ConsoleTap tap;
    cal.Update(&q.img);

    struct Case {
        int element;
        double first, second;
    };
    // Neighbouring elements swap places within each half: element 2 reads byte 3 and byte 96 + 3 =
    // 99, element 3 reads 2 and 98.
    const Case cases[] = {{0, 1, 97}, {1, 0, 96}, {2, 3, 99}, {3, 2, 98}, {94, 95, 191}, {95, 94, 190}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        EXPECT_EQ(cal.m_first[c.element].Average(), c.first);
        EXPECT_EQ(cal.m_second[c.element].Average(), c.second);
        EXPECT_DOUBLE_EQ(cal.m_phase[c.element], std::atan2(c.second, c.first));
        // Scaled so that 127 in both samples gives 1. Element 0 has hypot(1, 97), about 97.005,
        // which comes to about 0.540.
        EXPECT_DOUBLE_EQ(cal.m_magnitude[c.element], std::hypot(c.first, c.second) / 127.0 / std::sqrt(2.0));
    }
    // Element 1 reads 0 and 96: a pure second sample, a quarter turn.
    EXPECT_DOUBLE_EQ(cal.m_phase[1], M_PI / 2);

    double mean = 0.0;
    for (int i = 0; i < kN; ++i)
        mean += cal.m_magnitude[i];
    ASSERT_EQ(tap.lines.size(), 1u);
    EXPECT_EQ(tap.lines[0], Oru::Format("Mean Magnitude is %lf", mean / kN));
    // Elements beyond the count in use stay untouched.
    EXPECT_EQ(cal.m_first[kN].Count(), 0u);
}

TEST(XDCalibration, EachAverageCoversTheLastTenImages)
{
    CXDCalibration cal;
    ConsoleTap tap;
    QiImage q(4, 2);
    // Two images more than the average holds, so the values of images 1 and 2 must drop out again.
    for (int image = 1; image <= 12; ++image) {
        q.Line(2)[1] = static_cast<uint8_t>(image);          // element 0, first sample
        q.Line(2)[kN + 1] = static_cast<uint8_t>(2 * image); // element 0, second sample
        cal.Update(&q.img);
        if (image == 1) {
            EXPECT_EQ(cal.m_first[0].Average(), 1.0);
            EXPECT_EQ(cal.m_second[0].Average(), 2.0);
        }
    }
    // (3 + 12) / 2 = 7.5; an average over all twelve images would be 6.5.
    EXPECT_DOUBLE_EQ(cal.m_first[0].Average(), 7.5); // 3..12
    EXPECT_DOUBLE_EQ(cal.m_second[0].Average(), 15.0);
    // Elements that only ever read zeros have neither magnitude nor phase.
    EXPECT_EQ(cal.m_magnitude[5], 0.0);
    EXPECT_EQ(cal.m_phase[5], 0.0);
    EXPECT_EQ(tap.lines.size(), 12u);
}

TEST(XDCalibration, ImagesItCannotAverageLeaveTheAveragesAlone)
{
    struct Case {
        std::string name;
        unsigned lines; // 0: no QI samples
        unsigned start, end;
        unsigned line;
        unsigned qiBytes; // 0: as allocated
        std::vector<std::string> console;
    };
    const std::vector<std::string> none;
    const Case cases[] = {
        {"no QI samples", 0, 0, 3, 1, 0, {CXDCalibration::kNoQiText}},
        {"line before the first", 4, 2, 3, 1, 0, none},
        {"line after the last", 4, 0, 3, 4, 0, none},
        // The image claims lines its samples do not hold: never read past them.
        {"samples end inside the line", 4, 0, 9, 3, 3 * kLineBytes + kN, none},
        {"samples end before the line", 4, 0, 9, 7, 0, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTgtImg img;
        if (c.lines) {
            img.AllocQI(c.lines, kLineBytes);
            // Non-zero samples, so a line averaged by mistake would give a non-zero magnitude.
            std::fill(img.m_pQI, img.m_pQI + img.m_nQISize, 50);
            // Only the stated size shrinks; the allocation stays as it was.
            if (c.qiBytes)
                img.m_nQISize = c.qiBytes;
        }
        img.m_nStartRng = c.start;
        img.m_nEndRng = c.end;
        img.Ping()->SamChannel = static_cast<uint16_t>(c.line);
        CXDCalibration cal;
        ConsoleTap tap;
        cal.Update(&img);
        // Only missing samples are reported; a line out of reach is skipped without a word.
        EXPECT_EQ(tap.lines, c.console);
        EXPECT_EQ(cal.m_first[0].Count(), 0u);
        EXPECT_EQ(cal.m_magnitude[0], 0.0);
    }
    ConsoleTap tap;
    // A null image is treated as one without QI samples, with the same console text.
    g_xdCalibration.Update(nullptr);
    EXPECT_EQ(tap.lines, std::vector<std::string>{CXDCalibration::kNoQiText});
}

class CalRecord : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X's, so the template has to be a writable array.
        char tmpl[] = "/tmp/lumaro_cal_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
    }
    void TearDown() override
    {
        // The file goes first because rmdir removes only an empty directory. A test that wrote no
        // record just makes this call fail, which is ignored.
        std::remove((m_dir + "/cal.txt").c_str());
        rmdir(m_dir.c_str());
    }
    std::string m_dir;
};

TEST_F(CalRecord, RecordListsEveryElementWithCrLf)
{
    CXDCalibration cal;
    // Results are set directly, without an image, to pin the formatting: rounding to three
    // decimals, a negative phase, a value that rounds to 0.000, and one- and two-digit element
    // numbers.
    cal.m_magnitude[3] = 1.23456;
    cal.m_phase[3] = -0.5;
    cal.m_magnitude[10] = 0.0004;
    cal.m_phase[10] = 3.14159;
    cal.m_fileName = CXDCalibration::RecordPath(m_dir);
    CTm80 when;
    // A fixed time makes the whole text predictable; the 42 seconds do not appear in the record.
    ASSERT_TRUE(when.SetTime(2026, 3, 7, 9, 5, 42, 0.0));
    cal.Write(when);

    std::string text;
    // The comparison is on raw bytes, so the carriage returns count.
    ASSERT_TRUE(Sys::ReadFileBytes(m_dir + "/cal.txt", text));
    std::string expected = "Lumaro Transducer Calibration Record\r\n"
                           "Serial Number 513\r\n"
                           "07/Mar/26 09:05\r\n"
                           "Element,Magnitude,Phase\r\n";
    for (int i = 0; i < kN; ++i) {
        if (i == 3)
            expected += " 3,1.235,-0.500\r\n";
        else if (i == 10)
            expected += "10,0.000,3.142\r\n";
        else
            expected += Oru::Format("%2d,0.000,0.000\r\n", i);
    }
    EXPECT_EQ(text, expected);
}

TEST_F(CalRecord, AnUnwritableRecordIsSkippedQuietly)
{
    CXDCalibration cal;
    // The subfolder is never created, so the file cannot be opened, and Write does not create the
    // folder itself.
    cal.m_fileName = m_dir + "/missing/cal.txt";
    ConsoleTap tap;
    cal.Write();
    std::string text;
    EXPECT_FALSE(Sys::ReadFileBytes(cal.m_fileName, text));
    EXPECT_TRUE(tap.lines.empty());
}

TEST(CalRecordPath, TheRecordGoesInsideTheChosenFolder)
{
    // One trailing slash or backslash is replaced by the single separator. An empty folder gives a
    // relative path, not one at the root.
    const std::pair<std::string, std::string> cases[] = {
        {"/srv/cal", "/srv/cal/cal.txt"},
        {"/srv/cal/", "/srv/cal/cal.txt"},
        {"/srv/cal\\", "/srv/cal/cal.txt"},
        {"", "cal.txt"},
    };
    for (const auto& [folder, path] : cases)
        EXPECT_EQ(CXDCalibration::RecordPath(folder), path) << folder;
}

} // namespace
