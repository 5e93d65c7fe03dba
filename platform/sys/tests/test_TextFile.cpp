// Tests of the text conversions, 8-bit CR LF text files and atomic replacement.
#include "platform/sys/TextFile.h"

#include "platform/sys/Paths.h"
#include "platform/sys/tests/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace Sys;

TEST(Utf, Latin1RoundTripAndLimits)
{
    // NUL is left out and the other 255 values are all tried. Bytes 1 to 127 stay single in UTF-8
    // and 128 to 255 take two bytes each, so u is 127 + 2 * 128 = 383 bytes long.
    std::string all;
    for (int c = 1; c < 256; ++c)
        all += char(c);
    const std::string u = Latin1ToUtf8(all);
    EXPECT_TRUE(IsLatin1(u));
    EXPECT_EQ(Utf8ToLatin1(u), all);
    EXPECT_EQ(Latin1ToUtf8("caf\xE9"), "caf\xC3\xA9");

    // latin1 is the expected answer of IsLatin1 and also the expected return of Utf8ToLatin1;
    // converted must be produced even when that return is false.
    struct Case {
        const char* utf8;
        bool latin1;
        const char* converted;
    };
    // A well-formed character above U+00FF costs one '?', whatever its length in bytes. Malformed
    // input can cost more: the overlong pair gives two and the encoded surrogate three, one for
    // each byte. The literal with U+1F600 is split before "b" because a hex escape takes in every
    // hex digit that follows, and b is one.
    const Case cases[] = {
        {"plain", true, "plain"},
        {"\xE2\x82\xAC 5", false, "? 5"}, // euro sign is above U+00FF
        {"a\xF0\x9F\x98\x80"
         "b",
         false, "a?b"},                 // U+1F600
        {"bad\xC3", false, "bad?"},     // truncated sequence
        {"\xC0\xAF", false, "??"},      // overlong "/"
        {"\xED\xA0\x80", false, "???"}, // encoded surrogate
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsLatin1(c.utf8), c.latin1) << c.utf8;
        std::string out;
        EXPECT_EQ(Utf8ToLatin1(c.utf8, out), c.latin1) << c.utf8;
        EXPECT_EQ(out, c.converted) << c.utf8;
    }
}

TEST(Utf, Utf16WithSurrogatesAndBadInput)
{
    const std::string s = "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"; // A é € U+1F600
    const std::u16string u = Utf8ToUtf16(s);
    // U+1F600 less 0x10000 is 0xF600: its upper ten bits, 0x3D, give 0xD83D and its lower ten,
    // 0x200, give 0xDE00.
    ASSERT_EQ(u, (std::u16string{u'A', 0xE9, 0x20AC, 0xD83D, 0xDE00}));
    EXPECT_EQ(Utf16ToUtf8(u), s);

    // The same string takes both results. The second holds nothing of the first, so a conversion
    // replaces what its output held. EF BF BD is U+FFFD, the replacement character.
    std::string back;
    EXPECT_FALSE(Utf16ToUtf8(std::u16string{u'x', 0xD800}, back)); // unpaired high surrogate
    EXPECT_EQ(back, "x\xEF\xBF\xBD");
    EXPECT_FALSE(Utf16ToUtf8(std::u16string{0xDC00, u'y'}, back)); // lone low surrogate
    EXPECT_EQ(back, "\xEF\xBF\xBDy");
    std::u16string bad;
    // 0xFF can't begin a UTF-8 sequence, so it becomes one replacement unit and the call reports
    // the loss.
    EXPECT_FALSE(Utf8ToUtf16("\xFF", bad));
    EXPECT_EQ(bad, std::u16string(1, char16_t(0xFFFD)));
}

TEST(TextFile, SplitLinesAcceptsLfAndCrLf)
{
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    // A line end closes a line and doesn't open another: text ending in one gives no extra empty
    // line, "\n" alone is one empty line, and empty text is no lines at all.
    const Case cases[] = {
        {"", {}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb", {"a", "b"}},
        {"a\r\n\r\nb\n", {"a", "", "b"}},
        {"a\rb\r\n", {"a\rb"}}, // a lone CR is text
        {"\n", {""}},
        {"x\r", {"x\r"}}, // no line end at all
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitLines(c.text), c.lines) << c.text;
}

TEST(TextFile, ReadsLatin1AndWritesLatin1WithCrLf)
{
    TempDir t;
    // CR LF, a bare LF and a last line without an end are mixed here; the file written below must
    // end each of the three lines with CR LF.
    t.Write("in.txt", "Caf\xE9\r\nna\xEFve\nlast");
    std::vector<std::string> lines;
    ASSERT_TRUE(ReadLatin1Lines(t / "in.txt", lines));
    EXPECT_EQ(lines, (std::vector<std::string>{"Caf\xC3\xA9", "na\xC3\xAFve", "last"}));

    ASSERT_TRUE(WriteLatin1Lines(t / "out.txt", lines));
    EXPECT_EQ(t.Read("out.txt"), "Caf\xE9\r\nna\xEFve\r\nlast\r\n");

    // lines still holds the three entries read above, so finding it empty shows that a failed read
    // clears it.
    EXPECT_FALSE(ReadLatin1Lines(t / "missing.txt", lines));
    EXPECT_TRUE(lines.empty());
    EXPECT_FALSE(ReadLatin1Lines(t.path(), lines)); // a folder is not a text file
}

TEST(TextFile, DevicesAndFifosAreRefusedWithoutBlocking)
{
    TempDir t;
    ASSERT_EQ(mkfifo((t / "fifo").c_str(), 0600), 0);
    std::string bytes;
    EXPECT_FALSE(ReadFileBytes(t / "fifo", bytes));  // would wait for a writer forever
    EXPECT_FALSE(ReadFileBytes("/dev/zero", bytes)); // would never end
    EXPECT_TRUE(bytes.empty());
}

TEST(TextFile, CharactersAboveLatin1AreTheCallersChoice)
{
    TempDir t;
    t.Write("out.txt", "old\r\n");
    const std::vector<std::string> lines = {"ok", "5 \xE2\x82\xAC"};
    EXPECT_FALSE(WriteLatin1Lines(t / "out.txt", lines)); // refused: file untouched
    EXPECT_EQ(t.Read("out.txt"), "old\r\n");
    EXPECT_TRUE(WriteLatin1Lines(t / "out.txt", lines, '?')); // replaced on request
    std::string joined;
    // With a substitute given, WriteLatin1Lines returns true although the euro sign became '?'.
    // JoinLatin1Lines makes the same replacement but returns false, so a caller that must know of
    // the loss has to look there.
    EXPECT_FALSE(JoinLatin1Lines(lines, joined, '?')); // the loss is visible here
    EXPECT_EQ(t.Read("out.txt"), "ok\r\n5 ?\r\n");
}

TEST(TextFile, AtomicWriteReplacesAndKeepsMode)
{
    TempDir t;
    const std::string p = t.Write("data.xml", "old");
    // A replacement put in place by a rename is a new file with a mode of its own, so the old mode
    // lasts only if it is carried over. 0600 differs from the 0644 that a usual umask would give.
    ASSERT_EQ(chmod(p.c_str(), 0600), 0);
    ASSERT_TRUE(WriteFileAtomic(p, "new contents"));
    EXPECT_EQ(t.Read("data.xml"), "new contents");
    struct stat st;
    ASSERT_EQ(stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    ASSERT_TRUE(WriteFileAtomic(t / "fresh.txt", ""));
    EXPECT_TRUE(IsRegularFile(t / "fresh.txt"));
    // The two entries are data.xml and fresh.txt.
    ASSERT_EQ(ListDir(t.path()).size(), 2u); // no temporary left behind
}

TEST(TextFile, AtomicWriteFailingHalfWayLeavesOldFileAndNoTemporary)
{
    TempDir t;
    const std::string p = t.Write("data.xml", "precious");

    // A file-size limit makes the write stop part way through, as a full disk would.
    struct sigaction ign {
    }, old{};
    ign.sa_handler = SIG_IGN;
    // The default action of SIGXFSZ ends the process. With the signal ignored, a write beyond the
    // limit fails with an error that WriteFileAtomic can report.
    sigaction(SIGXFSZ, &ign, &old);
    rlimit lim{}, saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // Only the soft limit is lowered. The hard limit stays as it was, so the soft one can be
    // raised again without privilege.
    lim = saved;
    lim.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lim), 0);
    // 100000 bytes against a limit of 4096: the file can take the beginning of the data but not
    // the rest.
    const bool ok = WriteFileAtomic(p, std::string(100000, 'x'));
    // Limit and signal action hold for the whole process, so both are put back before the checks,
    // whose own output may go to a file.
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &old, nullptr);

    EXPECT_FALSE(ok);
    EXPECT_EQ(t.Read("data.xml"), "precious");
    const std::vector<DirEntry> e = ListDir(t.path());
    ASSERT_EQ(e.size(), 1u) << e.back().name;

    // A folder in the target's place: the rename fails, nothing is left over either.
    CreateDirs(t / "taken");
    EXPECT_FALSE(WriteFileAtomic(t / "taken", "x"));
    EXPECT_TRUE(IsDir(t / "taken"));
    // data.xml and the folder are the two entries; a leftover temporary would be a third.
    EXPECT_EQ(ListDir(t.path()).size(), 2u);
    EXPECT_FALSE(WriteFileAtomic(t / "no/such/folder/f", "x"));
}

TEST(TextFile, AppendBytesCreatesThenAppendsAndTellsAFailedOpen)
{
    TempDir t;
    bool opened = false;
    // The return value is an errno number, 0 for success, while opened tells separately whether
    // the file could be opened.
    EXPECT_EQ(AppendBytes(t / "log.csv", "a,1\r\n", opened), 0);
    EXPECT_TRUE(opened);
    EXPECT_EQ(AppendBytes(t / "log.csv", "b,2\r\n", opened), 0);
    EXPECT_EQ(t.Read("log.csv"), "a,1\r\nb,2\r\n");
    struct stat st {};
    ASSERT_EQ(stat((t / "log.csv").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0022, 0u); // never group- or world-writable

    CreateDirs(t / "folder");
    struct Case {
        std::string path;
        int err;
    } const cases[] = {{t / "folder", EISDIR}, {t / "no/such/log.csv", ENOENT}, {"", ENOENT}};
    for (const Case& c : cases) {
        // Set to true before each call, so the false expected below must come from AppendBytes
        // itself.
        opened = true;
        EXPECT_EQ(AppendBytes(c.path, "x", opened), c.err) << c.path;
        EXPECT_FALSE(opened) << c.path;
    }
}

TEST(TextFile, AppendsFromSeveralThreadsNeverInterleave)
{
    TempDir t;
    const std::string file = t / "shared.log";
    constexpr int kThreads = 4, kLines = 200, kWidth = 3000;
    std::vector<std::thread> writers;
    for (int w = 0; w < kThreads; ++w)
        writers.emplace_back([&, w] {
            // Each writer repeats a letter of its own, 'A' to 'D', so a line made of two writers'
            // bytes would show. The newline belongs to the same call as the text; appended by
            // itself, it could land after another writer's line.
            const std::string line = std::string(kWidth, char('A' + w)) + "\n";
            bool opened = false;
            for (int i = 0; i < kLines; ++i)
                AppendBytes(file, line, opened);
        });
    for (std::thread& th : writers)
        th.join();
    const std::vector<std::string> lines = SplitLines(t.Read("shared.log"));
    // 4 writers with 200 lines each make 800. The appends' results aren't looked at, so this count
    // is what reveals a lost one.
    ASSERT_EQ(lines.size(), size_t(kThreads * kLines));
    // Each line is compared with its own first letter repeated 3000 times, which catches both
    // mixed and shortened lines. An empty line has no first letter, so '?' stands in and the
    // comparison fails.
    for (const std::string& l : lines)
        ASSERT_EQ(l, std::string(kWidth, l.empty() ? '?' : l[0]));
}
