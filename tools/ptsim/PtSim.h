// PtSim: a pan-and-tilt unit (Q51 or Sidus SS109HT) on the master end of a pseudo-terminal pair.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The unit answers every command frame with its echo and a position request ("MRL") with the axis's
// position count; the axes move toward their targets at a set speed, or run until stopped. A silent
// unit takes frames in and answers nothing.
class PtSim {
public:
    enum Model { kQ51, kSidus };
    enum Axis { kPan = 0, kTilt = 1 };

    explicit PtSim(Model model = kQ51);
    ~PtSim();
    PtSim(const PtSim&) = delete;
    PtSim& operator=(const PtSim&) = delete;

    // The device the program under test opens; empty when no pseudo-terminal could be had.
    const std::string& SlavePath() const { return m_slavePath; }
    Model GetModel() const { return m_model; }

    void SetSilent(bool on) { m_silent.store(on); }
    // Degrees per second of both axes.
    void SetSpeed(double degPerSec);
    void SetPosition(int axis, double degrees);
    double Position(int axis) const;
    // Every whole frame received, in order, as 12 characters.
    std::vector<std::string> Received() const;
    void ClearReceived();
    // Writes raw bytes to the program under test (noise, broken frames).
    bool Send(const std::string& bytes);

private:
    enum Motion { kIdle, kToTarget, kForward, kBackward };
    struct AxisState {
        double pos = 0.0;
        double target = 0.0;
        Motion motion = kIdle;
    };

    void Run();
    void Tick(double dt);
    void OnFrame(const std::string& frame);
    void Reply(const std::string& frame);

    Model m_model;
    int m_master = -1;
    int m_slave = -1;
    std::string m_slavePath;
    std::atomic<bool> m_run{true};
    std::atomic<bool> m_silent{false};
    mutable std::mutex m_mx;
    AxisState m_axes[2];
    double m_speed = 20.0;
    std::vector<std::string> m_received;
    std::string m_line;
    std::thread m_thread;
};
