#pragma once

#include <cstddef>
#include <vector>

namespace media::tone {

// Loudness as ITU-R BS.1770-4 measures it, for one channel at 48 kHz: the K-weighting (a
// high shelf of about +4 dB above 2 kHz for the head, then a high-pass of about 38 Hz, each
// one biquad with the recommendation's own 48 kHz coefficients), then the mean square. The
// program never uses it: it is how the voicing is measured, by the benchmark and the tests.

// `x` through the K-weighting filter, from silence.
std::vector<double> kWeighted(const float* x, std::size_t frames);

// -0.691 + 10 log10 of the K-weighted mean square of `x`, ungated, in LKFS; -inf for silence.
double kWeightedLoudness(const float* x, std::size_t frames);

// Integrated loudness in LKFS: 400 ms blocks every 100 ms, gated at -70 LKFS and then 10 LU
// below the loudness of the blocks left. -inf if no block passes the gates.
double integratedLoudness(const float* x, std::size_t frames);

}  // namespace media::tone
