// CCmdLine: parsing of the arguments and applying the switches it knows.
#include "app/application/CmdLine.h"

#include <algorithm>
#include <cstdio>

#include "core/base/Oru.h"
#include "core/base/OruReport.h"

namespace {

// The framework's own switches; "el" stands for "/el" with its digit.
const char* const kFrameworkSwitches[] = {"el", "file", "offline", "online", "noautoonline", "autoonline", "dizaraz1"};

// The switch name of an argument without its prefix, or empty when it is no switch.
std::string SwitchName(const std::string& arg)
{
    if (arg.size() > 2 && arg.compare(0, 2, "--") == 0)
        return arg.substr(2);
    if (arg.size() > 1 && arg[0] == '/' && arg.find('/', 1) == std::string::npos)
        return arg.substr(1);
    return std::string();
}

bool Contains(const std::vector<std::string>& v, const std::string& s)
{
    return std::find(v.begin(), v.end(), s) != v.end();
}

} // namespace

bool CCmdLine::IsLog(const std::string& arg)
{
    if (arg.size() < 4)
        return false;
    std::string ext = arg.substr(arg.size() - 4);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext == ".ecd";
}

bool CCmdLine::IsSwitch(const std::string& arg)
{
    return !SwitchName(arg).empty();
}

CCmdLine::CCmdLine()
{
    for (const char* s : kFrameworkSwitches)
        m_known.emplace_back(s);
}

void CCmdLine::Parse(const std::vector<std::string>& args)
{
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const std::string name = SwitchName(arg);
        if (name.size() == 3 && name.compare(0, 2, "el") == 0) {
            // "/el" followed by a letter names no level and changes nothing.
            if (name[2] >= '0' && name[2] <= '9') {
                m_level = name[2] - '0';
                m_switches.push_back("el");
            } else {
                m_other.push_back(arg);
            }
            continue;
        }
        // Switches that carry the next argument as their value; the program reads "--seconds" itself.
        if (name == "file" || name == "seconds") {
            m_switches.push_back(name);
            if (i + 1 < args.size()) {
                ++i;
                if (name == "file")
                    m_setFile = args[i];
            }
            continue;
        }
        // A log in the root folder ("/run.ecd") looks like a switch; its extension decides.
        if (IsLog(arg))
            m_log = arg;
        else if (!name.empty())
            m_switches.push_back(name);
        else
            m_other.push_back(arg);
    }
}

bool CCmdLine::HasSwitch(const std::string& name) const
{
    return Contains(m_switches, name);
}

void CCmdLine::Know(const std::string& name)
{
    if (!Contains(m_known, name))
        m_known.push_back(name);
}

std::vector<std::string> CCmdLine::Unknown() const
{
    std::vector<std::string> out = m_other;
    for (const std::string& s : m_switches)
        if (!Contains(m_known, s))
            out.push_back(s);
    return out;
}

int CCmdLine::Apply(int maxLevel, void (*notify)(const std::string& text)) const
{
    if (m_level >= 0) {
        if (m_level > maxLevel) {
            Oru::Console(0, "User level %d refused: this machine allows up to %d", m_level, maxLevel);
            Oru::oruLevel = maxLevel;
        } else {
            Oru::oruLevel = m_level;
        }
        Oru::Console(0, "User level %d", Oru::oruLevel);
    }
    if (!m_setFile.empty())
        Oru::userSet = m_setFile;
    if (!m_log.empty())
        Oru::userLog = m_log;
    if (HasSwitch("offline")) {
        Oru::oruOnline = 0;
        if (notify)
            notify("This Lumaro Sonar Software is running offline,\ndue to a command line switch (/offline).");
    }
    if (HasSwitch("online"))
        Oru::oruOnline = 1;
    if (HasSwitch("noautoonline"))
        Oru::oruAutoOnline = 0;
    if (HasSwitch("autoonline"))
        Oru::oruAutoOnline = 1;
    return HasSwitch("dizaraz1") ? 1 : 0;
}

void CCmdLine::ReportUnknown() const
{
    // The console may not be seen by whoever started the program from a shell.
    for (const std::string& s : Unknown()) {
        Oru::Console(0, "Unknown command line argument: %s", s.c_str());
        std::fprintf(stderr, "Unknown command line argument: %s\n", s.c_str());
    }
}
