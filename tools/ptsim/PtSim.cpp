// The simulated pan-and-tilt unit: frame reader, replies and axis motion.
#include "tools/ptsim/PtSim.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {
// Plays both axes of the unit on one worker thread that serves the master end of a
// pseudo-terminal. Run polls for bytes, gathers them into lines and hands each complete frame to
// OnFrame, which changes the axis state and sends the reply; after every poll Tick moves the axes
// by the time that has passed. Axis state, speed and the log of frames are shared with the
// callers' threads under m_mx, while m_line is touched by the worker alone.
constexpr size_t kFrameLength = 12;
constexpr double kDegPerCount = 0.0879;
constexpr int kZeroCount = 5000;
constexpr int kTickMs = 10;
// Longer lines than this without an LF are noise.
constexpr size_t kMaxLine = 64;

bool IsAddress(char c)
{
    return c == '#' || c == '$' || c == '!';
}
} // namespace

PtSim::PtSim(Model model) : m_model(model)
{
    char name[128] = {};
    // On failure the path stays empty and no thread starts, which is how a caller can tell.
    if (::openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0)
        return;
    // Raw from the start, so nothing is echoed back before the program under test sets the line up.
    termios t{};
    if (::tcgetattr(m_slave, &t) == 0) {
        ::cfmakeraw(&t);
        ::tcsetattr(m_slave, TCSANOW, &t);
    }
    ::fcntl(m_master, F_SETFL, O_NONBLOCK);
    m_slavePath = name;
    m_thread = std::thread([this] { Run(); });
}

PtSim::~PtSim()
{
    // The worker must have ended before the descriptors close, since it polls and reads m_master.
    // It sees the flag within about one poll timeout.
    m_run.store(false);
    if (m_thread.joinable())
        m_thread.join();
    if (m_slave >= 0)
        ::close(m_slave);
    if (m_master >= 0)
        ::close(m_master);
}

void PtSim::SetSpeed(double degPerSec)
{
    std::lock_guard<std::mutex> g(m_mx);
    m_speed = degPerSec;
}

void PtSim::SetPosition(int axis, double degrees)
{
    std::lock_guard<std::mutex> g(m_mx);
    // Target equals position and the motion is idle, so a move under way is dropped. The mask
    // keeps the index inside the array.
    m_axes[axis & 1] = AxisState{degrees, degrees, kIdle};
}

double PtSim::Position(int axis) const
{
    std::lock_guard<std::mutex> g(m_mx);
    return m_axes[axis & 1].pos;
}

std::vector<std::string> PtSim::Received() const
{
    std::lock_guard<std::mutex> g(m_mx);
    return m_received;
}

void PtSim::ClearReceived()
{
    std::lock_guard<std::mutex> g(m_mx);
    m_received.clear();
}

bool PtSim::Send(const std::string& bytes)
{
    return m_master >= 0 && ::write(m_master, bytes.data(), bytes.size()) == ssize_t(bytes.size());
}

void PtSim::Run()
{
    auto last = std::chrono::steady_clock::now();
    while (m_run.load()) {
        pollfd p{m_master, POLLIN, 0};
        // The timeout also paces the motion: the axes advance even when no bytes arrive.
        const int rc = ::poll(&p, 1, kTickMs);
        if (rc > 0 && (p.revents & POLLIN)) {
            char buf[256];
            const ssize_t n = ::read(m_master, buf, sizeof buf);
            for (ssize_t i = 0; i < n; ++i) {
                m_line.push_back(buf[i]);
                if (buf[i] == '\n') {
                    // The frame starts at the last address character before the LF.
                    const size_t start = m_line.find_last_of("#$!");
                    // The length counts the LF. Two noise characters before a frame give start 2
                    // and size 14, and 14 - 2 = 12 still passes.
                    if (start != std::string::npos && m_line.size() - start == kFrameLength)
                        OnFrame(m_line.substr(start));
                    m_line.clear();
                } else if (m_line.size() > kMaxLine) {
                    m_line.clear();
                }
            }
        } else if (rc > 0) {
            // Hang-up without data: wait a tick rather than spin.
            std::this_thread::sleep_for(std::chrono::milliseconds(kTickMs));
        }
        const auto now = std::chrono::steady_clock::now();
        // Measured time, not kTickMs, because poll returns early when data is waiting.
        Tick(std::chrono::duration<double>(now - last).count());
        last = now;
    }
}

void PtSim::Tick(double dt)
{
    std::lock_guard<std::mutex> g(m_mx);
    const double step = m_speed * dt;
    for (AxisState& a : m_axes) {
        switch (a.motion) {
        case kToTarget:
            // Landing on the target within one step prevents overshoot: at 20 degrees per second
            // and 0.01 s the step is 0.2, so a remaining 0.15 snaps to the target.
            if (std::fabs(a.target - a.pos) <= step) {
                a.pos = a.target;
                a.motion = kIdle;
            } else {
                a.pos += a.target > a.pos ? step : -step;
            }
            break;
        case kForward: a.pos += step; break;
        case kBackward: a.pos -= step; break;
        case kIdle: break;
        }
    }
}

void PtSim::OnFrame(const std::string& frame)
{
    // Character 0 is the address, 2 to 4 the command, 5 to 8 the argument.
    const std::string command = frame.substr(2, 3);
    const std::string argument = frame.substr(5, 4);
    std::string reply = frame;
    {
        // The lock ends with this block, so the reply is written without holding it.
        std::lock_guard<std::mutex> g(m_mx);
        m_received.push_back(frame);
        const char address = frame[0];
        const bool all = address == '!';
        for (int axis = 0; axis < 2; ++axis) {
            if (!all && address != (axis == kPan ? '#' : '$'))
                continue;
            AxisState& a = m_axes[axis];
            if (command == "MML") {
                // Argument 6000 gives (6000 - 5000) * 0.0879 = 87.9 degrees; 5000 is zero.
                a.target = (std::atoi(argument.c_str()) - kZeroCount) * kDegPerCount;
                a.motion = kToTarget;
            } else if (command == "MMF") {
                a.motion = kForward;
            } else if (command == "MMB") {
                a.motion = kBackward;
            } else if (command == "MST" || command == "GST") {
                a.motion = kIdle;
                a.target = a.pos;
            } else if (command == "MRL" && !all) {
                char arg[16];
                // The inverse of the MML conversion: 87.9 degrees reads back as 6000. The reply
                // has room for one position, so an MRL to both axes is echoed unchanged.
                std::snprintf(arg, sizeof arg, "%04ld", std::lround(a.pos / kDegPerCount + kZeroCount));
                reply.replace(5, 4, arg, 4);
                reply[9] = 'W';
            }
        }
    }
    if (!m_silent.load())
        Reply(reply);
}

void PtSim::Reply(const std::string& frame)
{
    if (IsAddress(frame[0]))
        Send(frame);
}
