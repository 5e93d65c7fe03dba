// A scratch folder for an application test, removed with everything in it when the test ends, even
// after a test took away its own write permission.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

struct Scratch {
    std::filesystem::path dir;
    Scratch()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "lumaro-app-XXXXXX").string();
        dir = mkdtemp(tmpl.data());
    }
    ~Scratch()
    {
        namespace fs = std::filesystem;
        std::error_code ec;
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir, ec);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    std::string operator/(const std::string& name) const { return (dir / name).string(); }
};
