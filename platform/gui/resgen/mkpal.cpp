// Build tool: writes our own colour tables (".clt", counted layout, CR LF) into the program's "Palettes" folder.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

namespace {

struct Rgb {
    int r, g, b;
};

// Piecewise-linear ramp through the given stops, evaluated at t in 0..1.
Rgb Ramp(std::initializer_list<std::pair<double, Rgb>> stops, double t)
{
    auto prev = *stops.begin();
    for (const auto& s : stops) {
        if (t <= s.first) {
            const double span = s.first - prev.first;
            const double f = span > 0 ? (t - prev.first) / span : 0;
            auto mix = [f](int a, int b) { return int(std::lround(a + (b - a) * f)); };
            return {mix(prev.second.r, s.second.r), mix(prev.second.g, s.second.g), mix(prev.second.b, s.second.b)};
        }
        prev = s;
    }
    return prev.second;
}

bool Write(const std::string& folder, const char* name, const std::function<Rgb(double)>& colour)
{
    const int n = 256;
    std::string text = "COLOURTABLE " + std::to_string(n) + " \"" + name + "\"\r\n";
    for (int i = 0; i < n; ++i) {
        const Rgb c = colour(double(i) / (n - 1));
        text += std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b) + "\r\n";
    }
    const std::string path = folder + "/" + name + ".clt";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::perror(path.c_str());
        return false;
    }
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
}

void Usage(std::FILE* to)
{
    std::fprintf(to, "Usage: lumaro_mkpal [--help] FOLDER\n"
                     "  Writes the program's colour tables (\"Fire 1\", \"Depths\", \"Grey\") as .clt files into\n"
                     "  FOLDER, which must exist.\n");
}

} // namespace

int main(int argc, char** argv)
{
    const std::string arg = argc == 2 ? argv[1] : std::string();
    if (arg == "--help" || arg == "-h") {
        Usage(stdout);
        return 0;
    }
    // A folder named like an option is far likelier a mistyped option than a wish: refuse it, as every
    // other program of ours refuses what it does not know.
    if (argc != 2 || arg.empty() || arg[0] == '-') {
        Usage(stderr);
        return 2;
    }
    const std::string& out = arg;
    bool ok = Write(out, "Fire 1", [](double t) {
        return Ramp({{0.0, {0, 0, 0}},
                     {0.35, {180, 0, 0}},
                     {0.6, {255, 110, 0}},
                     {0.85, {255, 230, 40}},
                     {1.0, {255, 255, 255}}},
                    t);
    });
    // Deep water dark blue, shallow water pale: the depth bars read from the top down.
    ok = Write(out, "Depths",
               [](double t) {
                   return Ramp({{0.0, {240, 250, 255}},
                                {0.25, {90, 200, 230}},
                                {0.5, {20, 130, 200}},
                                {0.75, {10, 60, 150}},
                                {1.0, {5, 10, 60}}},
                               t);
               }) &&
         ok;
    ok = Write(out, "Grey",
               [](double t) {
                   const int v = int(t * 255 + 0.5);
                   return Rgb{v, v, v};
               }) &&
         ok;
    return ok ? 0 : 1;
}
