// The shared status texts between two real processes: what one writes, a forked reader sees; the segment is
// not world-readable; long texts are cut at the record's room; a missing or foreign segment reads nothing.
#include "kits/sharedata/ShareData.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class ShareDataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_name = "/lumaro_sharedata_test_" + std::to_string(getpid());
        ShareData_SetSegment(m_name);
    }
    void TearDown() override { ShareData_Remove(); }

    // Reads the segment in a child process and hands back "text|status", or "-" when nothing was read.
    std::string ReadInChild()
    {
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            std::string text, status, out = "-";
            if (ShareData_Read(text, status))
                out = text + "|" + status;
            const ssize_t w = write(fds[1], out.data(), out.size());
            _exit(w == ssize_t(out.size()) ? 0 : 1);
        }
        close(fds[1]);
        std::string got;
        char buf[4096];
        for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
            got.append(buf, size_t(n));
        close(fds[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        return got;
    }
    std::string m_name;
};

TEST_F(ShareDataTest, ASecondProcessReadsTheLatestTextAndStatus)
{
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
    EXPECT_EQ(ReadInChild(), std::string(ShareData::kTextMax, 'a') + "|" + std::string(ShareData::kStatusMax, 'b'));
}

TEST_F(ShareDataTest, ASegmentThatIsNotOursReadsNothing)
{
    const int fd = shm_open(m_name.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 64), 0) << "too short for the record";
    close(fd);
    EXPECT_EQ(ReadInChild(), "-");
}

} // namespace
