// The shared status texts between two real processes: what one writes, a forked reader sees; the segment is
// not world-readable; long texts are cut at the record's room; a missing or foreign segment reads nothing.
#include "kits/sharedata/ShareData.h"
#include "kits/sharedata/tests/ReadInChild.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using sharedatatest::ReadInChild;

class ShareDataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test programs running at the same time off each other's segment. A
        // forked child inherits the name already set.
        m_name = "/lumaro_sharedata_test_" + std::to_string(getpid());
        ShareData_SetSegment(m_name);
    }
    // Tests run in one process share the name, so a segment left behind would spoil a later test
    // that expects none.
    void TearDown() override { ShareData_Remove(); }

    std::string m_name;
};

TEST_F(ShareDataTest, ASecondProcessReadsTheLatestTextAndStatus)
{
    // This must come before the first write, which is what creates the segment.
    EXPECT_EQ(ReadInChild(), "-") << "no segment yet";
    ShareData_WriteString("Range 30 m");
    EXPECT_EQ(ReadInChild(), "Range 30 m|") << "only the text so far";
    ShareData_WriteStatus(" T1 tracked T2 lost");
    ShareData_WriteString("Range 50 m");
    EXPECT_EQ(ReadInChild(), "Range 50 m| T1 tracked T2 lost");
    ShareData_WriteStatus("");
    EXPECT_EQ(ReadInChild(), "Range 50 m|");

    const int fd = shm_open(m_name.c_str(), O_RDONLY, 0);
    ASSERT_GE(fd, 0);
    struct stat st {};
    ASSERT_EQ(fstat(fd, &st), 0);
    close(fd);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(ShareDataTest, TextsLongerThanTheRecordAreCut)
{
    ShareData_WriteString(std::string(ShareData::kTextMax + 100, 'a'));
    ShareData_WriteStatus(std::string(ShareData::kStatusMax + 1, 'b'));
    // With the bar this is 8193 bytes, more than the 4096-byte buffer of ReadInChild, so its read
    // loop has to gather several pieces.
    EXPECT_EQ(ReadInChild(), std::string(ShareData::kTextMax, 'a') + "|" + std::string(ShareData::kStatusMax, 'b'));
}

TEST_F(ShareDataTest, ASegmentThatIsNotOursReadsNothing)
{
    // Stands for another program's segment under the same name: 64 bytes, where the record needs
    // 8208 (16 of header and two texts of 4096).
    const int fd = shm_open(m_name.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 64), 0) << "too short for the record";
    close(fd);
    EXPECT_EQ(ReadInChild(), "-");
}

} // namespace
