#pragma once

#include <cmath>
#include <complex>
#include <cstddef>

namespace media::tone {

// One second-order filter section, in transposed direct form II: the voicing's shelf and
// the loudness meter's K-weighting stages are each one. The coefficients are normalised
// (a0 = 1); the state starts silent.
struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double s1 = 0, s2 = 0;

    // One sample through the filter.
    double operator()(double in) {
        const double out = b0 * in + s1;
        s1 = b1 * in - a1 * out + s2;
        s2 = b2 * in - a2 * out;
        return out;
    }
    // `frames` samples through the filter, in place.
    void process(float* x, std::size_t frames) {
        Biquad f = *this;  // the state in locals: the loop then keeps it in registers
        for (std::size_t i = 0; i < frames; ++i) x[i] = static_cast<float>(f(x[i]));
        s1 = f.s1;
        s2 = f.s2;
    }
    // The response at `zInverse` (e^{-jw} for the frequency w).
    std::complex<double> response(std::complex<double> zInverse) const {
        const std::complex<double> z = zInverse;
        return (b0 + b1 * z + b2 * z * z) / (1.0 + a1 * z + a2 * z * z);
    }
    // The state's largest magnitude: how much of past input is still ringing.
    double ringing() const { return std::fmax(std::abs(s1), std::abs(s2)); }
    void silence() { s1 = s2 = 0; }
};

}  // namespace media::tone
