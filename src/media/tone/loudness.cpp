#include "media/tone/loudness.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "media/tone/biquad.h"

namespace media::tone {

namespace {

// BS.1770-4, table 1: the pre-filter (the head's effect, a high shelf), at 48 kHz.
constexpr Biquad headShelf{1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241, 0.73248077421585};
// Table 2: the RLB weighting (a high-pass), at 48 kHz.
constexpr Biquad rlbHighPass{1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621};

constexpr std::size_t blockFrames = 48000 * 400 / 1000;  // 400 ms
constexpr std::size_t stepFrames = blockFrames / 4;      // 75 % overlap
constexpr double absoluteGate = -70.0;
constexpr double relativeGate = -10.0;

double lkfs(double meanSquare) {
    return meanSquare > 0 ? -0.691 + 10 * std::log10(meanSquare) : -std::numeric_limits<double>::infinity();
}

}  // namespace

std::vector<double> kWeighted(const float* x, std::size_t frames) {
    Biquad shelf = headShelf;
    Biquad highPass = rlbHighPass;
    std::vector<double> y(frames);
    for (std::size_t i = 0; i < frames; ++i) y[i] = highPass(shelf(x[i]));
    return y;
}

double kWeightedLoudness(const float* x, std::size_t frames) {
    if (frames == 0) return lkfs(0);
    double sum = 0;
    for (double v : kWeighted(x, frames)) sum += v * v;
    return lkfs(sum / static_cast<double>(frames));
}

double integratedLoudness(const float* x, std::size_t frames) {
    const std::vector<double> y = kWeighted(x, frames);
    std::vector<double> blocks;  // mean square of each block
    for (std::size_t from = 0; from + blockFrames <= frames; from += stepFrames) {
        double sum = 0;
        for (std::size_t i = from; i < from + blockFrames; ++i) sum += y[i] * y[i];
        blocks.push_back(sum / blockFrames);
    }
    auto meanAbove = [&blocks](double gate) {
        double sum = 0;
        std::size_t n = 0;
        for (double z : blocks) {
            if (lkfs(z) > gate) {
                sum += z;
                ++n;
            }
        }
        return n > 0 ? sum / static_cast<double>(n) : 0.0;
    };
    const double ungated = meanAbove(absoluteGate);
    if (ungated <= 0) return lkfs(0);
    return lkfs(meanAbove(std::max(absoluteGate, lkfs(ungated) + relativeGate)));
}

}  // namespace media::tone
