// A scratch folder for a test, removed with everything in it when the test ends, even after the test
// took away its own write permission.
#pragma once

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

class TempDir {
public:
    TempDir()
    {
        const char* base = std::getenv("TMPDIR");
        std::string tmpl = std::string(base && *base ? base : "/tmp") + "/lumaro-sys-XXXXXX";
        if (mkdtemp(tmpl.data()))
            m_path = tmpl + "/";
    }
    ~TempDir()
    {
        namespace fs = std::filesystem;
        std::error_code ec;
        if (m_path.empty())
            return;
        fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The folder, ending in "/"; and as a path without the "/", to build paths below it.
    const std::string& path() const { return m_path; }
    std::filesystem::path Dir() const { return std::filesystem::path(m_path).parent_path(); }
    std::string operator/(const std::string& name) const { return m_path + name; }

    // Writes a file below the folder (parents created), bytes as given.
    std::string Write(const std::string& name, const std::string& bytes) const
    {
        const std::string p = m_path + name;
        std::filesystem::create_directories(std::filesystem::path(p).parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    std::string Read(const std::string& name) const
    {
        std::ifstream f(m_path + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }

private:
    std::string m_path;
};

// Sets an environment variable for a scope and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name)
    {
        if (const char* old = std::getenv(name)) {
            m_had = true;
            m_old = old;
        }
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_had)
            setenv(m_name.c_str(), m_old.c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name, m_old;
    bool m_had = false;
};

// A time zone for a scope: the C library reads the zone again as the scope starts and, once the variable
// is back, as it ends.
class ScopedZone {
public:
    explicit ScopedZone(const char* tz) : m_env(std::in_place, "TZ", tz) { tzset(); }
    ~ScopedZone()
    {
        m_env.reset();
        tzset();
    }
    ScopedZone(const ScopedZone&) = delete;
    ScopedZone& operator=(const ScopedZone&) = delete;

private:
    std::optional<ScopedEnv> m_env;
};
