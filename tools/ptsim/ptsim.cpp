// ptsim: plays a Q51 unit or a Sidus SS109HT pan-and-tilt head on a pseudo-terminal, driven by commands on standard input.
#include "tools/ptsim/PtSim.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

namespace {
// Runs the simulated unit from the command line. The options are read first, then one PtSim is
// built and its device path printed, and after that commands from standard input are carried out
// line by line until quit or end of input, while PtSim's own thread keeps serving the device. The
// exit status is 2 for bad arguments, 1 when there is no pseudo-terminal and 0 otherwise.
void Usage()
{
    std::puts("ptsim [--model q51|sidus] [--speed DEG_PER_S]\n"
              "Prints \"ready <device>\"; open that device as the unit's serial port (map a COM number to it in\n"
              "the COM table). Commands, one a line: silent 0|1, speed X, pos pan|tilt [DEG], frames, clear, quit.");
}
} // namespace

int main(int argc, char** argv)
{
    PtSim::Model model = PtSim::kQ51;
    double speed = 20.0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--model" && i + 1 < argc) {
            const std::string m = argv[++i];
            if (m == "q51")
                model = PtSim::kQ51;
            else if (m == "sidus")
                model = PtSim::kSidus;
            else {
                std::fprintf(stderr, "unknown model %s\n", m.c_str());
                return 2;
            }
        } else if (a == "--speed" && i + 1 < argc) {
            speed = std::atof(argv[++i]);
            // atof gives 0 for text that is no number, so that ends here too; the negated test
            // also catches NaN.
            if (!(speed > 0.0)) {
                std::fprintf(stderr, "speed must be above 0\n");
                return 2;
            }
        } else {
            // An option missing its value lands here as well, because the branches above need a
            // following argument.
            Usage();
            return a == "--help" ? 0 : 2;
        }
    }
    PtSim sim(model);
    if (sim.SlavePath().empty()) {
        std::fprintf(stderr, "no pseudo-terminal available\n");
        return 1;
    }
    sim.SetSpeed(speed);
    std::printf("ready %s\n", sim.SlavePath().c_str());
    // Output to a pipe is buffered, so a program waiting for the ready line would not see it
    // without this.
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string cmd;
        in >> cmd;
        if (cmd == "quit")
            break;
        if (cmd == "silent") {
            int on = 0;
            in >> on;
            sim.SetSilent(on != 0);
        } else if (cmd == "speed") {
            double v = 0;
            if (!(in >> v) || !(v > 0.0)) {
                std::puts("error speed must be above 0");
                continue;
            }
            sim.SetSpeed(v);
        } else if (cmd == "pos") {
            std::string axis;
            in >> axis;
            const int ax = axis == "tilt" ? PtSim::kTilt : PtSim::kPan;
            double v = 0;
            // Without a number the position is only reported; "pos tilt 12.5" sets it first and
            // prints "tilt 12.50".
            if (in >> v)
                sim.SetPosition(ax, v);
            std::printf("%s %.2f\n", axis.c_str(), sim.Position(ax));
        } else if (cmd == "frames") {
            // Ten of the 12 characters are printed, which leaves out the frame's own LF.
            for (const std::string& f : sim.Received())
                std::printf("%.10s\n", f.c_str());
        } else if (cmd == "clear") {
            sim.ClearReceived();
        } else {
            std::printf("error unknown command %s\n", cmd.c_str());
            continue;
        }
        std::puts("ok");
        std::fflush(stdout);
    }
    return 0;
}
