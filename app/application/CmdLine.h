// CCmdLine: the one reader of the program's arguments. The framework and the product both ask it for
// their switches, so an argument means the same to both and an unknown one is reported once.
#pragma once

#include <string>
#include <vector>

class CCmdLine {
public:
    // Switches that no part of the program asked for before Report; the framework's own are known.
    CCmdLine();

    // Reads the arguments after the program name. Each argument is matched whole: "/x" and "--x" are
    // the same switch, "/el5" is one argument (the level), "/file" takes the next argument as the
    // settings file, and any other argument ending in ".ecd" (any case) is the replay log, the last
    // one winning.
    void Parse(const std::vector<std::string>& args);
    // True when the argument names a replay log: it ends in ".ecd", in any case.
    static bool IsLog(const std::string& arg);
    // True when the argument has the form of a switch: "/" or "--" and a name without a further "/",
    // so that a path ("/data/logs") is never taken for one.
    static bool IsSwitch(const std::string& arg);
    // The value of --seconds, which the program and the demos share: digits only, nothing around
    // them, 0 to a day. False, with seconds unchanged, on anything else.
    static bool ParseSeconds(const char* text, int& seconds);

    // True when the switch (without its "/" or "--") was given. A product registers its own names
    // with Know so that Report does not list them.
    bool HasSwitch(const std::string& name) const;
    void Know(const std::string& name);

    // The digit of "/el<digit>", -1 when none was given (a letter after "/el" is no level).
    int Level() const { return m_level; }
    const std::string& SettingsFile() const { return m_setFile; }
    const std::string& ReplayLog() const { return m_log; }
    // Arguments that are neither a known switch nor a log, in order.
    std::vector<std::string> Unknown() const;

    // The command line's effect on the process-wide values: level capped by maxLevel (a refusal and
    // the level in force go to the console), settings file, replay log, online and automatic online.
    // Returns the livery (1 for "/dizaraz1"). A "/offline" shows its notice through notify.
    int Apply(int maxLevel, void (*notify)(const std::string& text) = nullptr) const;
    // Lists on the console and on standard error what nobody asked for; called once the product has
    // registered its names.
    void ReportUnknown() const;

private:
    static constexpr long kMaxSeconds = 86400;

    std::vector<std::string> m_switches; // given, without prefix
    std::vector<std::string> m_known;
    std::vector<std::string> m_other; // arguments that were not switches nor logs
    int m_level = -1;
    std::string m_setFile;
    std::string m_log;
};

// Inline, so that a demo reads --seconds as the program does without linking the application library.
inline bool CCmdLine::ParseSeconds(const char* text, int& seconds)
{
    if (!text || !*text)
        return false;
    long v = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        v = v * 10 + (*p - '0');
        if (v > kMaxSeconds)
            return false;
    }
    seconds = int(v);
    return true;
}
