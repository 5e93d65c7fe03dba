// CSerial's modem lines (kernel and replaced), the COM table in the machine settings store, and probing without opening.
#include "platform/sys/SerialPort.h"

#include "platform/sys/SettingsStore.h"
#include "platform/sys/tests/SerialFixtures.h"
#include "platform/sys/tests/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

using SerialTest::LatchedLines;
using SerialTest::Pty;

// The same two calls run against a closed port and then an open pseudo-terminal. The answers must
// differ, so that a caller can tell a port without a handle from a device without modem lines.
TEST(SerialLines, PtyHasNoLinesAndAClosedPortNoHandle)
{
    CSerial s;
    uint32_t lines = 0;
    EXPECT_EQ(s.GetModemLines(lines), CSerial::kErrInvalidHandle);
    EXPECT_EQ(s.ChangeModemLines(CModemLines::kDtr, true), CSerial::kErrInvalidHandle);

    Pty pty;
    ASSERT_FALSE(pty.path.empty());
    ASSERT_EQ(s.Open(pty.path), CSerial::kSuccess);
    EXPECT_EQ(s.GetModemLines(lines), CSerial::kErrNotSupported);
    EXPECT_EQ(s.ChangeModemLines(CModemLines::kDtr | CModemLines::kRts, true), CSerial::kErrNotSupported);
    EXPECT_EQ(s.GetLastError(), CSerial::kErrNotSupported);
}

TEST(SerialLines, ReplacedLinesSeeEveryChange)
{
    Pty pty;
    CSerial s;
    ASSERT_EQ(s.Open(pty.path), CSerial::kSuccess);
    // Starts with no line raised. The values expected below show CTS following RTS in this driver:
    // CTS is never asked for, yet it reads back as set once RTS is raised.
    auto lines = std::make_shared<LatchedLines>(0, true);
    s.SetModemLineDriver(lines);
    EXPECT_EQ(s.ChangeModemLines(CModemLines::kDtr | CModemLines::kRts, true), CSerial::kSuccess);
    uint32_t got = 0;
    ASSERT_EQ(s.GetModemLines(got), CSerial::kSuccess);
    EXPECT_EQ(got, uint32_t(CModemLines::kDtr | CModemLines::kRts | CModemLines::kCts));
    // Dropping RTS takes CTS with it and must leave DTR raised, since a change touches only the
    // lines named in its mask.
    EXPECT_EQ(s.ChangeModemLines(CModemLines::kRts, false), CSerial::kSuccess);
    ASSERT_EQ(s.GetModemLines(got), CSerial::kSuccess);
    EXPECT_EQ(got, uint32_t(CModemLines::kDtr));
    // Back on the kernel's lines, the pty has none again.
    s.SetModemLineDriver(nullptr);
    EXPECT_EQ(s.GetModemLines(got), CSerial::kErrNotSupported);
}

TEST(SerialLines, ComTableLoadsFromTheMachineStore)
{
    TempDir t;
    // Both settings folders are moved into the temporary directory before a store is constructed,
    // so the loads and stores below work on the test's own files.
    ScopedEnv xdg{"XDG_CONFIG_HOME", (t / "config").c_str()};
    ScopedEnv mach{"LUMARO_MACHINE_CONFIG", (t / "machine").c_str()};
    std::filesystem::create_directories(t / "machine");
    {
        std::ofstream f(t / "machine/Lumaro.ini");
        // Two of the four entries count, which gives the 2 expected from the load: COM41 and COM7.
        // COM5 has a relative path and COMX has no number.
        f << "[COM Ports]\nCOM41=/dev/pts/77\nCOM5=relative/path\nCOMX=/dev/ttyUSB9\nCOM7=/dev/ttyUSB0\n";
    }
    CSettingsStore store(CSettingsStore::Scope::Machine);
    CSerial::SetPortPath(3, "/dev/stale"); // a load replaces what was set before
    EXPECT_EQ(CSerial::LoadPortTable(store), 2);
    EXPECT_EQ(CSerial::PortPath(41), "/dev/pts/77");
    EXPECT_EQ(CSerial::PortPath(7), "/dev/ttyUSB0");
    EXPECT_EQ(CSerial::PortPath(5), "/dev/ttyS4"); // not a path: the default stands
    EXPECT_EQ(CSerial::PortPath(3), "/dev/ttyS2");

    // Stored entries go to the per-user override and survive the next load; an empty one removes.
    EXPECT_TRUE(CSerial::StorePortPath(store, 12, "/dev/ttyACM0"));
    // Port numbers start at 1 and a path must be absolute, so this call and the next are refused.
    EXPECT_FALSE(CSerial::StorePortPath(store, 0, "/dev/ttyACM0"));
    EXPECT_FALSE(CSerial::StorePortPath(store, 13, "ttyACM0"));
    EXPECT_TRUE(CSerial::StorePortPath(store, 7, ""));
    // Clears the entry in memory, so the path found for COM12 after the load can only come from
    // the store.
    CSerial::SetPortPath(12, "");
    // Still 2 entries, but different ones: COM41 from the machine file and COM12 from the
    // override, while COM7 is now removed.
    EXPECT_EQ(CSerial::LoadPortTable(CSettingsStore(CSettingsStore::Scope::Machine)), 2);
    EXPECT_EQ(CSerial::PortPath(12), "/dev/ttyACM0");
    EXPECT_EQ(CSerial::PortPath(41), "/dev/pts/77");

    CSerial::LoadPortTable(CSettingsStore(CSettingsStore::Scope::User)); // empty: defaults again
    EXPECT_EQ(CSerial::PortPath(12), "/dev/ttyS11");
}

TEST(SerialLines, ProbingSkipsTtySWithoutUart)
{
    // Port 1 stands for /dev/ttyS0 by default, so the probe needs that character device to be
    // there.
    struct stat st;
    if (::stat("/dev/ttyS0", &st) != 0 || !S_ISCHR(st.st_mode))
        GTEST_SKIP() << "no /dev/ttyS0 on this machine";
    TempDir t;
    std::filesystem::create_directories(t / "ttyS0");
    CSerial::SetTtyClassFolder(t.path());
    const struct {
        const char* type;
        bool exists;
    } cases[] = {{"0\n", false}, {"4\n", true}, {nullptr, true}};
    for (const auto& c : cases) {
        // Removing the file each round lets the last case run with no type file at all. In the
        // first round there is nothing to remove, which is not an error.
        std::filesystem::remove(t / "ttyS0/type");
        if (c.type)
            std::ofstream(t / "ttyS0/type") << c.type;
        EXPECT_EQ(CSerial::PortExists(1), c.exists) << (c.type ? c.type : "no type file");
    }
    // The folder is set on the class, not on an object, so it is put back for the tests that
    // follow.
    CSerial::SetTtyClassFolder("/sys/class/tty/");

    // Other device names are judged by existence alone.
    Pty pty;
    CSerial::SetPortPath(41, pty.path);
    EXPECT_TRUE(CSerial::PortExists(41));
    CSerial::SetPortPath(41, "");
}
