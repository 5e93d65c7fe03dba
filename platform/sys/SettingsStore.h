// CSettingsStore: small INI files that hold what a Windows program would keep in the registry.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// User values live in $XDG_CONFIG_HOME/Varnoch/<app>.ini (default ~/.config/Varnoch/).
// Machine values (for example "Data"/"Project Dir", "Data"/"Welcome Msg") live in
// /etc/xdg/Varnoch/<app>.ini ($LUMARO_MACHINE_CONFIG names another folder), read-only; what
// the program writes to them goes to a per-user override, <app>-machine.ini in the user folder,
// whose values win over the machine file's.
//
// Every Get reads the files afresh and every Set rewrites its file atomically, so several
// objects and processes see each other's values. Text is UTF-8; values may hold any text
// (line ends and backslashes are escaped, blanks at the ends are kept by quoting).
class CSettingsStore {
public:
    enum class Scope { User, Machine };

    explicit CSettingsStore(Scope scope, const std::string& app = "Lumaro");

    Scope GetScope() const { return m_scope; }

    bool GetString(const std::string& section, const std::string& key, std::string& value) const;
    std::string GetString(const std::string& section, const std::string& key,
                          const std::string& def = std::string()) const;
    // A value of the read-only machine file itself, the user's override ignored (limits that only an
    // administrator may set). False for the user scope.
    bool GetMachineOnly(const std::string& section, const std::string& key, std::string& value) const;
    // A value that is not a whole decimal integer (or 0x hex) gives def.
    int32_t GetInt(const std::string& section, const std::string& key, int32_t def = 0) const;
    // Bytes are stored as hex digits.
    bool GetBinary(const std::string& section, const std::string& key, std::vector<uint8_t>& bytes) const;

    // False when the file could not be written or the section or key cannot be stored (empty,
    // or holding a line end, "=" in a key or "]" in a section).
    bool SetString(const std::string& section, const std::string& key, const std::string& value);
    bool SetInt(const std::string& section, const std::string& key, int32_t value);
    bool SetBinary(const std::string& section, const std::string& key, const std::vector<uint8_t>& bytes);
    // Removes a value from the writable file. True when it is absent afterwards.
    bool Remove(const std::string& section, const std::string& key);

    // Every (key, value) of a section in file order (for the machine scope: the machine file's
    // values with the override applied, then keys found only in the override).
    std::vector<std::pair<std::string, std::string>> Values(const std::string& section) const;

    // The file that Set writes, and for the machine scope the read-only machine file.
    std::string WritableFile() const;
    std::string MachineFile() const;

    // Folders: $XDG_CONFIG_HOME/Varnoch/ (default ~/.config/Varnoch/) and the machine folder
    // ($LUMARO_MACHINE_CONFIG, default /etc/xdg/Varnoch/), each ending in "/".
    static std::string UserFolder();
    static std::string MachineFolder();

private:
    Scope m_scope;
    std::string m_app;
};
