// The benchmarks' sonar image: 512 beams by 1500 lines of 16-bit beam data and its 8-bit display image.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace BenchImage {

constexpr unsigned kBeams = 512;
constexpr unsigned kLines = 1500;

// 16-bit beam data like a forward-looking sonar: weak water-column noise, a seabed arc around
// line 900 with speckle, a few targets, and shadow behind the seabed. Each ping of the same scene
// draws its noise and speckle anew.
inline std::vector<uint16_t> PingWords(unsigned ping)
{
    std::vector<uint16_t> w(size_t(kLines) * kBeams);
    std::mt19937 rng(1 + ping);
    std::exponential_distribution<double> noise(1.0 / 30.0);
    std::uniform_real_distribution<double> speckle(0.3, 1.0);
    for (unsigned l = 0; l < kLines; ++l)
        for (unsigned b = 0; b < kBeams; ++b) {
            const double x = (b - kBeams / 2.0) / kBeams;
            const double seabed = 900.0 + 300.0 * x * x;
            double v = noise(rng);
            if (l > seabed - 20 && l < seabed + 120)
                v += 30000.0 * speckle(rng) * std::exp(-(l - seabed) / 60.0);
            else if (l >= seabed + 120)
                v *= 0.3;
            if ((l / 7 == 60 && b / 5 == 40) || (l / 9 == 70 && b / 4 == 90))
                v = 50000.0;
            w[size_t(l) * kBeams + b] = uint16_t(std::min(v, 65535.0));
        }
    return w;
}

// The 8-bit display image of a ping's words, as the acquisition side makes it.
inline std::vector<uint8_t> PingPixels(const std::vector<uint16_t>& words)
{
    std::vector<uint8_t> p(words.size());
    for (size_t i = 0; i < p.size(); ++i)
        p[i] = uint8_t(std::min(255.0, 255.0 * std::sqrt(words[i] / 65535.0)));
    return p;
}

// The first ping's words and pixels, the data of most benchmarks.
inline const std::vector<uint16_t>& Words()
{
    static const std::vector<uint16_t> words = PingWords(0);
    return words;
}

inline const std::vector<uint8_t>& Pixels()
{
    static const std::vector<uint8_t> px = PingPixels(Words());
    return px;
}

} // namespace BenchImage
