// Small full disks for tests: a test case re-run alone as mapped root in a user and mount namespace of its own,
// where it mounts a tmpfs over a folder and fills it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>

extern char** environ;

namespace privatemounts {

// Marks the re-run of a test case inside its own mount namespace.
inline const char* const kPrivateMounts = "LUMARO_TEST_PRIVATE_MOUNTS";
// The re-run's exit code when the machine refused the mount.
inline constexpr int kMountsRefused = 77;

inline bool InPrivateMounts()
{
    return std::getenv(kPrivateMounts) != nullptr;
}

// Runs args with our environment (plus the marker when asked) and gives the exit status, -1 when it did not run.
inline int Spawn(const std::vector<std::string>& args, bool marked)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    if (marked)
        env.push_back(std::string(kPrivateMounts) + "=1");
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// The running test case again, alone, as mapped root in a user and mount namespace of its own, where it may
// mount; its output joins ours. Skips where the machine refuses namespaces or mounts.
inline void RerunInPrivateMounts()
{
    if (Spawn({"unshare", "-rm", "true"}, false) != 0)
        GTEST_SKIP() << "no private mount namespace on this machine";
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
    std::error_code ec;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    ASSERT_FALSE(ec);
    const int status = Spawn({"unshare", "-rm", self, filter}, true);
    if (status == kMountsRefused)
        GTEST_SKIP() << "the machine refused a tmpfs mount";
    EXPECT_EQ(status, 0) << "the case failed in its own mount namespace (its output is above)";
}

// A 4 MB tmpfs over an existing folder, holding the given files (name below the folder, contents) and then
// filled to its last byte, for the object's life. Only in the re-run: where the mount is refused the re-run
// ends at once with kMountsRefused.
class FullDisk {
public:
    explicit FullDisk(const std::string& folder, const std::vector<std::pair<std::string, std::string>>& files = {})
        : m_folder(folder)
    {
        std::filesystem::create_directories(folder);
        if (mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=4m") != 0)
            std::_Exit(kMountsRefused);
        for (const auto& [name, text] : files) {
            std::filesystem::create_directories(std::filesystem::path(folder + "/" + name).parent_path());
            std::ofstream(folder + "/" + name, std::ios::binary) << text;
        }
        std::ofstream fill(folder + "/filler", std::ios::binary);
        const std::string block(4096, 'x');
        while (fill.write(block.data(), std::streamsize(block.size())) && fill.flush()) {}
    }
    ~FullDisk() { umount2(m_folder.c_str(), MNT_DETACH); }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

private:
    std::string m_folder;
};

} // namespace privatemounts
