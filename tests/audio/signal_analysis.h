#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace audio_testing {

// A run of samples with sound in it, first and last sample included.
struct Span {
    std::int64_t first;
    std::int64_t last;
};

// The runs of non-zero samples, split wherever at least `gap` exact zeros stand between.
template <typename Sample>
std::vector<Span> soundingSpans(const std::vector<Sample>& x, std::int64_t gap) {
    std::vector<Span> spans;
    std::int64_t zeros = gap;
    for (std::int64_t i = 0; i < static_cast<std::int64_t>(x.size()); ++i) {
        if (x[static_cast<std::size_t>(i)] == Sample{0}) {
            ++zeros;
            continue;
        }
        if (zeros >= gap) spans.push_back({i, i});
        spans.back().last = i;
        zeros = 0;
    }
    return spans;
}

// Frequency from the upward zero crossings in [from, to), interpolated between samples.
template <typename Sample>
double zeroCrossingHz(const std::vector<Sample>& x, std::size_t from, std::size_t to, double sampleRate) {
    double first = -1;
    double last = -1;
    int count = 0;
    for (std::size_t i = from + 1; i < to; ++i) {
        if (x[i - 1] < Sample{0} && x[i] >= Sample{0}) {
            const double a = static_cast<double>(x[i - 1]);
            const double b = static_cast<double>(x[i]);
            const double t = static_cast<double>(i - 1) + a / (a - b);
            if (first < 0) first = t;
            last = t;
            ++count;
        }
    }
    return count < 2 ? 0.0 : (count - 1) * sampleRate / (last - first);
}

}  // namespace audio_testing
