// The four reporting functions (alarms, status lines, general and comms console lines) and the hook behind them.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <functional>
#include <string>

namespace Oru {

// Which console a report is meant for.
enum class ReportKind { Alarm, Status, Console, Comms };

// One formatted report. For Alarm and Status, code and state are the caller's and level is 0; for
// Console and Comms, level is the caller's, code is 0 and state is 0.
struct Report {
    ReportKind kind;
    uint32_t code;
    int state;
    int level;
    std::string text;
};

// Receives every report, on the reporting thread (any thread). It may itself report: a hook that
// logs to a file whose failure raises an alarm comes back here on the same thread.
using ReportHook = std::function<void(const Report&)>;

// Installs the receiver and returns the previous one. An empty hook restores the default: alarms
// (state 0 and above) and general console lines go to standard error; status and comms lines are
// dropped. Swapping is safe while other threads report; a report in flight finishes with the hook
// it started with.
ReportHook SetReportHook(ReportHook hook);

// Where reports go while no hook is installed: the consoles connect here once they exist (before
// that, and with a null sink, the standard-error default applies). Safe from any thread.
using ReportSink = void (*)(const Report&);
void SetReportSink(ReportSink sink);

// News the alarm console shows, told besides where a user level without that console reads news: the
// program installs a notice that puts it on the message bar at such levels. kLasting: a failure still going
// on, kept until the operator clicks it away; kWarning and kInfo go by themselves.
enum class NewsKind { kInfo, kWarning, kLasting };
using NewsNotice = void (*)(const std::string& text, NewsKind kind);
// Installs the notice and returns the previous one. Null (the default): the alarm console alone.
NewsNotice SetNewsNotice(NewsNotice notice);
// Hands the text to the notice, if one is installed. Safe from any thread; the notice answers there.
void News(const std::string& text, NewsKind kind);

// State -1 clears the code's entry; 0..3 are the lamp states.
void Alarm(uint32_t code, int state, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
void Status(uint32_t code, int state, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
void Console(int level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void Comms(int level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// va_list forms for wrappers of these functions.
void VAlarm(uint32_t code, int state, const char* fmt, va_list ap) __attribute__((format(printf, 3, 0)));
void VStatus(uint32_t code, int state, const char* fmt, va_list ap) __attribute__((format(printf, 3, 0)));
void VConsole(int level, const char* fmt, va_list ap) __attribute__((format(printf, 2, 0)));
void VComms(int level, const char* fmt, va_list ap) __attribute__((format(printf, 2, 0)));

// printf into a std::string of any length (the reporting functions' formatter, shared).
std::string VFormat(const char* fmt, va_list ap) __attribute__((format(printf, 1, 0)));
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// A switch's state as event and console lines write it.
inline const char* OnOff(bool on)
{
    return on ? "ON" : "OFF";
}

} // namespace Oru

// The states a report carries (the second argument of Alarm and Status), named once for every library.
namespace AlarmState {
inline constexpr int kClear = -1;    // the line goes
inline constexpr int kNote = 0;      // the line is shown without a sound
inline constexpr int kSound = 1;     // the alarm sounds at every report
inline constexpr int kSoundOnce = 3; // the alarm sounds at the line's first report only
} // namespace AlarmState

namespace StatusState {
inline constexpr int kShown = 0;       // always
inline constexpr int kDetailed = 1;    // with the Detailed filter
inline constexpr int kVerbose = 2;     // with the Verbose filter
inline constexpr int kBothFilters = 3; // with both filters at once
} // namespace StatusState
